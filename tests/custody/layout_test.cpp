// The custody layouts as data: the importer's look-up by magnetic code takes
// the pieces where the return layout puts them, and the writer puts every
// field of a detail line where the remittance layout says.
#include "contracts/CustodyLayout.h"
#include "custody/U_RemessaCustodiaChequeBradesco.h"
#include "custody/U_RetornoCustodiaChequeBradesco.h"

#include "tests/custody/custody_fixture.h"

#include <regex>

namespace custodytest {
namespace {

TEST(CustodyLayout, PlaceAlignsByKind)
{
    std::string l;
    L::Place(l, L::retorno::header::kAgencia, "12");
    EXPECT_EQ(l.substr(47), "0012");
    L::Place(l, L::retorno::header::kAgencia, "000012345");
    EXPECT_EQ(l.substr(47, 4), "2345"); // the bank keeps the last digits
    L::Place(l, L::retorno::detalhe::kVencimento, "2024");
    EXPECT_EQ(l.substr(53, 8), "2024    ");
    EXPECT_EQ(L::Take(l, L::retorno::header::kAgencia), "2345");
    EXPECT_EQ(L::Take("short", L::retorno::detalhe::kItem), "");
}

class CustodyLayoutTest : public CustodyTest {};

// The statement that finds a check by its code reassembles CHEQUE_PRE's
// 30-character code from the line: each SUBSTR must read the piece the return
// layout defines, in the order of the magnetic code.
TEST_F(CustodyLayoutTest, LookUpByCodeReadsThePiecesOfTheReturnLayout)
{
    for (const Cheque& c : tresCheques()) addCheque(c);
    exec("UPDATE ORBEX_FIN.CUSTODIA_CHEQUE SET SITUACAO = 'E' WHERE ID_CUSTODIA_CHEQUE = 815");
    const std::string cb = tresCheques()[1].codigoBarra;
    auto r = abreRetorno(
        writeFile("RET.RET", Crlf({CabecalhoRetorno("0012", "0000098765"), LinhaRetorno(cb, ""), TrailerRetorno()})));
    Trace trace(dir / "trace.jsonl");
    HostScreen screen;
    screen.put<db::Dataset*>(custody::kRetornoMainTable, &r->mainTable);
    screen.put<db::Dataset*>(custody::kRetornoItens, &r->itens);
    ImportaArquivoRetorno(screen.variable());
    EXPECT_EQ(joined("SELECT ID_CUSTODIA_CHEQUE_ITEM FROM ORBEX_FIN.CUSTODIA_CHEQUE_RETORNO_ITEM"), "4712");

    std::string sql;
    for (const auto& rec : trace.records())
        if (rec.sql.find("CODIGO_BARRA_TXT") != std::string::npos) sql = rec.sql;
    ASSERT_FALSE(sql.empty());
    std::vector<std::pair<size_t, size_t>> read;
    const std::regex substr(R"(SUBSTR\(:CODIGO_BARRA_TXT,(\d+),(\d+)\))");
    for (auto it = std::sregex_iterator(sql.begin(), sql.end(), substr); it != std::sregex_iterator(); ++it)
        read.emplace_back(std::stoul((*it)[1]), std::stoul((*it)[2]));

    // The pieces in the order of CHEQUE_PRE's code, as the return layout places them.
    std::vector<std::pair<size_t, size_t>> expected;
    for (const L::Field& f : L::cmc7::kFields)
        for (const L::Cmc7Piece& p : L::kCmc7Pieces)
            if (p.codigo.pos == f.pos) {
                L::Field at = p.retorno;
                // Of the bank's 12-digit account, the code keeps the last ten.
                if (at.width > f.width) at = {at.name, at.end() - f.width, f.width, at.kind};
                expected.emplace_back(at.pos, at.width);
            }
    EXPECT_EQ(read, expected);
}

// Every field of a detail line written by the system is found where the
// remittance layout puts it, and the trailing blanks close each record.
TEST_F(CustodyLayoutTest, WriterPutsEachDetailFieldAtItsPlace)
{
    const std::vector<Cheque> cheques = tresCheques();
    for (const Cheque& c : cheques) addCheque(c);
    auto r = abreRemessa();
    GeraArquivoRemessa(&r->lotes, &r->itens, path("R.TXT"));
    const std::string text = readFile(path("R.TXT"));
    const std::string detail = text.substr(252, 250);
    namespace D = L::remessa::detalhe;
    for (const L::Cmc7Piece& p : L::kCmc7Pieces) {
        std::string expected(L::Take(cheques[0].codigoBarra, p.codigo));
        if (p.remessa.kind == L::Kind::N) expected.insert(0, p.remessa.width - expected.size(), '0');
        EXPECT_EQ(L::Take(detail, p.remessa), expected) << p.remessa.name;
    }
    EXPECT_EQ(L::Take(detail, D::kItem), "0000000004711");
    EXPECT_EQ(L::Take(detail, D::kEmitente), D::kEmitenteCadastrado);
    EXPECT_EQ(L::Take(detail, D::kLinha), "0000000002");
    EXPECT_EQ(L::Take(text.substr(0, 250), L::remessa::header::kBranco2), std::string(118, ' '));
}

} // namespace
} // namespace custodytest
