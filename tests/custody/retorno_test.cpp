// The check-custody return import, run on the host's own datasets over the
// embedded database: header checks, look-ups by key and by magnetic code,
// refusals with their messages, and what reaches the database.
#include "custody/U_RetornoCustodiaChequeBradesco.h"

#include "tests/custody/custody_fixture.h"

#include "platform/base/strutils.h"
#include "platform/db/error.h"

#include <random>

namespace custodytest {
namespace {

// Opens the message for a refused check line and ends in a blank, because the detail follows
// directly. Refusals of the header do not use it.
const std::string kNaoImportou = "Não foi possível importar os dados do arquivo selecionado! ";

// Fixture for the import tests. Three checks are stored in a batch marked as sent; a test then
// writes a return file, opens the host's datasets on it and runs importa. The outcome is read in
// three places that can differ: the message boxes, the cached rows of r.itens, and the table
// itself through stored().
class RetornoTest : public CustodyTest {
protected:
    void SetUp() override
    {
        CustodyTest::SetUp();
        // Kept as a member so that linha builds its lines from the same magnetic codes that were
        // stored.
        cheques = tresCheques();
        for (const Cheque& c : cheques) addCheque(c);
        // The bank answers a batch that was sent.
        exec("UPDATE ORBEX_FIN.CUSTODIA_CHEQUE SET SITUACAO = 'E' WHERE ID_CUSTODIA_CHEQUE = 815");
    }

    // Runs the export's routine through a host screen object, as the host calls it.
    void importa(Retorno& r)
    {
        // Only the two datasets go through the screen. The file to read was given to abreRetorno
        // when they were opened.
        HostScreen screen;
        screen.put<db::Dataset*>(custody::kRetornoMainTable, &r.mainTable);
        screen.put<db::Dataset*>(custody::kRetornoItens, &r.itens);
        ImportaArquivoRetorno(screen.variable());
    }

    // Agency and account filled with zeros to 4 and 10 digits, the form the header check accepts.
    std::string header() const { return CabecalhoRetorno("0012", "0000098765"); }
    // The key is 13 characters wide, zeros in front; 13 blanks make a line without a key. An index
    // beyond the stored checks throws.
    std::string linha(size_t i, const std::string& chave) const
    {
        return LinhaRetorno(cheques.at(i).codigoBarra, chave);
    }

    // The custody items stored for a return record, comma-separated in the order of their keys.
    std::string stored(long long retorno = kRetorno) const
    {
        // Reads the table and not the cache, so rows that were appended but not applied do not
        // appear. No rows give an empty string.
        return joined("SELECT ID_CUSTODIA_CHEQUE_ITEM FROM ORBEX_FIN.CUSTODIA_CHEQUE_RETORNO_ITEM "
                      "WHERE ID_CUSTODIA_CHEQUE_RETORNO = " +
                      std::to_string(retorno) + " ORDER BY ID_CUSTODIA_RETORNO_ITEM");
    }

    // Return items of an earlier file, for the items given.
    void importadosAntes(const std::vector<long long>& itens)
    {
        // Record 30 is not the one being imported, so stored() leaves its items out unless asked
        // for 30.
        exec("INSERT INTO ORBEX_FIN.CUSTODIA_CHEQUE_RETORNO (ID_CUSTODIA_CHEQUE_RETORNO, SEQUENCIAL_CONTA_CORRENTE, "
             "CODIGO_EMPRESA, NOME_ARQUIVO) VALUES (30, 1, 1, 'OLD.RET')");
        // Starts at 900 to stay clear of the values 1, 2, 3 that the sequence gives the import.
        // For {4713} the row stored is 900, 30, 4713.
        long long id = 900;
        for (long long item : itens)
            exec("INSERT INTO ORBEX_FIN.CUSTODIA_CHEQUE_RETORNO_ITEM (ID_CUSTODIA_RETORNO_ITEM, "
                 "ID_CUSTODIA_CHEQUE_RETORNO, ID_CUSTODIA_CHEQUE_ITEM) VALUES (" +
                 std::to_string(id++) + ", 30, " + std::to_string(item) + ")");
    }

