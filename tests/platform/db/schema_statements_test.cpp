// Every statement the system and its host send, exactly as they write them,
// runs on the embedded backend against the host's schema with the demo data
// and gives the rows Oracle would give.
#include "platform/base/datetime.h"
#include "platform/db/error.h"
#include "platform/db/password_hash.h"
#include "platform/db/sqlite/session.h"
#include "tests/support/testdb.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <iterator>

using orbex::test::Execute;
using orbex::test::QueryRows;
using orbex::test::Row;
using orbex::test::TempDatabase;

namespace {

// The statements as the system holds them: lists of lines.
const char* const kItemQuery[] = {
    "SELECT /*PRG# 8802*/",
    "       CC.CODIGO_EMPRESA_CUSTODIA,",
    "       CC.NUMERO_CONTA,",
    "       CC.DIGITO,",
    "       CC.CODIGO_FILIAL_CUSTODIA,",
    "       AG.CODIGO_AGENCIA,",
    "       CP.CODIGO_BARRA,",
    "       TRIM(TO_CHAR(CP.VALOR,'FM00000000000V00')) VALOR_CHEQUE,",
    "       CP.DATA,",
    "       CP.VENCIMENTO,",
    "       CP.CODIGO_CLIENTE_EMITENTE,",
    "       EM.CGC,",
    "       EM.TIPO_PESSOA,",
    "       CH.ID_CUSTODIA_CHEQUE,",
    "       CI.ID_CUSTODIA_CHEQUE_ITEM,",
    "       ROWNUM + 1 SEQUENCIAL_LINHA,",
    "       COUNT(1) OVER() + 2 TOTAL_LINHAS,",
    "       COUNT(1) OVER() QTDE_REGISTROS,",
    "       TRIM(TO_CHAR(SUM(CP.VALOR) OVER(),'FM00000000000V00')) VALOR_TOTAL",
    "  FROM ORBEX_FIN.CLIENTE EM,",
    "       ORBEX_FIN.AGENCIA AG,",
    "       ORBEX_FIN.CONTA_CORRENTE CC,",
    "       ORBEX_FIN.CHEQUE_PRE CP,",
    "       ORBEX_FIN.CUSTODIA_CHEQUE_ITEM CI,",
    "       ORBEX_FIN.CUSTODIA_CHEQUE CH",
    " WHERE EM.CODIGO_CLIENTE(+)         = CP.CODIGO_CLIENTE_EMITENTE",
    "   AND CC.SEQUENCIAL_AGENCIA        = AG.SEQUENCIAL_AGENCIA",
    "   AND CH.SEQUENCIAL_CONTA_CORRENTE = CC.SEQUENCIAL_CONTA_CORRENTE",
    "   AND CI.SEQUENCIAL_CHEQUE_PRE     = CP.SEQUENCIAL_CHEQUE_PRE",
    "   AND CH.ID_CUSTODIA_CHEQUE        = CI.ID_CUSTODIA_CHEQUE",
    "   AND CH.ID_CUSTODIA_CHEQUE        = :ID_CUSTODIA_CHEQUE",
};
// The lines carry their own odd spacing, blank lines and a trailing space, and all of it is part
// of what is tested. An account must have ATIVA = 'S' for its batches to appear. The total comes
// from a scalar subquery over the batch's items; a batch with no items sums to null there, which
// NVL turns into 0, so the batch still shows up.
const char* const kBatchList[] = {
    "SELECT /*PRG# 8802*/ T.* FROM (",
    "SELECT  CH.ID_CUSTODIA_CHEQUE,",
    "        CH.DATA,",
    "        CH.SEQUENCIAL_CONTA_CORRENTE,",
    "        CH.SITUACAO,",
    "        CH.ARQUIVO,",
    "        CH.DATA_ENVIO,",
    "        CH.USUARIO_ENVIO,",
    "        B.CODIGO_BANCO CODIGO_BANCO,",
    "        AG.CODIGO_AGENCIA CODIGO_AGENCIA,        ",
    "        CC.NUMERO_CONTA,",
    "        CC.NOME CONTA,",
    "        CC.REMESSA_CUSTODIA_CHEQUE,",
    "        E.RAZAO_SOCIAL EMPRESA,                          ",
    "        NVL((SELECT SUM(VALOR) VALOR",
    "           FROM ORBEX_FIN.CHEQUE_PRE CP,",
    "                ORBEX_FIN.CUSTODIA_CHEQUE_ITEM CHI",
    "          WHERE CP.SEQUENCIAL_CHEQUE_PRE = CHI.SEQUENCIAL_CHEQUE_PRE",
    "            AND CHI.ID_CUSTODIA_CHEQUE   = CH.ID_CUSTODIA_CHEQUE),0) VALOR_TOTAL",
    "  FROM ORBEX_FIS.EMPRESA E,",
    "       ORBEX_FIN.BANCO B,",
    "       ORBEX_FIN.AGENCIA AG,",
    "       ORBEX_FIN.CONTA_CORRENTE CC,",
    "       ORBEX_FIN.CUSTODIA_CHEQUE CH",
    "WHERE CC.ATIVA = 'S'",
    "  AND CH.CODIGO_EMPRESA            = E.CODIGO_EMPRESA",
    "  AND AG.CODIGO_BANCO              = B.CODIGO_BANCO",
    "  AND CC.SEQUENCIAL_AGENCIA        = AG.SEQUENCIAL_AGENCIA",
    "  AND CH.SEQUENCIAL_CONTA_CORRENTE = CC.SEQUENCIAL_CONTA_CORRENTE",
    "  AND CH.SITUACAO                  = :SITUACAO",
    "",
    "ORDER BY CH.ID_CUSTODIA_CHEQUE DESC",
    "",
    ") T",
    "",
    "",
    "",
    "",
    " ",
};
// The DECODE makes the company filter optional: with :EMPRESA null or 0 the column is compared
// with itself and each return with a company passes, while with 1 it is compared with 1. The
// parameter is named twice but bound once, so one value has to reach both places. C.* comes first,
// so the result's leading columns follow the table's own column order.
const char* const kReturnList[] = {
    "SELECT /*PRG #8798*/ TMP.*",
    " FROM ( SELECT C.*,",
    "               B.CODIGO_BANCO,",
    "               B.NOME NOME_BANCO,",
    "               A.CODIGO_AGENCIA,",
    "               A.NOME NOME_AGENCIA,",
    "               CC.NUMERO_CONTA,",
    "               CC.NOME NOME_CONTA",
    "          FROM ORBEX_FIN.CUSTODIA_CHEQUE_RETORNO C,",
    "               ORBEX_FIN.BANCO B,",
    "               ORBEX_FIN.AGENCIA A,",
    "               ORBEX_FIN.CONTA_CORRENTE CC",
    "         WHERE B.CODIGO_BANCO              = A.CODIGO_BANCO",
    "           AND CC.SEQUENCIAL_AGENCIA       = A.SEQUENCIAL_AGENCIA",
    "           AND C.SEQUENCIAL_CONTA_CORRENTE = CC.SEQUENCIAL_CONTA_CORRENTE",
    "           AND C.CODIGO_EMPRESA            = DECODE(NVL(:EMPRESA,0),0,C.CODIGO_EMPRESA,:EMPRESA)",
    "         ORDER BY C.ID_CUSTODIA_CHEQUE_RETORNO DESC",
    "      ) TMP ",
};
// Cuts the code's nine fields out of a bank return line and joins them in the order in which
// CODIGO_BARRA stores them: 3+4+1+3+6+1+1+10+1 = 30 characters. The remarks after -- run to the
// end of their line, so the lines have to stay separated by newlines; joined by spaces, the first
// remark would swallow the rest of the statement. MAX without GROUP BY gives one row even when
// nothing matches, and its value is then null.
const char* const kItemByCode[] = {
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
// A comment stands between INTO and the table name, and the text ends in a blank line; the backend
// has to accept both as they are.
const char* const kReturnItemInsert[] = {
    "INSERT INTO /*PRG #8799*/",
    "       ORBEX_FIN.CUSTODIA_CHEQUE_RETORNO_ITEM",
    "      (ID_CUSTODIA_RETORNO_ITEM,",
    "       ID_CUSTODIA_CHEQUE_RETORNO,",
    "       ID_CUSTODIA_CHEQUE_ITEM)",
    "VALUES",
    "      (:ID_CUSTODIA_RETORNO_ITEM,",
    "       :ID_CUSTODIA_CHEQUE_RETORNO,",
    "       :ID_CUSTODIA_CHEQUE_ITEM)",
    " ",
    "",
};
// Both joins use Oracle's (+) mark, one on the right of the comparison and one on the left, so a
// species without a supplier or without a tier still gives a row. Spacing such as SELECT* and
// (+)AND is legal and has to parse. The DECODEs have no default, so a flag other than '1' or '0'
// would read as null. The two quoted aliases keep their mixed case, while the plain ones come back
// in capitals.
const char* const kSpeciesQuery[] = {
    "SELECT* FROM (",
    "SELECT",
    "       E.SEQUENCIAL_ESPECIE_TITULO,",
    "       E.CODIGO_ESPECIE,",
    "       E.NECESSITA_APROVACAO,",
    "       E.ID_TIPO_ALCADA,",
    "       E.DESCRICAO,",
    "       E.CONTABILIZAR,",
    "       E.OBRIGATORIO_RATEIO_CUSTO_PAGAR,",
    "       E.CODIGO_FORNECEDOR,",
    "       E.REMESSA_BANCARIA,",
    "       F.RAZAO_SOCIAL,",
    "       ET.ID_TIPO_ALCADA \"Codigo_Tipo_Alcada\",",
    "       ET.DESCRICAO \"Descricao_Tipo_Alcada\",",
    "       DECODE(E.NECESSITA_APROVACAO,'1','Sim','0','Não') DESCRICAO_NECESSITA_APROVACAO,",
    "       DECODE(E.CONTABILIZAR, '1', 'Sim', '0', 'Não' ) DESCRICAO_CONTABILIZAR ,",
    "       DECODE(E.REMESSA_BANCARIA, '1', 'Sim', '0', 'Não') DESCRICAO_REMESSA_BANCARIA,",
    "       DECODE(E.OBRIGATORIO_RATEIO_CUSTO_PAGAR, '1', 'Sim', '0', 'Não' )DESCRICAO_RATEIO_CUSTO_PAGAR",
    "FROM ORBEX_FIN.ESPECIE_TITULO E,",
    "     ORBEX_MAT.FORNECEDOR F,",
    "     ORBEX_GER.TIPO_ALCADA ET",
    "WHERE  E.CODIGO_FORNECEDOR = F.CODIGO_FORNECEDOR(+)AND",
    "       ET.ID_TIPO_ALCADA(+)= E.ID_TIPO_ALCADA",
    ")",
    " ",
    " ",
    " ",
};
// The key is not among the columns set; the row is picked by the OLD_ parameter, which holds the
// key as it was read. One parameter stands alone on its own line, away from its equals sign.
const char* const kSpeciesModify[] = {
    "update ORBEX_FIN.ESPECIE_TITULO",
    "set",
    "  CODIGO_ESPECIE = :CODIGO_ESPECIE,",
    "  NECESSITA_APROVACAO = :NECESSITA_APROVACAO,",
    "  ID_TIPO_ALCADA = :ID_TIPO_ALCADA,",
    "  REMESSA_BANCARIA = :REMESSA_BANCARIA,",
    "  DESCRICAO = :DESCRICAO,",
    "  CONTABILIZAR = :CONTABILIZAR,",
    "  CODIGO_FORNECEDOR = :CODIGO_FORNECEDOR,",
    "  OBRIGATORIO_RATEIO_CUSTO_PAGAR = ",
    ":OBRIGATORIO_RATEIO_CUSTO_PAGAR",
    "where",
    "  SEQUENCIAL_ESPECIE_TITULO = :OLD_SEQUENCIAL_ESPECIE_TITULO",
    " ",
};
// Column list and value list run in the same order over several lines, so a column added to one
// needs its parameter at the same place in the other.
const char* const kSpeciesInsert[] = {
    "insert into ORBEX_FIN.ESPECIE_TITULO",
    "  (SEQUENCIAL_ESPECIE_TITULO, CODIGO_ESPECIE, NECESSITA_APROVACAO, ID_TIPO_ALCADA, DESCRICAO, ",
    "CONTABILIZAR, CODIGO_FORNECEDOR, ",
    "OBRIGATORIO_RATEIO_CUSTO_PAGAR, REMESSA_BANCARIA)",
    "values",
    "  (:SEQUENCIAL_ESPECIE_TITULO, :CODIGO_ESPECIE, :NECESSITA_APROVACAO, :ID_TIPO_ALCADA, ",
    ":DESCRICAO, :CONTABILIZAR, :CODIGO_FORNECEDOR, ",
    ":OBRIGATORIO_RATEIO_CUSTO_PAGAR, :REMESSA_BANCARIA)",
    " ",
    " ",
};
// Deletes by the key as it was read, under the same OLD_ parameter name that the update uses.
const char* const kSpeciesDelete[] = {
    "delete from ORBEX_FIN.ESPECIE_TITULO",
    "where",
    "  SEQUENCIAL_ESPECIE_TITULO = :OLD_SEQUENCIAL_ESPECIE_TITULO",
};
// The commas lead the lines here, and the parameters follow the column list one for one.
const char* const kUserInsert[] = {
    "INSERT INTO ORBEX_FIN.ESPECIE_TITULO_USUARIO",
    "(ID_ESPECIE_TITULO_USUARIO",
    ",ID_ESPECIE_TITULO",
    ",USUARIO)",
    "VALUES",
    "(:ID_ESPECIE_TITULO_USUARIO",
    ",:ID_ESPECIE_TITULO",
    ",:USUARIO)",
};
// The empty lines at the end leave newlines after the last parameter, which must not be taken for
// a second statement or for part of the parameter's name.
const char* const kUserDelete[] = {
    "DELETE FROM ORBEX_FIN.ESPECIE_TITULO_USUARIO",
    "WHERE ID_ESPECIE_TITULO_USUARIO = :OLD_ID_ESPECIE_TITULO_USUARIO",
    "",
    "",
    "",
    "",
};

// Joins a list of lines into one statement text. N is deduced from the array, so lines can be
// added to or taken from a list without touching a count.
template <size_t N>
std::string Text(const char* const (&lines)[N])
{
    std::string s;
    for (size_t i = 0; i < N; ++i) {
        // The separator goes between lines and not after the last one: {"a", "b"} gives "a\nb". It
        // has to be a newline rather than a space, because kItemByCode holds -- remarks that end
        // with their line. An empty last entry leaves a newline at the end of the text.
        if (i) s += "\n";
        s += lines[i];
    }
    return s;
}

using Params = std::vector<std::pair<std::string, db::Value>>;

// Fixture for all the tests below. The test framework builds a new object for each test, so each
// one has its own TempDatabase object and a session opened on it just before the test body. The
// helpers offer two ways in: rows and rowsAs go through the session layer as the system does,
// while sessionExec and sessionScalar go straight to SQLite.
class SchemaStatements : public ::testing::Test {
protected:
    // No user is named here, so the session runs as the default one; the accounting test relies on
    // that being ORBEX when it labels its pending rows.
    void SetUp() override { session = db.openSession(); }

    // Runs a query on the fixture's session and returns its rows as text: a null is expected as
    // <null>, a date as 2024-05-10 00:00:00 and a whole number without decimals. If cols is given
    // it receives the column names, which several tests check because callers look fields up by
    // name.
    std::vector<Row> rows(const std::string& sql, const Params& params = {}, std::vector<std::string>* cols = nullptr)
    {
        return QueryRows(*session, sql, params, cols);
    }
    // Runs one query as another database user. The session is local and closes on return, so
    // whatever the connection itself holds, such as the current company, is gone by the next call;
    // a test that needs two steps as one user has to keep a session of its own.
    std::vector<Row> rowsAs(const std::string& user, const std::string& sql, const Params& params = {})
    {
        auto s = db.openSession(user);
        return QueryRows(*s, sql, params);
    }

    // Raw SQLite on the session's own connection, for its session-private
    // tables (TEMP.NAME there), which no other connection sees.
    void sessionExec(const std::string& sql)
    {
        // sqlite3_exec allocates the message and leaves the pointer null on success. The text is
        // copied into msg first, so it can still be shown once the buffer has been freed;
        // sqlite3_free accepts a null pointer.
        char* err = nullptr;
        int rc = sqlite3_exec(connection(), sql.c_str(), nullptr, nullptr, &err);
        std::string msg = err ? err : "";
        sqlite3_free(err);
        // ASSERT_EQ needs a function that returns void, and it leaves just this helper: the
        // calling test records the failure and carries on with its next line.
        ASSERT_EQ(rc, SQLITE_OK) << msg;
    }
    // Returns the first column of the first row as text. A statement that does not prepare, a
    // result without rows and a null value all give the empty string, so callers compare with a
    // text that is not empty.
    std::string sessionScalar(const std::string& sql)
    {
        sqlite3_stmt* st = nullptr;
        std::string out;
        // The conditions are tested in order, so step runs just on a prepared statement and the
        // column is read just when there is a row. A null column yields a null pointer, which must
        // not be assigned to a std::string.
        if (sqlite3_prepare_v2(connection(), sql.c_str(), -1, &st, nullptr) == SQLITE_OK &&
            sqlite3_step(st) == SQLITE_ROW && sqlite3_column_text(st, 0))
            out = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
        // The text belongs to the statement and dies with it, hence the copy into out beforehand.
        // Finalizing a null statement, as after a failed prepare, does nothing.
        sqlite3_finalize(st);
        return out;
    }
    // The cast to a reference throws std::bad_cast if the session is not the embedded kind. Tests
    // that reach this handle therefore skip themselves first when they run against a server.
    sqlite3* connection() { return dynamic_cast<db::sqlite::SqliteSession&>(*session).connection(); }

    // Declared before session on purpose: members are destroyed in reverse order, so the session
    // closes before the database it was opened on goes away.
    TempDatabase db;
    std::unique_ptr<db::Session> session;
};

// ---- Session binding -----------------------------------------------------

TEST_F(SchemaStatements, SessionParameterRowsAreReadInOrderAndDeleted)
{
    if (orbex::test::OnServer()) GTEST_SKIP() << "the rows are arranged through the embedded connection's own handle";
    // Six rows, of which four carry the prefix '*BDE*'. The others probe the pattern: X*BDE*Y has
    // it in the wrong place and *bde*minusculo has it in small letters, which SQLite's own LIKE
    // would match by default and Oracle's does not. One name occurs twice and one value is null.
    sessionExec("INSERT INTO TEMP.ORBEX_SESSION (NAME, C_VALUE, N_VALUE) VALUES "
            "('*BDE*LANGUAGE', '2', 2), ('*BDE*DEFAULT COMPANY', '1', 1), ('X*BDE*Y', 'z', 0), "
            "('*BDE*LANGUAGE', '3', 5), ('*BDE*VAZIO', NULL, 3), ('*bde*minusculo', 'm', 4)");
    std::vector<std::string> cols;
    // The insertion order differs from the N_VALUE order, so the expected 1, 2, 3, 5 can come only
    // from the sort. The two rows that must not match hold 0 and 4 and would show up at the front
    // and between 3 and 5.
    auto r = rows("select * from orbex.orbex_session where name like '*BDE*%' order by n_value", {}, &cols);
    EXPECT_EQ(cols, (std::vector<std::string>{"NAME", "C_VALUE", "N_VALUE", "D_VALUE"}));
    EXPECT_EQ(r, (std::vector<Row>{{"*BDE*DEFAULT COMPANY", "1", "1", "<null>"},
                                   {"*BDE*LANGUAGE", "2", "2", "<null>"},
                                   {"*BDE*VAZIO", "<null>", "3", "<null>"},
                                   {"*BDE*LANGUAGE", "3", "5", "<null>"}}));
    // Oracle allows DELETE without FROM. The count of 4 includes both rows of the repeated name.
    EXPECT_EQ(Execute(*session, "delete orbex.orbex_session where name like '*BDE*%'"), 4);
    // Reads the private table directly, to show that the delete used the same case-sensitive match
    // as the select and left both other rows.
    EXPECT_EQ(sessionScalar("SELECT GROUP_CONCAT(NAME) FROM TEMP.ORBEX_SESSION"), "X*BDE*Y,*bde*minusculo");
}

TEST_F(SchemaStatements, AfterConnectStatementsPrepareTheSession)
{
    // The same role is asked for with the right password and then with a wrong one; the second has
    // to raise an error, not just leave the role unset.
    EXPECT_NO_THROW(Execute(*session, "SET ROLE ORBEX_USER IDENTIFIED BY orbex"));
    EXPECT_THROW(Execute(*session, "SET ROLE ORBEX_USER IDENTIFIED BY outra"), db::Error);
    // The demo password is kept as a salted hash that names its iteration count.
    const std::string stored = rows("SELECT PASSWORD_HASH FROM ORBEX.DB_ROLE WHERE ROLE_NAME = 'ORBEX_USER'")[0][0];
    // Ties the demo data to the current setting: if kPasswordHashIterations is changed, the stored
    // demo hash has to be made anew with that count or this line fails and prints the hash.
    EXPECT_EQ(db::PasswordHashIterations(stored), db::kPasswordHashIterations) << stored;
    // Offers the stored hash itself as the password. It has to be refused, which shows that the
    // given text is hashed before the comparison and not compared with the column directly. The
    // double quotes let the hash's punctuation pass as one token.
    EXPECT_THROW(Execute(*session, "SET ROLE ORBEX_USER IDENTIFIED BY \"" + stored + "\""), db::Error);
    EXPECT_NO_THROW(Execute(*session, "BEGIN ORBEX.SET_NLS_PARAMETERS; END;"));
    // The company goes in as the floating-point value 2.0 and has to come back as 2. The setter
    // runs in one block and the getter in a later query, so the value has to last on the
    // connection between statements.
    Execute(*session, "BEGIN ORBEX.PKG_ORBEX.SET_EMPRESA(:empresa); END;", {{"empresa", 2.0}});
    EXPECT_EQ(rows("select ORBEX.PKG_ORBEX.Get_Empresa EMPRESA from dual"), (std::vector<Row>{{"2"}}));
}

TEST_F(SchemaStatements, CurrentCompanyBelongsToTheConnection)
{
    // Both connections are open before either chooses a company, and both choose before either is
    // read. Were the value shared, the later 2 would overwrite the 1 and the first read below
    // would fail.
    auto other = db.openSession("JOAO");
    Execute(*session, "BEGIN ORBEX.PKG_ORBEX.SET_EMPRESA(:empresa); END;", {{"empresa", 1.0}});
    Execute(*other, "BEGIN ORBEX.PKG_ORBEX.SET_EMPRESA(:empresa); END;", {{"empresa", 2.0}});
    EXPECT_EQ(rows("select ORBEX.PKG_ORBEX.Get_Empresa EMPRESA from dual"), (std::vector<Row>{{"1"}}));
    EXPECT_EQ(QueryRows(*other, "select ORBEX.PKG_ORBEX.Get_Empresa EMPRESA from dual"), (std::vector<Row>{{"2"}}));
    // A new connection has no company yet.
    EXPECT_EQ(rowsAs("MARIA", "select ORBEX.PKG_ORBEX.Get_Empresa EMPRESA from dual"), (std::vector<Row>{{"<null>"}}));
}

// ---- Database utility routines -------------------------------------------

TEST_F(SchemaStatements, CompanyName)
{
    // The column is written in mixed case and the parameter in small letters, unlike the table's
    // own spelling; names that are not quoted are matched without regard to case.
    const char* sql = "select RAZAO_SOCIAL NOME from ORBEX_FIS.EMPRESA WHERE Codigo_Empresa=:empresa";
    std::vector<std::string> cols;
    EXPECT_EQ(rows(sql, {{"empresa", 1.0}}, &cols), (std::vector<Row>{{"Indústria Alfa Ltda"}}));
    EXPECT_EQ(cols, std::vector<std::string>{"NOME"});
    // There is no company 3. The result is an empty set, not one row holding a null.
    EXPECT_TRUE(rows(sql, {{"empresa", 3.0}}).empty());
}

TEST_F(SchemaStatements, CompanyLogoOfTheCurrentCompany)
{
    const std::string sql =
        "SELECT LOGOTIPO FROM ORBEX_FIS.EMPRESA\n WHERE CODIGO_EMPRESA = ORBEX.PKG_ORBEX.GET_EMPRESA";
    // Without a company the getter returns null, and a comparison with null is not true for any
    // row, so the query gives nothing instead of failing.
    EXPECT_TRUE(rows(sql).empty()); // no company chosen yet
    Execute(*session, "BEGIN ORBEX.PKG_ORBEX.SET_EMPRESA(:empresa); END;", {{"empresa", 1.0}});
    // Uses the cursor directly, because rows returns text and the point here is that the logo
    // arrives as a blob value with its bytes intact.
    auto cursor = session->execute(sql, {});
    std::vector<db::Value> row;
    ASSERT_TRUE(cursor->fetch(row));
    // Stops here on another kind, since std::get would throw on a value that does not hold a blob.
    ASSERT_EQ(row[0].kind(), db::Value::Kind::Blob);
    const std::string& bmp = std::get<db::BlobValue>(row[0].raw()).bytes;
    // Makes sure that the header is there before single bytes are indexed: 54 is the 14-byte file
    // header of a bitmap plus its 40-byte information header.
    ASSERT_GE(bmp.size(), 54u);
    EXPECT_EQ(bmp.substr(0, 2), "BM");
    // Bytes 2 to 5 of a bitmap hold the file's size, lowest byte first: 36 04 00 00 in hex reads
    // as 0x436, or 1078. The casts to unsigned char keep bytes above 127 from turning negative,
    // and the top byte is widened to uint32_t because shifting it by 24 as an int could overflow.
    uint32_t fileSize = static_cast<unsigned char>(bmp[2]) | static_cast<unsigned char>(bmp[3]) << 8 |
                        static_cast<unsigned char>(bmp[4]) << 16 |
                        static_cast<uint32_t>(static_cast<unsigned char>(bmp[5])) << 24;
    // A blob cut short or converted on its way through the database would no longer have the
    // length that its own header states.
    EXPECT_EQ(fileSize, bmp.size());
    Execute(*session, "BEGIN ORBEX.PKG_ORBEX.SET_EMPRESA(:empresa); END;", {{"empresa", 2.0}});
    // Company 2 exists but has no logo, so there is one row with a null. That differs from the
    // empty result before any company was chosen, and the two must stay distinguishable.
    EXPECT_EQ(rows(sql), (std::vector<Row>{{"<null>"}}));
}

TEST_F(SchemaStatements, SingleValueLookUps)
{
    // The parameter is called 1 and its values are bound as text although the codes are numbers,
    // so the comparison has to convert them.
    const char* supplier =
        "SELECT razao_social FROM ORBEX_MAT.Fornecedor WHERE codigo_fornecedor = :1\nAND ( SITUACAO = 'A' )";
    EXPECT_EQ(rows(supplier, {{"1", "12"}}), (std::vector<Row>{{"Energia Elétrica Paulista"}}));
    EXPECT_TRUE(rows(supplier, {{"1", "3"}}).empty()); // inactive
    // Oracle reads an empty string as null, and = null matches nothing. The backend has to follow
    // that and not look for an empty code.
    EXPECT_TRUE(rows(supplier, {{"1", ""}}).empty());  // a null key
    EXPECT_EQ(rows("SELECT DESCRICAO FROM ORBEX_GER.TIPO_ALCADA WHERE ID_TIPO_ALCADA = :1", {{"1", "2"}}),
              (std::vector<Row>{{"GERÊNCIA FINANCEIRA"}}));
}

TEST_F(SchemaStatements, NextSequenceValue)
{
    std::vector<std::string> cols;
    // Reading NEXTVAL moves the sequence on, so each expected number holds for the first draw in
    // this test; a second draw from the same sequence would not repeat it.
    EXPECT_EQ(rows("SELECT ORBEX_FIN.SQ_CUSTODIA_RETORNO_ITEM.NEXTVAL SEQUENCIAL FROM DUAL", {}, &cols),
              (std::vector<Row>{{"2"}}));
    EXPECT_EQ(cols, std::vector<std::string>{"SEQUENCIAL"});
    // Schema and sequence are written in small letters here and have to be found all the same. The
    // demo species end at 5, so the next key is 6.
    EXPECT_EQ(rows("SELECT orbex_fin.sq_especie_titulo.NEXTVAL SEQUENCIAL FROM DUAL"), (std::vector<Row>{{"6"}}));
    EXPECT_EQ(rows("SELECT ORBEX_FIN.SQ_ESPECIE_TITULO_USUARIO.NEXTVAL SEQUENCIAL FROM DUAL"),
              (std::vector<Row>{{"4"}}));
    // An unknown sequence has to raise an error; a null or a made-up first value would end up as a
    // record's key.
    EXPECT_THROW(rows("SELECT ORBEX_FIN.SQ_NADA.NEXTVAL SEQUENCIAL FROM DUAL"), db::Error);
}

TEST_F(SchemaStatements, ServerDateTime)
{
    auto cursor = session->execute("SELECT SYSDATE \"Data\" FROM DUAL", {});
    // Checked with ASSERT because the next lines index the first column.
    ASSERT_EQ(cursor->columns().size(), 1u);
    EXPECT_EQ(cursor->columns()[0].name, "Data");
    // The type has to be known from the column description as well as from the value, since
    // SYSDATE is an expression without a table column to take a type from.
    EXPECT_EQ(cursor->columns()[0].type, db::FieldType::DateTime);
    std::vector<db::Value> row;
    ASSERT_TRUE(cursor->fetch(row));
    // The clock is read after the row was fetched, so the two times differ by the time of the
    // query. Date values count in days, and 5.0 / 86400 allows five seconds either way.
    double now = orbex::Now();
    EXPECT_NEAR(row[0].asDateTime(), now, 5.0 / 86400);
}

// ---- Error reporting -------------------------------------------------------

TEST_F(SchemaStatements, CompanyWordingOfErrorMessages)
{
    const char* sql = "select orbex.pkg_erro.mensagem_erro(:1) mensagem from dual";
    std::vector<std::string> cols;
    // This is how SQLite words a broken unique key. The function has to recognize it, so that a
    // user sees the company's sentence whichever backend raised the error.
    EXPECT_EQ(rows(sql, {{"1", "UNIQUE constraint failed: ESPECIE_TITULO.CODIGO_ESPECIE"}}, &cols),
              (std::vector<Row>{{"Registro já cadastrado. Verifique os dados informados."}}));
    EXPECT_EQ(cols, std::vector<std::string>{"MENSAGEM"});
    // The same function also recognizes Oracle's own wording, here a parent row that still has
    // children.
    EXPECT_EQ(rows(sql, {{"1", "ORA-02292: integrity constraint violated - child record found"}}),
              (std::vector<Row>{{"Este registro está sendo utilizado e não pode ser alterado ou excluído."}}));
    // A text that the function does not recognize comes back unchanged, so the original message is
    // not lost.
    EXPECT_EQ(rows(sql, {{"1", "Falha qualquer"}}), (std::vector<Row>{{"Falha qualquer"}}));
    // Small letters and no column name after it: this does not count as the database's message and
    // is passed through as it is.
    EXPECT_EQ(rows(sql, {{"1", "unique constraint failed"}}), (std::vector<Row>{{"unique constraint failed"}}));
}

TEST_F(SchemaStatements, AccountingInconsistenciesAreRecordedListedAndCleared)
{
    if (orbex::test::OnServer()) GTEST_SKIP() << "the pending rows are arranged through the embedded connection's own handle";
    // Three pending rows belong to ORBEX and one to MARIA. They go in out of listing order, and
    // the second has a description of 300 characters, longer than the 250 that the listing cuts
    // to.
    sessionExec("INSERT INTO TEMP.INCONSISTENCIA_PENDENTE VALUES "
            "(1, 'ORBEX', 1, '2024-05-10 00:00:00', 501, 'NF', '000123', 'Conta contábil não informada'),"
            "(2, 'ORBEX', 1, '2024-05-09 00:00:00', 502, 'DP', '000777', '" +
            std::string(300, 'x') +
            "'),"
            "(3, 'ORBEX', 1, '2024-05-09 00:00:00', 503, 'CH', '000001', 'Centro de custo inválido'),"
            "(4, 'MARIA', 2, '2024-05-09 00:00:00', 900, 'NF', '9', 'Outro usuário')");
    // Writes the current user's pending rows to the table that the listing reads and takes them
    // out of the pending table. It has to run first, or the listing would have nothing to show.
    Execute(*session, "BEGIN  ORBEX_FIS.PKG_INCONSISTENCIA_CONTABIL.grava_inconsistencia;END;");
    const char* const listing[] = {"select i.*,",
                                   "       substr(i.descricao_erro, 1, 250) descricao",
                                   "  from orbex_fis.inconsistencia_contabilizacao i",
                                   "order by i.data,",
                                   "         i.especie",
                                   " "};
    std::vector<std::string> cols;
    auto r = rows(Text(listing), {}, &cols);
    EXPECT_EQ(cols, (std::vector<std::string>{"CODIGO_EMPRESA", "DATA", "CHAVE", "ESPECIE", "DOCUMENTO",
                                              "DESCRICAO_ERRO", "DESCRICAO"}));
    ASSERT_EQ(r.size(), 3u);
    // Two rows share 9 May, so the second sort key decides: CH comes before DP, and the NF row of
    // 10 May is last.
    EXPECT_EQ(r[0], (Row{"1", "2024-05-09 00:00:00", "503", "CH", "000001", "Centro de custo inválido",
                         "Centro de custo inválido"}));
    EXPECT_EQ(r[1][3], "DP");
    // The full text is stored and just the extra column is shortened. This is the 300-character
    // row, so i.* has to return all of it while DESCRICAO holds the first 250.
    EXPECT_EQ(r[1][5].size(), 300u);
    EXPECT_EQ(r[1][6], std::string(250, 'x'));
    EXPECT_EQ(r[2][4], "000123");
    // Another user's pending rows are kept.
    EXPECT_EQ(sessionScalar("SELECT GROUP_CONCAT(USUARIO) FROM TEMP.INCONSISTENCIA_PENDENTE"), "MARIA");

    // One block with two statements: the procedure clears the pending rows and the DELETE, written
    // without FROM, empties the listing's table. The pending count afterwards is 1 because MARIA's
    // row in this session's table is not the current user's.
    Execute(*session, "BEGIN  ORBEX_FIS.PKG_INCONSISTENCIA_CONTABIL.zera_inconsistencia;  DELETE "
                      "ORBEX_FIS.INCONSISTENCIA_CONTABILIZACAO;END;");
    EXPECT_TRUE(rows(Text(listing)).empty());
    EXPECT_EQ(sessionScalar("SELECT COUNT(*) FROM TEMP.INCONSISTENCIA_PENDENTE"), "1");
    // MARIA's own connection has its own rows, and clears only those.
    auto maria = db.openSession("MARIA");
    // USER supplies the name of the connected user, so the row is MARIA's without the test
    // spelling it out, and the procedure will treat it as her own.
    Execute(*maria, "insert into orbex_fis.inconsistencia_pendente (id_inconsistencia_pendente, usuario) "
                    "values (1, user)");
    Execute(*maria, "BEGIN  ORBEX_FIS.PKG_INCONSISTENCIA_CONTABIL.zera_inconsistencia;  DELETE "
                    "ORBEX_FIS.INCONSISTENCIA_CONTABILIZACAO;END;");
    EXPECT_EQ(QueryRows(*maria, "select count(*) from orbex_fis.inconsistencia_pendente"), (std::vector<Row>{{"0"}}));
    // The row labelled MARIA in the first session's private table is still there. Her clearing
    // matched on the user name but could reach just her own connection's table.
    EXPECT_EQ(sessionScalar("SELECT COUNT(*) FROM TEMP.INCONSISTENCIA_PENDENTE"), "1");
}

// ---- Record maintenance framework ------------------------------------------

TEST_F(SchemaStatements, UserRightsPerDatabaseUser)
{
    const char* sql =
        "SELECT NVL(orbex.pkg_orbex.get_NO_INSERT,0) NO_INSERT, NVL(orbex.pkg_orbex.get_NO_UPDATE,0) NO_UPDATE, "
        "NVL(orbex.pkg_orbex.get_NO_DELETE,0) NO_DELETE from DUAL";
    // A 1 means that the action is barred. MARIA is barred from all three, CARLA just from
    // deleting and ORBEX from nothing, so the mixed case of CARLA shows that the three getters are
    // not one shared answer.
    EXPECT_EQ(rowsAs("ORBEX", sql), (std::vector<Row>{{"0", "0", "0"}}));
    EXPECT_EQ(rowsAs("MARIA", sql), (std::vector<Row>{{"1", "1", "1"}}));
    EXPECT_EQ(rowsAs("CARLA", sql), (std::vector<Row>{{"0", "0", "1"}}));
    EXPECT_EQ(rowsAs("JOAO", sql), (std::vector<Row>{{"0", "0", "0"}})); // no row: null, read as 0
    // Without NVL the missing rights row shows as null. The zeros in the line above thus come from
    // the statement's own NVL and not from the getter.
    EXPECT_EQ(rowsAs("JOAO", "SELECT orbex.pkg_orbex.get_NO_INSERT X FROM DUAL"), (std::vector<Row>{{"<null>"}}));
}

TEST_F(SchemaStatements, RereadingOneRowAndTheDummyUpdate)
{
    // The closing bracket is put on a line of its own, after the blank lines that the wrapped
    // query ends with. The filter can name the key because the inner query selects it under that
    // name.
    std::string sql =
        "SELECT * FROM ( " + Text(kSpeciesQuery) + "\n )\n WHERE SEQUENCIAL_ESPECIE_TITULO = :pChaveUnica";
    auto r = rows(sql, {{"pChaveUnica", 4.0}});
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0][1], "EE");
    // An unknown key gives no rows, which lets a caller tell that the record is gone.
    EXPECT_TRUE(rows(sql, {{"pChaveUnica", 99.0}}).empty());
    // DUAL has one row, so the count is 1. Oracle counts a row as updated even when its value
    // stays the same, and the backend has to do likewise.
    EXPECT_EQ(Execute(*session, "UPDATE DUAL SET DUMMY = DUMMY"), 1);
}

