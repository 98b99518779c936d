// Session-private tables on the embedded database: the host's session rows
// (ORBEX.ORBEX_SESSION) and the accounting inconsistency work tables
// (ORBEX_FIS.INCONSISTENCIA_PENDENTE, ORBEX_FIS.INCONSISTENCIA_CONTABILIZACAO)
// belong to the connection that wrote them, as Oracle's global temporary
// tables do; and the translation that sends their names to the connection's copy.
#include "platform/db/dialect/translator.h"
#include "platform/db/error.h"
#include "platform/db/sqlite/create.h"
#include "platform/db/sqlite/emitter.h"
#include "platform/db/sqlite/session.h"
#include "tests/support/testdb.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;
using orbex::test::Execute;
using orbex::test::QueryRows;
using orbex::test::Row;
using orbex::test::TempDatabase;
using orbex::test::TempDir;

namespace {

// One session-private table: a row to write, a query over what the
// connection sees, and a clean-up the system runs.
struct PrivateTable {
    // Label for failure messages; no SQL is built from it.
    const char* name;
    const char* insert; // :TAG marks the row
    const char* seen;   // the tags of the rows the connection sees, in order
    // Runs without parameters and must leave `seen` empty for the connection that ran it. The
    // session clean-up deletes by a name pattern, so its insert writes a name that begins with
    // *BDE*.
    const char* cleanUp;
};

// Entry 0 must stay ORBEX_SESSION, since the test of a database without the catalogue uses it by
// index. The pending-row insert writes the fixed id 1 and the current user, so running it twice in
// one connection without removing the first row would break the primary key.
const PrivateTable kTables[] = {
    {"ORBEX.ORBEX_SESSION", "insert into orbex.orbex_session (name, c_value, n_value) values ('*BDE*LANGUAGE', :TAG, 1)",
     "select c_value from orbex.orbex_session order by c_value",
     "delete orbex.orbex_session where name like '*BDE*%'"},
    {"ORBEX_FIS.INCONSISTENCIA_PENDENTE",
     "insert into orbex_fis.inconsistencia_pendente (id_inconsistencia_pendente, usuario, documento) "
     "values (1, user, :TAG)",
     "select documento from orbex_fis.inconsistencia_pendente order by documento",
     "BEGIN ORBEX_FIS.PKG_INCONSISTENCIA_CONTABIL.zera_inconsistencia; END;"},
    {"ORBEX_FIS.INCONSISTENCIA_CONTABILIZACAO",
     "insert into orbex_fis.inconsistencia_contabilizacao (codigo_empresa, documento) values (1, :TAG)",
     "select documento from orbex_fis.inconsistencia_contabilizacao order by documento",
     "BEGIN DELETE ORBEX_FIS.INCONSISTENCIA_CONTABILIZACAO; END;"},
};

// Expected result of a `seen` query: each tag becomes a one-column row. The tags must be given in
// ascending order, because the queries sort by them.
std::vector<Row> Tags(std::initializer_list<const char*> tags)
{
    std::vector<Row> rows;
    for (const char* t : tags) rows.push_back({t});
    return rows;
}

TEST(SessionPrivateTables, EachConnectionOnOneFolderSeesAndClearsOnlyItsOwnRows)
{
    TempDatabase db;
    for (const PrivateTable& t : kTables) {
        SCOPED_TRACE(t.name);
        // Both log in as the same user: the rows still belong to the connection.
        auto a = db.openSession("ORBEX");
        auto b = db.openSession("ORBEX");
        Execute(*a, t.insert, {{"TAG", "A"}});
        // Both rows are written before either connection reads. On a shared table each query would
        // return A and B, and the pending table would already refuse this insert, because both ids
        // and users are equal.
        Execute(*b, t.insert, {{"TAG", "B"}});
        EXPECT_EQ(QueryRows(*a, t.seen), Tags({"A"}));
        EXPECT_EQ(QueryRows(*b, t.seen), Tags({"B"}));

        Execute(*a, t.cleanUp);
        EXPECT_TRUE(QueryRows(*a, t.seen).empty());
        EXPECT_EQ(QueryRows(*b, t.seen), Tags({"B"}));
    }
}

TEST(SessionPrivateTables, RowsAreUndoneByRollbackKeptByCommitAndGoneWithTheConnection)
{
    TempDatabase db;
    for (const PrivateTable& t : kTables) {
        SCOPED_TRACE(t.name);
        auto a = db.openSession();
        a->startTransaction();
        Execute(*a, t.insert, {{"TAG", "desfeita"}});
        a->rollback();
        EXPECT_TRUE(QueryRows(*a, t.seen).empty());

        a->startTransaction();
        // The same insert again: for the pending table it repeats id 1, so it succeeds only if the
        // rollback really removed the first row.
        Execute(*a, t.insert, {{"TAG", "mantida"}});
        a->commit();
        EXPECT_EQ(QueryRows(*a, t.seen), Tags({"mantida"}));

        // Ends the connection before the next one opens. The row "mantida" was committed, yet
        // `next` must not see it: a commit keeps the rows for the life of the connection, not for
        // the database.
        a.reset();
        auto next = db.openSession();
        EXPECT_TRUE(QueryRows(*next, t.seen).empty());
    }
}

// Everything runs on one thread, so a cannot commit while a statement of b is waiting. A shared
// lock would therefore show up as an exception from b, not as a delay that ends well.
TEST(SessionPrivateTables, AConnectionNeverWaitsForAnotherConnectionsRows)
{
    TempDatabase db;
    auto a = db.openSession();
    auto b = db.openSession();
    // a holds its write transaction open on every private table...
    a->startTransaction();
    for (const PrivateTable& t : kTables) Execute(*a, t.insert, {{"TAG", "A"}});
    // ...while b writes, clears and commits its own (a shared table would be
    // locked by a: ORA-00054 after the busy timeout).
    b->startTransaction();
    for (const PrivateTable& t : kTables) {
        SCOPED_TRACE(t.name);
        EXPECT_NO_THROW(Execute(*b, t.insert, {{"TAG", "B"}}));
        EXPECT_NO_THROW(Execute(*b, t.cleanUp));
    }
    EXPECT_NO_THROW(b->commit());
    a->commit();
    for (const PrivateTable& t : kTables) EXPECT_EQ(QueryRows(*a, t.seen), Tags({"A"})) << t.name;
}

TEST(SessionPrivateTables, CopiesKeepTheDeclaredTypesChecksAndOwnerInErrors)
{
    TempDatabase db;
    auto s = db.openSession();
    // No row has been written yet, so the types and the size must come from the declaration and
    // not from a value. The size 100 is the same limit that the 101-character name below runs
    // into.
    auto cursor = s->execute("SELECT NAME, N_VALUE, D_VALUE FROM ORBEX.ORBEX_SESSION", {});
    ASSERT_EQ(cursor->columns().size(), 3u);
    EXPECT_EQ(cursor->columns()[0].type, db::FieldType::String);
    EXPECT_EQ(cursor->columns()[0].size, 100);
    EXPECT_EQ(cursor->columns()[1].type, db::FieldType::Float);
    EXPECT_EQ(cursor->columns()[2].type, db::FieldType::DateTime);
    cursor.reset();

    // Each pair is a failing statement and the start of its message. The long texts are one
    // character over the limit, 101 for 100 and 31 for 30. The messages must name the declared
    // owner, although the rows are kept in the connection's copy.
    const std::pair<std::string, std::string> cases[] = {
        {"insert into orbex.orbex_session (name, c_value) values (null, 'x')",
         "ORA-01400: cannot insert NULL into (\"ORBEX\".\"ORBEX_SESSION\".\"NAME\")"},
        {"insert into orbex.orbex_session (name) values ('" + std::string(101, 'n') + "')",
         "ORA-12899: value too large for column \"ORBEX\".\"ORBEX_SESSION\".\"NAME\" (maximum: 100)"},
        {"insert into orbex_fis.inconsistencia_pendente (id_inconsistencia_pendente, usuario) values (7, 'A')",
         "ORA-00001: unique constraint (ORBEX_FIS.INCONSISTENCIA_PENDENTE_PK) violated"},
        {"update orbex_fis.inconsistencia_pendente set usuario = null",
         "ORA-01407: cannot update (\"ORBEX_FIS\".\"INCONSISTENCIA_PENDENTE\".\"USUARIO\") to NULL"},
        {"insert into orbex_fis.inconsistencia_contabilizacao (especie) values ('" + std::string(31, 'e') + "')",
         "ORA-12899: value too large for column \"ORBEX_FIS\".\"INCONSISTENCIA_CONTABILIZACAO\".\"ESPECIE\" "
         "(maximum: 30)"},
    };
    // Two of the cases need this row: the duplicate insert repeats its id 7, and the update to
    // null needs a row to fail on, since an update that touches no row raises nothing.
    Execute(*s, "insert into orbex_fis.inconsistencia_pendente (id_inconsistencia_pendente, usuario) values (7, 'A')");
    for (const auto& [sql, message] : cases) {
        try {
            Execute(*s, sql);
            ADD_FAILURE() << "accepted: " << sql;
        } catch (const db::Error& e) {
            // rfind from position 0 can match only at the very start, so this is a prefix test;
            // the engine may add text after the expected message.
            EXPECT_EQ(std::string(e.what()).rfind(message, 0), 0u) << e.what();
        }
    }
}

TEST(SessionPrivateTables, TheDatabaseRecordsTheDeclarationsInsteadOfSharedTables)
{
    TempDatabase db(TempDatabase::Content::Schema);
    EXPECT_EQ(db.scalar("SELECT GROUP_CONCAT(OWNER || '.' || TABLE_NAME) FROM "
                        "(SELECT * FROM ORBEX.DB_TEMPORARY_TABLE ORDER BY OWNER, TABLE_NAME)"),
              "ORBEX.ORBEX_SESSION,ORBEX_FIS.INCONSISTENCIA_CONTABILIZACAO,ORBEX_FIS.INCONSISTENCIA_PENDENTE");
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM ORBEX.sqlite_master WHERE name = 'ORBEX_SESSION'"), "0");
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM ORBEX_FIS.sqlite_master WHERE name LIKE 'INCONSISTENCIA%'"), "0");
}

// Writes `text` as a script and creates a database in a new folder from it.
void CreateFrom(const TempDir& dir, const std::string& folder, const std::string& text)
{
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // script before CreateDatabase reads it. Each call overwrites the script of the call before.
    std::ofstream(dir.path() + "/script.sql") << text;
    db::sqlite::CreateDatabase(folder, {dir.path() + "/script.sql"});
}

// Tables that the scripts here start with. DB_TEMPORARY_TABLE is not among them, so a script made
// from these alone yields a database without a catalogue of private tables.
const char* const kCatalogues =
    "CREATE TABLE ORBEX.DB_SESSION_INIT (SEQ NUMBER(9,0) PRIMARY KEY, STATEMENT_TEXT CLOB NOT NULL);\n"
    "CREATE TABLE ORBEX.DB_ROUTINE (OWNER VARCHAR2(30), PACKAGE_NAME VARCHAR2(30), ROUTINE_NAME VARCHAR2(30),\n"
    "  ROUTINE_KIND VARCHAR2(9), PARAMETER_NAMES VARCHAR2(400), BODY CLOB);\n";

// The key is owner plus table name, so it would accept ORBEX_GER.T beside ORBEX_RH.T. The refusal
// of that pair in the next test has to come from a separate check: the copies are addressed as
// TEMP.T, without the owner, and would collide.
const char* const kTemporaryCatalogue =
    "CREATE TABLE ORBEX.DB_TEMPORARY_TABLE (OWNER VARCHAR2(30) NOT NULL, TABLE_NAME VARCHAR2(30) NOT NULL,\n"
    "  DEFINITION CLOB NOT NULL, PRIMARY KEY (OWNER, TABLE_NAME));\n";

TEST(SessionPrivateTables, DeclarationsAreCheckedWhenTheDatabaseIsCreated)
{
    TempDir dir;
    // Leaving out the ON COMMIT clause is refused like DELETE ROWS, which is Oracle's default. A
    // table needs an owner, and NINGUEM is not accepted as one. The comma after NOT NULL leaves an
    // empty column definition.
    const std::pair<std::string, std::string> refused[] = {
        {"CREATE GLOBAL TEMPORARY TABLE ORBEX_GER.T (A VARCHAR2(3)) ON COMMIT DELETE ROWS;",
         "must be declared ON COMMIT PRESERVE ROWS"},
        {"CREATE GLOBAL TEMPORARY TABLE ORBEX_GER.T (A VARCHAR2(3));", "must be declared ON COMMIT PRESERVE ROWS"},
        {"create global temporary table T (A VARCHAR2(3)) on commit preserve rows;", "named OWNER.NAME"},
        {"CREATE GLOBAL TEMPORARY TABLE NINGUEM.T (A VARCHAR2(3)) ON COMMIT PRESERVE ROWS;", "named OWNER.NAME"},
        {"CREATE GLOBAL TEMPORARY TABLE ORBEX_GER.T (A VARCHAR2(3) NOT NULL,) ON COMMIT PRESERVE ROWS;", "syntax"},
        {"CREATE GLOBAL TEMPORARY TABLE ORBEX_GER.T (A VARCHAR2(3)) ON COMMIT PRESERVE ROWS;\n"
         "CREATE GLOBAL TEMPORARY TABLE ORBEX_RH.T (B VARCHAR2(3)) ON COMMIT PRESERVE ROWS;",
         "already declared for ORBEX_GER"},
    };
    int n = 0;
    for (const auto& [declaration, message] : refused) {
        SCOPED_TRACE(declaration);
        const std::string folder = dir.path() + "/db" + std::to_string(++n);
        try {
            CreateFrom(dir, folder, std::string(kCatalogues) + kTemporaryCatalogue + "-- declarations\n" + declaration);
            ADD_FAILURE() << "created";
        } catch (const db::Error& e) {
            const std::string m = e.what();
            EXPECT_NE(m.find("script.sql, statement at line"), std::string::npos) << m;
            EXPECT_NE(m.find(message), std::string::npos) << m;
        }
        // A refused script must leave no half-made database behind.
        EXPECT_FALSE(fs::exists(folder));
    }

    // Blanks, comments and quotes inside the declaration are its own.
    const std::string folder = dir.path() + "/ok";
    // The default 'a;)' and the comment hold a semicolon and closing parentheses that end nothing,
    // so a scan for the first one would cut the declaration short. DEPOIS follows it to show that
    // reading resumes at the right place.
    CreateFrom(dir, folder,
               std::string(kCatalogues) + kTemporaryCatalogue +
                   "create  global\n temporary table orbex_ger.nota -- the work rows\n"
                   "( texto VARCHAR2(5) DEFAULT 'a;)' /* ) */, \"VALOR\" NUMBER(5,2) )\n"
                   "  on commit preserve rows ;\nCREATE TABLE ORBEX_GER.DEPOIS (X NUMBER(9,0));\n");
    auto s = db::Session::open({"PATH=" + folder, "USER NAME=ORBEX"});
    Execute(*s, "insert into orbex_ger.nota (valor) values (1.5)");
    EXPECT_EQ(QueryRows(*s, "select texto, valor from orbex_ger.nota"), (std::vector<Row>{{"a;)", "1.5"}}));
    // NUMBER(5,2) leaves three digits before the decimal point, so 999.99 is the largest value and
    // 1000 must be refused.
    EXPECT_THROW(Execute(*s, "insert into orbex_ger.nota (valor) values (1000)"), db::Error);
    EXPECT_EQ(QueryRows(*s, "select count(*) from orbex_ger.depois"), (std::vector<Row>{{"0"}}));
}

TEST(SessionPrivateTables, ADatabaseWithoutTheCatalogueKeepsItsSharedTable)
{
    // A database created before the tables were declared private.
    TempDir dir;
    const std::string folder = dir.path() + "/antigo";
    CreateFrom(dir, folder,
               std::string(kCatalogues) +
                   "CREATE TABLE ORBEX.ORBEX_SESSION (NAME VARCHAR2(100) NOT NULL, C_VALUE VARCHAR2(4000),\n"
                   "  N_VALUE NUMBER(15,0), D_VALUE DATE);\n");
    auto a = db::Session::open({"PATH=" + folder, "USER NAME=ORBEX"});
    auto b = db::Session::open({"PATH=" + folder, "USER NAME=ORBEX"});
    Execute(*a, kTables[0].insert, {{"TAG", "A"}});
    EXPECT_EQ(QueryRows(*b, kTables[0].seen), Tags({"A"}));
}

// ---- Translation ------------------------------------------------------------

TEST(SessionPrivateTableNames, TranslationSendsEveryReferenceToTheConnectionsCopy)
{
    using namespace db::dialect;
    // Stands in for the routine catalogue with two routines of ORBEX_FIS.PKG_T. Their bodies name
    // the tables by owner, so the expected results show that redirection also reaches text that
    // comes from a routine.
    const RoutineLookup routines = [](const std::string& owner, const std::string& package,
                                      const std::string& name) -> std::optional<Routine> {
        if (owner != "ORBEX_FIS" || package != "PKG_T") return std::nullopt;
        Routine r;
        r.owner = owner;
        r.package = package;
        r.name = name;
        if (name == "LIMPA") {
            r.kind = Routine::Kind::Procedure;
            r.body = "DELETE FROM ORBEX_FIS.INCONSISTENCIA_PENDENTE WHERE USUARIO = USER";
            return r;
        }
        if (name == "CONTA") {
            r.kind = Routine::Kind::Function;
            r.body = "SELECT COUNT(*) FROM ORBEX.ORBEX_SESSION";
            return r;
        }
        return std::nullopt;
    };
    // Answers with the schema that takes the owner's place, or nullopt to leave the name alone. It
    // compares upper-case names, so the lower-case references in the cases must reach it already
    // folded. Owner and table both count: ORBEX_GER.ORBEX_SESSION stays as written.
    const TableLookup tables = [](const std::string& owner, const std::string& table) -> std::optional<std::string> {
        if ((owner == "ORBEX" && table == "ORBEX_SESSION") ||
            (owner == "ORBEX_FIS" && table == "INCONSISTENCIA_PENDENTE"))
            return std::string("TEMP");
        return std::nullopt;
    };
    // Each SQL text is paired with the statements it must become, in order. Aliases such as S keep
    // their name, quotes stay on the table, a block gives one step for each statement, and the
    // call of CONTA turns into a subquery over TEMP.ORBEX_SESSION.
    const std::pair<const char*, std::vector<std::string>> cases[] = {
        {"delete orbex.orbex_session where name like '*BDE*%'",
         {"DELETE FROM TEMP.ORBEX_SESSION WHERE NAME LIKE '*BDE*%'"}},
        {"select orbex.orbex_session.name, s.c_value from orbex.orbex_session s, orbex_fin.banco b",
         {"SELECT TEMP.ORBEX_SESSION.NAME, S.C_VALUE FROM TEMP.ORBEX_SESSION S, ORBEX_FIN.BANCO B"}},
        {"select \"ORBEX\".\"ORBEX_SESSION\".name from \"ORBEX\".\"ORBEX_SESSION\"",
         {"SELECT TEMP.\"ORBEX_SESSION\".NAME FROM TEMP.\"ORBEX_SESSION\""}},
        {"select x from orbex_ger.orbex_session where exists (select 1 from orbex.orbex_session)",
         {"SELECT X FROM ORBEX_GER.ORBEX_SESSION WHERE EXISTS (SELECT 1 AS \"1\" FROM TEMP.ORBEX_SESSION)"}},
        {"BEGIN ORBEX_FIS.PKG_T.LIMPA; DELETE ORBEX.ORBEX_SESSION; END;",
         {"DELETE FROM TEMP.INCONSISTENCIA_PENDENTE WHERE USUARIO = ORBEX_USER()", "DELETE FROM TEMP.ORBEX_SESSION"}},
        {"select orbex_fis.pkg_t.conta n from dual",
         {"SELECT (SELECT COUNT(*) AS \"COUNT(*)\" FROM TEMP.ORBEX_SESSION) N FROM DUAL"}},
    };
    for (const auto& [sql, expected] : cases) {
        SCOPED_TRACE(sql);
        std::vector<std::string> steps;
        for (const Step& s : Translate(sql, db::sqlite::Dialect(), routines, {}, tables).steps) steps.push_back(s.sql);
        EXPECT_EQ(steps, expected);
        // A connection without private tables keeps the names as written (no plan is shared).
        for (const Step& s : Translate(sql, db::sqlite::Dialect(), routines).steps)
            EXPECT_EQ(s.sql.find("TEMP."), std::string::npos) << s.sql;
    }
}

} // namespace
