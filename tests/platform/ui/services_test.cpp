// The dialog service, file filters, comma text, summary formats and localisation.
#include "tests/platform/ui/ui_fixture.h"

#include "platform/i18n/langdispatcher.h"
#include "platform/i18n/localizer.h"
#include "platform/ui/controls.h"
#include "platform/ui/grids.h"
#include "platform/ui/qtdialogs.h"

#include <QLocale>

#include <fstream>

using namespace uitest;

// Checks services that can be tested without showing a window, so the cases use plain TEST rather
// than the UiTest fixture. The dialog cases install a ScriptedDialogs through a DialogsScope,
// queue replies on it, call the ui functions and read back what was recorded. The text cases run
// small tables of input and expected output. The localisation cases load translations from code, a
// temporary file or a string, and read them through a callback or a lookup.
TEST(ScriptedDialogsTest, AnswersAYesNoCancelQuestionAndRecordsIt)
{
    ui::ScriptedDialogs d;
    ui::DialogsScope scope(&d);
    // Replies are used in order, one per question. Two are queued for four questions, so the last
    // two show what an empty queue answers.
    d.answers = {ui::ModalResult::Cancel, ui::ModalResult::No};
    EXPECT_EQ(ui::MessageDlg("Dados alterados. Deseja gravar o registro?", ui::MsgKind::Confirmation,
                             ui::MsgButtons::YesNoCancel),
              ui::ModalResult::Cancel);
    EXPECT_EQ(ui::MessageDlg("Outra?", ui::MsgKind::Confirmation, ui::MsgButtons::YesNoCancel), ui::ModalResult::No);
    EXPECT_EQ(ui::MessageDlg("Sem resposta", ui::MsgKind::Confirmation, ui::MsgButtons::YesNoCancel),
              ui::ModalResult::Yes)
        << "with nothing prepared, the first button";
    EXPECT_EQ(ui::MessageDlg("Ok?", ui::MsgKind::Warning, ui::MsgButtons::OKCancel), ui::ModalResult::OK);
    // ASSERT stops the test here, since the indexing below would read past the end of a shorter
    // list.
    ASSERT_EQ(d.shown.size(), 4u);
    EXPECT_EQ(d.shown[0].what, "message");
    EXPECT_EQ(d.shown[0].text, "Dados alterados. Deseja gravar o registro?");
    EXPECT_EQ(d.shown[0].kind, ui::MsgKind::Confirmation);
    EXPECT_EQ(d.shown[0].buttons, ui::MsgButtons::YesNoCancel);

    d.inputs = {"42"};
    EXPECT_EQ(ui::Dialogs().inputBox("Valor igual a", "", ""), "42");
    // The call above used up the only queued input, and an empty queue counts as a cancel.
    EXPECT_EQ(ui::Dialogs().inputBox("Valor igual a", "", "padrão"), "padrão") << "cancel gives the default";

    std::string path = "unchanged";
    // An empty name plays a cancelled dialog: the first saveFile returns false and leaves path
    // alone, the second fills it.
    d.files = {"", "/tmp/x.txt"};
    EXPECT_FALSE(ui::Dialogs().saveFile({"Salvar", "Texto (*.txt)|*.txt", "", "", "txt"}, path));
    EXPECT_EQ(path, "unchanged");
    EXPECT_TRUE(ui::Dialogs().saveFile({"Salvar", "Texto (*.txt)|*.txt", "", "", "txt"}, path));
    EXPECT_EQ(path, "/tmp/x.txt");
    EXPECT_EQ(d.shown.back().detail, "Texto (*.txt)|*.txt");

    ui::Dialogs().setClipboardText("abc");
    EXPECT_EQ(d.clipboard, "abc");
}

TEST(ScriptedDialogsTest, ScopeRestoresThePreviousService)
{
    ui::ScriptedDialogs a, b;
    ui::DialogsScope sa(&a);
    {
        // While sb lives, messages go to b; its destructor puts a back, so "outer" must not reach
        // b.
        ui::DialogsScope sb(&b);
        ui::Dialogs().showMessage("inner");
    }
    ui::Dialogs().showMessage("outer");
    ASSERT_EQ(b.shown.size(), 1u);
    ASSERT_EQ(a.shown.size(), 1u);
    EXPECT_EQ(a.shown[0].text, "outer");
    EXPECT_EQ(a.shown[0].kind, ui::MsgKind::None);
}

TEST(QtDialogsTest, ClassicFilterBecomesQtFilter)
{
    // Masks are appended only when the label does not show them already: "Remessa" gains "(*.rem
    // *.txt)", while "Texto (*.txt)" stays as it is. The mask *.* becomes *.
    struct Case {
        const char* classic;
        const char* qt;
    } cases[] = {
        {"Texto (*.txt)|*.txt|Todos (*.*)|*.*", "Texto (*.txt);;Todos (*)"},
        {"Remessa|*.rem;*.txt", "Remessa (*.rem *.txt)"},
        {"", ""},
        {"Arquivos|*.*", "Arquivos (*)"},
    };
    for (const auto& c : cases) EXPECT_EQ(ui::QtFileFilter(c.classic), c.qt) << c.classic;
}

