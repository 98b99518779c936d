// TF_Especie_Titulo_Novo_Detalhe: the modal editor of one document species.
// The detail editor TF_DetailGrid2 supplies the tool bar, the save and delete
// protocol, the save question and view-only mode; this form adds the species'
// data controls, the supplier and approval-tier look-ups (F3 or the small
// buttons), the rule that shows the tier panel only when approval is needed,
// and the list of users allowed to see the species' payable titles
// (ORBEX_FIN.ESPECIE_TITULO_USUARIO), which is written to the database at once
// by each add and remove, independently of the species row's own save.
//
// The editor belongs to one browse screen (its owner), which hands it itself and
// its species row at creation: its data controls are bound to that screen's
// DS_Titulo and its handlers read and write that screen's Q_Titulo. It knows
// nothing else of the screen (the screen's before-post rule decides on the
// row's fields, not on this editor's controls). F_Especie_Titulo_Novo_Detalhe
// refers to the editor of the most recently created screen.
//
// Captions, hints and the window title follow the data module's language
// dispatcher (Portuguese, Spanish, English).
#pragma once

#include "framework/C_DetailGrid2.h"
#include "platform/db/dataset.h"
#include "platform/ui/controls.h"
#include "platform/ui/dbcontrols.h"
#include "platform/ui/grids.h"

#include <memory>
#include <string>

class TF_Especie_Titulo_Novo;

class TF_Especie_Titulo_Novo_Detalhe : public TF_DetailGrid2 {
public:
    // `owner` is the browse screen `tela`, which hands over its data source and
    // main query (`dsTitulo`, `titulo`), the species rows the editor works on.
    TF_Especie_Titulo_Novo_Detalhe(ui::Component* owner, TF_Especie_Titulo_Novo& tela, ui::DataSource& dsTitulo,
                                   db::Query& titulo);
    ~TF_Especie_Titulo_Novo_Detalhe() override;
    std::string className() const override { return "TF_Especie_Titulo_Novo_Detalhe"; }

    // Components, in tab order.
    ui::Label* Label1 = nullptr;
    ui::DBEdit* DBEdit1 = nullptr;
    ui::Label* Label2 = nullptr;
    ui::DBEdit* DBEdit2 = nullptr;
    ui::Label* Label3 = nullptr;
    ui::DBEdit* DBEdit3 = nullptr;
    ui::SpeedButton* b_Fornecedor = nullptr;
    ui::DBText* DBText1 = nullptr;
    ui::DBCheckBox* DBCheckBox2 = nullptr;
    ui::DBCheckBox* DBCheckBox3 = nullptr;
    ui::Panel* Panel1 = nullptr;
    ui::Label* Label4 = nullptr;
    ui::DBEdit* DBEdit4 = nullptr;
    ui::SpeedButton* B_Alcada = nullptr;
    ui::DBText* DBText2 = nullptr;
    ui::DBCheckBox* DBCheckBox4 = nullptr;
    ui::GroupBox* gbUsuarios = nullptr;
    ui::CxGrid* cxGrid1 = nullptr;
    ui::CxGridDBTableView* cxGrid1DBUsuario = nullptr;
    ui::CxGridDBColumn* cxGrid1DBUsuarioUSUARIO = nullptr;
    ui::Panel* Panel3 = nullptr;
    ui::SpeedButton* B_AddUsuario = nullptr;
    ui::SpeedButton* B_RemoveUsuario = nullptr;
    db::Query* Q_Usuario = nullptr;
    ui::DataSource* DS_Usuario = nullptr;
    db::UpdateSQL* Upd_Usuario = nullptr;

    // The browse screen this editor works for.
    TF_Especie_Titulo_Novo* Tela() const { return tela_; }

    // Handlers.
    void FormShow(ui::Component* Sender) override;
    void B_NovoClick(ui::Component* Sender) override;
    virtual void DBCheckBox3Click(ui::Component* Sender);
    virtual void b_FornecedorClick(ui::Component* Sender);
    virtual void DBEdit3Exit(ui::Component* Sender);
    virtual void DBEdit3KeyDown(ui::Component* Sender, unsigned short& Key, ui::ShiftState Shift);
    virtual void B_AlcadaClick(ui::Component* Sender);
    virtual void DBEdit4Exit(ui::Component* Sender);
    virtual void DBEdit4KeyDown(ui::Component* Sender, unsigned short& Key, ui::ShiftState Shift);
    virtual void Q_UsuarioBeforeOpen(db::Dataset& DataSet);
    virtual void Q_UsuarioAfterInsert(db::Dataset& DataSet);
    virtual void B_AddUsuarioClick(ui::Component* Sender);
    virtual void B_RemoveUsuarioClick(ui::Component* Sender);

private:
    // The browse screen's main query (the species row being edited).
    db::Query& titulo() const;
    TF_Especie_Titulo_Novo* tela_ = nullptr;
    db::Query* titulo_ = nullptr;
    std::unique_ptr<db::Query> usuario_;
    std::unique_ptr<db::UpdateSQL> updUsuario_;
};

extern TF_Especie_Titulo_Novo_Detalhe* F_Especie_Titulo_Novo_Detalhe;

// The statement of the user look-up: database accounts of registered
// employees that are not yet authorised for the species `sequencial`.
std::string SQLUsuariosDisponiveis(double sequencial);
