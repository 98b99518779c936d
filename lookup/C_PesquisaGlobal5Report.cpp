// TF_PesquisaGlobal5Report (see C_PesquisaGlobal5Report.h).
#include "lookup/C_PesquisaGlobal5Report.h"

TF_PesquisaGlobal5Report* F_PesquisaGlobal5Report = nullptr;

TF_PesquisaGlobal5Report::TF_PesquisaGlobal5Report(ui::Component* owner) : ui::Form(owner, "F_PesquisaGlobal5Report") {}
