// What the fuzz targets share: a check that stops the run with the input's
// verdict (libFuzzer keeps the input as a crash), and a reader that takes
// pieces of the input apart.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#define FUZZ_CHECK(cond, what)                                                                            \
    do {                                                                                                  \
        if (!(cond)) {                                                                                    \
            std::fprintf(stderr, "%s:%d: check failed: %s\n  %s\n", __FILE__, __LINE__, #cond,            \
                         std::string(what).c_str());                                                      \
            std::abort();                                                                                 \
        }                                                                                                 \
    } while (0)

namespace fuzz {

// Reads an input as a sequence of pieces: bytes, small numbers, and texts
// that end at a separator byte (0x1F) or at the end.
class Input {
public:
    Input(const uint8_t* data, size_t size) : s_(reinterpret_cast<const char*>(data), size) {}
    bool empty() const { return s_.empty(); }
    uint8_t byte()
    {
        if (s_.empty()) return 0;
        const uint8_t b = static_cast<uint8_t>(s_[0]);
        s_.remove_prefix(1);
        return b;
    }
    std::string text()
    {
        const size_t p = s_.find('\x1F');
        std::string t(s_.substr(0, p));
        s_.remove_prefix(p == std::string_view::npos ? s_.size() : p + 1);
        return t;
    }
    std::string rest()
    {
        std::string t(s_);
        s_ = {};
        return t;
    }

private:
    std::string_view s_;
};

} // namespace fuzz
