// The query texts of the lookup dialogs (see C_PesquisaSQL.h).
#include "lookup/C_PesquisaSQL.h"

#include "platform/base/strutils.h"

namespace pesquisa {

std::string NomeEntreAspas(const std::string& nome) { return "\"" + orbex::ReplaceAll(nome, "\"", "\"\"") + "\""; }

std::string Predicado(const std::string& operador, const std::string& valor)
{
    // Trimming comes before doubling, so " D'Avila " enters the literal as D''Avila with no outer
    // blanks.
    const std::string v = orbex::ReplaceAll(orbex::Trim(valor), "'", "''");
    if (operador == "Contendo") return "LIKE '%" + v + "%' ";
    if (operador == "Iniciado") return "LIKE '" + v + "%' ";
    if (operador == "Finalizado") return "LIKE '%" + v + "' ";
    // Any other operator is copied into the text unquoted, so it must come from the operator list;
    // ">=" with 10 gives >= '10'.
    return operador + " '" + v + "' ";
}

std::vector<std::string> TextoMarcado(const std::string& sql, const std::string& orderField)
{
    std::vector<std::string> linhas = {"SELECT * FROM (", sql, ")", kMarcaWhere, kMarcaOrderBy};
    if (!orderField.empty()) linhas.push_back("ORDER BY " + NomeEntreAspas(orbex::Trim(orderField)));
    return linhas;
}

int LinhaDaMarca(const orbex::StringList& linhas, const std::string& marca)
{
    int achada = -1;
    // The loop runs on after a hit, so marker text inside the caller's own statement loses to the
    // real marker below it.
    for (int i = 0; i < linhas.count(); ++i)
        if (linhas[i].find(marca) != std::string::npos) achada = i;
    return achada;
}

std::string ExpressaoColuna(const std::string& coluna, ModoCaixa modo)
{
    switch (modo) {
    case ModoCaixa::Maiusculas:
        return "Upper(" + NomeEntreAspas(coluna) + ")";
    case ModoCaixa::Minusculas:
        return "Lower(" + NomeEntreAspas(coluna) + ")";
    case ModoCaixa::Identico:
        break;
    }
    return NomeEntreAspas(coluna);
}

std::string ValorPorCaixa(const std::string& valor, ModoCaixa modo)
{
    switch (modo) {
    case ModoCaixa::Maiusculas:
        return orbex::AsciiUpper(valor);
    case ModoCaixa::Minusculas:
        return orbex::AsciiLower(valor);
    case ModoCaixa::Identico:
        break;
    }
    return valor;
}

void ReescreveWhere(orbex::StringList& sql, const std::string& coluna, ModoCaixa modo, const std::string& operador,
                    const std::string& valor)
{
    std::vector<std::string> linhas = sql.lines();
    int w = LinhaDaMarca(sql, kMarcaWhere);
    int o = LinhaDaMarca(sql, kMarcaOrderBy);
    // Without a WHERE marker the clause goes just before the ORDER BY marker, or at the end when
    // that is missing too.
    if (w < 0) w = o < 0 ? static_cast<int>(linhas.size()) : o;
    // Keeps the erase range below from running backwards; with o equal to w nothing is erased.
    if (o < w) o = w;
    // On a fresh marked text w is 3 and o is 4, so one line goes and two come in; the next search
    // finds o at 5 and removes both.
    linhas.erase(linhas.begin() + w, linhas.begin() + o);
    // Column and value take the same case mode, or Upper("NOME") would be compared with small
    // letters. NOME, Contendo and silva give WHERE Upper("NOME") LIKE '%SILVA%'.
    const std::string where =
        "WHERE " + ExpressaoColuna(coluna, modo) + " " + Predicado(operador, ValorPorCaixa(valor, modo));
    // The erase took the marker as well, so it is put back for the next search to find.
    linhas.insert(linhas.begin() + w, {kMarcaWhere, where});
    sql.assign(std::move(linhas));
}

void ReescreveOrderBy(orbex::StringList& sql, const std::string& coluna)
{
    std::vector<std::string> linhas = sql.lines();
    const int o = LinhaDaMarca(sql, kMarcaOrderBy);
    // With no marker nothing is cut and the two lines are simply appended.
    if (o >= 0) linhas.erase(linhas.begin() + o, linhas.end());
    linhas.push_back(kMarcaOrderBy);
    linhas.push_back("ORDER BY " + NomeEntreAspas(coluna));
    sql.assign(std::move(linhas));
}

std::string PadraoBusca(const std::string& palavra, int modo)
{
    const std::string w = orbex::AsciiUpper(orbex::Trim(palavra));
    switch (modo) {
    case 1:
        return w + "%";
    case 2:
        return "%" + w;
    default:
        return "%" + w + "%";
    }
}

} // namespace pesquisa
