// TF_PesquisaGlobal5, the parameterised lookup dialog. The caller passes its
// SELECT as text with the column to return, the column and operator the
// search starts with, whether searching is offered (pgStyle) and an optional
// order column. The dialog wraps the statement in a marked outer query (see
// C_PesquisaSQL.h) and rewrites only the outer WHERE and ORDER BY, so any
// statement can be searched and ordered by any of its columns. A search that
// finds exactly one row accepts it at once. ROWID columns are hidden in the
// grid and left out of the column list (they can still be the result column).
//
// The library creates one at load time, owned by its application object, and
// keeps it in F_PesquisaGlobal5; callers use it one call at a time.
//
// Keys: Enter in the search box searches and moves to the grid; F3 anywhere
// searches (when opened for searching); Enter in the grid, the lists or the
// case buttons accepts; Esc anywhere cancels.
#pragma once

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

// Whether a lookup dialog offers searching.
enum pgStyle { pgSingle = 0, pgWordSearch = 1 };

class TF_PesquisaGlobal5 : public ui::Form {
public:
    explicit TF_PesquisaGlobal5(ui::Component* owner, const std::string& name = "F_PesquisaGlobal5");
    ~TF_PesquisaGlobal5() override;
    std::string className() const override { return "TF_PesquisaGlobal5"; }

    ui::Panel* Panel_ToolBar = nullptr;
    ui::ToolBar* ToolBar1 = nullptr;
    ui::SpeedButton* B_OK = nullptr;
    ui::SpeedButton* B_Cancela = nullptr;
    ui::SpeedButton* B_Localiza = nullptr;
    ui::Panel* Panel1 = nullptr;
    ui::Label* Label1 = nullptr;
    ui::ComboBox* ComboBox1 = nullptr;
    ui::Label* Label2 = nullptr;
    ui::ComboBox* ComboBox2 = nullptr;
    ui::Label* Label3 = nullptr;
    ui::Edit* Word_Search = nullptr;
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

    // Runs the lookup; the value of column ResultField (from 1, in the
    // caller's select list) of the accepted row, null otherwise.
    db::Value Open(const std::string& SQL, int ResultField, int DefaultField, int DefaultOperator, pgStyle Style,
                   const std::string& OrderField = {});
    // The predicate after the column expression of a WHERE line.
    std::string Predicado(const std::string& operador, const std::string& valor) const
    {
        return pesquisa::Predicado(operador, valor);
    }

    // Handlers
    virtual void FormShow(ui::Component* Sender);
    virtual void B_LocalizaClick(ui::Component* Sender);
    virtual void B_OKClick(ui::Component* Sender);
    virtual void B_CancelaClick(ui::Component* Sender);
    virtual void DBGrid1DblClick(ui::Component* Sender);
    virtual void DBGrid1TitleClick(ui::Column& Column);
    virtual void Word_SearchChange(ui::Component* Sender);
    virtual void Word_SearchKeyDown(ui::Component* Sender, unsigned short& Key, ui::ShiftState Shift);
    virtual void QueryAfterOpen(db::Dataset& DataSet);
    virtual void Pesquisar1Click(ui::Component* Sender);
    virtual void OK1Click(ui::Component* Sender);
    virtual void Cancela1Click(ui::Component* Sender);
    virtual void Localizar1Click(ui::Component* Sender);

    // The case mode the buttons show.
    pesquisa::ModoCaixa modoCaixa() const;
    // Whether the last Open offered the search.
    bool abertoParaPesquisa() const { return pesquisando_; }

private:
    bool pesquisando_ = false;
};

extern TF_PesquisaGlobal5* F_PesquisaGlobal5;
