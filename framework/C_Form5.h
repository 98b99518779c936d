// The base form with behaviour: the toolbar layout plus the "&Sair" button,
// Esc bound to it through the form's pop-up menu, and the Enter key moving
// the focus like Tab (next grid column in a data grid, a line break in a memo).
#pragma once

#include "framework/C_Global_Form5.h"
#include "platform/ui/menus.h"

class TF_Single_Form5 : public TF_Global_Form5 {
public:
    explicit TF_Single_Form5(ui::Component* owner, const std::string& name = "F_Single_Form5");
    std::string className() const override { return "TF_Single_Form5"; }

    ui::SpeedButton* B_Sair = nullptr;
    ui::PopupMenu* PopupMenu3 = nullptr;
    ui::MenuItem* Sair1 = nullptr;

    // Handlers (a derived form overrides them and calls these first).
    virtual void FormCreate(ui::Component* Sender);
    virtual void FormKeyPress(ui::Component* Sender, char16_t& Key);
    virtual void B_SairClick(ui::Component* Sender);
    virtual void Sair1Click(ui::Component* Sender);
};

// The Enter rule of the framework forms, shared with the detail editor:
// returns with Key unchanged for a data grid (after moving its selected
// column) or a memo; otherwise swallows Key and focuses the next control.
void ApplyEnterRule(ui::Form& form, char16_t& Key);
