// The parameterised lookup dialog (and its plainer sibling): the marked query
// text and its rewrites line by line, the predicate, single-match acceptance,
// ROWID columns, case modes, keys, and failures.
#include "tests/lookup/lookup_fixture.h"

using namespace lktest;

namespace {

const char* const kItens = "SELECT ID, NOME, ATIVO FROM ORBEX_MAT.LK_ITEM";

} // namespace

using PesquisaGlobal5 = LookupTest;

// Predicado builds the operator and value part of a condition, without the column. The value is
// trimmed (" ab " gives ab), a quote inside it is doubled, and a number is quoted like any text.
// The letters keep their case here. An empty value with Contendo gives '%%', which still excludes
// nulls.
TEST_F(PesquisaGlobal5, PredicateByOperator)
{
    struct Case {
        const char* op;
        const char* value;
        const char* predicate;
    };
    const Case cases[] = {
        {"Contendo", " ab ", "LIKE '%ab%' "},
        {"Iniciado", "ab", "LIKE 'ab%' "},
        {"Finalizado", "ab", "LIKE '%ab' "},
        {"=", "10", "= '10' "},
        {"<>", "x", "<> 'x' "},
        {">=", "d'a", ">= 'd''a' "},
        {"Contendo", "'", "LIKE '%''%' "},
        {"Contendo", "", "LIKE '%%' "},
    };
    for (const Case& c : cases) EXPECT_EQ(F_PesquisaGlobal5->Predicado(c.op, c.value), c.predicate) << c.op;
}

// The two marker comments stay in the text, and a rewrite replaces the line under its own marker:
// a search swaps the WHERE line and keeps the order, a title click swaps the ORDER BY line and
// keeps the condition. Conditions therefore do not pile up from one search to the next.
TEST_F(PesquisaGlobal5, MarkedTextSearchAndOrderRewritesLineByLine)
{
    TF_PesquisaGlobal5& f = *F_PesquisaGlobal5;
    std::vector<std::string> opened, searched, ordered, searchedAgain;
    std::vector<std::string> columns, operators;
    WhileModal m(&f, [&] {
        opened = f.Query->sql().lines();
        columns = f.ComboBox1->items();
        operators = f.ComboBox2->items();
        EXPECT_EQ(f.ComboBox1->text(), "NOME");
        EXPECT_EQ(f.ComboBox2->text(), "Contendo");
        EXPECT_EQ(f.activeControl(), f.Word_Search);
        // No condition is set at opening, so item 6, whose name is null, is listed too. A search
        // on NOME leaves it out.
        EXPECT_EQ(Column(*f.Query, 0), (std::vector<std::string>{"1", "2", "3", "4", "5", "6"}));
        Type(f.Word_Search, "ab");
        EXPECT_TRUE(f.B_Localiza->enabled());
        f.B_Localiza->click();
        searched = f.Query->sql().lines();
        EXPECT_EQ(Column(*f.Query, 0), std::vector<std::string>{}); // nothing holds "AB"
        f.Word_Search->setText("caneta");
        f.B_Localiza->click();
        f.DBGrid1TitleClick(*f.DBGrid1->columnByFieldName("NOME"));
        ordered = f.Query->sql().lines();
        EXPECT_EQ(Column(*f.Query, 1), (std::vector<std::string>{"Caneta Azul", "Caneta Vermelha"}));
        // Takes away Upper and the capitals, so "Caneta V" is matched as written and finds item 2
        // alone.
        f.RadioIdentico->setChecked(true);
        f.Word_Search->setText("Caneta V");
        f.ComboBox2->setItemIndex(0); // Iniciado
        f.B_Localiza->click();        // a single row: accepted at once
        searchedAgain = f.Query->sql().lines();
    });
    // Result field 1 is ID, start column 2 is NOME, and operator 3 is the third list entry,
    // Contendo. The order field " ID " is trimmed and quoted into ORDER BY "ID".
    const db::Value r = f.Open(kItens, 1, 2, 3, pgWordSearch, " ID ");
    EXPECT_EQ(opened, (std::vector<std::string>{"SELECT * FROM (", kItens, ")", "/* Clausula WHERE */",
                                                "/* Clausula ORDER BY */", "ORDER BY \"ID\""}));
    EXPECT_EQ(columns, (std::vector<std::string>{"ID", "NOME", "ATIVO"}));
    EXPECT_EQ(operators,
              (std::vector<std::string>{"Iniciado", "Finalizado", "Contendo", "=", "<", "<=", ">", ">=", "<>"}));
    EXPECT_EQ(searched, (std::vector<std::string>{"SELECT * FROM (", kItens, ")", "/* Clausula WHERE */",
                                                  "WHERE Upper(\"NOME\") LIKE '%AB%' ", "/* Clausula ORDER BY */",
                                                  "ORDER BY \"ID\""}));
    EXPECT_EQ(ordered, (std::vector<std::string>{"SELECT * FROM (", kItens, ")", "/* Clausula WHERE */",
                                                 "WHERE Upper(\"NOME\") LIKE '%CANETA%' ", "/* Clausula ORDER BY */",
                                                 "ORDER BY \"NOME\""}));
    EXPECT_EQ(searchedAgain, (std::vector<std::string>{"SELECT * FROM (", kItens, ")", "/* Clausula WHERE */",
                                                       "WHERE \"NOME\" LIKE 'Caneta V%' ", "/* Clausula ORDER BY */",
                                                       "ORDER BY \"NOME\""}));
    EXPECT_EQ(r.asInteger(), 2);
    EXPECT_FALSE(f.Query->active());
    EXPECT_EQ(ui::ScreenCursor(), ui::CursorShape::Default);
}

