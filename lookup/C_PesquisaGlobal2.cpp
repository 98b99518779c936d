// TF_PesquisaGlobal2 (see C_PesquisaGlobal2.h).
#include "lookup/C_PesquisaGlobal2.h"

TF_PesquisaGlobal2* F_PesquisaGlobal2 = nullptr;

TF_PesquisaGlobal2::TF_PesquisaGlobal2(ui::Component* owner) : ui::Form(owner, "F_PesquisaGlobal2") {}
