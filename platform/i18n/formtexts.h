// The localisation of a form: its captions, hints and window title as keys
// "Component.Property" ("B_Sair.Caption", "B_Sair.Hint", "DBGrid1.Columns[0].Title",
// the form's own name for its window title, "F_X.Caption"), read from the
// form as designed and written back in another language when the language
// dispatcher changes. Used by the forms that carry a localisation component.
#pragma once

#include "platform/i18n/langdispatcher.h"

#include <map>
#include <string>
#include <vector>

namespace ui {
class Form;
}

namespace i18n {

// Every non-empty caption, hint and column title of the form and of the
// components it owns, by key.
std::map<std::string, std::string> FormTexts(const ui::Form& form);
// Writes one text into the form; false when the key names nothing.
bool SetFormText(ui::Form& form, const std::string& key, const std::string& text);

// Prepares `lang` for `form`: the form's current texts become language 1
// (the design language) and, for every other language of the dispatcher,
// the catalogue's translation of each text (Catalog, looked up in `contexts`
// in order: the form's class first, then its base classes) becomes that
// language's text. The setter writes into the form, and the active language
// is applied at once. Texts without a translation stay as designed.
void LocalizeForm(LangComponent& lang, ui::Form& form, const std::vector<std::string>& contexts);

} // namespace i18n
