// The custody round trip through the reference host, as a user runs it:
// remessa writes the remittance and marks the batch sent, bank-return answers
// it, retorno imports the answer; refusals end with status 1 and leave the
// database as it was.
#include "host_process.h"

#include "tests/support/testdb.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace hosttest {
namespace {

namespace fs = std::filesystem;

// The lines of a file ended by CR LF; a line without its CR LF fails the test.
std::vector<std::string> CrLfLines(const std::string& path)
{
    const std::string text = ReadAll(path);
    std::vector<std::string> lines;
    // Start is always the first byte of a line not yet taken. An empty file skips the loop and
    // gives no lines.
    size_t start = 0;
    while (start < text.size()) {
        const size_t end = text.find("\r\n", start);
        EXPECT_NE(end, std::string::npos) << "line without CR LF at byte " << start;
        // EXPECT_NE only records the failure, so the loop has to end here: npos + 2 wraps round to
        // 1, and the search would begin again near the start of the text, without end.
        if (end == std::string::npos) break;
        lines.push_back(text.substr(start, end - start));
        // Steps over both bytes of the CR LF. For "a\r\n" end is 1 and start becomes 3, the size
        // of the text, so a closing CR LF adds no empty last line.
        start = end + 2;
    }
    return lines;
}

// Each test gets its own database and folder, which the host processes it runs one after another
// share. The usual order is remessa, bankReturn, retornoConta, each reading the file the one
// before wrote. These helpers only hand back the Result; the test has to check its status.
class CustodyRoundTrip : public ::testing::Test {
protected:
    std::string out(const std::string& name) const { return files_.path() + "/" + name; }

    // The send time is fixed by default, so that the dates in the file and in DATA_ENVIO can be
    // compared with constants.
    Result remessa(long long batch, const std::string& file, const std::string& sentAt = "2024-05-10 14:07:09")
    {
        return RunHost({"remessa", db_.path(), "--batch", std::to_string(batch), "--out", file, "--sent-at", sentAt});
    }
    // withoutKeys is how many check lines, counted from the last, come back with a blank item key:
    // with 2 of three checks, only the first keeps its key.
    Result bankReturn(const std::string& remittance, const std::string& file, int withoutKeys = 0)
    {
        return RunHost({"bank-return", remittance, "--out", file, "--without-keys", std::to_string(withoutKeys)});
    }
    // With --account the host makes a new return record for the import; --return, used in one test
    // below, imports into an existing one.
    Result retornoConta(long long conta, const std::string& file)
    {
        return RunHost({"retorno", db_.path(), "--account", std::to_string(conta), "--file", file});
    }
    std::string scalar(const std::string& sql) const { return db_.scalar(sql); }
    // Gives the item ids as one text such as "3,4,5". The sort makes it independent of the order
    // in which they were stored.
    std::string itemsOf(const std::string& retorno) const
    {
        return orbex::test::Joined(db_, "SELECT ID_CUSTODIA_CHEQUE_ITEM FROM ORBEX_FIN.CUSTODIA_CHEQUE_RETORNO_ITEM "
                                        "WHERE ID_CUSTODIA_CHEQUE_RETORNO = " +
                                            retorno + " ORDER BY 1");
    }
    // The highest id stands for the newest record. Tests compare it before and after an import to
    // see whether a record was added or rolled back.
    std::string lastRetorno() const
    {
        return scalar("SELECT MAX(ID_CUSTODIA_CHEQUE_RETORNO) FROM ORBEX_FIN.CUSTODIA_CHEQUE_RETORNO");
    }

    orbex::test::TempDatabase db_;
    orbex::test::TempDir files_;
};

TEST_F(CustodyRoundTrip, RemessaWritesTheBatchFileAndRecordsTheBatchAsSent)
{
    const std::string file = out("CUST815.TXT");
    const Result r = remessa(815, file);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("3 checks, total 12930.50"), std::string::npos) << r.out;

