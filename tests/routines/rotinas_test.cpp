// The database utility routines on the embedded demo database, through the
// library's connection bound to the host's session.
#include "library_fixture.h"

#include "routines/U_Rotinas.h"
#include "platform/base/datetime.h"
#include "platform/base/exceptions.h"

#include <QBuffer>
#include <QImage>

namespace libtest {
namespace {

// Calls the routines of U_Rotinas.h and checks the values they return, the SQL and parameters that
// reach the trace, and the outcome when a row, a sequence or the connection is missing. The
// fixture hands the host's open handle to DBSync, after which tests reach the library's side
// through DataModule_Library and change rows on the host's side with hostExec. Tests that inspect
// statements create a TraceFile after any setup whose SQL must stay out of the count.
// DataSetModificadoTest extends the fixture with one query, whose state and field values
// DataSetModificado judges.
class Rotinas : public LibraryTest {
protected:
    void SetUp() override
    {
        // Must come first: the base opens host_, whose handle the next line passes on, and starts
        // the library.
        LibraryTest::SetUp();
        orbexfin::DBSync(host_.handle());
    }
};

TEST_F(Rotinas, GetNomeEmpresaUpperCasesOnlyTheAsciiLetters)
{
    // The small ú is intended: a Unicode-aware conversion would give INDÚSTRIA and fail here.
    EXPECT_EQ(GetNomeEmpresa(1), "INDúSTRIA ALFA LTDA");
    EXPECT_EQ(GetNomeEmpresa(2), "COMERCIAL BETA S.A.");
    // A code without a row gives an empty text, not an exception.
    EXPECT_EQ(GetNomeEmpresa(99), "");
}

TEST_F(Rotinas, GetNomeEmpresaGivesTodasForZeroOrLessWithoutTouchingTheDatabase)
{
    TraceFile trace;
    EXPECT_EQ(GetNomeEmpresa(0), "<Todas>");
    EXPECT_EQ(GetNomeEmpresa(-1), "<Todas>");
    EXPECT_EQ(GetNomeEmpresa(-0.5), "<Todas>");
    EXPECT_TRUE(trace.statements().empty());

    // A positive code does reach the database. Its one record also proves that the trace was
    // recording, without which the empty result above would mean nothing.
    GetNomeEmpresa(1);
    const auto records = trace.records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].sql, "select RAZAO_SOCIAL NOME from ORBEX_FIS.EMPRESA WHERE Codigo_Empresa=:empresa");
}

TEST_F(Rotinas, GetLogotipoEmpresaLoadsTheCurrentCompanysBitmap)
{
    // Set before the trace starts, so that anything this call executes stays out of the exact
    // statement list compared below.
    DataModule_Library->SetEmpresa(1);
    TraceFile trace;
    std::optional<QImage> logo = GetLogotipoEmpresa();
    ASSERT_TRUE(logo.has_value());
    EXPECT_FALSE(logo->isNull());
    EXPECT_EQ(logo->width(), 32);
    EXPECT_EQ(logo->height(), 16);
    // The statement binds no company number; it asks the session through GET_EMPRESA, so the
    // result depends on the preceding SetEmpresa.
    EXPECT_EQ(trace.statements(),
              std::vector<std::string>{
                  "SELECT LOGOTIPO FROM ORBEX_FIS.EMPRESA\n WHERE CODIGO_EMPRESA = ORBEX.PKG_ORBEX.GET_EMPRESA"});
}

TEST_F(Rotinas, GetLogotipoEmpresaGivesNothingInsteadOfAnError)
{
    // Company without a logo, a company without a row, content that is no bitmap.
    DataModule_Library->SetEmpresa(2);
    EXPECT_FALSE(GetLogotipoEmpresa().has_value());
    DataModule_Library->SetEmpresa(77);
    EXPECT_FALSE(GetLogotipoEmpresa().has_value());
    hostExec("update orbex_fis.empresa set logotipo = 'not a bitmap' where codigo_empresa = 2");
    // Back from 77 to the company just overwritten. With 77 still current the result would be
    // empty for lack of a row, and the bad content would go untested.
    DataModule_Library->SetEmpresa(2);
    EXPECT_FALSE(GetLogotipoEmpresa().has_value());

    // A database error: the library's connection is closed and cannot log in.
    DataModule_Library->Database1->close();
    DataModule_Library->Database1->params().assign({"PATH=/nonexistent/orbex"});
    // The nested checks tell two failures apart: an exception fails the outer one, a returned
    // image the inner one.
    EXPECT_NO_THROW(EXPECT_FALSE(GetLogotipoEmpresa().has_value()));
}

