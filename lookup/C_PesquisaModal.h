// Showing a lookup dialog: modally, and afterwards the keyboard goes back to
// the window the clerk was typing in (the code box that pressed F3), also
// where no window manager hands it back.
#pragma once

#include "platform/ui/activation.h"
#include "platform/ui/form.h"

#include <QApplication>
#include <QPointer>
#include <QWidget>

namespace pesquisa {

inline ui::ModalResult MostraPesquisa(ui::Form& dialogo)
{
    QPointer<QWidget> anterior = QApplication::activeWindow();
    const ui::ModalResult r = dialogo.showModal();
    if (anterior && anterior != dialogo.widget() && anterior->isVisible()) ui::TakeKeyboard(anterior);
    return r;
}

} // namespace pesquisa
