// The language dispatcher and the forms' localisation components.
#include "platform/i18n/langdispatcher.h"

#include <vector>

namespace i18n {

// Holds the active language number, tells listeners when it is set and lets components push their
// stored texts through a setter. An attached component is known to its dispatcher twice: as a
// listener that calls apply(), and in the set of components. The set lets either side be destroyed
// first, since a component unregisters itself and a dispatcher clears the pointers of those still
// attached.
LangDispatcher::LangDispatcher(std::vector<std::string> languageNames) : names_(std::move(languageNames)) {}

LangDispatcher::~LangDispatcher()
{
    for (LangComponent* c : components_) {
        // Without this the component's own destructor would later call removeListener on a
        // destroyed dispatcher.
        c->dispatcher_ = nullptr;
        c->listenerId_ = -1;
    }
}

void LangDispatcher::setActiveLanguage(int n)
{
    active_ = n;
    // The listeners are copied first, so one that adds or removes listeners does not disturb the
    // loop.
    std::vector<std::function<void(int)>> ls;
    for (auto& kv : listeners_) ls.push_back(kv.second);
    for (auto& l : ls) l(n);
}

std::string LangDispatcher::activeLanguageName() const
{
    return active_ >= 1 && active_ <= languageCount() ? names_[static_cast<size_t>(active_ - 1)] : std::string();
}

int LangDispatcher::addListener(std::function<void(int)> l)
{
    int id = nextId_++;
    listeners_.emplace(id, std::move(l));
    return id;
}

void LangDispatcher::removeListener(int id) { listeners_.erase(id); }

LangComponent::LangComponent(LangDispatcher* dispatcher) { setDispatcher(dispatcher); }

LangComponent::~LangComponent() { setDispatcher(nullptr); }

void LangComponent::setDispatcher(LangDispatcher* d)
{
    if (dispatcher_) {
        if (listenerId_ >= 0) dispatcher_->removeListener(listenerId_);
        dispatcher_->components_.erase(this);
    }
    listenerId_ = -1;
    dispatcher_ = d;
    if (dispatcher_) {
        dispatcher_->components_.insert(this);
        listenerId_ = dispatcher_->addListener([this](int) { apply(); });
    }
}

void LangComponent::addTranslation(int language, const std::string& key, const std::string& text)
{
    texts_[language][key] = text;
}

std::string LangComponent::text(int language, const std::string& key, const std::string& fallback) const
{
    auto l = texts_.find(language);
    if (l == texts_.end()) return fallback;
    auto t = l->second.find(key);
    return t == l->second.end() ? fallback : t->second;
}

void LangComponent::apply()
{
    if (!setter || !dispatcher_) return;
    int lang = dispatcher_->activeLanguage();
    // Out of range: the design language (1).
    if (lang < 1 || lang > dispatcher_->languageCount()) lang = 1;
    // Every key known in any language gets the active language's text, or language 1's.
    std::map<std::string, std::string> out;
    // Language 1 is the base and the active language is laid over it: with A and B in language 1
    // and only B in language 2, selecting 2 sends A from 1 and B from 2.
    if (auto base = texts_.find(1); base != texts_.end()) out = base->second;
    if (auto act = texts_.find(lang); act != texts_.end())
        for (const auto& kv : act->second) out[kv.first] = kv.second;
    for (const auto& kv : out) setter(kv.first, kv.second);
}

} // namespace i18n
