// The multi-select report lookup: its query text line by line, the list it
// returns in each mode, ticks and the three selection buttons, the
// active-state filter, cell colours, and the parameter record's reset.
#include "tests/lookup/lookup_fixture.h"

#include "errors/U_Erro.h"

#include <QMouseEvent>

using namespace lktest;

namespace {

// The constant 0 named SEL is the tick column. It has to come first, because Tick and Ticks
// address column 0. Since the statement computes it, running the search again brings the rows back
// unticked.
const char* const kSel = "SELECT 0 SEL, ID, NOME, ATIVO FROM ORBEX_MAT.LK_ITEM";
const char* const kSingle = "SELECT ID, NOME, ATIVO FROM ORBEX_MAT.LK_ITEM";

using List = std::optional<std::vector<std::string>>;

// Loads the record that Open reads. Open leaves it at its defaults, so a test calls this again
// before each further Open. Field numbers count from 1 and leave SEL out: 2 means NOME with kSel
// as well as with kSingle. DefaultOperator and nomeCampoAtivo are not set here; a test that needs
// a nomeCampoAtivo assigns it after this call.
void Fill(const std::string& sql, bool multi, int resultField = 1, int defaultField = 2)
{
    TParametrosPesquisa& p = F_PesquisaGlobal5Report->parametrosPesquisa;
    p.Sql = sql;
    p.utilizaMultiplasSelecao = multi;
    p.ResultField = resultField;
    p.DefaultField = defaultField;
    // The search text stays with the instance from one call to the next.
    F_PesquisaGlobal5Report->Word_Search->setText("");
}

bool IsDefault(const TParametrosPesquisa& p)
{
    const TParametrosPesquisa d;
    return p.Sql == d.Sql && p.ResultField == 1 && p.DefaultField == 2 && p.DefaultOperator == 3 &&
           p.nomeCampoAtivo.empty() && p.Style == pgWordSearch && !p.utilizaMultiplasSelecao;
}

// Ticks (1) or unticks (0) a row, as a click on its check box does.
void Tick(TF_PesquisaGlobal5Report& f, int row, bool on)
{
    // Goes through the grid's model and not the dataset, so that Ticks can show the check state
    // arriving in SEL. The row is a position in the current result, not an ID: with active and
    // inactive rows listed, row 4 is item 5.
    QAbstractItemModel* m = f.cxGrid1->view()->model();
    m->setData(m->index(row, 0), on ? Qt::Checked : Qt::Unchecked, Qt::CheckStateRole);
}

std::vector<std::string> Ticks(TF_PesquisaGlobal5Report& f) { return Column(*f.Query, 0); }

} // namespace

using PesquisaGlobal5Report = LookupTest;

// The script is handed to WhileModal before Open is called, because Open returns only after the
// script has closed the dialog. The texts and rows to compare are copied into locals while the
// dialog is up, since a later search rewrites them.
TEST_F(PesquisaGlobal5Report, SearchTextWithTheActiveStateLineIsSevenLines)
{
    TF_PesquisaGlobal5Report& f = *F_PesquisaGlobal5Report;
    Fill(kSingle, false, 2, 2);
    std::vector<std::string> text, rows;
    std::vector<std::string> columns;
    WhileModal m(&f, [&] {
        columns = f.ComboBox1->items();
        EXPECT_TRUE(f.pnlAtivo->visible()); // ATIVO in the statement
        EXPECT_FALSE(f.pnlMultiplasSelecao->visible());
        EXPECT_TRUE(f.chkAtivos->checked());
        EXPECT_FALSE(f.chkInativos->checked());
        EXPECT_EQ(f.activeControl(), f.Word_Search);
        EXPECT_EQ(f.ComboBox1->text(), "NOME");
        EXPECT_EQ(f.ComboBox2->text(), "Contendo");
        f.Word_Search->setText("ab");
        f.B_Localiza->click();
        text = f.Query->sql().lines();
        f.Word_Search->setText("");
        f.B_Localiza->click();
        rows = Column(*f.Query, 0);
        f.B_Cancela->click();
    });
    EXPECT_FALSE(f.Open().has_value());
    EXPECT_EQ(columns, (std::vector<std::string>{"ID", "NOME"}));
    // The active filter is the last line, below the ORDER BY marker. It still belongs to the
    // condition, because the marker is an SQL comment and no ORDER BY follows it. It starts with
    // AND, so it depends on the WHERE line two places above.
    EXPECT_EQ(text, (std::vector<std::string>{"SELECT T.*  FROM (", kSingle, ") T ", "/* Clausula WHERE */",
                                              "WHERE Upper(\"NOME\") LIKE '%AB%' ", "/* Clausula ORDER BY */",
                                              " AND ATIVO = 1 "}));
    // '%%' leaves out the null name; only active rows.
    EXPECT_EQ(rows, (std::vector<std::string>{"1", "3", "4"}));
    EXPECT_TRUE(IsDefault(f.parametrosPesquisa));
}

