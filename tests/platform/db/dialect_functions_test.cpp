// The Oracle built-ins on the embedded backend: each expression runs through
// a real session (translation, SQL functions) and gives what Oracle gives.
#include "platform/db/error.h"
#include "tests/support/testdb.h"

#include <gtest/gtest.h>

#include <string>

using orbex::test::QueryRows;
using orbex::test::TempDatabase;

namespace {

// Keeps one database and one session open for the whole suite, because each expression reads only
// DUAL and needs no data of its own. What a test changes in the database stays visible to the
// tests after it, so it has to be put back.
class OracleFunctions : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        db_ = new TempDatabase(TempDatabase::Content::Schema);
        // release() hands the session over to the raw static pointer, which TearDownTestSuite
        // deletes. The user name matters: the USER expression expects it back in upper case.
        session_ = db_->openSession("joao").release();
    }
    static void TearDownTestSuite()
    {
        // The session goes first, since it was opened on the database deleted next.
        delete session_;
        delete db_;
        session_ = nullptr;
        db_ = nullptr;
    }
    // Evaluates one SQL expression by selecting it from DUAL, which has a single row, and returns
    // the value as text. A database error is not caught here, so that callers can check its code.
    static std::string eval(const std::string& expr)
    {
        auto rows = QueryRows(*session_, "SELECT " + expr + " X FROM DUAL");
        // Guards the indexing below, and gives a text that no expected value equals, so a wrong
        // shape shows up as a plain mismatch.
        if (rows.size() != 1 || rows[0].size() != 1) return "<bad shape>";
        return rows[0][0];
    }
    static TempDatabase* db_;
    static db::Session* session_;
};

TempDatabase* OracleFunctions::db_ = nullptr;
db::Session* OracleFunctions::session_ = nullptr;

// An expression and its value as text: null is "<null>", and a date that was not formatted reads
// as year-month-day with its time.
struct Expr {
    const char* expr;
    const char* expected;
};