TEST_F(PesquisaGlobal5, SingleMatchAcceptsManyStayOnTheFirstNoneLeavesAnEmptyGrid)
{
    TF_PesquisaGlobal5& f = *F_PesquisaGlobal5;
    int currentAfterMany = -1;
    bool emptyAfterNone = false;
    WhileModal m(&f, [&] {
        f.Word_Search->setText("caneta");
        f.DBGrid1->setFocus();
        // Moves off the first row, so that the 0 read after the search shows the new result
        // starting at its top instead of keeping the old position.
        f.Query->last();
        f.B_Localiza->click();
        currentAfterMany = f.Query->currentRow();
        f.Word_Search->setText("nada disso");
        f.B_Localiza->click();
        emptyAfterNone = f.Query->active() && f.Query->isEmpty();
        // No hit leaves the dialog open for another try, while one hit accepts it, as the last
        // search of this script does.
        EXPECT_EQ(f.modalResult(), ui::ModalResult::None);
        // The text becomes LáPIS while Upper in the database gives LÁPIS, so the two do not meet.
        // The search below types its Á as a capital and therefore finds item 4.
        f.Word_Search->setText("lápis"); // á stays small: no match in capitals
        f.B_Localiza->click();
        EXPECT_EQ(f.modalResult(), ui::ModalResult::None);
        f.Word_Search->setText("d'Á"); // the quote is searched literally
        f.B_Localiza->click();
    });
    const db::Value r = f.Open(kItens, 2, 2, 3, pgWordSearch);
    EXPECT_EQ(currentAfterMany, 0);
    EXPECT_TRUE(emptyAfterNone);
    EXPECT_EQ(r.asString(), "D'Ávila Papelaria");
}

