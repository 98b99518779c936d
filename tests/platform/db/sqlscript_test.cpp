// The host's "sql" command: separating a script as SQL*Plus does and printing
// result sets as tab-separated text. The command's code lives in the host;
// this program links only the platform, so it compiles that one unit here.
#include "host/sqlscript.cpp"

#include "tests/support/testdb.h"

#include <gtest/gtest.h>

#include <sstream>

using orbex::test::TempDatabase;

namespace {

// Checks the host's script splitter, runner and value formatter by calling them directly. The
// split cases need no database and compare the statements' texts, plus one check of their starting
// lines. The run cases feed a script through a string stream into a temporary database, compare
// the status and both output streams, and then count rows through the TempDatabase instead of the
// runner.
std::vector<std::string> Texts(const std::string& script)
{
    std::vector<std::string> out;
    for (const auto& s : host::SplitSqlScript(script)) out.push_back(s.text);
    return out;
}

TEST(SqlScriptSplit, SeparatesAsSqlPlusDoes)
{
    // The expected texts show which terminator is kept: a plain statement loses its final ";",
    // while a block keeps the ";" after END and loses only the "/" line.
    struct Case {
        const char* script;
        std::vector<std::string> statements;
    } cases[] = {
        {"select 1 from dual;\nselect 2\n  from dual;\n", {"select 1 from dual", "select 2\n  from dual"}},
        {"select 1 from dual\n/\nselect 2 from dual\n/\n", {"select 1 from dual", "select 2 from dual"}},
        {"BEGIN\n  X.Y;\n  DELETE T;\nEND;\n/\nselect 1 from dual;",
         {"BEGIN\n  X.Y;\n  DELETE T;\nEND;", "select 1 from dual"}},
        {"declare\n a number;\nbegin null; end;\n/", {"declare\n a number;\nbegin null; end;"}},
        {"BEGIN X.Y; END;", {"BEGIN X.Y; END;"}},                                // the end of the text ends it too
        {"select 'a;\n/\nb;' x from dual;", {"select 'a;\n/\nb;' x from dual"}}, // ; and / inside a literal
        {"select 1 /* ;\n/\n */ x from dual;", {"select 1 /* ;\n/\n */ x from dual"}},
        {"-- only a comment;\n\n   \n/\n", {}},
        {"-- a comment\nselect 1 from dual; -- trailing\n", {"-- a comment\nselect 1 from dual"}},
        {"select 1 from dual;   \r\nselect 2 from dual", {"select 1 from dual", "select 2 from dual"}},
        {"select 1;2 from dual;", {"select 1;2 from dual"}}, // only a ; at a line's end separates
        {"\n\nupdate t set a = 1;\n", {"update t set a = 1"}},
        // a ";" after nothing but blanks and comments ends no statement
        {";\n", {}},
        {"select 1 from dual;\n;\n  ;\n/* c */ ;\nselect 2 from dual;", {"select 1 from dual", "select 2 from dual"}},
        {"SELECT  \n/acb;\n\x0e ;\n", {"SELECT  \n/acb"}},
    };
    for (const Case& c : cases) {
        // A mismatch doesn't end the loop, so the script is attached to tell which case failed.
        SCOPED_TRACE(c.script);
        EXPECT_EQ(Texts(c.script), c.statements);
    }
    auto st = host::SplitSqlScript("\n\nselect 1 from dual;\n\nBEGIN\nNULL;\nEND;\n/\n");
    ASSERT_EQ(st.size(), 2u);
    EXPECT_EQ(st[0].line, 3);
    EXPECT_EQ(st[1].line, 5);
}

TEST(SqlScriptRun, PrintsResultSetsAsTabSeparatedText)
{
    TempDatabase tdb;
    auto database = tdb.openDatabase("Data_Base_Script", "ORBEX", false);
    // The block's 2 must come back from get_empresa in the next select, so package state has to
    // last from one statement to the next.
    std::istringstream in(
        "select codigo_banco, nome \"Nome do banco\" from orbex_fin.banco where codigo_banco in (1, 237) order by 1;\n"
        "BEGIN\n  ORBEX.PKG_ORBEX.SET_EMPRESA(2);\nEND;\n/\n"
        "select orbex.pkg_orbex.get_empresa empresa, data_envio, arquivo, 'a\tb' t, 2.5 f\n"
        "  from orbex_fin.custodia_cheque where id_custodia_cheque in (815, 816) order by 1, id_custodia_cheque "
        "desc\n/\n"
        "insert into orbex_ger.tipo_alcada (id_tipo_alcada, descricao) values (orbex_ger.sq_tipo_alcada.nextval, "
        "'NOVA');\n"
        "select id_tipo_alcada from orbex_ger.tipo_alcada where descricao = 'NOVA';\n"
        "select 1 from dual where 1 = 0;\n");
    std::ostringstream out, err;
    EXPECT_EQ(host::RunSqlScript(*database, in, out, err), 0) << err.str();
    // The block and the insert print nothing. Unquoted names come out in upper case and quoted
    // ones as written, a tab inside a value becomes \t so that it can't split a column, and nulls
    // leave empty columns. The last "1" is the heading of a select without rows.
    EXPECT_EQ(out.str(), "CODIGO_BANCO\tNome do banco\n1\tBanco do Brasil\n237\tBradesco\n"
                         "EMPRESA\tDATA_ENVIO\tARQUIVO\tT\tF\n"
                         "2\t2024-05-03 16:45:10\tCUST0503.TXT\ta\\tb\t2.5\n"
                         "2\t\t\ta\\tb\t2.5\n"
                         "ID_TIPO_ALCADA\n4\n"
                         "1\n");
    EXPECT_TRUE(err.str().empty());
    // The table starts with three rows, so 4 means that the insert ran once.
    EXPECT_EQ(tdb.scalar("SELECT COUNT(*) FROM ORBEX_GER.TIPO_ALCADA"), "4");
}

TEST(SqlScriptRun, StopsAtTheFirstErrorWithStatus3)
{
    TempDatabase tdb;
    auto database = tdb.openDatabase("Data_Base_Script", "ORBEX", false);
    std::istringstream in("delete orbex_ger.tipo_alcada where id_tipo_alcada = 1;\n"
                          "\nselect * from orbex_fin.nao_existe;\n"
                          "delete orbex_ger.tipo_alcada;\n");
    std::ostringstream out, err;
    EXPECT_EQ(host::RunSqlScript(*database, in, out, err), 3);
    EXPECT_NE(err.str().find("line 3"), std::string::npos) << err.str();
    EXPECT_NE(err.str().find(orbex::test::OnServer() ? "does not exist" : "no such table"), std::string::npos) << err.str();
    // Of three rows the first delete removed one: 3 would mean it was undone, 0 that the script
    // ran on past the error.
    EXPECT_EQ(tdb.scalar("SELECT COUNT(*) FROM ORBEX_GER.TIPO_ALCADA"), "2");
}

TEST(SqlScriptRun, ValuesAsTheCommandPrintsThem)
{
    EXPECT_EQ(host::FormatSqlValue(db::Value()), "");
    EXPECT_EQ(host::FormatSqlValue(db::Value(42)), "42");
    EXPECT_EQ(host::FormatSqlValue(db::Value(0.25)), "0.25");
    // The backslash is doubled too, so a real line break and a typed \n stay distinct.
    EXPECT_EQ(host::FormatSqlValue(db::Value("linha 1\nlinha 2\\")), "linha 1\\nlinha 2\\\\");
    // Dates count days from 30 December 1899, and the fraction is the time of day: .5 is noon.
    EXPECT_EQ(host::FormatSqlValue(db::Value::dateTime(45000.5)), "2023-03-15 12:00:00");
    EXPECT_EQ(host::FormatSqlValue(db::Value::blob(std::string("BM\x01\xff", 4))), "424D01FF");
}

} // namespace