TEST_F(Rotinas, BuscaValorCampoBindsTheKeyAsTextAndAddsTheConditionOnASecondLine)
{
    TraceFile trace;
    EXPECT_EQ(BuscaValorCampo("ORBEX_GER.TIPO_ALCADA", "DESCRICAO", "ID_TIPO_ALCADA", "", db::Value(2)).asString(),
              "GERÊNCIA FINANCEIRA");
    EXPECT_EQ(BuscaValorCampo("ORBEX_MAT.Fornecedor", "razao_social", "codigo_fornecedor", " SITUACAO = 'A' ",
                              db::Value(12.0))
                  .asString(),
              "Energia Elétrica Paulista");
    const auto records = trace.records();
    ASSERT_EQ(records.size(), 2u);
    // An empty condition leaves out the whole AND line, not just the text between its parentheses.
    EXPECT_EQ(records[0].sql, "SELECT DESCRICAO FROM ORBEX_GER.TIPO_ALCADA WHERE ID_TIPO_ALCADA = :1");
    EXPECT_EQ(records[0].params, (std::vector<std::pair<std::string, std::string>>{{"1", "2"}}));
    // The caller's condition goes in as it stands, outer blanks included. The parentheses keep an
    // OR inside it from widening the match beyond the key.
    EXPECT_EQ(records[1].sql,
              "SELECT razao_social FROM ORBEX_MAT.Fornecedor WHERE codigo_fornecedor = :1\nAND ( SITUACAO = 'A' )");
    // The double 12.0 is recorded as 12, without a decimal part.
    EXPECT_EQ(records[1].params, (std::vector<std::pair<std::string, std::string>>{{"1", "12"}}));
}

TEST_F(Rotinas, BuscaValorCampoGivesNullWhenNoRowMatches)
{
    // Inactive supplier with the condition; without it the row is found.
    EXPECT_TRUE(
        BuscaValorCampo("ORBEX_MAT.Fornecedor", "razao_social", "codigo_fornecedor", " SITUACAO = 'A' ", db::Value(3))
            .isNull());
    EXPECT_EQ(BuscaValorCampo("ORBEX_MAT.Fornecedor", "razao_social", "codigo_fornecedor", "", db::Value(3)).asString(),
              "Antiga Gráfica Ltda");
    EXPECT_TRUE(
        BuscaValorCampo("ORBEX_MAT.Fornecedor", "razao_social", "codigo_fornecedor", "", db::Value(999)).isNull());
    // A null key is no error: in SQL a comparison with null is not true, so no row matches, as
    // with the unknown 999.
    EXPECT_TRUE(BuscaValorCampo("ORBEX_MAT.Fornecedor", "razao_social", "codigo_fornecedor", "", db::Value()).isNull());
    // A database error reaches the caller.
    EXPECT_THROW(BuscaValorCampo("ORBEX_MAT.NAO_EXISTE", "X", "Y", "", db::Value(1)), std::exception);
}

TEST_F(Rotinas, GetEmpresaAtualGivesTheSessionsCompanyAsAnInteger)
{
    DataModule_Library->SetEmpresa(2);
    db::Value v = GetEmpresaAtual();
    // The kind is checked apart from the number, because the caller receives the db::Value itself.
    EXPECT_EQ(v.kind(), db::Value::Kind::Integer);
    EXPECT_EQ(v.asInteger(), 2);
}

TEST_F(Rotinas, ProximoSequencialTrimsTheNameAndCounts)
{
    TraceFile trace;
    const double first = ProximoSequencial("  ORBEX_FIN.SQ_CUSTODIA_RETORNO_ITEM \t");
    const double second = ProximoSequencial("ORBEX_FIN.SQ_CUSTODIA_RETORNO_ITEM");
    // The starting number depends on the database, so the test fixes just the step between two
    // draws.
    EXPECT_EQ(second, first + 1);
    ASSERT_EQ(trace.statements().size(), 2u);
    // The sequence name is part of the SQL text, not a parameter, so this also shows that the
    // blanks and the tab were removed.
    EXPECT_EQ(trace.statements()[0], "SELECT ORBEX_FIN.SQ_CUSTODIA_RETORNO_ITEM.NEXTVAL SEQUENCIAL FROM DUAL");
}

TEST_F(Rotinas, ProximoSequencialReplacesAnyFailureByItsOwnMessage)
{
    try {
        ProximoSequencial("  ORBEX_FIN.SQ_NAO_EXISTE  ");
        // FAIL returns from the test without throwing, so the handler below cannot swallow it.
        FAIL() << "no error";
    } catch (const orbex::Exception& e) {
        EXPECT_STREQ(e.what(), "Sequence ORBEX_FIN.SQ_NAO_EXISTE não existe!");
    }
    // Also when the connection is the problem.
    DataModule_Library->Database1->close();
    DataModule_Library->Database1->params().assign({"PATH=/nonexistent/orbex"});
    try {
        ProximoSequencial("ORBEX_FIN.SQ_CUSTODIA_RETORNO_ITEM");
        FAIL() << "no error";
    } catch (const orbex::Exception& e) {
        EXPECT_STREQ(e.what(), "Sequence ORBEX_FIN.SQ_CUSTODIA_RETORNO_ITEM não existe!");
    }
}

