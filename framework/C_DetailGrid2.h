// TF_DetailGrid2: the record editor of every maintenance screen, a modal
// window that inserts, alters, shows or deletes one row of the browse form's
// main query. The editor owns no data: the browse screen hands it its main
// query on every call, and the editor's data-aware controls are bound to the
// browse screen's data source, so the row edited is the browse grid's row.
//
// One call:
//   NovoRegistro / AlteraRegistro / ConsultaRegistro
//     -> (rights) -> insert or edit state -> modal show -> FormShow (focus)
//     -> FormActivate (view-only mode when due)
//     -> any number of "&Novo" (save and start another row)
//     -> "&Grava" (save, close) or "&Sair"/Esc/close box (the save question)
//     -> back in the entry operation, which cancels a row still being edited.
//   ExcluiRegistro asks, then deletes the row inside a transaction; no window.
//
// Saving and deleting run inside a database transaction (started when none is
// active): post, apply the cached updates, OnCommit, commit; on failure roll
// back and leave the row in edit state with what the user typed (a failed
// delete discards every pending change, so the deleted row comes back).
//
// View-only mode (AlteraRegistro without the update right): every speed
// button but B_Sair, every menu item but Sair1 disabled, every plain data
// grid read-only; their states are recorded and given back by NovoRegistro.
#pragma once

#include "platform/db/dataset.h"
#include "platform/ui/application.h"
#include "platform/ui/controls.h"
#include "platform/ui/form.h"
#include "platform/ui/menus.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace i18n {
class LangComponent;
}

// One recorded control of the view-only mode. Slot 0 holds only the form's show handler.
struct TSavedObject {
    ui::Component* SavedObject = nullptr;
    std::string SavedClass;
    bool Enabled = false;
    bool ReadOnly = false;
    ui::NotifyEvent OnShow, OnEnter, OnExit;
    ui::KeyEvent OnKeyDown;
    std::weak_ptr<void> vida; // alive as long as SavedObject
};

class TF_DetailGrid2 : public ui::Form {
public:
    explicit TF_DetailGrid2(ui::Component* owner, const std::string& name = "F_DetailGrid2");
    ~TF_DetailGrid2() override;
    std::string className() const override { return "TF_DetailGrid2"; }

    // Components, in design order.
    ui::Panel* Panel_ToolBar = nullptr;
    ui::Bevel* Bevel_Panel = nullptr;
    ui::Panel* Panel_TopToolBar = nullptr;
    ui::ToolBar* ToolBar1 = nullptr;
    ui::SpeedButton* B_Novo = nullptr;
    ui::SpeedButton* B_Grava = nullptr;
    ui::SpeedButton* B_Sair = nullptr;
    ui::PopupMenu* PopupMenu1 = nullptr;
    ui::MenuItem* Novo1 = nullptr;
    ui::MenuItem* Grava1 = nullptr;
    ui::MenuItem* N1 = nullptr;
    ui::MenuItem* Sair1 = nullptr;
    ui::PopupMenu* PopupMenu2 = nullptr; // for the screens' detail grids
    ui::MenuItem* Adiciona1 = nullptr;
    ui::MenuItem* Modifica1 = nullptr;
    ui::MenuItem* Exclui1 = nullptr;
    // Translates the captions and hints, following the data module's language dispatcher.
    std::unique_ptr<i18n::LangComponent> siLang_F_DetailGrid2;

    // Public fields.
    db::Query* MainTable = nullptr;
    ui::ModalResult ButtonResult = ui::ModalResult::None;
    ui::Control* FirstTabField = nullptr;
    bool NO_Insert = false;
    bool NO_Update = false;
    bool NO_Delete = false;
    // Runs inside the save (false) or delete (true) transaction, before the commit.
    std::function<void(bool)> OnCommit;
    std::function<void()> OnCancel;

    // Entry operations (the browse screen's main query).
    void NovoRegistro(db::Query*& MTable);
    void AlteraRegistro(db::Query*& MTable);
    void ConsultaRegistro(db::Query*& MTable);
    void ExcluiRegistro(db::Query*& MTable);

    // Record operations.
    virtual void Novo();
    void Altera();
    virtual void Grava();
    void Cancela();
    void ExecutaOnExit();
    // Writes the text typed in the focused data-aware box into its field (its
    // exit handler does not run), so that the question whether anything
    // changed sees it.
    void EnviaTextoDigitado();

    // Handlers (a screen overrides them and calls these first).
    virtual void FormCreate(ui::Component* Sender);
    virtual void FormShow(ui::Component* Sender);
    virtual void FormActivate(ui::Component* Sender);
    virtual void FormClose(ui::Component* Sender, ui::CloseAction& Action);
    virtual void FormKeyPress(ui::Component* Sender, char16_t& Key);
    virtual void B_NovoClick(ui::Component* Sender);
    virtual void B_GravaClick(ui::Component* Sender);
    virtual void B_SairClick(ui::Component* Sender);
    virtual void Novo1Click(ui::Component* Sender);
    virtual void Grava1Click(ui::Component* Sender);
    virtual void Sair1Click(ui::Component* Sender);

    // The view-only record, for inspection.
    int savedObjectsCount() const { return SavedObjectsCount; }
    const std::vector<TSavedObject>& savedObjects() const { return SavedObjects; }

private:
    void leDireitos();
    void desfazSomenteLeitura();
    void cancelaEdicao();

    std::string LogOrbex;
    ui::Control* CurrentComponent = nullptr;
    // Grows with the form: room for every qualifying component.
    std::vector<TSavedObject> SavedObjects;
    int SavedObjectsCount = 0;
    bool SaveObjectsNow = false;
};
