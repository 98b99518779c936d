// Data-aware controls and grids on a real embedded database.
#include "tests/platform/ui/ui_fixture.h"

#include "platform/ui/controls.h"
#include "platform/ui/dbcontrols.h"
#include "platform/ui/form.h"
#include "platform/ui/grids.h"

#include <QCheckBox>
#include <QHeaderView>
#include <QImage>
#include <QLineEdit>
#include <QScrollBar>
#include <QTableView>

#include <algorithm>
#include <functional>

using namespace uitest;

namespace {

// Runs data-aware edits, check boxes, texts and grids against rows that createItems puts in
// ORBEX.UI_ITEM and that a query reads back. A test opens a query, hangs a DataSource on it inside
// a form, binds controls to that source and shows the form; then it moves the dataset, or sends
// real keys and clicks, and checks the other side. Control flows both ways: a dataset move must
// reach the widgets, and a user's action must reach the field and the dataset's state. The query
// is declared before the form, so the form and its controls are destroyed while the dataset still
// exists; one test breaks that order on purpose.
class DataTest : public DbUiTest {};

} // namespace

// Typed text lives in the box alone until focus leaves; only then does it go into the field, and
// the exit handler comes after that.
TEST_F(DataTest, EditShowsTheRowAndWritesWhatWasTypedOnExit)
{
    createItems(5);
    auto q = query("SELECT ID, NAME, FLAG FROM ORBEX.UI_ITEM ORDER BY ID");
    q->open();
    ui::Owned<ui::Form> f(ui::CreateForm<ui::Form>(&app));
    auto* ds = new ui::DataSource(f.get(), "DS", q.get());
    auto* name = new ui::DBEdit(f.get(), f.get(), "DBEdit1");
    name->setDataSource(ds);
    name->setDataField("NAME");
    // A second control is needed so that focus has somewhere to go, since leaving the box is what
    // triggers the write.
    auto* other = new ui::Edit(f.get(), f.get(), "Edit2");
    other->setTop(40);
    std::string seenOnExit;
    // The handler reads the field, not the box, so the value it records shows whether the write
    // had already happened when it ran.
    name->onExit = [&](ui::Component*) { seenOnExit = q->fieldByName("NAME").asString(); };
    ASSERT_TRUE(ShowActive(*f));

    EXPECT_EQ(name->text(), "Item 1");
    // Moving the dataset is enough: the new row reaches the box through the DataSource at once,
    // with no event processing in between.
    q->next();
    EXPECT_EQ(name->text(), "Item 2");

    name->setFocus();
    // With the old text selected, typing replaces it; otherwise "Novo" would be inserted into
    // "Item 2".
    name->lineEdit()->selectAll();
    Type(*f, "Novo");
    EXPECT_EQ(q->state(), db::DataSetState::Edit) << "typing puts the dataset into edit state";
    EXPECT_EQ(q->fieldByName("NAME").asString(), "Item 2") << "not written before leaving";
    other->setFocus();
    EXPECT_EQ(q->fieldByName("NAME").asString(), "Novo");
    EXPECT_EQ(seenOnExit, "Novo") << "the exit handler runs after the write";
}

TEST_F(DataTest, UpperCaseEditAndPostWritesPendingText)
{
    createItems(3);
    auto q = query("SELECT ID, NAME FROM ORBEX.UI_ITEM ORDER BY ID");
    q->open();
    ui::Owned<ui::Form> f(ui::CreateForm<ui::Form>(&app));
    auto* ds = new ui::DataSource(f.get(), "DS", q.get());
    auto* e = new ui::DBEdit(f.get(), f.get(), "DBEdit1");
    e->setCharCase(ui::CharCase::UpperCase);
    e->setDataSource(ds);
    e->setDataField("NAME");
    ASSERT_TRUE(ShowActive(*f));
    e->setFocus();
    e->lineEdit()->selectAll();
    // The accented letters matter: case conversion has to work on characters, not bytes, for ç and
    // ã to become Ç and Ã.
    Type(*f, "ação x");
    EXPECT_EQ(e->text(), "AÇÃO X");
    q->post(); // the text still in the box goes into the field first
    EXPECT_EQ(q->fieldByName("NAME").asString(), "AÇÃO X");
    // Posting also ends the edit that typing had started.
    EXPECT_EQ(q->state(), db::DataSetState::Browse);
}

