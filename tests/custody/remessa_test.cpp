// The check-custody remittance file, written from the host's own datasets on
// the embedded database and compared byte for byte.
#include "custody/U_RemessaCustodiaChequeBradesco.h"

#include "tests/custody/custody_fixture.h"

#include "platform/db/error.h"

#include <csignal>
#include <sys/resource.h>

namespace custodytest {
namespace {

// Fixture for the export tests. A test stores its checks, opens the host's datasets with
// abreRemessa, runs the routine through gera and then looks at the bytes written. The datasets are
// opened after the rows are in place, so the queries see them.
class RemessaTest : public CustodyTest {
protected:
    // The expected values further down rest on these rows: amounts of 123456, 10000 and 5 cents,
    // which add up to the trailer's 133461.
    void addTresCheques()
    {
        for (const Cheque& c : tresCheques()) addCheque(c);
    }

    // Runs the export's routine through a host screen object, as the host calls it.
    void gera(Remessa& r, const std::string& outputPath)
    {
        HostScreen screen;
        screen.put<db::Dataset*>(custody::kRemessaMainTable, &r.lotes);
        screen.put<db::Dataset*>(custody::kRemessaCheques, &r.itens);
        // The screen is handed a bare pointer into outputPath. The caller's string outlives the
        // call, so the pointer stays valid while the routine runs.
        screen.put<const char*>(custody::kRemessaOutputPath, outputPath.c_str());
        GeraArquivoRemessa(screen.variable());
    }

