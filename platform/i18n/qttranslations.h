// Qt's own texts (standard buttons, the file dialogs' labels) in the
// session's language: the toolkit's translations (qtbase) as the system's
// Qt packages install them, swapped whenever the language changes.
#pragma once

#include <string>

namespace i18n {

// The locale of a dispatcher language name: "Portuguese" pt_BR, "Spanish" es,
// "English" en; empty for any other name.
std::string QtLocaleOf(const std::string& languageName);

// Installs Qt's translation for the language, replacing the one installed
// before. The files are read from $ORBEX_QT_TRANSLATIONS when set, else from
// Qt's own translations folder. False when there is no application yet, the
// language is unknown or its file is missing (Qt's texts then stay English).
bool UseQtTranslations(const std::string& languageName);

} // namespace i18n
