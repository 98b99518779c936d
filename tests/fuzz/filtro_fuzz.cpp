// The statements the filter builder and the lookups make of what the user
// types. Whatever the value (and the column name it is searched in), the
// result reads as one SELECT, nothing after it, in which the value stands as
// one literal: a text literal holding exactly what was typed (trimmed where
// the code trims), a number, or TO_DATE of a date.
#include "tests/fuzz/fuzz_check.h"

#include "framework/C_FiltroGlobal.h"
#include "lookup/C_PesquisaSQL.h"
#include "platform/base/strutils.h"
#include "platform/db/dialect/sqltree.h"
#include "platform/db/error.h"

using db::dialect::Node;
using db::dialect::Nodes;

namespace {

const std::string kBase = "SELECT CODIGO, NOME, DATA, VALOR\r\nFROM ORBEX.ITEM_TESTE\r\n";

Nodes Parse(const std::string& sql)
{
    try {
        return db::dialect::ParseSql(sql);
    } catch (const db::Error& e) {
        FUZZ_CHECK(false, std::string(e.what()) + "\n" + sql);
    }
    return {};
}

// One SELECT: it starts with the word and no ";" stands at its top level.
void OneSelect(const Nodes& nodes, const std::string& sql)
{
    FUZZ_CHECK(!nodes.empty() && nodes[0].isWord("SELECT"), sql);
    for (const Node& n : nodes) FUZZ_CHECK(!n.isOp(";"), sql);
}

// The nodes after the last top-level WHERE.
Nodes AfterWhere(const Nodes& nodes, const std::string& sql)
{
    size_t w = nodes.size();
    for (size_t i = 0; i < nodes.size(); ++i)
        if (nodes[i].isWord("WHERE")) w = i;
    FUZZ_CHECK(w < nodes.size(), sql);
    return Nodes(nodes.begin() + static_cast<long>(w) + 1, nodes.end());
}

bool IsText(const Node& n, const std::string& text) { return n.kind == Node::Kind::String && n.text == text; }

// The filter builder's comparison: "COL" op value.
void Filtro(const std::string& coluna, const std::string& valor, db::FieldType tipo, const char* op)
{
    const std::optional<std::string> v = ValorFiltroSQL(valor, tipo);
    if (!v) {
        FUZZ_CHECK(tipo == db::FieldType::DateTime, valor);
        return;
    }
    const std::string sql = "SELECT * FROM ( " + kBase + ") X where " + pesquisa::NomeEntreAspas(coluna) + " " + op +
                            " " + *v;
    const Nodes nodes = Parse(sql);
    OneSelect(nodes, sql);
    const Nodes w = AfterWhere(nodes, sql);
    FUZZ_CHECK(w.size() >= 3 && w[0].kind == Node::Kind::Quoted && w[0].text == coluna && w[1].isOp(op), sql);
    const Nodes value(w.begin() + 2, w.end());
    if (tipo == db::FieldType::DateTime) {
        FUZZ_CHECK(value.size() == 2 && value[0].isWord("TO_DATE") && value[1].kind == Node::Kind::Group, sql);
        return;
    }
    if (value.size() == 1 && value[0].kind == Node::Kind::String) {
        FUZZ_CHECK(value[0].text == valor, sql);
        return;
    }
    // A number, possibly signed, as typed.
    FUZZ_CHECK(tipo != db::FieldType::String, sql);
    const bool signed_ = value.size() == 2 && (value[0].isOp("-") || value[0].isOp("+"));
    FUZZ_CHECK((value.size() == 1 || signed_) && value.back().kind == Node::Kind::Number, sql);
    FUZZ_CHECK(orbex::Trim(valor) == (signed_ ? value[0].text : "") + value.back().text, sql);
}

// The lookups: a search rewrite (twice, the second over the first) and an
// order rewrite on the marked text.
void Pesquisa(const std::string& coluna, const std::string& valor1, const std::string& valor2, pesquisa::ModoCaixa modo,
              const std::string& op, const std::string& ordem)
{
    orbex::StringList linhas;
    linhas.assign(pesquisa::TextoMarcado("SELECT CODIGO, NOME FROM ORBEX.ITEM_TESTE", ordem));
    pesquisa::ReescreveWhere(linhas, coluna, modo, op, valor1);
    pesquisa::ReescreveWhere(linhas, coluna, modo, op, valor2);
    pesquisa::ReescreveOrderBy(linhas, ordem);
    const std::string sql = linhas.text();
    const Nodes nodes = Parse(sql);
    OneSelect(nodes, sql);
    Nodes w = AfterWhere(nodes, sql);
    // Upper("c") / Lower("c") / "c", the operator, the literal, ORDER BY "ordem".
    size_t i = 0;
    if (modo != pesquisa::ModoCaixa::Identico) {
        FUZZ_CHECK(w.size() > 2 && w[0].kind == Node::Kind::Word && w[1].kind == Node::Kind::Group, sql);
        i = 2;
    } else {
        FUZZ_CHECK(!w.empty() && w[0].kind == Node::Kind::Quoted && w[0].text == coluna, sql);
        i = 1;
    }
    const std::string v = orbex::Trim(pesquisa::ValorPorCaixa(valor2, modo));
    const std::string esperado = op == "Contendo"     ? "%" + v + "%"
                                 : op == "Iniciado"   ? v + "%"
                                 : op == "Finalizado" ? "%" + v
                                                      : v;
    FUZZ_CHECK(w.size() == i + 5, sql);
    FUZZ_CHECK(w[i].kind == Node::Kind::Op || w[i].isWord("LIKE"), sql);
    FUZZ_CHECK(IsText(w[i + 1], esperado), sql);
    FUZZ_CHECK(w[i + 2].isWord("ORDER") && w[i + 3].isWord("BY"), sql);
    FUZZ_CHECK(w[i + 4].kind == Node::Kind::Quoted && w[i + 4].text == ordem, sql);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 4096) return 0;
    fuzz::Input in(data, size);
    const uint8_t escolha = in.byte();
    std::string coluna = in.text();
    const std::string valor1 = in.text();
    const std::string valor2 = in.text();
    std::string ordem = in.text();
    if (coluna.empty()) coluna = "NOME";
    if (ordem.empty()) ordem = "CODIGO";

    static const char* const kOps[] = {"=", "<>", "<", ">", "<=", ">="};
    static const db::FieldType kTipos[] = {db::FieldType::String, db::FieldType::DateTime, db::FieldType::Integer,
                                           db::FieldType::Float, db::FieldType::Unknown};
    for (db::FieldType tipo : kTipos) Filtro(coluna, valor1, tipo, kOps[escolha % 6]);

    static const char* const kPesquisaOps[] = {"Contendo", "Iniciado", "Finalizado", "=", "<>", "<", ">", "<=", ">="};
    static const pesquisa::ModoCaixa kModos[] = {pesquisa::ModoCaixa::Maiusculas, pesquisa::ModoCaixa::Minusculas,
                                                 pesquisa::ModoCaixa::Identico};
    Pesquisa(coluna, valor1, valor2, kModos[(escolha / 6) % 3], kPesquisaOps[(escolha / 18) % 9], ordem);
    return 0;
}
