// The grid pack's localizer: an ini-style translation file, one section per language.
#include "platform/i18n/localizer.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringDecoder>

namespace i18n {

// Parses a translation text into two parallel lists, section names and their key-to-text maps,
// which share one index: the language number. Loading replaces both and resets the language to 0,
// so setLanguage() belongs after a load. The active flag survives a load, and while it is off
// lookups return the fallback.
GridLocalizer& GridLocalizer::instance()
{
    static GridLocalizer l;
    return l;
}

void GridLocalizer::clear()
{
    sectionNames_.clear();
    sections_.clear();
    language_ = 0;
}

bool GridLocalizer::loadFromFile(const std::string& path)
{
    QFile f(QString::fromStdString(path));
    if (!f.open(QIODevice::ReadOnly)) return false;
    QByteArray bytes = f.readAll();
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString text = utf8.decode(bytes);
    // Checked only after the result became a QString, because that conversion is what runs the
    // decoder.
    if (utf8.hasError()) {
        QStringDecoder cp1252("Windows-1252");
        text = cp1252.isValid() ? QString(cp1252.decode(bytes)) : QString::fromLatin1(bytes);
    }
    loadFromText(text.toStdString());
    return true;
}

void GridLocalizer::loadFromText(const std::string& text)
{
    clear();
    auto trim = [](const std::string& s) {
        // The bytes of a UTF-8 byte-order mark count as leading blanks, so a mark before the first
        // "[" does not hide that section.
        size_t b = s.find_first_not_of(" \t\r\n\xEF\xBB\xBF");
        size_t e = s.find_last_not_of(" \t\r\n");
        return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
    };
    size_t p = 0;
    while (p <= text.size()) {
        size_t q = text.find('\n', p);
        std::string line = trim(text.substr(p, q == std::string::npos ? std::string::npos : q - p));
        // After the last line p goes one past the size, which ends the loop.
        p = q == std::string::npos ? text.size() + 1 : q + 1;
        if (line.empty() || line[0] == ';' || line[0] == '#') continue;
        if (line.front() == '[' && line.back() == ']') {
            sectionNames_.push_back(trim(line.substr(1, line.size() - 2)));
            sections_.emplace_back();
            continue;
        }
        size_t eq = line.find('=');
        if (eq == std::string::npos || sections_.empty()) continue;
        // The key is trimmed but blanks after the "=" are kept: "A = b" stores " b" under "A". A
        // repeated key keeps its last text.
        sections_.back()[trim(line.substr(0, eq))] = line.substr(eq + 1);
    }
}

void GridLocalizer::setLanguage(int index) { language_ = index; }

std::string GridLocalizer::text(const std::string& id, const std::string& fallback) const
{
    if (!active_ || sections_.empty()) return fallback;
    size_t i = language_ >= 0 && static_cast<size_t>(language_) < sections_.size() ? static_cast<size_t>(language_) : 0;
    auto it = sections_[i].find(id);
    return it == sections_[i].end() ? fallback : it->second;
}

} // namespace i18n