TEST_F(SchemaStatements, TitleClickAndFilterStatements)
{
    std::string base = Text(kSpeciesQuery);
    // Ordering by a column title wraps the statement once.
    auto r =
        rows("SELECT * FROM (" + base + ") X\n/* Clausula ORDER BY */\nORDER BY \"DESCRICAO\" DESC /* ORDER DESC */\n");
    // Sorting must not lose species: all five have to come through the wrapper, including those
    // without a supplier or tier.
    ASSERT_EQ(r.size(), 5u);
    EXPECT_EQ(r[0][4], "NOTA FISCAL");
    EXPECT_EQ(r[4][4], "ADIANTAMENTO");
    // The filter builder's statement and its check (which returns no rows).
    std::string filtered =
        "SELECT * FROM ( " + base +
        ") X where ( \"DESCRICAO\" like 'C%')/* Clausula ORDER BY */ order by CODIGO_ESPECIE,\"DESCRICAO\" desc";
    // The filter and the sort use both quoted and plain names of the inner columns. Two
    // descriptions begin with C, those of CH and EE, and the first sort key puts CH ahead.
    EXPECT_EQ(rows(filtered),
              (std::vector<Row>{{"3", "CH", "0", "<null>", "CHEQUE PRÉ-DATADO", "1", "0", "<null>", "0", "<null>",
                                 "<null>", "<null>", "Não", "Sim", "Não", "Não"},
                                {"4", "EE", "1", "3", "CONTA DE ENERGIA", "1", "1", "12", "0",
                                 "Energia Elétrica Paulista", "3", "SUPERVISÃO", "Sim", "Sim", "Não", "Sim"}}));
    // The added 1 = 0 keeps the result empty even though the code NF exists, yet the statement is
    // still parsed and its names resolved; that is what makes it usable as a check.
    EXPECT_TRUE(rows("SELECT * FROM ( " + base + ") X where ( \"CODIGO_ESPECIE\" = 'NF') and 1 = 0").empty());
    // The apostrophe in D'OESTE ends the text early and leaves the rest as stray words, so the
    // check has to raise an error.
    EXPECT_THROW(rows("SELECT * FROM ( " + base + ") X where ( \"DESCRICAO\" = 'D'OESTE') and 1 = 0"), db::Error);
    // By default SQLite may take an unknown name in double quotes for a piece of text and run the
    // statement. Oracle rejects it, and the check depends on that error to catch a wrong column.
    EXPECT_THROW(rows("SELECT * FROM ( " + base + ") X where ( \"NAO_EXISTE\" = 1) and 1 = 0"), db::Error);
    // A period on a date column, the dates written by TO_DATE with the / separator.
    std::string batches = Text(kBatchList);
    // The mask has hyphens where the dates have slashes, which Oracle accepts. The parameter sits
    // inside the wrapped query and still has to be bound. One sent batch is dated from 1 to 5 May.
    EXPECT_EQ(rows("SELECT * FROM ( " + batches +
                       ") X where ( \"DATA\" BETWEEN TO_DATE('01/05/2024', 'DD-MM-YYYY') AND "
                       "TO_DATE('05/05/2024', 'DD-MM-YYYY'))",
                   {{"SITUACAO", "E"}})
                  .size(),
              1u);
    // The next two days give nothing, so the period really compares dates; a filter that was
    // ignored would return the same batch again.
    EXPECT_TRUE(rows("SELECT * FROM ( " + batches +
                         ") X where ( \"DATA\" BETWEEN TO_DATE('06/05/2024', 'DD-MM-YYYY') AND "
                         "TO_DATE('07/05/2024', 'DD-MM-YYYY'))",
                     {{"SITUACAO", "E"}})
                    .empty());
}