// Changing a box runs the search at once, so no click on B_Localiza is needed between the steps.
// The dialog opens with just the active box ticked; the steps go from there to both, to inactive
// only and to neither.
TEST_F(PesquisaGlobal5Report, ActiveStateBoxes)
{
    TF_PesquisaGlobal5Report& f = *F_PesquisaGlobal5Report;
    Fill(kSingle, false);
    std::vector<std::vector<std::string>> rows;
    std::vector<std::string> lastLines;
    WhileModal m(&f, [&] {
        f.chkInativos->setChecked(true); // both: every row
        rows.push_back(Column(*f.Query, 0));
        // With both boxes on there is no state to filter by, and the last line is an empty string
        // instead of an AND condition. Item 6 is still missing from the rows, because LIKE '%%'
        // does not match its null name.
        lastLines.push_back(f.Query->sql()[f.Query->sql().count() - 1]);
        f.chkAtivos->setChecked(false); // inactive only
        rows.push_back(Column(*f.Query, 0));
        lastLines.push_back(f.Query->sql()[f.Query->sql().count() - 1]);
        f.chkInativos->setChecked(false); // neither: the message, the rows stay
        rows.push_back(Column(*f.Query, 0));
        f.B_Cancela->click();
    });
    f.Open();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0], (std::vector<std::string>{"1", "2", "3", "4", "5"}));
    EXPECT_EQ(rows[1], (std::vector<std::string>{"2", "5"}));
    EXPECT_EQ(rows[2], rows[1]);
    EXPECT_EQ(lastLines, (std::vector<std::string>{"", " AND ATIVO = 0 "}));
    ASSERT_EQ(scripted_.shown.size(), 1u);
    EXPECT_EQ(scripted_.shown[0].text, "Informe uma das situações, \"Ativo\" ou \"Inativo\" !");
    EXPECT_EQ(scripted_.shown[0].kind, ui::MsgKind::Information);
    EXPECT_EQ(scripted_.shown[0].buttons, ui::MsgButtons::OK);
}

// Rows are ticked in the order 4, 0, 2 and row 2 is then unticked. The list still comes back with
// item 1 before item 5, so it follows the query's rows and not the order of the clicks.
TEST_F(PesquisaGlobal5Report, MultiSelectReturnsTickedRowsInQueryOrder)
{
    TF_PesquisaGlobal5Report& f = *F_PesquisaGlobal5Report;
    Fill(kSel, true, 2); // NOME
    f.parametrosPesquisa.nomeCampoAtivo = "ATIVO";
    std::vector<std::string> shown;
    WhileModal m(&f, [&] {
        EXPECT_TRUE(f.pnlMultiplasSelecao->visible());
        EXPECT_TRUE(f.grdColunSelecionado->visible());
        EXPECT_EQ(f.grdColunSelecionado->caption(), "");
        EXPECT_EQ(f.grdColunSelecionado->fieldName(), "SEL");
        EXPECT_EQ(f.ComboBox1->items(), (std::vector<std::string>{"ID", "NOME"}));
        for (auto* c : f.cxGrid1DBTableView1->columns())
            if (c->visible()) shown.push_back(c->fieldName());
        f.chkInativos->setChecked(true);
        Tick(f, 4, true);
        Tick(f, 0, true);
        Tick(f, 2, true);
        Tick(f, 2, false);
        EXPECT_EQ(Ticks(f), (std::vector<std::string>{"1", "0", "0", "0", "1"}));
        f.B_OK->click();
    });
    const List r = f.Open();
    EXPECT_EQ(shown, (std::vector<std::string>{"SEL", "ID", "NOME"}));
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(*r, (std::vector<std::string>{"Caneta Azul", "Borracha"}));
    EXPECT_TRUE(IsDefault(f.parametrosPesquisa));
    EXPECT_FALSE(f.Query->active());
}

