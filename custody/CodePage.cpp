// Code page conversion for the custody files (see CodePage.h).
//
// A single-byte code page (the usual case) is turned into two tables when it
// is first used: byte -> UTF-8 text and character -> byte, both built by
// asking iconv about every byte once. Lines of plain ASCII, which is all a
// well-formed bank file holds, are passed through without conversion. A
// multi-byte code page falls back to iconv for every conversion.
#include "custody/CodePage.h"

#include "platform/base/exceptions.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iconv.h>
#include <map>
#include <mutex>
#include <unordered_map>

namespace custody {

namespace {

bool IsCont(unsigned char c) { return (c & 0xC0) == 0x80; }

// The length of the ASCII start of `s`, looked at 8 bytes at a time.
size_t AsciiPrefix(std::string_view s)
{
    size_t i = 0;
    for (; i + 8 <= s.size(); i += 8) {
        uint64_t w;
        std::memcpy(&w, s.data() + i, 8);
        if (w & 0x8080808080808080ULL) break;
    }
    while (i < s.size() && static_cast<unsigned char>(s[i]) < 0x80) ++i;
    return i;
}

bool IsAscii(std::string_view s) { return AsciiPrefix(s) == s.size(); }

// The code point of the valid sequence of `len` bytes at s[i].
char32_t CodePointAt(std::string_view s, size_t i, size_t len)
{
    const auto b = [&](size_t k) { return static_cast<unsigned char>(s[i + k]); };
    switch (len) {
    case 2:
        return (char32_t(b(0) & 0x1F) << 6) | (b(1) & 0x3F);
    case 3:
        return (char32_t(b(0) & 0x0F) << 12) | (char32_t(b(1) & 0x3F) << 6) | (b(2) & 0x3F);
    case 4:
        return (char32_t(b(0) & 0x07) << 18) | (char32_t(b(1) & 0x3F) << 12) | (char32_t(b(2) & 0x3F) << 6) |
               (b(3) & 0x3F);
    default:
        return b(0);
    }
}

// One iconv conversion descriptor, reset before each use.
class Iconv {
public:
    Iconv(const std::string& to, const std::string& from) : cd_(iconv_open(to.c_str(), from.c_str())) {}
    ~Iconv()
    {
        if (ok()) iconv_close(cd_);
    }
    Iconv(const Iconv&) = delete;
    Iconv& operator=(const Iconv&) = delete;
    bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