// ---- Lookup dialogs ----------------------------------------------------------

TEST_F(SchemaStatements, SupplierAndTierLookUps)
{
    const char* const supplier[] = {"SELECT codigo_fornecedor \"Código\", razao_social AS \"Fornecedor\" ",
                                    "  FROM ORBEX_MAT.Fornecedor", " WHERE codigo_fornecedor like :wordsearch ",
                                    " AND situacao = 'A' "};
    std::vector<std::string> cols;
    // LIKE compares the numeric code as text, so 1% finds 1 and also 12.
    EXPECT_EQ(rows(Text(supplier), {{"wordsearch", "1%"}}, &cols),
              (std::vector<Row>{{"1", "Papelaria Central Ltda"}, {"12", "Energia Elétrica Paulista"}}));
    EXPECT_EQ(cols, (std::vector<std::string>{"Código", "Fornecedor"}));
    // The bare % matches each code, and the count of three shows that the inactive supplier 3 is
    // still held back by the SITUACAO condition.
    EXPECT_EQ(rows(Text(supplier), {{"wordsearch", "%"}}).size(), 3u);
    // The basic lookup's ordering rewrite.
    EXPECT_EQ(
        rows("SELECT codigo_fornecedor \"Código\", razao_social AS \"Fornecedor\"   FROM ORBEX_MAT.Fornecedor  where "
             "codigo_fornecedor like :wordsearch  AND situacao = 'A' order by \"Fornecedor\" DESC /* ORDER DESC */",
             {{"wordsearch", "%"}}),
        (std::vector<Row>{{"2", "Transportadora Rápida S.A."},
                          {"1", "Papelaria Central Ltda"},
                          {"12", "Energia Elétrica Paulista"}}));
    const char* const tier[] = {"SELECT ID_TIPO_ALCADA \"Código\", DESCRICAO AS \"Descrição\" ",
                                "  FROM ORBEX_GER.TIPO_ALCADA", " WHERE ID_TIPO_ALCADA like :wordsearch "};
    // cols still holds the supplier headings from before; the check after this one passes only if
    // they are replaced and not added to.
    EXPECT_EQ(rows(Text(tier), {{"wordsearch", "2%"}}, &cols), (std::vector<Row>{{"2", "GERÊNCIA FINANCEIRA"}}));
    EXPECT_EQ(cols, (std::vector<std::string>{"Código", "Descrição"}));
}