    // A column of every row the dataset holds, in row order.
    static std::vector<std::string> Rows(db::Dataset& ds, const char* column = "ID_CUSTODIA_CHEQUE_ITEM")
    {
        // Rows arrive in portions, and fetchedCount below counts only those already here. The loop
        // ends when all are in or a fetch brings nothing.
        while (!ds.allFetched() && ds.fetchMore(100) > 0) {}
        std::vector<std::string> out;
        const int index = ds.fieldByName(column).index();
        for (int i = 0; i < ds.fetchedCount(); ++i) out.push_back(ds.rowValue(i, index).asString());
        return out;
    }

    static std::string Join(const std::vector<std::string>& lines)
    {
        // Built with the same list class that holds a query's text, so the line ends agree with
        // those of the traced statement.
        orbex::StringList list;
        list.assign(lines);
        return list.text();
    }

    // Checks a refusal made on the header, before any row was appended: one message, nothing
    // cached, nothing stored.
    void expectRefused(Retorno& r, const std::string& message, ui::MsgKind kind)
    {
        EXPECT_THROW(importa(r), orbex::EAbort);
        // An ASSERT, as the lines below index the first message. It leaves only this helper, not
        // the calling test.
        ASSERT_EQ(dialogs.shown.size(), 1u);
        EXPECT_EQ(dialogs.shown[0].text, message);
        EXPECT_EQ(dialogs.shown[0].kind, kind);
        EXPECT_EQ(dialogs.shown[0].buttons, ui::MsgButtons::OK);
        // The host's edit stays open after a refusal, whereas a finished import leaves the main
        // table in Browse.
        EXPECT_EQ(r.mainTable.state(), db::DataSetState::Edit);
        EXPECT_FALSE(r.itens.updatesPending());
        EXPECT_TRUE(Rows(r.itens).empty());
        EXPECT_EQ(stored(), "");
    }

    std::vector<Cheque> cheques;
};

TEST_F(RetornoTest, ImportsEveryCheckLineAndAppliesOnce)
{
    const std::string file = writeFile("RET.RET", Crlf({header(), linha(0, "0000000004711"), linha(1, "0000000004712"),
                                                        linha(2, "0000000004713"), TrailerRetorno()}));
    auto r = abreRetorno(file);
    // Started after the datasets are open, so their opening queries are not in the trace.
    Trace trace(dir / "trace.jsonl");
    importa(*r);

    EXPECT_TRUE(dialogs.shown.empty());
    EXPECT_EQ(stored(), "4711,4712,4713");
    // The row keys come from a sequence that starts at 1 here;
    // DatabaseErrorLeavesTheAppendedRowsInTheCache relies on that too.
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM ORBEX_FIN.CUSTODIA_CHEQUE_RETORNO_ITEM "
                     "WHERE ID_CUSTODIA_CHEQUE_RETORNO = 31 AND ID_CUSTODIA_RETORNO_ITEM IN (1, 2, 3)"),
              "3");
    // Applied, and still in the cache: clearing it is the host's.
    EXPECT_EQ(Rows(r->itens), (std::vector<std::string>{"4711", "4712", "4713"}));
    EXPECT_EQ(Rows(r->itens, "ID_CUSTODIA_RETORNO_ITEM"), (std::vector<std::string>{"1", "2", "3"}));
    // Still pending although the rows are in the table: applying does not clear the cache, and a
    // host that skips that step keeps them marked as changes.
    EXPECT_TRUE(r->itens.updatesPending());
    EXPECT_EQ(r->mainTable.state(), db::DataSetState::Browse);

    // The key travels without its leading zeros, as text; the insert runs once per row.
    int inserts = 0;
    std::vector<std::string> keys;
    for (const auto& rec : trace.records()) {
        // Compares the entire statement, so any change in its text or line ends brings the count
        // to zero.
        if (rec.sql == Join(kInsereRetornoItemSql)) ++inserts;
        // Picks out the look-ups by key through a piece of their condition and notes each
        // parameter as name=value: 0000000004711 in the file is sent as ID=4711.
        if (rec.sql.find("I.ID_CUSTODIA_CHEQUE_ITEM = :ID") != std::string::npos)
            keys.push_back(rec.params.at(0).first + "=" + rec.params.at(0).second);
    }
    EXPECT_EQ(inserts, 3);
    EXPECT_EQ(keys, (std::vector<std::string>{"ID=4711", "ID=4712", "ID=4713"}));
}