TEST_F(PesquisaGlobal5Report, MultiSelectWithoutTicksOneRowAndDoubleClick)
{
    TF_PesquisaGlobal5Report& f = *F_PesquisaGlobal5Report;
    // A search that finds a single row closes the dialog at once; that row is
    // returned, ticked or not.
    Fill(kSel, true, 1);
    WhileModal single(&f, [&] {
        f.Word_Search->setText("caneta");
        f.B_Localiza->click();
        EXPECT_EQ(f.Query->recordCount(), 1); // only the active one
        // The result is already set although B_OK was not clicked: "caneta" matches items 1 and 2,
        // and the active filter removes item 2.
        EXPECT_EQ(f.modalResult(), ui::ModalResult::OK);
    });
    const List one = f.Open();
    ASSERT_TRUE(one.has_value());
    EXPECT_EQ(*one, std::vector<std::string>{"1"});

    // Two rows or more, none ticked: an empty list.
    Fill(kSel, true, 1);
    WhileModal two(&f, [&] {
        f.chkInativos->setChecked(true);
        f.B_OK->click();
    });
    const List empty = f.Open();
    // Accepting without ticks still gives a value. A missing value stands for a cancelled or
    // failed call, so callers have to tell the two apart.
    ASSERT_TRUE(empty.has_value());
    EXPECT_TRUE(empty->empty());

    // A double click ticks the current row and accepts with every ticked row.
    Fill(kSel, true, 1);
    WhileModal dbl(&f, [&] {
        // The boxes are back to active only, although the previous call ticked chkInativos. The
        // rows are therefore items 1, 3 and 4, and row 2 is item 4.
        Tick(f, 2, true);
        // Set after the tick, because the double click ticks whichever row is current, here item
        // 1. Item 4 must keep its tick and be returned with it.
        f.Query->moveToRow(0);
        f.cxGrid1DBTableView1->onDblClick(f.cxGrid1DBTableView1);
    });
    const List both = f.Open();
    ASSERT_TRUE(both.has_value());
    EXPECT_EQ(*both, (std::vector<std::string>{"1", "4"}));
}

TEST_F(PesquisaGlobal5Report, SelectAllDeselectAllInvertAndANewSearchClearsTicks)
{
    TF_PesquisaGlobal5Report& f = *F_PesquisaGlobal5Report;
    Fill(kSel, true, 1);
    std::vector<std::vector<std::string>> ticks;
    int currentAfter = -1;
    WhileModal m(&f, [&] {
        f.chkInativos->setChecked(true);
        // Any row but the first will do: currentAfter then shows that ticking the five rows leaves
        // the current row where it was.
        f.Query->moveToRow(3);
        f.b_SelecionarTodos->click();
        ticks.push_back(Ticks(f));
        currentAfter = f.Query->currentRow();
        f.b_DesmarcarTodos->click();
        ticks.push_back(Ticks(f));
        Tick(f, 1, true);
        f.b_InverterSelecao->click();
        ticks.push_back(Ticks(f));
        f.chkInativos->setChecked(false); // a new search
        ticks.push_back(Ticks(f));
        f.Word_Search->setText("nada");
        f.B_Localiza->click();
        f.b_InverterSelecao->click(); // no rows: nothing
        f.B_OK->click();
    });
    const List r = f.Open();
    ASSERT_EQ(ticks.size(), 4u);
    EXPECT_EQ(ticks[0], (std::vector<std::string>{"1", "1", "1", "1", "1"}));
    EXPECT_EQ(currentAfter, 3);
    EXPECT_EQ(ticks[1], (std::vector<std::string>{"0", "0", "0", "0", "0"}));
    EXPECT_EQ(ticks[2], (std::vector<std::string>{"1", "0", "1", "1", "1"}));
    EXPECT_EQ(ticks[3], (std::vector<std::string>{"0", "0", "0"}));
    ASSERT_TRUE(r.has_value());
    EXPECT_TRUE(r->empty());
    // The ticks never reached the database.
    EXPECT_EQ(database_->scalar("SELECT COUNT(*) FROM ORBEX_MAT.LK_ITEM"), "6");
}

