// TF_FiltroGlobal: the filter and sort dialog of the browse forms.
//
// Page 1 ("Critério de Seleção") holds the criterion: free SQL condition
// text, to which the operator buttons append ready-made comparisons on the
// column selected in ListFieldWhere. Page 2 ("Classificação") holds the sort
// keys. On OK the dialog builds
//
//     SELECT * FROM ( <base statement>) X[ where <criterion>][/* Clausula ORDER BY */ order by <keys>]
//
// checks it against the database (the same statement with "and 1 = 0", so no
// row comes back) and closes; a statement that does not run shows
// "Erro no filtro!" with the database's message and keeps the dialog open.
//
// One dialog per use: the browse form creates it, sets SQL_MAINTABLE, the
// criterion, CONDICAO_EXTRA and the sort keys, calls Filtro, reads back the
// statement, the parameter snapshot, the criterion and the keys, and frees it.
// Filtro with Oculto true builds the statement without showing the dialog.
//
// Values typed into the comparison, pattern and period input boxes are values:
// inside the quotes of a text literal their single quotes are doubled, so
// O'Brien is searched for as written. The criterion box itself is free SQL.
#pragma once

#include "platform/db/dataset.h"
#include "platform/db/value.h"
#include "platform/ui/application.h"
#include "platform/ui/controls.h"
#include "platform/ui/form.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

class TF_FiltroGlobal : public ui::Form {
public:
    explicit TF_FiltroGlobal(ui::Component* owner, const std::string& name = "F_FiltroGlobal");
    ~TF_FiltroGlobal() override;
    std::string className() const override { return "TF_FiltroGlobal"; }

    // Components, in design order.
    ui::Panel* Panel_ToolBar = nullptr;
    ui::ToolBar* ToolBar1 = nullptr;
    ui::SpeedButton* B_OK = nullptr;
    ui::SpeedButton* B_Cancela = nullptr;
    ui::PageControl* PageControl1 = nullptr;
    ui::TabSheet* TabSheet1 = nullptr;
    ui::Label* Label1 = nullptr; // "Campos disponíveis"
    ui::ListBox* ListFieldWhere = nullptr;
    ui::GroupBox* GroupBox1 = nullptr;
    ui::SpeedButton* SpeedButton3 = nullptr;  // =
    ui::SpeedButton* SpeedButton6 = nullptr;  // <>
    ui::SpeedButton* SpeedButton14 = nullptr; // <
    ui::SpeedButton* SpeedButton16 = nullptr; // >
    ui::SpeedButton* SpeedButton13 = nullptr; // <=
    ui::SpeedButton* SpeedButton15 = nullptr; // >=
    ui::SpeedButton* SpeedButton9 = nullptr;  // E
    ui::SpeedButton* SpeedButton8 = nullptr;  // OU
    ui::SpeedButton* SpeedButton4 = nullptr;  // (
    ui::SpeedButton* SpeedButton5 = nullptr;  // )
    ui::SpeedButton* SpeedButton7 = nullptr;  // Iniciado por
    ui::SpeedButton* SpeedButton11 = nullptr; // Contendo
    ui::SpeedButton* SpeedButton10 = nullptr; // Finalizado por
    ui::SpeedButton* SpeedButton12 = nullptr; // Período
    ui::Label* Label2 = nullptr;              // "Critério"
    ui::SpeedButton* SpeedButton1 = nullptr;  // &Limpar
    ui::SpeedButton* SpeedButton2 = nullptr;  // &Restaurar
    ui::Memo* MemoWhere = nullptr;
    ui::TabSheet* TabSheet2 = nullptr;
    ui::Label* Label3 = nullptr; // "Campos disponíveis"
    ui::ListBox* ListFieldOrder = nullptr;
    ui::SpeedButton* B_adiciona = nullptr;
    ui::SpeedButton* B_Remove = nullptr;
    ui::CheckBox* ckDesc = nullptr;
    ui::Label* Label4 = nullptr; // "Classificar por"
    ui::ListBox* ListFieldOrderSelect = nullptr;
    std::unique_ptr<db::Query> Query1; // the test query on "Data_Base"