    // Converts `in` into `out` (appended). Stops at the first byte that cannot be
    // converted; returns how many input bytes were consumed and sets `err`
    // (0 when everything was converted, else EILSEQ or EINVAL).
    size_t convert(std::string_view in, std::string& out, int& err)
    {
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        char* src = const_cast<char*>(in.data());
        size_t srcLeft = in.size();
        err = 0;
        char buf[1024];
        while (srcLeft > 0) {
            char* dst = buf;
            size_t dstLeft = sizeof buf;
            const size_t r = iconv(cd_, &src, &srcLeft, &dst, &dstLeft);
            out.append(buf, static_cast<size_t>(dst - buf));
            if (r == static_cast<size_t>(-1)) {
                if (errno == E2BIG) continue;
                err = errno;
                break;
            }
        }
        if (err == 0) {
            // Flush any shift state.
            char* dst = buf;
            size_t dstLeft = sizeof buf;
            iconv(cd_, nullptr, nullptr, &dst, &dstLeft);
            out.append(buf, static_cast<size_t>(dst - buf));
        }
        return in.size() - srcLeft;
    }

private:
    iconv_t cd_;
};

} // namespace

size_t Utf8CharLen(std::string_view s, size_t i)
{
    const auto c0 = static_cast<unsigned char>(s[i]);
    if (c0 < 0x80) return 1;
    const size_t left = s.size() - i;
    const auto at = [&](size_t k) { return static_cast<unsigned char>(s[i + k]); };
    if (c0 >= 0xC2 && c0 <= 0xDF) return left >= 2 && IsCont(at(1)) ? 2 : 1;
    if (c0 >= 0xE0 && c0 <= 0xEF) {
        if (left < 3 || !IsCont(at(1)) || !IsCont(at(2))) return 1;
        if (c0 == 0xE0 && at(1) < 0xA0) return 1; // overlong
        if (c0 == 0xED && at(1) > 0x9F) return 1; // surrogate
        return 3;
    }
    if (c0 >= 0xF0 && c0 <= 0xF4) {
        if (left < 4 || !IsCont(at(1)) || !IsCont(at(2)) || !IsCont(at(3))) return 1;
        if (c0 == 0xF0 && at(1) < 0x90) return 1; // overlong
        if (c0 == 0xF4 && at(1) > 0x8F) return 1; // beyond U+10FFFF
        return 4;
    }
    return 1;
}

// The length of the character at s[i], an ASCII one without a call (a line
// of a bank file is ASCII all along, hundreds of characters).
inline size_t CharLen(std::string_view s, size_t i)
{
    return static_cast<unsigned char>(s[i]) < 0x80 ? 1 : Utf8CharLen(s, i);
}

size_t Utf8Length(std::string_view s)
{
    size_t i = AsciiPrefix(s); // one character a byte
    size_t n = i;
    for (; i < s.size(); i += CharLen(s, i)) ++n;
    return n;
}

std::string_view Utf8Left(std::string_view s, size_t count)
{
    const size_t upTo = std::min(count, s.size());
    if (AsciiPrefix(s.substr(0, upTo)) == upTo) return s.substr(0, upTo);
    size_t i = 0;
    for (size_t n = 0; n < count && i < s.size(); ++n) i += CharLen(s, i);
    return s.substr(0, i);
}

std::string_view Utf8Mid(std::string_view s, size_t pos, size_t count)
{
    if (pos < 1) pos = 1;
    // Where everything up to the piece's end is ASCII, characters are bytes.
    const size_t end = pos - 1 + std::min(count, s.size());
    if (AsciiPrefix(s.substr(0, std::min(end, s.size()))) == std::min(end, s.size()))
        return pos - 1 < s.size() ? s.substr(pos - 1, count) : std::string_view();
    size_t i = 0;
    for (size_t n = 1; n < pos && i < s.size(); ++n) i += CharLen(s, i);
    if (i >= s.size()) return {};
    return Utf8Left(s.substr(i), count);
}

struct CodePage::Impl {
    std::string name;
    bool singleByte = false;
    // Single-byte tables.
    std::array<std::string, 256> toUtf8;
    std::array<int, 256> fromLatin{}; // code points below 256 -> byte, -1 none
    std::unordered_map<char32_t, unsigned char> fromOther;
    // Multi-byte fallback.
    std::mutex mutex;
    std::unique_ptr<Iconv> encoder, decoder;
};

CodePage::CodePage(const std::string& name) : d_(std::make_unique<Impl>())
{
    d_->name = name;
    d_->decoder = std::make_unique<Iconv>("UTF-8", name);
    d_->encoder = std::make_unique<Iconv>(name, "UTF-8");
    if (!d_->decoder->ok() || !d_->encoder->ok())
        throw orbex::Exception("Unknown file code page \"" + name + "\" (ORBEX_FILE_CODEPAGE)");

    // Ask about every byte alone: a single-byte code page converts each one or
    // rejects it as undefined; a multi-byte one calls some of them incomplete.
    d_->singleByte = true;
    d_->fromLatin.fill(-1);
    for (int b = 0; b < 256; ++b) {
        const char byte = static_cast<char>(b);
        std::string out;
        int err = 0;
        d_->decoder->convert(std::string_view(&byte, 1), out, err);
        if (err == EINVAL || (err == 0 && out.empty())) {
            d_->singleByte = false;
        } else if (err != 0 || Utf8CharLen(out, 0) != out.size()) {
            d_->toUtf8[static_cast<size_t>(b)].assign(1, '?');
        } else {
            d_->toUtf8[static_cast<size_t>(b)] = out;
        }
        if (b < 0x80 && (err != 0 || out != std::string(1, byte)))
            throw orbex::Exception("File code page \"" + name + "\" is not ASCII-compatible (ORBEX_FILE_CODEPAGE)");
    }
    if (!d_->singleByte) return;
    for (int b = 255; b >= 0; --b) { // lowest byte wins where two bytes decode alike
        const std::string& u = d_->toUtf8[static_cast<size_t>(b)];
        if (u == "?" && b != '?') continue;
        const char32_t cp = CodePointAt(u, 0, u.size());
        if (cp < 256)
            d_->fromLatin[cp] = b;
        else
            d_->fromOther[cp] = static_cast<unsigned char>(b);
    }
}

CodePage::~CodePage() = default;

const CodePage& CodePage::named(const std::string& name)
{
    static std::mutex mutex;
    static std::map<std::string, std::unique_ptr<CodePage>> pages;
    std::lock_guard<std::mutex> lock(mutex);
    auto it = pages.find(name);
    if (it == pages.end()) it = pages.emplace(name, std::unique_ptr<CodePage>(new CodePage(name))).first;
    return *it->second;
}

const CodePage& CodePage::fromSetting()
{
    const char* env = std::getenv("ORBEX_FILE_CODEPAGE");
    const CodePage& page = named(env && *env ? std::string(env) : std::string("WINDOWS-1252"));
    // The layouts count one byte per character: a code page that writes some
    // characters as several bytes would move every field after them.
    if (!page.d_->singleByte)
        throw orbex::Exception("File code page \"" + page.name() +
                               "\" is not a single-byte code page (ORBEX_FILE_CODEPAGE)");
    return page;
}

const std::string& CodePage::name() const { return d_->name; }

void CodePage::encodeAppend(std::string_view utf8, std::string& out) const
{
    if (IsAscii(utf8)) {
        out.append(utf8);
        return;
    }
    if (d_->singleByte) {
        for (size_t i = 0; i < utf8.size();) {
            const size_t len = Utf8CharLen(utf8, i);
            const auto c0 = static_cast<unsigned char>(utf8[i]);
            int byte = '?';
            if (c0 < 0x80) {
                byte = c0;
            } else if (len > 1) {
                const char32_t cp = CodePointAt(utf8, i, len);
                if (cp < 256) {
                    if (d_->fromLatin[cp] >= 0) byte = d_->fromLatin[cp];
                } else if (auto it = d_->fromOther.find(cp); it != d_->fromOther.end()) {
                    byte = it->second;
                }
            }
            out += static_cast<char>(byte);
            i += len;
        }
        return;
    }
    // Multi-byte code page: one character at a time, so that one that does not
    // fit becomes one '?'.
    std::lock_guard<std::mutex> lock(d_->mutex);
    for (size_t i = 0; i < utf8.size();) {
        const size_t len = Utf8CharLen(utf8, i);
        const auto c0 = static_cast<unsigned char>(utf8[i]);
        if (c0 < 0x80) {
            out += static_cast<char>(c0);
        } else if (len == 1) {
            out += '?';
        } else {
            std::string piece;
            int err = 0;
            d_->encoder->convert(utf8.substr(i, len), piece, err);
            if (err != 0 || piece.empty())
                out += '?';
            else
                out += piece;
        }
        i += len;
    }
}

std::string CodePage::encode(std::string_view utf8) const
{
    std::string out;
    out.reserve(utf8.size());
    encodeAppend(utf8, out);
    return out;
}

std::string CodePage::decode(std::string_view bytes) const
{
    if (IsAscii(bytes)) return std::string(bytes);
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 2);
    if (d_->singleByte) {
        for (unsigned char c : bytes) out += d_->toUtf8[c];
        return out;
    }
    std::lock_guard<std::mutex> lock(d_->mutex);
    while (!bytes.empty()) {
        int err = 0;
        const size_t used = d_->decoder->convert(bytes, out, err);
        bytes.remove_prefix(used);
        if (err == 0) break;
        // An undefined or cut-off sequence: one '?' and on with the next byte.
        out += '?';
        bytes.remove_prefix(1);
    }
    return out;
}

} // namespace custody
