// Custody files under faults an operator, the host or a crafted file can
// cause: names the file system reads differently, targets that are links or
// devices, multi-byte code pages, debris of killed runs, odd line ends, files
// cut short, items of other accounts, FIFOs, locks and duplicated codes.
#include "custody/U_RemessaCustodiaChequeBradesco.h"
#include "custody/U_RetornoCustodiaChequeBradesco.h"

#include "tests/custody/custody_fixture.h"

#include "routines/U_Rotinas.h"
#include "platform/db/error.h"

#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>

namespace custodytest {
namespace {

const std::string kNaoImportou = "Não foi possível importar os dados do arquivo selecionado! ";
const std::string kLayout = "O Arquivo que está sendo importado não satisfaz o layout de retorno. Por favor verifique!";

class FaultsTest : public CustodyTest {
protected:
    void SetUp() override
    {
        CustodyTest::SetUp();
        cheques = tresCheques();
        for (const Cheque& c : cheques) addCheque(c);
    }
    void TearDown() override
    {
        ::unsetenv("ORBEX_FILE_CODEPAGE");
        CustodyTest::TearDown();
    }

    void gera(const std::string& out)
    {
        auto r = abreRemessa();
        GeraArquivoRemessa(&r->lotes, &r->itens, out);
    }

    void enviado() { exec("UPDATE ORBEX_FIN.CUSTODIA_CHEQUE SET SITUACAO = 'E' WHERE ID_CUSTODIA_CHEQUE = 815"); }
    std::string header() const { return CabecalhoRetorno("0012", "0000098765"); }
    std::string linha(size_t i, const std::string& chave) const
    {
        return LinhaRetorno(cheques.at(i).codigoBarra, chave);
    }
    std::string stored() const
    {
        return joined("SELECT ID_CUSTODIA_CHEQUE_ITEM FROM ORBEX_FIN.CUSTODIA_CHEQUE_RETORNO_ITEM "
                      "ORDER BY ID_CUSTODIA_RETORNO_ITEM");
    }
    void importa(Retorno& r) { ImportaArquivoRetorno(&r.mainTable, &r.itens); }

    void expectRefused(const std::string& bytes, const std::string& message, ui::MsgKind kind)
    {
        auto r = abreRetorno(writeFile("RET.RET", bytes));
        EXPECT_THROW(importa(*r), orbex::EAbort);
        ASSERT_EQ(dialogs.shown.size(), 1u);
        EXPECT_EQ(dialogs.shown[0].text, message);
        EXPECT_EQ(dialogs.shown[0].kind, kind);
        EXPECT_FALSE(r->itens.updatesPending());
        EXPECT_EQ(r->mainTable.state(), db::DataSetState::Edit);
        EXPECT_EQ(stored(), "");
    }

    std::vector<Cheque> cheques;
};

// Only "/" separates folders: a backslash or colon is part of the name created.
TEST_F(FaultsTest, NameRuleCountsBackslashesAndColons)
{
    EXPECT_THROW(gera(path("abcdefghijklmnopqrstuvwxyz\\R.TXT")), orbex::EAbort);
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.shown[0].text, "O nome do arquivo não pode exceder 21 caracteres");
    EXPECT_TRUE(files().empty());
    gera(path("C:\\R.TXT"));
    EXPECT_EQ(files(), std::vector<std::string>{"C:\\R.TXT"});
}

// A link is followed and the file it points to replaced; a device, FIFO or
// folder at the target is refused and left as it was.
TEST_F(FaultsTest, AtomicWriteReplacesOnlyWhatAPlainWriteWould)
{
    fs::create_directories(dir / "real");
    writeFile("real/R.TXT", "earlier");
    fs::create_symlink("real/R.TXT", dir / "LINK.TXT");
    gera(path("LINK.TXT"));
    EXPECT_TRUE(fs::is_symlink(dir / "LINK.TXT"));
    EXPECT_EQ(readFile(path("real/R.TXT")).size(), 5u * 252u);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir / "real"), {}), 1);

    ASSERT_EQ(::mkfifo(path("FIFO.TXT").c_str(), 0600), 0);
    EXPECT_THROW(gera(path("FIFO.TXT")), orbex::EInOutError);
    EXPECT_TRUE(fs::is_fifo(dir / "FIFO.TXT"));
    fs::create_symlink("/dev/null", dir / "NULL.TXT");
    EXPECT_THROW(gera(path("NULL.TXT")), orbex::EInOutError);
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
    fs::create_directories(dir / "PASTA.TXT");
    EXPECT_THROW(gera(path("PASTA.TXT")), orbex::EInOutError);
    EXPECT_TRUE(fs::is_directory(dir / "PASTA.TXT"));
    EXPECT_EQ(files(), (std::vector<std::string>{"FIFO.TXT", "LINK.TXT", "NULL.TXT", "PASTA.TXT", "real"}));
}

