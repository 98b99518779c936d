// Text as the custody files carry it. The system holds text in UTF-8; the
// bank's files hold one byte per character in an ANSI code page (Windows-1252
// unless the environment variable ORBEX_FILE_CODEPAGE names another one that
// iconv knows). This unit converts between the two and measures and cuts
// UTF-8 text in characters, which is how the fixed-width layouts count.
//
// What may use it: the custody file routines and their tests. It needs only
// the standard library, iconv and platform/base.
//
// Conversion never fails on content: a character the code page cannot hold is
// written as '?', and a byte the code page does not define is read as '?'.
// A byte that does not start a valid UTF-8 sequence counts as one character
// (and is written as '?'), so widths stay exact whatever the database holds.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace custody {

// Bytes taken by the character that starts at s[i] (1 for a byte that does
// not start a valid UTF-8 sequence).
size_t Utf8CharLen(std::string_view s, size_t i);
// Number of characters.
size_t Utf8Length(std::string_view s);
// The first `count` characters.
std::string_view Utf8Left(std::string_view s, size_t count);
// `count` characters from the 1-based character position `pos`; what exists
// of that range (possibly nothing) when the text is shorter.
std::string_view Utf8Mid(std::string_view s, size_t pos, size_t count);

class CodePage {
public:
    // The code page of the custody files: ORBEX_FILE_CODEPAGE, "WINDOWS-1252" when unset
    // or empty. Throws orbex::Exception, naming the setting, for a name iconv does not
    // know, for a code page whose line structure is not ASCII's (line ends must stay
    // CR and LF bytes) and for one that is not single-byte (UTF-8, the Asian pages).
    static const CodePage& fromSetting();
    static const CodePage& named(const std::string& name);

    ~CodePage();
    CodePage(const CodePage&) = delete;
    CodePage& operator=(const CodePage&) = delete;

    const std::string& name() const;
    // UTF-8 to the code page, appended to `out`.
    void encodeAppend(std::string_view utf8, std::string& out) const;
    std::string encode(std::string_view utf8) const;
    // The code page to UTF-8.
    std::string decode(std::string_view bytes) const;

private:
    explicit CodePage(const std::string& name);
    struct Impl;
    std::unique_ptr<Impl> d_;
};

} // namespace custody
