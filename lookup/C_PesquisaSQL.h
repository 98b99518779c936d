// The query texts the lookup dialogs write, find and rewrite.
//
// A parameterised lookup wraps the caller's SELECT in an outer query of its
// own, followed by two marker comments:
//
//     SELECT * FROM (
//     <the caller's statement, as one line>
//     )
//     /* Clausula WHERE */
//     /* Clausula ORDER BY */
//     [ORDER BY "<order column>"]
//
// A search replaces what stands from the WHERE marker up to the ORDER BY
// marker by the marker and one WHERE line; a title click replaces what stands
// from the ORDER BY marker to the end by the marker and one ORDER BY line. The
// markers are found by their exact text, on the last line that holds them, so
// they must be written exactly as they are here.
//
// The values the user types enter these texts only as string literals, with
// every single quote doubled; column names only between double quotes, with
// every double quote doubled.
#pragma once

#include "platform/base/stringlist.h"

#include <string>
#include <vector>

namespace pesquisa {

inline const char* const kMarcaWhere = "/* Clausula WHERE */";
inline const char* const kMarcaOrderBy = "/* Clausula ORDER BY */";
inline const char* const kOrdemAsc = " ASC /* ORDER ASC */";
inline const char* const kOrdemDesc = " DESC /* ORDER DESC */";

// The case modes of the parameterised lookups.
enum class ModoCaixa { Maiusculas, Minusculas, Identico };

// A column name between double quotes, any double quote in it doubled.
std::string NomeEntreAspas(const std::string& nome);

// The predicate that follows the column expression in a WHERE line, for an
// operator as the operator lists show it ("Contendo", "Iniciado",
// "Finalizado", or a comparison operator) and a value as typed. The value
// (trimmed, single quotes doubled) always enters as a string literal.
std::string Predicado(const std::string& operador, const std::string& valor);

// The marked text around `sql` (lines 1 to 5), with the ORDER BY line when
// `orderField` is not empty.
std::vector<std::string> TextoMarcado(const std::string& sql, const std::string& orderField = {});

// Index of the last line holding `marca`; -1 when none.
int LinhaDaMarca(const orbex::StringList& linhas, const std::string& marca);

// The column expression and the value of a search, by case mode: Upper("c")
// and the value's a-z in capitals, Lower("c") and its A-Z in small letters, or
// "c" and the value as typed.
std::string ExpressaoColuna(const std::string& coluna, ModoCaixa modo);
std::string ValorPorCaixa(const std::string& valor, ModoCaixa modo);

// The search rewrite: the lines from the WHERE marker up to the ORDER BY
// marker become the marker and "WHERE <expression> <predicate>".
void ReescreveWhere(orbex::StringList& sql, const std::string& coluna, ModoCaixa modo, const std::string& operador,
                    const std::string& valor);

// The order rewrite: the lines from the ORDER BY marker to the end become the
// marker and "ORDER BY "<coluna>"".
void ReescreveOrderBy(orbex::StringList& sql, const std::string& coluna);

// The search pattern of the basic lookup: the word trimmed, its a-z in
// capitals, wrapped by mode (0 "Conteúdo" %W%, 1 "Iniciado por" W%, 2
// "Finalizado por" %W).
std::string PadraoBusca(const std::string& palavra, int modo);

} // namespace pesquisa
