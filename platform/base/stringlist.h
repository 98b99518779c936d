// An ordered list of text lines with a change notification, as queries hold
// their SQL and connections their NAME=VALUE parameters.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace orbex {

class StringList {
public:
    StringList() = default;
    StringList(std::initializer_list<std::string> lines) : lines_(lines) {}

    int count() const { return static_cast<int>(lines_.size()); }
    bool empty() const { return lines_.empty(); }
    const std::string& operator[](int i) const { return lines_.at(static_cast<size_t>(i)); }
    const std::vector<std::string>& lines() const { return lines_; }

    void add(const std::string& line)
    {
        changing();
        lines_.push_back(line);
        changed();
    }
    void clear()
    {
        changing();
        lines_.clear();
        changed();
    }
    void set(int i, const std::string& line)
    {
        changing();
        lines_.at(static_cast<size_t>(i)) = line;
        changed();
    }
    void assign(std::vector<std::string> lines)
    {
        changing();
        lines_ = std::move(lines);
        changed();
    }

    // Lines joined, each followed by "\n" except the last (the text as written).
    std::string text() const;
    // Replace the lines by those of `text` (split at "\n", "\r\n" or "\r").
    void setText(const std::string& text);

    // NAME=VALUE access: the first line whose name matches ignoring ASCII case.
    std::string value(const std::string& name) const;
    int indexOfName(const std::string& name) const;

    // Called after every change.
    std::function<void()> onChange;
    // Called before every change; an exception from it leaves the list as it was.
    std::function<void()> onChanging;

private:
    void changing()
    {
        if (onChanging) onChanging();
    }
    void changed()
    {
        if (onChange) onChange();
    }
    std::vector<std::string> lines_;
};

} // namespace orbex