    const std::vector<std::string> lines = CrLfLines(file);
    // A header, three checks and a trailer.
    ASSERT_EQ(lines.size(), 5u);
    for (const std::string& line : lines) EXPECT_EQ(line.size(), 250u);
    // Sent at 2024-05-10 14:07:09, account 1: custody company 4711, agency 1234, account 12345-6, branch 1.
    EXPECT_EQ(lines[0].substr(0, 62), "020240510CUSTODIA000000047111407092370123400000000123456 00001");
    // Columns 180 to 189 number the lines of the file from 1, header included, so check i carries
    // i + 1 and the trailer 5.
    EXPECT_EQ(lines[0].substr(180, 10), "0000000001");
    for (int i = 1; i <= 3; ++i) {
        EXPECT_EQ(lines[i][0], '1');
        EXPECT_EQ(lines[i].substr(105, 7), "0000815");
        EXPECT_EQ(lines[i].substr(180, 10), "000000000" + std::to_string(i + 1));
    }
    // The trailer carries the count, 3, and then the total without its decimal point: 12930.50 is
    // written as 1293050.
    EXPECT_EQ(lines[4].substr(0, 43), "920240510CUSTODIA00000000300000000001293050");
    EXPECT_EQ(lines[4].substr(180, 10), "0000000005");

    EXPECT_EQ(scalar("SELECT SITUACAO || '|' || DATA_ENVIO || '|' || USUARIO_ENVIO || '|' || ARQUIVO "
                     "FROM ORBEX_FIN.CUSTODIA_CHEQUE WHERE ID_CUSTODIA_CHEQUE = 815"),
              "E|2024-05-10 14:07:09|ORBEX|CUST815.TXT");
    // The other pending batch must not be touched by sending 815.
    EXPECT_EQ(scalar("SELECT SITUACAO FROM ORBEX_FIN.CUSTODIA_CHEQUE WHERE ID_CUSTODIA_CHEQUE = 818"), "P");
}

TEST_F(CustodyRoundTrip, RefusedFileNameWritesNothingAndLeavesTheBatchPending)
{
    const std::string file = out("REMESSA-CUSTODIA-815.TXT"); // 24 characters
    const Result r = remessa(815, file);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "ERROR: O nome do arquivo não pode exceder 21 caracteres\n");
    EXPECT_FALSE(fs::exists(file));
    EXPECT_EQ(orbex::test::QueryRows(db_, "SELECT SITUACAO, DATA_ENVIO FROM ORBEX_FIN.CUSTODIA_CHEQUE "
                                          "WHERE ID_CUSTODIA_CHEQUE = 815"),
              (std::vector<orbex::test::Row>{{"P", "<null>"}}));
}

TEST_F(CustodyRoundTrip, UnknownOrUnlistedBatchIsAnError)
{
    // 999 does not exist; 817 belongs to an inactive account, which the batch list leaves out.
    for (long long batch : {999LL, 817LL}) {
        const Result r = remessa(batch, out("CUST.TXT"));
        // Status 3 tells a failed command from a refusal by the custody rules (1) and from a
        // malformed command line (2).
        EXPECT_EQ(r.status, 3) << batch;
        EXPECT_NE(r.err.find("batch " + std::to_string(batch)), std::string::npos) << r.err;
        EXPECT_FALSE(fs::exists(out("CUST.TXT")));
    }
}

