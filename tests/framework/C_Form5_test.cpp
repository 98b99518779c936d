// The base forms: layout, Esc through Sair1 and the Enter rule, driven by keys
// on real widgets.
#include "framework/C_Form5.h"

#include "platform/ui/dbcontrols.h"
#include "platform/ui/grids.h"
#include "tests/platform/ui/ui_fixture.h"

#include <QPlainTextEdit>
#include <QScreen>
#include <QStyle>
#include <QTableView>
#include <QTimer>

using namespace uitest;

namespace {

// A derived screen as the system writes them: its own controls and an
// override of B_SairClick that calls the base first.
class TF_Teste : public TF_Single_Form5 {
public:
    // The base constructor runs first, so the toolbar, button and menu come before these controls
    // in the component list. Creation order is also the tab order, which is why Edit2, though
    // placed beside Edit1, is created last.
    explicit TF_Teste(ui::Component* owner) : TF_Single_Form5(owner, "F_Teste")
    {
        Edit1 = new ui::Edit(this, this, "Edit1");
        Edit1->setBounds(8, 50, 100, 21);
        Memo1 = new ui::Memo(this, this, "Memo1");
        Memo1->setBounds(8, 80, 200, 60);
        Grid = new ui::DBGrid(this, this, "DBGrid1");
        Grid->setBounds(8, 150, 400, 150);
        Grid1Col = new ui::DBGrid(this, this, "DBGrid2");
        Grid1Col->setBounds(8, 310, 400, 80);
        Edit2 = new ui::Edit(this, this, "Edit2");
        Edit2->setBounds(220, 50, 100, 21);
        setClientSize(640, 420);
    }
    // The counter rises after the base handler has closed the form, so one exit must add exactly
    // one, whether it came from the button, the menu item or Esc.
    void B_SairClick(ui::Component* Sender) override
    {
        TF_Single_Form5::B_SairClick(Sender);
        ++sairClicks;
    }
    ui::Edit* Edit1;
    ui::Memo* Memo1;
    ui::DBGrid* Grid;
    ui::DBGrid* Grid1Col;
    ui::Edit* Edit2;
    int sairClicks = 0;
};

class FormTest : public DbUiTest {
protected:
    void SetUp() override
    {
        createItems(5);
        // Three columns here and one in q1: the two grids need them to show Enter wrapping across
        // several columns and staying put in a single one.
        q3 = query("SELECT ID, NAME, FLAG FROM ORBEX.UI_ITEM ORDER BY ID");
        q1 = query("SELECT NAME FROM ORBEX.UI_ITEM ORDER BY ID");
        q3->open();
        q1->open();
        form.reset(app.createForm<TF_Teste>());
        // The form owns both data sources, so the raw pointers are valid only as long as it lives
        // and must not be deleted separately.
        ds3 = new ui::DataSource(form.get(), "DS3", q3.get());
        ds1 = new ui::DataSource(form.get(), "DS1", q1.get());
        form->Grid->setDataSource(ds3);
        form->Grid1Col->setDataSource(ds1);
    }
    // The form goes first, while the queries its data sources point to still exist.
    void TearDown() override { form.reset(); }

    // Declared ahead of the form, so they also outlive it when the members are destroyed in
    // reverse order.
    std::unique_ptr<db::Query> q3, q1;
    ui::Owned<TF_Teste> form;
    ui::DataSource *ds3 = nullptr, *ds1 = nullptr;
};

} // namespace