TEST(CommaTextTest, JoinsAndSplitsAsTheClassicLists)
{
    // Each row is checked in both directions. A blank, comma or quote in an item forces quotes
    // around it, and an inner quote is doubled.
    struct Case {
        std::vector<std::string> items;
        const char* text;
    } cases[] = {
        {{"NOME", "CODIGO"}, "NOME,CODIGO"},
        {{"NOME desc", "CODIGO"}, "\"NOME desc\",CODIGO"},
        {{"a\"b", "c,d"}, "\"a\"\"b\",\"c,d\""},
        {{}, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ui::JoinCommaText(c.items), c.text);
        EXPECT_EQ(ui::SplitCommaText(c.text), c.items) << c.text;
    }
    EXPECT_EQ(ui::SplitCommaText("a b,c"), (std::vector<std::string>{"a", "b", "c"})) << "blanks split unquoted";
    // A trailing comma adds an empty last item, whereas empty text gives no items.
    EXPECT_EQ(ui::SplitCommaText("a,"), (std::vector<std::string>{"a", ""}));
}

TEST(FormatSummaryTest, DisplayFormats)
{
    // A default-constructed QLocale copies the current default, so it must be taken before
    // setDefault.
    QLocale keep;
    QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
    // The comma in a format only turns grouping on; the locale picks the separators. So 1234.5
    // gives "1.234,50" with ",0.00" but "1234,50" with "0.00".
    struct Case {
        const char* format;
        double value;
        const char* text;
    } cases[] = {
        {"Total:,0", 1234, "Total:1.234"},
        {"Total:,0", 7, "Total:7"},
        {"Total:,0", 1234567, "Total:1.234.567"},
        {"Total:,0", 0, "Total:0"},
        {",0.00", 1234.5, "1.234,50"},
        {"0.00", 1234.5, "1234,50"},
        {"0", 12.6, "13"},
        {"", 5, "5"},
        {"\"Qtd: \"0", 3, "Qtd: 3"},
    };
    for (const auto& c : cases) EXPECT_EQ(ui::FormatSummary(c.format, c.value), c.text) << c.format << " " << c.value;
    QLocale::setDefault(QLocale::c());
    // The same format now groups with a comma, so the locale is not fixed by the earlier calls.
    EXPECT_EQ(ui::FormatSummary("Total:,0", 1234), "Total:1,234");
    QLocale::setDefault(keep);
}

TEST(LocalisationTest, DispatcherDrivesLanguageComponents)
{
    i18n::LangDispatcher d;
    EXPECT_EQ(d.activeLanguage(), 1);
    EXPECT_EQ(d.activeLanguageName(), "Portuguese");
    i18n::LangComponent lang(&d);
    lang.addTranslation(1, "B_Sair.Caption", "&Sair");
    lang.addTranslation(2, "B_Sair.Caption", "&Salir");
    lang.addTranslation(3, "B_Sair.Caption", "&Exit");
    std::string caption;
    // The component only hands over key and text; applying them is the setter's job.
    lang.setter = [&](const std::string& key, const std::string& text) {
        if (key == "B_Sair.Caption") caption = text;
    };
    d.setActiveLanguage(2);
    EXPECT_EQ(caption, "&Salir");
    d.setActiveLanguage(3);
    EXPECT_EQ(caption, "&Exit");
    d.setActiveLanguage(9);
    EXPECT_EQ(d.activeLanguage(), 9) << "the number is kept";
    EXPECT_EQ(caption, "&Sair") << "out of range: the design language";
}

TEST(LocalisationTest, GridLocalizerReadsSectionsAndFallsBack)
{
    orbex::test::TempDir dir;
    std::string path = dir.path() + "/traducaodevexpress.ini";
    // The temporary stream closes at the end of this statement, so the text is on disk before
    // loading.
    std::ofstream(path) << "[English]\ncxSFilterBoxCaption=Filter\n[Portuguese (Brazil)]\ncxSFilterBoxCaption=Filtro\n";
    i18n::GridLocalizer l;
    EXPECT_FALSE(l.loadFromFile(dir.path() + "/missing.ini"));
    ASSERT_TRUE(l.loadFromFile(path));
    EXPECT_EQ(l.languageCount(), 2);
    EXPECT_EQ(l.text("cxSFilterBoxCaption", "X"), "X") << "inactive";
    // Sections count from zero here, unlike the dispatcher's languages: 1 is "Portuguese
    // (Brazil)".
    l.setLanguage(1);
    l.setActive(true);
    EXPECT_EQ(l.text("cxSFilterBoxCaption", "X"), "Filtro");
    EXPECT_EQ(l.text("unknown", "X"), "X");
    // Loading replaces the earlier sections. Index 1 is then past the end and falls back to
    // section 0; otherwise "Filtro" would return.
    l.loadFromText("[Only]\ncxSFilterBoxCaption=Único\n");
    l.setLanguage(1);
    EXPECT_EQ(l.text("cxSFilterBoxCaption", "X"), "Único") << "one section: the first";
}