TEST_F(PesquisaGlobal5Report, SingleSelectEmptyGridGivesAnEmptyListAndNullsAreLeftOut)
{
    TF_PesquisaGlobal5Report& f = *F_PesquisaGlobal5Report;
    Fill(kSingle, false, 2);
    WhileModal m(&f, [&] {
        f.Word_Search->setText("nada");
        f.B_Localiza->click();
        f.B_OK->click();
    });
    const List r = f.Open();
    ASSERT_TRUE(r.has_value());
    EXPECT_TRUE(r->empty());

    // A null result value (item 3 here, and item 6) is left out; the rows after it still come back.
    Fill("SELECT 0 SEL, ID, DECODE(ID, 3, NULL, NOME) NOME, ATIVO FROM ORBEX_MAT.LK_ITEM", true, 2);
    WhileModal n(&f, [&] {
        // Searching on ID keeps rows with a null name in the grid. On NOME the LIKE condition
        // would drop them before they could be ticked, and the skipping of nulls would go
        // untested.
        f.ComboBox1->setText("ID");
        f.ComboBox2->setText(">");
        f.Word_Search->setText("2");
        f.B_Localiza->click();
        f.b_SelecionarTodos->click();
        f.B_OK->click();
    });
    const List withNull = f.Open();
    ASSERT_TRUE(withNull.has_value());
    EXPECT_EQ(*withNull, std::vector<std::string>{"D'Ávila Papelaria"});
}

// These calls fail inside Open, before the lookup is shown: eleven data columns are too many in
// either mode, and NADA is not a column. The caller gets no value, as after a cancel, and the
// record is reset all the same.
TEST_F(PesquisaGlobal5Report, TooManyColumnsOrABrokenStatementGiveNoListAndResetTheRecord)
{
    TF_PesquisaGlobal5Report& f = *F_PesquisaGlobal5Report;
    struct Case {
        std::string sql;
        bool multi;
    };
    const std::vector<Case> cases = {
        {"SELECT 1 A, 2 B, 3 C, 4 D, 5 E, 6 F, 7 G, 8 H, 9 I, 10 J, 11 K FROM DUAL", false},
        {"SELECT 0 SEL, 1 A, 2 B, 3 C, 4 D, 5 E, 6 F, 7 G, 8 H, 9 I, 10 J, 11 K FROM DUAL", true},
        {"SELECT NADA FROM ORBEX_MAT.LK_ITEM", false},
    };
    for (const Case& c : cases) {
        Fill(c.sql, c.multi);
        // K is the eleventh column of the first two statements, and naming it as the active-state
        // column does not make them fit. It also gives the reset check another field that is not
        // at its default.
        f.parametrosPesquisa.nomeCampoAtivo = "K";
        // The failure is shown the way every lookup shows one: the error dialog.
        std::string erro;
        // Starts as true so that the check below fails if the script does not run.
        bool lookupShown = true;
        WhileModal e(F_Erro, [&] {
            erro = F_Erro->Memo1->text();
            lookupShown = f.widget()->isVisible();
            F_Erro->SpeedButton1->click();
        });
        EXPECT_FALSE(f.Open().has_value()) << c.sql;
        EXPECT_EQ(e.ran, 1) << "the error is shown: " << c.sql;
        EXPECT_FALSE(erro.empty()) << c.sql;
        EXPECT_FALSE(lookupShown) << "no dialog opens: " << c.sql;
        EXPECT_TRUE(IsDefault(f.parametrosPesquisa)) << c.sql;
        EXPECT_FALSE(f.widget()->isVisible());
        EXPECT_FALSE(f.Query->active());
    }
    // Ten columns in single-select mode fit.
    Fill("SELECT 1 A, 2 B, 3 C, 4 D, 5 E, 6 F, 7 G, 8 H, 9 I, 10 J FROM DUAL", false, 10);
    const List r = f.Open(); // one row: accepted at once
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(*r, std::vector<std::string>{"10"});
}

