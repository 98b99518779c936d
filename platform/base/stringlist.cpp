// The text form and NAME=VALUE access of a StringList.
#include "platform/base/stringlist.h"

#include "platform/base/strutils.h"

namespace orbex {

// Converts the list to and from a single text and reads its lines as NAME=VALUE pairs. setText()
// collects the new lines aside and hands them to assign(), so the two change callbacks run once
// for the whole text; value() leaves the choice of line to indexOfName().
std::string StringList::text() const
{
    std::string out;
    size_t n = 0;
    for (const auto& l : lines_) n += l.size() + 1;
    out.reserve(n);
    for (size_t i = 0; i < lines_.size(); ++i) {
        if (i) out += '\n';
        out += lines_[i];
    }
    return out;
}

void StringList::setText(const std::string& text)
{
    std::vector<std::string> lines;
    size_t i = 0, start = 0;
    while (i < text.size()) {
        char c = text[i];
        if (c == '\n' || c == '\r') {
            lines.push_back(text.substr(start, i - start));
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
            start = i + 1;
        }
        ++i;
    }
    // A closing line break adds no empty line: "a\n" gives one line, which text() returns as "a".
    if (start < text.size()) lines.push_back(text.substr(start));
    assign(std::move(lines));
}

int StringList::indexOfName(const std::string& name) const
{
    for (size_t i = 0; i < lines_.size(); ++i) {
        const std::string& l = lines_[i];
        size_t eq = l.find('=');
        if (eq == std::string::npos) continue;
        if (SameText(l.substr(0, eq), name)) return static_cast<int>(i);
    }
    return -1;
}

std::string StringList::value(const std::string& name) const
{
    int i = indexOfName(name);
    if (i < 0) return {};
    const std::string& l = lines_[static_cast<size_t>(i)];
    // Cuts at the first '=', so "A=b=c" gives "b=c".
    return l.substr(l.find('=') + 1);
}

} // namespace orbex
