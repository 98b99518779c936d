// Oracle's regular expressions on PCRE2 (see oracle_regexp.h).
#include "platform/db/dialect/oracle_regexp.h"

#include "platform/db/error.h"

// pcre2.h refuses to compile without this width, so it must come before the include; 8 selects the
// byte-unit API that fits std::string.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <vector>

namespace db::dialect::oracle {

namespace {

// The class holds its PCRE2 handles as void*, so its header does not need pcre2.h; these two casts
// give them their types back.
pcre2_code* Code(void* p) { return static_cast<pcre2_code*>(p); }
pcre2_match_data* Data(void* p) { return static_cast<pcre2_match_data*>(p); }

bool Continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// The byte just after the character that starts at `b`.
size_t NextChar(const std::string& s, size_t b)
{
    // Steps over the lead byte unconditionally, so `b` must be below s.size(). In "aéb", where é
    // takes two bytes, 1 gives 3.
    ++b;
    while (b < s.size() && Continuation(s[b])) ++b;
    return b;
}

// The character position (from 1) of byte `b`.
long long CharPosition(const std::string& s, size_t b)
{
    long long n = 1;
    // Counts the lead bytes before `b`: in "aéb" byte 3 gives 3. s.size() gives one more than the
    // number of characters.
    for (size_t i = 0; i < b && i < s.size(); ++i)
        if (!Continuation(s[i])) ++n;
    return n;
}

uint32_t Options(const std::string& parameter)
{
    // With PCRE2_UTF a match covers whole characters, so the byte offsets taken from it are
    // character boundaries. PCRE2_DOLLAR_ENDONLY keeps $ from matching before a final newline.
    uint32_t o = PCRE2_UTF | PCRE2_UCP | PCRE2_DOLLAR_ENDONLY;
    // Letters apply left to right, each changing what the earlier ones set: "ic" ends
    // case-sensitive, "ci" ignores case.
    for (char c : parameter) {
        switch (c) {
        case 'i':
            o |= PCRE2_CASELESS;
            break;
        case 'c':
            o &= ~static_cast<uint32_t>(PCRE2_CASELESS);
            break;
        case 'n':
            o |= PCRE2_DOTALL;
            break;
        case 'm':
            o = (o | PCRE2_MULTILINE) & ~static_cast<uint32_t>(PCRE2_DOLLAR_ENDONLY);
            break;
        case 'x':
            o |= PCRE2_EXTENDED;
            break;
        default:
            throw Error("ORA-01760: illegal argument for function (match parameter '" + parameter + "')");
        }
    }
    return o;
}

[[noreturn]] void PatternError(int code, const std::string& pattern)
{
    PCRE2_UCHAR text[256];
    // The size is counted in code units, which equals sizeof only because a unit is one byte.
    pcre2_get_error_message(code, text, sizeof text);
    std::string why = reinterpret_cast<const char*>(text);
    const char* ora = "ORA-12722: regular expression internal error";
    switch (code) {
    case PCRE2_ERROR_MISSING_CLOSING_PARENTHESIS:
    case 122: // unmatched closing parenthesis
        ora = "ORA-12725: unmatched parentheses in regular expression";
        break;
    case PCRE2_ERROR_MISSING_SQUARE_BRACKET:
        ora = "ORA-12726: unmatched bracket in regular expression";
        break;
    case 115: // reference to a non-existent subpattern
        ora = "ORA-12727: invalid back reference in regular expression";
        break;
    case 108: // range out of order in a character class
        ora = "ORA-12728: invalid range in regular expression";
        break;
    case 130: // unknown POSIX class name
        ora = "ORA-12729: invalid character class in regular expression";
        break;
    default:
        break;
    }
    throw Error(std::string(ora) + " ('" + pattern + "': " + why + ")");
}

// Serves occurrences as well as positions; `what` names the argument in the message.
void CheckPosition(long long position, const char* what)
{
    if (position < 1)
        throw Error(std::string("ORA-01428: argument '") + std::to_string(position) + "' is out of range (" + what +
                    ")");
}

} // namespace

// Byte offsets into the searched string, `end` exclusive; equal offsets are an empty match.
struct Regexp::Match {
    size_t begin = 0, end = 0;
};

Regexp::Regexp(const std::string& pattern, const std::string& matchParameter)
    : pattern_(pattern), parameter_(matchParameter)
{
    int error = 0;
    PCRE2_SIZE offset = 0;
    pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(),
                                     Options(matchParameter), &error, &offset, nullptr);
    // PatternError throws before anything is allocated, so nothing leaks although the destructor
    // does not run for a half-built object.
    if (!code) PatternError(error, pattern);
    code_ = code;
    // Sized from the pattern, with one offset pair for the whole match plus one per subexpression.
    // The searches share this block, so one Regexp must not be used by two threads at once, even
    // through const methods.
    data_ = pcre2_match_data_create_from_pattern(code, nullptr);
}

