// Small database routines that several screens share: the company's name and
// logo, a single-value look-up, the session's current company, the next value
// of a sequence, the server's clock, a test for unsaved changes in a dataset,
// the user's rights, and the SQL texts that browse forms and the filter
// builder put together (a query's text, a quoted column name). Each routine
// that touches the database runs its own query on the alias "Data_Base" (the
// host's session once DBSync has run), uses it once and frees it, also on
// failure.
//
// They need nothing but the database engine (the custody core stands on them
// and builds without Qt); the one exception, the logo, is an image and is
// defined apart, in U_Rotinas_Logotipo.cpp.
#pragma once

#include "platform/db/value.h"

#include <memory>
#include <optional>
#include <string>

class QImage; // GetLogotipoEmpresa

namespace db {
class Dataset;
class Query;
class ValueQuery;
}

// The company's corporate name in upper case (ASCII letters a-z only; accented
// letters keep their case). "<Todas>" for a code of zero or less, without
// touching the database; the empty text when no company has that code.
std::string GetNomeEmpresa(double codigoEmpresa);

// The current company's logo (a BMP image stored in ORBEX_FIS.EMPRESA.LOGOTIPO),
// or nothing when there is no row, no logo, the content is not a bitmap, or the
// database fails: this routine never raises.
std::optional<QImage> GetLogotipoEmpresa();

// The value of `coluna` in the first row of `tabela` whose `colunaChave` equals
// `valorChave` (bound as text; a null key becomes the empty text), restricted by
// `condicaoExtra` when it is not empty; null when no row matches. The names and
// the condition are put into the statement as given: callers pass fixed texts.
db::Value BuscaValorCampo(const std::string& tabela, const std::string& coluna, const std::string& colunaChave,
                          const std::string& condicaoExtra, const db::Value& valorChave);

// The session's current company (ORBEX.PKG_ORBEX.GET_EMPRESA) as an integer value; null gives 0.
db::Value GetEmpresaAtual();

// The next value of a sequence (the name may carry its schema). Any failure is
// replaced by orbex::Exception("Sequence <name> não existe!"), except a lock
// held by another session (ORA-00054) or an I/O error (ORA-01115), which
// propagate as they are.
double ProximoSequencial(const std::string& sequencia);

// The values of one sequence drawn one after another through one statement
// kept between the draws (a routine that numbers many rows: the statement is
// built once, not built and parsed again for every row). Each draw runs it
// again and reads a fresh value; failures as ProximoSequencial's.
class GeradorSequencial {
public:
    explicit GeradorSequencial(const std::string& sequencia);
    ~GeradorSequencial();
    GeradorSequencial(const GeradorSequencial&) = delete;
    GeradorSequencial& operator=(const GeradorSequencial&) = delete;
    double proximo();

private:
    std::string nome_;
    std::unique_ptr<db::ValueQuery> q_;
};

// The database server's date and time (days since 1899-12-30, time as fraction).
double DataHoraServidor();

// Whether the current record of `dataSet` holds unsaved changes: false for no
// dataset, a closed one or one without a current record; otherwise true at the
// first field that shows a change (a blob whose modified flag is set; in edit
// state a value whose text differs from the text of the value as read; in
// insert state a field that is not null).
bool DataSetModificado(db::Dataset* dataSet);

// The SQL of a query as one text, each line ended by CR LF (the classic text of a line list).
std::string TextoSQL(const db::Query& query);

// The user's missing rights, read from the system package on "Data_Base"
// (a right whose function returns null counts as granted).
struct DireitosUsuario {
    bool NO_Insert = false;
    bool NO_Update = false;
    bool NO_Delete = false;
};
DireitosUsuario LeDireitosUsuario();

// A column name as the statements write it: between double quotes, inner quotes doubled.
std::string NomeColunaSQL(const std::string& fieldName);
