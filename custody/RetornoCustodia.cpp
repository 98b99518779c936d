// The return import's core (see RetornoCustodia.h).
//
// The file, as read (positions are 1-based characters of a line, each piece
// trimmed of blanks and control characters; the fields are those of
// custody::layout::retorno):
//   line 1      header: agency, account, "COMPE"
//   line 2..    checks: a line whose 1-47 is empty or all "9" is skipped (the
//               trailer, blank lines); the custody item key at 132-144 (leading
//               zeros dropped); the check's magnetic code as the bank lays it
//               out at 1-53, used when the key is missing
// Lines are numbered from 1, skipped lines included; verdicts quote the number.
//
// Flow: header checks (RecusaLayout) -> per check line: look-up by key or by
// code, the item must belong to a sent batch of the record's current account,
// already-imported check, append to the cache (RecusaItem at the first
// failure) -> the last line that is not blank must be the trailer, else the
// file was cut short (RecusaLayout) -> apply the cache (Importado).
#include "custody/RetornoCustodia.h"

#include "custody/CodePage.h"
#include "contracts/CustodyLayout.h"
#include "custody/HostScreen.h"
#include "custody/LineFile.h"

#include "routines/U_Rotinas.h"
#include "platform/base/exceptions.h"
#include "platform/base/job_watch.h"
#include "platform/base/strutils.h"
#include "platform/db/dataset.h"
#include "platform/db/error.h"
#include "platform/db/value_query.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <optional>
#include <string_view>
#include <vector>

