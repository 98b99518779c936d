// TF_Especie_Titulo_Novo: the document species screen that ex_especie_titulo
// opens. It lists every species (ORBEX_FIN.ESPECIE_TITULO, with the supplier's
// name and the approval tier's description) and hands the current row to its
// editor (TF_Especie_Titulo_Novo_Detalhe) to create, alter, view or delete it.
// Everything else (rights, filter, ordering by a column title, listing, keys)
// comes from the browse form TF_EntryGrid2.
//
// The screen owns its editor: the editor's controls are bound to this
// screen's DS_Titulo and its handlers work on this screen's Q_Titulo, so two
// species screens open at once each edit their own rows.
//
// A new row gets its defaults (flags, key from orbex_fin.sq_especie_titulo)
// in Q_TituloAfterInsert; Q_TituloBeforePost refuses a supplier without a
// name (inactive or unknown) and an approval without a tier, and keeps the
// "Sim"/"Não" display columns current, so the grid is right after a save
// without re-reading the query.
//
// F_Especie_Titulo_Novo refers to the most recent screen (nullptr once it is
// destroyed).
#pragma once

#include "framework/C_EntryGrid2.h"
#include "platform/db/dataset.h"
#include "platform/ui/dbcontrols.h"
#include "platform/ui/grids.h"

#include <memory>
#include <string>

class TF_Especie_Titulo_Novo_Detalhe;

class TF_Especie_Titulo_Novo : public TF_EntryGrid2 {
public:
    explicit TF_Especie_Titulo_Novo(ui::Component* owner);
    ~TF_Especie_Titulo_Novo() override;
    std::string className() const override { return "TF_Especie_Titulo_Novo"; }

    // Components added to the browse form.
    db::Query* Q_Titulo = nullptr;
    ui::DataSource* DS_Titulo = nullptr;
    db::UpdateSQL* Upd_Titulo = nullptr;
    ui::DBGrid* DBGrid1 = nullptr;

    // This screen's editor (nullptr once released by FormClose).
    TF_Especie_Titulo_Novo_Detalhe* Detalhe() const;

    // Handlers.
    void FormCreate(ui::Component* Sender) override;
    void FormShow(ui::Component* Sender) override;
    virtual void FormClose(ui::Component* Sender, ui::CloseAction& Action);
    virtual void B_NovoClick(ui::Component* Sender);
    void B_AlteraClick(ui::Component* Sender) override;
    void B_ExcluiClick(ui::Component* Sender) override;
    void B_PrintClick(ui::Component* Sender) override;
    virtual void DBGrid1DblClick(ui::Component* Sender);
    virtual void Q_TituloAfterInsert(db::Dataset& DataSet);
    virtual void Q_TituloBeforePost(db::Dataset& DataSet);

private:
    void criaDetalhe();
    std::unique_ptr<db::Query> titulo_;
    std::unique_ptr<db::UpdateSQL> updTitulo_;
    TF_Especie_Titulo_Novo_Detalhe* detalhe_ = nullptr;
    std::weak_ptr<void> detalheVida_;
};

extern TF_Especie_Titulo_Novo* F_Especie_Titulo_Novo;

// "Sim" when the flag's text begins with the character 1, otherwise "Não".
std::string TextoSimNao(const db::Value& flag);