// The name is compared with its case: "ativo" does not pick out ATIVO, which stays in the search
// list and the grid. With the name left empty or written in capitals, the tests above find it
// taken out of the list. The active-state panel is shown either way.
TEST_F(PesquisaGlobal5Report, LowerCaseActiveNameIsNotMatchedAndCancelResetsTheRecord)
{
    TF_PesquisaGlobal5Report& f = *F_PesquisaGlobal5Report;
    Fill(kSingle, false);
    f.parametrosPesquisa.nomeCampoAtivo = "ativo";
    std::vector<std::string> columns, shown;
    WhileModal m(&f, [&] {
        columns = f.ComboBox1->items();
        for (auto* c : f.cxGrid1DBTableView1->columns())
            if (c->visible()) shown.push_back(c->fieldName());
        EXPECT_TRUE(f.pnlAtivo->visible());
        Key(f, Qt::Key_Escape);
    });
    EXPECT_FALSE(f.Open().has_value());
    EXPECT_EQ(columns, (std::vector<std::string>{"ID", "NOME", "ATIVO"}));
    // Not recognised, the column is a data column like the others.
    EXPECT_EQ(shown, (std::vector<std::string>{"ID", "NOME", "ATIVO"}));
    EXPECT_TRUE(IsDefault(f.parametrosPesquisa));
}

// Calls the drawing handler directly with a hand-made cell, so the colours can be checked without
// painting. Each cell starts black on white; row 2, neither focused nor inactive, must keep both
// colours.
TEST_F(PesquisaGlobal5Report, FocusedRowAndInactiveRowsAreColoured)
{
    TF_PesquisaGlobal5Report& f = *F_PesquisaGlobal5Report;
    Fill(kSingle, false);
    struct Paint {
        QColor text, back;
    };
    std::vector<Paint> painted;
    WhileModal m(&f, [&] {
        f.chkInativos->setChecked(true);
        f.Query->moveToRow(0);
        for (int row : {0, 1, 2}) {
            ui::CustomDrawCellInfo info;
            info.row = row;
            info.column = f.grdColunas[1];
            info.textColor = ui::clBlack;
            info.backgroundColor = ui::clWhite;
            // Gives the handler the other fields by name, read from the row being drawn and not
            // from the query's current row, which stays at 0.
            info.valueOf = [&f, row](const std::string& name) {
                return f.Query->rowValue(row, f.Query->fieldByName(name).index());
            };
            f.cxGrid1DBTableView1->onCustomDrawCell(f.cxGrid1DBTableView1, info);
            painted.push_back({info.textColor, info.backgroundColor});
        }
        f.B_Cancela->click();
    });
    f.Open();
    ASSERT_EQ(painted.size(), 3u);
    EXPECT_EQ(painted[0].text, ui::clWhite);
    EXPECT_EQ(painted[0].back, QColor(10, 36, 106));
    EXPECT_EQ(painted[1].text, ui::clRed); // item 2 is inactive
    EXPECT_EQ(painted[2].text, ui::clBlack);
    EXPECT_EQ(painted[2].back, ui::clWhite);
}

TEST_F(PesquisaGlobal5Report, KeysEnterSearchesFromTheBoxAndAcceptsFromTheGrid)
{
    TF_PesquisaGlobal5Report& f = *F_PesquisaGlobal5Report;
    Fill(kSel, true, 2);
    WhileModal m(&f, [&] {
        // Needed for two hits: with the active filter on, "caneta" finds item 1 alone and the
        // dialog would close before the tick.
        f.chkInativos->setChecked(true);
        Type(f.Word_Search, "caneta");
        EXPECT_TRUE(f.B_Localiza->enabled());
        Key(f, Qt::Key_Return);
        EXPECT_EQ(f.activeControl(), f.cxGrid1);
        EXPECT_EQ(f.Query->recordCount(), 2);
        Tick(f, 1, true);
        Key(f, Qt::Key_Return);
    });
    const List r = f.Open();
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(*r, std::vector<std::string>{"Caneta Vermelha"});
}