TEST_F(SchemaStatements, UserLookUpInTheMarkedQueryText)
{
    // Builds the list of users who can still be added to a species: those who are both database
    // users and employees, less those already linked to it. The species number is written into the
    // text, not bound.
    auto users = [](int species) {
        return "SELECT U.USERNAME \"Usuário\" FROM ALL_USERS U , ORBEX_RH.FUNCIONARIO F WHERE  U.USERNAME = F.USERNAME "
               "                                       AND NOT EXISTS (SELECT 1 FROM ORBEX_FIN.ESPECIE_TITULO_USUARIO "
               "E      "
               "WHERE E.USUARIO = U.USERNAME                            AND E.ID_ESPECIE_TITULO = " +
               std::to_string(species) + ")";
    };
    // Wraps a query with the two marker comments, which stay in the text even when their part is
    // empty. An empty part adds no line of its own; with no condition, the ORDER BY marker follows
    // directly on the WHERE marker's line.
    auto marked = [](const std::string& sql, const std::string& where, const std::string& order) {
        return "SELECT * FROM (\n" + sql + "\n)\n/* Clausula WHERE */\n" + where + (where.empty() ? "" : "\n") +
               "/* Clausula ORDER BY */" + (order.empty() ? "" : "\n" + order);
    };
    // JOAO and MARIA are already linked to species 2, so NOT EXISTS leaves CARLA alone.
    EXPECT_EQ(rows(marked(users(2), "", "ORDER BY \"Usuário\"")), (std::vector<Row>{{"CARLA"}}));
    EXPECT_EQ(rows(marked(users(1), "", "ORDER BY \"Usuário\"")), (std::vector<Row>{{"CARLA"}, {"MARIA"}}));
    // Both names contain AR, so the condition keeps both and the result shows that the order was
    // reversed.
    EXPECT_EQ(rows(marked(users(1), "WHERE Upper(\"Usuário\") LIKE '%AR%' ", "ORDER BY \"Usuário\" DESC")),
              (std::vector<Row>{{"MARIA"}, {"CARLA"}}));
    // LIKE tells capitals from small letters, so ma% does not find MARIA. It also covers the form
    // with a condition and no ordering.
    EXPECT_EQ(rows(marked(users(1), "WHERE \"Usuário\" LIKE 'ma%' ", "")), std::vector<Row>{});
}