    // Inputs.
    std::string SQL_MAINTABLE;
    std::string CONDICAO_EXTRA;

    // Outputs.
    std::string ResultCommand;
    int ParametersCount = 0;
    // Rows 0..ParametersCount-1; column 0 the value, 1 the name, 2 the field-type ordinal.
    std::vector<std::vector<db::Value>> ParametersValues;

    // Builds the statement for `MainTable` (shown as a dialog unless Oculto).
    // Returns the new statement, or MainTable's current text after Cancel.
    std::string Filtro(db::Query*& MainTable, bool Oculto);

    // One comparison " "COL" op value" (empty when nothing is to be appended).
    std::string Expressao(const std::string& titulo, const std::string& operador);
    // One pattern comparison " "COL" like 'v%'" (1 starts with, 2 contains, 3 ends with).
    std::string ExpressaoLike(int opcao);

    // Handlers.
    virtual void B_OKClick(ui::Component* Sender);
    virtual void B_CancelaClick(ui::Component* Sender);
    virtual void FormKeyDown(ui::Component* Sender, unsigned short& Key, ui::ShiftState Shift);
    virtual void SpeedButton1Click(ui::Component* Sender);
    virtual void SpeedButton2Click(ui::Component* Sender);
    virtual void SpeedButton3Click(ui::Component* Sender);
    virtual void SpeedButton6Click(ui::Component* Sender);
    virtual void SpeedButton14Click(ui::Component* Sender);
    virtual void SpeedButton16Click(ui::Component* Sender);
    virtual void SpeedButton13Click(ui::Component* Sender);
    virtual void SpeedButton15Click(ui::Component* Sender);
    virtual void SpeedButton9Click(ui::Component* Sender);
    virtual void SpeedButton8Click(ui::Component* Sender);
    virtual void SpeedButton4Click(ui::Component* Sender);
    virtual void SpeedButton5Click(ui::Component* Sender);
    virtual void SpeedButton7Click(ui::Component* Sender);
    virtual void SpeedButton11Click(ui::Component* Sender);
    virtual void SpeedButton10Click(ui::Component* Sender);
    virtual void SpeedButton12Click(ui::Component* Sender);
    virtual void B_adicionaClick(ui::Component* Sender);
    virtual void B_RemoveClick(ui::Component* Sender);
    virtual void ListFieldOrderDblClick(ui::Component* Sender);
    virtual void ListFieldOrderSelectDblClick(ui::Component* Sender);

private:
    // The typed value as it is to stand in SQL for the selected column.
    std::string FormataValor(const std::string& valor);
    // The ORDER BY list from the comma text of the sort keys.
    std::string AjustaOrdenacao(const std::string& ordem);
    // The selected column of ListFieldWhere ("" when none).
    std::string campoSelecionado() const;
    // Appends text at the end of the criterion.
    void acrescenta(const std::string& texto);
    // The criterion part of the statement ("" when none).
    std::string criterio() const;

    db::Query* MTable = nullptr;
    std::string StrWhere;
};

extern TF_FiltroGlobal* F_FiltroGlobal;

// A typed value as the inside of an SQL text literal: single quotes doubled.
std::string LiteralSQL(const std::string& valor);

// A value typed into a comparison or period box as it stands in SQL for a
// column of type `tipo`: for a text column a text literal; for a date column
// TO_DATE of the date (nullopt when the text is no date); for any other
// column the number as typed when it is one ([+-]digits[.digits], blanks
// around it dropped), else a text literal, which the database converts or
// refuses. Typed text never becomes SQL of its own.
std::optional<std::string> ValorFiltroSQL(const std::string& valor, db::FieldType tipo);
