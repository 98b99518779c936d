// What a clerk sees: disabled buttons drawn disabled, edit boxes white on a
// grey panel, numbers with the language's separators, whole dates, and
// titles that lose their end (with an ellipsis) when the column is narrow.
#include "tests/platform/ui/ui_fixture.h"

#include "platform/ui/controls.h"
#include "platform/ui/datasetmodel.h"
#include "platform/ui/dbcontrols.h"
#include "platform/ui/form.h"
#include "platform/ui/grids.h"

#include <QHeaderView>
#include <QImage>
#include <QLineEdit>
#include <QTableView>
#include <QToolButton>

#include <map>

using namespace uitest;

namespace {

// Checks what the user sees, either by grabbing a widget as an image and looking at its pixels or
// by reading the display text that a grid's model and the data-aware boxes give. The number tests
// put known values in ORBEX.UI_ITEM, switch the language with SetDisplayLocale and compare the
// texts with fixed strings. That language is shared by the whole program and outlives a test, so
// the fixture resets it afterwards. The last test goes the other way, from typed text through the
// field to the table.
class LooksTest : public DbUiTest {
protected:
    // Runs even when an ASSERT has ended the test early, so a language set there cannot reach the
    // next test.
    void TearDown() override
    {
        ui::SetDisplayLocale("");
        DbUiTest::TearDown();
    }
};

// Whether the image holds a pixel of that colour (within a small tolerance).
bool HasColour(const QImage& img, const QColor& c)
{
    // Looks at pixels row by row and stops at the first match. Drawn text is smoothed at its
    // edges, so each channel may differ by up to 24: a blue of 128 accepts 104 to 152.
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const QColor p = img.pixelColor(x, y);
            if (std::abs(p.red() - c.red()) <= 24 && std::abs(p.green() - c.green()) <= 24 &&
                std::abs(p.blue() - c.blue()) <= 24)
                return true;
        }
    return false;
}

} // namespace

TEST_F(LooksTest, ADisabledButtonsCaptionIsDrawnDisabled)
{
    ui::Owned<ui::Form> f(ui::CreateForm<ui::Form>(&app));
    auto* b = new ui::SpeedButton(f.get(), f.get(), "B_Novo");
    b->setBounds(4, 4, 76, 26);
    b->setCaption("&Novo");
    ui::Font fonte = b->font();
    fonte.bold = true;
    fonte.color = ui::clNavy;
    b->setFont(fonte);
    ASSERT_TRUE(ShowActive(*f));
    // Taken before disabling, as this image is also the reference for the last check.
    const QImage enabled = b->widget()->grab().toImage();
    b->setEnabled(false);
    const QImage disabled = b->widget()->grab().toImage();
    // The colour is read from the palette's Active group, so it is still the enabled caption's
    // colour although the button is disabled by now.
    const QColor navy = b->button()->palette().color(QPalette::Active, QPalette::ButtonText);
    EXPECT_TRUE(HasColour(enabled, navy)) << "an enabled caption is navy";
    EXPECT_FALSE(HasColour(disabled, navy)) << "a disabled caption is not";
    EXPECT_NE(enabled, disabled);
    EXPECT_NE(b->button()->palette().color(QPalette::Disabled, QPalette::ButtonText), navy);
    b->setEnabled(true);
    // Compared pixel for pixel, so disabling must not leave any change behind in the font or
    // palette.
    EXPECT_EQ(b->widget()->grab().toImage(), enabled) << "enabled again, drawn as before";
}

TEST_F(LooksTest, AnEditBoxIsWhiteOnAGreyPanel)
{
    ui::Owned<ui::Form> f(ui::CreateForm<ui::Form>(&app));
    f->setClientSize(300, 100);
    auto* panel = new ui::Panel(f.get(), f.get(), "Panel1");
    panel->setBounds(0, 0, 300, 100);
    panel->setBevelOuter(ui::BevelCut::None);
    auto* edit = new ui::Edit(f.get(), panel, "Edit1");
    edit->setBounds(10, 10, 120, 21);
    ASSERT_TRUE(ShowActive(*f));
    // Child widgets normally inherit their parent's palette, so the panel's grey could reach the
    // edit; its base colour must still be the application's own for line edits.
    const QColor base = edit->lineEdit()->palette().color(QPalette::Active, QPalette::Base);
    EXPECT_EQ(base, QApplication::palette(edit->lineEdit()).color(QPalette::Active, QPalette::Base));
    EXPECT_NE(base, panel->widget()->palette().color(QPalette::Window)) << "not the panel's grey";
    const QImage img = edit->widget()->grab().toImage();
    // The palette alone does not prove what is painted, so the middle pixel of the box is checked
    // as well.
    EXPECT_EQ(img.pixelColor(img.width() / 2, img.height() / 2), base) << "drawn on its own colour";
}

