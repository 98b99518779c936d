// Two connections on one database at once, as two hosts share a server:
// a unique key written by both is stored once (the second waits for the
// first, then is refused with ORA-00001), and the rows of the session tables
// belong to the connection that wrote them.
#include "platform/db/error.h"
#include "tests/support/testdb.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <thread>

namespace {

using orbex::test::Execute;
using orbex::test::QueryRows;
using orbex::test::Row;
using ::testing::ElementsAre;
using ::testing::StartsWith;

const char* const kInsertSpecies =
    "INSERT INTO ORBEX_FIN.ESPECIE_TITULO (SEQUENCIAL_ESPECIE_TITULO, CODIGO_ESPECIE, DESCRICAO) "
    "VALUES (ORBEX_FIN.SQ_ESPECIE_TITULO.NEXTVAL, :CODIGO, :DESCRICAO)";

TEST(TwoConnections, SameSpeciesCodeFromTwoConnectionsIsStoredOnce)
{
    orbex::test::TempDatabase db;
    auto first = db.openSession("JOAO");
    auto second = db.openSession("ORBEX");
    first->startTransaction();
    Execute(*first, kInsertSpecies, {{"CODIGO", "ZZ"}, {"DESCRICAO", "PRIMEIRA"}});
    // The second connection's insert waits for the first transaction (or runs
    // after it): either way it meets the committed key.
    std::string refused;
    std::thread other([&] {
        try {
            Execute(*second, kInsertSpecies, {{"CODIGO", "ZZ"}, {"DESCRICAO", "SEGUNDA"}});
        } catch (const db::Error& e) {
            refused = e.what();
        }
    });
    first->commit();
    other.join();
    EXPECT_THAT(refused, StartsWith("ORA-00001"));
    auto check = db.openSession();
    EXPECT_THAT(QueryRows(*check, "SELECT DESCRICAO FROM ORBEX_FIN.ESPECIE_TITULO WHERE CODIGO_ESPECIE = 'ZZ'"),
                ElementsAre(Row{"PRIMEIRA"}));
    EXPECT_THAT(QueryRows(*check, "SELECT COUNT(*) FROM ORBEX_FIN.ESPECIE_TITULO WHERE SEQUENCIAL_ESPECIE_TITULO > 5"),
                ElementsAre(Row{"1"}));
    // On the server the refused row still took its number, as an Oracle sequence does.
    if (orbex::test::OnServer())
        EXPECT_THAT(QueryRows(*check, "SELECT ORBEX_FIN.SQ_ESPECIE_TITULO.NEXTVAL FROM DUAL"), ElementsAre(Row{"8"}));
}

TEST(TwoConnections, SessionParameterRowsBelongToTheirConnection)
{
    if (!orbex::test::OnServer()) GTEST_SKIP() << "connection-private session rows on the server backend only";
    orbex::test::TempDatabase db;
    auto a = db.openSession("JOAO");
    auto b = db.openSession("JOAO");
    Execute(*a, "INSERT INTO ORBEX.ORBEX_SESSION (NAME, C_VALUE) VALUES ('*BDE*EMPRESA', 'A')");
    Execute(*b, "INSERT INTO ORBEX.ORBEX_SESSION (NAME, C_VALUE) VALUES ('*BDE*EMPRESA', 'B')");
    EXPECT_THAT(QueryRows(*a, "SELECT C_VALUE FROM ORBEX.ORBEX_SESSION"), ElementsAre(Row{"A"}));
    EXPECT_EQ(Execute(*b, "DELETE FROM ORBEX.ORBEX_SESSION WHERE NAME LIKE '*BDE*%'"), 1);
    EXPECT_THAT(QueryRows(*a, "SELECT C_VALUE FROM ORBEX.ORBEX_SESSION"), ElementsAre(Row{"A"}));
    EXPECT_TRUE(QueryRows(*b, "SELECT C_VALUE FROM ORBEX.ORBEX_SESSION").empty());
    // A connection that ends leaves nothing for the next one.
    a.reset();
    auto c = db.openSession("JOAO");
    EXPECT_TRUE(QueryRows(*c, "SELECT C_VALUE FROM ORBEX.ORBEX_SESSION").empty());
}

TEST(TwoConnections, InconsistencyWorkRowsBelongToTheirConnection)
{
    if (!orbex::test::OnServer()) GTEST_SKIP() << "connection-private work rows on the server backend only";
    orbex::test::TempDatabase db;
    auto a = db.openSession("JOAO");
    auto b = db.openSession("JOAO");
    const char* pending = "INSERT INTO ORBEX_FIS.INCONSISTENCIA_PENDENTE (ID_INCONSISTENCIA_PENDENTE, USUARIO, "
                          "CODIGO_EMPRESA, DESCRICAO_ERRO) VALUES (:ID, USER, 1, :TEXTO)";
    Execute(*a, pending, {{"ID", 1}, {"TEXTO", "primeira"}});
    Execute(*a, "BEGIN ORBEX_FIS.PKG_INCONSISTENCIA_CONTABIL.GRAVA_INCONSISTENCIA; END;");
    EXPECT_THAT(QueryRows(*a, "SELECT DESCRICAO_ERRO FROM ORBEX_FIS.INCONSISTENCIA_CONTABILIZACAO"),
                ElementsAre(Row{"primeira"}));
    EXPECT_TRUE(QueryRows(*b, "SELECT DESCRICAO_ERRO FROM ORBEX_FIS.INCONSISTENCIA_CONTABILIZACAO").empty());
    EXPECT_EQ(Execute(*b, "DELETE FROM ORBEX_FIS.INCONSISTENCIA_CONTABILIZACAO"), 0);
    EXPECT_THAT(QueryRows(*a, "SELECT COUNT(*) FROM ORBEX_FIS.INCONSISTENCIA_CONTABILIZACAO"), ElementsAre(Row{"1"}));
}

} // namespace
