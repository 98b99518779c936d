// Fixture of the custody tests: a fresh database with the host's schema, the
// alias "Data_Base" on it, the dialog service scripted, a folder for files,
// and the host's side played here: its queries, its screen objects (raw bytes
// with the members at the agreed offsets) and a bank that answers remittances.
#pragma once

#include "contracts/CustodyLayout.h"
#include "custody/HostScreen.h"
#include "platform/base/exceptions.h"
#include "platform/db/database.h"
#include "platform/db/dataset.h"
#include "platform/db/trace.h"
#include "platform/ui/dialogs.h"
#include "tests/support/testdb.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include "host/custody_queries.h"

#include <sstream>
#include <string>
#include <vector>

namespace custodytest {

namespace fs = std::filesystem;

inline const std::vector<std::string>& kItensRemessaSql = host::kChequesSql;

inline const std::vector<std::string>& kLotesSql = host::kLotesSql;

inline const std::vector<std::string>& kRetornosSql = host::kRetornosSql;

inline const std::vector<std::string>& kInsereRetornoItemSql = host::kInsereRetornoItemSql;

// The host's return items of one return record (parameter CUSTODIA_CHEQUE_RETORNO).
inline const char* const kItensRetornoSql =
    "SELECT RI.ID_CUSTODIA_RETORNO_ITEM, RI.ID_CUSTODIA_CHEQUE_RETORNO, RI.ID_CUSTODIA_CHEQUE_ITEM "
    "FROM ORBEX_FIN.CUSTODIA_CHEQUE_RETORNO_ITEM RI "
    "WHERE RI.ID_CUSTODIA_CHEQUE_RETORNO = :CUSTODIA_CHEQUE_RETORNO "
    "ORDER BY RI.ID_CUSTODIA_RETORNO_ITEM";

// A host screen object: raw bytes with members written at their offsets, and
// the host variable that refers to it.
class HostScreen {
public:
    HostScreen() : bytes_(26000, '\x5A') { variable_ = bytes_.data(); }
    template <class T>
    void put(size_t offset, T value)
    {
        std::memcpy(bytes_.data() + offset, &value, sizeof value);
    }
    void* variable() { return &variable_; }

private:
    std::vector<char> bytes_;
    void* variable_ = nullptr;
};

// One check as the tests arrange it.
struct Cheque {
    long long sequencial = 0;
    long long item = 0;              // ID_CUSTODIA_CHEQUE_ITEM
    std::string codigoBarra;         // 30 characters as CHEQUE_PRE keeps it
    std::string valor = "0";         // SQL number literal
    std::string data = "2024-02-10"; // SQL date text or NULL
    std::string vencimento = "2024-04-15";
    std::string emitente = "NULL"; // CODIGO_CLIENTE or NULL
};

namespace L = custody::layout;

// Writes `text` as it is (no padding, no cut) from the field's first position.
inline void Overwrite(std::string& line, const L::Field& f, const std::string& text)
{
    if (line.size() < f.pos - 1 + text.size()) line.resize(f.pos - 1 + text.size(), ' ');
    line.replace(f.pos - 1, text.size(), text);
}

// A 30-character magnetic code: bank 3, agency 4, C2, clearing house 3, number 6, type, C1, account 10, C3.
inline std::string CodigoBarra(const std::string& banco, const std::string& agencia, char c2, const std::string& compe,
                               const std::string& numero, char tipo, char c1, const std::string& conta, char c3)
{
    namespace C = L::cmc7;
    std::string cb;
    Overwrite(cb, C::kBanco, banco);
    Overwrite(cb, C::kAgencia, agencia);
    Overwrite(cb, C::kC2, std::string(1, c2));
    Overwrite(cb, C::kCompensacao, compe);
    Overwrite(cb, C::kNumero, numero);
    Overwrite(cb, C::kTipo, std::string(1, tipo));
    Overwrite(cb, C::kC1, std::string(1, c1));
    Overwrite(cb, C::kConta, conta);
    Overwrite(cb, C::kC3, std::string(1, c3));
    return cb;
}

// Bank-side layout of a check line of a return file: the magnetic code at 1-53
// and the custody item key (13 characters, as given) at 132-144.
inline std::string LinhaRetorno(const std::string& codigoBarra, const std::string& chave)
{
    namespace D = L::retorno::detalhe;
    std::string l = L::BlankLine();
    for (const L::Cmc7Piece& p : L::kCmc7Pieces) L::Place(l, p.retorno, L::Take(codigoBarra, p.codigo));
    L::Place(l, D::kValor, "");
    Overwrite(l, D::kItem, chave);
    L::Place(l, D::kLinha, "2");
    return l;
}

// Header of a return file: agency at 48-51, account at 56-65, "COMPE" at 78-82 (each as given).
inline std::string CabecalhoRetorno(const std::string& agencia, const std::string& conta,
                                    const std::string& compe = "COMPE")
{
    namespace H = L::retorno::header;
    std::string l = L::BlankLine();
    L::Place(l, H::kTipo);
    Overwrite(l, H::kAgencia, agencia);
    Overwrite(l, H::kConta, conta);
    Overwrite(l, H::kCompe, compe);
    return l;
}

inline std::string TrailerRetorno()
{
    std::string l = L::BlankLine();
    L::Place(l, L::retorno::trailer::kNoves);
    return l;
}

class CustodyTest : public ::testing::Test {
protected:
    static constexpr long long kConta = 1;    // SEQUENCIAL_CONTA_CORRENTE
    static constexpr long long kLote = 815;   // ID_CUSTODIA_CHEQUE
    static constexpr long long kRetorno = 31; // ID_CUSTODIA_CHEQUE_RETORNO

