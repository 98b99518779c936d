// The host's SQL script reader on any text: it splits it into statements
// without crashing or looping; each statement holds something, starts on a
// line of the script, and the statements come in the script's order.
#include "tests/fuzz/fuzz_check.h"

#include "host/sqlscript.h"

#include <algorithm>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 16384) return 0;
    const std::string script(reinterpret_cast<const char*>(data), size);
    const std::vector<host::ScriptStatement> statements = host::SplitSqlScript(script);
    const int lines = 1 + static_cast<int>(std::count(script.begin(), script.end(), '\n'));
    int previous = 1;
    for (const host::ScriptStatement& s : statements) {
        FUZZ_CHECK(std::any_of(s.text.begin(), s.text.end(), [](char c) { return static_cast<unsigned char>(c) > ' '; }),
                   "a blank statement: [" + s.text + "]");
        FUZZ_CHECK(s.line >= previous && s.line <= lines,
                   "statement at line " + std::to_string(s.line) + " after " + std::to_string(previous));
        previous = s.line;
    }
    return 0;
}