// V00 shifts by two decimals, so 1234.5 becomes 123450 in 13 digits, and 0.125 becomes 12.5 and
// rounds to 13. Without FM a place is kept for the sign, which makes 5 in '999' four characters
// wide. 'OR' stands at 2, 5 and 14 in 'CORPORATE FLOOR': the second hit from position 3 is 14, and
// searching backwards from the third last character it is 2.
const Expr kExpressions[] = {
    // Number formats
    {"TO_CHAR(1234.5,'FM00000000000V00')", "0000000123450"},
    {"TRIM(TO_CHAR(0,'FM00000000000V00'))", "0000000000000"},
    {"TO_CHAR(-12.3,'FM00000000000V00')", "-0000000001230"},
    {"TO_CHAR(0.125,'FM00000000000V00')", "0000000000013"},
    {"TO_CHAR(5,'999')", "   5"},
    {"TO_CHAR(-5,'999')", "  -5"},
    {"TO_CHAR(1234567.891,'FM9,999,990.00')", "1,234,567.89"},
    {"TO_CHAR(0.5,'FM990.00')", "0.50"},
    {"TO_CHAR(1.5,'FM999.99')", "1.5"},
    {"TO_CHAR(123,'FM9')", "##"},
    {"TO_CHAR(42)", "42"},
    {"TO_CHAR(0.5)", ".5"},
    {"TO_NUMBER('1,234.5', '9,999.9')", "1234.5"},
    {"TO_NUMBER(' 12 ')", "12"},
    // Dates
    {"TO_CHAR(TO_DATE('05/03/2024','DD-MM-YYYY'),'YYYYMMDD')", "20240305"},
    {"TO_DATE('5/3/2024','DD-MM-YYYY')", "2024-03-05 00:00:00"},
    {"TO_DATE('05-03-2024','DD/MM/YYYY')", "2024-03-05 00:00:00"},
    {"TO_CHAR(TO_DATE('2024-03-05 14:07:09','YYYY-MM-DD HH24:MI:SS'),'DD/MM/YYYY HH24:MI:SS')", "05/03/2024 14:07:09"},
    {"TO_CHAR(TO_DATE('2024-03-05 14:07:09','YYYY-MM-DD HH24:MI:SS'),'HHMISS')", "020709"},
    {"TO_CHAR(TO_DATE('05-03-2024','DD-MM-YYYY'),'DD \"de\" fmMonth \"de\" YYYY')", "05 de Março de 2024"},
    {"TO_CHAR(TO_DATE('05-03-2024','DD-MM-YYYY'),'DY')", "TER"},
    {"ADD_MONTHS(TO_DATE('31/01/2024','DD/MM/YYYY'), 1)", "2024-02-29 00:00:00"},
    {"LAST_DAY(TO_DATE('10/02/2023','DD/MM/YYYY'))", "2023-02-28 00:00:00"},
    {"TRUNC(TO_DATE('2024-03-05 14:07:09','YYYY-MM-DD HH24:MI:SS'))", "2024-03-05 00:00:00"},
    {"TRUNC(TO_DATE('2024-03-05 14:07:09','YYYY-MM-DD HH24:MI:SS'), 'MM')", "2024-03-01 00:00:00"},
    {"TO_DATE('01/03/2024','DD/MM/YYYY') - 1", "2024-02-29 00:00:00"},
    {"TRUNC(TO_DATE('2024-03-05 14:07:09','YYYY-MM-DD HH24:MI:SS')) + 1/24", "2024-03-05 01:00:00"},
    {"TO_DATE('10/03/2024','DD/MM/YYYY') - TO_DATE('01/03/2024 12:00','DD/MM/YYYY HH24:MI')", "8.5"},
    {"TRUNC(SYSDATE + 1) - TRUNC(SYSDATE)", "1"},
    {"TRUNC(5.5) - 1", "4"},
    {"'Em ' || TO_DATE('05/03/2024','DD/MM/YYYY')", "Em 05/03/2024"},
    // '' is NULL, NVL, DECODE
    {"NVL(NULL, 'x')", "x"},
    {"NVL('', 'vazio')", "vazio"},
    {"LENGTH('')", "<null>"},
    {"DECODE(NULL, NULL, 'nulo', 'outro')", "nulo"},
    {"DECODE(2, 1, 'um', 2, 'dois')", "dois"},
    {"DECODE(3, 1, 'um', 2, 'dois')", "<null>"},
    {"NVL2('a', 'tem', 'falta')", "tem"},
    // Concatenation
    {"'a' || NULL || 1.5 || 0.25", "a1.5.25"},
    {"NULL || NULL", "<null>"},
    {"'n' || (1 + 2) * 2", "n6"},
    // Text on characters
    {"SUBSTR('ABCDEF', 0, 2)", "AB"},
    {"SUBSTR('ABCDEF', -2)", "EF"},
    {"SUBSTR('Ação', 2, 2)", "çã"},
    {"SUBSTR('ABC', 5)", "<null>"},
    {"SUBSTR(123456, 2, 3)", "234"},
    {"INSTR('CORPORATE FLOOR','OR', 3, 2)", "14"},
    {"INSTR('CORPORATE FLOOR','OR', -3, 2)", "2"},
    {"LPAD('7', 5, '0')", "00007"},
    {"RPAD('ab', 4) || '|'", "ab  |"},
    {"UPPER('ação')", "AÇÃO"},
    {"LOWER('ÁRVORE')", "árvore"},
    {"INITCAP('JOSÉ DA SILVA')", "José Da Silva"},
    {"TRIM('  x  ')", "x"},
    {"TRIM('   ')", "<null>"},
    {"LTRIM('000120', '0')", "120"},
    {"REPLACE('a-b-c', '-')", "abc"},
    {"TRANSLATE('a1b2', '12', 'xy')", "axby"},
    {"CHR(65) || ASCII('A')", "A65"},
    // Numbers
    {"5 / 2", "2.5"},
    {"TRUNC(12.789, 1)", "12.7"},
    {"ROUND(2.5)", "3"},
    {"ROUND(-2.5)", "-3"},
    {"ROUND(1234.5678, -2)", "1200"},
    {"MOD(7, 0)", "7"},
    {"MOD(-7, 3)", "-1"},
    {"GREATEST(1, 3, 2)", "3"},
    {"CEIL(1.2) + FLOOR(-1.2)", "0"},
    // LIKE is case-sensitive; numbers compare as text
    {"CASE WHEN 'Abc' LIKE 'a%' THEN 1 ELSE 0 END", "0"},
    {"CASE WHEN 'Abc' LIKE 'A%' THEN 1 ELSE 0 END", "1"},
    {"CASE WHEN 123 LIKE '12%' THEN 1 ELSE 0 END", "1"},
    {"CASE WHEN 'ação' LIKE '_ção' THEN 1 ELSE 0 END", "1"},
    {"CASE WHEN 'a_c' LIKE 'a\\_c' ESCAPE '\\' THEN 1 ELSE 0 END", "1"},
    {"CASE WHEN 'abc' LIKE 'a\\_c' ESCAPE '\\' THEN 1 ELSE 0 END", "0"},
    {"CASE WHEN NULL LIKE '%' THEN 1 ELSE 0 END", "0"},
    // The session
    {"USER", "JOAO"},
};

