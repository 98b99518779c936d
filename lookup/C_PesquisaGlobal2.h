// TF_PesquisaGlobal2, the column search lookup dialog: the plainer sibling of
// TF_PesquisaGlobal5. The caller passes its SELECT with the column to return,
// the column and operator the search starts with and whether searching is
// offered; the user searches one column with an operator ("Contendo" first
// here) and orders by clicking a column title. There is no starting order, a
// ROWID column is shown and searchable like any other, and a search never
// accepts a row by itself.
//
// The library creates one at load time, owned by its application object, and
// keeps it in F_PesquisaGlobal2.
//
// Keys: Enter anywhere in the search panel searches and moves to the grid; F3
// anywhere searches (when opened for searching); Enter in the grid accepts;
// Esc anywhere cancels.
#pragma once

#include "lookup/C_PesquisaGlobal5.h"
#include "lookup/C_PesquisaSQL.h"
#include "platform/db/dataset.h"
#include "platform/db/value.h"
#include "platform/ui/controls.h"
#include "platform/ui/dbcontrols.h"
#include "platform/ui/form.h"
#include "platform/ui/grids.h"
#include "platform/ui/menus.h"

#include <memory>
#include <string>

class TF_PesquisaGlobal2 : public ui::Form {
public:
    explicit TF_PesquisaGlobal2(ui::Component* owner, const std::string& name = "F_PesquisaGlobal2");
    ~TF_PesquisaGlobal2() override;
    std::string className() const override { return "TF_PesquisaGlobal2"; }

    ui::Panel* Panel_ToolBar = nullptr;
    ui::ToolBar* ToolBar1 = nullptr;
    ui::SpeedButton* B_OK = nullptr;
    ui::SpeedButton* B_Cancela = nullptr;
    ui::Panel* Panel1 = nullptr;
    ui::Label* Label1 = nullptr;
    ui::ComboBox* ComboBox1 = nullptr;
    ui::Label* Label2 = nullptr;
    ui::ComboBox* ComboBox2 = nullptr;
    ui::Label* Label3 = nullptr;
    ui::Edit* Word_Search = nullptr;
    ui::Button* B_Pesquisa = nullptr;
    ui::RadioButton* RadioMaiuscula = nullptr;
    ui::RadioButton* RadioMinuscula = nullptr;
    ui::RadioButton* RadioIdentico = nullptr;
    ui::DBGrid* DBGrid1 = nullptr;
    ui::DataSource* DataSource1 = nullptr;
    ui::PopupMenu* PopupMenu1 = nullptr;
    ui::MenuItem* Pesquisar1 = nullptr;
    ui::MenuItem* N1 = nullptr;
    ui::MenuItem* OK1 = nullptr;
    ui::MenuItem* Cancela1 = nullptr;
    ui::PopupMenu* PopupMenu2 = nullptr;
    ui::MenuItem* Localizar1 = nullptr;
    std::unique_ptr<db::Query> Query;

    // Runs the lookup (DefaultOperator 1 is "Contendo"); the value of column
    // ResultField of the accepted row, null otherwise.
    db::Value Open(const std::string& SQL, int ResultField, int DefaultField, int DefaultOperator, pgStyle Style);
    std::string Predicado(const std::string& operador, const std::string& valor) const
    {
        return pesquisa::Predicado(operador, valor);
    }

    // Handlers
    virtual void FormShow(ui::Component* Sender);
    virtual void B_PesquisaClick(ui::Component* Sender);
    virtual void B_OKClick(ui::Component* Sender);
    virtual void B_CancelaClick(ui::Component* Sender);
    virtual void DBGrid1DblClick(ui::Component* Sender);
    virtual void DBGrid1TitleClick(ui::Column& Column);
    virtual void Word_SearchKeyDown(ui::Component* Sender, unsigned short& Key, ui::ShiftState Shift);
    virtual void DBGrid1KeyDown(ui::Component* Sender, unsigned short& Key, ui::ShiftState Shift);
    virtual void Pesquisar1Click(ui::Component* Sender);
    virtual void OK1Click(ui::Component* Sender);
    virtual void Cancela1Click(ui::Component* Sender);
    virtual void Localizar1Click(ui::Component* Sender);

    pesquisa::ModoCaixa modoCaixa() const;
};

extern TF_PesquisaGlobal2* F_PesquisaGlobal2;