TEST_F(LooksTest, GridNumbersFollowTheLanguageAndDatesShowWhole)
{
    createItems(3);
    tdb->exec("UPDATE ORBEX.UI_ITEM SET PRICE = 1234.5 WHERE ID = 1;"
              "UPDATE ORBEX.UI_ITEM SET PRICE = 0.5 WHERE ID = 2;");
    // DIA is a constant date computed by the query, so it needs no column in the table and is the
    // same on every row.
    auto q = query("SELECT ID, PRICE, TO_DATE('2026-12-25', 'YYYY-MM-DD') DIA FROM ORBEX.UI_ITEM ORDER BY ID");
    q->open();
    ui::Owned<ui::Form> f(ui::CreateForm<ui::Form>(&app));
    f->setClientSize(500, 200);
    auto* ds = new ui::DataSource(f.get(), "DS", q.get());
    auto* g = new ui::DBGrid(f.get(), f.get(), "DBGrid1");
    g->setAlign(ui::Align::Client);
    g->setDataSource(ds);
    g->addColumn("ID");
    g->addColumn("PRICE");
    g->addColumn("DIA");
    ASSERT_TRUE(ShowActive(*f));
    QAbstractItemModel* m = g->view()->model();
    // Reads the text the model hands to the view, so the checks need no painting.
    auto cell = [m](int row, int col) { return m->data(m->index(row, col)).toString().toStdString(); };

    struct Caso {
        const char* locale;
        const char* preco1;
        const char* preco2;
    };
    // With an empty locale the number is plain, with neither grouping nor padding. A named one
    // groups and shows at least two decimals, so 0.5 becomes "0,50" or "0.50".
    for (const Caso& c : {Caso{"", "1234.5", "0.5"}, Caso{"pt_BR", "1.234,50", "0,50"},
                          Caso{"en", "1,234.50", "0.50"}}) {
        // The language changes while the grid is open, and the next read of a cell must already
        // use it.
        ui::SetDisplayLocale(c.locale);
        EXPECT_EQ(cell(0, 1), c.preco1) << c.locale;
        EXPECT_EQ(cell(1, 1), c.preco2) << c.locale;
        EXPECT_EQ(cell(0, 0), "1") << "whole numbers stay as they are";
    }

    // The date column is wide enough for the whole date.
    const std::string dia = cell(0, 2);
    EXPECT_EQ(dia, "25/12/2026");
    const QFontMetrics fm(g->view()->font());
    // The 6 extra pixels leave room around the text, so a column just as wide as the date would
    // not pass.
    EXPECT_GE(g->view()->columnWidth(2), fm.horizontalAdvance(QString::fromStdString(dia)) + 6);
}

TEST_F(LooksTest, ATitleWiderThanItsColumnLosesItsEndWithAnEllipsis)
{
    createItems(2);
    auto q = query("SELECT ID, NAME FROM ORBEX.UI_ITEM ORDER BY ID");
    q->open();
    ui::Owned<ui::Form> f(ui::CreateForm<ui::Form>(&app));
    f->setClientSize(500, 200);
    auto* ds = new ui::DataSource(f.get(), "DS", q.get());
    auto* g = new ui::DBGrid(f.get(), f.get(), "DBGrid1");
    g->setAlign(ui::Align::Client);
    g->setDataSource(ds);
    // This reference is used again after another addColumn, so adding a column must not move the
    // ones already there.
    ui::Column& estreita = g->addColumn("NAME");
    estreita.setTitleCaption("Rateio obrigatório custo a pagar");
    estreita.setTitleAlignment(ui::Alignment::Center);
    estreita.setWidth(80);
    ui::Column& larga = g->addColumn("ID");
    larga.setTitleCaption("Código");
    larga.setWidth(120);
    ASSERT_TRUE(ShowActive(*f));
    QAbstractItemModel* m = g->view()->model();
    const QString titulo = m->headerData(0, Qt::Horizontal, Qt::DisplayRole).toString();
    EXPECT_TRUE(titulo.startsWith(QStringLiteral("Rateio"))) << titulo.toStdString();
    // The ellipsis is part of the string the model returns, so the model does the shortening and
    // has to know the column's width and the header's font.
    EXPECT_TRUE(titulo.endsWith(QChar(0x2026))) << titulo.toStdString();
    const QFontMetrics fm(g->view()->horizontalHeader()->font());
    EXPECT_LE(fm.horizontalAdvance(titulo), 80) << titulo.toStdString();
    // A title that fits its column is passed on unchanged.
    EXPECT_EQ(m->headerData(1, Qt::Horizontal, Qt::DisplayRole).toString().toStdString(), "Código");
    // Widened, the whole title comes back.
    estreita.setWidth(400);
    EXPECT_EQ(m->headerData(0, Qt::Horizontal, Qt::DisplayRole).toString().toStdString(),
              "Rateio obrigatório custo a pagar");
}