TEST_F(RetornoTest, LineWithoutKeyIsMatchedByItsMagneticCode)
{
    // The check is also in an older batch: the highest item key wins.
    exec("INSERT INTO ORBEX_FIN.CUSTODIA_CHEQUE (ID_CUSTODIA_CHEQUE, CODIGO_EMPRESA, SEQUENCIAL_CONTA_CORRENTE, "
         "SITUACAO) VALUES (700, 1, 1, 'E')");
    // Gives check 2 a second item, 4000, beside its 4712. The look-up takes the larger of the two,
    // so 4712 must be stored.
    exec("INSERT INTO ORBEX_FIN.CUSTODIA_CHEQUE_ITEM (ID_CUSTODIA_CHEQUE_ITEM, ID_CUSTODIA_CHEQUE, "
         "SEQUENCIAL_CHEQUE_PRE, RETORNO) VALUES (4000, 700, 2, 'R')");
    // Thirteen blanks where the key would stand, which sends the line to the look-up by code.
    const std::string semChave = linha(1, "             ");
    const std::string file = writeFile("RET.RET", Crlf({header(), semChave, TrailerRetorno()}));
    auto r = abreRetorno(file);
    Trace trace(dir / "trace.jsonl");
    importa(*r);
    EXPECT_EQ(stored(), "4712");

    // The expected text counts to the last blank, comments included. The statement rebuilds the
    // stored code from the line's pieces, 3 + 4 + 1 + 3 + 6 + 1 + 1 + 10 + 1 = 30 characters, in
    // the order CODIGO_BARRA holds them and not in that of the line.
    const std::vector<std::string> byCode = {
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
    std::vector<db::TraceRecord> sent;
    for (const auto& rec : trace.records())
        if (rec.sql.find("CODIGO_BARRA_TXT") != std::string::npos) sent.push_back(rec);
    // One line without a key must cause exactly one look-up by code.
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].sql, Join(byCode));
    // The name stands nine times in the statement but is bound, and traced, once.
    ASSERT_EQ(sent[0].params.size(), 1u);
    // The server receives the first 53 characters of the line, trimmed, and cuts the pieces out
    // itself.
    EXPECT_EQ(sent[0].params[0].second, orbex::Trim(semChave.substr(0, 53)));
}

struct HeaderCase {
    const char* name;
    std::string header;  // line 1 as the file holds it
    std::string message; // empty: accepted
};

void PrintTo(const HeaderCase& c, std::ostream* os) { *os << c.name; }

class RetornoHeaderTest : public RetornoTest, public ::testing::WithParamInterface<HeaderCase> {};

TEST_P(RetornoHeaderTest, ChecksLayoutAgencyAndAccountInThatOrder)
{
    // An empty header stands for an empty file.
    const std::string file = writeFile(
        "RET.RET",
        GetParam().header.empty() ? "" : Crlf({GetParam().header, linha(0, "0000000004711"), TrailerRetorno()}));
    auto r = abreRetorno(file);
    // An accepted header must let the check line after it through, so the stored item is the
    // proof.
    if (GetParam().message.empty()) {
        importa(*r);
        EXPECT_EQ(stored(), "4711");
        return;
    }
    // Header refusals come as a Warning; refused check lines come as an Error.
    expectRefused(*r, GetParam().message, ui::MsgKind::Warning);
}

// The three header messages are listed in the order of the checks: layout, agency, account. The
// first one that fails is the only one shown.
const std::string kLayout = "O Arquivo que está sendo importado não satisfaz o layout de retorno. Por favor verifique!";
const std::string kAgencia = "O Arquivo que está sendo importado pertence a outra Agência. Por favor verifique!";
const std::string kConta =
    "O Arquivo que está sendo importado não pertence a Conta Corrente informada. Por favor verifique a Conta!";