TEST_F(CustodyRoundTrip, TheBanksAnswerIsImportedOnceAndASecondImportIsRefused)
{
    ASSERT_EQ(remessa(815, out("CUST815.TXT")).status, 0);
    const Result bank = bankReturn(out("CUST815.TXT"), out("CUST815.RET"));
    ASSERT_EQ(bank.status, 0) << bank.err;

    const std::vector<std::string> lines = CrLfLines(out("CUST815.RET"));
    ASSERT_EQ(lines.size(), 5u);
    for (const std::string& line : lines) EXPECT_EQ(line.size(), 250u);
    // The agency, the account padded to ten digits and the word COMPE stand at the columns where
    // the import looks for them in a return header.
    EXPECT_EQ(lines[0].substr(47, 4), "1234");
    EXPECT_EQ(lines[0].substr(55, 10), "0000012345");
    EXPECT_EQ(lines[0].substr(77, 5), "COMPE");
    EXPECT_EQ(lines[4].substr(0, 48), std::string(47, '9') + " ");

    // Read before the import, as the id of the new record is known only by its difference from
    // this one.
    const std::string before = lastRetorno();
    const Result r = retornoConta(1, out("CUST815.RET"));
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string id = lastRetorno();
    EXPECT_NE(id, before);
    EXPECT_EQ(r.out, "Return " + id + " imported: " + out("CUST815.RET") + " (3 items stored)\n");
    EXPECT_EQ(itemsOf(id), "3,4,5");
    // NOME_ARQUIVO keeps the whole path given to --file, while ARQUIVO of a sent batch keeps the
    // name alone.
    EXPECT_EQ(scalar("SELECT SEQUENCIAL_CONTA_CORRENTE || '|' || USUARIO || '|' || CODIGO_EMPRESA || '|' || "
                     "NOME_ARQUIVO FROM ORBEX_FIN.CUSTODIA_CHEQUE_RETORNO WHERE ID_CUSTODIA_CHEQUE_RETORNO = " +
                     id),
              "1|ORBEX|1|" + out("CUST815.RET"));

    // The same answer again, into a new record and into the same record: refused at the first check line.
    const std::string count = scalar("SELECT COUNT(*) FROM ORBEX_FIN.CUSTODIA_CHEQUE_RETORNO_ITEM");
    for (const std::vector<std::string>& target :
         {std::vector<std::string>{"--account", "1"}, std::vector<std::string>{"--return", id}}) {
        std::vector<std::string> args = {"retorno", db_.path(), target[0], target[1], "--file", out("CUST815.RET")};
        const Result again = RunHost(args);
        EXPECT_EQ(again.status, 1) << target[0];
        EXPECT_EQ(again.err, "ERROR: Não foi possível importar os dados do arquivo selecionado! Existem registros que "
                             "já foram importados anteriormente. Linha: 2\n");
        EXPECT_EQ(scalar("SELECT COUNT(*) FROM ORBEX_FIN.CUSTODIA_CHEQUE_RETORNO_ITEM"), count);
        EXPECT_EQ(lastRetorno(), id); // the new record went with the rollback
    }
}

TEST_F(CustodyRoundTrip, LinesWithoutKeysAreFoundByTheirMagneticCode)
{
    ASSERT_EQ(remessa(815, out("CUST815.TXT")).status, 0);
    ASSERT_EQ(bankReturn(out("CUST815.TXT"), out("CUST815.RET"), 2).status, 0);
    const std::vector<std::string> lines = CrLfLines(out("CUST815.RET"));
    ASSERT_EQ(lines.size(), 5u);
    // One line with its key and two without put both ways of finding an item into the same import.
    EXPECT_NE(lines[1].substr(131, 13), std::string(13, ' '));
    EXPECT_EQ(lines[2].substr(131, 13), std::string(13, ' '));
    EXPECT_EQ(lines[3].substr(131, 13), std::string(13, ' '));

    const Result r = retornoConta(1, out("CUST815.RET"));
    ASSERT_EQ(r.status, 0) << r.err;
    // Check 2 is in batch 816 (item 2) and in batch 815 (item 5): by its code the highest item wins.
    EXPECT_EQ(itemsOf(lastRetorno()), "3,4,5");
}

