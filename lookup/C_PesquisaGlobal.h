// TF_PesquisaGlobal, the basic lookup dialog.
// The library creates one at load time, owned by its application object, and
// keeps it in F_PesquisaGlobal. For now the dialog is the bare form.
#pragma once

#include "platform/ui/form.h"

class TF_PesquisaGlobal : public ui::Form {
public:
    explicit TF_PesquisaGlobal(ui::Component* owner);
    std::string className() const override { return "TF_PesquisaGlobal"; }
};

extern TF_PesquisaGlobal* F_PesquisaGlobal;
