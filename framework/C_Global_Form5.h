// The toolbar layout shared by every window of the library: a white strip
// across the top (Panel_ToolBar) with a 5-pixel margin, the tool bar and a
// bottom line. No handlers.
#pragma once

#include "platform/ui/application.h"
#include "platform/ui/controls.h"
#include "platform/ui/form.h"

class TF_Global_Form5 : public ui::Form {
public:
    explicit TF_Global_Form5(ui::Component* owner, const std::string& name = "F_Global_Form5");
    std::string className() const override { return "TF_Global_Form5"; }

    ui::Panel* Panel_ToolBar = nullptr;
    ui::Panel* Panel_TopToolBar = nullptr;
    ui::ToolBar* ToolBar1 = nullptr;
    ui::Bevel* Bevel_Panel = nullptr;
    ui::Panel* Panel_Separator_1 = nullptr;
};