    void SetUp() override
    {
        database_ = std::make_unique<orbex::test::TempDatabase>(orbex::test::TempDatabase::Content::Schema);
        data_ = database_->openDatabase("Data_Base");
        dialogs_ = std::make_unique<ui::DialogsScope>(&dialogs);
        std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::replace(name.begin(), name.end(), '/', '_'); // parameterised tests: "Name/3"
        dir = fs::temp_directory_path() / ("custody_" + std::to_string(::getpid()) + "_" + name);
        fs::remove_all(dir);
        fs::create_directories(dir);

        exec("INSERT INTO ORBEX_FIS.EMPRESA (CODIGO_EMPRESA, RAZAO_SOCIAL) VALUES (1, 'EMPRESA TESTE LTDA')");
        exec("INSERT INTO ORBEX_FIN.BANCO (CODIGO_BANCO, NOME) VALUES (237, 'BRADESCO')");
        exec("INSERT INTO ORBEX_FIN.AGENCIA (SEQUENCIAL_AGENCIA, CODIGO_BANCO, CODIGO_AGENCIA, NOME) "
             "VALUES (1, 237, 12, 'CENTRO')");
        exec("INSERT INTO ORBEX_FIN.CONTA_CORRENTE (SEQUENCIAL_CONTA_CORRENTE, SEQUENCIAL_AGENCIA, CODIGO_EMPRESA, "
             "NUMERO_CONTA, DIGITO, NOME, ATIVA, REMESSA_CUSTODIA_CHEQUE, CODIGO_EMPRESA_CUSTODIA, "
             "CODIGO_FILIAL_CUSTODIA) VALUES (1, 1, 1, 98765, '4', 'CONTA MOVIMENTO', 'S', 'S', 4321, 7)");
        exec("INSERT INTO ORBEX_FIN.CLIENTE (CODIGO_CLIENTE, RAZAO_SOCIAL, TIPO_PESSOA, CGC) "
             "VALUES (10, 'INDÚSTRIA ALFA S.A.', 'J', '12345678000190')");
        exec("INSERT INTO ORBEX_FIN.CLIENTE (CODIGO_CLIENTE, RAZAO_SOCIAL, TIPO_PESSOA, CGC) "
             "VALUES (11, 'JOSÉ DA SILVA', 'F', '12345678901')");
        exec("INSERT INTO ORBEX_FIN.CUSTODIA_CHEQUE (ID_CUSTODIA_CHEQUE, CODIGO_EMPRESA, SEQUENCIAL_CONTA_CORRENTE, "
             "DATA, SITUACAO, DATA_ENVIO) VALUES (815, 1, 1, TO_DATE('2024-03-01', 'YYYY-MM-DD'), 'P', "
             "TO_DATE('2024-03-05 14:07:09', 'YYYY-MM-DD HH24:MI:SS'))");
    }

