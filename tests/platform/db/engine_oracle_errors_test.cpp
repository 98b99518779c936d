// The embedded backend fails as Oracle does: declared keys, column lengths
// and precisions hold on every connection, errors carry Oracle's code and
// wording first and SQLite's text after it, and the demo database's message
// table turns each into the company's wording (what the error dialog shows).
// One row per case, each run in a transaction that is rolled back.
#include "tests/support/testdb.h"

#include "platform/db/error.h"

#include <gtest/gtest.h>

#include <string>

using orbex::test::QueryRows;
using orbex::test::TempDatabase;

namespace {

// One statement and what must come of it. AsOracleFails runs it and takes either the success path
// or the error path, depending on whether oracle is null.
struct Case {
    // Also becomes the test's name, with each character other than a letter or digit turned into
    // an underscore, so names must still differ after that. One skip on the server looks for a
    // case by the start of this text.
    const char* name;
    // A std::string because some statements are put together from parts, such as the texts of 60
    // and 61 characters.
    std::string sql;
    // When set, it must begin with "ORA-", five digits and a colon: the test cuts the expected
    // code out of characters 4 to 8, and on the server compares the first ten characters alone.
    const char* oracle;   // expected start of the message; nullptr: the statement succeeds
    // Null skips the check of the wording, as for the SQRT case, which expects an Oracle error but
    // gives no wording for it.
    const char* friendly; // the message table's wording for it
    // Rows the statement must report as changed. It is compared only when the statement is
    // expected to succeed.
    long long changed = 1;
};

// One character more than the VARCHAR2(60) it is written to. It must stay above kCases: objects in
// one source file are initialised in order, and the table copies this text while it is being
// built.
const std::string kLongText(61, 'X');

// The statements count on the demo database's rows, such as keys 1, 2 and 3 of ESPECIE_TITULO
// existing and 99 being free. Several cases insert the same key 99, which works because each one
// is rolled back.
const Case kCases[] = {
    // Unique keys, named after the index or, when declared without a name, after the table.
    {"duplicate species code",
     "INSERT INTO ORBEX_FIN.ESPECIE_TITULO (SEQUENCIAL_ESPECIE_TITULO, CODIGO_ESPECIE) VALUES (99, 'DP')",
     "ORA-00001: unique constraint (ORBEX_FIN.ESPECIE_TITULO_CODIGO) violated [UNIQUE constraint failed:",
     "Registro já cadastrado. Verifique os dados informados."},
    {"duplicate primary key",
     "INSERT INTO ORBEX_FIN.ESPECIE_TITULO (SEQUENCIAL_ESPECIE_TITULO, CODIGO_ESPECIE) VALUES (1, 'ZZ')",
     "ORA-00001: unique constraint (ORBEX_FIN.ESPECIE_TITULO_PK) violated",
     "Registro já cadastrado. Verifique os dados informados."},
    // Mandatory columns.
    {"insert without a mandatory column",
     "INSERT INTO ORBEX_FIN.ESPECIE_TITULO (SEQUENCIAL_ESPECIE_TITULO, CODIGO_ESPECIE) VALUES (99, NULL)",
     "ORA-01400: cannot insert NULL into (\"ORBEX_FIN\".\"ESPECIE_TITULO\".\"CODIGO_ESPECIE\")",
     "Existem campos obrigatórios que não foram preenchidos."},
    {"update to null", "UPDATE ORBEX_FIN.BANCO SET NOME = NULL WHERE CODIGO_BANCO = 1",
     "ORA-01407: cannot update (\"ORBEX_FIN\".\"BANCO\".\"NOME\") to NULL",
     "Existem campos obrigatórios que não foram preenchidos."},
    // Foreign keys within one schema file.
    {"child without its parent",
     "INSERT INTO ORBEX_FIN.ESPECIE_TITULO_USUARIO (ID_ESPECIE_TITULO_USUARIO, ID_ESPECIE_TITULO, USUARIO) "
     "VALUES (99, 999, 'JOAO')",
     "ORA-02291: integrity constraint (ORBEX_FIN.ESPECIE_TITULO_USUARIO_ID_ESPECIE_TITULO_FK) violated - parent key "
     "not found",
     "O código informado não existe no cadastro relacionado. Verifique os dados informados."},
    {"species that still has authorised users",
     "DELETE FROM ORBEX_FIN.ESPECIE_TITULO WHERE SEQUENCIAL_ESPECIE_TITULO = 2",
     "ORA-02292: integrity constraint (ORBEX_FIN.ESPECIE_TITULO_USUARIO_ID_ESPECIE_TITULO_FK) violated - child "
     "record found",
     "Este registro está sendo utilizado e não pode ser alterado ou excluído."},
    {"delete without FROM of a bank with agencies", "DELETE ORBEX_FIN.BANCO WHERE CODIGO_BANCO = 237",
     "ORA-02292: integrity constraint (ORBEX_FIN.AGENCIA_CODIGO_BANCO_FK) violated - child record found",
     "Este registro está sendo utilizado e não pode ser alterado ou excluído."},
    {"child moved to a missing parent", "UPDATE ORBEX_FIN.AGENCIA SET CODIGO_BANCO = 999 WHERE SEQUENCIAL_AGENCIA = 1",
     "ORA-02291: integrity constraint (ORBEX_FIN.AGENCIA_CODIGO_BANCO_FK) violated - parent key not found",
     "O código informado não existe no cadastro relacionado. Verifique os dados informados."},
    // Foreign keys across schema files (temporary triggers of each connection).
    {"species with a missing approval level",
     "UPDATE ORBEX_FIN.ESPECIE_TITULO SET ID_TIPO_ALCADA = 99 WHERE SEQUENCIAL_ESPECIE_TITULO = 1",
     "ORA-02291: integrity constraint (ORBEX_FIN.ESPECIE_TITULO_ID_TIPO_ALCADA_FK) violated - parent key not found",
     "O código informado não existe no cadastro relacionado. Verifique os dados informados."},
    {"species with a missing supplier",
     "INSERT INTO ORBEX_FIN.ESPECIE_TITULO (SEQUENCIAL_ESPECIE_TITULO, CODIGO_ESPECIE, CODIGO_FORNECEDOR) "
     "VALUES (99, 'ZZ', 777)",
     "ORA-02291: integrity constraint (ORBEX_FIN.ESPECIE_TITULO_CODIGO_FORNECEDOR_FK) violated - parent key not "
     "found",
     "O código informado não existe no cadastro relacionado. Verifique os dados informados."},
    {"supplier named by a species", "DELETE FROM ORBEX_MAT.FORNECEDOR WHERE CODIGO_FORNECEDOR = 12",
     "ORA-02292: integrity constraint (ORBEX_FIN.ESPECIE_TITULO_CODIGO_FORNECEDOR_FK) violated - child record found",
     "Este registro está sendo utilizado e não pode ser alterado ou excluído."},
    {"approval level key changed under a species",
     "UPDATE ORBEX_GER.TIPO_ALCADA SET ID_TIPO_ALCADA = 9 WHERE ID_TIPO_ALCADA = 2",
     "ORA-02292: integrity constraint (ORBEX_FIN.ESPECIE_TITULO_ID_TIPO_ALCADA_FK) violated - child record found",
     "Este registro está sendo utilizado e não pode ser alterado ou excluído."},
    // Declared lengths and precisions.
    {"text longer than VARCHAR2(60)",
     "UPDATE ORBEX_FIN.ESPECIE_TITULO SET DESCRICAO = '" + kLongText + "' WHERE SEQUENCIAL_ESPECIE_TITULO = 1",
     "ORA-12899: value too large for column \"ORBEX_FIN\".\"ESPECIE_TITULO\".\"DESCRICAO\" (maximum: 60)",
     "O texto informado é maior do que o campo permite."},
    {"code longer than VARCHAR2(5)",
     "INSERT INTO ORBEX_FIN.ESPECIE_TITULO (SEQUENCIAL_ESPECIE_TITULO, CODIGO_ESPECIE) VALUES (99, 'ABCDEF')",
     "ORA-12899: value too large for column \"ORBEX_FIN\".\"ESPECIE_TITULO\".\"CODIGO_ESPECIE\" (maximum: 5)",
     "O texto informado é maior do que o campo permite."},
    {"too many digits for NUMBER(15,2)",
     "UPDATE ORBEX_FIN.CHEQUE_PRE SET VALOR = 10000000000000 WHERE SEQUENCIAL_CHEQUE_PRE = 1",
     "ORA-01438: value larger than specified precision allowed for this column",
     "O valor informado é maior do que o campo permite."},
    {"check constraint", "UPDATE ORBEX_FIN.ESPECIE_TITULO SET CONTABILIZAR = '7' WHERE SEQUENCIAL_ESPECIE_TITULO = 1",
     "ORA-02290: check constraint (ORBEX_FIN.ESPECIE_TITULO_CK) violated", "Valor inválido para o campo."},
    // Statements on objects that do not exist.
    {"missing table", "SELECT * FROM ORBEX_FIN.NAO_EXISTE", "ORA-00942: table or view does not exist [no such table",
     "Tabela ou visão inexistente no banco de dados. Contate o suporte."},
    {"missing column", "SELECT NAO_EXISTE FROM ORBEX_FIN.BANCO", "ORA-00904: \"NAO_EXISTE\": invalid identifier",
     "Campo inexistente no banco de dados. Contate o suporte."},
    // An error the Oracle built-ins raise in Oracle's form stays as it is.
    {"division by zero", "SELECT 1 / 0 FROM DUAL", "ORA-01476: divisor is equal to zero",
     "Divisão por zero. Verifique os valores informados."},
    {"scalar sub-query with two rows", "SELECT (SELECT CODIGO_BANCO FROM ORBEX_FIN.BANCO) FROM DUAL",
     "ORA-01427: single-row subquery returns more than one row",
     "A consulta encontrou mais de um registro onde se esperava apenas um."},
    {"text that is not a number", "SELECT TO_NUMBER('abc') FROM DUAL", "ORA-01722: invalid number",
     "Número inválido. Verifique os valores informados."},
    {"built-in's own Oracle error", "SELECT SQRT(-1) FROM DUAL", "ORA-01428: argument '-1' is out of range", nullptr},
    // What the limits allow still goes in.
    {"text of exactly 60 characters",
     "UPDATE ORBEX_FIN.ESPECIE_TITULO SET DESCRICAO = '" + std::string(60, 'Y') +
         "' WHERE SEQUENCIAL_ESPECIE_TITULO = 1",
     nullptr, nullptr},
    {"largest NUMBER(15,2)", "UPDATE ORBEX_FIN.CHEQUE_PRE SET VALOR = 9999999999999.99 WHERE SEQUENCIAL_CHEQUE_PRE = 1",
     nullptr, nullptr},
    {"species with an existing supplier and level",
     "INSERT INTO ORBEX_FIN.ESPECIE_TITULO (SEQUENCIAL_ESPECIE_TITULO, CODIGO_ESPECIE, CODIGO_FORNECEDOR, "
     "ID_TIPO_ALCADA) VALUES (99, 'ZZ', 1, 1)",
     nullptr, nullptr},
    {"species without users or children", "DELETE FROM ORBEX_FIN.ESPECIE_TITULO WHERE SEQUENCIAL_ESPECIE_TITULO = 3",
     nullptr, nullptr},
    {"whole-number code wider than declared (not held to NUMBER(3,0))",
     "UPDATE ORBEX_FIN.BANCO SET CODIGO_BANCO = 1000 WHERE CODIGO_BANCO = 33", nullptr, nullptr},
    {"approval level nobody names", "DELETE FROM ORBEX_GER.TIPO_ALCADA WHERE ID_TIPO_ALCADA = 1", nullptr, nullptr},
};

// All cases share one demo database, created before the first and deleted after the last. This
// holds together only as long as no case leaves a change behind, so every statement runs between
// startTransaction() and rollback().
class OracleErrors : public ::testing::TestWithParam<Case> {
protected:
    // Runs once for the suite, not once for each case. The pointer is static because gtest builds
    // a new fixture object for every case.
    static void SetUpTestSuite() { db_ = new TempDatabase(TempDatabase::Content::Demo); }
    static void TearDownTestSuite()
    {
        delete db_;
        db_ = nullptr;
    }
    static TempDatabase* db_;
};

TempDatabase* OracleErrors::db_ = nullptr;

// Runs the statement, keeps its result or its error, rolls back, and only then compares. An
// expected error is checked three times: its text, its number, and the wording that
// pkg_erro.mensagem_erro returns for the text. That last query runs on the same session, after the
// rollback.
TEST_P(OracleErrors, AsOracleFails)
{
    const Case& c = GetParam();
    // rfind(text, 0) == 0 means "starts with", as in the checks below. The case is found by its
    // name, so renaming it in kCases would end the skip without any notice.
    if (orbex::test::OnServer() && std::string(c.name).rfind("whole-number code wider", 0) == 0)
        GTEST_SKIP() << "the server holds NUMBER(3,0) to three digits, as Oracle does";
    auto session = db_->openSession("JOAO");
    session->startTransaction();
    // These starting values stand for "no error" and "no result". If a statement that should fail
    // succeeds, the message stays empty and the code stays -1, so the checks below fail as they
    // should.
    std::string message;
    int code = -1;
    long long changed = -1;
    try {
        changed = session->run(c.sql, {});
    } catch (const db::Error& e) {
        // Copied because the exception is gone after this block, while the message is still needed
        // for the comparisons and as the argument of the wording query.
        message = e.what();
        code = e.oracleCode();
    }
    // Placed before the checks and reached on both paths, so neither a failed check nor the early
    // return below can leave the shared database changed for the next case.
    session->rollback();
    // Success is expected. Comparing the message with an empty text, instead of testing a flag,
    // prints the unexpected error when there is one.
    if (!c.oracle) {
        EXPECT_EQ(message, "");
        EXPECT_EQ(changed, c.changed);
        return;
    }
    // On the server only the number is compared: the first ten characters, for example
    // "ORA-00001:". The embedded backend must match the whole expected start, constraint and
    // column names included; SQLite's own text may follow, which is why this is not a test for
    // equality.
    if (orbex::test::OnServer()) {
        // The server names what failed in its own words after Oracle's code.
        EXPECT_EQ(message.rfind(std::string(c.oracle).substr(0, 10), 0), 0u) << message;
    } else {
        EXPECT_EQ(message.rfind(c.oracle, 0), 0u) << message;
    }
    // The error carries Oracle's number itself, for callers to decide on.
    EXPECT_EQ(code, std::stoi(std::string(c.oracle).substr(4, 5))) << message;
    // Leaves before the wording query when the case names none.
    if (!c.friendly) return;
    // The error dialog's wording for it.
    auto worded = QueryRows(*session, "select orbex.pkg_erro.mensagem_erro(:1) mensagem from dual", {{"1", message}});
    // ASSERT, not EXPECT: without a row, reading worded[0][0] below would go past the end of the
    // vector.
    ASSERT_EQ(worded.size(), 1u);
    EXPECT_EQ(worded[0][0], c.friendly) << message;
}

// gtest accepts only letters, digits and underscores in a parameter's name, and the names must be
// unique. "update to null" becomes "update_to_null", and "VARCHAR2(60)" ends as "VARCHAR2_60_".
INSTANTIATE_TEST_SUITE_P(Demo, OracleErrors, ::testing::ValuesIn(kCases), [](const auto& info) {
    std::string n;
    // The cast matters for bytes above 127: where char is signed they are negative, and passing a
    // negative value to isalnum() is undefined.
    for (char ch : std::string(info.param.name)) n += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
    return n;
});

// Looks at the part after Oracle's wording: SQLite's own text in brackets, and its result code in
// nativeCode(). It uses a database of its own, so the insert needs no rollback.
TEST(OracleErrorsNative, KeepTheBackendsTextAndCode)
{
    if (orbex::test::OnServer()) GTEST_SKIP() << "asserts SQLite's own message and code";
    TempDatabase tdb;
    auto session = tdb.openSession();
    try {
        // Bank code 1 is already taken, so the insert breaks the table's primary key.
        session->run("INSERT INTO ORBEX_FIN.BANCO (CODIGO_BANCO, NOME) VALUES (1, 'Outro')", {});
        FAIL();
    } catch (const db::Error& e) {
        std::string m = e.what();
        // SQLite names the table without its schema, so the bracketed text says BANCO.CODIGO_BANCO
        // and not ORBEX_FIN.BANCO.
        EXPECT_NE(m.find("[UNIQUE constraint failed: BANCO.CODIGO_BANCO]"), std::string::npos) << m;
        // This is the extended result code, which tells a primary key from other constraints: 19
        // (SQLITE_CONSTRAINT) + 6 * 256 = 1555. The basic code alone would be 19.
        EXPECT_EQ(e.nativeCode(), 1555); // SQLITE_CONSTRAINT_PRIMARYKEY
    }
}

} // namespace

