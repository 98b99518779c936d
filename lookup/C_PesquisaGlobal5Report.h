// TF_PesquisaGlobal5Report, the lookup for report parameters. Like
// TF_PesquisaGlobal5 it wraps the caller's SELECT in a marked outer query,
// searches any column with an operator and a case mode, and accepts a single
// match at once. It adds:
//   - a multi-select mode: the statement's first column SEL (0 or 1) is a
//     check-box column; the user ticks rows (select all, deselect all, invert)
//     and gets every ticked row. Ticks are edits kept in the query's cache,
//     never written to the database;
//   - an active-state filter ("Ativos" / "Inativos") on a column holding 1 for
//     active rows; inactive rows are painted red;
//   - a result that is a list of texts.
//
// The caller fills parametrosPesquisa and calls Open. The record goes back to
// its defaults at the end of every call, whatever the outcome.
//
// The library creates one at load time, owned by its application object, and
// keeps it in F_PesquisaGlobal5Report.
#pragma once

#include "lookup/C_PesquisaGlobal5.h"
#include "lookup/C_PesquisaSQL.h"
#include "platform/db/dataset.h"
#include "platform/ui/controls.h"
#include "platform/ui/dbcontrols.h"
#include "platform/ui/form.h"
#include "platform/ui/grids.h"
#include "platform/ui/menus.h"

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct TParametrosPesquisa {
    std::string Sql;
    int ResultField = 1;     // among the data columns, from 1
    int DefaultField = 2;    // among the searchable columns, from 1
    int DefaultOperator = 3; // "Contendo"
    std::string nomeCampoAtivo;
    pgStyle Style = pgWordSearch;
    bool utilizaMultiplasSelecao = false;
};

class TF_PesquisaGlobal5Report : public ui::Form {
public:
    explicit TF_PesquisaGlobal5Report(ui::Component* owner, const std::string& name = "F_PesquisaGlobal5Report");
    ~TF_PesquisaGlobal5Report() override;
    std::string className() const override { return "TF_PesquisaGlobal5Report"; }

    static constexpr int kColunasDados = 9;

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
    ui::Panel* pnlAtivo = nullptr;
    ui::CheckBox* chkAtivos = nullptr;
    ui::CheckBox* chkInativos = nullptr;
    ui::CxGrid* cxGrid1 = nullptr;
    ui::CxGridDBTableView* cxGrid1DBTableView1 = nullptr;
    ui::CxGridDBColumn* grdColunSelecionado = nullptr;
    std::array<ui::CxGridDBColumn*, kColunasDados> grdColunas{};
    ui::CxGridDBColumn* grdAtivo = nullptr;
    ui::Panel* pnlMultiplasSelecao = nullptr;
    ui::SpeedButton* b_SelecionarTodos = nullptr;
    ui::SpeedButton* b_DesmarcarTodos = nullptr;
    ui::SpeedButton* b_InverterSelecao = nullptr;
    ui::DataSource* DataSource1 = nullptr;
    ui::PopupMenu* PopupMenu1 = nullptr;
    ui::MenuItem* Pesquisar1 = nullptr;
    ui::MenuItem* N1 = nullptr;
    ui::MenuItem* OK1 = nullptr;
    ui::MenuItem* Cancela1 = nullptr;
    ui::PopupMenu* PopupMenu2 = nullptr;
    ui::MenuItem* Localizar1 = nullptr;
    std::unique_ptr<db::Query> Query;
    std::unique_ptr<db::UpdateSQL> UpdateSQL1;

    TParametrosPesquisa parametrosPesquisa;

    // Runs the lookup with parametrosPesquisa. No list when the user cancels or
    // the statement cannot be prepared; otherwise the texts of the chosen rows'
    // result column.
    std::optional<std::vector<std::string>> Open();
    std::string Predicado(const std::string& operador, const std::string& valor) const
    {
        return pesquisa::Predicado(operador, valor);
    }
    // Puts parametrosPesquisa back to its defaults.
    void LimpaParametros();
    // Closes the query and writes a fresh marked text, then opens it.
    void AbreConsulta();

    // Handlers
    virtual void FormCreate(ui::Component* Sender);
    virtual void FormShow(ui::Component* Sender);
    virtual void FormCloseQuery(ui::Component* Sender, bool& CanClose);
    virtual void B_LocalizaClick(ui::Component* Sender);
    virtual void B_OKClick(ui::Component* Sender);
    virtual void B_CancelaClick(ui::Component* Sender);
    virtual void Word_SearchChange(ui::Component* Sender);
    virtual void Word_SearchKeyDown(ui::Component* Sender, unsigned short& Key, ui::ShiftState Shift);
    virtual void chkAtivosClick(ui::Component* Sender);
    virtual void chkInativosClick(ui::Component* Sender);
    virtual void cxGrid1DBTableView1DblClick(ui::Component* Sender);
    virtual void cxGrid1DBTableView1CustomDrawCell(ui::CxGridDBTableView* Sender, ui::CustomDrawCellInfo& Info);
    virtual void b_SelecionarTodosClick(ui::Component* Sender);
    virtual void b_DesmarcarTodosClick(ui::Component* Sender);
    virtual void b_InverterSelecaoClick(ui::Component* Sender);
    virtual void Pesquisar1Click(ui::Component* Sender);
    virtual void OK1Click(ui::Component* Sender);
    virtual void Cancela1Click(ui::Component* Sender);
    virtual void Localizar1Click(ui::Component* Sender);

    pesquisa::ModoCaixa modoCaixa() const;

    // Colours of the focused row.
    static QColor corFundoFocado() { return QColor(10, 36, 106); }

private:
    enum class Marca { Todos, Nenhum, Inverte };
    void marca(Marca m);
    // The active-state boxes without running their handlers.
    void marcaSituacao(bool ativos, bool inativos);
    bool multiplos_ = false;
};

extern TF_PesquisaGlobal5Report* F_PesquisaGlobal5Report;
