// TF_DetailGrid2 (see C_DetailGrid2.h).
#include "framework/C_DetailGrid2.h"

#include "framework/C_Form5.h"
#include "routines/U_Datamodule_Library.h"
#include "routines/U_Rotinas.h"
#include "platform/db/database.h"
#include "platform/i18n/catalog.h"
#include "platform/i18n/formtexts.h"
#include "platform/i18n/langdispatcher.h"
#include "platform/ui/dbcontrols.h"
#include "platform/ui/grids.h"

#include <QApplication>
#include <QStyle>

#include <map>
#include <string>

namespace {

// Edits one row of a query that the caller owns, in a modal window, and saves or deletes it inside
// a database transaction. The entry operations store the query in MainTable, set its state, show
// the window and cancel whatever is still being edited when it closes. Buttons, menu items and the
// close question all end in Grava or Cancela, so the transaction handling sits in one place.
// SaveObjectsNow carries the read-only decision from AlteraRegistro to FormActivate, which
// disables the controls and records their states in SavedObjects until NovoRegistro restores them.
ui::SpeedButton* Botao(ui::Form* form, ui::ToolBar* bar, const char* name, const char* caption, const char* hint,
                       QStyle::StandardPixmap glyph)
{
    auto* b = new ui::SpeedButton(form, bar, name);
    b->setCaption(caption);
    b->setHint(hint);
    ui::Font f = form->font();
    f.bold = true;
    f.color = ui::clNavy;
    b->setFont(f);
    b->setGlyph(QApplication::style()->standardIcon(glyph));
    b->setLayout(ui::GlyphLayout::Top);
    return b;
}

// A null dataset counts as not editing, so callers need no check of their own before the first
// MainTable is set.
bool Editando(const db::Dataset* ds)
{
    return ds && (ds->state() == db::DataSetState::Edit || ds->state() == db::DataSetState::Insert);
}

} // namespace