TEST(DisplayNumber, KeepsEveryDecimalTheValueHasUpToSix)
{
    // This test has no fixture to clean up after it, so it sets the language back itself at the
    // end.
    ui::SetDisplayLocale("pt_BR");
    // Three decimals are kept since the value has them, while 2 is padded to "2,00": two is the
    // least shown, not the most.
    EXPECT_EQ(ui::DisplayNumber(0.125), "0,125");
    EXPECT_EQ(ui::DisplayNumber(-1234567.5), "-1.234.567,50");
    EXPECT_EQ(ui::DisplayNumber(2), "2,00");
    ui::SetDisplayLocale("");
}

TEST_F(LooksTest, AFieldsOwnDisplayFormatShowsInGridsAndDataAwareBoxes)
{
    createItems(2);
    tdb->exec("UPDATE ORBEX.UI_ITEM SET PRICE = 1234.5 WHERE ID = 1;");
    auto q = query("SELECT ID, PRICE, TO_DATE('2026-12-25', 'YYYY-MM-DD') DIA FROM ORBEX.UI_ITEM ORDER BY ID");
    q->open();
    ui::Owned<ui::Form> f(ui::CreateForm<ui::Form>(&app));
    f->setClientSize(500, 300);
    auto* ds = new ui::DataSource(f.get(), "DS", q.get());
    auto* g = new ui::DBGrid(f.get(), f.get(), "DBGrid1");
    g->setBounds(0, 0, 500, 150);
    g->setDataSource(ds);
    g->addColumn("ID");
    g->addColumn("PRICE");
    g->addColumn("DIA");
    std::map<std::string, ui::DBEdit*> boxes;
    std::map<std::string, ui::DBText*> texts;
    int top = 160;
    // Gives each field a box and a text beside the grid column, so one format can be checked in
    // three places.
    for (const char* campo : {"ID", "PRICE", "DIA"}) {
        auto* e = new ui::DBEdit(f.get(), f.get(), std::string("DBEdit_") + campo);
        e->setBounds(4, top, 150, 21);
        e->setDataSource(ds);
        e->setDataField(campo);
        boxes[campo] = e;
        auto* t = new ui::DBText(f.get(), f.get(), std::string("DBText_") + campo);
        t->setBounds(200, top, 150, 21);
        t->setDataSource(ds);
        t->setDataField(campo);
        texts[campo] = t;
        top += 30;
    }
    ASSERT_TRUE(ShowActive(*f));
    QAbstractItemModel* m = g->view()->model();
    const std::map<std::string, int> coluna = {{"ID", 0}, {"PRICE", 1}, {"DIA", 2}};

    struct Caso {
        const char* locale;
        const char* campo;
        const char* formato;
        const char* visto;
    };
    // Formats are written with a comma for grouping and a point for decimals, and the language's
    // signs replace them: "#,##0.000" shows 1234.5 as "1.234,500". Without the comma there is no
    // grouping, and quoted text is copied, giving "1234,5 kg". Spanish leaves a four-digit number
    // ungrouped.
    const Caso casos[] = {
        {"pt_BR", "PRICE", "", "1.234,50"},
        {"pt_BR", "PRICE", "#,##0.000", "1.234,500"},
        {"pt_BR", "PRICE", "0.0' kg'", "1234,5 kg"},
        {"en", "PRICE", "#,##0.00", "1,234.50"},
        {"es", "PRICE", "", "1234,50"},
        {"pt_BR", "ID", "", "1"},
        {"pt_BR", "ID", "000", "001"},
        {"pt_BR", "DIA", "", "25/12/2026"},
        {"pt_BR", "DIA", "yyyy-mm-dd", "2026-12-25"},
    };
    for (const Caso& c : casos) {
        ui::SetDisplayLocale(c.locale);
        // A reference to the query's own field, so setting the format here changes it for every
        // control bound to that field.
        db::Field& campo = q->fieldByName(c.campo);
        campo.displayFormat = c.formato;
        q->next(); // back to the first row: the boxes read it again
        q->first();
        const std::string onde = std::string(c.locale) + " " + c.campo + " '" + c.formato + "'";
        EXPECT_EQ(m->data(m->index(0, coluna.at(c.campo))).toString().toStdString(), c.visto) << onde;
        EXPECT_EQ(boxes.at(c.campo)->text(), c.visto) << onde;
        EXPECT_EQ(texts.at(c.campo)->caption(), c.visto) << onde;
        // Leaves the field without a format, so the next case starts from the default display.
        campo.displayFormat.clear();
    }
}

