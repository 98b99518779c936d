// The host's "sql" command: splitting a script as SQL*Plus does and running
// it through the engine (see sqlscript.h).
#include "host/sqlscript.h"

#include "platform/base/datetime.h"
#include "platform/base/strutils.h"
#include "platform/db/error.h"
#include "platform/db/session.h"

#include <algorithm>
#include <cctype>
#include <istream>
#include <iterator>
#include <ostream>

namespace host {

namespace {

// What the scanner knows at the end of a line.
struct LexState {
    bool inString = false;  // inside '...'
    bool inQuoted = false;  // inside "..."
    bool inComment = false; // inside /* ... */
};

struct LineScan {
    bool meaningful = false;              // something outside comments and blanks
    size_t semicolon = std::string::npos; // a final ';' outside strings and comments
};

// Scans one line, starting from the quote or comment state the previous line left in `st` and
// leaving it updated for the next. For "SELECT 1; -- x" the semicolon is at 8, because the scan
// stops at the "--"; for "x := ';'" there is none, because the last character is the closing
// quote.
LineScan ScanLine(const std::string& line, LexState& st)
{
    LineScan r;
    char lastChar = 0;
    size_t lastPos = std::string::npos;
    for (size_t i = 0; i < line.size(); ++i) {
        char c = line[i];
        if (st.inComment) {
            if (c == '*' && i + 1 < line.size() && line[i + 1] == '/') {
                st.inComment = false;
                ++i;
            }
            continue;
        }
        // Text inside quotes does not set `meaningful`: the opening quote already did so on its
        // own line.
        if (st.inString || st.inQuoted) {
            char q = st.inString ? '\'' : '"';
            if (c == q) {
                // A doubled quote stands for one quote character, so 'it''s' stays a single
                // literal.
                if (i + 1 < line.size() && line[i + 1] == q) {
                    ++i;
                    continue;
                }
                st.inString = st.inQuoted = false;
            }
            lastChar = c;
            lastPos = i;
            continue;
        }
        if (c == '-' && i + 1 < line.size() && line[i + 1] == '-') break;
        if (c == '/' && i + 1 < line.size() && line[i + 1] == '*') {
            st.inComment = true;
            ++i;
            continue;
        }
        if (c == '\'')
            st.inString = true;
        else if (c == '"')
            st.inQuoted = true;
        // The cast keeps bytes above 127, as in accented text, from turning negative and passing
        // for blanks.
        if (static_cast<unsigned char>(c) > ' ') {
            r.meaningful = true;
            lastChar = c;
            lastPos = i;
        }
    }
    if (lastChar == ';' && !st.inString && !st.inQuoted && !st.inComment) r.semicolon = lastPos;
    return r;
}

// Where the text after blanks and comments begins (text.size() when nothing does).
size_t SkipBlanksAndComments(const std::string& text)
{
    size_t i = 0;
    for (;;) {
        while (i < text.size() && static_cast<unsigned char>(text[i]) <= ' ') ++i;
        if (text.compare(i, 2, "--") == 0) {
            while (i < text.size() && text[i] != '\n') ++i;
            continue;
        }
        if (text.compare(i, 2, "/*") == 0) {
            size_t e = text.find("*/", i + 2);
            i = e == std::string::npos ? text.size() : e + 2;
            continue;
        }
        break;
    }
    return std::min(i, text.size());
}

// The first word of a statement, upper case, skipping blanks and comments.
std::string FirstWord(const std::string& text)
{
    size_t i = SkipBlanksAndComments(text);
    size_t b = i;
    while (i < text.size() && (std::isalnum(static_cast<unsigned char>(text[i])) || text[i] == '_')) ++i;
    return orbex::AsciiUpper(text.substr(b, i - b));
}

std::string TrimEnd(std::string s)
{
    while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ') s.pop_back();
    return s;
}

// Keeps every value in one field and every row on one line. The backslash is doubled so that a
// real tab (\t) can be told from a backslash followed by a "t" (\\t).
std::string Escape(const std::string& s)
{
    std::string out;
    out.reserve(s.size());
    for (char c : s) {
        switch (c) {
        case '\t':
            out += "\\t";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\\':
            out += "\\\\";
            break;
        default:
            out += c;
        }
    }
    return out;
}

} // namespace

std::vector<ScriptStatement> SplitSqlScript(const std::string& script)
{
    std::vector<ScriptStatement> out;
    std::string buffer;
    bool meaningful = false, block = false;
    int startLine = 1;
    LexState st;
    // Resets the statement's state but not `st`: separators count only outside quotes and
    // comments, so `st` is already clear when one is found.
    auto flush = [&]() {
        // A ";" with nothing before it but blanks and comments ends no statement.
        if (meaningful && SkipBlanksAndComments(buffer) < buffer.size()) out.push_back({TrimEnd(buffer), startLine});
        buffer.clear();
        meaningful = false;
        block = false;
    };
    int lineNo = 0;
    size_t pos = 0;
    // The "<=" lets a last line without a line break through; pos then becomes size + 1 and ends
    // the loop. The empty piece after a final line break stops at the break below.
    while (pos <= script.size()) {
        size_t nl = script.find('\n', pos);
        std::string line = script.substr(pos, nl == std::string::npos ? std::string::npos : nl - pos);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        ++lineNo;
        pos = nl == std::string::npos ? script.size() + 1 : nl + 1;
        if (nl == std::string::npos && line.empty()) break;

        // Taken before ScanLine() changes `st`, because what counts is whether the line begins
        // inside a literal or comment; there a lone "/" is text.
        bool inside = st.inString || st.inQuoted || st.inComment;
        if (!inside && orbex::Trim(line) == "/") {
            flush();
            continue;
        }
        LineScan scan = ScanLine(line, st);
        if (scan.meaningful && !meaningful) {
            startLine = lineNo;
            meaningful = true;
            std::string word = FirstWord(buffer + "\n" + line);
            block = word == "BEGIN" || word == "DECLARE";
        }
        // Only a final semicolon separates, so "COMMIT; SELECT 1;" on one line stays one
        // statement. What follows the semicolon can only be blanks or comments and is dropped.
        if (!block && meaningful && scan.semicolon != std::string::npos) {
            if (!buffer.empty()) buffer += "\n";
            buffer += line.substr(0, scan.semicolon);
            flush();
            continue;
        }
        // Leading comments stay with the statement that follows them.
        if (!buffer.empty()) buffer += "\n";
        buffer += line;
    }
    flush();
    // Blank lines before a statement are not part of it.
    for (ScriptStatement& s : out) {
        size_t b = s.text.find_first_not_of("\r\n");
        if (b != std::string::npos && b > 0) s.text.erase(0, b);
    }
    return out;
}

// Only text is escaped, the other kinds being numbers, dates or hex digits. Null and an empty text
// both print as nothing.
std::string FormatSqlValue(const db::Value& v)
{
    switch (v.kind()) {
    case db::Value::Kind::Null:
        return {};
    case db::Value::Kind::Integer:
        return std::to_string(std::get<int64_t>(v.raw()));
    case db::Value::Kind::Float:
        return orbex::FloatToStr(std::get<double>(v.raw()));
    case db::Value::Kind::Text:
        return Escape(std::get<std::string>(v.raw()));
    case db::Value::Kind::DateTime:
        return orbex::ToIsoDateTime(std::get<db::DateTimeValue>(v.raw()).days);
    case db::Value::Kind::Blob: {
        static const char* hex = "0123456789ABCDEF";
        std::string out;
        for (unsigned char c : std::get<db::BlobValue>(v.raw()).bytes) {
            // High half first: byte 31 (0x1F) becomes "1F".
            out += hex[c >> 4];
            out += hex[c & 15];
        }
        return out;
    }
    }
    return {};
}

// The whole script is read and split before the first statement runs. This function commits only
// where the script says COMMIT; after the last statement or a failure it leaves the transaction as
// it stands.
int RunSqlScript(db::Database& database, std::istream& in, std::ostream& out, std::ostream& err)
{
    std::string script((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::vector<ScriptStatement> statements = SplitSqlScript(script);
    for (const ScriptStatement& s : statements) {
        try {
            std::string word = FirstWord(s.text);
            std::string rest = orbex::AsciiUpper(orbex::Trim(s.text));
            // Only the bare word or the word followed by WORK is handled here, in any letter case;
            // other forms go to the engine as ordinary statements.
            if ((word == "COMMIT" || word == "ROLLBACK") && (rest == word || rest == word + " WORK")) {
                if (database.inTransaction()) word == "COMMIT" ? database.commit() : database.rollback();
                continue;
            }
            auto cursor = database.session().execute(s.text, {});
            const auto& columns = cursor->columns();
            std::vector<db::Value> row;
            // No columns means nothing to print, not even a header, but the cursor is still run to
            // its end.
            if (columns.empty()) {
                while (cursor->fetch(row)) {}
                continue;
            }
            for (size_t i = 0; i < columns.size(); ++i) out << (i ? "\t" : "") << Escape(columns[i].name);
            out << "\n";
            while (cursor->fetch(row)) {
                for (size_t i = 0; i < row.size(); ++i) out << (i ? "\t" : "") << FormatSqlValue(row[i]);
                out << "\n";
            }
            out.flush();
        } catch (const std::exception& e) {
            // Pushes out the rows already written before the error is reported. The line given is
            // where the statement starts in the script, not where the engine found the fault.
            out.flush();
            err << "Error in the statement at line " << s.line << ": " << e.what() << std::endl;
            return 3;
        }
    }
    return 0;
}

} // namespace host