    void TearDown() override
    {
        dialogs_.reset();
        data_.reset();
        database_.reset();
        std::error_code ec;
        fs::remove_all(dir, ec);
    }

    // Runs a statement through the engine, as the host would.
    void exec(const std::string& sql)
    {
        db::Query q;
        q.databaseName = "Data_Base";
        q.sql().add(sql);
        q.execSQL();
    }

    // Logs "Data_Base" in again (a new connection takes the environment as it is now).
    void reconnect()
    {
        data_->close();
        data_->open();
    }

    std::string scalar(const std::string& sql) const { return database_->scalar(sql); }
    // The first column of every row of a query in the system's dialect, joined with ",".
    std::string joined(const std::string& sql) const { return orbex::test::Joined(*database_, sql); }
    const orbex::test::TempDatabase& database() const { return *database_; }

    void addCheque(const Cheque& c, long long lote = kLote)
    {
        const auto date = [](const std::string& d) { return d == "NULL" ? d : "TO_DATE('" + d + "', 'YYYY-MM-DD')"; };
        exec("INSERT INTO ORBEX_FIN.CHEQUE_PRE (SEQUENCIAL_CHEQUE_PRE, CODIGO_EMPRESA, CODIGO_CLIENTE_EMITENTE, "
             "CODIGO_BARRA, VALOR, DATA, VENCIMENTO) VALUES (" +
             std::to_string(c.sequencial) + ", 1, " + c.emitente + ", '" + c.codigoBarra + "', " + c.valor + ", " +
             date(c.data) + ", " + date(c.vencimento) + ")");
        exec("INSERT INTO ORBEX_FIN.CUSTODIA_CHEQUE_ITEM (ID_CUSTODIA_CHEQUE_ITEM, ID_CUSTODIA_CHEQUE, "
             "SEQUENCIAL_CHEQUE_PRE) VALUES (" +
             std::to_string(c.item) + ", " + std::to_string(lote) + ", " + std::to_string(c.sequencial) + ")");
    }

    // The three checks of the usual batch: an issuer company, an issuer person, no registered issuer.
    std::vector<Cheque> tresCheques()
    {
        std::vector<Cheque> v(3);
        v[0] = {1,         4711,         CodigoBarra("237", "1234", '5', "018", "000123", '5', '6', "0000098765", '7'),
                "1234.56", "2024-02-10", "2024-04-15",
                "10"};
        v[1] = {2,     4712,         CodigoBarra("341", "0042", '1', "001", "654321", '2', '3', "1234567890", '9'),
                "100", "2024-02-11", "2024-05-20",
                "11"};
        v[2] = {3,      4713,         CodigoBarra("001", "3210", '8', "237", "000777", '5', '0', "0000012345", '2'),
                "0.05", "2024-02-12", "2024-06-30",
                "NULL"};
        return v;
    }

    // The host's two remittance datasets, positioned as the host leaves them.
    struct Remessa {
        db::Query lotes{"Q_MainTable"};
        db::Query itens{"Q_RemessaChequesCustodia"};
    };
    std::unique_ptr<Remessa> abreRemessa(long long lote = kLote, const std::string& situacao = "P")
    {
        auto r = std::make_unique<Remessa>();
        r->lotes.databaseName = "Data_Base";
        r->lotes.sql().assign(kLotesSql);
        r->lotes.paramByName("SITUACAO").setAsString(situacao);
        r->lotes.open();
        while (!r->lotes.eof() && r->lotes.fieldByName("ID_CUSTODIA_CHEQUE").asInteger() != lote) r->lotes.next();
        r->itens.databaseName = "Data_Base";
        r->itens.sql().assign(kItensRemessaSql);
        r->itens.paramByName("ID_CUSTODIA_CHEQUE").setAsFloat(static_cast<double>(lote));
        r->itens.open();
        return r;
    }

