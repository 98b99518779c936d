// TF_PesquisaGlobal5 (see C_PesquisaGlobal5.h).
#include "lookup/C_PesquisaGlobal5.h"

// Defines the shared dialog pointer, null at start, and the form's constructor.
TF_PesquisaGlobal5* F_PesquisaGlobal5 = nullptr;

TF_PesquisaGlobal5::TF_PesquisaGlobal5(ui::Component* owner) : ui::Form(owner, "F_PesquisaGlobal5") {}