// One kept query for many draws: every draw is a fresh value (never the
// previous draw's row again), also between draws made elsewhere, and a failed
// draw leaves the generator as it was.
TEST_F(Rotinas, GeradorSequencialDrawsAFreshValueEachTime)
{
    TraceFile trace;
    GeradorSequencial gerador("  ORBEX_FIN.SQ_CUSTODIA_RETORNO_ITEM ");
    const double a = gerador.proximo();
    // Drawn outside the generator on purpose. If a is 10, this takes 11, and the generator must go
    // on with 12 and 13; a row kept from its first draw would show up as a repeated 10.
    const double b = ProximoSequencial("ORBEX_FIN.SQ_CUSTODIA_RETORNO_ITEM");
    const double c = gerador.proximo();
    const double d = gerador.proximo();
    EXPECT_EQ(b, a + 1);
    EXPECT_EQ(c, a + 2);
    EXPECT_EQ(d, a + 3);
    // Four draws, four statements: keeping the query saves no execution, and constructing the
    // generator adds none.
    ASSERT_EQ(trace.statements().size(), 4u);
    for (const auto& s : trace.statements())
        EXPECT_EQ(s, "SELECT ORBEX_FIN.SQ_CUSTODIA_RETORNO_ITEM.NEXTVAL SEQUENCIAL FROM DUAL");

    GeradorSequencial ausente("ORBEX_FIN.SQ_NAO_EXISTE");
    // Two rounds, so that the first failure is shown not to change how the second draw fails.
    // ADD_FAILURE lets the loop go on where FAIL would end the test.
    for (int i = 0; i < 2; ++i) {
        try {
            ausente.proximo();
            ADD_FAILURE() << "no error at draw " << i;
        } catch (const orbex::Exception& e) {
            EXPECT_STREQ(e.what(), "Sequence ORBEX_FIN.SQ_NAO_EXISTE não existe!");
        }
    }
    // Follows d, which was a + 3: the failed draws on the other sequence neither used up a number
    // here nor disturbed this generator.
    EXPECT_EQ(gerador.proximo(), a + 4);
}

// The server ends the connection between two draws of an import: the draw
// names the lost connection as Oracle does (ORA-03113 as it is lost, ORA-03114
// once it is gone), never as a missing sequence.
TEST_F(Rotinas, ALostServerConnectionIsNamedAsSuchNotAsAMissingSequence)
{
    if (!orbex::test::OnServer()) GTEST_SKIP() << "the embedded database has no connection to lose";
    GeradorSequencial gerador("ORBEX_FIN.SQ_CUSTODIA_RETORNO_ITEM");
    // A successful draw first, so that the generator's connection is known to work before it is
    // cut.
    const double a = gerador.proximo();
    EXPECT_GT(a, 0);
    // Ends the other sessions on this database and spares the one running the statement. The
    // second argument makes PostgreSQL wait up to 10000 ms for each to end, so the next draw does
    // not race the shutdown.
    database_->exec("SELECT pg_terminate_backend(pid, 10000) FROM pg_stat_activity "
                    "WHERE datname = current_database() AND pid <> pg_backend_pid()");
    const char* const expected[] = {"ORA-03113: end-of-file on communication channel",
                                    "ORA-03114: not connected to ORACLE"};
    for (const char* code : expected) {
        try {
            gerador.proximo();
            ADD_FAILURE() << "no error, expected " << code;
        } catch (const std::exception& e) {
            // The missing-sequence text is ruled out separately, since a message could hold the
            // ORA code and still blame the sequence.
            EXPECT_EQ(std::string(e.what()).find("não existe"), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find(code), std::string::npos) << e.what();
        }
    }
}

TEST_F(Rotinas, DataHoraServidorReadsTheServersClock)
{
    TraceFile trace;
    // Times are in days, so 1.0 / 86400 is one second. The margin is needed because a call at
    // 10:00:00.9 may get 10:00:00 from SYSDATE, which lies before this reading.
    const double before = orbex::Now();
    const double server = DataHoraServidor();
    const double after = orbex::Now();
    // The embedded server's clock is the local one; SYSDATE has whole seconds.
    EXPECT_GE(server, before - 1.0 / 86400);
    EXPECT_LE(server, after + 1.0 / 86400);
    EXPECT_EQ(trace.statements(), std::vector<std::string>{"SELECT SYSDATE \"Data\" FROM DUAL"});

    // Moves the database's clock away from the local one: 7200 seconds are 2 hours, or 2.0 / 24 of
    // a day. A routine that read the local clock would give a difference near 0; 5 seconds are
    // allowed for rounding and delay.
    hostExec("update orbex.db_clock set offset_seconds = 7200");
    EXPECT_NEAR(DataHoraServidor() - orbex::Now(), 2.0 / 24, 5.0 / 86400);
}

