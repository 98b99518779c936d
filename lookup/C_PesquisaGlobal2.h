// TF_PesquisaGlobal2, the column search lookup dialog.
// The library creates one at load time, owned by its application object, and
// keeps it in F_PesquisaGlobal2. For now the dialog is the bare form.
#pragma once

#include "platform/ui/form.h"

class TF_PesquisaGlobal2 : public ui::Form {
public:
    explicit TF_PesquisaGlobal2(ui::Component* owner);
    std::string className() const override { return "TF_PesquisaGlobal2"; }
};

extern TF_PesquisaGlobal2* F_PesquisaGlobal2;
