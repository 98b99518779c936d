// TF_PesquisaGlobal (see C_PesquisaGlobal.h).
#include "lookup/C_PesquisaGlobal.h"

TF_PesquisaGlobal* F_PesquisaGlobal = nullptr;

TF_PesquisaGlobal::TF_PesquisaGlobal(ui::Component* owner) : ui::Form(owner, "F_PesquisaGlobal") {}