    // The lines of a written file, without their CR LF.
    static std::vector<std::string> Lines(const std::string& bytes)
    {
        // A line end closes a line and does not open a new one: "AB\r\nC\r\n" gives "AB" and "C",
        // with no empty third entry. A lone CR or LF stays inside its line and shows up as a wrong
        // length.
        std::vector<std::string> out;
        size_t at = 0;
        while (at < bytes.size()) {
            const size_t end = bytes.find("\r\n", at);
            // With no CR LF left, end is npos and the length is huge; substr cuts it to what
            // remains, and the next statement ends the loop.
            out.push_back(bytes.substr(at, end - at));
            at = end == std::string::npos ? bytes.size() : end + 2;
        }
        return out;
    }
    // Positions count from 1, as in a record layout. A pos of 0 wraps around and makes substr
    // throw, as does a pos more than one past the line's end.
    static std::string At(const std::string& line, size_t pos, size_t len) { return line.substr(pos - 1, len); }
};

TEST_F(RemessaTest, BatchOfThreeChecksMatchesTheLayoutByteForByte)
{
    addTresCheques();
    auto r = abreRemessa();
    // Fixes the starting row, so that the same check after the export shows the batch list was not
    // moved.
    ASSERT_EQ(r->lotes.fieldByName("ID_CUSTODIA_CHEQUE").asInteger(), kLote);

    gera(*r, path("CUST0305.TXT"));

    EXPECT_EQ(readFile(path("CUST0305.TXT")), Fixture("remessa_tres_cheques.txt"));
    EXPECT_TRUE(dialogs.shown.empty());
    // The folder holds the output and nothing else, so no working file may remain after a good
    // run.
    EXPECT_EQ(files(), std::vector<std::string>{"CUST0305.TXT"});
    // The checks end on their last row; the batch list stays where the host left it.
    EXPECT_TRUE(r->itens.eof());
    // The routine walks the host's own dataset and does not put the cursor back: 4713 is the last
    // of the three items.
    EXPECT_EQ(r->itens.fieldByName("ID_CUSTODIA_CHEQUE_ITEM").asInteger(), 4713);
    EXPECT_EQ(r->lotes.fieldByName("ID_CUSTODIA_CHEQUE").asInteger(), kLote);
    EXPECT_EQ(r->lotes.state(), db::DataSetState::Browse);
}

TEST_F(RemessaTest, BatchWithoutChecksGivesHeaderAndTrailerOfZerosAndBlanks)
{
    // No checks are stored here, so the item query opens empty. The file must still be written,
    // and without a message.
    auto r = abreRemessa();
    gera(*r, path("VAZIO.TXT"));
    EXPECT_EQ(readFile(path("VAZIO.TXT")), Fixture("remessa_sem_cheques.txt"));
}

TEST_F(RemessaTest, ReplacesAnEarlierFileOfTheSameName)
{
    addTresCheques();
    // The new file has 5 lines of 252 bytes, 1260 in all. The earlier one is longer, so writing
    // over it without cutting it off would leave a tail of x's.
    const std::string out = writeFile("CUST.TXT", std::string(5000, 'x'));
    auto r = abreRemessa();
    gera(*r, out);
    EXPECT_EQ(readFile(out), Fixture("remessa_tres_cheques.txt"));
    EXPECT_EQ(files(), std::vector<std::string>{"CUST.TXT"});
}

// One field, arranged by a statement, read back at its place in the file.
struct FieldCase {
    // Serves as the test's name as well, so it must be unique and hold only letters, digits and
    // underscores. WiderColumnOnTheServer also looks cases up by it.
    const char* name;
    std::vector<std::string> arrange; // statements run after the three usual checks
    size_t line;                      // 0 header, 1.. details, last: -1 trailer
    // The position counts from 1, as At expects, and the length is in bytes.
    size_t pos, len;
    std::string expected;
};

// GoogleTest finds this overload through the argument's namespace and prints the case name instead
// of the raw bytes of the struct.
void PrintTo(const FieldCase& c, std::ostream* os) { *os << c.name; }

class RemessaFieldTest : public RemessaTest, public ::testing::WithParamInterface<FieldCase> {};

// Columns a case fills with more digits than the schema gives them: the
// server refuses such values as Oracle does, so there the column is widened
// first, as in a database that holds them.
std::string WiderColumnOnTheServer(const std::string& caseName)
{
    // The text must match the name in the case list exactly. If a case is renamed in one place
    // only, its column is no longer widened and its 14-digit update is refused on the server.
    if (caseName == "AccountOf14DigitsKeepsTheFirst13")
        return "ALTER TABLE ORBEX_FIN.CONTA_CORRENTE ALTER COLUMN NUMERO_CONTA TYPE NUMERIC(14,0)";
    if (caseName == "LongBatchKeyKeepsItsLeftmostDigits")
        return "ALTER TABLE ORBEX_FIN.CUSTODIA_CHEQUE_ITEM ALTER COLUMN ID_CUSTODIA_CHEQUE_ITEM TYPE NUMERIC(14,0)";
    // Empty means that the case fits the schema as it is.
    return {};
}

TEST_P(RemessaFieldTest, WritesTheFieldAtItsPlace)
{
    const FieldCase& c = GetParam();
    addTresCheques();
    // Widening comes before the case's own statements, because those already store the 14-digit
    // value.
    if (orbex::test::OnServer() && !WiderColumnOnTheServer(c.name).empty())
        database().exec(WiderColumnOnTheServer(c.name));
    for (const auto& s : c.arrange) exec(s);
    auto r = abreRemessa();
    gera(*r, path("R.TXT"));
    const auto lines = Lines(readFile(path("R.TXT")));
    // Header, three details and trailer. This has to be an ASSERT, since the indexing below relies
    // on five lines.
    ASSERT_EQ(lines.size(), 5u);
    for (const auto& l : lines) EXPECT_EQ(l.size(), 250u);
    // A first choice by position. It is final for the header, the trailer and cases that change no
    // rows; for a detail of a changed check it is replaced below.
    const std::string* line = c.line == static_cast<size_t>(-1) ? &lines.back() : &lines.at(c.line);
    if (!c.arrange.empty() && c.line >= 1 && c.line <= 3) {
        // The items' query has no order: a check whose rows a case changed
        // may come back at another place (the server returns an updated row
        // last). Its line is the one with its amount, which no case changes.
        const std::string wanted[] = {"00000000000123456", "00000000000010000", "00000000000000005"};
        // Cleared so that a missing amount is noticed instead of the first choice being used.
        line = nullptr;
        for (size_t i = 1; i <= 3; ++i)
            if (At(lines[i], 33, 17) == wanted[c.line - 1]) {
                // The amounts must differ between the checks, or the line could not be told by its
                // amount.
                ASSERT_EQ(line, nullptr) << "two lines with the amount " << wanted[c.line - 1];
                line = &lines[i];
            }
        ASSERT_NE(line, nullptr) << "no line with the amount " << wanted[c.line - 1];
    }
    EXPECT_EQ(At(*line, c.pos, c.len), c.expected);
}

// Has no WHERE, so it clears the send date of every batch. A null date then reads as day zero, 30
// December 1899 at midnight, which gives 18991230 and 000000.
const std::string kSemEnvio = "UPDATE ORBEX_FIN.CUSTODIA_CHEQUE SET DATA_ENVIO = NULL";

// Numbers too long for their field keep the left end: 12345678901234 in 13 places becomes
// 1234567890123. A tax number takes 16 places, as 9 + 5 + 2 digits; a person's has 00000 in the
// middle, and only a capital J counts as a company. The trailer joins a 9-digit count to a
// 17-digit total, 3 and 123456 + 10000 + 5 = 133461, and its line count of 5 includes the header
// and the trailer itself.
INSTANTIATE_TEST_SUITE_P(
    Cases, RemessaFieldTest,
    ::testing::Values(
        FieldCase{"SendDateInHeader", {}, 0, 2, 8, "20240305"}, FieldCase{"SendTimeInHeader", {}, 0, 29, 6, "140709"},
        FieldCase{"SendDateInTrailer", {}, static_cast<size_t>(-1), 2, 8, "20240305"},
        FieldCase{"NullSendDateIsDayZero", {kSemEnvio}, 0, 2, 8, "18991230"},
        FieldCase{"NullSendTimeIsMidnight", {kSemEnvio}, 0, 29, 6, "000000"},
        FieldCase{"NullSendDateInTrailer", {kSemEnvio}, static_cast<size_t>(-1), 2, 8, "18991230"},
        FieldCase{"AccountOf14DigitsKeepsTheFirst13",
                  {"UPDATE ORBEX_FIN.CONTA_CORRENTE SET NUMERO_CONTA = 12345678901234"},
                  0,
                  43,
                  13,
                  "1234567890123"},
        FieldCase{"AmountInCents", {}, 1, 33, 17, "00000000000123456"},
        FieldCase{"CompanyIssuerTaxNumber",
                  {},
                  1,
                  67,
                  16,
                  "012345678"
                  "00001"
                  "90"},
        FieldCase{"PersonIssuerTaxNumber",
                  {},
                  2,
                  67,
                  16,
                  "123456789"
                  "00000"
                  "01"},
        FieldCase{"NoIssuerGivesZeros", {}, 3, 67, 16, "0000000000000000"},
        FieldCase{"NoIssuerMarker", {}, 3, 116, 4, "0006"}, FieldCase{"IssuerMarker", {}, 1, 116, 4, "0004"},
        FieldCase{"LowerCaseJIsAPerson",
                  {"UPDATE ORBEX_FIN.CLIENTE SET TIPO_PESSOA = 'j' WHERE CODIGO_CLIENTE = 10"},
                  1,
                  67,
                  16,
                  "123456780"
                  "00000"
                  "00"},
        FieldCase{"NullKindIsAPerson",
                  {"UPDATE ORBEX_FIN.CLIENTE SET TIPO_PESSOA = NULL WHERE CODIGO_CLIENTE = 10"},
                  1,
                  67,
                  16,
                  "123456780"
                  "00000"
                  "00"},
        FieldCase{"ShortMagneticCodeIsPadded",
                  {"UPDATE ORBEX_FIN.CHEQUE_PRE SET CODIGO_BARRA = '2371234' WHERE SEQUENCIAL_CHEQUE_PRE = 1"},
                  1,
                  1,
                  49,
                  "1"
                  "   "
                  "237"
                  "1234"
                  " "
                  "000000000000"
                  " "
                  "      "
                  " "
                  "00000000000123456"},
        FieldCase{"ShortMagneticCodeLeavesTypeBlank",
                  {"UPDATE ORBEX_FIN.CHEQUE_PRE SET CODIGO_BARRA = '2371234' WHERE SEQUENCIAL_CHEQUE_PRE = 1"},
                  1,
                  50,
                  1,
                  " "},
        FieldCase{"LongBatchKeyKeepsItsLeftmostDigits",
                  {"UPDATE ORBEX_FIN.CUSTODIA_CHEQUE_ITEM SET ID_CUSTODIA_CHEQUE_ITEM = 12345678901234 "
                   "WHERE ID_CUSTODIA_CHEQUE_ITEM = 4711"},
                  1,
                  132,
                  13,
                  "1234567890123"},
        FieldCase{"CountAndTotalInTrailer",
                  {},
                  static_cast<size_t>(-1),
                  18,
                  26,
                  "000000003"
                  "00000000000133461"},
        FieldCase{"LineCountInTrailer", {}, static_cast<size_t>(-1), 181, 10, "0000000005"}),
    [](const auto& info) { return std::string(info.param.name); });

struct NameCase {
    // Appended to the output folder as it stands, so it may be empty, blank or hold separators of
    // its own.
    std::string name;
    bool accepted;
};

// Quoted, so that an empty or blank name can be seen in the output.
void PrintTo(const NameCase& c, std::ostream* os) { *os << '"' << c.name << '"'; }

class RemessaNameTest : public RemessaTest, public ::testing::WithParamInterface<NameCase> {};

TEST_P(RemessaNameTest, NameOfAtMost21CharactersIsAccepted)
{
    addTresCheques();
    // A file that a refused name would have replaced stays as it was.
    fs::create_directories(dir / "out");
    // Joined as plain text, so the name reaches the routine character for character.
    const std::string out = (dir / "out").string() + "/" + GetParam().name;
    // Names that are empty, end in a slash or contain a backslash get no earlier file. For them
    // the folder must be empty afterwards.
    const bool plainName =
        !GetParam().name.empty() && GetParam().name.back() != '/' && GetParam().name.find('\\') == std::string::npos;
    // Also done for accepted names, which then have to replace this content.
    if (plainName) writeFile("out/" + GetParam().name, "earlier");
    auto r = abreRemessa();
    if (GetParam().accepted) {
        gera(*r, out);
        EXPECT_TRUE(dialogs.shown.empty());
        EXPECT_EQ(readFile(out), Fixture("remessa_tres_cheques.txt"));
        return;
    }
    // A refusal has two parts: one message box, then EAbort to stop the caller. An empty or blank
    // name gets the same message as a long one.
    EXPECT_THROW(gera(*r, out), orbex::EAbort);
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.shown[0].text, "O nome do arquivo não pode exceder 21 caracteres");
    EXPECT_EQ(dialogs.shown[0].kind, ui::MsgKind::Error);
    EXPECT_EQ(dialogs.shown[0].buttons, ui::MsgButtons::OK);
    // Listing the whole folder, not just looking for the one file, also catches a working file
    // left behind.
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(dir / "out")) left.push_back(e.path().filename().string());
    EXPECT_EQ(left, plainName ? std::vector<std::string>{GetParam().name} : std::vector<std::string>{});
    // The braces keep the macro, which expands to an if/else of its own, from pairing with the
    // outer if.
    if (plainName) { EXPECT_EQ(readFile(out), "earlier"); }
}