TEST_F(PesquisaGlobal5, RowidIsHiddenAndUnlistedButCanBeTheResult)
{
    TF_PesquisaGlobal5& f = *F_PesquisaGlobal5;
    std::vector<std::string> columns, titles;
    std::string chosen;
    WhileModal m(&f, [&] {
        columns = f.ComboBox1->items();
        chosen = f.ComboBox1->text();
        for (int i = 0; i < f.DBGrid1->columnCount(); ++i)
            if (f.DBGrid1->column(i).visible()) titles.push_back(f.DBGrid1->column(i).fieldName());
        f.Query->moveToRow(1);
        f.B_OK->click();
    });
    // ROWID is column 1, so NOME sits at position 3. Hiding ROWID in the grid and dropping it from
    // the list does not shift these numbers, and its value can still be returned.
    const db::Value r = f.Open("SELECT ROWID, ID, NOME FROM ORBEX_MAT.LK_ITEM", 1, 3, 3, pgWordSearch, "ID");
    EXPECT_EQ(columns, (std::vector<std::string>{"ID", "NOME"}));
    EXPECT_EQ(chosen, "NOME"); // the entry chosen before ROWID left the list stays chosen
    EXPECT_EQ(titles, (std::vector<std::string>{"ID", "NOME"}));
    EXPECT_EQ(r.asString(), rowidOf(2)); // the ROWID of item 2, which finds it again
    EXPECT_EQ(itemsOfRowid(r), std::vector<std::string>{"2"});

    // Starting on the ROWID column leaves no column: the search fails in the database.
    bool failed = false;
    std::vector<std::string> titlesAfter;
    WhileModal n(&f, [&] {
        // Start column 1 is ROWID. Once it is taken out of the list no entry is chosen, and the
        // search has no column name to put in its condition.
        EXPECT_EQ(f.ComboBox1->itemIndex(), -1);
        try { // what reaches the application's handler
            f.B_LocalizaClick(f.B_Localiza);
        } catch (const std::exception&) {
            failed = true;
        }
        EXPECT_FALSE(f.Query->active()); // an empty grid; the dialog stays
        // The next search rewrites the text again.
        f.ComboBox1->setItemIndex(0);
        f.B_LocalizaClick(f.B_Localiza);
        // ROWID has to be hidden after this reopening as well, not just when the dialog starts.
        for (int i = 0; i < f.DBGrid1->columnCount(); ++i)
            if (f.DBGrid1->column(i).visible()) titlesAfter.push_back(f.DBGrid1->column(i).fieldName());
        f.B_Cancela->click();
    });
    EXPECT_TRUE(f.Open("SELECT ROWID, ID, NOME FROM ORBEX_MAT.LK_ITEM", 1, 1, 3, pgWordSearch).isNull());
    EXPECT_TRUE(failed);
    EXPECT_EQ(titlesAfter, (std::vector<std::string>{"ID", "NOME"}));
}

// In capitals mode the column goes through Upper and is compared as text: "2" to "6" sort after
// "10", while "1" is a prefix of it and falls out. With RadioIdentico the bare column keeps its
// numeric type, and a search for less than 4 gives 1, 2 and 3.
TEST_F(PesquisaGlobal5, NumericColumnComparesAsTextInCapitalsAndByTypeWhenIdentical)
{
    TF_PesquisaGlobal5& f = *F_PesquisaGlobal5;
    std::vector<std::string> asText, asNumber;
    WhileModal m(&f, [&] {
        f.ComboBox1->setText("ID");
        f.ComboBox2->setText(">");
        f.Word_Search->setText("10"); // as text "2" > "10"
        f.B_Localiza->click();
        asText = Column(*f.Query, 0);
        f.RadioIdentico->setChecked(true);
        f.Word_Search->setText("4");
        f.ComboBox2->setText("<");
        f.B_Localiza->click();
        asNumber = Column(*f.Query, 0);
        f.B_Cancela->click();
    });
    f.Open(kItens, 1, 1, 1, pgWordSearch);
    EXPECT_EQ(asText, (std::vector<std::string>{"2", "3", "4", "5", "6"}));
    EXPECT_EQ(asNumber, (std::vector<std::string>{"1", "2", "3"}));
}

