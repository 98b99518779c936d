// Bradesco check-custody return importer (see U_RetornoCustodiaChequeBradesco.h).
//
// The file, as read (positions are 1-based characters of a line, each piece
// trimmed of blanks and control characters):
//   line 1      header: agency at 48-51, account at 56-65, "COMPE" at 78-82
//   line 2..    checks: a line whose 1-47 is empty or all "9" is skipped (the
//               trailer, blank lines); the custody item key at 132-144 (leading
//               zeros dropped); the check's magnetic code as the bank lays it
//               out at 1-53, used when the key is missing
// Lines are numbered from 1, skipped lines included; messages quote the number.
//
// Flow: header checks (warning, silent abort) -> per check line: look-up by key
// or by code, already-imported check, append to the cache -> apply the cache.
// A refusal after the header (CancelaImportacao) discards the cache; any other
// error propagates and leaves the cache as it is.
#include "custody/U_RetornoCustodiaChequeBradesco.h"

#include "custody/CodePage.h"
#include "custody/HostScreen.h"
#include "custody/LineFile.h"

#include "library/U_Rotinas.h"
#include "platform/base/exceptions.h"
#include "platform/base/strutils.h"
#include "platform/db/dataset.h"
#include "platform/db/error.h"
#include "platform/ui/dialogs.h"

#include <string_view>
#include <unordered_set>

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

const char* const kLayoutInvalido =
    "O Arquivo que está sendo importado não satisfaz o layout de retorno. Por favor verifique!";
const char* const kOutraAgencia = "O Arquivo que está sendo importado pertence a outra Agência. Por favor verifique!";
const char* const kOutraConta = "O Arquivo que está sendo importado não pertence a Conta Corrente informada. "
                                "Por favor verifique a Conta!";

// A trimmed piece of a line, by 1-based character positions.
std::string Piece(const std::string& line, size_t pos, size_t count)
{
    return orbex::Trim(std::string(custody::Utf8Mid(line, pos, count)));
}

bool EmptyOrNines(const std::string& s) { return s.find_first_not_of('9') == std::string::npos; }

db::Dataset& Require(db::Dataset* ds, const char* member)
{
    if (!ds) throw db::Error(std::string(member) + ": no dataset");
    if (!ds->active())
        throw db::Error((ds->name.empty() ? std::string(member) : ds->name) +
                        ": Cannot perform this operation on a closed dataset");
    return *ds;
}

void PutInEditState(db::Dataset& mainTable)
{
    if (mainTable.state() == db::DataSetState::Browse) mainTable.edit();
}

// A refusal of the header: the message, the record back to edit state, the silent abort.
[[noreturn]] void RecusaCabecalho(const char* message, db::Dataset& mainTable)
{
    ui::MessageDlg(message, ui::MsgKind::Warning, ui::MsgButtons::OK);
    PutInEditState(mainTable);
    orbex::Abort();
}

[[noreturn]] void Recusa(const std::string& detail, db::Dataset* retorno, db::Dataset& mainTable)
{
    if (!retorno) throw db::Error("Q_RetornoCustodia: no dataset");
    CancelaImportacao(detail, *retorno, mainTable);
    orbex::Abort();
}

// The import's statements, each prepared on first use and run once per check line.
class Consultas {
public:
    Consultas()
    {
        for (db::Query* q : {&porChave_, &porCodigo_, &jaImportado_}) q->databaseName = kAlias;
        porChave_.sql().add(kItemPorChave);
        for (const char* line : kItemPorCodigo) porCodigo_.sql().add(line);
        jaImportado_.sql().add(kJaImportado);
    }

    // The item's key as the database holds it, or nothing when there is no such item.
    bool itemPorChave(const std::string& chave, std::string& id)
    {
        porChave_.paramByName("ID").setAsString(chave);
        Closer closer(porChave_);
        porChave_.open();
        if (porChave_.isEmpty()) return false;
        id = porChave_.fieldByName("ID_CUSTODIA_CHEQUE_ITEM").asString();
        return true;
    }

    // The highest item key of the check with this code; null when there is none.
    db::Value itemPorCodigo(const std::string& codigo)
    {
        porCodigo_.paramByName("CODIGO_BARRA_TXT").setAsString(codigo);
        Closer closer(porCodigo_);
        porCodigo_.open();
        return porCodigo_.fieldByName("ID_CUSTODIA_CHEQUE_ITEM").value();
    }

    bool jaImportado(const std::string& item)
    {
        jaImportado_.paramByName("ID").setAsString(item);
        Closer closer(jaImportado_);
        jaImportado_.open();
        return jaImportado_.fieldByName("QUANTIDADE").asFloat() != 0;
    }

private:
    struct Closer {
        explicit Closer(db::Query& q) : q(q) {}
        ~Closer()
        {
            try {
                q.close();
            } catch (...) {}
        }
        db::Query& q;
    };
    db::Query porChave_, porCodigo_, jaImportado_;
};

