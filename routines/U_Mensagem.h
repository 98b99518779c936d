// The library's message box for units that must not depend on the windowing
// toolkit (the custody file routines): a modal message with one OK button,
// shown through the platform's dialog service (a real box in a window host,
// a line on standard error in a command-line host, a script in tests).
//
// What may use it: any unit of the system; it is how custody/ tells the user
// what it refused without including platform/ui.
#pragma once

#include <string>

enum class TipoMensagem { Erro, Aviso, Informacao };

// Shows `texto` with the icon of `tipo` and one OK button; returns when the user closes it.
void MostraMensagem(const std::string& texto, TipoMensagem tipo);