TEST_F(LooksTest, ANumberTypedWithTheLanguagesCommaIsStoredAsThatNumber)
{
    createItems(2);
    tdb->exec("UPDATE ORBEX.UI_ITEM SET PRICE = 1234.5 WHERE ID = 1;");
    ui::SetDisplayLocale("pt_BR"); // as the session sets it
    auto q = query("SELECT ID, PRICE FROM ORBEX.UI_ITEM ORDER BY ID");
    db::UpdateSQL upd;
    // The statement applyUpdates runs for a changed row; the row is found by its ID.
    upd.modifySQL.setText("UPDATE ORBEX.UI_ITEM SET PRICE = :PRICE WHERE ID = :OLD_ID");
    q->setCachedUpdates(true);
    q->setUpdateObject(&upd);
    q->open();
    ui::Owned<ui::Form> f(ui::CreateForm<ui::Form>(&app));
    f->setClientSize(300, 100);
    auto* ds = new ui::DataSource(f.get(), "DS", q.get());
    auto* outro = new ui::Edit(f.get(), f.get(), "Edit1");
    outro->setBounds(4, 4, 150, 21);
    auto* preco = new ui::DBEdit(f.get(), f.get(), "DBEdit1");
    preco->setBounds(4, 40, 150, 21);
    preco->setDataSource(ds);
    preco->setDataField("PRICE");
    // Uses a query of its own, so it sees what is in the table and not what the edited query keeps
    // in its cache.
    auto stored = [&] {
        auto r = query("SELECT PRICE FROM ORBEX.UI_ITEM WHERE ID = 1");
        r->open();
        return r->fieldByName("PRICE").asFloat();
    };

    struct Caso {
        const char* locale;
        const char* digitado;
        double valor;
        const char* visto;
    };
    // In "9.876,25" the points are grouping and the comma is the decimal sign, which gives
    // 9876.25; under "en" the roles are swapped, so "1,234.75" is 1234.75. Reading one language's
    // text by the other's rules would store a different number.
    const Caso casos[] = {{"pt_BR", "1234,5", 1234.5, "1.234,50"},
                          {"pt_BR", "9.876,25", 9876.25, "9.876,25"},
                          {"es", "77,25", 77.25, "77,25"},
                          {"en", "1,234.75", 1234.75, "1,234.75"}};
    ASSERT_TRUE(ShowActive(*f));
    EXPECT_EQ(preco->text(), "1.234,50") << "shown with the language's separators";
    for (const Caso& c : casos) {
        ui::SetDisplayLocale(c.locale);
        preco->setFocus();
        preco->lineEdit()->selectAll();
        // Empties the box first, so typing starts from nothing.
        Key(*f, Qt::Key_Backspace);
        Type(*f, c.digitado);
        // Leaving the box turns the text into a number, writes it to the field and shows it again
        // in display form, so "1234,5" comes back as "1.234,50".
        outro->setFocus();
        EXPECT_DOUBLE_EQ(q->fieldByName("PRICE").asFloat(), c.valor) << c.locale << " " << c.digitado;
        EXPECT_EQ(preco->text(), c.visto) << c.locale << " " << c.digitado;
        q->post();
        // post() alone leaves the change in the cache; only after this does the table hold the
        // number that stored() reads.
        q->applyUpdates();
        EXPECT_DOUBLE_EQ(stored(), c.valor) << c.locale << " " << c.digitado;
    }
    // Back in the box, the number is there to be edited, without thousands separators.
    ui::SetDisplayLocale("pt_BR");
    preco->setFocus();
    // This is the 1234.75 typed in the last case under "en", now offered for editing with a
    // Brazilian comma.
    EXPECT_EQ(preco->text(), "1234,75");
}
