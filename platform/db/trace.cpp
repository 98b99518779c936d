// The statement trace: one JSON object per line, appended to the file that
// ORBEX_SQL_TRACE names, written before the statement is translated or run.
#include "platform/db/trace.h"

#include "platform/base/datetime.h"
#include "platform/base/strutils.h"
#include "platform/db/error.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>
#include <cstdlib>
#include <cstring>
#include <fstream>

namespace db {

namespace {

const char* const kMask = "********";

void JsonString(std::string& out, const std::string& s)
{
    out += '"';
    for (unsigned char c : s) {
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (c < 0x20) {
                char buf[8];
                std::snprintf(buf, sizeof buf, "\\u%04x", c);
                out += buf;
            } else {
                out += static_cast<char>(c);
            }
        }
    }
    out += '"';
}

bool IsSecretName(const std::string& name)
{
    std::string u = orbex::AsciiUpper(name);
    return u.find("PASSWORD") != std::string::npos || u.find("SENHA") != std::string::npos || u == "PWD";
}

std::string TraceValue(const Value& v)
{
    switch (v.kind()) {
    case Value::Kind::DateTime:
        return orbex::ToIsoDateTime(std::get<DateTimeValue>(v.raw()).days);
    case Value::Kind::Blob:
        return "<blob " + std::to_string(std::get<BlobValue>(v.raw()).bytes.size()) + " bytes>";
    default:
        return v.asString();
    }
}

// A small reader for the lines this file writes.
struct JsonReader {
    const std::string& s;
    size_t i = 0;
    void ws()
    {
        while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\r' || s[i] == '\n')) ++i;
    }
    bool eat(char c)
    {
        ws();
        if (i < s.size() && s[i] == c) {
            ++i;
            return true;
        }
        return false;
    }
    void expect(char c)
    {
        if (!eat(c)) throw Error(std::string("Malformed trace line: expected '") + c + "'");
    }
    static void Utf8(std::string& out, unsigned cp)
    {
        if (cp < 0x80)
            out += static_cast<char>(cp);
        else if (cp < 0x800) {
            out += static_cast<char>(0xC0 | (cp >> 6));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xE0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }
    std::string str()
    {
        expect('"');
        std::string out;
        while (i < s.size() && s[i] != '"') {
            char c = s[i++];
            if (c != '\\') {
                out += c;
                continue;
            }
            if (i >= s.size()) break;
            char e = s[i++];
            switch (e) {
            case 'n':
                out += '\n';
                break;
            case 'r':
                out += '\r';
                break;
            case 't':
                out += '\t';
                break;
            case 'b':
                out += '\b';
                break;
            case 'f':
                out += '\f';
                break;
            case 'u': {
                unsigned cp = static_cast<unsigned>(std::strtoul(s.substr(i, 4).c_str(), nullptr, 16));
                i += 4;
                Utf8(out, cp);
                break;
            }
            default:
                out += e;
            }
        }
        expect('"');
        return out;
    }
    bool null()
    {
        ws();
        if (s.compare(i, 4, "null") == 0) {
            i += 4;
            return true;
        }
        return false;
    }
};

bool IsIdentChar(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '$' ||
           c == '#';
}

bool IsSpace(char c) { return static_cast<unsigned char>(c) <= ' '; }

// A token of the statement text, as Oracle reads it: comments and white space
// separate tokens and are no tokens themselves. An unterminated quote or
// comment runs to the end of the text.
struct Token {
    enum class Kind { Word, String, Quoted, Other } kind = Kind::Other;
    size_t pos = 0, end = 0;
};

// The next token at or after `i`; false at the end of the text. `gap` tells
// whether white space or a comment stood before it.
bool NextToken(const std::string& s, size_t& i, Token& t, bool& gap)
{
    gap = false;
    for (;;) {
        while (i < s.size() && IsSpace(s[i])) {
            ++i;
            gap = true;
        }
        if (s.compare(i, 2, "--") == 0) {
            const size_t nl = s.find('\n', i);
            i = nl == std::string::npos ? s.size() : nl + 1;
            gap = true;
        } else if (s.compare(i, 2, "/*") == 0) {
            const size_t close = s.find("*/", i + 2);
            i = close == std::string::npos ? s.size() : close + 2;
            gap = true;
        } else {
            break;
        }
    }
    if (i >= s.size()) return false;
    t.pos = i;
    const char c = s[i];
    if (c == '\'') {
        t.kind = Token::Kind::String;
        size_t p = i + 1;
        for (;;) {
            const size_t q = s.find('\'', p);
            if (q == std::string::npos) {
                p = s.size();
                break;
            }
            if (q + 1 < s.size() && s[q + 1] == '\'') {
                p = q + 2;
                continue;
            }
            p = q + 1;
            break;
        }
        i = p;
    } else if (c == '"') {
        t.kind = Token::Kind::Quoted;
        const size_t q = s.find('"', i + 1);
        i = q == std::string::npos ? s.size() : q + 1;
    } else if (IsIdentChar(c)) {
        t.kind = Token::Kind::Word;
        while (i < s.size() && IsIdentChar(s[i])) ++i;
    } else {
        t.kind = Token::Kind::Other;
        ++i;
    }
    t.end = i;
    return true;
}

bool IsWord(const std::string& s, const Token& t, const char* word)
{
    return t.kind == Token::Kind::Word && orbex::AsciiUpper(s.substr(t.pos, t.end - t.pos)) == word;
}

} // namespace

std::string MaskSecrets(const std::string& sql)
{
    // The password after every IDENTIFIED BY (SET ROLE, and for good measure
    // ALTER/CREATE USER) is replaced, found on the statement's tokens: any
    // letter case, any white space or comments between the words, a quoted
    // password, and statements held in string literals (EXECUTE IMMEDIATE).
    std::string out;
    size_t copied = 0, i = 0;
    Token t, prev, prev2;
    int seen = 0;
    bool gap = false;
    while (NextToken(sql, i, t, gap)) {
        if (seen >= 2 && IsWord(sql, prev2, "IDENTIFIED") && IsWord(sql, prev, "BY")) {
            // The password: this token and whatever is written against it,
            // up to white space, a comment or a list/statement separator.
            size_t end = t.end;
            if (t.kind == Token::Kind::Word || t.kind == Token::Kind::Other) {
                for (;;) {
                    if (end >= sql.size() || sql[end] == ';' || sql[end] == ',' || sql[end] == ')') break;
                    size_t j = end;
                    Token u;
                    bool g = false;
                    if (!NextToken(sql, j, u, g) || g) break;
                    end = u.end;
                }
            }
            out.append(sql, copied, t.pos - copied);
            out += kMask;
            copied = end;
            i = end;
            t.end = end;
        } else if (t.kind == Token::Kind::String) {
            // A statement inside a literal: masked within, the quotes kept.
            const size_t inner = t.pos + 1;
            const size_t innerEnd = t.end > inner && sql[t.end - 1] == '\'' ? t.end - 1 : t.end;
            const std::string content = sql.substr(inner, innerEnd - inner);
            const std::string masked = MaskSecrets(content);
            if (masked != content) {
                out.append(sql, copied, inner - copied);
                out += masked;
                copied = innerEnd;
            }
        }
        prev2 = prev;
        prev = t;
        ++seen;
    }
    out.append(sql, std::min(copied, sql.size()), std::string::npos);
    return out;
}

namespace {

// Where TracePath() last found its answer in the environment.
struct SeenTracePath {
    char** env = nullptr;  // the list searched
    size_t index = 0;      // where the entry was found, or the list's end
    char* entry = nullptr; // that entry (nullptr: not found)
    char* last = nullptr;  // not found: the list's last entry
    bool valid = false;
};

constexpr char kTraceName[] = "ORBEX_SQL_TRACE=";
constexpr size_t kTraceNameLength = sizeof kTraceName - 1;

// Searches the environment anew and remembers where the answer was.
[[gnu::noinline, gnu::cold]] const char* SearchTracePath(SeenTracePath& seen, char** env)
{
    seen = SeenTracePath{};
    seen.env = env;
    seen.valid = env != nullptr;
    if (!env) return std::getenv("ORBEX_SQL_TRACE");
    size_t i = 0;
    for (; env[i]; ++i)
        if (std::strncmp(env[i], kTraceName, kTraceNameLength) == 0) {
            seen.index = i;
            seen.entry = env[i];
            return seen.entry + kTraceNameLength;
        }
    seen.index = i;
    seen.last = i ? env[i - 1] : nullptr;
    return nullptr;
}

// The value of ORBEX_SQL_TRACE, as getenv() would give it, without searching
// the environment on every statement: the place where the variable was found
// (or the end of the environment, when it was not there) is remembered and
// checked, and the environment is searched again only when that place
// changed. setenv() and unsetenv() change it whenever they could change the
// answer: setting the variable anew puts a new entry in its place, adding or
// removing a variable moves the entries after it or the end of the list, and
// a list that grows may move whole.
inline const char* TracePath()
{
    thread_local SeenTracePath seen;
    char** env = environ;
    if (seen.valid && env == seen.env && env) {
        if (seen.entry) {
            if (env[seen.index] == seen.entry) return seen.entry + kTraceNameLength;
        } else if (env[seen.index] == nullptr && (seen.index == 0 || env[seen.index - 1] == seen.last)) {
            return nullptr;
        }
    }
    return SearchTracePath(seen, env);
}

// Appends the statement's record to the trace file at `path`.
[[gnu::noinline]] void WriteTrace(const char* path, const std::string& sql, ParamRange params)
{
    std::string line = "{\"sql\": ";
    JsonString(line, MaskSecrets(sql));
    line += ", \"params\": [";
    bool first = true;
    for (size_t i = 0; i < params.size(); ++i) {
        const BoundParam& p = params[i];
        if (!first) line += ", ";
        first = false;
        line += '[';
        JsonString(line, p.name);
        line += ", ";
        if (IsSecretName(p.name) && !p.value.isNull())
            JsonString(line, kMask);
        else if (p.value.isNull())
            line += "null";
        else
            JsonString(line, TraceValue(p.value));
        line += ']';
    }
    line += "]}\n";
    // The file is created readable and writable by its owner only: it holds
    // every value the system sends.
    const int fd = ::open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return;
    const char* p = line.data();
    size_t left = line.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        p += n;
        left -= static_cast<size_t>(n);
    }
    ::close(fd);
}

} // namespace