TEST_F(SchemaStatements, MultiSelectLookUpWithActiveState)
{
    // SEL is a constant 0, the starting state of the selection column, and DECODE turns the status
    // letter into 1 for A and 0 for anything else, so that the outer query can filter on it.
    std::string s =
        "SELECT 0 SEL, CODIGO_FORNECEDOR, RAZAO_SOCIAL, DECODE(SITUACAO, 'A', 1, 0) ATIVO FROM ORBEX_MAT.FORNECEDOR";
    // The last condition stands after the ORDER BY marker. The marker is just a comment, so AND
    // ATIVO = 0 still continues the WHERE clause.
    std::string text = "SELECT T.*  FROM (\n" + s +
                       "\n) T \n/* Clausula WHERE */\nWHERE Upper(\"RAZAO_SOCIAL\") LIKE '%GR%' \n/* Clausula ORDER BY "
                       "*/\n AND ATIVO = 0 ";
    EXPECT_EQ(rows(text), (std::vector<Row>{{"0", "3", "Antiga Gráfica Ltda", "0"}}));
    text = "SELECT T.*  FROM (\n" + s +
           "\n) T \n/* Clausula WHERE */\nWHERE \"CODIGO_FORNECEDOR\" LIKE '1%' \n/* Clausula ORDER BY */\n AND ATIVO "
           "= 1 ";
    // Code 1% matches 1 and 12, and both are active, so this condition keeps what the one with 0
    // would have dropped.
    EXPECT_EQ(rows(text), (std::vector<Row>{{"0", "1", "Papelaria Central Ltda", "1"},
                                            {"0", "12", "Energia Elétrica Paulista", "1"}}));
}

