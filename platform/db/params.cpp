// Parameters: the names a statement's text binds, and a query's parameters.
#include "platform/db/dataset.h"

#include "platform/base/strutils.h"
#include "platform/db/error.h"

#include <atomic>
#include <string>
#include <vector>

namespace db {

namespace {

// Bytes from 0x80 up count, so a name with UTF-8 letters stays whole. The argument is unsigned
// because a plain char may be negative there.
bool IsNameChar(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '$' ||
           c == '#' || c >= 0x80;
}

} // namespace

// ---------------------------------------------------------------------------
// ParseParamNames

std::vector<std::string> ParseParamNames(const std::string& sql)
{
    std::vector<std::string> names;
    // Keeps the order and the spelling of the first use; a later name that SameText finds equal is
    // dropped, as is an empty one.
    auto add = [&](std::string n) {
        if (n.empty()) return;
        for (const auto& e : names)
            if (orbex::SameText(e, n)) return;
        names.push_back(std::move(n));
    };
    const size_t n = sql.size();
    size_t i = 0;
    while (i < n) {
        char c = sql[i];
        if (c == '\'') {
            // String literal; '' inside is a quote.
            ++i;
            // In 'it''s :x' the doubled quote is stepped over as a pair, so the literal goes on
            // and :x is no parameter. An unclosed literal runs to the end of the text.
            while (i < n) {
                if (sql[i] == '\'') {
                    if (i + 1 < n && sql[i + 1] == '\'') {
                        i += 2;
                        continue;
                    }
                    break;
                }
                ++i;
            }
            ++i;
        } else if (c == '"') {
            // A doubled quote inside a quoted name ends one stretch and starts the next at once,
            // which skips the same characters.
            size_t end = sql.find('"', i + 1);
            i = end == std::string::npos ? n : end + 1;
        } else if (c == '-' && i + 1 < n && sql[i + 1] == '-') {
            size_t end = sql.find('\n', i);
            i = end == std::string::npos ? n : end + 1;
        } else if (c == '/' && i + 1 < n && sql[i + 1] == '*') {
            size_t end = sql.find("*/", i + 2);
            i = end == std::string::npos ? n : end + 2;
        } else if (c == ':') {
            if (i + 1 >= n) {
                ++i;
                continue;
            }
            char d = sql[i + 1];
            // Both characters of :: and := are skipped together; otherwise the second colon of
            // x::text would begin a parameter named text.
            if (d == ':' || d == '=') {
                i += 2;
                continue;
            }
            if (d == '"') {
                size_t end = sql.find('"', i + 2);
                // Without a closing quote there is no name to take, and the scan ends.
                if (end == std::string::npos) {
                    i = n;
                    continue;
                }
                add(sql.substr(i + 2, end - i - 2));
                i = end + 1;
                continue;
            }
            size_t j = i + 1;
            while (j < n && IsNameChar(static_cast<unsigned char>(sql[j]))) ++j;
            if (j > i + 1) add(sql.substr(i + 1, j - i - 1));
            // A colon with no name after it leaves j at i + 1, so the scan still moves forward.
            i = j;
        } else {
            ++i;
        }
    }
    return names;
}

// ---------------------------------------------------------------------------
// Params

Param* Params::findParam(const std::string& name)
{
    // The pointer leads into items_ and is good only until the list changes, as parseFrom() does.
    for (auto& p : items_)
        if (orbex::SameText(p.name(), name)) return &p;
    return nullptr;
}

Param& Params::paramByName(const std::string& name)
{
    if (Param* p = findParam(name)) return *p;
    throw Error("Parameter '" + name + "' not found");
}

namespace {

// Counts every parameter made, copied or assigned, by any thread. A name
// lives in its parameter and changes only with it: while this count stays,
// the parameters at one place keep their names.
std::atomic<uint64_t> g_paramsMade{1};

// Relaxed order is enough: only the number itself matters, and no other data is handed between
// threads through it.
inline void CountParamMade() { g_paramsMade.fetch_add(1, std::memory_order_relaxed); }

} // namespace

Param::Param() { CountParamMade(); }

Param::Param(std::string name)
{
    // Qualified because the constructor's argument hides the member of the same name.
    BoundParam::name = std::move(name);
    CountParamMade();
}

Param::Param(const Param& other) : BoundParam(other) { CountParamMade(); }

Param::Param(Param&& other) noexcept : BoundParam(std::move(other)) { CountParamMade(); }

Param& Param::operator=(const Param& other)
{
    // Assignment can put another name at the same place, so it counts like a new parameter.
    BoundParam::operator=(other);
    CountParamMade();
    return *this;
}

Param& Param::operator=(Param&& other) noexcept
{
    BoundParam::operator=(std::move(other));
    CountParamMade();
    return *this;
}

ParamRange Params::range() const
{
    const uint64_t names = g_paramsMade.load(std::memory_order_relaxed);
    // front() must not be called on an empty list, so the range gets a null start and no items.
    if (items_.empty()) return ParamRange(nullptr, 0, sizeof(Param), names);
    // The step is sizeof(Param), not the size of the bound part, because the bound parts lie
    // inside Param objects stored side by side. The range borrows from items_ and does not keep it
    // alive.
    return ParamRange(&items_.front().bound(), items_.size(), sizeof(Param), names);
}

void Params::parseFrom(const std::string& sql)
{
    // The new list is built aside because findParam() still searches the old one. A name that
    // remains keeps its type and value, a new one starts unset, and one gone from the text is
    // dropped.
    std::vector<Param> next;
    for (auto& name : ParseParamNames(sql)) {
        Param p(name);
        if (Param* old = findParam(name)) {
            p.dataType = old->dataType;
            p.setValue(old->value());
        }
        next.push_back(std::move(p));
    }
    items_ = std::move(next);
}

} // namespace db
