// The screens' compiled translations (Qt Linguist files built by lrelease and
// embedded at build time) and the localisation of a form by the language
// dispatcher, switched at run time by DBSync's LANGUAGE parameter.
#include "library_fixture.h"

#include "platform/i18n/catalog.h"
#include "platform/i18n/formtexts.h"
#include "platform/i18n/langdispatcher.h"
#include "platform/ui/application.h"
#include "platform/ui/controls.h"
#include "platform/ui/form.h"
#include "platform/ui/grids.h"
#include "platform/ui/menus.h"

namespace libtest {
namespace {

using Translations = LibraryTest;

// Passed to the look-ups and localisations below; a text filed under a context outside the given
// list is not found, as the last check of the next test shows.
const std::vector<std::string> kContexts = {"TF_Especie_Titulo_Novo_Detalhe", "TF_DetailGrid2"};

TEST_F(Translations, StartUpRegistersTheSpanishAndEnglishCataloguesBuiltFromTheLinguistFiles)
{
    const i18n::Catalog& c = i18n::Catalog::instance();
    EXPECT_EQ(c.languages(), (std::vector<int>{2, 3}));
    struct Case {
        int language;
        const char* source;
        const char* text;
    };
    // An empty text means that there is no translation. The source text is the key, so it is given
    // as the screen has it, trailing space included.
    const Case cases[] = {
        {2, "Detalhe de Especie Documento ", "Detalle de Especie de Documento "},
        {3, "Detalhe de Especie Documento ", "Document Species Detail "},
        {2, "Necessita Aprovação", "Necesita Aprobación"},
        {3, "Permissão por Usuário para visualizar Títulos a Pagar", "Per-User Permission to View Payable Titles"},
        {3, "&Grava", "&Save"}, // from the editor base's context
        {2, "&Sair", "&Salir"},
        {1, "&Grava", ""}, // the design language has no catalogue
        {3, "Texto que ninguém traduziu", ""},
    };
    for (const Case& k : cases) EXPECT_EQ(c.translate(k.language, kContexts, k.source), k.text) << k.source;
    EXPECT_EQ(c.translate(3, {"TF_Outra_Tela"}, "Necessita Aprovação"), "") << "another form's context";
}

// A small form carrying some of the editor's texts.
class TelaTeste : public ui::Form {
public:
    explicit TelaTeste(ui::Component* owner) : ui::Form(owner, "F_Teste")
    {
        // These texts are the look-up keys and have to equal the catalogue's sources to the last
        // space; a changed one would stay in the design language.
        setCaption("Detalhe de Especie Documento ");
        Sair = new ui::SpeedButton(this, this, "B_Sair");
        Sair->setCaption("&Sair");
        Sair->setHint("Fechar a tela");
        Check = new ui::CheckBox(this, this, "DBCheckBox3");
        Check->setCaption("Necessita Aprovação");
        Grupo = new ui::GroupBox(this, this, "gbUsuarios");
        Grupo->setCaption("Permissão por Usuário para visualizar Títulos a Pagar");
        Rotulo = new ui::Label(this, Grupo, "Label9");
        Rotulo->setCaption("Sem tradução");
        Menu = new ui::PopupMenu(this, "PopupMenu1");
        // The caption is given in the constructor and lives in a plain field, unlike the controls'
        // caption(), so localisation has a separate case to cover here.
        Grava1 = new ui::MenuItem(this, Menu, "Grava1", "&Grava", ui::TextToShortCut("Ctrl+S"));
        Grid = new ui::CxGrid(this, Grupo, "cxGrid1");
        View = new ui::CxGridDBTableView(this, Grid, "cxGrid1DBUsuario");
        Coluna = View->createColumn("cxGrid1DBUsuarioUSUARIO");
        Coluna->setCaption("Usuário");
    }
    // Created with the form as owner, so nothing here deletes them; the tests read them directly.
    ui::SpeedButton* Sair;
    ui::CheckBox* Check;
    ui::GroupBox* Grupo;
    ui::Label* Rotulo;
    ui::PopupMenu* Menu;
    ui::MenuItem* Grava1;
    ui::CxGrid* Grid;
    ui::CxGridDBTableView* View;
    ui::CxGridDBColumn* Coluna;
};

TEST_F(Translations, ALocalisedFormFollowsTheDispatcherBackAndForth)
{
    i18n::LangDispatcher dispatcher;
    i18n::LangComponent lang(&dispatcher);
    // Declared after the dispatcher and the component, so the form is destroyed first, while both
    // of those still exist.
    ui::Owned<TelaTeste> f(ui::CreateForm<TelaTeste>(nullptr));
    i18n::LocalizeForm(lang, *f, kContexts);
    EXPECT_EQ(f->caption(), "Detalhe de Especie Documento ");

    dispatcher.setActiveLanguage(3);
    EXPECT_EQ(f->caption(), "Document Species Detail ");
    EXPECT_EQ(f->Sair->caption(), "&Close");
    EXPECT_EQ(f->Sair->hint(), "Closes the screen");
    EXPECT_EQ(f->Check->caption(), "Requires Approval");
    EXPECT_EQ(f->Grupo->caption(), "Per-User Permission to View Payable Titles");
    EXPECT_EQ(f->Grava1->caption, "&Save");
    EXPECT_EQ(f->Coluna->caption(), "User");
    EXPECT_EQ(f->Rotulo->caption(), "Sem tradução") << "no translation: as designed";

    // From 3 straight to 2: "Requires Approval" is no source text, so this works only if the
    // look-up starts from the stored design text and not from what is on the screen.
    dispatcher.setActiveLanguage(2);
    EXPECT_EQ(f->caption(), "Detalle de Especie de Documento ");
    EXPECT_EQ(f->Check->caption(), "Necesita Aprobación");
    EXPECT_EQ(f->Coluna->caption(), "Usuario");

    dispatcher.setActiveLanguage(1);
    EXPECT_EQ(f->caption(), "Detalhe de Especie Documento ");
    EXPECT_EQ(f->Sair->caption(), "&Sair");
    EXPECT_EQ(f->Check->caption(), "Necessita Aprovação");
    EXPECT_EQ(f->Grava1->caption, "&Grava");

    // DBSync passes such a number on as it is, so the form has to cope with a language that has no
    // catalogue.
    dispatcher.setActiveLanguage(7);
    EXPECT_EQ(f->Check->caption(), "Necessita Aprovação") << "out of range: the design language";
}

TEST_F(Translations, AFormLocalisedWhileAnotherLanguageIsActiveKeepsItsDesignTexts)
{
    i18n::LangDispatcher dispatcher;
    // Set before the form is localised: the component has to keep the design texts as language 1
    // although the screen shows language 3 at once.
    dispatcher.setActiveLanguage(3);
    i18n::LangComponent lang(&dispatcher);
    ui::Owned<TelaTeste> f(ui::CreateForm<TelaTeste>(nullptr));
    i18n::LocalizeForm(lang, *f, kContexts);
    EXPECT_EQ(f->Check->caption(), "Requires Approval") << "the active language applies at once";
    // A second localisation (a derived form adding its texts) reads language 1 from the component.
    i18n::LocalizeForm(lang, *f, kContexts);
    // Had the second pass taken the texts on the screen as the design texts, "Requires Approval"
    // would now be shown for language 1.
    dispatcher.setActiveLanguage(1);
    EXPECT_EQ(f->Check->caption(), "Necessita Aprovação");
    EXPECT_EQ(f->caption(), "Detalhe de Especie Documento ");
}

TEST_F(Translations, DBSyncsLanguageParameterSwitchesOpenFormsAtRunTime)
{
    // The library's own dispatcher, which DBSync sets, so no line here switches the language
    // directly.
    i18n::LangComponent lang(DataModule_Library->siLangDispatcher_Main);
    ui::Owned<TelaTeste> f(ui::CreateForm<TelaTeste>(nullptr));
    i18n::LocalizeForm(lang, *f, kContexts);

    addSessionRow("*BDE*LANGUAGE", "3", 1);
    orbexfin::DBSync(host_.handle());
    EXPECT_EQ(f->Check->caption(), "Requires Approval");

    // The call before deleted the row with 3, so this is the only one the next call reads.
    addSessionRow("*BDE*LANGUAGE", "2", 1);
    orbexfin::DBSync(host_.handle());
    EXPECT_EQ(f->Check->caption(), "Necesita Aprobación");

    orbexfin::DBSync(host_.handle()); // no rows: language 1
    EXPECT_EQ(f->Check->caption(), "Necessita Aprovação");
}

} // namespace
} // namespace libtest