// ---- Document species ----------------------------------------------------------

TEST_F(SchemaStatements, SpeciesMainQueryWithOuterJoins)
{
    std::vector<std::string> cols;
    auto r = rows(Text(kSpeciesQuery), {}, &cols);
    EXPECT_EQ(cols, (std::vector<std::string>{"SEQUENCIAL_ESPECIE_TITULO", "CODIGO_ESPECIE", "NECESSITA_APROVACAO",
                                              "ID_TIPO_ALCADA", "DESCRICAO", "CONTABILIZAR",
                                              "OBRIGATORIO_RATEIO_CUSTO_PAGAR", "CODIGO_FORNECEDOR", "REMESSA_BANCARIA",
                                              "RAZAO_SOCIAL", "Codigo_Tipo_Alcada", "Descricao_Tipo_Alcada",
                                              "DESCRICAO_NECESSITA_APROVACAO", "DESCRICAO_CONTABILIZAR",
                                              "DESCRICAO_REMESSA_BANCARIA", "DESCRICAO_RATEIO_CUSTO_PAGAR"}));
    // The query has no ORDER BY, so the rows are put in key order before they are compared by
    // position. The keys are text here and are compared as numbers, which would keep 10 after 9.
    std::sort(r.begin(), r.end(), [](const Row& a, const Row& b) { return std::stoi(a[0]) < std::stoi(b[0]); });
    ASSERT_EQ(r.size(), 5u);
    // DP has neither tier nor supplier. The outer joins keep its row and fill the three joined
    // columns with null, while the DECODEs still turn its flags into words.
    EXPECT_EQ(r[0], (Row{"1", "DP", "0", "<null>", "DUPLICATA", "1", "0", "<null>", "1", "<null>", "<null>", "<null>",
                         "Não", "Sim", "Sim", "Não"}));
    // NF has a tier but no supplier, which shows that the two outer joins work independently of
    // each other.
    EXPECT_EQ(r[1], (Row{"2", "NF", "1", "2", "NOTA FISCAL", "1", "1", "<null>", "0", "<null>", "2",
                         "GERÊNCIA FINANCEIRA", "Sim", "Sim", "Não", "Sim"}));
    // The opposite case: a supplier without a tier. Supplier 3 is the inactive one, and its name
    // still appears because this query does not look at the supplier's status.
    EXPECT_EQ(r[4], (Row{"5", "AD", "0", "<null>", "ADIANTAMENTO", "0", "0", "3", "0", "Antiga Gráfica Ltda", "<null>",
                         "<null>", "Não", "Não", "Não", "Não"}));
}

