// Which columns each generator prints, and how it aligns them.
#include "tests/framework/listing_fixture.h"

using namespace listingtest;

namespace {

// Builds TF_Listagem and TF_Listagem5 reports from grids over the same scratch table and checks
// which columns come out, where, and with what alignment. CriaRelatorio fills ColumnHeaderBand1
// with headings and DetailBand1 with values, so it has to run before a test reads either band. The
// two bands are compared by index, which relies on the nth value belonging to the nth heading.
// Several tests then render to PDF, where the words must land at the positions the boxes promise.
class ListingColumns : public ListingTest {
protected:
    // The hidden column stands second so that dropping it moves the ones after it. Even with all
    // six printed at 10 pixels apart, the row ends at 4 + 500 + 50 = 554, short of the portrait
    // edge at 718, so a missing caption can't be blamed on lack of room.
    const std::vector<Col> cols = {{"CODIGO", "Codigo", 60}, {"OCULTO", "Escondida", 80, false},
                                   {"NOME", "Nome", 100},    {"VALOR", "Valor", 80},
                                   {"DATA", "Data", 90},     {"OBS", "Observacao", 90}};

    db::Query* table() { return query({"select * from ORBEX.LISTAGEM_TESTE order by CODIGO"}); }

    // The captions printed, in order, and where each heading's box starts.
    static std::vector<std::string> Captions(report::Band& headings)
    {
        std::vector<std::string> out;
        // The cast is unchecked: it holds as long as the heading band contains nothing but labels.
        for (const auto& e : headings.elements()) out.push_back(static_cast<report::Label&>(*e).caption);
        return out;
    }
};

TEST_F(ListingColumns, HiddenColumnsPerGenerator)
{
    const std::vector<std::string> all = {"Codigo", "Escondida", "Nome", "Valor", "Data", "Observacao"};
    const std::vector<std::string> shown = {"Codigo", "Nome", "Valor", "Data", "Observacao"};
    db::Query* q = table();
    {
        ui::Owned<TF_Listagem> r(new TF_Listagem(nullptr));
        r->CriaRelatorio(dbGrid(q, cols));
        EXPECT_EQ(Captions(*r->ColumnHeaderBand1), shown) << "TF_Listagem, plain grid";
        // The next visible column takes the hidden one's place.
        EXPECT_EQ(r->ColumnHeaderBand1->elements()[1]->left, kFirstLeft + 60 + 10);
        auto doc = render(*r, 1);
        // Oculto1 is the hidden field's value in the first row. Its absence shows that the value
        // was dropped along with the heading.
        EXPECT_FALSE(doc.pages.at(0).contains("Oculto1"));
        EXPECT_TRUE(doc.pages.at(0).contains("Nome1"));
    }
    {
        // Unlike TF_Listagem, this generator ignores the visible flag of a plain grid's column, so
        // all six captions are expected.
        ui::Owned<TF_Listagem5> r(new TF_Listagem5(nullptr));
        r->CriaRelatorio(dbGrid(q, cols));
        EXPECT_EQ(Captions(*r->ColumnHeaderBand1), all) << "TF_Listagem5, plain grid";
    }
    {
        ui::Owned<TF_Listagem5> r(new TF_Listagem5(nullptr));
        r->CriaRelatorio(view<ui::CxGridDBTableView>(q, cols));
        EXPECT_EQ(Captions(*r->ColumnHeaderBand1), all) << "table view";
        auto doc = render(*r, 1);
        EXPECT_TRUE(doc.pages.at(0).contains("Oculto1"));
    }
    {
        // The banded view is the one source here for which TF_Listagem5 does leave hidden columns
        // out. Code shared between the view kinds has to keep that difference.
        ui::Owned<TF_Listagem5> r(new TF_Listagem5(nullptr));
        r->CriaRelatorio(view<ui::CxGridDBBandedTableView>(q, cols));
        EXPECT_EQ(Captions(*r->ColumnHeaderBand1), shown) << "banded view";
        auto doc = render(*r, 1);
        EXPECT_FALSE(doc.pages.at(0).contains("Oculto1"));
    }
}

TEST_F(ListingColumns, AlignmentByFieldTypePerGenerator)
{
    using report::Alignment;
    db::Query* q = table();
    // field -> (plain grid in TF_Listagem5, table view)
    struct Case {
        const char* caption;
        Alignment grid5, view;
    };
    // The two sources differ for the string and the date-time, which the table view puts on the
    // right; the memo stays left in both.
    const Case cases[] = {{"Codigo", Alignment::Right, Alignment::Right},    // integer
                          {"Nome", Alignment::Left, Alignment::Right},       // string
                          {"Valor", Alignment::Right, Alignment::Right},     // float
                          {"Data", Alignment::Left, Alignment::Right},       // date-time
                          {"Observacao", Alignment::Left, Alignment::Left}}; // memo
    ui::Owned<TF_Listagem5> g5(new TF_Listagem5(nullptr));
    g5->CriaRelatorio(dbGrid(q, cols));
    ui::Owned<TF_Listagem5> tv(new TF_Listagem5(nullptr));
    tv->CriaRelatorio(view<ui::CxGridDBTableView>(q, cols));
    // Gives the first heading with that caption, or null when there is none, so a result must be
    // checked before use.
    auto find = [](report::Band& headings, const char* caption) -> report::Label* {
        for (const auto& e : headings.elements())
            if (static_cast<report::Label&>(*e).caption == caption) return static_cast<report::Label*>(e.get());
        return nullptr;
    };
    for (const Case& c : cases) {
        report::Label* l5 = find(*g5->ColumnHeaderBand1, c.caption);
        report::Label* lv = find(*tv->ColumnHeaderBand1, c.caption);
        ASSERT_TRUE(l5 && lv) << c.caption;
        EXPECT_EQ(l5->alignment, c.grid5) << c.caption;
        EXPECT_EQ(lv->alignment, c.view) << c.caption;
    }
    // Each value takes its heading's alignment, width and place.
    for (auto* r : {g5.get(), tv.get()}) {
        const auto& heads = r->ColumnHeaderBand1->elements();
        const auto& texts = r->DetailBand1->elements();
        // Equal sizes are asserted first because the loop indexes both bands with the same i.
        ASSERT_EQ(heads.size(), texts.size());
        for (size_t i = 0; i < heads.size(); ++i) {
            auto& h = static_cast<report::Label&>(*heads[i]);
            auto& t = static_cast<report::DBText&>(*texts[i]);
            EXPECT_EQ(t.alignment, h.alignment);
            EXPECT_EQ(t.left, h.left);
            EXPECT_EQ(t.width, h.width);
            // The bold setting is optional, and an unset one counts as not bold here, so the
            // generator has to set it itself.
            EXPECT_TRUE(h.font.bold.value_or(false));
            EXPECT_TRUE(h.transparent);
            EXPECT_FALSE(h.autoSize);
            EXPECT_FALSE(t.autoSize);
        }
    }
    // On paper: in the table view the text column ends at its box's right edge.
    auto doc = render(*tv, 1);
    report::Label* nome = find(*tv->ColumnHeaderBand1, "Nome");
    pdftext::Word w;
    ASSERT_TRUE(doc.pages.at(0).find("Nome1", w));
    // Box positions are pixels at 96 to the inch, while PDF words are measured in millimetres from
    // the page's corner, hence Px and the 10 mm margin.
    EXPECT_NEAR(w.right, 10 + Px(nome->right()), kMm);
    ASSERT_TRUE(doc.pages.at(0).find("Nome", w));
    EXPECT_NEAR(w.right, 10 + Px(nome->right()), kMm);
}

TEST_F(ListingColumns, ClassicListingAlignsAsTheGridColumns)
{
    db::Query* q = table();
    ui::DBGrid* g = dbGrid(q, {{"CODIGO", "Codigo", 60}, {"NOME", "Nome", 100}, {"VALOR", "Valor", 80}});
    // Title and value alignments are set to opposite sides on purpose: a generator that copied one
    // onto the other would fail. The third column also holds a number, yet its values go left
    // because the grid says so.
    g->column(0).setAlignment(ui::Alignment::RightJustify);
    g->column(0).setTitleAlignment(ui::Alignment::LeftJustify);
    g->column(1).setAlignment(ui::Alignment::Center); // not right: left
    g->column(2).setTitleAlignment(ui::Alignment::RightJustify);
    g->column(2).setAlignment(ui::Alignment::LeftJustify);
    ui::Owned<TF_Listagem> r(new TF_Listagem(nullptr));
    r->CriaRelatorio(g);
    const auto& heads = r->ColumnHeaderBand1->elements();
    const auto& texts = r->DetailBand1->elements();
    using report::Alignment;
    const Alignment headWant[] = {Alignment::Left, Alignment::Left, Alignment::Right};
    const Alignment textWant[] = {Alignment::Right, Alignment::Left, Alignment::Left};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(static_cast<report::Label&>(*heads[i]).alignment, headWant[i]) << i;
        EXPECT_EQ(static_cast<report::DBText&>(*texts[i]).alignment, textWant[i]) << i;
        EXPECT_EQ(static_cast<report::DBText&>(*texts[i]).font.size, 9) << i;
    }
    auto doc = render(*r, 1);
    pdftext::Word w;
    ASSERT_TRUE(doc.pages.at(0).find("3", w));
    // The first box runs from 4 to 64 pixels, so the code of row 3 ends at 10 + 64 * 25.4 / 96,
    // about 26.9 mm.
    EXPECT_NEAR(w.right, 10 + Px(kFirstLeft + 60), kMm);
    ASSERT_TRUE(doc.pages.at(0).find("Valor", w));
    EXPECT_NEAR(w.right, 10 + Px(heads[2]->right()), kMm);
}

