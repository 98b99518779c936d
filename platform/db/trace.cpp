// The statement trace: one JSON object per line, appended to the file that
// ORBEX_SQL_TRACE names, written before the statement is translated or run.
#include "platform/db/trace.h"

#include "platform/base/datetime.h"
#include "platform/base/strutils.h"
#include "platform/db/error.h"

#include <cstdio>
#include <cstdlib>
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

} // namespace

std::string MaskSecrets(const std::string& sql)
{
    // Every "IDENTIFIED BY <password>" (SET ROLE, and for good measure
    // ALTER/CREATE USER) has its password replaced, whatever the letter case
    // and the blanks between the words.
    std::string upper = orbex::AsciiUpper(sql);
    std::string out;
    size_t pos = 0, copied = 0;
    while ((pos = upper.find("IDENTIFIED", pos)) != std::string::npos) {
        bool startOk = pos == 0 || !IsIdentChar(upper[pos - 1]);
        size_t p = pos + 10;
        if (!startOk || (p < upper.size() && IsIdentChar(upper[p]))) {
            pos = p;
            continue;
        }
        while (p < upper.size() && static_cast<unsigned char>(upper[p]) <= ' ') ++p;
        if (upper.compare(p, 2, "BY") != 0 || (p + 2 < upper.size() && IsIdentChar(upper[p + 2]))) {
            pos = p;
            continue;
        }
        p += 2;
        while (p < upper.size() && static_cast<unsigned char>(upper[p]) <= ' ') ++p;
        size_t start = p;
        if (p < sql.size() && sql[p] == '"') {
            size_t end = sql.find('"', p + 1);
            p = end == std::string::npos ? sql.size() : end + 1;
        } else {
            while (p < sql.size() && static_cast<unsigned char>(sql[p]) > ' ' && sql[p] != ';' && sql[p] != ',' &&
                   sql[p] != '\'' && sql[p] != ')')
                ++p;
        }
        if (p > start) {
            out.append(sql, copied, start - copied);
            out += kMask;
            copied = p;
        }
        pos = p;
    }
    out.append(sql, copied, std::string::npos);
    return out;
}

void TraceStatement(const std::string& sql, const std::vector<BoundParam>& params)
{
    const char* path = std::getenv("ORBEX_SQL_TRACE");
    if (!path || !*path) return;
    std::string line = "{\"sql\": ";
    JsonString(line, MaskSecrets(sql));
    line += ", \"params\": [";
    bool first = true;
    for (const auto& p : params) {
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
    if (FILE* f = std::fopen(path, "ab")) {
        std::fwrite(line.data(), 1, line.size(), f);
        std::fclose(f);
    }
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
