// TF_PesquisaGlobal, the basic lookup dialog: the caller writes a SELECT into
// Query, says which column it wants back (ResultField, from 1) and whether the
// search panel is offered (WordSearch), and calls Open. The user sees the rows
// in a read-only grid, narrows them with a word (the query's parameter
// :wordsearch gets the pattern), re-orders them by clicking a column title, and
// accepts a row or cancels. Open returns the value of the chosen column, null
// after Cancel or OK on an empty grid.
//
// The library creates one at load time, owned by its application object, and
// keeps it in F_PesquisaGlobal; callers use it one call at a time.
//
// Keys (pop-up menu shortcuts): in the search panel Enter searches and moves to
// the grid; in the grid F3 searches (only with WordSearch), Enter accepts, Esc
// cancels.
#pragma once

#include "platform/db/dataset.h"
#include "platform/db/value.h"
#include "platform/ui/controls.h"
#include "platform/ui/dbcontrols.h"
#include "platform/ui/form.h"
#include "platform/ui/grids.h"
#include "platform/ui/menus.h"

#include <memory>
#include <string>
#include <vector>

class TF_PesquisaGlobal : public ui::Form {
public:
    explicit TF_PesquisaGlobal(ui::Component* owner, const std::string& name = "F_PesquisaGlobal");
    ~TF_PesquisaGlobal() override;
    std::string className() const override { return "TF_PesquisaGlobal"; }

    ui::Panel* Panel_ToolBar = nullptr;
    ui::ToolBar* ToolBar1 = nullptr;
    ui::SpeedButton* B_OK = nullptr;
    ui::SpeedButton* B_Cancela = nullptr;
    ui::Panel* Panel1 = nullptr;
    ui::Label* Label1 = nullptr;
    ui::RadioButton* RadioButton1 = nullptr;
    ui::RadioButton* RadioButton2 = nullptr;
    ui::RadioButton* RadioButton3 = nullptr;
    ui::Label* Label2 = nullptr;
    ui::Edit* Word_Search = nullptr;
    ui::Button* B_Pesquisa = nullptr;
    ui::DBGrid* DBGrid1 = nullptr;
    ui::DataSource* DataSource1 = nullptr;
    ui::PopupMenu* PopupMenu1 = nullptr;
    ui::MenuItem* Pesquisar1 = nullptr;
    ui::MenuItem* N1 = nullptr;
    ui::MenuItem* OK1 = nullptr;
    ui::MenuItem* Cancela1 = nullptr;
    ui::PopupMenu* PopupMenu2 = nullptr;
    ui::MenuItem* Pesquisar2 = nullptr;
    // The caller's SELECT on "Data_Base"; the grid shows it.
    std::unique_ptr<db::Query> Query;

    // Set by the caller before Open.
    int ResultField = 1;
    bool WordSearch = false;

    // Shows the dialog modally; the value of column ResultField of the row
    // accepted with OK, null otherwise. Query is closed when it returns.
    db::Value Open();
    // Column `index` (from 1) of the row accepted by the last successful Open.
    db::Value GetResults(int index) const;

    // Handlers
    virtual void FormShow(ui::Component* Sender);
    virtual void B_PesquisaClick(ui::Component* Sender);
    virtual void B_OKClick(ui::Component* Sender);
    virtual void B_CancelaClick(ui::Component* Sender);
    virtual void DBGrid1DblClick(ui::Component* Sender);
    virtual void DBGrid1TitleClick(ui::Column& Column);
    virtual void Pesquisar1Click(ui::Component* Sender);
    virtual void OK1Click(ui::Component* Sender);
    virtual void Cancela1Click(ui::Component* Sender);
    virtual void Pesquisar2Click(ui::Component* Sender);

private:
    // The pattern for :wordsearch from the search box and the checked mode.
    std::string padrao() const;
    std::vector<db::Value> Results;
};

// Re-orders the query behind `grid` by the clicked column: the SQL text gets
// (or changes) an ORDER BY on that column, ascending on the first click and
// toggling on the next ones. A text that does not run shows "Erro no filtro!",
// is put back as it was, and the operation ends silently.
void OrdenaPorColuna(ui::DBGrid* grid, ui::Column& column);

extern TF_PesquisaGlobal* F_PesquisaGlobal;
