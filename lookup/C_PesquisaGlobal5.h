// TF_PesquisaGlobal5, the parameterised lookup dialog.
// The library creates one at load time, owned by its application object, and
// keeps it in F_PesquisaGlobal5. For now the dialog is the bare form.
#pragma once

#include "platform/ui/form.h"

class TF_PesquisaGlobal5 : public ui::Form {
public:
    explicit TF_PesquisaGlobal5(ui::Component* owner);
    std::string className() const override { return "TF_PesquisaGlobal5"; }
};

extern TF_PesquisaGlobal5* F_PesquisaGlobal5;
