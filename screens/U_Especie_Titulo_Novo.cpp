// TF_Especie_Titulo_Novo (see U_Especie_Titulo_Novo.h).
#include "screens/U_Especie_Titulo_Novo.h"

TF_Especie_Titulo_Novo* F_Especie_Titulo_Novo = nullptr;

TF_Especie_Titulo_Novo::TF_Especie_Titulo_Novo(ui::Component* owner) : ui::Form(owner, "F_Especie_Titulo_Novo")
{
    setCaption("Especie de Documento ");
    setClientSize(814, 411);
}
