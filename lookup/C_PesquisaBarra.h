// The toolbar every lookup dialog opens with: the white strip along the top
// with the bold "&OK" and "&Cancela" buttons bound to the dialog's handlers.
// Used by the four lookup dialogs' constructors; returns the toolbar font so a
// dialog can add buttons of its own in the same style.
#pragma once

#include "platform/ui/controls.h"

#include <QApplication>
#include <QStyle>

template <class Dialog>
ui::Font CriaBarraOKCancela(Dialog& f)
{
    f.Panel_ToolBar = new ui::Panel(&f, &f, "Panel_ToolBar");
    f.Panel_ToolBar->setBounds(0, 0, f.clientWidth(), 34);
    f.Panel_ToolBar->setAlign(ui::Align::Top);
    f.Panel_ToolBar->setBevelOuter(ui::BevelCut::None);
    f.Panel_ToolBar->setColor(ui::clWhite);

    f.ToolBar1 = new ui::ToolBar(&f, f.Panel_ToolBar, "ToolBar1");
    f.ToolBar1->setBounds(0, 2, f.clientWidth(), 30);
    f.ToolBar1->setAlign(ui::Align::Top);
    f.ToolBar1->setButtonWidth(80);
    f.ToolBar1->setButtonHeight(28);
    f.ToolBar1->setColor(ui::clWhite);

    ui::Font bold = f.font();
    bold.bold = true;
    bold.color = ui::clNavy;

    f.B_OK = new ui::SpeedButton(&f, f.ToolBar1, "B_OK");
    f.B_OK->setCaption("&OK");
    f.B_OK->setFont(bold);
    f.B_OK->setGlyph(QApplication::style()->standardIcon(QStyle::SP_DialogOkButton));
    f.B_OK->onClick = [&f](ui::Component* s) { f.B_OKClick(s); };

    f.B_Cancela = new ui::SpeedButton(&f, f.ToolBar1, "B_Cancela");
    f.B_Cancela->setCaption("&Cancela");
    f.B_Cancela->setFont(bold);
    f.B_Cancela->setGlyph(QApplication::style()->standardIcon(QStyle::SP_DialogCancelButton));
    f.B_Cancela->onClick = [&f](ui::Component* s) { f.B_CancelaClick(s); };
    return bold;
}
