// The basic lookup dialog: results, the search panel and its modes, ordering
// by column title, keys, and what stays from one call to the next.
#include "tests/lookup/lookup_fixture.h"

#include "lookup/C_PesquisaSQL.h"

using namespace lktest;

namespace {

// The supplier lookup of the species editor.
void SupplierQuery()
{
    // The dialog instance is shared, so its old text is cleared before the lines are added;
    // otherwise they would pile up behind the previous query.
    F_PesquisaGlobal->Query->sql().clear();
    F_PesquisaGlobal->Query->sql().add("SELECT codigo_fornecedor \"Código\", razao_social AS \"Fornecedor\" ");
    F_PesquisaGlobal->Query->sql().add("  FROM ORBEX_MAT.Fornecedor");
    // The code is compared as text: with pattern %1% the codes 1 and 12 match and 2 does not.
    F_PesquisaGlobal->Query->sql().add(" WHERE codigo_fornecedor like :wordsearch ");
    F_PesquisaGlobal->Query->sql().add(" AND situacao = 'A' ");
    // Result columns count from 1, so Open() returns codigo_fornecedor. The Column() helper used
    // in these tests counts from 0.
    F_PesquisaGlobal->ResultField = 1;
    // Shows the search panel and enables its menu entry. The text must then hold the :wordsearch
    // parameter, which the dialog binds on opening and on each search.
    F_PesquisaGlobal->WordSearch = true;
}

// `extra` is glued straight onto the parameter name, so a further condition has to start with a
// blank. ResultField 2 makes Open() return NOME instead of ID.
void ItemQuery(const std::string& extra = {})
{
    F_PesquisaGlobal->Query->sql().clear();
    F_PesquisaGlobal->Query->sql().add("SELECT ID, NOME FROM ORBEX_MAT.LK_ITEM");
    F_PesquisaGlobal->Query->sql().add(" WHERE upper(NOME) like :WORDSEARCH" + extra);
    F_PesquisaGlobal->ResultField = 2;
    F_PesquisaGlobal->WordSearch = true;
}

// Ends each line with a newline, the last one too, which is why the texts expected below finish in
// "\n".
std::string Joined(const db::Query& q)
{
    std::string s;
    for (const auto& l : q.sql().lines()) s += l + "\n";
    return s;
}

} // namespace

using PesquisaGlobal = LookupTest;

TEST_F(PesquisaGlobal, SearchByCodeAcceptsTheCurrentRowAndKeepsEveryColumn)
{
    TF_PesquisaGlobal& f = *F_PesquisaGlobal;
    SupplierQuery();
    std::vector<std::string> firstRows, found;
    // Open() blocks until the dialog closes, so the steps are handed over first and run while it
    // is modal. What they need to keep goes into locals, because the query is closed by the time
    // Open() returns.
    WhileModal m(&f, [&] {
        EXPECT_EQ(f.caption(), "Pesquisa ");
        EXPECT_TRUE(f.Panel1->visible());
        EXPECT_TRUE(f.Pesquisar1->enabled);
        EXPECT_EQ(f.activeControl(), f.Word_Search);
        EXPECT_EQ(f.Word_Search->text(), "");
        // An empty word in the default mode gives two wildcards, so the dialog opens with the rows
        // already listed.
        EXPECT_EQ(f.Query->paramByName("wordsearch").asString(), "%%");
        firstRows = Column(*f.Query, 0);
        Type(f.Word_Search, "1");
        Key(f, Qt::Key_Return); // search, then the grid
        EXPECT_EQ(f.activeControl(), f.DBGrid1);
        found = Column(*f.Query, 0);
        // Moves from 1 to 12, so that accepting proves the current row is returned and not simply
        // the first.
        Key(f, Qt::Key_Down);
        Key(f, Qt::Key_Return); // accept
    });
    const db::Value r = F_PesquisaGlobal->Open();
    EXPECT_EQ(firstRows, (std::vector<std::string>{"1", "2", "12"}));
    EXPECT_EQ(found, (std::vector<std::string>{"1", "12"}));
    ASSERT_EQ(r.kind(), db::Value::Kind::Integer);
    EXPECT_EQ(r.asInteger(), 12);
    // Query is already closed at this point: GetResults answers from the values kept when the row
    // was accepted.
    EXPECT_EQ(f.GetResults(1).asInteger(), 12);
    EXPECT_EQ(f.GetResults(2).asString(), "Energia Elétrica Paulista");
    EXPECT_FALSE(f.Query->active());
    EXPECT_EQ(f.Query->sql().count(), 4); // the caller's text stays
}

