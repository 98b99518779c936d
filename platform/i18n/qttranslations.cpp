// Qt's own texts in the session's language (see qttranslations.h).
#include "platform/i18n/qttranslations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QString>
#include <QTranslator>

#include <cstdlib>
#include <memory>

namespace i18n {

// Maps a language name to a locale and keeps at most one translator of its own installed in the
// application, removing the old one before it loads the next.
std::string QtLocaleOf(const std::string& languageName)
{
    if (languageName == "Portuguese") return "pt_BR";
    if (languageName == "Spanish") return "es";
    if (languageName == "English") return "en";
    return {};
}

bool UseQtTranslations(const std::string& languageName)
{
    static std::unique_ptr<QTranslator> installed;
    const std::string locale = QtLocaleOf(languageName);
    if (locale.empty()) return false;
    if (!QCoreApplication::instance()) return false;
    // Removed before the new file is tried, so a missing file does not leave the previous language
    // showing.
    if (installed) {
        QCoreApplication::removeTranslator(installed.get());
        installed.reset();
    }
    const char* env = std::getenv("ORBEX_QT_TRANSLATIONS");
    const QString folder = env && *env ? QString::fromLocal8Bit(env)
                                       : QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    auto t = std::make_unique<QTranslator>();
    if (!t->load(QStringLiteral("qtbase_") + QString::fromStdString(locale), folder)) return false;
    QCoreApplication::installTranslator(t.get());
    // Qt does not take ownership of an installed translator, so the static pointer keeps it alive
    // until the next change.
    installed = std::move(t);
    return true;
}

} // namespace i18n
