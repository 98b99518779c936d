// TF_Erro, the error dialog of the library, and Translate, the handler of the
// library's application object (DBSync installs it): every exception that
// escapes a handler of one of the library's windows reaches it.
//
// Two kinds of error:
//   - a failed online accounting posting ("CTB_ONLINE" in the message): the
//     database records the inconsistencies, the accounting inconsistency window
//     lists them (when there are any), and they are cleared again;
//   - anything else: the company's wording of the message, from the database,
//     in this borderless dialog; the raw message is kept so that the user can
//     copy both to the clipboard ("Copiar informações técnicas").
// Translate never raises the exception it was given; a failure of its own
// statements leaves it.
#pragma once

#include "platform/ui/controls.h"
#include "platform/ui/form.h"
#include "platform/ui/menus.h"

#include <exception>
#include <string>

class TF_Erro : public ui::Form {
public:
    explicit TF_Erro(ui::Component* owner, const std::string& name = "F_Erro");
    std::string className() const override { return "TF_Erro"; }

    ui::Image* Image1 = nullptr; // background
    ui::Image* Image2 = nullptr; // icon
    ui::Memo* Memo1 = nullptr;   // the translated message
    ui::SpeedButton* SpeedButton1 = nullptr;
    ui::PopupMenu* PopupMenu1 = nullptr;
    ui::MenuItem* Copiarinformaestcnicas1 = nullptr;
    ui::MenuItem* Fechar1 = nullptr;

    // The application's exception handler.
    void Translate(ui::Component* Sender, const std::exception& E);
    virtual void SpeedButton1Click(ui::Component* Sender);
    virtual void Copiarinformaestcnicas1Click(ui::Component* Sender);

    // The raw message of the last ordinary error (empty before the first).
    const std::string& mensagemTecnica() const { return sMensagemTecnica; }

private:
    std::string sMensagemTecnica;
};

extern TF_Erro* F_Erro;