TEST_F(PesquisaGlobal, OkOnAnEmptyGridAndCancelReturnNullAndKeepTheLastAcceptedRow)
{
    TF_PesquisaGlobal& f = *F_PesquisaGlobal;
    SupplierQuery();
    // OK without a search accepts the first row, code 1. This gives the later calls an accepted
    // row that they could wrongly leave behind.
    WhileModal first(&f, [&] { f.B_OK->click(); });
    EXPECT_EQ(f.Open().asInteger(), 1);

    SupplierQuery();
    WhileModal empty(&f, [&] {
        // No code contains 999, so OK finds no current row and Open() returns null.
        Type(f.Word_Search, "999");
        f.B_Pesquisa->click();
        EXPECT_TRUE(f.Query->isEmpty());
        f.B_OK->click();
    });
    EXPECT_TRUE(f.Open().isNull());

    SupplierQuery();
    WhileModal cancel(&f, [&] {
        Key(f, Qt::Key_Tab); // leave the search box for the grid
        // Esc does nothing in the search box, so the grid is made active explicitly, wherever Tab
        // has taken the focus.
        f.setActiveControl(f.DBGrid1);
        Key(f, Qt::Key_Down);
        Key(f, Qt::Key_Escape);
    });
    EXPECT_TRUE(f.Open().isNull());
    EXPECT_FALSE(f.Query->active());
    // The empty OK filled the row with nulls; the cancel left it alone.
    EXPECT_TRUE(f.GetResults(1).isNull());
    // The supplier query has two columns; asking for a third throws instead of giving null.
    EXPECT_THROW(f.GetResults(3), orbex::Exception);
}

// Mode 0 puts % on both sides, mode 1 after the word and mode 2 before it. Outer blanks go and a-z
// become capitals, so "  ab  " in mode 1 gives AB%. An empty word gives %% in mode 0 and a single
// % in the others.
TEST_F(PesquisaGlobal, PatternsByModeChangeOnlyPlainLettersAndKeepWildcards)
{
    struct Case {
        const char* word;
        int mode;
        const char* pattern;
    };
    const Case cases[] = {
        {"ação", 0, "%AçãO%"}, {"  ab  ", 1, "AB%"}, {"ab", 2, "%AB"},    {"", 0, "%%"},
        {"", 1, "%"},          {"", 2, "%"},         {"c%a", 0, "%C%A%"}, {"a_b", 1, "A_B%"},
    };
    for (const Case& c : cases) EXPECT_EQ(pesquisa::PadraoBusca(c.word, c.mode), c.pattern) << c.word;
}

