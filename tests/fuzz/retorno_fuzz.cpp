// The return-file import on any file, whole, against a small embedded
// database (one account, a sent batch of three checks, the return record
// naming the file): it imports every check line of the file, or refuses with
// exactly one message and applies nothing, or fails with the database's
// error and applies nothing; it never crashes or hangs, and never stores part
// of a file. After an import the items are deleted again, so every input
// meets the same database.
#include "tests/fuzz/fuzz_check.h"
#include "tests/support/testdb.h"

#include "custody/U_RetornoCustodiaChequeBradesco.h"
#include "host/custody_queries.h"
#include "platform/base/exceptions.h"
#include "platform/db/database.h"
#include "platform/db/dataset.h"
#include "platform/db/error.h"
#include "platform/ui/dialogs.h"

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

struct Fixture {
    orbex::test::TempDatabase database{orbex::test::TempDatabase::Content::Schema};
    std::unique_ptr<db::Database> data = database.openDatabase("Data_Base");
    ui::ScriptedDialogs dialogs;
    ui::DialogsScope scope{&dialogs};
    orbex::test::TempDir dir{"orbex-fuzz-retorno"};
    std::string arquivo = (fs::path(dir.path()) / "RETORNO.RET").string();

    db::Query mainTable{"MainTable"};
    db::UpdateSQL update;
    db::Query itens{"Q_RetornoCustodia"};

    void exec(const std::string& sql)
    {
        db::Query q;
        q.databaseName = "Data_Base";
        q.sql().add(sql);
        q.execSQL();
    }
    long long armazenados()
    {
        db::Query q;
        q.databaseName = "Data_Base";
        q.sql().add("SELECT COUNT(*) N FROM ORBEX_FIN.CUSTODIA_CHEQUE_RETORNO_ITEM");
        q.open();
        return q.fieldByName("N").asInteger();
    }

    Fixture()
    {
        exec("INSERT INTO ORBEX_FIS.EMPRESA (CODIGO_EMPRESA, RAZAO_SOCIAL) VALUES (1, 'EMPRESA TESTE LTDA')");
        exec("INSERT INTO ORBEX_FIN.BANCO (CODIGO_BANCO, NOME) VALUES (237, 'BRADESCO')");
        exec("INSERT INTO ORBEX_FIN.AGENCIA (SEQUENCIAL_AGENCIA, CODIGO_BANCO, CODIGO_AGENCIA, NOME) "
             "VALUES (1, 237, 12, 'CENTRO')");
        exec("INSERT INTO ORBEX_FIN.CONTA_CORRENTE (SEQUENCIAL_CONTA_CORRENTE, SEQUENCIAL_AGENCIA, CODIGO_EMPRESA, "
             "NUMERO_CONTA, DIGITO, NOME, ATIVA, REMESSA_CUSTODIA_CHEQUE, CODIGO_EMPRESA_CUSTODIA, "
             "CODIGO_FILIAL_CUSTODIA) VALUES (1, 1, 1, 98765, '4', 'CONTA MOVIMENTO', 'S', 'S', 4321, 7)");
        exec("INSERT INTO ORBEX_FIN.CUSTODIA_CHEQUE (ID_CUSTODIA_CHEQUE, CODIGO_EMPRESA, SEQUENCIAL_CONTA_CORRENTE, "
             "DATA, SITUACAO, DATA_ENVIO) VALUES (815, 1, 1, TO_DATE('2024-03-01', 'YYYY-MM-DD'), 'E', "
             "TO_DATE('2024-03-05 14:07:09', 'YYYY-MM-DD HH24:MI:SS'))");
        // The checks' magnetic codes as the seed files of the corpus carry them.
        const char* const codigos[] = {"23712345018000123560000098765", "34100421001654321231234567890",
                                       "00132108237000777500000123452"};
        for (int i = 0; i < 3; ++i) {
            const std::string n = std::to_string(i + 1);
            exec("INSERT INTO ORBEX_FIN.CHEQUE_PRE (SEQUENCIAL_CHEQUE_PRE, CODIGO_EMPRESA, CODIGO_BARRA, VALOR, "
                 "DATA, VENCIMENTO) VALUES (" + n + ", 1, '" + codigos[i] + "7', 100." + n +
                 ", TO_DATE('2024-02-10', 'YYYY-MM-DD'), TO_DATE('2024-04-15', 'YYYY-MM-DD'))");
            exec("INSERT INTO ORBEX_FIN.CUSTODIA_CHEQUE_ITEM (ID_CUSTODIA_CHEQUE_ITEM, ID_CUSTODIA_CHEQUE, "
                 "SEQUENCIAL_CHEQUE_PRE) VALUES (" + std::to_string(4710 + i + 1) + ", 815, " + n + ")");
        }
        exec("INSERT INTO ORBEX_FIN.CUSTODIA_CHEQUE_RETORNO (ID_CUSTODIA_CHEQUE_RETORNO, SEQUENCIAL_CONTA_CORRENTE, "
             "DATA, USUARIO, CODIGO_EMPRESA, NOME_ARQUIVO) VALUES (31, 1, SYSDATE, USER, 1, '" + arquivo + "')");

        mainTable.databaseName = "Data_Base";
        mainTable.sql().assign(host::kRetornosSql);
        mainTable.paramByName("EMPRESA").setAsFloat(0);
        mainTable.open();
        update.insertSQL.assign(host::kInsereRetornoItemSql);
        itens.databaseName = "Data_Base";
        itens.sql().add("SELECT RI.ID_CUSTODIA_RETORNO_ITEM, RI.ID_CUSTODIA_CHEQUE_RETORNO, RI.ID_CUSTODIA_CHEQUE_ITEM "
                        "FROM ORBEX_FIN.CUSTODIA_CHEQUE_RETORNO_ITEM RI "
                        "WHERE RI.ID_CUSTODIA_CHEQUE_RETORNO = :CUSTODIA_CHEQUE_RETORNO "
                        "ORDER BY RI.ID_CUSTODIA_RETORNO_ITEM");
        itens.paramByName("CUSTODIA_CHEQUE_RETORNO").setAsFloat(31);
        itens.setCachedUpdates(true);
        itens.setUpdateObject(&update);
        itens.open();
    }
};

