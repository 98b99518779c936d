// Parameter names as queries find them in their SQL, and how a query keeps
// parameter values across a change of its text.
#include "platform/db/dataset.h"
#include "platform/db/error.h"

#include <gtest/gtest.h>

using db::ParseParamNames;
using Names = std::vector<std::string>;

// Each case compares the whole vector, so order, spelling and repeats all count: ":x, :X, :y" must
// give {"x", "y"}, one entry per name in its first spelling. A failure prints the SQL of its case.
TEST(EngineParams, ParseTable)
{
    struct Case {
        const char* sql;
        Names names;
    } cases[] = {
        {"select * from t where a = :a and b = :B", {"a", "B"}},
        {"select :x, :X, :y from dual", {"x", "y"}},                                 // names ignore case
        {"select ':lit' from t where c = 'it''s :no' and d = :d", {"d"}},            // literals
        {"select \"a:b\" from t where e = :e", {"e"}},                               // quoted identifiers
        {"select 1 -- :comment\n from t where f = :f", {"f"}},                       // line comment
        {"select /* :c1 \n :c2 */ 1 from t where g=:g /* Clausula WHERE */", {"g"}}, // block comments
        {"WHERE key = :1 AND (x = :2)", {"1", "2"}},                                 // numbered
        {"begin x := :v; y::int; end;", {"v"}},                                      // := and ::
        {"insert into t values (:ID_CUSTODIA_RETORNO_ITEM,\n :OLD_NAME,:a$b#c)",
         {"ID_CUSTODIA_RETORNO_ITEM", "OLD_NAME", "a$b#c"}},
        {"select : from t", {}},
        {"select 'unterminated :x", {}},
        {"select :\"Quoted Name\" from dual", {"Quoted Name"}},
        {"a=:p1||:p2", {"p1", "p2"}},
        {"", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(ParseParamNames(c.sql), c.names) << c.sql;
}

// The second parse matches old parameters by name, ignoring case, and not by position: b, second
// before, comes back first as B and still holds "x", while a is dropped and c starts NULL.
TEST(EngineParams, ParseKeepsValuesByName)
{
    db::Params ps;
    ps.parseFrom("select :a, :b from dual");
    ps.paramByName("A").setAsInteger(5);
    ps.paramByName("b").setAsString("x");
    ps.parseFrom("select :B, :c from dual");
    ASSERT_EQ(ps.count(), 2);
    EXPECT_EQ(ps[0].name(), "B");
    EXPECT_EQ(ps[0].value(), db::Value("x"));
    // The type set by setAsString has to survive along with the value.
    EXPECT_EQ(ps[0].dataType, db::FieldType::String);
    EXPECT_TRUE(ps[1].isNull());
    // findParam reports a missing name with nullptr, where paramByName below throws.
    EXPECT_EQ(ps.findParam("a"), nullptr);
    try {
        ps.paramByName("zz");
        FAIL();
    } catch (const db::Error& e) {
        EXPECT_STREQ(e.what(), "Parameter 'zz' not found");
    }
}

// No parse is called here: each edit of the sql() lines must itself bring params() up to date.
TEST(EngineParams, QuerySqlChangeReparses)
{
    db::Query q;
    q.sql().add("select * from t");
    q.sql().add("where a = :Empresa");
    ASSERT_EQ(q.params().count(), 1);
    q.paramByName("EMPRESA").setAsFloat(3);
    // Lines count from 0, so this replaces only the where clause; the 3 set under :Empresa must
    // carry over to :empresa.
    q.sql().set(1, "where a = :empresa and b = :other");
    ASSERT_EQ(q.params().count(), 2);
    EXPECT_DOUBLE_EQ(q.paramByName("Empresa").asFloat(), 3.0);
    q.sql().clear();
    EXPECT_EQ(q.params().count(), 0);
}