TEST_F(FaultsTest, MultiByteCodePageIsRefusedBeforeWriting)
{
    for (const char* page : {"UTF-8", "GB18030", "SHIFT_JIS"}) {
        ::setenv("ORBEX_FILE_CODEPAGE", page, 1);
        try {
            gera(path("R.TXT"));
            ADD_FAILURE() << page << " accepted";
        } catch (const orbex::Exception& e) {
            EXPECT_NE(std::string(e.what()).find("ORBEX_FILE_CODEPAGE"), std::string::npos) << e.what();
        }
        EXPECT_TRUE(files().empty()) << page;
    }
}

// A working file left by a killed run for the target is removed by the next run.
TEST_F(FaultsTest, DebrisOfAKilledRunIsRemoved)
{
    const pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    ::waitpid(child, nullptr, 0); // a process id that is gone
    const std::string debris = ".R.TXT." + std::to_string(child) + ".7.tmp";
    writeFile(debris, "half a file");
    writeFile(".OTHER.TXT." + std::to_string(child) + ".7.tmp", "another target's");
    gera(path("R.TXT"));
    EXPECT_EQ(files(), (std::vector<std::string>{".OTHER.TXT." + std::to_string(child) + ".7.tmp", "R.TXT"}));
}

TEST_F(FaultsTest, EveryLineEndEndsALine)
{
    enviado();
    auto r = abreRetorno(writeFile("RET.RET", header() + "\r" + linha(0, "0000000004711") + "\r" +
                                                  linha(1, "0000000004712") + "\r\n" + linha(2, "0000000004713") +
                                                  "\n" + TrailerRetorno() + "\r"));
    importa(*r);
    EXPECT_TRUE(dialogs.shown.empty());
    EXPECT_EQ(stored(), "4711,4712,4713");
}

TEST_F(FaultsTest, LoneCrLinesAreNumberedAsLines)
{
    enviado();
    expectRefused(header() + "\r\r" + linha(0, "0000000000998") + "\r" + TrailerRetorno() + "\r",
                  kNaoImportou + "Item da custódia não encontrado: 998. Linha: 3", ui::MsgKind::Error);
}

TEST_F(FaultsTest, FileCutShortIsRefused)
{
    enviado();
    const std::vector<std::string> cut[] = {
        {header(), linha(0, "0000000004711"), linha(1, "0000000004712")},
        {header(), linha(0, "0000000004711"), TrailerRetorno(), linha(1, "0000000004712")},
        {header()},
        {header(), linha(0, "0000000004711"), linha(1, "0000000004712").substr(0, 60)},
    };
    for (const auto& lines : cut) {
        dialogs.shown.clear();
        expectRefused(Crlf(lines), kLayout, ui::MsgKind::Warning);
    }
    // Blank lines after the trailer are no cut.
    dialogs.shown.clear();
    auto r = abreRetorno(writeFile("RET.RET", Crlf({header(), linha(0, "0000000004711"), TrailerRetorno(), "", "  "})));
    importa(*r);
    EXPECT_EQ(stored(), "4711");
}

