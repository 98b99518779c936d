// TF_Especie_Titulo_Novo, the document species screen that ex_especie_titulo
// opens. F_Especie_Titulo_Novo refers to the most recent one. For now the
// screen is an empty form with its caption.
#pragma once

#include "platform/ui/form.h"

class TF_Especie_Titulo_Novo : public ui::Form {
public:
    explicit TF_Especie_Titulo_Novo(ui::Component* owner);
    std::string className() const override { return "TF_Especie_Titulo_Novo"; }
};

extern TF_Especie_Titulo_Novo* F_Especie_Titulo_Novo;
