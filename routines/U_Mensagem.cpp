// The library's message box (see U_Mensagem.h).
#include "routines/U_Mensagem.h"

#include "platform/ui/dialogs.h"

// Translates the message type into the platform's dialog kind and shows the box; a value outside
// the three cases keeps the initial Information kind.
void MostraMensagem(const std::string& texto, TipoMensagem tipo)
{
    ui::MsgKind kind = ui::MsgKind::Information;
    switch (tipo) {
    case TipoMensagem::Erro:
        kind = ui::MsgKind::Error;
        break;
    case TipoMensagem::Aviso:
        kind = ui::MsgKind::Warning;
        break;
    case TipoMensagem::Informacao:
        kind = ui::MsgKind::Information;
        break;
    }
    ui::MessageDlg(texto, kind, ui::MsgButtons::OK);
}