// The same setText call is made in two dataset states: while browsing it touches just the box,
// while editing it goes through to the field. The last part then locks the field and types into
// it.
TEST_F(DataTest, ProgramTextWritesOnlyWhileEditingAndReadOnlyFieldsRefuseKeys)
{
    createItems(3);
    auto q = query("SELECT ID, NAME FROM ORBEX.UI_ITEM ORDER BY ID");
    q->open();
    ui::Owned<ui::Form> f(ui::CreateForm<ui::Form>(&app));
    auto* ds = new ui::DataSource(f.get(), "DS", q.get());
    auto* e = new ui::DBEdit(f.get(), f.get(), "DBEdit1");
    e->setDataSource(ds);
    e->setDataField("NAME");
    auto* other = new ui::Edit(f.get(), f.get(), "Edit2");
    other->setTop(40);
    ASSERT_TRUE(ShowActive(*f));

    e->setText(""); // browsing: nothing is written, the box shows the field again on leaving
    // Entering and leaving without typing must not count as an edit, even though the box's text
    // differs from the field at this point.
    e->setFocus();
    other->setFocus();
    EXPECT_EQ(q->state(), db::DataSetState::Browse);
    EXPECT_EQ(q->fieldByName("NAME").asString(), "Item 1");
    EXPECT_EQ(e->text(), "Item 1");

    // Edit state is what makes the next setText write. The empty text arrives in the field as
    // null, not as an empty string.
    q->edit();
    e->setText("");
    EXPECT_TRUE(q->fieldByName("NAME").isNull()) << "while editing the program's text goes in at once";
    // Cancelling drops the null just written, so the row holds "Item 1" again for the read-only
    // part.
    q->cancel();

    // The lock is on the field, not on the control, so the box has to ask its field before taking
    // a key. A refused key must not start an edit either, which is why the state is checked as
    // well as the text.
    q->fieldByName("NAME").readOnly = true;
    e->setFocus();
    Type(*f, "zz");
    EXPECT_EQ(e->text(), "Item 1");
    EXPECT_EQ(q->state(), db::DataSetState::Browse);
}

TEST_F(DataTest, CheckBoxAndTextFollowTheRow)
{
    createItems(4);
    auto q = query("SELECT ID, NAME, FLAG FROM ORBEX.UI_ITEM ORDER BY ID");
    q->open();
    ui::Owned<ui::Form> f(ui::CreateForm<ui::Form>(&app));
    auto* ds = new ui::DataSource(f.get(), "DS", q.get());
    auto* cb = new ui::DBCheckBox(f.get(), f.get(), "DBCheckBox1");
    // These strings are compared with the field's text: FLAG is "1" on the first row, so the box
    // is checked, and "0" on the second, so it is not.
    cb->valueChecked = "1";
    cb->valueUnchecked = "0";
    cb->setDataSource(ds);
    cb->setDataField("FLAG");
    auto* t = new ui::DBText(f.get(), f.get(), "DBText1");
    t->setTop(30);
    t->setDataSource(ds);
    t->setDataField("NAME");
    int clicks = 0;
    bool checkedInHandler = false;
    // The handler records the box's state as it runs, to show that the tick changes before the
    // handler is called.
    cb->onClick = [&](ui::Component*) {
        ++clicks;
        checkedInHandler = cb->checked();
    };
    ASSERT_TRUE(ShowActive(*f));

    EXPECT_TRUE(cb->checked());
    EXPECT_EQ(t->caption(), "Item 1");
    q->next();
    EXPECT_FALSE(cb->checked());
    EXPECT_EQ(t->caption(), "Item 2");
    EXPECT_EQ(clicks, 0) << "loading a row is not a click";

    // QCheckBox answers to clicks on its indicator and label, not on its whole rectangle, so the
    // click lands near the left edge at mid height.
    QTest::mouseClick(cb->checkBox(), Qt::LeftButton, {}, QPoint(5, cb->checkBox()->height() / 2));
    EXPECT_EQ(clicks, 1);
    EXPECT_TRUE(checkedInHandler);
    EXPECT_EQ(q->state(), db::DataSetState::Edit);
    // The second row's FLAG goes from "0" to "1" with the click itself; unlike typed text, it does
    // not wait for focus to leave.
    EXPECT_EQ(q->fieldByName("FLAG").asString(), "1");
}