// Cases with several faults fix the order: with agency and account both wrong, the agency is
// reported. Agency and account are compared as text, so "12  " does not match 0012 and "98765
// " does not match 0000098765. A header of one character is a layout refusal and not an error for
// reading past its end.
INSTANTIATE_TEST_SUITE_P(
    Cases, RetornoHeaderTest,
    ::testing::Values(
        HeaderCase{"Accepted", CabecalhoRetorno("0012", "0000098765"), ""}, HeaderCase{"EmptyFile", "", kLayout},
        HeaderCase{"NoCompe", CabecalhoRetorno("0012", "0000098765", "COMPX"), kLayout},
        HeaderCase{"LowerCaseCompe", CabecalhoRetorno("0012", "0000098765", "compe"), kLayout},
        HeaderCase{"EverythingWrongReportsLayoutFirst", CabecalhoRetorno("9999", "1111111111", "XXXXX"), kLayout},
        HeaderCase{"AgencyNotZeroFilled", CabecalhoRetorno("12  ", "0000098765"), kAgencia},
        HeaderCase{"OtherAgency", CabecalhoRetorno("0013", "0000098765"), kAgencia},
        HeaderCase{"AgencyAndAccountWrongReportsAgency", CabecalhoRetorno("0013", "0000098766"), kAgencia},
        HeaderCase{"OtherAccount", CabecalhoRetorno("0012", "0000098766"), kConta},
        HeaderCase{"AccountNotZeroFilled", CabecalhoRetorno("0012", "98765     "), kConta},
        HeaderCase{"ShortHeaderLine", "0", kLayout}),
    [](const auto& info) { return std::string(info.param.name); });

struct RefusalCase {
    const char* name;
    std::vector<std::string> lines; // after the header; "L0:key" builds a line of check 0 with that key
    std::string detail;
};

void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

class RetornoRefusalTest : public RetornoTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(RetornoRefusalTest, RefusesTheLineDiscardsTheCacheAndAbortsSilently)
{
    // Makes item 4713 one that an earlier file has already brought in; the case that names it
    // third must fail there.
    importadosAntes({4713});
    std::vector<std::string> lines{header()};
    for (const auto& l : GetParam().lines) {
        // Splits "L1:key" into the check's digit and the key. The length is tested first, so the
        // empty line of a case is not indexed; anything else goes into the file as written.
        if (l.size() > 3 && l[0] == 'L' && l[2] == ':')
            lines.push_back(linha(static_cast<size_t>(l[1] - '0'), l.substr(3)));
        else
            lines.push_back(l);
    }
    lines.push_back(TrailerRetorno());
    auto r = abreRetorno(writeFile("RET.RET", Crlf(lines)));
    // A change the host had pending in the cache is discarded too.
    r->itens.append();
    r->itens.fieldByName("ID_CUSTODIA_RETORNO_ITEM").setAsInteger(777);
    r->itens.fieldByName("ID_CUSTODIA_CHEQUE_RETORNO").setAsInteger(kRetorno);
    r->itens.fieldByName("ID_CUSTODIA_CHEQUE_ITEM").setAsInteger(4712);
    r->itens.post();

    // The message box has already told the user, so the exception is the silent EAbort and carries
    // no second text.
    EXPECT_THROW(importa(*r), orbex::EAbort);
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.shown[0].text, kNaoImportou + GetParam().detail);
    EXPECT_EQ(dialogs.shown[0].kind, ui::MsgKind::Error);
    EXPECT_EQ(dialogs.shown[0].buttons, ui::MsgButtons::OK);
    EXPECT_EQ(r->mainTable.state(), db::DataSetState::Edit);
    // Covers both the rows appended before the refused line and the host's own row 777.
    EXPECT_FALSE(r->itens.updatesPending());
    EXPECT_TRUE(Rows(r->itens).empty());
    EXPECT_EQ(stored(), "");
    // The earlier import keeps its item; only the cache is discarded.
    EXPECT_EQ(stored(30), "4713");
}

// A blank line of full record width, to be skipped just like an empty one.
const std::string kBlank(250, ' ');