TF_DetailGrid2::TF_DetailGrid2(ui::Component* owner, const std::string& name) : ui::Form(owner, name)
{
    setCaption("F_DetailGrid2");
    keyPreview = true;
    setBorderIcons(ui::biSystemMenu | ui::biMinimize);
    setPosition(ui::FormPosition::ScreenCenter);
    ui::Font fonte;
    fonte.name = "MS Sans Serif";
    fonte.size = 8;
    // Has to precede the buttons: Botao copies the form's font and changes only weight and colour.
    setFont(fonte);
    setClientSize(560, 380);

    Panel_ToolBar = new ui::Panel(this, this, "Panel_ToolBar");
    // The 37 pixels are shared out among the children: 5 for the top strip, 29 for the toolbar and
    // 3 for the bevel at the bottom.
    Panel_ToolBar->setBounds(0, 0, clientWidth(), 37);
    Panel_ToolBar->setAlign(ui::Align::Top);
    Panel_ToolBar->setColor(ui::clWhite);
    Panel_ToolBar->setBevelOuter(ui::BevelCut::None);

    Bevel_Panel = new ui::Bevel(this, Panel_ToolBar, "Bevel_Panel");
    Bevel_Panel->setBounds(0, 34, clientWidth(), 3);
    Bevel_Panel->setAlign(ui::Align::Bottom);
    Bevel_Panel->setShape(ui::BevelShape::BottomLine);

    Panel_TopToolBar = new ui::Panel(this, Panel_ToolBar, "Panel_TopToolBar");
    Panel_TopToolBar->setBounds(0, 0, clientWidth(), 5);
    Panel_TopToolBar->setAlign(ui::Align::Top);
    Panel_TopToolBar->setColor(ui::clWhite);
    Panel_TopToolBar->setBevelOuter(ui::BevelCut::None);

    ToolBar1 = new ui::ToolBar(this, Panel_ToolBar, "ToolBar1");
    ToolBar1->setBounds(0, 5, clientWidth(), 29);
    ToolBar1->setAlign(ui::Align::Top);
    ToolBar1->setButtonHeight(26);
    ToolBar1->setButtonWidth(76);
    ToolBar1->setColor(ui::clWhite);

    // The lambdas call virtual handlers, so a screen that overrides B_NovoClick or FormShow is
    // reached without assigning the events again.
    B_Novo = Botao(this, ToolBar1, "B_Novo", "&Novo", "Grava e insere um novo registro", QStyle::SP_FileIcon);
    B_Novo->onClick = [this](ui::Component* s) { B_NovoClick(s); };
    B_Grava = Botao(this, ToolBar1, "B_Grava", "&Grava", "Grava e fecha a tela", QStyle::SP_DialogSaveButton);
    B_Grava->onClick = [this](ui::Component* s) { B_GravaClick(s); };
    B_Sair = Botao(this, ToolBar1, "B_Sair", "&Sair", "Fechar a tela", QStyle::SP_DialogCloseButton);
    B_Sair->onClick = [this](ui::Component* s) { B_SairClick(s); };

    PopupMenu1 = new ui::PopupMenu(this, "PopupMenu1");
    Novo1 = new ui::MenuItem(this, PopupMenu1, "Novo1", "&Novo", ui::TextToShortCut("Ins"));
    Novo1->onClick = [this](ui::Component* s) { Novo1Click(s); };
    Grava1 = new ui::MenuItem(this, PopupMenu1, "Grava1", "&Grava", ui::TextToShortCut("Ctrl+S"));
    Grava1->onClick = [this](ui::Component* s) { Grava1Click(s); };
    N1 = new ui::MenuItem(this, PopupMenu1, "N1", "-");
    Sair1 = new ui::MenuItem(this, PopupMenu1, "Sair1", "&Sair", ui::TextToShortCut("Esc"));
    Sair1->onClick = [this](ui::Component* s) { Sair1Click(s); };
    setPopupMenu(PopupMenu1);

    PopupMenu2 = new ui::PopupMenu(this, "PopupMenu2");
    // These three items get no onClick here; a screen that uses the menu has to supply the
    // actions.
    Adiciona1 = new ui::MenuItem(this, PopupMenu2, "Adiciona1", "&Adiciona", ui::TextToShortCut("Ins"));
    Modifica1 = new ui::MenuItem(this, PopupMenu2, "Modifica1", "&Modifica", ui::TextToShortCut("Alt+Enter"));
    Exclui1 = new ui::MenuItem(this, PopupMenu2, "Exclui1", "&Exclui", ui::TextToShortCut("Ctrl+Del"));

    // The captions and hints in the other languages come from the translation
    // catalogue (translations/*.ts), the one table every editor reads.
    siLang_F_DetailGrid2 = std::make_unique<i18n::LangComponent>();
    // Without the data module or its dispatcher the form simply keeps the captions set above.
    if (DataModule_Library && DataModule_Library->siLangDispatcher_Main) {
        siLang_F_DetailGrid2->setDispatcher(DataModule_Library->siLangDispatcher_Main);
        const int idiomas = DataModule_Library->siLangDispatcher_Main->languageCount();
        // Read after all controls exist and before apply() can change a caption, so the map holds
        // the original texts, which are both language 1 and the lookup key for the others.
        const std::map<std::string, std::string> textos = i18n::FormTexts(*this);
        for (const char* chave : {"B_Novo.Caption", "B_Novo.Hint", "B_Grava.Caption", "B_Grava.Hint", "B_Sair.Caption",
                                  "B_Sair.Hint", "Novo1.Caption", "Grava1.Caption", "Sair1.Caption", "Adiciona1.Caption",
                                  "Modifica1.Caption", "Exclui1.Caption"}) {
            const auto texto = textos.find(chave);
            if (texto == textos.end()) continue;
            siLang_F_DetailGrid2->addTranslation(1, chave, texto->second);
            // Language 1 is already stored, so the catalogue is asked from 2 up to the
            // dispatcher's count. A text with no translation is left out rather than stored empty.
            for (int idioma = 2; idioma <= idiomas; ++idioma)
                if (std::string t = i18n::Catalog::instance().translate(idioma, {"TF_DetailGrid2"}, texto->second);
                    !t.empty())
                    siLang_F_DetailGrid2->addTranslation(idioma, chave, t);
        }
        // Set before apply(), which needs it to write the chosen texts into the form.
        siLang_F_DetailGrid2->setter = [this](const std::string& chave, const std::string& texto) {
            i18n::SetFormText(*this, chave, texto);
        };
        siLang_F_DetailGrid2->apply();
    }

    onCreate = [this](ui::Component* s) { FormCreate(s); };
    onShow = [this](ui::Component* s) { FormShow(s); };
    onActivate = [this](ui::Component* s) { FormActivate(s); };
    onClose = [this](ui::Component* s, ui::CloseAction& a) { FormClose(s, a); };
    onKeyPress = [this](ui::Component* s, char16_t& k) { FormKeyPress(s, k); };
}