TEST_F(SchemaStatements, SpeciesUpdateObjectStatements)
{
    // Walks one record through its whole life: key from the sequence, insert, reread, update, a
    // refused duplicate and delete. Each step builds on the row left by the one before.
    std::string seq = rows("SELECT orbex_fin.sq_especie_titulo.NEXTVAL SEQUENCIAL FROM DUAL")[0][0];
    // The order matters to the test though not to the statements, which bind by name: further
    // down, entries 0, 1 and 4 are overwritten by position as key, code and description. The
    // supplier is a default Value, bound as null.
    Params values = {{"SEQUENCIAL_ESPECIE_TITULO", std::stod(seq)},
                     {"CODIGO_ESPECIE", "BL"},
                     {"NECESSITA_APROVACAO", "1"},
                     {"ID_TIPO_ALCADA", 1.0},
                     {"DESCRICAO", "BOLETO"},
                     {"CONTABILIZAR", "1"},
                     {"CODIGO_FORNECEDOR", db::Value()},
                     {"OBRIGATORIO_RATEIO_CUSTO_PAGAR", "0"},
                     {"REMESSA_BANCARIA", "1"}};
    EXPECT_EQ(Execute(*session, Text(kSpeciesInsert), values), 1);
    std::string reread =
        "SELECT * FROM ( " + Text(kSpeciesQuery) + "\n )\n WHERE SEQUENCIAL_ESPECIE_TITULO = :pChaveUnica";
    auto r = rows(reread, {{"pChaveUnica", std::stod(seq)}});
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0][1], "BL");
    // The inserted row has no tier text of its own. DIRETORIA comes from the join on tier 1, so
    // the bound 1.0 has to match the tier's key.
    EXPECT_EQ(r[0][11], "DIRETORIA");
    EXPECT_EQ(r[0][12], "Sim");

    Params changed = values;
    changed[4].second = "BOLETO BANCÁRIO";
    changed[1].second = "BB";
    changed.push_back({"OLD_SEQUENCIAL_ESPECIE_TITULO", std::stod(seq)});
    // The list still holds SEQUENCIAL_ESPECIE_TITULO, which the update does not name, so a surplus
    // parameter has to be accepted and ignored.
    EXPECT_EQ(Execute(*session, Text(kSpeciesModify), changed), 1);
    EXPECT_EQ(rows(reread, {{"pChaveUnica", std::stod(seq)}})[0][4], "BOLETO BANCÁRIO");

    // A second species with the same code breaks the unique key; the message is worded by the company.
    Params dup = values;
    // Key 99 is free, so the one clash left is the code DP, which species 1 already has.
    dup[0].second = 99.0;
    dup[1].second = "DP";
    try {
        Execute(*session, Text(kSpeciesInsert), dup);
        // Reached just if the duplicate was accepted. FAIL records the failure and leaves the
        // test, so the delete below does not run then.
        FAIL();
    } catch (const db::Error& e) {
        // The caught text is passed on exactly as the error gives it. This checks the two ends
        // together: what db::Error reports has to contain the wording that the function
        // recognizes.
        auto worded = rows("select orbex.pkg_erro.mensagem_erro(:1) mensagem from dual", {{"1", e.what()}});
        EXPECT_EQ(worded[0][0], "Registro já cadastrado. Verifique os dados informados.") << e.what();
    }
    // Also shows that the session still works after the refused insert and that the earlier row
    // outlived it.
    EXPECT_EQ(Execute(*session, Text(kSpeciesDelete), {{"OLD_SEQUENCIAL_ESPECIE_TITULO", std::stod(seq)}}), 1);
    EXPECT_TRUE(rows(reread, {{"pChaveUnica", std::stod(seq)}}).empty());
}

TEST_F(SchemaStatements, SpeciesUsers)
{
    const char* const query[] = {"SELECT E.*", "FROM ORBEX_FIN.ESPECIE_TITULO_USUARIO E",
                                 "WHERE E.ID_ESPECIE_TITULO = :SEQUENCIAL_ESPECIE_TITULO"};
    // The columns of E.* are the link's key, the species and the user. The statement's parameter
    // has the species key's name, not that of the column it is compared with.
    EXPECT_EQ(rows(Text(query), {{"SEQUENCIAL_ESPECIE_TITULO", 2.0}}),
              (std::vector<Row>{{"2", "2", "JOAO"}, {"3", "2", "MARIA"}}));
    std::string id = rows("SELECT ORBEX_FIN.SQ_ESPECIE_TITULO_USUARIO.NEXTVAL SEQUENCIAL FROM DUAL")[0][0];
    EXPECT_EQ(Execute(*session, Text(kUserInsert),
                      {{"ID_ESPECIE_TITULO_USUARIO", std::stod(id)}, {"ID_ESPECIE_TITULO", 2.0}, {"USUARIO", "CARLA"}}),
              1);
    EXPECT_EQ(rows(Text(query), {{"SEQUENCIAL_ESPECIE_TITULO", 2.0}}).size(), 3u);
    // Deletes by the link's own key: 2 is JOAO's row, while the species, also number 2, keeps its
    // other users.
    EXPECT_EQ(Execute(*session, Text(kUserDelete), {{"OLD_ID_ESPECIE_TITULO_USUARIO", 2.0}}), 1);
    // The new row carries the key drawn from the sequence, so the expected row uses id and not a
    // fixed number.
    EXPECT_EQ(rows(Text(query), {{"SEQUENCIAL_ESPECIE_TITULO", 2.0}}),
              (std::vector<Row>{{"3", "2", "MARIA"}, {id, "2", "CARLA"}}));
}

// ---- Custody files ---------------------------------------------------------------

TEST_F(SchemaStatements, CustodyItemsOfABatch)
{
    std::vector<std::string> cols;
    auto r = rows(Text(kItemQuery), {{"ID_CUSTODIA_CHEQUE", 815.0}}, &cols);
    EXPECT_EQ(cols, (std::vector<std::string>{"CODIGO_EMPRESA_CUSTODIA", "NUMERO_CONTA", "DIGITO",
                                              "CODIGO_FILIAL_CUSTODIA", "CODIGO_AGENCIA", "CODIGO_BARRA",
                                              "VALOR_CHEQUE", "DATA", "VENCIMENTO", "CODIGO_CLIENTE_EMITENTE", "CGC",
                                              "TIPO_PESSOA", "ID_CUSTODIA_CHEQUE", "ID_CUSTODIA_CHEQUE_ITEM",
                                              "SEQUENCIAL_LINHA", "TOTAL_LINHAS", "QTDE_REGISTROS", "VALOR_TOTAL"}));
    ASSERT_EQ(r.size(), 3u);
    // Line numbers follow the row order: 2, 3, 4.
    for (size_t i = 0; i < r.size(); ++i) EXPECT_EQ(r[i][14], std::to_string(i + 2));
    // The item query sets no order of its own, so after the line numbers were checked in the order
    // received, the rows are sorted by item key to be compared by position.
    std::sort(r.begin(), r.end(), [](const Row& a, const Row& b) { return std::stoi(a[13]) < std::stoi(b[13]); });
    // Which item got which line number depends on the order in which the rows came, so the number
    // is blanked out before the full comparison.
    for (Row& row : r) row[14] = "*";
    // The V in the format drops the decimal point and shifts by two places, giving 11 + 2 = 13
    // digits: 12000.00 becomes 0000001200000. The total adds up all three items, 1200000 + 61000 +
    // 32050 = 1293050, and is repeated on each row. TOTAL_LINHAS is the 3 items plus 2.
    EXPECT_EQ(r[0], (Row{"4711", "12345", "6", "1", "1234", "001307030180043215800000550012", "0000001200000",
                         "2024-05-03 00:00:00", "2024-08-10 00:00:00", "2", "01234567000195", "J", "815", "3", "*", "5",
                         "3", "0000001293050"}));
    // A check whose issuer is not a customer keeps its row, with the customer's columns null.
    EXPECT_EQ(r[1], (Row{"4711", "12345", "6", "1", "1234", "033227150180000125600070001235", "0000000061000",
                         "2024-05-07 00:00:00", "2024-06-30 00:00:00", "<null>", "<null>", "<null>", "815", "4", "*",
                         "5", "3", "0000001293050"}));
    EXPECT_EQ(r[2][6], "0000000032050");
    EXPECT_EQ(r[2][11], "F");
    // The window counts do not bring forth a row by themselves: a batch without items gives an
    // empty result, not one row with a count of 0.
    EXPECT_TRUE(rows(Text(kItemQuery), {{"ID_CUSTODIA_CHEQUE", 999.0}}).empty());
}

