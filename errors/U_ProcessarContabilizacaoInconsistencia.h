// TF_ProcessarContabilizacaoInconsistencia: the window "Inconsistências
// Contábeis" that lists the inconsistencies a failed online accounting posting
// left in ORBEX_FIS.INCONSISTENCIA_CONTABILIZACAO, and prints them as an A4
// listing headed with the current company and the period. The exception
// translator (U_Erro) creates it for one such error, shows it when there are
// rows, and releases it.
#pragma once

#include "framework/C_Form5.h"
#include "platform/db/dataset.h"
#include "platform/report/report.h"
#include "platform/ui/dbcontrols.h"
#include "platform/ui/grids.h"

#include <memory>
#include <string>

class TF_ProcessarContabilizacaoInconsistencia : public TF_Single_Form5 {
public:
    explicit TF_ProcessarContabilizacaoInconsistencia(
        ui::Component* owner, const std::string& name = "F_ProcessarContabilizacaoInconsistencia");
    ~TF_ProcessarContabilizacaoInconsistencia() override;
    std::string className() const override { return "TF_ProcessarContabilizacaoInconsistencia"; }

    db::Query* Q_Inconsistencia = nullptr;
    ui::DataSource* DS_Inconsistencia = nullptr;
    ui::CxGrid* cxGrid1 = nullptr;
    ui::CxGridDBTableView* cxGrid1DBTableView1 = nullptr;
    ui::CxGridDBColumn* cxGrid1DBTableView1CODIGO_EMPRESA = nullptr;
    ui::CxGridDBColumn* cxGrid1DBTableView1DATA = nullptr;
    ui::CxGridDBColumn* cxGrid1DBTableView1CHAVE = nullptr;
    ui::CxGridDBColumn* cxGrid1DBTableView1ESPECIE = nullptr;
    ui::CxGridDBColumn* cxGrid1DBTableView1DOCUMENTO = nullptr;
    ui::CxGridDBColumn* cxGrid1DBTableView1DESCRICAO = nullptr;
    ui::ToolButton* ToolButton1 = nullptr;
    ui::SpeedButton* B_Imprime = nullptr;

    // The printed listing (millimetres) over the same rows as the grid.
    report::Report* Relatorio = nullptr;
    report::Label* pplbEmpresa = nullptr;
    report::Label* pplbPeriodo = nullptr;

    std::string sEmpresaContabil;
    std::string sPeriodoContabil;

    // Handlers
    void FormCreate(ui::Component* Sender) override;
    virtual void FormShow(ui::Component* Sender);
    virtual void RelatorioBeforePrint(report::Report& Sender, bool& PrintReport);
    virtual void B_ImprimeClick(ui::Component* Sender);

protected:
    void beforeDestruction() override;

private:
    void criaRelatorio();
    std::unique_ptr<db::Query> query_;
    std::unique_ptr<report::Report> relatorio_;
};

extern TF_ProcessarContabilizacaoInconsistencia* F_ProcessarContabilizacaoInconsistencia;
