// The company logo in the listings' page header, loaded once per report
// object; and the preview window of the component listing.
#include "tests/framework/listing_fixture.h"

#include <QPrintPreviewDialog>

using namespace listingtest;

namespace {

// Cases share the LogoReads count and a query ordered by CODIGO; each builds its own report form
// and inspects the PDF of its latest render.
class ListingLogo : public ListingTest {
protected:
    static int LogoReads(const libtest::TraceFile& trace)
    {
        int n = 0;
        // The comparison adds 0 or 1, so a statement naming LOGOTIPO twice still counts as one
        // read.
        for (const auto& s : trace.statements()) n += s.find("LOGOTIPO") != std::string::npos;
        return n;
    }
    db::Query* table() { return query({"select * from ORBEX.LISTAGEM_TESTE order by CODIGO"}); }
};

TEST_F(ListingLogo, ClassicListingLoadsTheLogoOnceAndPrintsItOnEveryPage)
{
    createScratchTable(150); // three pages
    db::Query* q = table();
    // Started before the form exists, so a read made while constructing or building the report
    // would count too.
    libtest::TraceFile trace;
    ui::Owned<TF_Listagem> r(new TF_Listagem(nullptr));
    r->CriaRelatorio(dbGrid(q, {{"NOME", "Nome", 100}}));
    auto doc = render(*r);
    ASSERT_GE(doc.pages.size(), 3u);
    const auto images = pdftext::Images(lastPdf_);
    ASSERT_EQ(images.size(), doc.pages.size());
    for (size_t i = 0; i < images.size(); ++i) {
        // Pages count from 1. With as many images as pages, this match means exactly one logo on
        // each page.
        EXPECT_EQ(images[i].page, static_cast<int>(i + 1));
        // Stretched into 146 x 41 pixels.
        EXPECT_NEAR(images[i].xppi, images[i].width / (146 / 96.0), 1.5);
        // Pixels over printed inches: at 96 per inch, an image 82 pixels high squeezed into 41
        // must report 82 / (41 / 96) = 192.
        EXPECT_NEAR(images[i].yppi, images[i].height / (41 / 96.0), 1.5);
    }
    // Previewing, printing and printing again: still one read.
    render(*r);
    render(*r);
    EXPECT_EQ(LogoReads(trace), 1);
    EXPECT_EQ(r->QRImage1->tag, 1);
}

TEST_F(ListingLogo, ComponentListingLoadsItOnceThoughTheHeaderAsksOnEveryPage)
{
    createScratchTable(150);
    db::Query* q = table();
    libtest::TraceFile trace;
    ui::Owned<TF_Listagem5> r(new TF_Listagem5(nullptr));
    r->CriaRelatorio(view<ui::CxGridDBTableView>(q, {{"NOME", "Nome", 100}}));
    int headerPrints = 0;
    // Kept so the replacement can still call the form's own handler; without that call the
    // header's own code would not run.
    auto inherited = r->QRBand2->beforePrint;
    r->QRBand2->beforePrint = [&](report::Band& b, bool& print) {
        ++headerPrints;
        inherited(b, print);
    };
    auto doc = render(*r);
    ASSERT_GE(doc.pages.size(), 3u);
    // Shows the header event really fired for each page, so the single read below is not down to a
    // single event.
    EXPECT_EQ(headerPrints, static_cast<int>(doc.pages.size()));
    EXPECT_EQ(pdftext::Images(lastPdf_).size(), doc.pages.size());
    EXPECT_EQ(LogoReads(trace), 1);
}

TEST_F(ListingLogo, NoLogoOrADisabledImagePrintsTheHeaderWithoutOne)
{
    db::Query* q = table();
    DataModule_Library->SetEmpresa(2); // a company without a logo
    {
        ui::Owned<TF_Listagem> r(new TF_Listagem(nullptr));
        r->CriaRelatorio(dbGrid(q, {{"NOME", "Nome", 100}}));
        r->QRLabel1->caption = "Sem Logo";
        auto doc = render(*r, 1);
        // Finding the caption proves the header was printed, so the empty image list means a
        // missing logo, not a missing header.
        EXPECT_TRUE(doc.pages.at(0).contains("Sem Logo"));
        EXPECT_TRUE(pdftext::Images(lastPdf_).empty());
        // The tag is 1 even with no logo to show: it marks that the load was attempted, not that
        // it succeeded.
        EXPECT_EQ(r->QRImage1->tag, 1);
    }
    // Back to the company used before, so that only the disabled image can explain the missing
    // logo below.
    DataModule_Library->SetEmpresa(1);
    {
        libtest::TraceFile trace;
        ui::Owned<TF_Listagem5> r(new TF_Listagem5(nullptr));
        r->CriaRelatorio(dbGrid(q, {{"NOME", "Nome", 100}}));
        r->QRImage1->enabled = false;
        render(*r, 1);
        EXPECT_TRUE(pdftext::Images(lastPdf_).empty());
        EXPECT_EQ(LogoReads(trace), 0);
        EXPECT_EQ(r->QRImage1->tag, 0);
    }
}

TEST_F(ListingLogo, ComponentListingPreviewIsCaptionedVisualizacao)
{
    db::Query* q = table();
    ui::Owned<TF_Listagem5> r(new TF_Listagem5(nullptr));
    r->CriaRelatorio(view<ui::CxGridDBTableView>(q, {{"NOME", "Nome", 100}}));
    std::string caption;
    bool maximised = false;
    // Must be set before preview(): rejecting the dialog from here closes it without a user.
    const auto previous = report::SetPreviewObserver([&](report::Report&, QPrintPreviewDialog& dlg) {
        caption = dlg.windowTitle().toStdString();
        maximised = dlg.windowState() & Qt::WindowMaximized;
        dlg.reject();
    });
    r->preview();
    // The lambda refers to locals of this test, so it must not stay installed after they are gone.
    report::SetPreviewObserver(previous);
    // toStdString() yields UTF-8, so the accented literal has to be UTF-8 as well.
    EXPECT_EQ(caption, "Visualização");
    EXPECT_TRUE(maximised);
}

} // namespace