// Defined here because the header only forward-declares LangComponent, and the unique_ptr needs
// the complete type to delete it.
TF_DetailGrid2::~TF_DetailGrid2() = default;

// ---- Entry operations -------------------------------------------------------

void TF_DetailGrid2::leDireitos()
{
    const DireitosUsuario d = LeDireitosUsuario();
    NO_Insert = d.NO_Insert;
    NO_Update = d.NO_Update;
    NO_Delete = d.NO_Delete;
}

void TF_DetailGrid2::cancelaEdicao()
{
    // Acts only on a row still in edit or insert state. After a successful save the row has been
    // posted, so nothing is undone.
    if (Editando(MainTable)) MainTable->cancel();
}

void TF_DetailGrid2::NovoRegistro(db::Query*& MTable)
{
    leDireitos();
    // Gives back the buttons, menus, grids and show handler that an earlier read-only opening took
    // away. It must come before showModal, or the new row could not be saved and FormShow would
    // not run.
    desfazSomenteLeitura();
    MainTable = MTable;
    // Keeps FormActivate from turning this opening read-only.
    SaveObjectsNow = false;
    Novo();
    try {
        showModal();
    } catch (...) {
        // The row must not stay in insert state in the caller's query when the window fails, so it
        // is cancelled before the exception goes on.
        cancelaEdicao();
        throw;
    }
    cancelaEdicao();
}

void TF_DetailGrid2::AlteraRegistro(db::Query*& MTable)
{
    MainTable = MTable;
    leDireitos();
    // A view-only opening removed the show handler: it comes back for this one.
    if (!onShow && SavedObjectsCount > 0) onShow = SavedObjects[0].OnShow;
    // Without the update right, FormActivate will make the window read-only once it is showing.
    SaveObjectsNow = NO_Update;
    // The row enters edit state even when the window is to be read-only. FormClose then asks
    // nothing, and cancelaEdicao takes the row out of edit state afterwards.
    Altera();
    try {
        showModal();
    } catch (...) {
        cancelaEdicao();
        throw;
    }
    cancelaEdicao();
}

void TF_DetailGrid2::ConsultaRegistro(db::Query*& MTable)
{
    MainTable = MTable;
    B_Grava->setEnabled(false);
    B_Novo->setEnabled(false);
    Grava1->enabled = false;
    Novo1->enabled = false;
    // Shared by the normal and the failing path, so the save controls do not stay disabled for the
    // next opening of the same form object.
    auto reabilita = [this] {
        B_Grava->setEnabled(true);
        B_Novo->setEnabled(true);
        Grava1->enabled = true;
        Novo1->enabled = true;
    };
    try {
        showModal();
    } catch (...) {
        reabilita();
        throw;
    }
    reabilita();
}

void TF_DetailGrid2::ExcluiRegistro(db::Query*& MTable)
{
    if (ui::MessageDlg("Deseja excluir registro?", ui::MsgKind::Confirmation, ui::MsgButtons::YesNo) !=
        ui::ModalResult::Yes)
        return;
    MainTable = MTable;
    // A refused delete brings the row back, and the selection with it: a
    // second attempt must not hit the row that followed.
    const db::Dataset::Bookmark linha = MainTable->bookmark();
    db::Database* base = MainTable->database();
    // A transaction that is already open is joined rather than nested, and the commit or rollback
    // below ends it too. With no database object the same steps run without a transaction.
    if (base && !base->inTransaction()) base->startTransaction();
    try {
        MainTable->deleteRecord();
        MainTable->applyUpdates();
        // Still inside the transaction, so an exception from the screen's callback rolls the
        // deletion back.
        if (OnCommit) OnCommit(true);
        if (base && base->inTransaction()) base->commit();
    } catch (...) {
        if (base && base->inTransaction()) base->rollback();
        // Comes before the bookmark is tried: the deleted row has to be back in the dataset before
        // it can be selected.
        Cancela();
        try {
            if (MainTable->bookmarkValid(linha)) MainTable->gotoBookmark(linha);
        } catch (...) {
            // The refusal is what the user must see.
        }
        // The inner handler has finished by now, so this rethrows the original failure and not one
        // from repositioning.
        throw;
    }
    // The cached changes are dropped only after the database has committed; until then Cancela
    // still needs them to bring the row back.
    MainTable->commitUpdates();
}

// ---- Record operations ------------------------------------------------------

void TF_DetailGrid2::Novo() { MainTable->insert(); }

void TF_DetailGrid2::Altera() { MainTable->edit(); }

