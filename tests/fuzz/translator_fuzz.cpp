// The Oracle-dialect translator on any text: it translates, for either
// backend, or throws db::Error; it never crashes or loops (libFuzzer's
// timeout). What it makes for the embedded backend goes on to SQLite's
// prepare on a database with the host's schema, which may refuse it only as
// a db::Error (a statement naming tables or functions that are not there).
#include "tests/fuzz/fuzz_check.h"
#include "tests/support/testdb.h"

#include "platform/db/dialect/translator.h"
#include "platform/db/error.h"
#include "platform/db/postgres/emitter.h"
#include "platform/db/sqlite/emitter.h"
#include "platform/db/session.h"

#include <memory>
#include <optional>

namespace {

struct Fixture {
    orbex::test::TempDatabase database{orbex::test::TempDatabase::Content::Schema};
    std::unique_ptr<db::Session> session = database.openSession("ORBEX");
};

Fixture& TheFixture()
{
    static Fixture f;
    return f;
}

// A few column types, so that the comparisons of a number column with text
// (and the other way round) are rewritten too.
std::optional<std::string> Column(const std::string&, const std::string&, const std::string& column)
{
    if (column == "N" || column == "CODIGO" || column == "VALOR") return "NUMBER(9,2)";
    if (column == "T" || column == "NOME") return "VARCHAR2(40)";
    if (column == "D" || column == "DATA") return "DATE";
    return std::nullopt;
}

std::optional<db::dialect::Routine> NoRoutine(const std::string&, const std::string&, const std::string&)
{
    return std::nullopt;
}

void TranslateFor(const std::string& sql, const db::dialect::Emitter& emitter)
{
    try {
        const db::dialect::Plan plan = db::dialect::Translate(sql, emitter, NoRoutine, Column);
        FUZZ_CHECK(!plan.steps.empty(), sql);
        for (const db::dialect::Step& s : plan.steps) {
            FUZZ_CHECK(s.storeScales.empty() || s.storeScales.size() == s.paramNames.size(), sql);
        }
    } catch (const db::Error&) {
        // Refused with a message: what any text may get.
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 4096) return 0;
    const std::string sql(reinterpret_cast<const char*>(data), size);
    TranslateFor(sql, db::sqlite::Dialect());
    TranslateFor(sql, db::postgres::Dialect());
    try {
        TheFixture().session->prepare(sql);
    } catch (const db::Error&) {
    }
    return 0;
}