TEST_F(FormTest, LayoutAndComponentsOfTheBaseForms)
{
    // The lowest base form is checked by itself, because the derived form changes some of its
    // settings: border style goes from Single to Sizeable and keyPreview from false to true.
    ui::Owned<TF_Global_Form5> g(ui::CreateForm<TF_Global_Form5>(&app));
    EXPECT_EQ(g->caption(), "<Inserir um Título>");
    EXPECT_EQ(g->borderStyle(), ui::BorderStyle::Single);
    EXPECT_EQ(g->position(), ui::FormPosition::ScreenCenter);
    EXPECT_EQ(g->font().name, "MS Sans Serif");
    EXPECT_EQ(g->font().size, 8);
    EXPECT_FALSE(g->keyPreview);

    TF_Teste& f = *form;
    std::vector<std::string> names;
    // Indexes 0 to 7 are what the base constructors create. A component added to a base form, or
    // created in another order, shifts this list.
    for (int i = 0; i < 8; ++i) names.push_back(f.component(i)->name() + ":" + f.component(i)->className());
    EXPECT_EQ(names, (std::vector<std::string>{"Panel_ToolBar:TPanel", "Panel_TopToolBar:TPanel", "ToolBar1:TToolBar",
                                               "Bevel_Panel:TBevel", "Panel_Separator_1:TPanel", "B_Sair:TSpeedButton",
                                               "PopupMenu3:TPopupMenu", "Sair1:TMenuItem"}));
    EXPECT_TRUE(f.keyPreview);
    EXPECT_EQ(f.borderStyle(), ui::BorderStyle::Sizeable);
    EXPECT_EQ(f.borderIcons(), ui::biSystemMenu | ui::biMinimize);
    EXPECT_EQ(f.Panel_ToolBar->height(), 37);
    EXPECT_EQ(f.Panel_ToolBar->width(), f.clientWidth());
    EXPECT_EQ(f.Panel_TopToolBar->height(), 5);
    // The tool bar starts where the 5-pixel panel above it ends, so these two numbers must change
    // together.
    EXPECT_EQ(f.ToolBar1->top(), 5);
    EXPECT_EQ(f.Bevel_Panel->top(), 34);
    EXPECT_EQ(f.B_Sair->width(), 70);
    EXPECT_EQ(f.B_Sair->height(), 26);
    EXPECT_EQ(f.B_Sair->caption(), "&Sair");
    EXPECT_EQ(f.B_Sair->hint(), "Fechar a tela");
    EXPECT_TRUE(f.B_Sair->font().bold);
    EXPECT_EQ(f.B_Sair->font().color, ui::clNavy);
    EXPECT_EQ(f.Sair1->shortCut, ui::TextToShortCut("Esc"));
    EXPECT_EQ(f.popupMenu(), f.PopupMenu3);
}

TEST_F(FormTest, EscClosesThroughSair1EvenWithTheButtonDisabled)
{
    ASSERT_TRUE(ShowActive(*form));
    form->Edit1->setFocus();
    // The menu item calls the form's exit handler without going through the button's enabled
    // state, so a disabled button does not lock the user in.
    form->B_Sair->setEnabled(false);
    Key(*form, Qt::Key_Escape);
    EXPECT_EQ(form->sairClicks, 1) << "the derived handler replaced the base one";
    EXPECT_FALSE(form->widget()->isVisible());

    // Modal: Esc ends the modal loop with Cancel.
    QTimer::singleShot(0, [this] { Key(*form, Qt::Key_Escape); });
    EXPECT_EQ(form->showModal(), ui::ModalResult::Cancel);
    // The counter carries over from the first close, so 2 means one more click.
    EXPECT_EQ(form->sairClicks, 2);
}

TEST_F(FormTest, EnterInAnEditMovesToTheNextTabStopAndWrapsFromTheLast)
{
    ASSERT_TRUE(ShowActive(*form));
    form->Edit1->setFocus();
    // The text shows that Enter is consumed as a move: it must neither alter nor clear what the
    // edit holds.
    form->Edit1->setText("abc");
    Key(*form, Qt::Key_Return);
    EXPECT_EQ(form->activeControl(), form->Memo1);
    EXPECT_EQ(form->Edit1->text(), "abc");

    form->Edit2->setFocus(); // the last control in tab order
    Key(*form, Qt::Key_Return);
    EXPECT_EQ(form->activeControl(), form->Edit1) << "wraps to the first tab stop";
}

// The Enter rule leaves memos out, so the key reaches the control and the focus stays. Memo text
// reads back with a carriage return and line feed per break.
TEST_F(FormTest, EnterInAMemoIsALineBreak)
{
    ASSERT_TRUE(ShowActive(*form));
    form->Memo1->setFocus();
    Type(*form, "a");
    Key(*form, Qt::Key_Return);
    Type(*form, "b");
    EXPECT_EQ(form->activeControl(), form->Memo1);
    EXPECT_EQ(form->Memo1->text(), "a\r\nb");
}

TEST_F(FormTest, EnterInAGridMovesTheColumnAndWrapsKeepingTheRow)
{
    ASSERT_TRUE(ShowActive(*form));
    ui::DBGrid* g = form->Grid;
    int gridKeys = 0;
    // Counts the Enter characters that still arrive at the grid. The form moves the column but
    // must not swallow the key, since a screen may react to it in its own handler.
    g->onKeyPress = [&](ui::Component*, char16_t& k) {
        if (k == 13) ++gridKeys;
    };
    g->setFocus();
    // From the first row this goes to the third: record number 3, counted from one, and view row
    // 2, counted from zero.
    q3->moveBy(2);
    ASSERT_EQ(g->fieldCount(), 3);
    std::vector<int> cols;
    for (int i = 0; i < 4; ++i) {
        Key(*form, Qt::Key_Return);
        cols.push_back(g->selectedIndex());
    }
    // Starting at column 0 of three, four presses give 1, 2, back to 0, then 1.
    EXPECT_EQ(cols, (std::vector<int>{1, 2, 0, 1}));
    EXPECT_EQ(q3->recNo(), 3) << "the row does not change";
    EXPECT_EQ(g->view()->currentIndex().row(), 2);
    EXPECT_EQ(form->activeControl(), g);
    EXPECT_EQ(gridKeys, 4) << "the Enter is left for the grid";

    // With a single column the next one is the same one, so the index stays 0 and the focus does
    // not pass to the next control.
    ui::DBGrid* one = form->Grid1Col;
    one->setFocus();
    ASSERT_EQ(one->fieldCount(), 1);
    Key(*form, Qt::Key_Return);
    EXPECT_EQ(one->selectedIndex(), 0);
    EXPECT_EQ(form->activeControl(), one);
}