// The statement holds the letters ATIVO only inside the literal 'INATIVO'. A filter switched on by
// that text would add a condition on a column that does not exist, and the search would fail.
TEST_F(PesquisaGlobal5Report, TheWordAtivoWithoutSuchAColumnTurnsNoFilterOn)
{
    TF_PesquisaGlobal5Report& f = *F_PesquisaGlobal5Report;
    Fill("SELECT ID, NOME FROM ORBEX_MAT.LK_ITEM WHERE NOME <> 'INATIVO'", false, 1);
    bool painel = true;
    std::vector<std::string> rows;
    int erros = 0;
    QTimer vigia; // an error dialog (a failing search) is counted and closed, not left open
    vigia.setInterval(5);
    QObject::connect(&vigia, &QTimer::timeout, [&] {
        // The modalResult test keeps one dialog from being counted twice if the timer fires again
        // before it has closed.
        if (F_Erro && F_Erro->modal() && F_Erro->modalResult() == ui::ModalResult::None) {
            ++erros;
            F_Erro->SpeedButton1->click();
        }
    });
    vigia.start();
    WhileModal m(&f, [&] {
        painel = f.pnlAtivo->visible();
        rows = Column(*f.Query, 0);
        f.B_Cancela->click();
    });
    EXPECT_FALSE(f.Open().has_value());
    // A cancelled call and a failed one both return no value; this count shows that the dialog was
    // really open.
    EXPECT_EQ(m.ran, 1) << "the dialog opened";
    EXPECT_FALSE(painel) << "no active-state column, no filter";
    EXPECT_EQ(erros, 0) << "no search failed";
    EXPECT_EQ(rows.size(), 5u) << "every row with a name, active or not";
    EXPECT_TRUE(scripted_.shown.empty());
    EXPECT_TRUE(IsDefault(f.parametrosPesquisa));
}

// A click in the check cell away from the box, and Space on the focused row, tick and untick.
TEST_F(PesquisaGlobal5Report, AClickAnywhereInTheCheckCellAndSpaceToggleTheTick)
{
    TF_PesquisaGlobal5Report& f = *F_PesquisaGlobal5Report;
    Fill(kSel, true, 1);
    std::vector<std::vector<std::string>> ticks;
    int width = 0;
    WhileModal m(&f, [&] {
        f.chkInativos->setChecked(true); // active and inactive rows
        QTableView* v = f.cxGrid1->view();
        v->viewport()->setFocus();
        const QRect cell = v->visualRect(v->model()->index(1, 0));
        width = cell.width();
        const QPoint away(cell.right() - 6, cell.center().y()); // far right of the box
        QTest::mouseClick(v->viewport(), Qt::LeftButton, Qt::NoModifier, away);
        ticks.push_back(Ticks(f));
        QTest::mouseClick(v->viewport(), Qt::LeftButton, Qt::NoModifier, away);
        ticks.push_back(Ticks(f));
        // The current cell lies outside column 0, so this checks that Space acts on the row's tick
        // from a data column as well.
        v->setCurrentIndex(v->model()->index(3, 1)); // a data column of row 3
        QTest::keyClick(v, Qt::Key_Space);
        ticks.push_back(Ticks(f));
        QTest::keyClick(v, Qt::Key_Space);
        ticks.push_back(Ticks(f));
        f.B_Cancela->click();
    });
    f.Open();
    // Guards the click position: in a narrow column, a point 6 pixels from the right edge could
    // fall on the box itself, and the test would no longer cover a click beside it.
    EXPECT_GT(width, 60) << "three columns stretch the check column";
    ASSERT_EQ(ticks.size(), 4u);
    EXPECT_EQ(ticks[0], (std::vector<std::string>{"0", "1", "0", "0", "0"}));
    EXPECT_EQ(ticks[1], (std::vector<std::string>{"0", "0", "0", "0", "0"}));
    EXPECT_EQ(ticks[2], (std::vector<std::string>{"0", "0", "0", "1", "0"}));
    EXPECT_EQ(ticks[3], (std::vector<std::string>{"0", "0", "0", "0", "0"}));
}