TEST_F(PesquisaGlobal5, WithoutSearchTheGridHasTheFocusAndF3DoesNothing)
{
    TF_PesquisaGlobal5& f = *F_PesquisaGlobal5;
    WhileModal m(&f, [&] {
        EXPECT_FALSE(f.Panel1->visible());
        EXPECT_FALSE(f.B_Localiza->visible());
        EXPECT_FALSE(f.Pesquisar1->enabled);
        EXPECT_EQ(f.activeControl(), f.DBGrid1);
        Key(f, Qt::Key_F3);
        // Five lines are the opening text without an order field: start, statement, closing
        // bracket and the two markers. A search would have added a WHERE line and made it six.
        EXPECT_EQ(f.Query->sql().count(), 5);
        // Moves from the first row to item 2, which Enter in the grid then accepts.
        Key(f, Qt::Key_Down);
        Key(f, Qt::Key_Return);
    });
    EXPECT_EQ(f.Open(kItens, 2, 0, 0, pgSingle).asString(), "Caneta Vermelha");
    EXPECT_FALSE(f.abertoParaPesquisa());
}

// What Enter does depends on the focus: in Word_Search it searches, in the operator list it
// accepts. The text must give two hits, since a single one would close the dialog at the first
// Enter.
TEST_F(PesquisaGlobal5, KeysByFocusAndTheTextKeptForTheNextCall)
{
    TF_PesquisaGlobal5& f = *F_PesquisaGlobal5;
    std::string selected;
    WhileModal first(&f, [&] {
        Type(f.Word_Search, "caneta");
        Key(f, Qt::Key_Return); // search, focus to the grid (two rows: stays)
        EXPECT_EQ(f.activeControl(), f.DBGrid1);
        EXPECT_EQ(f.modalResult(), ui::ModalResult::None);
        f.setActiveControl(f.ComboBox2);
        Key(f, Qt::Key_Return); // accepts from the operator list
    });
    EXPECT_EQ(f.Open(kItens, 2, 2, 3, pgWordSearch).asString(), "Caneta Azul");

    WhileModal second(&f, [&] {
        EXPECT_EQ(f.Word_Search->text(), "caneta"); // kept, and selected for typing over
        selected = f.Word_Search->lineEdit()->selectedText().toStdString();
        f.Word_Search->setText("");
        EXPECT_FALSE(f.B_Localiza->enabled());
        Key(f, Qt::Key_F3); // searches even with the button disabled
        // Index 4 is the line below the WHERE marker, after the start, the statement, the bracket
        // and the marker itself.
        EXPECT_EQ(f.Query->sql()[4], "WHERE Upper(\"NOME\") LIKE '%%' ");
        Key(f, Qt::Key_Escape); // from the search box
    });
    EXPECT_TRUE(f.Open(kItens, 2, 2, 3, pgWordSearch).isNull());
    EXPECT_EQ(selected, "caneta");
}

// This lookup lets the failure out of Open as an exception, where the report lookup shows the
// error dialog and returns no value. A caller has to be ready to catch it; the query is left
// closed.
TEST_F(PesquisaGlobal5, AStatementThatDoesNotRunEndsOpenBeforeTheDialog)
{
    TF_PesquisaGlobal5& f = *F_PesquisaGlobal5;
    EXPECT_ANY_THROW(f.Open("SELECT NADA FROM ORBEX_MAT.LK_ITEM", 1, 1, 1, pgWordSearch));
    EXPECT_FALSE(f.widget()->isVisible());
    EXPECT_FALSE(f.Query->active());
}

// ---- The column search sibling ----------------------------------------------------------------

using PesquisaGlobal2 = LookupTest;