// Oracle's number of an error is read once, where the error is made: the
// first "ORA-" and five digits of its message, after any context before it.
TEST(OracleErrorsCode, IsTheFirstOracleNumberInTheMessage)
{
    // Local to this test, and hides the Case used by the table above.
    struct Case {
        const char* message;
        int code;
    };
    // The first match counts: the message with ORA-00604 outside and ORA-00054 in brackets gives
    // 604. A match needs five digits, so "ORA-1722" is passed over and the search goes on to
    // ORA-01722, while "ORA-0005" alone gives 0. Other prefixes, such as PLS-, give 0 as well.
    const Case cases[] = {
        {"ORA-00054: resource busy (sequence ORBEX_FIN.SQ_X)", 54},
        {"Opening ORBEX_FIN.BANCO: ORA-01115: IO error reading block from file", 1115},
        {"ORA-00604: error occurred at recursive SQL level 1 (ORA-00054: resource busy)", 604},
        {"ORA-03113: end-of-file on communication channel (server closed the connection)", 3113},
        {"ORA-1722 is not a code, ORA-01722: invalid number", 1722},
        {"SQL error: missing condition around AND", 0},
        {"PLS-00103: missing ';' before END in an anonymous block", 0},
        {"ORA-0005", 0},
        {"", 0},
    };
    for (const Case& c : cases) {
        // Built from the message alone, so the number can only come from its text; 0 means that it
        // holds none.
        EXPECT_EQ(db::Error(c.message).oracleCode(), c.code) << c.message;
        // The second argument is the backend's own code. It is kept apart and does not alter the
        // text, even when the message is empty.
        EXPECT_STREQ(db::Error(c.message, 5).what(), c.message);
        EXPECT_EQ(db::Error(c.message, 5).nativeCode(), 5);
    }
}
