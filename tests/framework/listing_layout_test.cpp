// Generated listings on the page: portrait and landscape, the footer moved
// with the switch, columns that do not fit, empty datasets.
#include "tests/framework/listing_fixture.h"

using namespace listingtest;

namespace {

// Generates listings from grids of chosen widths and checks the page they end up on, first on the
// report's elements in pixels and then on the words of the rendered PDF in millimetres. The widths
// decide the outcome: columns that end within 718 pixels keep the page portrait, wider ones turn
// it to landscape with its edge at 1046, and a column that doesn't fit there either is left out.
// The difference, 328 pixels, is also how far the right part of the footer moves. CriaRelatorio
// settles all this, so orientation and positions are read after it and captions are set before
// rendering.
class ListingLayout : public ListingTest {};

// Each entry is one line of the query's text. The (+) joins keep a species that has no supplier or
// no tier, and the quoted aliases keep their mixed case, which the grid's field name
// Descricao_Tipo_Alcada repeats.
const std::vector<std::string> kTitulo = {
    "SELECT* FROM (",
    "SELECT",
    "       E.SEQUENCIAL_ESPECIE_TITULO,",
    "       E.CODIGO_ESPECIE,",
    "       E.NECESSITA_APROVACAO,",
    "       E.ID_TIPO_ALCADA,",
    "       E.DESCRICAO,",
    "       E.CONTABILIZAR,",
    "       E.OBRIGATORIO_RATEIO_CUSTO_PAGAR,",
    "       E.CODIGO_FORNECEDOR,",
    "       E.REMESSA_BANCARIA,",
    "       F.RAZAO_SOCIAL,",
    "       ET.ID_TIPO_ALCADA \"Codigo_Tipo_Alcada\",",
    "       ET.DESCRICAO \"Descricao_Tipo_Alcada\",",
    "       DECODE(E.NECESSITA_APROVACAO,'1','Sim','0','Não') DESCRICAO_NECESSITA_APROVACAO,",
    "       DECODE(E.CONTABILIZAR, '1', 'Sim', '0', 'Não' ) DESCRICAO_CONTABILIZAR ,",
    "       DECODE(E.REMESSA_BANCARIA, '1', 'Sim', '0', 'Não') DESCRICAO_REMESSA_BANCARIA,",
    "       DECODE(E.OBRIGATORIO_RATEIO_CUSTO_PAGAR, '1', 'Sim', '0', 'Não' )DESCRICAO_RATEIO_CUSTO_PAGAR",
    "FROM ORBEX_FIN.ESPECIE_TITULO E,",
    "     ORBEX_MAT.FORNECEDOR F,",
    "     ORBEX_GER.TIPO_ALCADA ET",
    "WHERE  E.CODIGO_FORNECEDOR = F.CODIGO_FORNECEDOR(+)AND",
    "       ET.ID_TIPO_ALCADA(+)= E.ID_TIPO_ALCADA",
    ")",
    " ",
    " ",
    " ",
};

// The footer of a TF_Listagem page: "Emissão:" at 435 pixels (plus the shift),
// the page number ending on the band's right edge, all 4 pixels under the
// footer's top, which sits on the bottom margin.
void ExpectFooter(const pdftext::Page& p, double shift, double bandRight, double pageHeight, int page)
{
    // On a portrait page this gives 297 - 10 - 9.0 + 1.06, about 279.1 mm; on a landscape one,
    // with a height of 210, about 192.1 mm.
    const double top = pageHeight - 10 - Px(34) + Px(4);
    pdftext::Word w;
    ASSERT_TRUE(p.find("ORBEX - Sistemas Corporativos", w));
    // The company line is checked without the shift: it stays at the left when the rest of the
    // footer moves. A failed ASSERT in this function ends the function but not the test that
    // called it.
    EXPECT_NEAR(w.left, 10 + Px(-2), kMm);
    EXPECT_NEAR(w.top, top, kMm);
    ASSERT_TRUE(p.find("Emissão:", w));
    EXPECT_NEAR(w.left, 10 + Px(435 + shift), kMm);
    EXPECT_NEAR(w.top, top, kMm);
    ASSERT_TRUE(p.find("Página:", w));
    EXPECT_NEAR(w.left, 10 + Px(624 + shift), kMm);
    // The same digit can also appear in the rows, for instance as a code, so all matches are
    // searched for one that is both at the right edge and at the footer's height.
    const auto numbers = p.all(std::to_string(page));
    bool found = false;
    for (const auto& n : numbers)
        found = found || (std::abs(n.right - (10 + Px(bandRight))) < kMm && std::abs(n.top - top) < kMm);
    EXPECT_TRUE(found) << "page number " << page << " at the band's right edge";
}

TEST_F(ListingLayout, NarrowGridGivesAPortraitListingWithTheFooterInPlace)
{
    db::Query* q = query({"select * from ORBEX.LISTAGEM_TESTE order by CODIGO"});
    // The columns end at 4 + 60 + 10 + 200 + 10 + 90 = 374 pixels, well inside the portrait edge.
    ui::DBGrid* g = dbGrid(q, {{"CODIGO", "Código", 60}, {"NOME", "Nome", 200}, {"DATA", "Data", 90}});
    ui::Owned<TF_Listagem> r(new TF_Listagem(nullptr));
    r->CriaRelatorio(g);
    r->QRLabel1->caption = "Listagem Teste";
    EXPECT_EQ(r->orientation, report::Orientation::Portrait);
    auto doc = render(*r, 1);
    ASSERT_EQ(doc.pages.size(), 1u);
    const auto& p = doc.pages[0];
    EXPECT_NEAR(p.width, 210, 0.5);
    ExpectFooter(p, 0, 718, 297, 1);
    pdftext::Word w;
    ASSERT_TRUE(p.find("Listagem Teste", w));
    EXPECT_NEAR(w.right, 10 + Px(718), kMm);
    EXPECT_NEAR(w.top, 10 + Px(20), kMm);
    // Headings side by side 10 pixels apart, values under them, rows 14 pixels apart.
    const double headTop = 10 + Px(49 + 1);
    const std::pair<const char*, double> heads[] = {
        {"Código", kFirstLeft}, {"Nome", kFirstLeft + 70}, {"Data", kFirstLeft + 280}};
    for (const auto& [text, left] : heads) {
        ASSERT_TRUE(p.find(text, w)) << text;
        EXPECT_NEAR(w.left, 10 + Px(left), kMm) << text;
        EXPECT_NEAR(w.top, headTop, kMm) << text;
    }
    pdftext::Word n1, n5, d1;
    ASSERT_TRUE(p.find("Nome1", n1));
    ASSERT_TRUE(p.find("Nome5", n5));
    // Row 1 is inserted with day 1 % 9 + 1 = 2, so its date prints as 02/03/2024.
    ASSERT_TRUE(p.find("02/03/2024", d1));
    EXPECT_NEAR(n1.left, 10 + Px(kFirstLeft + 70), kMm);
    EXPECT_NEAR(n1.top, 10 + Px(49 + 18), kMm);
    // From the first row to the fifth there are four steps of 14 pixels, 56 in all or about 14.8
    // mm.
    EXPECT_NEAR(n5.top - n1.top, Px(4 * 14), kMm);
    EXPECT_NEAR(d1.left, 10 + Px(kFirstLeft + 280), kMm);
    // Values in Arial 9 pt: a line is about 9 * 1.117 points high.
    EXPECT_NEAR(n1.bottom - n1.top, 9 * 1.117 * 25.4 / 72, 0.3);
}

TEST_F(ListingLayout, DocumentSpeciesGridTurnsToLandscapeAndMovesTheFooter)
{
    db::Query* q = query(kTitulo);
    // With 10 pixels between them the columns start at 4, 106, 238, 324, 489, 607 and 718, and the
    // last ends at 718 + 272 = 990. That is past the portrait edge but within 1046, so all seven
    // print in landscape.
    ui::DBGrid* g = dbGrid(q, {{"CODIGO_ESPECIE", "Código", 92},
                               {"DESCRICAO", "Descrição", 122},
                               {"DESCRICAO_CONTABILIZAR", "Contabilizar", 76},
                               {"DESCRICAO_RATEIO_CUSTO_PAGAR", "Rateio obrigatório custo a pagar", 155},
                               {"DESCRICAO_NECESSITA_APROVACAO", "Necessita Aprovação", 108},
                               {"DESCRICAO_REMESSA_BANCARIA", "Remessa Bancária", 101},
                               {"Descricao_Tipo_Alcada", "Descrição Tipo Alçada", 272}});
    ui::Owned<TF_Listagem> r(new TF_Listagem(nullptr));
    r->CriaRelatorio(g);
    r->QRLabel1->caption = "Listagem Especie de Documento ";
    EXPECT_EQ(r->orientation, report::Orientation::Landscape);
    EXPECT_EQ(r->ColumnHeaderBand1->elements().size(), 7u);
    // The shift equals the growth of the band, 1046 - 718 = 328, so these four keep their distance
    // from the right edge while QRLabel4 stays at the left.
    EXPECT_EQ(r->QRLabel5->left, 435 + 328);
    EXPECT_EQ(r->QRSysData1->left, 496 + 328);
    EXPECT_EQ(r->QRLabel6->left, 624 + 328);
    EXPECT_EQ(r->QRSysData2->left, 676 + 328);
    EXPECT_EQ(r->QRLabel4->left, -2);

    auto doc = render(*r, 1);
    // When LISTING_PDF_OUT is set, the PDF just rendered is copied there, replacing an existing
    // file, so the page can be looked at. The checks don't depend on it.
    if (const char* o = std::getenv("LISTING_PDF_OUT"))
        std::filesystem::copy_file(lastPdf_, o, std::filesystem::copy_options::overwrite_existing);
    ASSERT_EQ(doc.pages.size(), 1u);
    const auto& p = doc.pages[0];
    EXPECT_NEAR(p.width, 297, 0.5);
    EXPECT_NEAR(p.height, 210, 0.5);
    // The page number ends where the moved box ends: 676 + 328 + 42 = 1046.
    ExpectFooter(p, 328, 1046, 210, 1);
    // The long title keeps to one line, ending on the landscape band's right
    // edge: its box widens leftwards into the room beside the logo.
    EXPECT_EQ(r->QRLabel1->right(), 1046);
    pdftext::Word title, codigo;
    // The search text leaves out the blank that ends the caption.
    ASSERT_TRUE(p.find("Listagem Especie de Documento", title));
    EXPECT_NEAR(title.right, 10 + Px(1046), kMm);
    EXPECT_NEAR(title.top, 10 + Px(20), kMm);
    // The limit is 21 points, about 7.4 mm; two lines of 14 points need at least 28.
    EXPECT_LT(title.bottom - title.top, 14 * 1.5 * 25.4 / 72) << "one line of Tahoma 14 pt";
    ASSERT_TRUE(p.find("Código", codigo));
    EXPECT_GT(codigo.top, title.bottom);
    // Headings wider than their columns wrap at their blanks onto a second
    // line in their column: every word whole, none cut at the column's edge.
    const std::pair<const char*, double> wrapped[] = {{"Rateio obrigatório custo a pagar", 324},
                                                      {"Necessita Aprovação", 489}};
    double headingsBottom = 0;
    for (const auto& [caption, left] : wrapped) {
        // A wrapped caption is spread over two lines, so its words are looked up one by one.
        const QStringList words = QString::fromUtf8(caption).split(u' ');
        double firstTop = -1, lastTop = -1;
        for (const QString& word : words) {
            pdftext::Word w;
            ASSERT_TRUE(p.find(word.toStdString(), w)) << caption << ": " << word.toStdString();
            EXPECT_GE(w.left, 10 + Px(left) - kMm) << word.toStdString();
            // The right limit is the column's own width, 155 or 108 pixels. Its tolerance is
            // tighter than kMm because the gap to the next column is only 10 pixels, about 2.6 mm.
            EXPECT_LE(w.right, 10 + Px(left + (left == 324 ? 155 : 108)) + 0.3) << word.toStdString();
            // A negative value marks that no word has been seen yet, so firstTop keeps the top of
            // the first word while lastTop ends on that of the last.
            if (firstTop < 0) firstTop = w.top;
            lastTop = w.top;
            // The lowest edge over both captions is kept for the later check that the rows start
            // below it.
            headingsBottom = std::max(headingsBottom, w.bottom);
        }
        EXPECT_NEAR(firstTop, codigo.top, 0.5) << caption;
        EXPECT_GT(lastTop, firstTop + 1) << caption << " takes a second line";
    }
    // "Contabilizar" is a little wider than its 76 pixels: whole, in the gap
    // before the next column.
    pdftext::Word contabilizar;
    ASSERT_TRUE(p.find("Contabilizar", contabilizar));
    EXPECT_NEAR(contabilizar.top, codigo.top, 0.5);
    // The column itself ends at 238 + 76 = 314; the text may run into the gap but must stop before
    // the next column at 324.
    EXPECT_LT(contabilizar.right, 10 + Px(324));
    for (const auto& w : p.words) EXPECT_EQ(w.text.find("…"), std::string::npos) << w.text << " is elided";
    pdftext::Word firstValue;
    ASSERT_TRUE(p.find("NOTA FISCAL", firstValue));
    EXPECT_GT(firstValue.top, headingsBottom) << "the rows start under the grown headings";
    // All seven columns, at their places.
    const std::pair<const char*, double> heads[] = {
        {"Código", 4},      {"Descrição", 106}, {"Contabilizar", 238},         {"Rateio", 324},
        {"Necessita", 489}, {"Remessa", 607},   {"Descrição Tipo Alçada", 718}};
    // The two wrapped captions are looked up by their first word, which stays on the first line at
    // the column's left edge.
    for (const auto& [text, left] : heads) {
        pdftext::Word w;
        ASSERT_TRUE(p.find(text, w)) << text;
        EXPECT_NEAR(w.left, 10 + Px(left), kMm) << text;
    }
    // Every species, with its tier's description in the last column.
    for (const char* code : {"DP", "NF", "CH", "EE", "AD"}) EXPECT_TRUE(p.contains(code)) << code;
    pdftext::Word nota;
    // The tier is recognised by place and not by text: some word must stand on the same line as
    // NOTA FISCAL and start at 718 pixels, where the seventh column begins.
    ASSERT_TRUE(p.find("NOTA FISCAL", nota));
    bool tier = false;
    for (const auto& w : p.words)
        tier = tier || (std::abs(w.top - nota.top) < 0.5 && std::abs(w.left - (10 + Px(718))) < kMm);
    EXPECT_TRUE(tier) << "the tier of NF prints in the seventh column";
}

TEST_F(ListingLayout, ColumnThatFitsNowhereIsLeftOutAndTheNextTakesItsPlace)
{
    db::Query* q = query({"select * from ORBEX.LISTAGEM_TESTE order by CODIGO"});
    ui::DBGrid* g = dbGrid(q, {{"OBS", "Enorme", 2000}, {"NOME", "Nome", 100}});
    ui::Owned<TF_Listagem> r(new TF_Listagem(nullptr));
    r->CriaRelatorio(g);
    // The wide column would end at 4 + 2000 = 2004, beyond both edges. The page stays in landscape
    // although the remaining column, ending at 104, would fit in portrait.
    EXPECT_EQ(r->orientation, report::Orientation::Landscape);
    ASSERT_EQ(r->ColumnHeaderBand1->elements().size(), 1u);
    // The value has to go together with its heading; a value left alone would print under the
    // wrong caption.
    ASSERT_EQ(r->DetailBand1->elements().size(), 1u);
    EXPECT_EQ(r->ColumnHeaderBand1->elements()[0]->left, kFirstLeft);
    auto doc = render(*r, 1);
    const auto& p = doc.pages.at(0);
    EXPECT_FALSE(p.contains("Enorme"));
    EXPECT_FALSE(p.contains("Obs1"));
    pdftext::Word w;
    ASSERT_TRUE(p.find("Nome", w));
    EXPECT_NEAR(w.left, 10 + Px(kFirstLeft), kMm);
    ASSERT_TRUE(p.find("Nome3", w));
    EXPECT_NEAR(w.left, 10 + Px(kFirstLeft), kMm);
    ExpectFooter(p, 328, 1046, 210, 1);
}

TEST_F(ListingLayout, OnlyABandStrictlyNarrowerThanTheRightEdgeMovesOrDrops)
{
    struct Case {
        int width;
        report::Orientation orientation;
        bool kept;
    };
    // The first column starts 4 pixels in: 714 ends on the portrait edge (718),
    // 1042 on the landscape edge (1046).
    const Case cases[] = {{714, report::Orientation::Portrait, true},
                          {715, report::Orientation::Landscape, true},
                          {1042, report::Orientation::Landscape, true},
                          {1043, report::Orientation::Landscape, false}};
    db::Query* q = query({"select * from ORBEX.LISTAGEM_TESTE order by CODIGO"});
    for (const Case& c : cases) {
        ui::DBGrid* g = dbGrid(q, {{"NOME", "Nome", c.width}});
        ui::Owned<TF_Listagem> r(new TF_Listagem(nullptr));
        r->CriaRelatorio(g);
        EXPECT_EQ(r->orientation, c.orientation) << c.width;
        EXPECT_EQ(r->DetailBand1->elements().size(), c.kept ? 1u : 0u) << c.width;
        EXPECT_EQ(r->QRLabel5->left, c.orientation == report::Orientation::Portrait ? 435 : 763) << c.width;
        // One page is expected even when the column was dropped, since the dataset still has rows.
        auto doc = render(*r, 1);
        EXPECT_EQ(doc.pages.at(0).contains("Nome2"), c.kept) << c.width;
    }
}

TEST_F(ListingLayout, EmptyDatasetPrintsNothingForTheClassicListing)
{
    // The scratch rows are numbered from 1, so this condition matches none.
    db::Query* q = query({"select * from ORBEX.LISTAGEM_TESTE where CODIGO < 0"});
    ui::Owned<TF_Listagem> r(new TF_Listagem(nullptr));
    r->CriaRelatorio(dbGrid(q, {{"NOME", "Nome", 100}}));
    // The export is called directly, not through render(), so that the file's name is known and
    // its absence can be checked.
    const std::string file = (files_ / "vazio.pdf").string();
    EXPECT_EQ(r->exportToPdf(file), 0);
    EXPECT_FALSE(std::filesystem::exists(file));
}

TEST_F(ListingLayout, EmptyDatasetStillPrintsHeaderHeadingsAndFooterInTheComponentListing)
{
    db::Query* q = query({"select * from ORBEX.LISTAGEM_TESTE where CODIGO < 0"});
    auto* v = view<ui::CxGridDBTableView>(q, {{"CODIGO", "Código", 60}, {"NOME", "Nome", 100}});
    ui::Owned<TF_Listagem5> r(new TF_Listagem5(nullptr));
    r->CriaRelatorio(v);
    r->QRLabel1->caption = "Listagem Vazia";
    // With the same kind of empty query the classic listing gives 0 pages; here one page is
    // required.
    auto doc = render(*r, 1);
    ASSERT_EQ(doc.pages.size(), 1u);
    const auto& p = doc.pages[0];
    pdftext::Word w;
    ASSERT_TRUE(p.find("Listagem Vazia", w));
    EXPECT_NEAR(w.right, 10 + Px(718), kMm);
    // This layout has its own measures: the title lies 40 pixels down instead of 20, the headings'
    // band 66 instead of 49, and the footer is 33 high instead of 34. That is why ExpectFooter
    // isn't used here.
    EXPECT_NEAR(w.top, 10 + Px(40), kMm);
    ASSERT_TRUE(p.find("Código", w));
    EXPECT_NEAR(w.top, 10 + Px(66 + 1), kMm);
    EXPECT_TRUE(p.contains("Nome"));
    const double footerTop = 297 - 10 - Px(33) + Px(4);
    ASSERT_TRUE(p.find("ORBEX - Sistemas Corporativos", w));
    EXPECT_NEAR(w.top, footerTop, kMm);
    ASSERT_TRUE(p.find("Emissão:", w));
    EXPECT_NEAR(w.left, 10 + Px(393), kMm);
    ASSERT_TRUE(p.find("Página:", w));
    EXPECT_NEAR(w.left, 10 + Px(624), kMm);
    // With no rows there is no code 1 on the page to be mistaken for the page number.
    ASSERT_TRUE(p.find("1", w));
    EXPECT_NEAR(w.right, 10 + Px(718), kMm);
    EXPECT_FALSE(p.contains("Nome1"));
}

} // namespace