TEST_F(SchemaStatements, CustodyBatchList)
{
    // Adds a pending batch that has no items, the case for which the statement's NVL exists. Its
    // number is higher than the demo batches', so it has to come first.
    db.exec("INSERT INTO ORBEX_FIN.CUSTODIA_CHEQUE (ID_CUSTODIA_CHEQUE, CODIGO_EMPRESA, SEQUENCIAL_CONTA_CORRENTE, "
            "DATA, SITUACAO) "
            "VALUES (819, 1, 1, '2024-05-09 00:00:00', 'P')");
    std::vector<std::string> cols;
    auto pending = rows(Text(kBatchList), {{"SITUACAO", "P"}}, &cols);
    EXPECT_EQ(cols,
              (std::vector<std::string>{"ID_CUSTODIA_CHEQUE", "DATA", "SEQUENCIAL_CONTA_CORRENTE", "SITUACAO",
                                        "ARQUIVO", "DATA_ENVIO", "USUARIO_ENVIO", "CODIGO_BANCO", "CODIGO_AGENCIA",
                                        "NUMERO_CONTA", "CONTA", "REMESSA_CUSTODIA_CHEQUE", "EMPRESA", "VALOR_TOTAL"}));
    // Newest first; the batch on the inactive account is not listed; an empty batch totals 0.
    ASSERT_EQ(pending.size(), 3u);
    EXPECT_EQ(pending[0][0], "819");
    EXPECT_EQ(pending[0][13], "0");
    // The full row of a batch not yet sent: file, sending date and sending user are null, and the
    // total keeps both decimals.
    EXPECT_EQ(pending[1], (Row{"818", "2024-05-08 00:00:00", "2", "P", "<null>", "<null>", "<null>", "237", "4321",
                               "98765", "Beta - Bradesco Paulista", "S", "Comercial Beta S.A.", "4840.15"}));
    EXPECT_EQ(pending[2][0], "815");
    // The same batch totals 0000001293050 in the item query; here the plain number shows 12930.5,
    // without a trailing zero.
    EXPECT_EQ(pending[2][13], "12930.5");
    auto sent = rows(Text(kBatchList), {{"SITUACAO", "E"}});
    ASSERT_EQ(sent.size(), 1u);
    // The sending date has to keep its time of day, not just the date.
    EXPECT_EQ(sent[0][5], "2024-05-03 16:45:10");
    EXPECT_EQ(sent[0][13], "1820.5");
}

TEST_F(SchemaStatements, CustodyReturnList)
{
    // Takes a db::Value so that null, a number and a text can each be bound to the same parameter,
    // and returns just the keys in the order received.
    auto ids = [&](const db::Value& empresa) {
        std::vector<std::string> out;
        for (const Row& r : rows(Text(kReturnList), {{"EMPRESA", empresa}})) out.push_back(r[0]);
        return out;
    };
    // Null, 0 and the text 0 all have to mean no filter, and the newest return comes first. The
    // text form matters because DECODE has to find '0' equal to the number 0.
    EXPECT_EQ(ids(db::Value()), (std::vector<std::string>{"2", "1"}));
    EXPECT_EQ(ids(0.0), (std::vector<std::string>{"2", "1"}));
    EXPECT_EQ(ids(1.0), (std::vector<std::string>{"1"}));
    EXPECT_EQ(ids(2.0), (std::vector<std::string>{"2"}));
    EXPECT_EQ(ids("0"), (std::vector<std::string>{"2", "1"}));
    std::vector<std::string> cols;
    auto r = rows(Text(kReturnList), {{"EMPRESA", 1.0}}, &cols);
    EXPECT_EQ(cols, (std::vector<std::string>{"ID_CUSTODIA_CHEQUE_RETORNO", "SEQUENCIAL_CONTA_CORRENTE", "DATA",
                                              "USUARIO", "CODIGO_EMPRESA", "NOME_ARQUIVO", "CODIGO_BANCO", "NOME_BANCO",
                                              "CODIGO_AGENCIA", "NOME_AGENCIA", "NUMERO_CONTA", "NOME_CONTA"}));
    EXPECT_EQ(r[0], (Row{"1", "1", "2024-05-04 09:12:00", "ORBEX", "1", "CUST0503.RET", "237", "Bradesco", "1234",
                         "Bradesco Centro", "12345", "Alfa - Bradesco Centro"}));
}

// The first 53 characters of a return line for a CMC-7 code, as the bank lays them out.
std::string BankPiece(const std::string& code)
{
    // Takes the 30-character code apart in its stored order. The code has to have the full length:
    // a shorter one would give short pieces, or make substr throw once a start lies past the end.
    std::string bank = code.substr(0, 3), agency = code.substr(3, 4), c2 = code.substr(7, 1), comp = code.substr(8, 3),
                number = code.substr(11, 6), type = code.substr(17, 1), c1 = code.substr(18, 1),
                account = code.substr(19, 10), c3 = code.substr(29, 1);
    // Puts the pieces where kItemByCode looks for them, so that it can rebuild the same code. For
    // 341050090182003455700000987651 the line begins 018, 341, 0500, 9, 00, 0000098765, 7, 200345,
    // 1. The two zeros after the ninth-to-last piece of filler keep the account at position 14,
    // and the 19 zeros put the type at 51.
    std::string piece =
        comp + bank + agency + c2 + "00" + account + c1 + number + c3 + std::string(19, '0') + type + "00";
    return piece;
}

TEST_F(SchemaStatements, CustodyReturnLookUps)
{
    const char* byKey = "SELECT /*PRG #8804*/       ID_CUSTODIA_CHEQUE_ITEM  FROM ORBEX_FIN.CUSTODIA_CHEQUE_ITEM I "
                        "WHERE I.ID_CUSTODIA_CHEQUE_ITEM = :ID";
    // The key is bound as text, as it was read from the file, and has to match the numeric column.
    EXPECT_EQ(rows(byKey, {{"ID", "5"}}), (std::vector<Row>{{"5"}}));
    EXPECT_TRUE(rows(byKey, {{"ID", "999"}}).empty());

    std::string piece = BankPiece("341050090182003455700000987651"); // check 2, in items 2 and 5
    // 3+3+4+1+2+10+1+6+1+19+1+2 = 53. A wrong width in BankPiece would shift the later fields and
    // make the look-ups fail for a reason that is hard to see.
    ASSERT_EQ(piece.size(), 53u);
    std::vector<std::string> cols;
    // The check was put into custody twice, and MAX picks 5 over 2, the item with the highest key.
    EXPECT_EQ(rows(Text(kItemByCode), {{"CODIGO_BARRA_TXT", piece}}, &cols), (std::vector<Row>{{"5"}}));
    EXPECT_EQ(cols, std::vector<std::string>{"ID_CUSTODIA_CHEQUE_ITEM"});
    EXPECT_EQ(rows(Text(kItemByCode), {{"CODIGO_BARRA_TXT", BankPiece("237123460181000015200001234566")}}),
              (std::vector<Row>{{"1"}}));
    // An unknown code still gives one row, holding null. A caller therefore has to test the value
    // and cannot go by whether a row came back.
    EXPECT_EQ(rows(Text(kItemByCode), {{"CODIGO_BARRA_TXT", BankPiece("999999990189999995999999999999")}}),
              (std::vector<Row>{{"<null>"}}));

    const char* imported = "SELECT /*PRG #8804*/       COUNT(1) QUANTIDADE  FROM "
                           "ORBEX_FIN.CUSTODIA_CHEQUE_RETORNO_ITEM WHERE ID_CUSTODIA_CHEQUE_ITEM = :ID";
    // Item 1 already has a return record and item 5 has none. COUNT gives a row in both cases, so
    // the answer is the number itself.
    EXPECT_EQ(rows(imported, {{"ID", "1"}}), (std::vector<Row>{{"1"}}));
    EXPECT_EQ(rows(imported, {{"ID", "5"}}), (std::vector<Row>{{"0"}}));

    std::string next = rows("SELECT ORBEX_FIN.SQ_CUSTODIA_RETORNO_ITEM.NEXTVAL SEQUENCIAL FROM DUAL")[0][0];
    EXPECT_EQ(Execute(*session, Text(kReturnItemInsert),
                      {{"ID_CUSTODIA_RETORNO_ITEM", std::stod(next)},
                       {"ID_CUSTODIA_CHEQUE_RETORNO", 1.0},
                       {"ID_CUSTODIA_CHEQUE_ITEM", 5.0}}),
              1);
    // The same count for item 5 went from 0 to 1, so the insert is visible to the next query on
    // this session, which is how a line already imported is noticed.
    EXPECT_EQ(rows(imported, {{"ID", "5"}}), (std::vector<Row>{{"1"}}));
}

} // namespace