Regexp::~Regexp()
{
    pcre2_match_data_free(Data(data_));
    pcre2_code_free(Code(code_));
}

bool Regexp::sameAs(const std::string& pattern, const std::string& matchParameter) const
{
    // Compares the parameter as text, so "i" and "ci" differ here although they set the same
    // options.
    return pattern == pattern_ && matchParameter == parameter_;
}

// Each call overwrites data_; callers that need subexpressions must read them before the next
// find.
bool Regexp::find(const std::string& s, size_t from, Match& m) const
{
    // s.size() + 1 is how skip and After say that nothing is left. s.size() itself stays valid,
    // since an empty match can occur at the end.
    if (from > s.size()) return false;
    // The whole string is passed with a start offset, not a substring, so ^, \b and lookbehind
    // still see the text before `from`: "^a" from the second character of "aa" finds nothing.
    int rc = pcre2_match(Code(code_), reinterpret_cast<PCRE2_SPTR>(s.data()), s.size(), from, 0, Data(data_),
                         nullptr);
    if (rc == PCRE2_ERROR_NOMATCH) return false;
    if (rc < 0) {
        PCRE2_UCHAR text[256];
        pcre2_get_error_message(rc, text, sizeof text);
        throw Error(std::string("ORA-12722: regular expression internal error (") +
                    reinterpret_cast<const char*>(text) + ")");
    }
    const PCRE2_SIZE* v = pcre2_get_ovector_pointer(Data(data_));
    m.begin = v[0];
    m.end = v[1];
    return true;
}

// The byte where character `position` starts (s.size() + 1 past the end).
size_t Regexp::skip(const std::string& s, size_t byte, long long position) const
{
    // In "aé" (3 bytes) position 3 gives byte 3, the end, and position 4 gives 4, which find
    // rejects.
    for (long long p = 1; p < position; ++p) {
        if (byte >= s.size()) return s.size() + 1;
        byte = NextChar(s, byte);
    }
    return byte;
}

bool Regexp::like(const std::string& s) const
{
    Match m;
    return find(s, 0, m);
}

namespace {

// The next place to search from after a match (one character on after an
// empty one).
size_t After(const std::string& s, size_t begin, size_t end)
{
    // Searching again from the same byte after an empty match would find it forever and the loops
    // of count and replace would not end.
    if (end > begin) return end;
    return begin < s.size() ? NextChar(s, begin) : s.size() + 1;
}

} // namespace

std::optional<std::string> Regexp::substr(const std::string& s, long long position, long long occurrence,
                                          long long group) const
{
    CheckPosition(position, "position");
    CheckPosition(occurrence, "occurrence");
    if (group < 0 || group > 9) throw Error("ORA-01428: argument '" + std::to_string(group) + "' is out of range");
    size_t at = skip(s, 0, position);
    Match m;
    // The occurrence is at least 1, so find has run and data_ holds the wanted match when the loop
    // ends.
    for (long long k = 0; k < occurrence; ++k) {
        if (!find(s, at, m)) return std::nullopt;
        at = After(s, m.begin, m.end);
    }
    uint32_t pairs = pcre2_get_ovector_count(Data(data_));
    // A group from 0 to 9 that the pattern does not have gives null, not an error.
    if (group >= static_cast<long long>(pairs)) return std::nullopt;
    const PCRE2_SIZE* v = pcre2_get_ovector_pointer(Data(data_));
    // The group took no part in the match, as in "(a)|b" on "b".
    if (v[2 * group] == PCRE2_UNSET) return std::nullopt;
    std::string out = s.substr(v[2 * group], v[2 * group + 1] - v[2 * group]);
    // Oracle treats an empty string as NULL.
    if (out.empty()) return std::nullopt;
    return out;
}