TEST_F(ListingLayout, TitleFollowsTheBandsRightEdgeInBothListings)
{
    struct Case {
        bool landscape;
        bool component;
    } cases[] = {{false, false}, {true, false}, {false, true}, {true, true}};
    for (const Case& c : cases) {
        db::Query* q = query({"select * from ORBEX.LISTAGEM_TESTE order by CODIGO"});
        // For landscape the two widths alone make 860 pixels, more than 718 but still within 1046;
        // with 200 the columns stay far inside the portrait edge.
        const std::vector<Col> cols = {{"CODIGO", "Código", 60}, {"NOME", "Nome", c.landscape ? 800 : 200}};
        // The two listings are held through different base classes, so there are two owners and
        // each pass fills one of them. The plain pointers r and title refer to the report held
        // there and are valid until the pass ends.
        ui::Owned<TF_Relatorio_Default> classic;
        ui::Owned<TF_Relatorio_Default5> pack;
        report::Report* r = nullptr;
        report::Label* title = nullptr;
        if (c.component) {
            auto* l = new TF_Listagem5(nullptr);
            pack.reset(l);
            l->CriaRelatorio(view<ui::CxGridDBTableView>(q, cols));
            r = l;
            title = l->QRLabel1;
        } else {
            auto* l = new TF_Listagem(nullptr);
            classic.reset(l);
            l->CriaRelatorio(dbGrid(q, cols));
            r = l;
            title = l->QRLabel1;
        }
        title->caption = "Listagem Teste";
        EXPECT_EQ(r->orientation, c.landscape ? report::Orientation::Landscape : report::Orientation::Portrait);
        const double edge = c.landscape ? 1046 : 718;
        EXPECT_EQ(title->right(), edge) << c.landscape << c.component;
        auto doc = render(*r, 1);
        pdftext::Word w;
        // "Teste" is the last word of the title, so its right edge is where the whole title ends:
        // about 200 mm in portrait and 286.8 mm in landscape.
        ASSERT_TRUE(doc.pages.at(0).find("Teste", w));
        EXPECT_NEAR(w.right, 10 + Px(edge), kMm) << c.landscape << c.component;
    }
}