// The limit counts characters, not bytes: the accented name has 17 + 4 = 21 characters but takes
// 30 bytes in UTF-8. Only the part after the last separator counts, so the drive path is refused
// for its final 22 characters. Tests are named by index, as these names hold characters GoogleTest
// does not allow.
INSTANTIATE_TEST_SUITE_P(
    Cases, RemessaNameTest,
    ::testing::Values(NameCase{"ABCDEFGHIJKLMNOPQ.TXT", true},   // 21
                      NameCase{"ABCDEFGHIJKLMNOPQR.TXT", false}, // 22
                      NameCase{"REMESSAÇÃOÉÍÓÚÂÊÔ.TXT", true},   // 21 characters, more bytes
                      NameCase{"", false},                       // the path ends with a folder separator
                      NameCase{"   ", false}, NameCase{" ABCDEFGHIJKLMNOPQ.TXT", false}, // counted untrimmed
                      NameCase{"C:\\X\\ABCDEFGHIJKLMNOPQR.TXT", false}), // drive and backslashes are separators too
    [](const auto& info) { return "Case" + std::to_string(info.index); });

TEST_F(RemessaTest, IoFailureHalfWayLeavesTheEarlierFileAndNoPartialOne)
{
    // Enough checks to reach the disk before the end; the process may not
    // write files beyond 100 kB, so the first write fails.
    db::Database* data = db::Database::findByAlias("Data_Base");
    data->startTransaction();
    // 1200 details of 252 bytes plus header and trailer come to 302904 bytes, about three times
    // the limit set below.
    for (int i = 1; i <= 1200; ++i) {
        char cb[64];
        // The loop number goes in twice, which keeps the codes distinct. The result has 30
        // characters, 11 + 6 + 2 + 10 + 1, well within the buffer.
        std::snprintf(cb, sizeof cb, "23712345018%06d56%010d7", i, i);
        addCheque(Cheque{i, 10000 + i, cb, "10", "2024-02-10", "2024-04-15", "NULL"});
    }
    data->commit();
    const std::string out = writeFile("REMESSA.TXT", "earlier\r\n");
    auto r = abreRemessa();

    // The limit and the signal handler belong to the whole process, so both are saved here and put
    // back before the checks.
    struct rlimit old {};
    ::getrlimit(RLIMIT_FSIZE, &old);
    // By default this signal ends the process. When it is ignored, the write past the limit fails
    // with an error code that the routine can report.
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old;
    // Only the soft limit is lowered; with the hard limit untouched, an unprivileged process may
    // raise it again.
    small.rlim_cur = 100 * 1024;
    ::setrlimit(RLIMIT_FSIZE, &small);
    // Whatever is thrown is caught here, so the limit is restored on every path and later tests
    // can write their files.
    try {
        gera(*r, out);
        ADD_FAILURE() << "expected an input/output error";
    } catch (const orbex::EInOutError& e) {
        EXPECT_NE(std::string(e.what()).find("REMESSA.TXT"), std::string::npos) << e.what();
    } catch (...) {
        ADD_FAILURE() << "expected orbex::EInOutError";
    }
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);

    // The earlier content must survive a write that broke off part way.
    EXPECT_EQ(readFile(out), "earlier\r\n");
    EXPECT_EQ(files(), std::vector<std::string>{"REMESSA.TXT"});
    EXPECT_TRUE(dialogs.shown.empty());
}