long long Regexp::instr(const std::string& s, long long position, long long occurrence, bool returnEnd,
                        long long group) const
{
    CheckPosition(position, "position");
    CheckPosition(occurrence, "occurrence");
    if (group < 0 || group > 9) throw Error("ORA-01428: argument '" + std::to_string(group) + "' is out of range");
    size_t at = skip(s, 0, position);
    Match m;
    for (long long k = 0; k < occurrence; ++k) {
        if (!find(s, at, m)) return 0;
        at = After(s, m.begin, m.end);
    }
    uint32_t pairs = pcre2_get_ovector_count(Data(data_));
    if (group >= static_cast<long long>(pairs)) return 0;
    const PCRE2_SIZE* v = pcre2_get_ovector_pointer(Data(data_));
    if (v[2 * group] == PCRE2_UNSET) return 0;
    // For "ab" in "xaby" the result is 2, or 4 with returnEnd. An empty match has a position too,
    // where substr gives null.
    return CharPosition(s, returnEnd ? v[2 * group + 1] : v[2 * group]);
}

std::string Regexp::replace(const std::string& s, const std::string& replacement, long long position,
                            long long occurrence) const
{
    CheckPosition(position, "position");
    if (occurrence < 0)
        throw Error("ORA-01428: argument '" + std::to_string(occurrence) + "' is out of range (occurrence)");
    size_t at = skip(s, 0, position);
    if (at > s.size()) return s;
    std::string out = s.substr(0, at);
    // Everything in `s` before `copied` is already dealt with in `out`.
    size_t copied = at;
    Match m;
    for (long long k = 1; find(s, at, m); ++k) {
        if (occurrence == 0 || k == occurrence) {
            out.append(s, copied, m.begin - copied);
            const PCRE2_SIZE* v = pcre2_get_ovector_pointer(Data(data_));
            const uint32_t pairs = pcre2_get_ovector_count(Data(data_));
            for (size_t i = 0; i < replacement.size(); ++i) {
                char c = replacement[i];
                // Only \1 to \9 and a doubled backslash are special; before anything else, or at
                // the end, a backslash is copied as it is.
                if (c == '\\' && i + 1 < replacement.size()) {
                    char d = replacement[i + 1];
                    if (d >= '1' && d <= '9') {
                        uint32_t g = static_cast<uint32_t>(d - '0');
                        // A subexpression that is absent or did not match contributes nothing.
                        if (g < pairs && v[2 * g] != PCRE2_UNSET) out.append(s, v[2 * g], v[2 * g + 1] - v[2 * g]);
                        ++i;
                        continue;
                    }
                    if (d == '\\') {
                        out += '\\';
                        ++i;
                        continue;
                    }
                }
                out += c;
            }
            // After an empty match `at` moves on a character but `copied` does not, so that
            // character is copied by the next append: "x*" replaced by "-" in "ab" gives "-a-b-".
            copied = m.end;
            if (occurrence != 0) break;
        }
        at = After(s, m.begin, m.end);
    }
    // Also restores the rest of the text when the wanted occurrence was not found, leaving `s`
    // unchanged.
    if (copied < s.size()) out.append(s, copied, std::string::npos);
    return out;
}

long long Regexp::count(const std::string& s, long long position) const
{
    CheckPosition(position, "position");
    size_t at = skip(s, 0, position);
    Match m;
    long long n = 0;
    // Matches do not overlap: "aa" occurs once in "aaa".
    while (find(s, at, m)) {
        ++n;
        at = After(s, m.begin, m.end);
    }
    return n;
}

} // namespace db::dialect::oracle
