// The grid pack's localizer: loads an ini-style translation file whose
// sections are languages ("[1046]" or "[Portuguese (Brazil)]") and whose
// lines are "Identifier=Text"; when active, texts of the selected language
// replace the grid's built-in texts (identifiers such as "cxSFilterBoxCaption").
//
// Stands on Qt only; used by programs that localise the grids.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace i18n {

class GridLocalizer {
public:
    static GridLocalizer& instance();

    // Reads the file (UTF-8, or Windows-1252 when it is not valid UTF-8).
    // Returns false when the file cannot be read. Replaces what was loaded.
    bool loadFromFile(const std::string& path);
    void loadFromText(const std::string& text);
    // Language sections in file order.
    const std::vector<std::string>& languages() const { return sectionNames_; }
    int languageCount() const { return static_cast<int>(sectionNames_.size()); }
    // The selected language, counted from 0; out of range (e.g. 1 with one
    // section) selects the first section.
    int language() const { return language_; }
    void setLanguage(int index);

    bool active() const { return active_; }
    void setActive(bool a) { active_ = a; }

    // The translation of `id` in the selected language when active; `fallback` otherwise.
    std::string text(const std::string& id, const std::string& fallback) const;
    void clear();

private:
    std::vector<std::string> sectionNames_;
    std::vector<std::map<std::string, std::string>> sections_;
    int language_ = 0;
    bool active_ = false;
};

} // namespace i18n