// ---- DataSetModificado ----------------------------------------------------------

class DataSetModificadoTest : public Rotinas {
protected:
    // Leaves the query browsing its first row. The fixed order matters because the edit test
    // relies on that row having a null ID_TIPO_ALCADA.
    void openSpecies()
    {
        q_.databaseName = "Data_Base";
        q_.sql().setText("select SEQUENCIAL_ESPECIE_TITULO, CODIGO_ESPECIE, DESCRICAO, ID_TIPO_ALCADA "
                         "from ORBEX_FIN.ESPECIE_TITULO order by SEQUENCIAL_ESPECIE_TITULO");
        q_.open();
    }
    db::Query q_;
};

TEST_F(DataSetModificadoTest, NoDatasetAClosedOneOrAnEmptyOneIsNotModified)
{
    EXPECT_FALSE(DataSetModificado(nullptr));
    q_.databaseName = "Data_Base";
    q_.sql().setText("select * from ORBEX_FIN.ESPECIE_TITULO where 1 = 0");
    // The SQL is set but the query not yet opened, so this is the closed case; the check after
    // open() is the empty one.
    EXPECT_FALSE(DataSetModificado(&q_));
    q_.open();
    EXPECT_FALSE(DataSetModificado(&q_));
}

TEST_F(DataSetModificadoTest, EditStateComparesTheValuesAsTextWithTheValuesAsRead)
{
    openSpecies();
    EXPECT_FALSE(DataSetModificado(&q_)) << "browse";
    q_.edit();
    EXPECT_FALSE(DataSetModificado(&q_)) << "edit, nothing changed";
    const std::string original = q_.fieldByName("DESCRICAO").asString();
    q_.fieldByName("DESCRICAO").setAsString("OUTRA");
    EXPECT_TRUE(DataSetModificado(&q_));
    q_.fieldByName("DESCRICAO").setAsString(original);
    EXPECT_FALSE(DataSetModificado(&q_)) << "changed and changed back";
    // A null tier turned into an empty text is no change; a number is.
    q_.fieldByName("ID_TIPO_ALCADA").setAsString("");
    // Null and empty text both read as "" and so compare equal.
    EXPECT_FALSE(DataSetModificado(&q_));
    q_.fieldByName("ID_TIPO_ALCADA").setAsInteger(1);
    EXPECT_TRUE(DataSetModificado(&q_));
    q_.cancel();
    EXPECT_FALSE(DataSetModificado(&q_)) << "after cancel";
}

TEST_F(DataSetModificadoTest, InsertStateIsModifiedAsSoonAsOneFieldIsFilled)
{
    openSpecies();
    q_.append();
    // A new record with no field filled does not count, so a form can drop it without asking.
    EXPECT_FALSE(DataSetModificado(&q_));
    q_.fieldByName("CODIGO_ESPECIE").setAsString("XX");
    EXPECT_TRUE(DataSetModificado(&q_));
}

TEST_F(DataSetModificadoTest, AnInsertIntoAnEmptyDatasetHasACurrentRecord)
{
    q_.databaseName = "Data_Base";
    q_.sql().setText("select CODIGO_ESPECIE, DESCRICAO from ORBEX_FIN.ESPECIE_TITULO where 1 = 0");
    q_.open();
    // Browsing an empty result counts as unmodified, but the insert supplies a record although no
    // row was fetched. A test for emptiness must therefore not end the check before the fields are
    // looked at.
    q_.insert();
    q_.fieldByName("DESCRICAO").setAsString("NOVA");
    EXPECT_TRUE(DataSetModificado(&q_));
}

TEST_F(DataSetModificadoTest, ABlobShowsAChangeByItsModifiedFlagAlone)
{
    q_.databaseName = "Data_Base";
    q_.sql().setText("select CODIGO_EMPRESA, LOGOTIPO from ORBEX_FIS.EMPRESA where CODIGO_EMPRESA = 1");
    q_.open();
    q_.edit();
    EXPECT_FALSE(DataSetModificado(&q_));
    // The same bytes written again: no other field would count this, the blob does.
    const db::Value same = q_.fieldByName("LOGOTIPO").value();
    // A text field set back to its original value counts as unchanged, so code that must leave the
    // record unmodified has to avoid assigning the blob at all.
    q_.fieldByName("LOGOTIPO").setValue(same);
    EXPECT_TRUE(DataSetModificado(&q_));
}

} // namespace
} // namespace libtest