// Several rules differ from the lookup above: ROWID is shown and offered for searching, a single
// hit does not accept, and Enter in the column list starts a search. Code that relies on one
// dialog's behaviour cannot simply switch to the other.
TEST_F(PesquisaGlobal2, ContendoFirstRowidListedAndAOneRowSearchStaysOpen)
{
    TF_PesquisaGlobal2& f = *F_PesquisaGlobal2;
    std::vector<std::string> opened, searched, columns, operators, titles;
    std::string chosenOp;
    const std::string rowid3 = rowidOf(3);
    WhileModal m(&f, [&] {
        opened = f.Query->sql().lines();
        columns = f.ComboBox1->items();
        operators = f.ComboBox2->items();
        chosenOp = f.ComboBox2->text();
        for (int i = 0; i < f.DBGrid1->columnCount(); ++i)
            if (f.DBGrid1->column(i).visible()) titles.push_back(f.DBGrid1->column(i).fieldName());
        EXPECT_EQ(f.activeControl(), f.Word_Search);
        Type(f.Word_Search, "azul");
        Key(f, Qt::Key_Return); // one row: the dialog stays, focus to the grid
        searched = f.Query->sql().lines();
        EXPECT_EQ(f.modalResult(), ui::ModalResult::None);
        EXPECT_EQ(f.activeControl(), f.DBGrid1);
        // Enter in the column list searches too (ROWID "=" the ROWID of item 3).
        f.ComboBox1->setText("ROWID");
        f.ComboBox2->setText("=");
        f.Word_Search->setText(rowid3);
        f.setActiveControl(f.ComboBox1);
        Key(f, Qt::Key_Return);
        EXPECT_EQ(Column(*f.Query, 2), std::vector<std::string>{"Lápis Preto"});
        // The previous Enter searched and moved the focus to the grid, so the same key now accepts
        // the row.
        Key(f, Qt::Key_Return); // the grid: accept
    });
    const std::string sql = "SELECT ROWID, ID, NOME FROM ORBEX_MAT.LK_ITEM";
    // Operator 1 is Contendo here because this list starts with it; in the lookup above Contendo
    // is number 3, so operator numbers cannot be carried over. Field 3 is NOME, with ROWID
    // counted.
    const db::Value r = f.Open(sql, 3, 3, 1, pgWordSearch);
    EXPECT_EQ(opened, (std::vector<std::string>{"SELECT * FROM (", sql, ")", "/* Clausula WHERE */",
                                                "/* Clausula ORDER BY */"}));
    EXPECT_EQ(columns, (std::vector<std::string>{"ROWID", "ID", "NOME"}));
    EXPECT_EQ(titles, (std::vector<std::string>{"ROWID", "ID", "NOME"}));
    EXPECT_EQ(operators,
              (std::vector<std::string>{"Contendo", "Iniciado", "Finalizado", "=", "<", "<=", ">", ">=", "<>"}));
    EXPECT_EQ(chosenOp, "Contendo");
    EXPECT_EQ(searched, (std::vector<std::string>{"SELECT * FROM (", sql, ")", "/* Clausula WHERE */",
                                                  "WHERE Upper(\"NOME\") LIKE '%AZUL%' ", "/* Clausula ORDER BY */"}));
    EXPECT_EQ(r.asString(), "Lápis Preto");
}

// A title click orders the rows in pgSingle style too. No search has been made, so no WHERE line
// is present and item 6 with its null name is among the rows.
TEST_F(PesquisaGlobal2, TitleClickOrdersAndCancelReturnsNull)
{
    TF_PesquisaGlobal2& f = *F_PesquisaGlobal2;
    std::vector<std::string> rows, text;
    WhileModal m(&f, [&] {
        f.DBGrid1TitleClick(*f.DBGrid1->columnByFieldName("NOME"));
        text = f.Query->sql().lines();
        rows = Column(*f.Query, 0);
        Key(f, Qt::Key_Escape);
    });
    EXPECT_TRUE(f.Open(kItens, 1, 1, 1, pgSingle).isNull());
    EXPECT_EQ(text, (std::vector<std::string>{"SELECT * FROM (", kItens, ")", "/* Clausula WHERE */",
                                              "/* Clausula ORDER BY */", "ORDER BY \"NOME\""}));
    EXPECT_EQ(rows, (std::vector<std::string>{"5", "1", "2", "4", "3", "6"})); // nulls last, as ascending orders them
}
