// TF_PesquisaGlobal5Report, the multi-select report lookup.
// The library creates one at load time, owned by its application object, and
// keeps it in F_PesquisaGlobal5Report. For now the dialog is the bare form.
#pragma once

#include "platform/ui/form.h"

class TF_PesquisaGlobal5Report : public ui::Form {
public:
    explicit TF_PesquisaGlobal5Report(ui::Component* owner);
    std::string className() const override { return "TF_PesquisaGlobal5Report"; }
};

extern TF_PesquisaGlobal5Report* F_PesquisaGlobal5Report;
