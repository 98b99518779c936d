// The language dispatcher: numbered languages (1 = the first) with one active
// language; the localisation components of the forms listen to it and
// translate their captions when it changes.
//
// Stands on the standard library only; used by forms and by hosts (the active language).
#pragma once

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace i18n {

class LangComponent;

class LangDispatcher {
public:
    explicit LangDispatcher(std::vector<std::string> languageNames = {"Portuguese", "Spanish", "English"});
    // Components still attached are detached (their dispatcher becomes null).
    ~LangDispatcher();
    LangDispatcher(const LangDispatcher&) = delete;
    LangDispatcher& operator=(const LangDispatcher&) = delete;

    const std::vector<std::string>& languageNames() const { return names_; }
    int languageCount() const { return static_cast<int>(names_.size()); }
    // The active language number (1-based). Any number is accepted; a number
    // outside 1..languageCount() leaves texts untranslated (the first language's).
    int activeLanguage() const { return active_; }
    void setActiveLanguage(int n);
    // The name of the active language ("" when the number is out of range).
    std::string activeLanguageName() const;

    // Listeners run after the active language changed (with the new number).
    int addListener(std::function<void(int language)> l);
    void removeListener(int id);

private:
    std::vector<std::string> names_;
    int active_ = 1;
    int nextId_ = 1;
    std::map<int, std::function<void(int)>> listeners_;
    std::set<LangComponent*> components_;
    friend class LangComponent;
};

// A form's localisation component: per language, a translation of each
// property "Component.Property" (e.g. "B_Sair.Caption"). apply() hands every
// translation of the active language to `setter`; language 1 is the design language.
class LangComponent {
public:
    explicit LangComponent(LangDispatcher* dispatcher = nullptr);
    ~LangComponent();
    LangComponent(const LangComponent&) = delete;
    LangComponent& operator=(const LangComponent&) = delete;

    void setDispatcher(LangDispatcher* d);
    LangDispatcher* dispatcher() const { return dispatcher_; }
    void addTranslation(int language, const std::string& key, const std::string& text);
    // Translation of `key` in `language`; `fallback` when there is none.
    std::string text(int language, const std::string& key, const std::string& fallback) const;
    // Receives (key, text) for every key of the active language when it changes.
    std::function<void(const std::string& key, const std::string& text)> setter;
    void apply();

private:
    LangDispatcher* dispatcher_ = nullptr;
    int listenerId_ = -1;
    std::map<int, std::map<std::string, std::string>> texts_;
    friend class LangDispatcher;
};

} // namespace i18n