TEST_F(ListingColumns, ColumnsAddedInCodePrintNumbersRightAligned)
{
    db::Query* q = table();
    ui::DBGrid* g = dbGrid(q, {{"CODIGO", "Codigo", 60}, {"NOME", "Nome", 100}, {"VALOR", "Valor", 80}});
    ui::Owned<TF_Listagem> r(new TF_Listagem(nullptr));
    r->CriaRelatorio(g);
    const auto& heads = r->ColumnHeaderBand1->elements();
    const auto& texts = r->DetailBand1->elements();
    using report::Alignment;
    // No alignment is set on this grid, so the numeric fields are expected on the right and the
    // text on the left, in contrast to the explicit settings of the test above.
    const Alignment want[] = {Alignment::Right, Alignment::Left, Alignment::Right};
    ASSERT_EQ(texts.size(), 3u);
    for (size_t i = 0; i < 3; ++i) EXPECT_EQ(static_cast<report::DBText&>(*texts[i]).alignment, want[i]) << i;
    auto doc = render(*r, 1);
    pdftext::Word w;
    ASSERT_TRUE(doc.pages.at(0).find("3", w));
    EXPECT_NEAR(w.right, 10 + Px(heads[0]->right()), kMm) << "the code ends on its column's right edge";
    ASSERT_TRUE(doc.pages.at(0).find("Nome3", w));
    // The second column starts at 4 + 60 + 10 = 74 pixels, about 29.6 mm across the page.
    EXPECT_NEAR(w.left, 10 + Px(heads[1]->left), kMm);
}

TEST_F(ListingColumns, GridWithoutDatasetAddsNothing)
{
    ui::Owned<TF_Listagem5> r(new TF_Listagem5(nullptr));
    auto* grid = new ui::DBGrid(form_.get(), form_.get(), "SemDados");
    // The grid does have a column; what it lacks is a data source. Empty bands therefore come from
    // the missing dataset and not from an empty column list.
    grid->addColumn("NOME").setWidth(100);
    r->CriaRelatorio(grid);
    EXPECT_TRUE(r->ColumnHeaderBand1->elements().empty());
    EXPECT_EQ(r->dataSet, nullptr);
    ui::Owned<TF_Listagem> c(new TF_Listagem(nullptr));
    c->CriaRelatorio(grid);
    EXPECT_TRUE(c->DetailBand1->elements().empty());
}

} // namespace
