// Creating the host's database: the folder of schema files, the refusal of a
// folder that holds one, a failing script that leaves nothing behind, the
// field types the declarations give, and the demo data's own rules (valid
// CMC-7 codes, tax numbers of the right length, a BMP logo).
#include "platform/db/error.h"
#include "platform/db/sqlite/create.h"
#include "platform/db/sqlite/sqlite_support.h"
#include "tests/support/testdb.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;
using orbex::test::QueryRows;
using orbex::test::Row;
using orbex::test::TempDatabase;
using orbex::test::TempDir;

namespace {

TEST(SchemaCreate, MakesOneFilePerSchemaAndRefusesAnExistingDatabase)
{
    TempDir dir;
    std::string folder = dir.path() + "/nova";
    std::string scripts = db::sqlite::FindScriptsDir();
    EXPECT_TRUE(fs::exists(scripts + "/schema.sql"));
    db::sqlite::CreateDatabase(folder, {scripts + "/schema.sql"});
    for (const std::string& name : db::sqlite::SchemaNames())
        EXPECT_TRUE(fs::exists(folder + "/" + name + ".db")) << name;
    EXPECT_TRUE(db::sqlite::DatabaseExists(folder));
    try {
        db::sqlite::CreateDatabase(folder, {scripts + "/schema.sql"});
        FAIL();
    } catch (const db::Error& e) {
        EXPECT_NE(std::string(e.what()).find("already holds a database"), std::string::npos) << e.what();
    }
}

TEST(SchemaCreate, AFailingScriptLeavesNothingBehind)
{
    TempDir dir;
    std::string bad = dir.path() + "/ruim.sql";
    std::ofstream(bad) << "CREATE TABLE ORBEX_GER.T1 (A NUMBER(9,0));\n\n-- comentario\nINSERT INTO "
                          "ORBEX_GER.NAO_EXISTE VALUES (1);\n";
    std::string folder = dir.path() + "/falha";
    try {
        db::sqlite::CreateDatabase(folder, {db::sqlite::FindScriptsDir() + "/schema.sql", bad});
        FAIL();
    } catch (const db::Error& e) {
        std::string m = e.what();
        EXPECT_NE(m.find("ruim.sql"), std::string::npos) << m;
        EXPECT_NE(m.find("line 4"), std::string::npos) << m;
        EXPECT_NE(m.find("no such table"), std::string::npos) << m;
    }
    EXPECT_FALSE(fs::exists(folder));
    EXPECT_THROW(db::sqlite::CreateDatabase(dir.path() + "/x", {dir.path() + "/nao_existe.sql"}), db::Error);
}

TEST(SchemaCreate, TablesLiveInTheirSchemas)
{
    if (orbex::test::OnServer()) GTEST_SKIP() << "reads SQLite's catalog of each schema file";
    TempDatabase db(TempDatabase::Content::Schema);
    const std::pair<const char*, const char*> tables[] = {{"ORBEX", "ALL_USERS"},
                                                          {"ORBEX", "DUAL"},
                                                          {"ORBEX_FIS", "EMPRESA"},
                                                          {"ORBEX_FIN", "ESPECIE_TITULO"},
                                                          {"ORBEX_FIN", "ESPECIE_TITULO_USUARIO"},
                                                          {"ORBEX_FIN", "BANCO"},
                                                          {"ORBEX_FIN", "AGENCIA"},
                                                          {"ORBEX_FIN", "CONTA_CORRENTE"},
                                                          {"ORBEX_FIN", "CLIENTE"},
                                                          {"ORBEX_FIN", "CHEQUE_PRE"},
                                                          {"ORBEX_FIN", "CUSTODIA_CHEQUE"},
                                                          {"ORBEX_FIN", "CUSTODIA_CHEQUE_ITEM"},
                                                          {"ORBEX_FIN", "CUSTODIA_CHEQUE_RETORNO"},
                                                          {"ORBEX_FIN", "CUSTODIA_CHEQUE_RETORNO_ITEM"},
                                                          {"ORBEX_MAT", "FORNECEDOR"},
                                                          {"ORBEX_GER", "TIPO_ALCADA"},
                                                          {"ORBEX_RH", "FUNCIONARIO"}};
    for (const auto& [schema, table] : tables)
        EXPECT_EQ(db.scalar(std::string("SELECT COUNT(*) FROM \"") + schema +
                            "\".sqlite_master WHERE type = 'table' AND name = '" + table + "'"),
                  "1")
            << schema << "." << table;
    for (const char* seq : {"SQ_CUSTODIA_RETORNO_ITEM", "SQ_ESPECIE_TITULO", "SQ_ESPECIE_TITULO_USUARIO"})
        EXPECT_EQ(
            db.scalar(
                std::string(
                    "SELECT COUNT(*) FROM ORBEX.DB_SEQUENCE WHERE SEQUENCE_OWNER = 'ORBEX_FIN' AND SEQUENCE_NAME = '") +
                seq + "'"),
            "1")
            << seq;
    // Without demo data the tables are empty, DUAL has its row.
    auto s = db.openSession();
    EXPECT_EQ(QueryRows(*s, "SELECT COUNT(1) FROM ORBEX_FIN.CHEQUE_PRE"), (std::vector<Row>{{"0"}}));
    EXPECT_EQ(QueryRows(*s, "SELECT DUMMY FROM DUAL"), (std::vector<Row>{{"X"}}));
}

TEST(SchemaCreate, DeclaredTypesGiveTheFieldTypes)
{
    TempDatabase db;
    auto s = db.openSession();
    auto cursor = s->execute(
        "SELECT SEQUENCIAL_CHEQUE_PRE, CODIGO_BARRA, VALOR, VENCIMENTO, NUMERO_CONTA FROM ORBEX_FIN.CHEQUE_PRE", {});
    const auto& c = cursor->columns();
    ASSERT_EQ(c.size(), 5u);
    EXPECT_EQ(c[0].type, db::FieldType::Integer);
    EXPECT_EQ(c[1].type, db::FieldType::String);
    EXPECT_EQ(c[1].size, 30);
    EXPECT_EQ(c[2].type, db::FieldType::Float);
    EXPECT_EQ(c[3].type, db::FieldType::DateTime);
    EXPECT_EQ(c[4].type, db::FieldType::String);
    auto logo = s->execute("SELECT LOGOTIPO FROM ORBEX_FIS.EMPRESA", {});
    EXPECT_TRUE(db::IsBlobType(logo->columns()[0].type));
}

// Check digit of a CMC-7 field: weights 2,1,2,1... from the right, digits of the products summed.
int Cmc7Digit(const std::string& digits)
{
    int sum = 0, weight = 2;
    for (auto it = digits.rbegin(); it != digits.rend(); ++it) {
        int p = (*it - '0') * weight;
        sum += p / 10 + p % 10;
        weight = weight == 2 ? 1 : 2;
    }
    return (10 - sum % 10) % 10;
}

TEST(SchemaCreate, DemoDataFollowsItsRules)
{
    TempDatabase db;
    auto s = db.openSession();
    auto codes = QueryRows(*s, "SELECT CODIGO_BARRA FROM ORBEX_FIN.CHEQUE_PRE");
    ASSERT_GE(codes.size(), 5u);
    for (const Row& r : codes) {
        const std::string& code = r[0];
        ASSERT_EQ(code.size(), 30u) << code;
        EXPECT_EQ(code.find_first_not_of("0123456789"), std::string::npos) << code;
        EXPECT_EQ(code[7] - '0', Cmc7Digit(code.substr(8, 10))) << "C2 of " << code;   // clearing house, number, type
        EXPECT_EQ(code[18] - '0', Cmc7Digit(code.substr(0, 7))) << "C1 of " << code;   // bank, agency
        EXPECT_EQ(code[29] - '0', Cmc7Digit(code.substr(19, 10))) << "C3 of " << code; // account
    }
    for (const Row& r : QueryRows(*s, "SELECT TIPO_PESSOA, CGC FROM ORBEX_FIN.CLIENTE"))
        EXPECT_EQ(r[1].size(), r[0] == "J" ? 14u : 11u) << r[1];
    EXPECT_EQ(QueryRows(*s, "SELECT COUNT(1), COUNT(LOGOTIPO) FROM ORBEX_FIS.EMPRESA"), (std::vector<Row>{{"2", "1"}}));
    EXPECT_EQ(QueryRows(*s, "SELECT NOME FROM ORBEX_FIN.BANCO WHERE CODIGO_BANCO = 237"),
              (std::vector<Row>{{"Bradesco"}}));
    EXPECT_EQ(QueryRows(*s, "SELECT SITUACAO, COUNT(1) FROM ORBEX_MAT.FORNECEDOR GROUP BY SITUACAO ORDER BY 1"),
              (std::vector<Row>{{"A", "3"}, {"I", "2"}}));
    EXPECT_EQ(QueryRows(*s, "SELECT C.SITUACAO, COUNT(DISTINCT C.ID_CUSTODIA_CHEQUE) FROM ORBEX_FIN.CUSTODIA_CHEQUE C, "
                            "ORBEX_FIN.CUSTODIA_CHEQUE_ITEM I "
                            "WHERE I.ID_CUSTODIA_CHEQUE = C.ID_CUSTODIA_CHEQUE GROUP BY C.SITUACAO ORDER BY 1"),
              (std::vector<Row>{{"E", "1"}, {"P", "2"}}));
    // The sequences continue after the demo keys.
    EXPECT_EQ(QueryRows(*s, "SELECT ORBEX_FIN.SQ_CHEQUE_PRE.NEXTVAL FROM DUAL"), (std::vector<Row>{{"7"}}));
}

} // namespace