TEST_F(FaultsTest, OnlyThisAccountsSentItemsAreImported)
{
    // Batch 815 is still pending: none of its items came back from the bank.
    expectRefused(Crlf({header(), linha(0, "0000000004711"), TrailerRetorno()}),
                  kNaoImportou + "Item da custódia não pertence a um lote enviado desta conta corrente: 4711. Linha: 2",
                  ui::MsgKind::Error);
    enviado();
    // Another account's sent batch, its item given by key and found by code.
    exec("INSERT INTO ORBEX_FIN.CONTA_CORRENTE (SEQUENCIAL_CONTA_CORRENTE, SEQUENCIAL_AGENCIA, CODIGO_EMPRESA, "
         "NUMERO_CONTA, DIGITO, NOME, ATIVA) VALUES (2, 1, 1, 55555, '1', 'OUTRA', 'S')");
    exec("INSERT INTO ORBEX_FIN.CUSTODIA_CHEQUE (ID_CUSTODIA_CHEQUE, CODIGO_EMPRESA, SEQUENCIAL_CONTA_CORRENTE, "
         "SITUACAO) VALUES (900, 1, 2, 'E')");
    Cheque outro{9, 5000, CodigoBarra("237", "1234", '5', "018", "555555", '5', '6', "0000055555", '7'), "10"};
    addCheque(outro, 900);
    for (const std::string& l :
         {LinhaRetorno(outro.codigoBarra, "0000000005000"), LinhaRetorno(outro.codigoBarra, "")}) {
        dialogs.shown.clear();
        expectRefused(Crlf({header(), linha(0, "0000000004711"), l, TrailerRetorno()}),
                      kNaoImportou +
                          "Item da custódia não pertence a um lote enviado desta conta corrente: 5000. Linha: 3",
                      ui::MsgKind::Error);
    }
}

// Needs the dialect's single-row rule for scalar sub-queries (ORA-01427).
TEST_F(FaultsTest, TwoChecksWithTheSameCodeStopTheImport)
{
    enviado();
    Cheque gemeo = cheques[1];
    gemeo.sequencial = 8;
    gemeo.item = 4800;
    addCheque(gemeo);
    auto r =
        abreRetorno(writeFile("RET.RET", Crlf({header(), linha(0, "0000000004711"), linha(1, ""), TrailerRetorno()})));
    EXPECT_THROW(importa(*r), db::Error);
    EXPECT_TRUE(dialogs.shown.empty());
    EXPECT_EQ(stored(), "");
}

TEST_F(FaultsTest, OnlyRegularFilesAreRead)
{
    enviado();
    ASSERT_EQ(::mkfifo(path("FIFO.RET").c_str(), 0600), 0);
    auto r = abreRetorno(path("FIFO.RET"));
    EXPECT_THROW(importa(*r), orbex::EInOutError); // at once: nobody will ever write to it
    EXPECT_TRUE(dialogs.shown.empty());
}

// A lock on the sequences held by another program is that error, not a missing sequence.
TEST_F(FaultsTest, ALockIsNotAMissingSequence)
{
    if (orbex::test::OnServer()) {
        // On a server: another connection alters the sequence in a transaction
        // it keeps open, which locks out NEXTVAL; the library's connection
        // gives up after the server's lock timeout.
        orbex::test::ServerLockTimeout timeout(500);
        reconnect();
        std::unique_ptr<orbex::test::ServerTransaction> other = std::make_unique<orbex::test::ServerTransaction>(
            database(), "ALTER SEQUENCE ORBEX_FIN.SQ_CUSTODIA_RETORNO_ITEM INCREMENT BY 1");
        try {
            ProximoSequencial("ORBEX_FIN.SQ_CUSTODIA_RETORNO_ITEM");
            ADD_FAILURE() << "no error";
        } catch (const orbex::Exception& e) {
            EXPECT_EQ(std::string(e.what()).find("não existe"), std::string::npos) << e.what();
        }
        other.reset();
        EXPECT_GT(ProximoSequencial("ORBEX_FIN.SQ_CUSTODIA_RETORNO_ITEM"), 0);
        return;
    }
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open((database().path() + "/ORBEX.db").c_str(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    try {
        ProximoSequencial("ORBEX_FIN.SQ_CUSTODIA_RETORNO_ITEM");
        ADD_FAILURE() << "no error";
    } catch (const orbex::Exception& e) {
        EXPECT_EQ(std::string(e.what()).find("não existe"), std::string::npos) << e.what();
    }
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    EXPECT_GT(ProximoSequencial("ORBEX_FIN.SQ_CUSTODIA_RETORNO_ITEM"), 0);
}

} // namespace
} // namespace custodytest
