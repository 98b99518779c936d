// TF_EntryGrid2: the main window of every maintenance screen. A tool bar
// (new, alter, delete, filter, print, close) above the grid of the screen's
// main query. The screen supplies the query, the grid and the handlers of
// "&Novo", "&Altera" and "&Exclui" (which normally hand the current row to a
// detail editor); this class supplies what is the same for every screen:
//
//   - the user's insert/update/delete rights, read on every show, disabling
//     the buttons and their menu items ("&Altera" becomes "&Visualiza");
//   - the filter dialog (TF_FiltroGlobal) and the re-running of the filtered
//     query, remembering the criterion, the sort keys and an extra condition;
//   - ordering by a click on a grid column title: the statement carries at
//     most one ORDER BY of its own, after the marker line
//     "/* Clausula ORDER BY */", so each click replaces the previous one;
//   - the printed listing of the grid;
//   - re-reading the current row from the database (AtualizaValueFields);
//   - Enter moving to the next control, whatever the control.
//
// Contract with a screen: in its FormCreate call this FormCreate first, then
// set MainTable (and SetMaintableFiltro when another query is filtered); give
// B_Novo an onClick; override B_AlteraClick / B_ExcluiClick calling these
// first; to print, set Grid (or a view), enable B_Print and call this
// B_PrintClick; route the grid's title click to OnCliqueTitulo.
#pragma once

#include "routines/U_Rotinas.h" // TextoSQL, NomeColunaSQL: the statement texts the screens build on
#include "platform/db/dataset.h"
#include "platform/ui/application.h"
#include "platform/ui/controls.h"
#include "platform/ui/form.h"
#include "platform/ui/grids.h"
#include "platform/ui/menus.h"

#include <string>
#include <vector>

class TF_EntryGrid2 : public ui::Form {
public:
    explicit TF_EntryGrid2(ui::Component* owner, const std::string& name = "F_EntryGrid2");
    ~TF_EntryGrid2() override;
    std::string className() const override { return "TF_EntryGrid2"; }

    // Components, in design order.
    ui::Panel* Panel_ToolBar = nullptr;
    ui::Panel* Panel_TopToolBar = nullptr;
    ui::Bevel* Bevel_Panel = nullptr;
    ui::ToolBar* ToolBar1 = nullptr;
    ui::SpeedButton* B_Novo = nullptr;
    ui::SpeedButton* B_Altera = nullptr;
    ui::SpeedButton* B_Exclui = nullptr;
    ui::ToolButton* ToolButton5 = nullptr;
    ui::SpeedButton* B_Filtro = nullptr;
    ui::SpeedButton* B_Print = nullptr;
    ui::ToolButton* ToolButton6 = nullptr;
    ui::SpeedButton* B_Sair = nullptr;
    ui::PopupMenu* PopupMenu1 = nullptr;
    ui::MenuItem* Novo1 = nullptr;
    ui::MenuItem* Altera1 = nullptr;
    ui::MenuItem* Exclui1 = nullptr;
    ui::MenuItem* N1 = nullptr;
    ui::MenuItem* Filtro1 = nullptr;
    ui::MenuItem* Imprime1 = nullptr;
    ui::MenuItem* N2 = nullptr;
    ui::MenuItem* Sair1 = nullptr;
    ui::MenuItem* N3 = nullptr;
    ui::MenuItem* Permisses1 = nullptr;

    // Public fields.
    // The filtered query's SQL when the form was shown (each line ended by CR LF).
    std::string SQL_INICIAL_Filtro;
    // The criterion of the last filter applied.
    std::string ULTIMO_CRITERIO_Filtro;
    // The sort keys of the last filter (comma text), or the quoted column of the last title click.
    std::string ULTIMO_ORDER_BY_Filtro;
    // The extra condition of the last AplicaFiltro that changed the query.
    std::string ULTIMA_CONDICAO_EXTRA;
    // Missing rights, read on every show.
    bool NO_Insert = false;
    bool NO_Update = false;
    bool NO_Delete = false;
    // The query the filter and the title-click ordering rewrite (MainTable by default).
    db::Query* MainTableFiltro = nullptr;
    // Declared for the screens.
    ui::Component* Report = nullptr;
    // The grid to print (the first one set decides the listing).
    ui::DBGrid* Grid = nullptr;
    ui::CxGridDBTableView* cxGridTV = nullptr;
    ui::CxGridDBBandedTableView* cxGridBandTV = nullptr;
    // The screen's main query (cached updates with an update object).
    db::Query* MainTable = nullptr;
    // Declared for the screens.
    std::vector<std::string> ReportFields;
    std::string Log_Orbex;

    // Public operations.
    void SetMaintableFiltro(db::Query* Query);
    std::string GetCriterioFiltro() const;
    std::string GetSQLPrincipal() const;
    // Applies the last filter again, with `Condicao` as extra condition, without the dialog.
    void AplicaFiltro(const std::string& Condicao);
    // Re-reads the current row of MainTable from the database, by its unique key column.
    void AtualizaValueFields(const std::string& pChaveUnica);
    // Title click: orders the column's query by that column (ascending, then descending...).
    void OnCliqueTitulo(ui::Column& Column);

    // Handlers (a screen overrides them and calls these first).
    virtual void FormCreate(ui::Component* Sender);
    virtual void FormShow(ui::Component* Sender);
    virtual void FormDestroy(ui::Component* Sender);
    virtual void FormKeyPress(ui::Component* Sender, char16_t& Key);
    virtual void B_AlteraClick(ui::Component* Sender);
    virtual void B_ExcluiClick(ui::Component* Sender);
    virtual void B_FiltroClick(ui::Component* Sender);
    virtual void B_PrintClick(ui::Component* Sender);
    virtual void B_SairClick(ui::Component* Sender);
    virtual void Novo1Click(ui::Component* Sender);
    virtual void Altera1Click(ui::Component* Sender);
    virtual void Exclui1Click(ui::Component* Sender);
    virtual void Filtro1Click(ui::Component* Sender);
    virtual void Imprime1Click(ui::Component* Sender);
    virtual void Sair1Click(ui::Component* Sender);

    // The browse form whose MainTableFiltro is `query` (nullptr when none).
    static TF_EntryGrid2* FormOfFilterQuery(const db::Query* query);

private:
    // The filter round trip shared by B_FiltroClick and AplicaFiltro.
    void executaFiltro(bool oculto, const std::string& condicaoExtra);
};