// Row numbers come in two kinds here: recNo() counts from 1, while currentRow() and the view's
// rows count from 0.
TEST_F(DataTest, GridFollowsTheDatasetAndBack)
{
    createItems(50);
    auto q = query("SELECT ID, NAME, FLAG FROM ORBEX.UI_ITEM ORDER BY ID");
    q->open();
    ui::Owned<ui::Form> f(ui::CreateForm<ui::Form>(&app));
    f->setClientSize(500, 300);
    auto* ds = new ui::DataSource(f.get(), "DS", q.get());
    auto* g = new ui::DBGrid(f.get(), f.get(), "DBGrid1");
    g->setAlign(ui::Align::Client);
    g->setDataSource(ds);
    std::string titleClicked;
    int dbl = 0;
    g->onTitleClick = [&](ui::Column& c) { titleClicked = c.fieldName(); };
    g->onDblClick = [&](ui::Component*) { ++dbl; };
    ASSERT_TRUE(ShowActive(*f));

    ASSERT_EQ(g->columnCount(), 3) << "one column per field";
    EXPECT_EQ(g->column(1).titleCaption(), "NAME");
    EXPECT_EQ(g->fieldCount(), 3);
    QTableView* v = g->view();
    EXPECT_EQ(v->currentIndex().row(), 0);

    // From view row 0, moving by 5 gives row 5; Down then gives row 6, which is recNo 7.
    q->moveBy(5);
    EXPECT_EQ(v->currentIndex().row(), 5);
    g->setFocus();
    Key(*f, Qt::Key_Down);
    EXPECT_EQ(q->recNo(), 7);
    EXPECT_EQ(v->currentIndex().row(), 6);

    // Row 2, column 1 is the NAME cell of the third record. The click has to move both the
    // dataset's row and the grid's selected column.
    QRect cell = v->visualRect(g->view()->model()->index(2, 1));
    QTest::mouseClick(v->viewport(), Qt::LeftButton, {}, cell.center());
    EXPECT_EQ(q->currentRow(), 2);
    EXPECT_EQ(g->selectedIndex(), 1);
    QTest::mouseDClick(v->viewport(), Qt::LeftButton, {}, cell.center());
    EXPECT_EQ(dbl, 1);

    // The x position is 5 pixels inside the third header section, FLAG. Clicks go to the header's
    // viewport, because that is the widget that receives the mouse in a Qt scroll area.
    int x = v->horizontalHeader()->sectionViewportPosition(2) + 5;
    QTest::mouseClick(v->horizontalHeader()->viewport(), Qt::LeftButton, {}, QPoint(x, 5));
    EXPECT_EQ(titleClicked, "FLAG");

    Key(*f, Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(q->recNo(), 50);
    EXPECT_EQ(v->currentIndex().row(), 49);

    // Editability is read from the model's flags, so switching read-only has to show there without
    // the columns being rebuilt.
    QModelIndex nameCell = v->model()->index(0, 1);
    EXPECT_TRUE(v->model()->flags(nameCell) & Qt::ItemIsEditable);
    g->setReadOnly(true);
    EXPECT_FALSE(v->model()->flags(nameCell) & Qt::ItemIsEditable);
    EXPECT_EQ(g->columnCount(), 3) << "read-only keeps the columns";
}

// Two grids share one DataSource, one selecting cells and one selecting rows, so every move must
// leave both on the same record, each with its own shape of selection.
TEST_F(DataTest, RowSelectGridShowsTheWholeCurrentRowSelected)
{
    createItems(20);
    auto q = query("SELECT ID, NAME, FLAG FROM ORBEX.UI_ITEM ORDER BY ID");
    q->open();
    ui::Owned<ui::Form> f(ui::CreateForm<ui::Form>(&app));
    f->setClientSize(500, 300);
    auto* ds = new ui::DataSource(f.get(), "DS", q.get());
    auto* cells = new ui::DBGrid(f.get(), f.get(), "Cells");
    cells->setBounds(0, 0, 500, 140);
    cells->setDataSource(ds);
    auto* rows = new ui::DBGrid(f.get(), f.get(), "Rows");
    rows->setBounds(0, 150, 500, 140);
    rows->setReadOnly(true);
    rows->rowSelect = true;
    rows->setDataSource(ds);
    ASSERT_TRUE(ShowActive(*f));

    // The selection each grid shows: the selected cells, as (row, column).
    auto selected = [](ui::DBGrid* g) {
        std::vector<std::pair<int, int>> out;
        for (const QModelIndex& i : g->view()->selectionModel()->selectedIndexes()) out.emplace_back(i.row(), i.column());
        // Qt gives selected indexes in no promised order, so they are sorted before being compared
        // with a fixed list.
        std::sort(out.begin(), out.end());
        return out;
    };
    using Cells = std::vector<std::pair<int, int>>;
    EXPECT_EQ(selected(rows), (Cells{{0, 0}, {0, 1}, {0, 2}})) << "the first row, whole";
    EXPECT_EQ(selected(cells), (Cells{{0, 0}})) << "a cell grid selects the cell";

    // One step: the text reported on failure, the action, and the zero-based row that both grids
    // must show afterwards.
    struct Move {
        const char* how;
        std::function<void()> act;
        int row;
    };
    // The steps run in order and build on each other: 0 + 4 = 4, Down gives 5, the click goes to
    // row 2, the column move stays on 2, and re-opening starts at row 0 again, so moving by 7
    // gives 7. Adding or reordering steps changes the rows expected after them.
    const std::vector<Move> moves = {
        {"the dataset moves", [&] { q->moveBy(4); }, 4},
        {"Down in the grid", [&] { rows->setFocus(); Key(*f, Qt::Key_Down); }, 5},
        {"a click on the last column", [&] {
             QTableView* v = rows->view();
             QTest::mouseClick(v->viewport(), Qt::LeftButton, {}, v->visualRect(v->model()->index(2, 2)).center());
         }, 2},
        {"the column cursor moves", [&] { rows->setSelectedIndex(1); }, 2},
        {"the query is re-opened", [&] { q->close(); q->open(); q->moveBy(7); }, 7},
    };
    for (const Move& m : moves) {
        m.act();
        // Lets queued updates run, so the selection is read in its settled state.
        QApplication::processEvents();
        EXPECT_EQ(selected(rows), (Cells{{m.row, 0}, {m.row, 1}, {m.row, 2}})) << m.how;
        EXPECT_EQ(rows->view()->currentIndex().row(), m.row) << m.how;
        // The cell grid's column is left open; what matters is that exactly one cell is selected
        // and that it is on the right row. The size is asserted first because one[0] needs an
        // element.
        const Cells one = selected(cells);
        ASSERT_EQ(one.size(), 1u) << m.how;
        EXPECT_EQ(one[0].first, m.row) << m.how;
    }
}

// Two counts are kept apart: fetchedCount() is what the query has read, rowsRequested() is what
// the grid has asked for to show. The second must stay small even when the first has to grow.
TEST_F(DataTest, GridOverManyRowsReadsOnlyWhatItShows)
{
    createItems(20000);
    auto q = query("SELECT ID, NAME, FLAG, PRICE FROM ORBEX.UI_ITEM ORDER BY ID");
    q->open();
    ui::Owned<ui::Form> f(ui::CreateForm<ui::Form>(&app));
    f->setClientSize(500, 300);
    auto* ds = new ui::DataSource(f.get(), "DS", q.get());
    auto* g = new ui::DBGrid(f.get(), f.get(), "DBGrid1");
    g->setAlign(ui::Align::Client);
    g->setDataSource(ds);
    ASSERT_TRUE(ShowActive(*f));
    g->setFocus();
    QApplication::processEvents();
    EXPECT_LT(q->fetchedCount(), 1000) << "opening does not read every row";
    EXPECT_LT(g->rowsRequested(), 100);
    // Starts the count afresh, so the last check covers the jump to the end alone.
    g->resetStatistics();
    // Reaching record 20000 means the query reads up to it, so from here only the grid's own
    // requests are bounded, not the fetched rows.
    Key(*f, Qt::Key_End, Qt::ControlModifier);
    QApplication::processEvents();
    EXPECT_EQ(q->recNo(), 20000);
    EXPECT_EQ(g->view()->currentIndex().row(), 19999);
    EXPECT_LT(g->rowsRequested(), 100) << "only the rows on screen are drawn";
}

// A grid over a large query reads the page it shows as the query opens (so
// it lays out and paints once), nothing more while painting, and a page more
// each time it is scrolled to the end of what was read; for both grids, the
// query opened before or after the form shows.
TEST_F(DataTest, GridReadsAPageAtOpenAndAPageMoreAtTheEnd)
{
    createItems(20000);
    struct Case {
        bool cx, openFirst;
    };
    // Four runs: each kind of grid with the query opened after and before the form shows. The form
    // and query are built anew in each, so no rows read earlier are carried over.
    for (const Case c : {Case{false, false}, Case{false, true}, Case{true, false}, Case{true, true}}) {
        SCOPED_TRACE(std::string(c.cx ? "CxGrid" : "DBGrid") + (c.openFirst ? ", opened before show" : ""));
        auto q = query("SELECT ID, NAME, FLAG, PRICE FROM ORBEX.UI_ITEM ORDER BY ID");
        if (c.openFirst) q->open();
        ui::Owned<ui::Form> f(ui::CreateForm<ui::Form>(&app));
        f->setClientSize(500, 300);
        auto* ds = new ui::DataSource(f.get(), "DS", q.get());
        // Both grids are checked through their common base, so the checks below are written once.
        ui::DataGrid* g = nullptr;
        if (c.cx) {
            auto* grid = new ui::CxGrid(f.get(), f.get(), "cxGrid1");
            grid->setAlign(ui::Align::Client);
            auto* tv = new ui::CxGridDBTableView(f.get(), grid, "cxGrid1DBTableView1");
            tv->dataController().setDataSource(ds);
            // These columns leave FLAG out, yet NAME is column 1 here as it is in the DBGrid, and
            // the check on the last shown row relies on that index.
            for (const char* field : {"ID", "NAME", "PRICE"}) tv->createColumn()->setFieldName(field);
            g = grid;
        } else {
            auto* grid = new ui::DBGrid(f.get(), f.get(), "DBGrid1");
            grid->setAlign(ui::Align::Client);
            grid->setDataSource(ds);
            g = grid;
        }
        ASSERT_TRUE(ShowActive(*f));
        if (!c.openFirst) q->open();
        QTableView* v = g->view();
        QApplication::processEvents();
        // repaint() paints at once, so rows fetched by painting would already be in the count
        // taken below.
        v->viewport()->repaint();
        QApplication::processEvents();

        const int rowHeight = v->verticalHeader()->defaultSectionSize();
        // Rounds up, so a partly visible last row counts as shown: a height of 270 with rows of 20
        // gives (270 + 19) / 20 = 14.
        const int page = (v->viewport()->height() + rowHeight - 1) / rowHeight;
        // A viewport that was not laid out would give a tiny page and make the limits below
        // meaningless.
        ASSERT_GT(page, 5);
        const int atOpen = q->fetchedCount();
        EXPECT_GE(atOpen, page) << "the rows shown are read";
        EXPECT_LE(atOpen, page + 3) << "about a page is read, not a batch of its own";
        // The model reports just the rows read so far, so the scroll bar's end is the end of those
        // rows and not of the query.
        EXPECT_EQ(v->model()->rowCount(), atOpen);
        // Rows count from 0 and item names from 1, so row page - 1 holds "Item " followed by page.
        EXPECT_EQ(v->model()->data(v->model()->index(page - 1, 1)).toString(),
                  QString("Item %1").arg(page))
            << "the last row shown has its values";

        v->verticalScrollBar()->setValue(v->verticalScrollBar()->maximum());
        QApplication::processEvents();
        const int scrolled = q->fetchedCount();
        EXPECT_GT(scrolled, atOpen) << "scrolled to the end, more rows are read";
        EXPECT_LE(scrolled, atOpen + page + 3) << "a page more";
        EXPECT_EQ(v->model()->rowCount(), scrolled);
        EXPECT_EQ(q->recNo(), 1) << "scrolling does not move the current row";
        EXPECT_FALSE(q->allFetched());

        // The maximum is asked for again because it grew with the rows just read; the old value
        // would no longer be the end.
        v->verticalScrollBar()->setValue(v->verticalScrollBar()->maximum());
        QApplication::processEvents();
        EXPECT_GT(q->fetchedCount(), scrolled) << "and more at the new end";
        EXPECT_LE(q->fetchedCount(), scrolled + page + 3);
    }
}

TEST_F(DataTest, TableViewCheckColumnFooterAndCustomDraw)
{
    // Over a thousand rows, so that the footer's count needs a thousands separator.
    createItems(1234);
    auto q = query("SELECT ID, NAME, FLAG FROM ORBEX.UI_ITEM ORDER BY ID");
    // With cached updates a post keeps the change in memory, which is what the check for pending
    // updates after the Space key looks at.
    q->setCachedUpdates(true);
    q->open();
    // A default-constructed QLocale is a copy of the current default; it is put back at the end,
    // because the default is shared by the whole process.
    QLocale keep;
    QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
    ui::Owned<ui::Form> f(ui::CreateForm<ui::Form>(&app));
    f->setClientSize(500, 300);
    auto* ds = new ui::DataSource(f.get(), "DS", q.get());
    auto* grid = new ui::CxGrid(f.get(), f.get(), "cxGrid1");
    grid->setAlign(ui::Align::Client);
    auto* tv = new ui::CxGridDBTableView(f.get(), grid, "cxGrid1DBTableView1");
    tv->dataController().setDataSource(ds);
    auto* sel = tv->createColumn("grdColunSelecionado");
    sel->setFieldName("FLAG");
    sel->setCheckBox("1", "0");
    sel->setWidth(41);
    auto* id = tv->createColumn("cxGrid1DBTableView1ID");
    id->setFieldName("ID");
    id->setCaption("Código");
    id->setHeaderAlignment(ui::Alignment::Center);
    // "Total:" is literal text and ",0" a whole number with grouping, so 1234 rows under the
    // Brazilian locale give "Total:1.234".
    id->setFooterSummary(ui::SummaryKind::Count, "Total:,0");
    auto* nm = tv->createColumn("cxGrid1DBTableView1NAME");
    nm->setFieldName("NAME");
    nm->setEditable(false);
    tv->setFooter(true);
    // Called for a cell being drawn; valueOf reads another column of that same row, so the NAME
    // cell is coloured by its ID. The column pointer is tested before use.
    tv->onCustomDrawCell = [](ui::CxGridDBTableView*, ui::CustomDrawCellInfo& info) {
        if (info.column && info.column->fieldName() == "NAME" && info.valueOf("ID").asInteger() == 2)
            info.backgroundColor = QColor(255, 0, 0);
    };
    ASSERT_TRUE(ShowActive(*f));

    EXPECT_EQ(sel->className(), "TcxGridDBColumn");
    EXPECT_EQ(grid->fieldCount(), 3);
    auto* model = grid->view()->model();
    EXPECT_EQ(model->data(model->index(0, 0), Qt::CheckStateRole).toInt(), Qt::Checked);
    EXPECT_EQ(model->data(model->index(1, 0), Qt::CheckStateRole).toInt(), Qt::Unchecked);
    EXPECT_EQ(model->headerData(1, Qt::Horizontal, Qt::DisplayRole).toString(), QString("Código"));
    EXPECT_EQ(id->footerText(), "Total:1.234");

    // Space in the check column of the first row ticks it off through edit and post.
    grid->setFocus();
    grid->setSelectedIndex(0);
    Key(*f, Qt::Key_Space);
    EXPECT_EQ(q->fieldByName("FLAG").asString(), "0");
    // Back in browse state: the key press has posted its own change and left no edit open.
    EXPECT_EQ(q->state(), db::DataSetState::Browse);
    EXPECT_TRUE(q->updatesPending()) << "kept in the cache";
    EXPECT_FALSE(model->flags(model->index(0, 2)) & Qt::ItemIsEditable);

    QImage img = grid->view()->viewport()->grab().toImage();
    // visualRect gives viewport coordinates and the image is of the viewport, so they match. The
    // pixel is taken near the right edge, clear of the text at the left.
    QRect r = grid->view()->visualRect(model->index(1, 2));
    EXPECT_EQ(img.pixelColor(r.right() - 2, r.center().y()), QColor(255, 0, 0)) << "custom drawn background";
    // Row 2 holds ID 3, which the handler leaves alone, so its NAME cell must not be red.
    QRect r0 = grid->view()->visualRect(model->index(2, 2));
    EXPECT_NE(img.pixelColor(r0.right() - 2, r0.center().y()), QColor(255, 0, 0));

    int before = nm->width();
    tv->applyBestFit();
    EXPECT_GT(nm->width(), 20);
    EXPECT_NE(nm->width(), before);
    tv->fitColumnsToWidth();
    int total = sel->width() + id->width() + nm->width();
    // The widths must add up to the viewport exactly, so pixels lost to rounding have to be given
    // to some column.
    EXPECT_EQ(total, grid->view()->viewport()->width());
    QLocale::setDefault(keep);
}

TEST_F(DataTest, ControlsForgetADatasetThatIsDestroyedBeforeThem)
{
    createItems(2);
    auto q = query("SELECT ID, NAME FROM ORBEX.UI_ITEM ORDER BY ID");
    q->open();
    ui::Owned<ui::Form> f(ui::CreateForm<ui::Form>(&app));
    auto* ds = new ui::DataSource(f.get(), "DS", q.get());
    auto* name = new ui::DBEdit(f.get(), f.get(), "DBEdit1");
    name->setDataSource(ds);
    name->setDataField("NAME");
    auto* grid = new ui::DBGrid(f.get(), f.get(), "DBGrid1");
    grid->setDataSource(ds);
    grid->setTop(40);
    ASSERT_TRUE(ShowActive(*f));
    EXPECT_EQ(name->text(), "Item 1");

    // Destroys the dataset while the form still shows it. The source must drop its pointer and the
    // box must empty itself straight away.
    q.reset();
    EXPECT_EQ(ds->dataSet(), nullptr);
    EXPECT_EQ(name->text(), "");
    // Gives pending paints and updates a chance to run, which would fail if a control still held
    // on to the old dataset.
    app.processMessages();
    // Rebinding afterwards still works.
    auto q2 = query("SELECT ID, NAME FROM ORBEX.UI_ITEM ORDER BY ID DESC");
    q2->open();
    // In descending order the first row is "Item 2", so the text shows that the box reads the new
    // query. That query is declared after the form, so it too is destroyed first when the test
    // ends.
    ds->setDataSet(q2.get());
    EXPECT_EQ(name->text(), "Item 2");
}

TEST_F(DataTest, ColumnsTakeTheirFieldsAlignmentUnlessOneIsSet)
{
    createItems(3);
    auto q = query("SELECT ID, NAME, PRICE FROM ORBEX.UI_ITEM ORDER BY ID");
    ui::Owned<ui::Form> f(ui::CreateForm<ui::Form>(&app));
    auto* ds = new ui::DataSource(f.get(), "DS", q.get());
    const Qt::Alignment right = Qt::AlignRight | Qt::AlignVCenter, left = Qt::AlignLeft | Qt::AlignVCenter;
    // Asks the model for the alignment a cell is drawn with, to check it apart from the column's
    // own property.
    auto cellAlign = [](QTableView* v, int col) {
        return Qt::Alignment(v->model()->data(v->model()->index(0, col), Qt::TextAlignmentRole).toInt());
    };

    // Classic grid, columns added in code before and after the query opens.
    auto* g = new ui::DBGrid(f.get(), f.get(), "DBGrid1");
    g->setDataSource(ds);
    g->addColumn("ID");
    g->addColumn("NAME");
    g->addColumn("PRICE");
    // The first three columns were added without an open dataset, so their alignment has to be
    // worked out from the field once there is one, not fixed when the column is made.
    q->open();
    // A second column on PRICE with its own alignment: two columns of the same field must not
    // share the setting.
    g->addColumn("PRICE").setAlignment(ui::Alignment::Center);
    const ui::Alignment want[] = {ui::Alignment::RightJustify, ui::Alignment::LeftJustify, ui::Alignment::RightJustify,
                                  ui::Alignment::Center};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(g->column(i).alignment(), want[i]) << i;
    EXPECT_EQ(cellAlign(g->view(), 0), right);
    EXPECT_EQ(cellAlign(g->view(), 1), left);
    EXPECT_EQ(cellAlign(g->view(), 2), right);
    g->column(0).setAlignment(ui::Alignment::LeftJustify);
    EXPECT_EQ(cellAlign(g->view(), 0), left) << "the program's choice holds";

    // The grid's own columns: the same rule.
    auto* d = new ui::DBGrid(f.get(), f.get(), "DBGrid2");
    d->setDataSource(ds);
    // With no column added in code, the grid makes one for each of the query's three fields.
    ASSERT_EQ(d->columnCount(), 3);
    EXPECT_EQ(d->column(0).alignment(), ui::Alignment::RightJustify);
    EXPECT_EQ(d->column(1).alignment(), ui::Alignment::LeftJustify);

    // Component-pack columns.
    auto* cx = new ui::CxGrid(f.get(), f.get(), "cxGrid1");
    auto* tv = new ui::CxGridDBTableView(f.get(), cx, "cxGrid1DBTableView1");
    tv->dataController().setDataSource(ds);
    ui::CxGridDBColumn* id = tv->createColumn("cxID");
    // The column exists before it has a field, so the alignment must follow the field name set
    // afterwards.
    id->setFieldName("ID");
    ui::CxGridDBColumn* name = tv->createColumn("cxNAME");
    name->setFieldName("NAME");
    EXPECT_EQ(id->alignment(), ui::Alignment::RightJustify);
    EXPECT_EQ(name->alignment(), ui::Alignment::LeftJustify);
    EXPECT_EQ(cellAlign(cx->view(), 0), right);
    EXPECT_EQ(cellAlign(cx->view(), 1), left);
}
