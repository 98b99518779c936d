// The base form with behaviour: "&Sair", Esc and the Enter rule.
#include "framework/C_Form5.h"

#include "platform/ui/grids.h"

#include <QApplication>
#include <QStyle>

// Adds behaviour to the toolbar layout by wiring components to virtual handlers. The lambdas call
// virtual methods, so a derived form changes an action by overriding it and needs no new wiring.
// Esc arrives as the shortcut of Sair1, goes through Sair1Click to the button's click and from
// there to close, while typed characters pass through FormKeyPress to ApplyEnterRule.
TF_Single_Form5::TF_Single_Form5(ui::Component* owner, const std::string& name) : TF_Global_Form5(owner, name)
{
    // The form must see a character before the focused control does, or ApplyEnterRule could not
    // swallow the Enter.
    keyPreview = true;
    setBorderStyle(ui::BorderStyle::Sizeable);
    setBorderIcons(ui::biSystemMenu | ui::biMinimize);
    // Starts from the font set by the base constructor, so only the colour changes and the face
    // and size stay.
    ui::Font f = font();
    f.color = ui::clBlack;
    setFont(f);

    B_Sair = new ui::SpeedButton(this, ToolBar1, "B_Sair");
    B_Sair->setCaption("&Sair");
    B_Sair->setHint("Fechar a tela");
    ui::Font bf = font();
    bf.bold = true;
    bf.color = ui::clNavy;
    B_Sair->setFont(bf);
    B_Sair->setGlyph(QApplication::style()->standardIcon(QStyle::SP_DialogCloseButton));
    B_Sair->setLayout(ui::GlyphLayout::Top);
    B_Sair->onClick = [this](ui::Component* s) { B_SairClick(s); };

    PopupMenu3 = new ui::PopupMenu(this, "PopupMenu3");
    Sair1 = new ui::MenuItem(this, PopupMenu3, "Sair1", "&Sair", ui::TextToShortCut("Esc"));
    Sair1->onClick = [this](ui::Component* s) { Sair1Click(s); };
    setPopupMenu(PopupMenu3);

    onCreate = [this](ui::Component* s) { FormCreate(s); };
    onKeyPress = [this](ui::Component* s, char16_t& k) { FormKeyPress(s, k); };
}

void TF_Single_Form5::FormCreate(ui::Component*)
{
    // Pending events are handled here, before any code a derived FormCreate runs after calling
    // this one, so their handlers must not count on that later setup.
    if (ui::Application* app = application()) app->processMessages();
}

void TF_Single_Form5::FormKeyPress(ui::Component*, char16_t& Key) { ApplyEnterRule(*this, Key); }

void TF_Single_Form5::B_SairClick(ui::Component*) { close(); }

void TF_Single_Form5::Sair1Click(ui::Component*)
{
    // The button's handler runs even while the button is disabled.
    B_Sair->click();
}

void ApplyEnterRule(ui::Form& form, char16_t& Key)
{
    if (Key != 13) return;
    ui::Control* active = form.activeControl();
    // With 4 columns, index 2 moves to 3, and index 3 goes back to 0.
    if (auto* grid = dynamic_cast<ui::DataGrid*>(active)) {
        // Next column, back to the first after the last; the Enter stays with the grid.
        if (grid->selectedIndex() < grid->fieldCount() - 1)
            grid->setSelectedIndex(grid->selectedIndex() + 1);
        else
            grid->setSelectedIndex(0);
        return;
    }
    if (dynamic_cast<ui::CustomMemo*>(active)) return; // a line break
    Key = 0;
    form.selectNext(active, true, true);
}
