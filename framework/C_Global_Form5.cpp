// The toolbar layout shared by every window of the library.
#include "framework/C_Global_Form5.h"

// Sets the window defaults and then builds a small tree of controls, all owned by the form but
// nested by their parent, the second constructor argument. Panel_ToolBar sits on the form and
// holds the margin panel, the tool bar and the bottom line, and the separator sits inside the tool
// bar. Derived constructors run after this one, so they can add buttons to ToolBar1 at once.
TF_Global_Form5::TF_Global_Form5(ui::Component* owner, const std::string& name) : ui::Form(owner, name)
{
    setCaption("<Inserir um Título>");
    setBorderStyle(ui::BorderStyle::Single);
    setPosition(ui::FormPosition::ScreenCenter);
    ui::Font f;
    f.name = "MS Sans Serif";
    f.size = 8;
    setFont(f);
    // Comes before the controls, because their widths are read from clientWidth().
    setClientSize(640, 420);

    Panel_ToolBar = new ui::Panel(this, this, "Panel_ToolBar");
    // The height is the sum of the parts inside: 5 for the margin, 29 for the tool bar and 3 for
    // the line make 37, so a change to one part must be carried over here and to the tops below.
    Panel_ToolBar->setBounds(0, 0, clientWidth(), 37);
    Panel_ToolBar->setAlign(ui::Align::Top);
    Panel_ToolBar->setColor(ui::clWhite);
    Panel_ToolBar->setBevelOuter(ui::BevelCut::None);

    Panel_TopToolBar = new ui::Panel(this, Panel_ToolBar, "Panel_TopToolBar");
    Panel_TopToolBar->setBounds(0, 0, clientWidth(), 5);
    Panel_TopToolBar->setAlign(ui::Align::Top);
    Panel_TopToolBar->setColor(ui::clWhite);
    Panel_TopToolBar->setBevelOuter(ui::BevelCut::None);

    ToolBar1 = new ui::ToolBar(this, Panel_ToolBar, "ToolBar1");
    ToolBar1->setBounds(0, 5, clientWidth(), 29);
    ToolBar1->setAlign(ui::Align::Top);
    ToolBar1->setButtonHeight(26);
    ToolBar1->setButtonWidth(70);
    ToolBar1->setColor(ui::clWhite);

    Bevel_Panel = new ui::Bevel(this, Panel_ToolBar, "Bevel_Panel");
    Bevel_Panel->setBounds(0, 34, clientWidth(), 3);
    Bevel_Panel->setAlign(ui::Align::Bottom);
    Bevel_Panel->setShape(ui::BevelShape::BottomLine);

    Panel_Separator_1 = new ui::Panel(this, ToolBar1, "Panel_Separator_1");
    Panel_Separator_1->setBounds(0, 0, 1, 26);
    Panel_Separator_1->setColor(ui::clWhite);
    Panel_Separator_1->setBevelOuter(ui::BevelCut::None);
}
