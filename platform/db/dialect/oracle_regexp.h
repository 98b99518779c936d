// Oracle's regular expressions (REGEXP_LIKE, REGEXP_SUBSTR, REGEXP_INSTR,
// REGEXP_REPLACE, REGEXP_COUNT) on PCRE2: Oracle's POSIX syntax with its Perl
// additions, on UTF-8 text, positions counted in characters. The match
// parameter takes Oracle's letters: i (ignore case), c (case-sensitive, the
// default), n ('.' matches a newline), m (^ and $ at every line), x (blanks
// in the pattern are ignored); the last of i and c wins. Errors are db::Error
// with Oracle's code: ORA-01760 for a match parameter it does not know,
// ORA-12725 & co. for a pattern it cannot read, ORA-01428 for a position or
// occurrence below 1.
#pragma once

#include <memory>
#include <optional>
#include <string>

namespace db::dialect::oracle {

class Regexp {
public:
    Regexp(const std::string& pattern, const std::string& matchParameter);
    ~Regexp();
    Regexp(const Regexp&) = delete;
    Regexp& operator=(const Regexp&) = delete;

    // Whether this was compiled from `pattern` and `matchParameter`.
    bool sameAs(const std::string& pattern, const std::string& matchParameter) const;

    bool like(const std::string& s) const;
    // The occurrence-th match from character `position` (its subexpression
    // `group`, 0 for the whole match); nullopt without one.
    std::optional<std::string> substr(const std::string& s, long long position, long long occurrence,
                                      long long group) const;
    // Its character position (after its end with returnEnd), 0 without one.
    long long instr(const std::string& s, long long position, long long occurrence, bool returnEnd,
                    long long group) const;
    // Every match from `position` (occurrence 0) or the occurrence-th only
    // replaced by `replacement`, where \1 to \9 stand for subexpressions.
    std::string replace(const std::string& s, const std::string& replacement, long long position,
                        long long occurrence) const;
    long long count(const std::string& s, long long position) const;

private:
    struct Match;
    bool find(const std::string& s, size_t from, Match& m) const;
    size_t skip(const std::string& s, size_t byte, long long position) const;

    std::string pattern_, parameter_;
    void* code_ = nullptr;
    void* data_ = nullptr;
};

} // namespace db::dialect::oracle