INSTANTIATE_TEST_SUITE_P(
    Cases, RetornoRefusalTest,
    ::testing::Values(
        RefusalCase{
            "UnknownKey", {"L0:0000000004711", "L1:0000000000999"}, "Item da custódia não encontrado: 999. Linha: 3"},
        RefusalCase{
            "UnknownCode",
            {"L0:0000000004711",
             LinhaRetorno(CodigoBarra("237", "1234", '5', "018", "999999", '5', '6', "0000098765", '7'), "")},
            "Cheque não encontrado: " +
                orbex::Trim(LinhaRetorno(CodigoBarra("237", "1234", '5', "018", "999999", '5', '6', "0000098765", '7'),
                                         "")
                                .substr(0, 53)) +
                ". Linha: 3"},
        RefusalCase{"ImportedFromAnEarlierFile",
                    {"L0:0000000004711", "L1:0000000004712", "L2:0000000004713"},
                    "Existem registros que já foram importados anteriormente. Linha: 4"},
        RefusalCase{"SameItemTwiceInTheFile",
                    {"L0:0000000004711", "L1:0000000004712", "L0:0000000004711"},
                    "Existem registros que já foram importados anteriormente. Linha: 4"},
        RefusalCase{"SameItemByKeyAndByCode",
                    {"L1:0000000004712", "L1:             "},
                    "Existem registros que já foram importados anteriormente. Linha: 3"},
        RefusalCase{"BlankLinesCount",
                    {"L0:0000000004711", "", kBlank, "L1:0000000000998"},
                    "Item da custódia não encontrado: 998. Linha: 5"},
        RefusalCase{"NinesLinesCount",
                    {std::string(47, '9') + "X", "L1:0000000000998"},
                    "Item da custódia não encontrado: 998. Linha: 3"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RetornoTest, LinesAreReadInTheFilesCodePage)
{
    std::string l = LinhaRetorno(CodigoBarra("237", "1234", '5', "018", "999999", '5', '6', "0000098765", '7'), "");
    // Index 40 lies within the 53 characters that the message quotes, so the converted letter can
    // be seen there.
    l[40] = '\xE9'; // é in Windows-1252, at position 41
    auto r = abreRetorno(writeFile("RET.RET", Crlf({header(), l})));
    EXPECT_THROW(importa(*r), orbex::EAbort);
    ASSERT_EQ(dialogs.shown.size(), 1u);
    std::string code = orbex::Trim(l.substr(0, 53));
    // One byte in the file becomes the two bytes of é in UTF-8. Index 40 still fits after Trim
    // because the code begins with a digit and loses nothing in front.
    code.replace(40, 1, "é");
    EXPECT_EQ(dialogs.shown[0].text, kNaoImportou + "Cheque não encontrado: " + code + ". Linha: 2");
}

TEST_F(RetornoTest, BlankLinesAndLfOnlyLineEndsAreAccepted)
{
    // Mixes LF and CR LF in one file, with an empty line, a line of three blanks and a last line
    // that has no end. Both check lines must still be found.
    const std::string bytes = header() + "\n\n" + linha(0, "0000000004711") + "\n   \r\n" + linha(1, "0000000004712") +
                              "\n" + TrailerRetorno(); // no line end after the last line
    auto r = abreRetorno(writeFile("RET.RET", bytes));
    importa(*r);
    EXPECT_EQ(stored(), "4711,4712");
}

TEST_F(RetornoTest, OnlyAHeaderAndTrailerAppliesNothing)
{
    auto r = abreRetorno(writeFile("RET.RET", Crlf({header(), TrailerRetorno()})));
    importa(*r);
    EXPECT_TRUE(dialogs.shown.empty());
    EXPECT_EQ(stored(), "");
    // With no check line nothing is appended, so nothing is left pending either.
    EXPECT_FALSE(r->itens.updatesPending());
}

TEST_F(RetornoTest, DatabaseErrorLeavesTheAppendedRowsInTheCache)
{
    // The second sequence value is taken: the second insert fails when the cache is applied.
    exec("INSERT INTO ORBEX_FIN.CUSTODIA_CHEQUE_RETORNO (ID_CUSTODIA_CHEQUE_RETORNO, SEQUENCIAL_CONTA_CORRENTE, "
         "CODIGO_EMPRESA) VALUES (30, 1, 1)");
    // Takes key 2. The import draws 1, 2 and 3, so item 4712 meets an existing key when the rows
    // are applied.
    exec("INSERT INTO ORBEX_FIN.CUSTODIA_CHEQUE_RETORNO_ITEM (ID_CUSTODIA_RETORNO_ITEM, ID_CUSTODIA_CHEQUE_RETORNO, "
         "ID_CUSTODIA_CHEQUE_ITEM) VALUES (2, 30, 1)");
    auto r = abreRetorno(writeFile("RET.RET", Crlf({header(), linha(0, "0000000004711"), linha(1, "0000000004712"),
                                                    linha(2, "0000000004713"), TrailerRetorno()})));
    // A database failure reaches the caller as db::Error and without a message box, unlike a
    // refusal, which shows one and raises EAbort.
    EXPECT_THROW(importa(*r), db::Error);
    EXPECT_TRUE(dialogs.shown.empty());
    EXPECT_TRUE(r->itens.updatesPending());
    // All three rows stay, including the first, whose insert came before the failing one.
    // Discarding or retrying them is left to the host.
    EXPECT_EQ(Rows(r->itens), (std::vector<std::string>{"4711", "4712", "4713"}));
    // The main table has already left Edit when the cache is applied, so a failure there does not
    // bring the edit back.
    EXPECT_EQ(r->mainTable.state(), db::DataSetState::Browse);
}

TEST_F(RetornoTest, MissingSequenceIsReportedAndLeavesNoHalfRow)
{
    // The embedded database keeps its sequences in a table, a server natively.
    database().exec(orbex::test::OnServer()
                        ? "DROP SEQUENCE ORBEX_FIN.SQ_CUSTODIA_RETORNO_ITEM"
                        : "DELETE FROM ORBEX.DB_SEQUENCE WHERE SEQUENCE_NAME = 'SQ_CUSTODIA_RETORNO_ITEM'");
    // One check line is enough, as its row needs the first sequence value.
    auto r = abreRetorno(writeFile("RET.RET", Crlf({header(), linha(0, "0000000004711")})));
    try {
        importa(*r);
        ADD_FAILURE() << "expected an error";
    } catch (const orbex::EAbort&) {
        ADD_FAILURE() << "not a refusal";
    } catch (const orbex::Exception& e) {
        EXPECT_EQ(std::string(e.what()), "Sequence ORBEX_FIN.SQ_CUSTODIA_RETORNO_ITEM não existe!");
    }
    // The append had begun when the key was asked for; back in Browse with no rows means the
    // half-filled row was cancelled.
    EXPECT_EQ(r->itens.state(), db::DataSetState::Browse);
    EXPECT_TRUE(Rows(r->itens).empty());
    EXPECT_EQ(stored(), "");
}

TEST_F(RetornoTest, UnreadableFileOrClosedDatasetIsAnError)
{
    // The datasets open without the file being there; it is looked for only when the import runs.
    auto r = abreRetorno(path("NONE.RET"));
    try {
        importa(*r);
        ADD_FAILURE() << "expected an input/output error";
    } catch (const orbex::EInOutError& e) {
        EXPECT_NE(std::string(e.what()).find("NONE.RET"), std::string::npos) << e.what();
    }
    // A folder in place of a file must give the same kind of error as a missing one.
    auto folder = abreRetorno(dir.string());
    EXPECT_THROW(importa(*folder), orbex::EInOutError);

    auto ok = abreRetorno(writeFile("RET.RET", Crlf({header(), linha(0, "0000000004711")})));
    // The file itself is valid here, so the closed dataset is the only cause of the error.
    ok->itens.close();
    EXPECT_THROW(importa(*ok), db::Error);
    ok->mainTable.close();
    EXPECT_THROW(importa(*ok), db::Error);
    // None of these failures is a refusal, so none of them may show a message.
    EXPECT_TRUE(dialogs.shown.empty());
    EXPECT_EQ(stored(), "");
}

TEST_F(RetornoTest, MalformedFilesNeverCrashOrWrite)
{
    // A fixed seed, and the generator's sequence is set by the standard, so a file number in a
    // failure leads to the same kind of content on the next run.
    std::mt19937 rng(20240305);
    // Gives n characters drawn from the alphabet, or arbitrary byte values when the alphabet is
    // empty. The generator is captured by reference, so each call continues its sequence.
    const auto bytes = [&](size_t n, const std::string& alphabet) {
        std::string s(n, ' ');
        for (auto& c : s) c = alphabet.empty() ? static_cast<char>(rng() & 0xFF) : alphabet[rng() % alphabet.size()];
        return s;
    };
    // The length is given because the text holds a zero byte, at which a plain literal would end:
    // 15 + 5 + 5 + 7 = 32. It is written in two pieces since the letters ABC would otherwise be
    // read as further hex digits of \xA9. A change to the text needs a new length.
    const std::string lineish("0123456789 9999\r\n\r\n\r\x00\xFF\x81\xC3\xA9"
                              "ABCOMPE",
                              32);
    // Every item is already returned: no line, however mangled, can be imported.
    importadosAntes({4711, 4712, 4713});
    // One pair of datasets serves all rounds, so anything a round leaves behind would show in the
    // next.
    auto r = abreRetorno(path("FUZZ.RET"));
    int refused = 0, imported = 0, failed = 0;
    for (int i = 0; i < 3000; ++i) {
        std::string content;
        // Each of the four kinds gets 750 of the 3000 files.
        switch (i % 4) {
        case 0:
            content = bytes(rng() % 600, "");
            break; // binary
        case 1:
            content = bytes(rng() % 1200, lineish);
            break; // line-like noise
        case 2:
            content = header() + "\r\n" + bytes(rng() % 1500, lineish);
            break; // a valid header, then noise
        default: { // check lines, mangled
            std::string l = linha(rng() % 3, "0000000004711");
            // Up to three bytes change, as the same place may be drawn twice or receive the value
            // it had.
            for (int k = 0; k < 3; ++k) l[rng() % l.size()] = static_cast<char>(rng() & 0xFF);
            // Here i % 8 is either 3 or 7, so half of these files end the header with a lone CR
            // and half with a lone LF. The check line is cut at a random length, down to nothing.
            content = header() + (i % 8 == 3 ? "\r" : "\n") + l.substr(0, rng() % l.size()) + "\r";
        }
        }
        fs::remove(dir / "FUZZ.RET"); // a new file each time: rewriting one in place makes the disk flush
        writeFile("FUZZ.RET", content);
        // Cleared each round, because a refusal is checked for exactly one message.
        dialogs.shown.clear();
        try {
            importa(*r);
            ++imported;
            // Accepted: then it held no check line, so nothing was appended or applied.
            ASSERT_TRUE(Rows(r->itens).empty()) << "file " << i;
        } catch (const orbex::EAbort&) {
            // Refused before the cache was applied, with one message.
            ++refused;
            ASSERT_EQ(dialogs.shown.size(), 1u) << "file " << i;
            ASSERT_TRUE(Rows(r->itens).empty()) << "file " << i;
        } catch (const db::Error& e) {
            // A mangled key the database cannot read as a number fails as the
            // database says; nothing is applied and the caller drops the cache.
            ++failed;
            // ORA-01722 is Oracle's code for an invalid number; any other database error fails the
            // test.
            ASSERT_NE(std::string(e.what()).find("ORA-01722"), std::string::npos) << "file " << i << ": " << e.what();
            // An unfinished row is cancelled first, then the posted ones are dropped, which
            // empties the cache for the next file.
            if (r->itens.state() != db::DataSetState::Browse) r->itens.cancel();
            r->itens.cancelUpdates();
        }
        ASSERT_EQ(r->itens.state(), db::DataSetState::Browse);
        // A refusal leaves the main table in Edit; cancelling ends that before the next round.
        r->mainTable.cancel();
    }
    EXPECT_EQ(stored(), "");
    // Makes sure the noise really reaches the refusals; if nearly all files were accepted or
    // failed in the database, the checks above would prove little.
    EXPECT_GT(refused, 2000);
    EXPECT_EQ(refused + imported + failed, 3000);
    // A huge line and a file of one CR.
    writeFile("FUZZ.RET", header() + "\r\n" + std::string(20 * 1024 * 1024, '7') + "\r\n");
    // A single line of 20 MB, 20971520 characters, has to end in an ordinary refusal.
    EXPECT_THROW(importa(*r), orbex::EAbort);
    // A lone CR holds no header, so this is refused like an empty file.
    writeFile("FUZZ.RET", "\r");
    EXPECT_THROW(importa(*r), orbex::EAbort);
    EXPECT_EQ(stored(), "");
}

} // namespace
} // namespace custodytest