    // The host's two return datasets for a return record.
    struct Retorno {
        db::Query mainTable{"MainTable"};
        db::UpdateSQL update;
        db::Query itens{"Q_RetornoCustodia"};
    };
    std::unique_ptr<Retorno> abreRetorno(const std::string& arquivo, long long id = kRetorno)
    {
        if (scalar("SELECT COUNT(*) FROM ORBEX_FIN.CUSTODIA_CHEQUE_RETORNO WHERE ID_CUSTODIA_CHEQUE_RETORNO = " +
                   std::to_string(id)) == "0")
            exec("INSERT INTO ORBEX_FIN.CUSTODIA_CHEQUE_RETORNO (ID_CUSTODIA_CHEQUE_RETORNO, "
                 "SEQUENCIAL_CONTA_CORRENTE, DATA, USUARIO, CODIGO_EMPRESA, NOME_ARQUIVO) VALUES (" +
                 std::to_string(id) + ", 1, SYSDATE, USER, 1, NULL)");
        exec("UPDATE ORBEX_FIN.CUSTODIA_CHEQUE_RETORNO SET NOME_ARQUIVO = '" + arquivo +
             "' WHERE ID_CUSTODIA_CHEQUE_RETORNO = " + std::to_string(id));
        auto r = std::make_unique<Retorno>();
        r->mainTable.databaseName = "Data_Base";
        r->mainTable.sql().assign(kRetornosSql);
        r->mainTable.paramByName("EMPRESA").setAsFloat(0);
        r->mainTable.open();
        while (!r->mainTable.eof() && r->mainTable.fieldByName("ID_CUSTODIA_CHEQUE_RETORNO").asInteger() != id)
            r->mainTable.next();
        r->update.insertSQL.assign(kInsereRetornoItemSql);
        r->itens.databaseName = "Data_Base";
        r->itens.sql().add(kItensRetornoSql);
        r->itens.paramByName("CUSTODIA_CHEQUE_RETORNO").setAsFloat(static_cast<double>(id));
        r->itens.setCachedUpdates(true);
        r->itens.setUpdateObject(&r->update);
        r->itens.open();
        return r;
    }

    std::string path(const std::string& name) const { return (dir / name).string(); }

    std::string writeFile(const std::string& name, const std::string& bytes) const
    {
        std::ofstream(dir / name, std::ios::binary) << bytes;
        return path(name);
    }

    static std::string readFile(const std::string& p)
    {
        std::ifstream in(p, std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }

    // Lines joined with CR LF, the last one too.
    static std::string Crlf(const std::vector<std::string>& lines)
    {
        std::string out;
        for (const auto& l : lines) out += l + "\r\n";
        return out;
    }

    static std::string Fixture(const std::string& name)
    {
        const char* src = std::getenv("ORBEX_SOURCE_DIR");
        return readFile(std::string(src ? src : ORBEX_SOURCE_DIR) + "/tests/custody/fixtures/" + name);
    }

    // Names in the folder of the test's files.
    std::vector<std::string> files() const
    {
        std::vector<std::string> out;
        for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
        std::sort(out.begin(), out.end());
        return out;
    }

    ui::ScriptedDialogs dialogs;
    fs::path dir;

private:
    std::unique_ptr<orbex::test::TempDatabase> database_;
    std::unique_ptr<db::Database> data_;
    std::unique_ptr<ui::DialogsScope> dialogs_;
};

// Switches the statement trace on for the scope.
class Trace {
public:
    explicit Trace(const fs::path& file) : path_(file.string())
    {
        fs::remove(path_);
        ::setenv("ORBEX_SQL_TRACE", path_.c_str(), 1);
    }
    ~Trace() { ::unsetenv("ORBEX_SQL_TRACE"); }
    std::vector<db::TraceRecord> records() const { return db::ReadTrace(path_); }

private:
    std::string path_;
};

} // namespace custodytest