namespace custody {

namespace {

const char* const kAlias = "Data_Base";
const char* const kSequence = "ORBEX_FIN.SQ_CUSTODIA_RETORNO_ITEM";

const char* const kItemPorChave =
    "SELECT /*PRG #8804*/       ID_CUSTODIA_CHEQUE_ITEM  FROM ORBEX_FIN.CUSTODIA_CHEQUE_ITEM I "
    "WHERE I.ID_CUSTODIA_CHEQUE_ITEM = :ID";

// The custody item of the check whose 30-character code (as CHEQUE_PRE stores it)
// is reassembled from the bank's layout of the line's first 53 characters.
// Every line is 89 characters; the trailing blanks are part of the text.
const char* const kItemPorCodigo[] = {
    "SELECT /*PRG #8804*/                                                                     ",
    "       MAX(I.ID_CUSTODIA_CHEQUE_ITEM) ID_CUSTODIA_CHEQUE_ITEM                            ",
    "  FROM ORBEX_FIN.CUSTODIA_CHEQUE_ITEM I                                                  ",
    " WHERE I.SEQUENCIAL_CHEQUE_PRE =                                                         ",
    "      (SELECT CP.SEQUENCIAL_CHEQUE_PRE                                                   ",
    "        FROM ORBEX_FIN.CHEQUE_PRE CP                                                     ",
    "       WHERE CP.CODIGO_BARRA =                                                           ",
    "            (SELECT SUBSTR(:CODIGO_BARRA_TXT,4,3)   || -- 004 03 Número do Banco         ",
    "                    SUBSTR(:CODIGO_BARRA_TXT,7,4)   || -- 007 04 Número da Agência       ",
    "                    SUBSTR(:CODIGO_BARRA_TXT,11,1)  || -- 011 01 C2                      ",
    "                    SUBSTR(:CODIGO_BARRA_TXT,1,3)   || -- 001 03 Comp. de Origem         ",
    "                    SUBSTR(:CODIGO_BARRA_TXT,25,6)  || -- 025 06 Número do cheque        ",
    "                    SUBSTR(:CODIGO_BARRA_TXT,51,1)  || -- 051 01 Tipo do Cheque          ",
    "                    SUBSTR(:CODIGO_BARRA_TXT,24,1)  || -- 024 01 C1                      ",
    "                    SUBSTR(:CODIGO_BARRA_TXT,14,10) || -- 012 12 Número da Conta Corrente",
    "                    SUBSTR(:CODIGO_BARRA_TXT,31,1)     -- 031 01 C3                      ",
    "                    CODIGO_BARRA_CHEQUE                                                  ",
    "               FROM DUAL))                                                               ",
};

const char* const kJaImportado =
    "SELECT /*PRG #8804*/       COUNT(1) QUANTIDADE  FROM ORBEX_FIN.CUSTODIA_CHEQUE_RETORNO_ITEM "
    "WHERE ID_CUSTODIA_CHEQUE_ITEM = :ID";

// The items of the custody batches of a current account that were sent: a
// return file can only answer those.
const char* const kItensEnviados =
    "SELECT I.ID_CUSTODIA_CHEQUE_ITEM FROM ORBEX_FIN.CUSTODIA_CHEQUE_ITEM I, ORBEX_FIN.CUSTODIA_CHEQUE CH "
    "WHERE CH.ID_CUSTODIA_CHEQUE = I.ID_CUSTODIA_CHEQUE AND CH.SEQUENCIAL_CONTA_CORRENTE = :CONTA "
    "AND CH.SITUACAO = 'E'";

const char* const kLayoutInvalido =
    "O Arquivo que está sendo importado não satisfaz o layout de retorno. Por favor verifique!";
const char* const kOutraAgencia = "O Arquivo que está sendo importado pertence a outra Agência. Por favor verifique!";
const char* const kOutraConta = "O Arquivo que está sendo importado não pertence a Conta Corrente informada. "
                                "Por favor verifique a Conta!";

// Trimmed of blanks and control characters, as orbex::Trim trims.
std::string_view Trimmed(std::string_view s)
{
    while (!s.empty() && static_cast<unsigned char>(s.front()) <= ' ') s.remove_prefix(1);
    while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ') s.remove_suffix(1);
    return s;
}

// A trimmed piece of a line: the characters of a field of the layout.
std::string_view Piece(std::string_view line, const layout::Field& f) { return Trimmed(Utf8Mid(line, f.pos, f.width)); }

bool EmptyOrNines(std::string_view s) { return s.find_first_not_of('9') == std::string_view::npos; }

// The import's statements, each built once and run once per check line.
// They answer one value each, read straight from the cursor (no dataset).
class Consultas {
public:
    Consultas()
        : porChave_(kAlias, {kItemPorChave}, "ID_CUSTODIA_CHEQUE_ITEM"),
          porCodigo_(kAlias, std::vector<std::string>(std::begin(kItemPorCodigo), std::end(kItemPorCodigo)),
                     "ID_CUSTODIA_CHEQUE_ITEM"),
          jaImportado_(kAlias, {kJaImportado}, "QUANTIDADE")
    {}

    // The item's key as the database holds it, or nothing when there is no such item.
    bool itemPorChave(const std::string& chave, std::string& id)
    {
        porChave_.setAsString("ID", chave);
        db::Value v;
        if (!porChave_.first(v)) return false;
        id = v.asString();
        return true;
    }

    // The highest item key of the check with this code; null when there is none.
    db::Value itemPorCodigo(const std::string& codigo)
    {
        porCodigo_.setAsString("CODIGO_BARRA_TXT", codigo);
        db::Value v;
        porCodigo_.first(v); // MAX() answers one row, null when nothing matches
        return v;
    }

    bool jaImportado(const std::string& item)
    {
        jaImportado_.setAsString("ID", item);
        db::Value v;
        return jaImportado_.first(v) && v.asFloat() != 0;
    }

    // Whether the item belongs to a sent batch of the current account; `pos`
    // receives its place among the sent items (see importado()). The sent
    // items are read once, in one pass, into a sorted list: 8 bytes each.
    bool enviado(double conta, long long item, size_t& pos)
    {
        if (!enviadosLidos_) {
            db::ValueQuery q(kAlias, {kItensEnviados}, "ID_CUSTODIA_CHEQUE_ITEM");
            q.setAsFloat("CONTA", conta);
            q.forEach([this](const db::Value& id) { enviados_.push_back(id.asInteger()); });
            std::sort(enviados_.begin(), enviados_.end());
            enviados_.erase(std::unique(enviados_.begin(), enviados_.end()), enviados_.end());
            enviados_.shrink_to_fit();
            importados_.assign(enviados_.size(), false);
            enviadosLidos_ = true;
        }
        auto it = std::lower_bound(enviados_.begin(), enviados_.end(), item);
        if (it == enviados_.end() || *it != item) return false;
        pos = static_cast<size_t>(it - enviados_.begin());
        return true;
    }