void TF_DetailGrid2::Grava()
{
    // Runs before the transaction starts, so an exit handler that rejects the value stops the save
    // with nothing to roll back.
    ExecutaOnExit();
    db::Database* base = MainTable->database();
    if (base && !base->inTransaction()) base->startTransaction();
    try {
        MainTable->post();
        MainTable->applyUpdates();
        if (OnCommit) OnCommit(false);
        if (base && base->inTransaction()) base->commit();
    } catch (...) {
        if (base && base->inTransaction()) base->rollback();
        // By the time applyUpdates or OnCommit fails, post has already ended the edit. Reopening
        // it lets the user correct the values and save again, and the rethrow keeps B_GravaClick
        // from closing the window.
        Altera();
        throw;
    }
    MainTable->commitUpdates();
}

void TF_DetailGrid2::Cancela()
{
    // Discards every pending change in the query, not just the current row. A missing or closed
    // query is ignored.
    if (MainTable && MainTable->active()) MainTable->cancelUpdates();
}

// Saving from the toolbar or a shortcut does not move the focus, so the focused edit would keep
// its text and its exit check would not run. This forces both, then returns the focus to the edit.
void TF_DetailGrid2::ExecutaOnExit()
{
    auto* edit = dynamic_cast<ui::DBEdit*>(activeControl());
    if (!edit) return;
    // The handler is taken off so that removing the focus does not fire it; it is then called once
    // by hand, where its exception reaches Grava. The explicit nullptr is needed because a
    // moved-from function object has no guaranteed state.
    ui::NotifyEvent saida = std::move(edit->onExit);
    edit->onExit = nullptr;
    // The exit handler may destroy the edit, so its life token is checked before the pointer is
    // used again.
    std::weak_ptr<void> vivo = edit->lifeToken();
    auto devolve = [&] {
        if (vivo.expired()) return;
        edit->onExit = saida;
        if (edit->canFocus()) setActiveControl(edit);
    };
    try {
        // Leaving the edit writes its text into the field; no exit handler runs.
        setActiveControl(nullptr);
        if (saida) saida(edit);
    } catch (...) {
        devolve();
        throw;
    }
    devolve();
}

// ---- Handlers ---------------------------------------------------------------

void TF_DetailGrid2::FormCreate(ui::Component*)
{
    // Empty functions let callers run the callbacks without harm. A screen must assign its own
    // after this handler has run, or they are overwritten.
    OnCommit = [](bool) {};
    OnCancel = [] {};
    SavedObjectsCount = 0;
}

void TF_DetailGrid2::FormShow(ui::Component*)
{
    try {
        // Also runs after each "Novo", through onShow, to bring the focus back to the first field.
        // A null, disabled or unfocusable field is passed over.
        if (FirstTabField && FirstTabField->enabled() && FirstTabField->canFocus()) setActiveControl(FirstTabField);
    } catch (...) {
        // The focus stays where the form puts it.
    }
}

void TF_DetailGrid2::FormActivate(ui::Component*)
{
    // The flag is cleared at the end, so coming back to the window later does not record and
    // disable again.
    if (!SaveObjectsNow) return;
    if (!visible()) show();

    // A record that no NovoRegistro has undone yet keeps the states it holds:
    // what this opening finds disabled was disabled by the earlier one.
    std::vector<TSavedObject> anterior;
    if (SavedObjectsCount > 0) anterior.assign(SavedObjects.begin(), SavedObjects.begin() + SavedObjectsCount);
    auto registrado = [&](ui::Component* c) -> const TSavedObject* {
        // Starts at 1 because slot 0 holds only the show handler. The life token matters as well
        // as the address, since a new component may be created where a destroyed one was.
        for (size_t i = 1; i < anterior.size(); ++i)
            if (anterior[i].SavedObject == c && !anterior[i].vida.expired()) return &anterior[i];
        return nullptr;
    };

    SavedObjects.clear();
    TSavedObject forma;
    forma.OnShow = onShow;
    SavedObjects.push_back(std::move(forma));
    onShow = nullptr;
    SavedObjectsCount = 1;

    for (ui::Component* c : components()) {
        const std::string classe = c->className();
        TSavedObject s;
        s.SavedObject = c;
        s.SavedClass = classe;
        s.vida = c->lifeToken();
        const TSavedObject* antes = registrado(c);
        // Compares exact class names, so a button class reporting another name is left alone.
        // B_Sair is left out so that the window can still be closed.
        if (classe == "TSpeedButton" && c != B_Sair) {
            auto* b = static_cast<ui::SpeedButton*>(c);
            // Example: B_Grava is enabled at the first read-only opening, so true is recorded and
            // it is disabled. A second one finds it disabled but copies true from the earlier
            // record, and NovoRegistro later enables it again.
            s.Enabled = antes ? antes->Enabled : b->enabled();
            b->setEnabled(false);
        } else if (classe == "TMenuItem" && c != Sair1) {
            auto* m = static_cast<ui::MenuItem*>(c);
            s.Enabled = antes ? antes->Enabled : m->enabled;
            m->enabled = false;
        } else if (classe == "TDBGrid") {
            auto* g = static_cast<ui::DBGrid*>(c);
            s.ReadOnly = antes ? antes->ReadOnly : g->readOnly();
            g->setReadOnly(true);
        } else {
            continue;
        }
        SavedObjects.push_back(std::move(s));
        ++SavedObjectsCount;
    }
    SaveObjectsNow = false;
}