void TraceStatement(const std::string& sql, const std::vector<BoundParam>& params)
{
    TraceStatement(sql, ParamRange(params));
}

void TraceStatement(const std::string& sql, ParamRange params)
{
    // Checked on every statement; the record is written only when asked for.
    const char* path = TracePath();
    if (path && *path) [[unlikely]]
        WriteTrace(path, sql, params);
}

std::vector<TraceRecord> ReadTrace(const std::string& path)
{
    std::vector<TraceRecord> out;
    std::ifstream in(path, std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
        if (orbex::Trim(line).empty()) continue;
        JsonReader r{line};
        TraceRecord rec;
        r.expect('{');
        while (!r.eat('}')) {
            std::string key = r.str();
            r.expect(':');
            if (key == "sql") {
                rec.sql = r.str();
            } else if (key == "params") {
                r.expect('[');
                while (!r.eat(']')) {
                    r.expect('[');
                    std::string name = r.str();
                    r.expect(',');
                    std::string value = r.null() ? std::string("<null>") : r.str();
                    r.expect(']');
                    rec.params.emplace_back(std::move(name), std::move(value));
                    r.eat(',');
                }
            } else {
                if (!r.null()) r.str();
            }
            r.eat(',');
        }
        out.push_back(std::move(rec));
    }
    return out;
}

} // namespace db
