// Compiled translation catalogues (see catalog.h).
#include "platform/i18n/catalog.h"

#include <QString>
#include <QTranslator>

namespace i18n {

// Keeps Qt translators grouped by language number; a lookup tries the contexts in the caller's
// order and, within a context, the files in the order they were added, stopping at the first
// non-empty answer.
Catalog& Catalog::instance()
{
    static Catalog c;
    return c;
}

Catalog::Catalog() = default;
Catalog::~Catalog() = default;

bool Catalog::addFile(int language, const std::string& path)
{
    auto& list = entries_[language];
    for (const auto& e : list)
        if (e.path == path) return true;
    auto t = std::make_unique<QTranslator>();
    if (!t->load(QString::fromStdString(path))) {
        // Reading entries_[language] above has already created the list, so a failed first load
        // takes it out again; otherwise languages() would report a language without a catalogue.
        if (list.empty()) entries_.erase(language);
        return false;
    }
    list.push_back({path, std::move(t)});
    return true;
}

std::string Catalog::translate(int language, const std::vector<std::string>& contexts, const std::string& source) const
{
    auto it = entries_.find(language);
    if (it == entries_.end() || source.empty()) return {};
    for (const auto& context : contexts)
        for (const auto& e : it->second) {
            const QString s = e.translator->translate(context.c_str(), source.c_str());
            if (!s.isEmpty()) return s.toStdString();
        }
    return {};
}

std::vector<int> Catalog::languages() const
{
    std::vector<int> out;
    for (const auto& kv : entries_) out.push_back(kv.first);
    return out;
}

void Catalog::clear() { entries_.clear(); }

} // namespace i18n