void TF_DetailGrid2::desfazSomenteLeitura()
{
    for (int i = 0; i < SavedObjectsCount && i < static_cast<int>(SavedObjects.size()); ++i) {
        const TSavedObject& s = SavedObjects[static_cast<size_t>(i)];
        if (i == 0) {
            onShow = s.OnShow;
            continue;
        }
        // A component destroyed since it was recorded is skipped, as its pointer no longer leads
        // anywhere.
        if (s.vida.expired()) continue;
        if (s.SavedClass == "TSpeedButton")
            static_cast<ui::SpeedButton*>(s.SavedObject)->setEnabled(s.Enabled);
        else if (s.SavedClass == "TMenuItem")
            static_cast<ui::MenuItem*>(s.SavedObject)->enabled = s.Enabled;
        else if (s.SavedClass == "TDBGrid")
            static_cast<ui::DBGrid*>(s.SavedObject)->setReadOnly(s.ReadOnly);
    }
    // Emptying the record marks the mode as ended: the next read-only opening records the
    // controls' actual states.
    SavedObjectsCount = 0;
    SavedObjects.clear();
}

void TF_DetailGrid2::EnviaTextoDigitado()
{
    ui::Control* ativo = activeControl();
    if (auto* edit = dynamic_cast<ui::DBEdit*>(ativo))
        edit->updateRecord();
    else if (auto* memo = dynamic_cast<ui::DBMemo*>(ativo))
        memo->updateRecord();
}

void TF_DetailGrid2::FormClose(ui::Component*, ui::CloseAction& Action)
{
    // Returning here leaves Action untouched, so the window closes without a question.
    if (!MainTable || NO_Update || !MainTable->cachedUpdates()) return;
    // Esc and the toolbar do not take the focus: what is typed in the box counts too.
    EnviaTextoDigitado();
    // Two kinds of change count: rows already posted to the cache, and edits in the current row
    // not yet posted.
    if (!MainTable->updatesPending() && !DataSetModificado(MainTable)) return;
    switch (ui::MessageDlg("Dados alterados. Deseja gravar o registro?", ui::MsgKind::Confirmation,
                           ui::MsgButtons::YesNoCancel)) {
    case ui::ModalResult::Yes:
        Grava(); // a failure keeps the form open, the row in edit state
        break;
    case ui::ModalResult::No:
        Cancela();
        break;
    default:
        // Cancel, or any answer other than yes or no, keeps the window open with the data as
        // typed.
        Action = ui::CloseAction::None;
        break;
    }
}

void TF_DetailGrid2::FormKeyPress(ui::Component*, char16_t& Key) { ApplyEnterRule(*this, Key); }

void TF_DetailGrid2::B_NovoClick(ui::Component* Sender)
{
    // If saving fails, the exception skips the next two lines, so no new row is started over the
    // unsaved one.
    Grava();
    Novo();
    // Called through the event, which is empty in read-only mode, so the check is needed.
    if (onShow) onShow(Sender);
}

void TF_DetailGrid2::B_GravaClick(ui::Component*)
{
    Grava();
    // Reached only after a successful save. The close still goes through FormClose.
    close();
}

void TF_DetailGrid2::B_SairClick(ui::Component*) { close(); }

// The menu items press the buttons, so both routes run the same handler, including one a screen
// has assigned to the button.
void TF_DetailGrid2::Novo1Click(ui::Component*) { B_Novo->click(); }
void TF_DetailGrid2::Grava1Click(ui::Component*) { B_Grava->click(); }
void TF_DetailGrid2::Sair1Click(ui::Component*) { B_Sair->click(); }