TEST_F(RemessaTest, DatasetFailureHalfWayLeavesTheEarlierFileAndNoPartialOne)
{
    addTresCheques();
    // The second check's date cannot be read as a date (on a server: a
    // timestamp no date of the system holds).
    database().exec(std::string("UPDATE ORBEX_FIN.CHEQUE_PRE SET DATA = '") +
                    (orbex::test::OnServer() ? "infinity" : "garbage") + "' WHERE SEQUENCIAL_CHEQUE_PRE = 2");
    const std::string out = writeFile("REMESSA.TXT", "earlier\r\n");
    auto r = abreRemessa();
    // Opening the datasets succeeded on the line before, so the error has to come from the export
    // itself.
    EXPECT_THROW(gera(*r, out), db::Error);
    EXPECT_EQ(readFile(out), "earlier\r\n");
    EXPECT_EQ(files(), std::vector<std::string>{"REMESSA.TXT"});
}

TEST_F(RemessaTest, ClosedOrMissingDatasetIsADatasetError)
{
    addTresCheques();
    auto r = abreRemessa();
    r->itens.close();
    try {
        gera(*r, path("R.TXT"));
        ADD_FAILURE() << "expected a dataset error";
    } catch (const db::Error& e) {
        EXPECT_NE(std::string(e.what()).find("closed dataset"), std::string::npos) << e.what();
    }
    // Opened again so that the next failure can come only from the closed batch list.
    r->itens.open();
    r->lotes.close();
    EXPECT_THROW(gera(*r, path("R.TXT")), db::Error);
    EXPECT_TRUE(files().empty());

    // A check query without a column the details need fails at the first check.
    r->lotes.open();
    db::Query semColuna("Q_RemessaChequesCustodia");
    semColuna.databaseName = "Data_Base";
    // One row of constants that stops short of the detail's columns, so the failure comes at the
    // check and not at an empty query.
    semColuna.sql().add("SELECT 4321 CODIGO_EMPRESA_CUSTODIA, 12 CODIGO_AGENCIA, 98765 NUMERO_CONTA, '4' DIGITO, "
                        "7 CODIGO_FILIAL_CUSTODIA FROM DUAL");
    semColuna.open();
    // Calls the overload that takes the datasets and the path directly, without a host screen.
    EXPECT_THROW(GeraArquivoRemessa(&r->lotes, &semColuna, path("R.TXT")), db::Error);
    EXPECT_TRUE(files().empty());
}