TEST_F(FormTest, CreateProcessesPendingMessagesAndSair1ClicksTheButton)
{
    bool ran = false;
    // A zero timer fires only when events are processed. Nothing else here does so between queuing
    // it and the check, so the flag proves that creating the form did.
    QTimer::singleShot(0, [&] { ran = true; });
    ui::Owned<TF_Single_Form5> f(app.createForm<TF_Single_Form5>());
    EXPECT_TRUE(ran) << "FormCreate let the application process its messages";
    ASSERT_TRUE(ShowActive(*f));
    f->B_Sair->setEnabled(false);
    f->Sair1->click();
    EXPECT_FALSE(f->widget()->isVisible());
}

// Not a check: with ORBEX_UI_SHOT=<png> (and a real display) it saves a
// picture of a TF_Single_Form5 with a grid, taken from the screen.
TEST_F(FormTest, Screenshot)
{
    const char* out = std::getenv("ORBEX_UI_SHOT");
    // An empty value counts as not set, since there would be no file name to save to.
    if (!out || !*out) GTEST_SKIP() << "ORBEX_UI_SHOT not set";
    ui::Owned<TF_Single_Form5> f(app.createForm<TF_Single_Form5>());
    f->setCaption("Inconsistências Contábeis");
    f->setClientSize(560, 300);
    auto* print = new ui::SpeedButton(f.get(), f->ToolBar1, "B_Imprime");
    print->setCaption("&Imprime");
    print->setHint("Imprimir o relatório");
    print->setFont(f->B_Sair->font());
    print->setGlyph(QApplication::style()->standardIcon(QStyle::SP_FileIcon));
    print->setLayout(ui::GlyphLayout::Top);
    f->B_Sair->setTabOrder(0);
    auto* ds = new ui::DataSource(f.get(), "DS_Inconsistencia", q3.get());
    auto* grid = new ui::CxGrid(f.get(), f.get(), "cxGrid1");
    grid->setAlign(ui::Align::Client);
    auto* tv = new ui::CxGridDBTableView(f.get(), grid, "cxGrid1DBTableView1");
    tv->dataController().setDataSource(ds);
    const char* fields[] = {"ID", "NAME", "FLAG"};
    const char* captions[] = {"Código", "Descrição", "Ativo"};
    for (int i = 0; i < 3; ++i) {
        auto* c = tv->createColumn(std::string("col") + fields[i]);
        c->setFieldName(fields[i]);
        c->setCaption(captions[i]);
        c->setHeaderAlignment(ui::Alignment::Center);
        c->setWidth(i == 1 ? 300 : 90);
        if (i == 2) c->setCheckBox("1", "0");
        if (i == 0) c->setFooterSummary(ui::SummaryKind::Count, "Total:,0");
    }
    tv->setFooter(true);
    tv->setColumnAutoWidth(true);
    // Looks at the row's FLAG whatever column is being drawn, so a row with "0" turns red in all
    // its cells and not only in the FLAG column.
    tv->onCustomDrawCell = [](ui::CxGridDBTableView*, ui::CustomDrawCellInfo& info) {
        if (info.valueOf("FLAG").asString() == "0") info.textColor = QColor(255, 0, 0);
    };
    f->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(f->widget(), 3000));
    grid->setFocus();
    q3->moveBy(1);
    // Exposure only means that the window is visible; the pause gives the grid time to paint its
    // new row and focus before the picture is taken.
    QTest::qWait(300);
    QWidget* w = f->widget();
    QRect r = w->frameGeometry();
    // Taken from the screen with the frame's rectangle, because rendering the widget alone would
    // leave out the title bar and border.
    QPixmap shot = w->screen()->grabWindow(0, r.x(), r.y(), r.width(), r.height());
    ASSERT_TRUE(shot.save(QString::fromUtf8(out)));
}
