// The remittance writer on any values the database may hand it: the batch's
// send date and one check row whose every column is null, text or a number
// of any size (dates any day number). The writer either writes the file,
// every line of it exactly the layout's 250 characters followed by CR LF and
// nothing else, or refuses with an exception and leaves no file behind.
#include "tests/fuzz/fuzz_check.h"
#include "tests/support/testdb.h"

#include "contracts/CustodyLayout.h"
#include "custody/U_RemessaCustodiaChequeBradesco.h"
#include "platform/base/exceptions.h"
#include "platform/db/database.h"
#include "platform/db/dataset.h"
#include "platform/ui/dialogs.h"

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace fs = std::filesystem;

namespace {

// The columns the writer reads, with the kind of value the host's query gives.
struct Coluna {
    const char* nome;
    char tipo; // 'T' text, 'N' number, 'D' date
};
const Coluna kColunas[] = {
    {"CODIGO_EMPRESA_CUSTODIA", 'N'}, {"CODIGO_AGENCIA", 'N'}, {"NUMERO_CONTA", 'N'}, {"DIGITO", 'T'},
    {"CODIGO_FILIAL_CUSTODIA", 'N'}, {"CODIGO_BARRA", 'T'}, {"VALOR_CHEQUE", 'N'}, {"DATA", 'D'},
    {"VENCIMENTO", 'D'}, {"CODIGO_CLIENTE_EMITENTE", 'N'}, {"CGC", 'T'}, {"TIPO_PESSOA", 'T'},
    {"ID_CUSTODIA_CHEQUE", 'N'}, {"ID_CUSTODIA_CHEQUE_ITEM", 'N'}, {"SEQUENCIAL_LINHA", 'N'},
    {"QTDE_REGISTROS", 'N'}, {"VALOR_TOTAL", 'N'}, {"TOTAL_LINHAS", 'N'},
};

struct Fixture {
    orbex::test::TempDatabase database{orbex::test::TempDatabase::Content::Schema};
    std::unique_ptr<db::Database> data = database.openDatabase("Data_Base");
    ui::ScriptedDialogs dialogs;
    ui::DialogsScope scope{&dialogs};
    orbex::test::TempDir dir{"orbex-fuzz-remessa"};
    std::string cheques;
    Fixture()
    {
        cheques = "SELECT ";
        for (const Coluna& c : kColunas) cheques += std::string(&c == kColunas ? "" : ", ") + ":" + c.nome + " AS " + c.nome;
        cheques += " FROM DUAL";
    }
};

Fixture& TheFixture()
{
    static Fixture f;
    return f;
}

double Numero(const std::string& t)
{
    double d = 0;
    if (t.size() >= sizeof d) {
        std::memcpy(&d, t.data(), sizeof d);
        return d;
    }
    return std::strtod(t.c_str(), nullptr);
}

// Sets a parameter from the next piece of the input: null, text, a number or a date.
void Valor(fuzz::Input& in, db::Param& p, char tipo)
{
    const uint8_t como = in.byte();
    const std::string t = in.text();
    switch (como % 4) {
    case 0:
        p.clear();
        break;
    case 1:
        if (tipo == 'D')
            p.setAsDateTime(std::fmod(Numero(t), 3e6)); // a day of years 1 to 9999, or thereabouts
        else
            p.setAsString(t);
        break;
    case 2:
        if (tipo == 'T')
            p.setAsString(t);
        else if (tipo == 'D')
            p.setAsDateTime(Numero(t));
        else
            p.setAsFloat(Numero(t));
        break;
    default:
        if (tipo == 'N')
            p.setAsInteger(static_cast<int64_t>(std::strtoll(t.c_str(), nullptr, 10)));
        else if (tipo == 'D')
            p.setAsDateTime(static_cast<double>(static_cast<int>(Numero(t)) % 100000));
        else
            p.setAsString(t);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 8192) return 0;
    Fixture& f = TheFixture();
    fuzz::Input in(data, size);
    const std::string nome = (fs::path(f.dir.path()) / "REM0815.TXT").string();

    db::Query lote("Q_MainTable");
    lote.databaseName = "Data_Base";
    lote.sql().add("SELECT :DATA_ENVIO AS DATA_ENVIO FROM DUAL");
    Valor(in, lote.paramByName("DATA_ENVIO"), 'D');
    db::Query cheques("Q_RemessaChequesCustodia");
    cheques.databaseName = "Data_Base";
    cheques.sql().add(f.cheques);
    for (const Coluna& c : kColunas) Valor(in, cheques.paramByName(c.nome), c.tipo);
    try {
        lote.open();
        cheques.open();
    } catch (const orbex::Exception&) {
        return 0; // values the database itself does not take
    }

    f.dialogs.shown.clear();
    bool escrito = false;
    try {
        GeraArquivoRemessa(&lote, &cheques, nome);
        escrito = true;
    } catch (const orbex::Exception& e) {
        FUZZ_CHECK(!fs::exists(nome), std::string("refused, but the file is there: ") + e.what());
    }
    if (escrito) {
        std::ifstream file(nome, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        const size_t linha = custody::layout::kLineWidth + 2;
        FUZZ_CHECK(bytes.size() == 3 * linha, "a file of " + std::to_string(bytes.size()) + " bytes");
        for (size_t i = 0; i < bytes.size(); i += linha) {
            const std::string l = bytes.substr(i, linha);
            FUZZ_CHECK(l.compare(linha - 2, 2, "\r\n") == 0 && l.find_first_of("\r\n") == linha - 2,
                       "line " + std::to_string(i / linha + 1) + ": [" + l + "]");
        }
        fs::remove(nome);
    }
    // Nothing else is left in the folder (no working file).
    FUZZ_CHECK(fs::is_empty(f.dir.path()), "a file left beside the remittance");
    return 0;
}