// Appends one return item to the cache. The values are fetched first, so that a
// failure leaves no half-built row behind; a row the dataset refuses is cancelled.
void AppendItem(db::Dataset& retorno, double idRetornoItem, double idRetorno, const std::string& item)
{
    retorno.append();
    try {
        retorno.fieldByName("ID_CUSTODIA_RETORNO_ITEM").setAsFloat(idRetornoItem);
        retorno.fieldByName("ID_CUSTODIA_CHEQUE_RETORNO").setAsFloat(idRetorno);
        retorno.fieldByName("ID_CUSTODIA_CHEQUE_ITEM").setAsString(item);
        retorno.post();
    } catch (...) {
        if (retorno.state() == db::DataSetState::Insert) retorno.cancel();
        throw;
    }
}

} // namespace

std::string RemoveZerosEsquerda(const std::string& text)
{
    const size_t first = text.find_first_not_of('0');
    return first == std::string::npos ? std::string() : text.substr(first);
}

void CancelaImportacao(const std::string& detail, db::Dataset& retorno, db::Dataset& mainTable)
{
    ui::MessageDlg("Não foi possível importar os dados do arquivo selecionado! " + detail, ui::MsgKind::Error,
                   ui::MsgButtons::OK);
    if (retorno.active()) retorno.cancelUpdates();
    PutInEditState(mainTable);
}

void ImportaArquivoRetorno(db::Dataset* mainTablePtr, db::Dataset* retorno)
{
    db::Dataset& mainTable = Require(mainTablePtr, "MainTable");
    const std::string nomeArquivo = mainTable.fieldByName("NOME_ARQUIVO").asString();

    custody::LineFileReader file(nomeArquivo); // closed on every way out
    const custody::CodePage& codePage = custody::CodePage::fromSetting();

    std::string raw;
    file.readLine(raw); // an empty file gives an empty line
    const std::string cabecalho = codePage.decode(raw);
    if (Piece(cabecalho, 78, 5) != "COMPE") RecusaCabecalho(kLayoutInvalido, mainTable);
    if (Piece(cabecalho, 48, 4) != orbex::FormatFloat("0000", mainTable.fieldByName("CODIGO_AGENCIA").asFloat()))
        RecusaCabecalho(kOutraAgencia, mainTable);
    if (Piece(cabecalho, 56, 10) != orbex::FormatFloat("0000000000", mainTable.fieldByName("NUMERO_CONTA").asFloat()))
        RecusaCabecalho(kOutraConta, mainTable);

    Consultas consultas;
    // Items appended by this import, as the database names them: a second line
    // for the same item is a duplicate, refused like an item imported before.
    std::unordered_set<std::string> importados;
    long long linha = 1;
    while (!file.eof()) {
        file.readLine(raw);
        ++linha;
        const std::string texto = codePage.decode(raw);
        if (EmptyOrNines(Piece(texto, 1, 47))) continue;

        const std::string chave = RemoveZerosEsquerda(Piece(texto, 132, 13));
        std::string item, id;
        if (!chave.empty()) {
            if (!consultas.itemPorChave(chave, id))
                Recusa("Item da custódia não encontrado: " + chave + ". Linha: " + std::to_string(linha), retorno,
                       mainTable);
            item = chave;
        } else {
            const std::string codigo = Piece(texto, 1, 53);
            const db::Value encontrado = consultas.itemPorCodigo(codigo);
            if (encontrado.isNull())
                Recusa("Cheque não encontrado: " + codigo + ". Linha: " + std::to_string(linha), retorno, mainTable);
            item = encontrado.asString();
            id = item;
        }

        if (consultas.jaImportado(item) || importados.count(id))
            Recusa("Existem registros que já foram importados anteriormente. Linha: " + std::to_string(linha), retorno,
                   mainTable);

        const double idRetornoItem = ProximoSequencial(kSequence);
        const double idRetorno = mainTable.fieldByName("ID_CUSTODIA_CHEQUE_RETORNO").asFloat();
        AppendItem(Require(retorno, "Q_RetornoCustodia"), idRetornoItem, idRetorno, item);
        importados.insert(id);
    }

    Require(retorno, "Q_RetornoCustodia").applyUpdates();
}

void ImportaArquivoRetorno(void* hostVariable)
{
    if (!hostVariable || !*static_cast<void**>(hostVariable))
        throw orbex::Exception("ImportaArquivoRetorno: no host return screen");
    ImportaArquivoRetorno(custody::MemberAt<db::Dataset*>(hostVariable, custody::kRetornoMainTable),
                          custody::MemberAt<db::Dataset*>(hostVariable, custody::kRetornoItens));
}
