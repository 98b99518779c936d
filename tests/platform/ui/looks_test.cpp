// What a clerk sees: disabled buttons drawn disabled, edit boxes white on a
// grey panel, numbers with the language's separators, whole dates, and
// titles that lose their end (with an ellipsis) when the column is narrow.
#include "tests/platform/ui/ui_fixture.h"

#include "platform/ui/controls.h"
#include "platform/ui/datasetmodel.h"
#include "platform/ui/form.h"
#include "platform/ui/grids.h"

#include <QHeaderView>
#include <QImage>
#include <QLineEdit>
#include <QTableView>
#include <QToolButton>

using namespace uitest;

namespace {

class LooksTest : public DbUiTest {
protected:
    void TearDown() override
    {
        ui::SetDisplayLocale("");
        DbUiTest::TearDown();
    }
};

// Whether the image holds a pixel of that colour (within a small tolerance).
bool HasColour(const QImage& img, const QColor& c)
{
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
    const QImage enabled = b->widget()->grab().toImage();
    b->setEnabled(false);
    const QImage disabled = b->widget()->grab().toImage();
    const QColor navy = b->button()->palette().color(QPalette::Active, QPalette::ButtonText);
    EXPECT_TRUE(HasColour(enabled, navy)) << "an enabled caption is navy";
    EXPECT_FALSE(HasColour(disabled, navy)) << "a disabled caption is not";
    EXPECT_NE(enabled, disabled);
    EXPECT_NE(b->button()->palette().color(QPalette::Disabled, QPalette::ButtonText), navy);
    b->setEnabled(true);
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
    const QColor base = edit->lineEdit()->palette().color(QPalette::Active, QPalette::Base);
    EXPECT_EQ(base, QApplication::palette(edit->lineEdit()).color(QPalette::Active, QPalette::Base));
    EXPECT_NE(base, panel->widget()->palette().color(QPalette::Window)) << "not the panel's grey";
    const QImage img = edit->widget()->grab().toImage();
    EXPECT_EQ(img.pixelColor(img.width() / 2, img.height() / 2), base) << "drawn on its own colour";
}

TEST_F(LooksTest, GridNumbersFollowTheLanguageAndDatesShowWhole)
{
    createItems(3);
    tdb->exec("UPDATE ORBEX.UI_ITEM SET PRICE = 1234.5 WHERE ID = 1;"
              "UPDATE ORBEX.UI_ITEM SET PRICE = 0.5 WHERE ID = 2;");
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
    auto cell = [m](int row, int col) { return m->data(m->index(row, col)).toString().toStdString(); };

    struct Caso {
        const char* locale;
        const char* preco1;
        const char* preco2;
    };
    for (const Caso& c : {Caso{"", "1234.5", "0.5"}, Caso{"pt_BR", "1.234,50", "0,50"},
                          Caso{"en", "1,234.50", "0.50"}}) {
        ui::SetDisplayLocale(c.locale);
        EXPECT_EQ(cell(0, 1), c.preco1) << c.locale;
        EXPECT_EQ(cell(1, 1), c.preco2) << c.locale;
        EXPECT_EQ(cell(0, 0), "1") << "whole numbers stay as they are";
    }

    // The date column is wide enough for the whole date.
    const std::string dia = cell(0, 2);
    EXPECT_EQ(dia, "25/12/2026");
    const QFontMetrics fm(g->view()->font());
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
    EXPECT_TRUE(titulo.endsWith(QChar(0x2026))) << titulo.toStdString();
    const QFontMetrics fm(g->view()->horizontalHeader()->font());
    EXPECT_LE(fm.horizontalAdvance(titulo), 80) << titulo.toStdString();
    EXPECT_EQ(m->headerData(1, Qt::Horizontal, Qt::DisplayRole).toString().toStdString(), "Código");
    // Widened, the whole title comes back.
    estreita.setWidth(400);
    EXPECT_EQ(m->headerData(0, Qt::Horizontal, Qt::DisplayRole).toString().toStdString(),
              "Rateio obrigatório custo a pagar");
}

TEST(DisplayNumber, KeepsEveryDecimalTheValueHasUpToSix)
{
    ui::SetDisplayLocale("pt_BR");
    EXPECT_EQ(ui::DisplayNumber(0.125), "0,125");
    EXPECT_EQ(ui::DisplayNumber(-1234567.5), "-1.234.567,50");
    EXPECT_EQ(ui::DisplayNumber(2), "2,00");
    ui::SetDisplayLocale("");
}