TEST_F(PesquisaGlobal, ModesSearchTheBoundParameterAndAQuoteIsLiteral)
{
    TF_PesquisaGlobal& f = *F_PesquisaGlobal;
    struct Case {
        ui::RadioButton* mode;
        const char* word;
        std::vector<std::string> ids;
    };
    // The order matters at the end: the last case uses RadioButton2, which is the mode expected to
    // be still checked after the dialog closes.
    const std::vector<Case> cases = {
        {f.RadioButton1, "", {"1", "2", "3", "4", "5"}},
        {f.RadioButton2, "", {"1", "2", "3", "4", "5"}},
        {f.RadioButton3, "", {"1", "2", "3", "4", "5"}},
        {f.RadioButton1, "neta", {"1", "2"}},
        {f.RadioButton2, "can", {"1", "2"}},
        {f.RadioButton3, "azul", {"1"}},
        {f.RadioButton1, "c%a", {"1", "2", "5"}},
        {f.RadioButton1, "d'á", {}}, // Á is not a-z: it stays small and matches nothing
        {f.RadioButton1, "d'Á", {"4"}},
        {f.RadioButton2, "' or 1=1 --", {}},
    };
    ItemQuery();
    std::vector<std::vector<std::string>> got;
    WhileModal m(&f, [&] {
        // All the cases run within one Open(). Each click binds a new pattern to the same text,
        // and the rows are copied before the next search replaces them.
        for (const Case& c : cases) {
            c.mode->setChecked(true);
            f.Word_Search->setText(c.word);
            f.B_Pesquisa->click();
            got.push_back(Column(*f.Query, 0));
        }
        f.B_Cancela->click();
    });
    f.Open();
    // Stops here if a step was lost, since the loop below indexes both lists together.
    ASSERT_EQ(got.size(), cases.size());
    for (size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(got[i], cases[i].ids) << cases[i].word;
    // The mode stays with the instance for the next call.
    EXPECT_TRUE(f.RadioButton2->checked());
    // Puts the first mode back. Tests such as KeysByFocus expect % on both sides without choosing
    // a mode.
    f.RadioButton1->setChecked(true);
}

TEST_F(PesquisaGlobal, TitleClicksToggleTheOrderAndKeepTheSearch)
{
    TF_PesquisaGlobal& f = *F_PesquisaGlobal;
    ItemQuery();
    std::vector<std::string> texts;
    std::vector<std::vector<std::string>> rows;
    WhileModal m(&f, [&] {
        Type(f.Word_Search, "a");
        f.B_Pesquisa->click();
        for (int i = 0; i < 3; ++i) {
            // Clicks on the same title alternate ASC, DESC, ASC; the click on NOME afterwards
            // starts at ASC again.
            f.DBGrid1->onTitleClick(*f.DBGrid1->columnByFieldName("ID"));
            texts.push_back(Joined(*f.Query));
            rows.push_back(Column(*f.Query, 0));
        }
        f.DBGrid1->onTitleClick(*f.DBGrid1->columnByFieldName("NOME"));
        texts.push_back(Joined(*f.Query));
        rows.push_back(Column(*f.Query, 1));
        // The search survives four rewrites of the text: the parameter still holds its pattern.
        // Its name is found whatever the case, as the text spells it :WORDSEARCH.
        EXPECT_EQ(f.Query->paramByName("WordSearch").asString(), "%A%");
        f.B_Cancela->click();
    });
    f.Open();
    // The head keeps the blank before "where" and " where " adds one: a blank more per click.
    const auto text = [](int blanks, const std::string& order) {
        // The second line began as " WHERE", with one blank. The first click makes that two and
        // the fourth makes it five, hence the counts passed below.
        return "SELECT ID, NOME FROM ORBEX_MAT.LK_ITEM\n" + std::string(static_cast<size_t>(blanks), ' ') +
               "where upper(NOME) like :WORDSEARCH order by " + order + "\n";
    };
    ASSERT_EQ(texts.size(), 4u);
    EXPECT_EQ(texts[0], text(2, "\"ID\" ASC /* ORDER ASC */"));
    EXPECT_EQ(texts[1], text(3, "\"ID\" DESC /* ORDER DESC */"));
    EXPECT_EQ(texts[2], text(4, "\"ID\" ASC /* ORDER ASC */"));
    EXPECT_EQ(texts[3], text(5, "\"NOME\" ASC /* ORDER ASC */"));
    // "Lápis" has no plain A in capitals: only a-z change case.
    EXPECT_EQ(rows[0], (std::vector<std::string>{"1", "2", "4", "5"}));
    EXPECT_EQ(rows[1], (std::vector<std::string>{"5", "4", "2", "1"}));
    EXPECT_EQ(rows[2], (std::vector<std::string>{"1", "2", "4", "5"}));
    EXPECT_EQ(rows[3], (std::vector<std::string>{"Borracha", "Caneta Azul", "Caneta Vermelha", "D'Ávila Papelaria"}));
    EXPECT_EQ(ui::ScreenCursor(), ui::CursorShape::Default);
}

TEST_F(PesquisaGlobal, AFailedReorderShowsItsMessageAndRestoresTextAndRows)
{
    TF_PesquisaGlobal& f = *F_PesquisaGlobal;
    // "where" first appears inside an alias: the cut lands in the select list.
    F_PesquisaGlobal->Query->sql().clear();
    // Cutting at "where" splits the quoted alias after "Some", so the reordered statement is no
    // longer valid SQL and fails to open.
    F_PesquisaGlobal->Query->sql().add("SELECT ID \"Somewhere\", NOME FROM ORBEX_MAT.LK_ITEM");
    F_PesquisaGlobal->Query->sql().add(" WHERE upper(NOME) like :wordsearch");
    F_PesquisaGlobal->ResultField = 1;
    F_PesquisaGlobal->WordSearch = true;
    std::vector<std::string> before, after, textBefore, textAfter;
    bool stillOpen = false;
    WhileModal m(&f, [&] {
        Type(f.Word_Search, "caneta");
        f.B_Pesquisa->click();
        before = Column(*f.Query, 0);
        textBefore = f.Query->sql().lines();
        // Through the grid, as a click on the title does (the abort is silent).
        ui::Guard(f.DBGrid1, [&] { f.DBGrid1TitleClick(*f.DBGrid1->columnByFieldName("NOME")); });
        after = Column(*f.Query, 0);
        textAfter = f.Query->sql().lines();
        // Read inside the dialog, because the OK below sets the modal result and closes it.
        stillOpen = f.modal() && f.modalResult() == ui::ModalResult::None;
        f.B_OK->click();
    });
    const db::Value r = f.Open();
    ASSERT_EQ(scripted_.shown.size(), 1u);
    EXPECT_EQ(scripted_.shown[0].text, "Erro no filtro!");
    EXPECT_EQ(scripted_.shown[0].kind, ui::MsgKind::Error);
    EXPECT_EQ(scripted_.shown[0].buttons, ui::MsgButtons::OK);
    EXPECT_EQ(before, (std::vector<std::string>{"1", "2"}));
    EXPECT_EQ(after, before);
    EXPECT_EQ(textAfter, textBefore);
    EXPECT_TRUE(stillOpen);
    // The restored rows can still be accepted: OK returns the ID of the first one.
    EXPECT_EQ(r.asInteger(), 1);
    EXPECT_EQ(ui::ScreenCursor(), ui::CursorShape::Default);
}

TEST_F(PesquisaGlobal, OrderOfACallersOwnTextIsReplacedAndItsConditionTrimmed)
{
    TF_PesquisaGlobal& f = *F_PesquisaGlobal;
    // The extra blanks around the condition and the ORDER BY on a line of its own are both
    // deliberate: the first must be trimmed and the second dropped when a title is clicked.
    f.Query->sql().assign({"SELECT ID, NOME FROM ORBEX_MAT.LK_ITEM WHERE   ATIVO = 1  ", "ORDER BY NOME"});
    f.ResultField = 1;
    f.WordSearch = false;
    std::string text;
    std::vector<std::string> rows;
    WhileModal m(&f, [&] {
        EXPECT_FALSE(f.Panel1->visible());
        EXPECT_FALSE(f.Pesquisar1->enabled);
        EXPECT_EQ(f.Query->params().count(), 0);
        f.DBGrid1TitleClick(*f.DBGrid1->columnByFieldName("ID"));
        text = Joined(*f.Query);
        rows = Column(*f.Query, 0);
        Key(f, Qt::Key_F3); // no search without the panel
        EXPECT_EQ(Joined(*f.Query), text);
        f.B_Cancela->click();
    });
    f.Open();
    // The head keeps its blank before WHERE and " where " brings another, hence two. The condition
    // loses its outer blanks, and the new order takes the place of ORDER BY NOME.
    EXPECT_EQ(text, "SELECT ID, NOME FROM ORBEX_MAT.LK_ITEM  where ATIVO = 1 order by \"ID\" ASC /* ORDER ASC */\n");
    // ID 6 is listed here but not by an empty search, as this text has no LIKE on NOME to pass.
    EXPECT_EQ(rows, (std::vector<std::string>{"1", "3", "4", "6"}));
}

TEST_F(PesquisaGlobal, KeysByFocus)
{
    TF_PesquisaGlobal& f = *F_PesquisaGlobal;
    ItemQuery();
    std::string afterF3, afterEscInBox;
    WhileModal m(&f, [&] {
        // Esc and F3 do nothing in the search box.
        Type(f.Word_Search, "caneta");
        Key(f, Qt::Key_Escape);
        Key(f, Qt::Key_F3);
        // Copied at once, since the later searches overwrite the parameter. It still holds the
        // opening pattern %%, which shows that F3 in the box did not search.
        afterEscInBox = f.Query->paramByName("wordsearch").asString();
        EXPECT_EQ(f.modalResult(), ui::ModalResult::None);
        // F3 in the grid searches with the word typed.
        f.setActiveControl(f.DBGrid1);
        Key(f, Qt::Key_F3);
        afterF3 = f.Query->paramByName("wordsearch").asString();
        // Enter on a mode button searches too, then the grid; Enter there accepts.
        f.setActiveControl(f.RadioButton3);
        Key(f, Qt::Key_Return);
        EXPECT_EQ(f.activeControl(), f.DBGrid1);
        // Giving RadioButton3 the focus does not check it: the third mode would have bound
        // %CANETA, without the closing wildcard.
        EXPECT_EQ(f.Query->paramByName("wordsearch").asString(), "%CANETA%");
        Key(f, Qt::Key_Return);
    });
    const db::Value r = f.Open();
    EXPECT_EQ(afterEscInBox, "%%");
    EXPECT_EQ(afterF3, "%CANETA%");
    EXPECT_EQ(r.asString(), "Caneta Azul");
}

TEST_F(PesquisaGlobal, SearchModesStandApartFromTheirLabelAndEachOther)
{
    TF_PesquisaGlobal& f = *F_PesquisaGlobal;
    ItemQuery();
    // What each control draws: its caption's extent from its left edge.
    std::vector<std::pair<std::string, QRect>> drawn;
    WhileModal m(&f, [&] {
        for (ui::Control* c : std::vector<ui::Control*>{f.Label1, f.RadioButton1, f.RadioButton2, f.RadioButton3}) {
            QWidget* w = c->widget();
            // Positions are mapped to Panel1 so that the rectangles share one origin. The size is
            // the size hint, the room the caption needs, and not the width set for the control.
            const QRect r(w->mapTo(f.Panel1->widget(), QPoint(0, 0)), w->sizeHint());
            drawn.emplace_back(c->name(), r);
            EXPECT_GE(w->width(), w->sizeHint().width()) << c->name() << " is cut short";
        }
        // Enter moves the focus to the grid first, because Esc in the search box would leave the
        // dialog open.
        Key(f, Qt::Key_Return);
        Key(f, Qt::Key_Escape);
    });
    f.Open();
    ASSERT_EQ(drawn.size(), 4u);
    // Compares each pair once: six pairs for the four controls.
    for (size_t i = 0; i < drawn.size(); ++i)
        for (size_t j = i + 1; j < drawn.size(); ++j)
            EXPECT_FALSE(drawn[i].second.intersects(drawn[j].second))
                << drawn[i].first << " and " << drawn[j].first << " overlap";
}