struct CodePageCase {
    // Null leaves the environment variable unset, which selects the default code page.
    const char* codePage;
    std::string digito;
    std::string expected; // byte at position 56 of the header
};

void PrintTo(const CodePageCase& c, std::ostream* os)
{
    *os << (c.codePage ? c.codePage : "default") << " " << c.digito;
}

class RemessaCodePageTest : public RemessaTest, public ::testing::WithParamInterface<CodePageCase> {
protected:
    // The variable is process-wide; left set, it would change the bytes that later tests write.
    void TearDown() override
    {
        ::unsetenv("ORBEX_FILE_CODEPAGE");
        RemessaTest::TearDown();
    }
};

TEST_P(RemessaCodePageTest, WritesOneBytePerCharacter)
{
    addTresCheques();
    exec("UPDATE ORBEX_FIN.CONTA_CORRENTE SET DIGITO = '" + GetParam().digito + "'");
    if (GetParam().codePage) ::setenv("ORBEX_FILE_CODEPAGE", GetParam().codePage, 1);
    auto r = abreRemessa();
    gera(*r, path("R.TXT"));
    const std::string bytes = readFile(path("R.TXT"));
    // Five lines of 250 bytes plus CR LF. The euro sign takes three bytes in UTF-8, so writing it
    // unconverted would make the file two bytes longer.
    EXPECT_EQ(bytes.size(), 5u * 252u);
    // Offset 55 counts from 0 and is position 56 of the header.
    EXPECT_EQ(bytes.substr(55, 1), GetParam().expected);
    EXPECT_EQ(bytes.substr(0, 55), Fixture("remessa_tres_cheques.txt").substr(0, 55));
}

// The euro sign is 0x80 in the default code page and 0xA4 in ISO-8859-15. ISO-8859-1 has no place
// for it, so a question mark is written and the line keeps its length.
INSTANTIATE_TEST_SUITE_P(Cases, RemessaCodePageTest,
                         ::testing::Values(CodePageCase{nullptr, "Ç", "\xC7"}, CodePageCase{nullptr, "€", "\x80"},
                                           CodePageCase{nullptr, "₽", "?"}, // not in the code page
                                           CodePageCase{"ISO-8859-15", "€", "\xA4"},
                                           CodePageCase{"ISO-8859-1", "€", "?"}));

} // namespace
} // namespace custodytest