Fixture& TheFixture()
{
    static Fixture f;
    return f;
}

int Cached(db::Dataset& ds)
{
    while (!ds.allFetched() && ds.fetchMore(100) > 0) {}
    return ds.fetchedCount();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 65536) return 0;
    Fixture& f = TheFixture();
    fs::remove(f.arquivo);
    std::ofstream(f.arquivo, std::ios::binary).write(reinterpret_cast<const char*>(data), static_cast<long>(size));
    f.dialogs.shown.clear();
    const std::string conteudo(reinterpret_cast<const char*>(data), size);
    try {
        ImportaArquivoRetorno(&f.mainTable, &f.itens);
        // Imported: every item appended is stored, no more.
        FUZZ_CHECK(f.dialogs.shown.empty(), "imported with a message: " + f.dialogs.shown[0].text);
        FUZZ_CHECK(f.armazenados() == Cached(f.itens), "stored " + std::to_string(f.armazenados()) + " of " +
                                                            std::to_string(Cached(f.itens)) + ": " + conteudo);
    } catch (const orbex::EAbort&) {
        FUZZ_CHECK(f.dialogs.shown.size() == 1, "refused with " + std::to_string(f.dialogs.shown.size()) + " messages");
        FUZZ_CHECK(Cached(f.itens) == 0, "refused, with items left in the cache");
        FUZZ_CHECK(f.armazenados() == 0, "refused, with items stored");
    } catch (const db::Error& e) {
        // The database's refusal of a value (a key it cannot read as a
        // number): nothing is applied, the caller drops the cache.
        FUZZ_CHECK(f.armazenados() == 0, std::string("failed with items stored: ") + e.what());
        if (f.itens.state() != db::DataSetState::Browse) f.itens.cancel();
        f.itens.cancelUpdates();
    }
    FUZZ_CHECK(f.itens.state() == db::DataSetState::Browse, "the items are left in edit");
    // Back to the database every input meets.
    if (f.mainTable.state() != db::DataSetState::Browse) f.mainTable.cancel();
    f.itens.cancelUpdates();
    f.exec("DELETE FROM ORBEX_FIN.CUSTODIA_CHEQUE_RETORNO_ITEM");
    f.itens.close();
    f.itens.open();
    return 0;
}