TEST_F(CustodyRoundTrip, AReturnOfAnotherAgencyIsRefusedWithAWarning)
{
    ASSERT_EQ(remessa(818, out("CUST818.TXT")).status, 0); // account 2, agency 4321
    ASSERT_EQ(bankReturn(out("CUST818.TXT"), out("CUST818.RET")).status, 0);
    const std::string before = lastRetorno();
    const std::string count = scalar("SELECT COUNT(*) FROM ORBEX_FIN.CUSTODIA_CHEQUE_RETORNO_ITEM");

    const Result r = retornoConta(1, out("CUST818.RET")); // account 1, agency 1234
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "WARNING: O Arquivo que está sendo importado pertence a outra Agência. Por favor verifique!\n");
    // The record made for this import must be gone too, not just its items.
    EXPECT_EQ(lastRetorno(), before);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM ORBEX_FIN.CUSTODIA_CHEQUE_RETORNO_ITEM"), count);

    // The same file is accepted for its own account, so the refusal was about the account and left
    // nothing behind that blocks a later import.
    const Result ok = retornoConta(2, out("CUST818.RET"));
    ASSERT_EQ(ok.status, 0) << ok.err;
    EXPECT_EQ(itemsOf(lastRetorno()), "6,7");
}

TEST_F(CustodyRoundTrip, TheImportedItemsAreVisibleThroughTheSqlCommand)
{
    ASSERT_EQ(remessa(818, out("CUST818.TXT")).status, 0);
    ASSERT_EQ(bankReturn(out("CUST818.TXT"), out("CUST818.RET"), 1).status, 0);
    ASSERT_EQ(retornoConta(2, out("CUST818.RET")).status, 0);
    const Result r =
        RunHost({"sql", db_.path()}, "select count(1) n from orbex_fin.custodia_cheque_retorno_item ri, "
                                     "orbex_fin.custodia_cheque_retorno r where r.id_custodia_cheque_retorno = "
                                     "ri.id_custodia_cheque_retorno and r.sequencial_conta_corrente = 2;\n");
    ASSERT_EQ(r.status, 0) << r.err;
    // The alias n comes back in upper case, and the count is the two items of batch 818.
    EXPECT_EQ(r.out, "N\n2\n");
}

TEST(CustodyCommandLine, MalformedCommandLinesAreUsageErrors)
{
    orbex::test::TempDatabase db;
    // Each case lacks or spoils one thing: a required option, a number, the date format, or the
    // choice of exactly one of --account and --return.
    const std::vector<std::vector<std::string>> cases = {
        {"remessa", db.path(), "--out", "X.TXT"},
        {"remessa", db.path(), "--batch", "815"},
        {"remessa", db.path(), "--batch", "abc", "--out", "X.TXT"},
        {"remessa", db.path(), "--batch", "815", "--out", "X.TXT", "--sent-at", "10/05/2024"},
        {"retorno", db.path(), "--file", "X.RET"},
        {"retorno", db.path(), "--return", "1", "--account", "1", "--file", "X.RET"},
        {"retorno", db.path(), "--account", "1"},
        {"bank-return", "X.TXT"},
        {"bank-return", "X.TXT", "--out", "Y.RET", "--without-keys", "-1"},
    };
    for (const auto& args : cases) {
        const Result r = RunHost(args);
        EXPECT_EQ(r.status, 2) << args[0] << " " << args[2];
        EXPECT_EQ(r.out, "");
    }
    // Batch 815 is valid in several cases, so a command that ran despite its bad options would
    // lower this count.
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM ORBEX_FIN.CUSTODIA_CHEQUE WHERE SITUACAO = 'P'"), "3");
}

TEST(CustodyCommandLine, BankReturnOfAFileThatIsNoRemittanceIsAnError)
{
    orbex::test::TempDir dir;
    const std::string bogus = dir.path() + "/X.TXT";
    {
        // The inner block closes the stream, so that the bytes are in the file before the host
        // reads it.
        std::ofstream o(bogus, std::ios::binary);
        o << "hello\r\n";
    }
    const Result r = RunHost({"bank-return", bogus, "--out", dir.path() + "/Y.RET"});
    EXPECT_EQ(r.status, 3);
    EXPECT_FALSE(fs::exists(dir.path() + "/Y.RET"));
}

} // namespace
} // namespace hosttest