    // Items appended by this import, one bit per sent item (by its place from
    // enviado()): a second line for the same item is a duplicate, refused like
    // an item imported before.
    bool importado(size_t pos) const { return importados_[pos]; }
    void marcaImportado(size_t pos) { importados_[pos] = true; }

private:
    db::ValueQuery porChave_, porCodigo_, jaImportado_;
    std::vector<long long> enviados_; // sorted
    std::vector<bool> importados_;    // parallel to enviados_
    bool enviadosLidos_ = false;
};

// The return items' cache and the fields an item fills, found at the first
// item appended. Each item's values are set and posted; a row the dataset
// refuses is cancelled, so that a failure leaves no half-built row behind.
class ItensRetorno {
public:
    explicit ItensRetorno(db::Dataset* retorno) : retorno_(retorno) {}

    void append(double idRetornoItem, double idRetorno, const std::string& item)
    {
        if (!campos_) {
            db::Dataset& ds = RequireDataset(retorno_, "Q_RetornoCustodia");
            campos_ = {&ds.fieldByName("ID_CUSTODIA_RETORNO_ITEM"), &ds.fieldByName("ID_CUSTODIA_CHEQUE_RETORNO"),
                       &ds.fieldByName("ID_CUSTODIA_CHEQUE_ITEM")};
        }
        db::Dataset& ds = *retorno_;
        ds.append();
        try {
            (*campos_)[0]->setAsFloat(idRetornoItem);
            (*campos_)[1]->setAsFloat(idRetorno);
            (*campos_)[2]->setAsString(item);
            ds.post();
        } catch (...) {
            if (ds.state() == db::DataSetState::Insert) ds.cancel();
            throw;
        }
    }

private:
    db::Dataset* retorno_;
    std::optional<std::array<db::Field*, 3>> campos_;
};

VereditoRetorno Recusa(VereditoRetorno::Resultado resultado, std::string texto, long long linha, int itens)
{
    VereditoRetorno v;
    v.resultado = resultado;
    v.texto = std::move(texto);
    v.linha = linha;
    v.itens = itens;
    return v;
}

VereditoRetorno Importa(db::Dataset& mainTable, db::Dataset* retorno, orbex::JobWatch* watch)
{
    namespace H = layout::retorno::header;
    namespace D = layout::retorno::detalhe;
    using R = VereditoRetorno::Resultado;
    const std::string nomeArquivo = mainTable.fieldByName("NOME_ARQUIVO").asString();

    LineFileReader file(nomeArquivo); // closed on every way out
    const CodePage& codePage = CodePage::fromSetting();

    std::string raw;
    file.readLine(raw); // an empty file gives an empty line
    const std::string cabecalho = codePage.decode(raw);
    if (Piece(cabecalho, H::kCompe) != H::kCompe.fixed) return Recusa(R::RecusaLayout, kLayoutInvalido, 1, 0);
    if (Piece(cabecalho, H::kAgencia) != orbex::FormatFloat("0000", mainTable.fieldByName("CODIGO_AGENCIA").asFloat()))
        return Recusa(R::RecusaLayout, kOutraAgencia, 1, 0);
    if (Piece(cabecalho, H::kConta) !=
        orbex::FormatFloat("0000000000", mainTable.fieldByName("NUMERO_CONTA").asFloat()))
        return Recusa(R::RecusaLayout, kOutraConta, 1, 0);

    Consultas consultas;
    // One statement for every line's number; a preview draws none.
    const bool previa = watch && watch->preview();
    std::optional<GeradorSequencial> sequencia;
    if (!previa) sequencia.emplace(kSequence);
    const long long passo = watch ? std::max(1LL, watch->step()) : 0;
    long long proximoAviso = passo;
    ItensRetorno itensRetorno(retorno);
    // The record's account and key, found at the first check line.
    db::Field* contaCorrente = nullptr;
    db::Field* idCustodiaRetorno = nullptr;
    int itens = 0;
    long long linha = 1;
    bool trailer = false; // the last line that is not blank is the trailer
    while (!file.eof()) {
        file.readLine(raw);
        ++linha;
        if (watch && linha >= proximoAviso) {
            watch->progress(linha);
            proximoAviso = linha + passo;
        }
        const std::string texto = codePage.decode(raw);
        const std::string_view marca = Piece(texto, D::kMarca);
        if (!Trimmed(texto).empty()) trailer = !marca.empty() && EmptyOrNines(marca);
        if (EmptyOrNines(marca)) continue;

        const std::string chave = RemoveZerosEsquerda(std::string(Piece(texto, D::kItem)));
        std::string item, id;
        if (!chave.empty()) {
            if (!consultas.itemPorChave(chave, id))
                return Recusa(R::RecusaItem,
                              "Item da custódia não encontrado: " + chave + ". Linha: " + std::to_string(linha), linha,
                              itens);
            item = chave;
        } else {
            const std::string codigo(Piece(texto, D::kCodigo));
            const db::Value encontrado = consultas.itemPorCodigo(codigo);
            if (encontrado.isNull())
                return Recusa(R::RecusaItem, "Cheque não encontrado: " + codigo + ". Linha: " + std::to_string(linha),
                              linha, itens);
            item = encontrado.asString();
            id = item;
        }

        // Only an item of a batch of this account that was sent can come back.
        if (!contaCorrente) contaCorrente = &mainTable.fieldByName("SEQUENCIAL_CONTA_CORRENTE");
        const double conta = contaCorrente->asFloat();
        size_t pos = 0;
        if (!consultas.enviado(conta, std::strtoll(id.c_str(), nullptr, 10), pos))
            return Recusa(R::RecusaItem,
                          "Item da custódia não pertence a um lote enviado desta conta corrente: " + id +
                              ". Linha: " + std::to_string(linha),
                          linha, itens);

        if (consultas.jaImportado(item) || consultas.importado(pos))
            return Recusa(R::RecusaItem,
                          "Existem registros que já foram importados anteriormente. Linha: " + std::to_string(linha),
                          linha, itens);

        const double idRetornoItem = previa ? -static_cast<double>(itens + 1) : sequencia->proximo();
        if (!idCustodiaRetorno) idCustodiaRetorno = &mainTable.fieldByName("ID_CUSTODIA_CHEQUE_RETORNO");
        const double idRetorno = idCustodiaRetorno->asFloat();
        itensRetorno.append(idRetornoItem, idRetorno, item);
        consultas.marcaImportado(pos);
        ++itens;
        if (watch) watch->matched(linha, !chave.empty(), std::strtoll(id.c_str(), nullptr, 10));
    }

    // A file whose last line is not the trailer was cut short in transit.
    if (!trailer) return Recusa(R::RecusaLayout, kLayoutInvalido, linha, itens);

    RequireDataset(retorno, "Q_RetornoCustodia").applyUpdates();
    VereditoRetorno feito;
    feito.itens = itens;
    feito.linha = linha;
    return feito;
}

} // namespace

VereditoRetorno ImportaRetorno(db::Dataset& mainTable, db::Dataset* retorno)
{
    orbex::JobWatch* watch = orbex::CurrentJobWatch();
    VereditoRetorno v = Importa(mainTable, retorno, watch);
    if (watch) watch->finished(!v.importado(), v.texto, v.linha);
    return v;
}

} // namespace custody

std::string RemoveZerosEsquerda(const std::string& text)
{
    const size_t first = text.find_first_not_of('0');
    return first == std::string::npos ? std::string() : text.substr(first);
}
