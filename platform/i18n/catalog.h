// Compiled translation catalogues (Qt Linguist .qm files), one or more per
// language number of the language dispatcher (1 is the design language and
// has none). A text is looked up by context (normally a form's class name)
// and its design-language source text. Used by the localisation of forms
// (formtexts.h); knows nothing of the system that registers the files.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

class QTranslator;

namespace i18n {

class Catalog {
public:
    static Catalog& instance();
    Catalog();
    ~Catalog();
    Catalog(const Catalog&) = delete;
    Catalog& operator=(const Catalog&) = delete;

    // Adds the compiled catalogue at `path` (a file or a resource path
    // ":/...") for `language`. False when it cannot be loaded. Adding the
    // same path twice does nothing.
    bool addFile(int language, const std::string& path);
    // The translation of `source` in the first of `contexts` that has one,
    // for `language`; empty when no catalogue of that language knows it.
    std::string translate(int language, const std::vector<std::string>& contexts, const std::string& source) const;
    // Languages that have at least one catalogue.
    std::vector<int> languages() const;
    void clear();

private:
    struct Entry {
        std::string path;
        std::unique_ptr<QTranslator> translator;
    };
    std::map<int, std::vector<Entry>> entries_;
};

} // namespace i18n