TEST_F(OracleFunctions, GiveWhatOracleGives)
{
    for (const Expr& e : kExpressions) {
        SCOPED_TRACE(e.expr);
        // The try block sits inside the loop, so one expression that throws is reported under its
        // trace and the remaining ones still run.
        try {
            EXPECT_EQ(eval(e.expr), e.expected);
        } catch (const std::exception& ex) {
            ADD_FAILURE() << ex.what();
        }
    }
}

TEST_F(OracleFunctions, InvalidInputRaisesOracleErrors)
{
    // Each input breaks one rule: a day that February lacks, a month 13, text left over after the
    // format is used up, a letter in a number, format elements that do not exist, and a root of a
    // negative number.
    const std::pair<const char*, const char*> bad[] = {
        {"TO_DATE('31/02/2024','DD-MM-YYYY')", "ORA-01847"},
        {"TO_DATE('05/13/2024','DD-MM-YYYY')", "ORA-01843"},
        {"TO_DATE('05/03/2024 10','DD-MM-YYYY')", "ORA-01830"},
        {"TO_NUMBER('12a')", "ORA-01722"},
        {"TO_CHAR(1, 'FMXX9')", "ORA-01481"},
        {"TO_CHAR(TO_DATE('05/03/2024','DD/MM/YYYY'), 'DD/MM/ZZ')", "ORA-01821"},
        {"SQRT(-1)", "ORA-01428"},
    };
    for (const auto& [expr, code] : bad) {
        SCOPED_TRACE(expr);
        try {
            // The value is dropped, as only the exception matters; returning normally leads to the
            // failure on the next line.
            eval(expr);
            ADD_FAILURE() << "no error";
        } catch (const db::Error& e) {
            EXPECT_NE(std::string(e.what()).find(code), std::string::npos) << e.what();
        }
    }
}

TEST_F(OracleFunctions, SysdateIsTheServerClock)
{
    // 'J' is the Julian day number, a plain count of days, so two readings can be subtracted
    // without regard to months or years.
    std::string before = eval("TO_CHAR(SYSDATE, 'J')");
    // Stops the test before the clock is moved if the reading does not have the seven digits of a
    // present-day date.
    ASSERT_EQ(before.size(), 7u);
    // The database's clock offset moves SYSDATE (here 367 days ahead).
    db_->exec("UPDATE ORBEX.DB_CLOCK SET OFFSET_SECONDS = 367 * 86400");
    // Read through the session that was already open when the offset changed, so the offset has to
    // be looked up at the time of use and not remembered from when the session began.
    std::string after = eval("TO_CHAR(SYSDATE, 'J')");
    // The other tests share this database, so the clock goes back before anything is judged.
    db_->exec("UPDATE ORBEX.DB_CLOCK SET OFFSET_SECONDS = 0");
    long days = std::stol(after) - std::stol(before);
    // 368 is accepted because midnight may pass between the two readings, which adds one day to
    // the 367 of the offset.
    EXPECT_TRUE(days == 367 || days == 368) << before << " -> " << after;
}

} // namespace
