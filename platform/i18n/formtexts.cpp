// The localisation of a form (see formtexts.h).
#include "platform/i18n/formtexts.h"

#include "platform/i18n/catalog.h"
#include "platform/ui/controls.h"
#include "platform/ui/dbcontrols.h"
#include "platform/ui/form.h"
#include "platform/ui/grids.h"
#include "platform/ui/menus.h"

#include <functional>

namespace i18n {

namespace {

// Turns a form into a set of keyed texts and writes translated ones back under the same keys. One
// walk over the form and its components hands a visitor the texts, with a setter for each; reading
// collects the texts and ignores the setters, writing runs the setter whose key matches, so both
// sides agree on the keys. LocalizeForm stores the texts as language 1, adds what the catalogue
// has for the other languages, then installs the setter and applies the active language.
// Catalogues added after that call do not reach the component.
const std::string kCaption = ".Caption";
const std::string kHint = ".Hint";

// Visits every text of one component: (key, current text, setter).
using Visit = std::function<void(const std::string& key, const std::string& text,
                                 const std::function<void(const std::string&)>& set)>;

void VisitComponent(ui::Component* c, const Visit& visit)
{
    const std::string& n = c->name();
    if (n.empty()) return;
    // The first matching type wins, so the order of the tests matters: a DBText stops at its empty
    // branch and its data is not offered as a caption. Its hint is still visited below.
    if (auto* b = dynamic_cast<ui::SpeedButton*>(c))
        visit(n + kCaption, b->caption(), [b](const std::string& t) { b->setCaption(t); });
    else if (auto* b = dynamic_cast<ui::Button*>(c))
        visit(n + kCaption, b->caption(), [b](const std::string& t) { b->setCaption(t); });
    else if (dynamic_cast<ui::DBText*>(c))
        ; // shows data
    else if (auto* l = dynamic_cast<ui::Label*>(c))
        visit(n + kCaption, l->caption(), [l](const std::string& t) { l->setCaption(t); });
    else if (auto* x = dynamic_cast<ui::CheckBox*>(c))
        visit(n + kCaption, x->caption(), [x](const std::string& t) { x->setCaption(t); });
    else if (auto* r = dynamic_cast<ui::RadioButton*>(c))
        visit(n + kCaption, r->caption(), [r](const std::string& t) { r->setCaption(t); });
    else if (auto* g = dynamic_cast<ui::GroupBox*>(c))
        visit(n + kCaption, g->caption(), [g](const std::string& t) { g->setCaption(t); });
    else if (auto* p = dynamic_cast<ui::Panel*>(c))
        visit(n + kCaption, p->caption(), [p](const std::string& t) { p->setCaption(t); });
    else if (auto* s = dynamic_cast<ui::TabSheet*>(c))
        visit(n + kCaption, s->caption(), [s](const std::string& t) { s->setCaption(t); });
    else if (auto* m = dynamic_cast<ui::MenuItem*>(c)) {
        if (!m->isLine()) visit(n + kCaption, m->caption, [m](const std::string& t) { m->caption = t; });
    } else if (auto* col = dynamic_cast<ui::CxGridDBColumn*>(c))
        visit(n + kCaption, col->caption(), [col](const std::string& t) { col->setCaption(t); });
    // Separate from the chain above, so a control can give both a caption and a hint. Forms are
    // left out here.
    if (auto* ctl = dynamic_cast<ui::Control*>(c); ctl && !dynamic_cast<ui::Form*>(c))
        visit(n + kHint, ctl->hint(), [ctl](const std::string& t) { ctl->setHint(t); });
    if (auto* grid = dynamic_cast<ui::DBGrid*>(c); grid && grid->customColumns())
        for (int i = 0; i < grid->columnCount(); ++i) {
            // The key holds the column's position, not its field: the third column of DBGrid1 is
            // "DBGrid1.Columns[2].Title". Moving columns after the texts were read makes the keys
            // point at other columns.
            ui::Column* col = &grid->column(i);
            visit(n + ".Columns[" + std::to_string(i) + "].Title", col->titleCaption(),
                  [col](const std::string& t) { col->setTitleCaption(t); });
        }
}

void VisitForm(ui::Form& form, const Visit& visit)
{
    ui::Form* f = &form;
    visit(form.name() + kCaption, form.caption(), [f](const std::string& t) { f->setCaption(t); });
    for (ui::Component* c : form.components()) VisitComponent(c, visit);
}

} // namespace

std::map<std::string, std::string> FormTexts(const ui::Form& form)
{
    std::map<std::string, std::string> out;
    // The cast is needed because the walk builds setters; this visitor ignores them, so the form
    // is not changed.
    VisitForm(const_cast<ui::Form&>(form), [&](const std::string& key, const std::string& text, const auto&) {
        if (!text.empty()) out[key] = text;
    });
    return out;
}

bool SetFormText(ui::Form& form, const std::string& key, const std::string& text)
{
    bool found = false;
    VisitForm(form, [&](const std::string& k, const std::string&, const std::function<void(const std::string&)>& set) {
        if (!found && k == key) {
            set(text);
            found = true;
        }
    });
    return found;
}

void LocalizeForm(LangComponent& lang, ui::Form& form, const std::vector<std::string>& contexts)
{
    const auto texts = FormTexts(form);
    const Catalog& catalog = Catalog::instance();
    // Without a dispatcher the count is 1, so the loop from 2 does not run and only the design
    // texts are stored.
    const int count = lang.dispatcher() ? lang.dispatcher()->languageCount() : 1;
    for (const auto& [key, current] : texts) {
        // A text the component already knows in the design language wins over
        // what the form shows now (it may be showing another language).
        const std::string text = lang.text(1, key, current);
        lang.addTranslation(1, key, text);
        // A missing translation is not stored, which lets apply() fall back to the text of
        // language 1.
        for (int language = 2; language <= count; ++language)
            if (std::string t = catalog.translate(language, contexts, text); !t.empty())
                lang.addTranslation(language, key, t);
    }
    // The setter keeps a plain pointer, so the form must still exist whenever the component
    // applies its texts.
    ui::Form* f = &form;
    lang.setter = [f](const std::string& key, const std::string& text) { SetFormText(*f, key, text); };
    lang.apply();
}

} // namespace i18n
