// The host's custody screens (see custody_jobs.h).
#include "host/custody_jobs.h"

#include "host/host_session.h"

#include "custody/CustodyLayout.h"

#include "platform/base/datetime.h"
#include "platform/base/strutils.h"
#include "platform/db/database.h"
#include "platform/db/error.h"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <vector>

#include "host/custody_queries.h"

namespace host {

namespace {

// The return items of one return record (parameter CUSTODIA_CHEQUE_RETORNO):
// the stored items ("Ok" when the bank took the check, empty when not yet
// answered), then the rejected checks of the same batches (return columns 0).
const char* const kItensRetornoSql[] = {
    "SELECT /*PRG #8799*/",
    "       RI.ID_CUSTODIA_RETORNO_ITEM,",
    "       RI.ID_CUSTODIA_CHEQUE_RETORNO,",
    "       RI.ID_CUSTODIA_CHEQUE_ITEM,",
    "       CP.CODIGO_BANCO,",
    "       CP.CODIGO_AGENCIA,",
    "       CP.NUMERO_CONTA,",
    "       CP.NUMERO_CHEQUE,",
    "       CP.VALOR,",
    "       CP.VENCIMENTO,",
    "       DECODE(CI.RETORNO,'O','Ok',NULL) SITUACAO",
    "  FROM ORBEX_FIN.CUSTODIA_CHEQUE_RETORNO_ITEM RI,",
    "       ORBEX_FIN.CUSTODIA_CHEQUE_ITEM CI,",
    "       ORBEX_FIN.CHEQUE_PRE CP",
    " WHERE CI.ID_CUSTODIA_CHEQUE_ITEM    = RI.ID_CUSTODIA_CHEQUE_ITEM",
    "   AND CP.SEQUENCIAL_CHEQUE_PRE      = CI.SEQUENCIAL_CHEQUE_PRE",
    "   AND RI.ID_CUSTODIA_CHEQUE_RETORNO = :CUSTODIA_CHEQUE_RETORNO",
    "   AND NVL(CI.RETORNO,'O')           = 'O'",
    "UNION ALL",
    "SELECT 0 ID_CUSTODIA_RETORNO_ITEM,",
    "       0 ID_CUSTODIA_CHEQUE_RETORNO,",
    "       CI.ID_CUSTODIA_CHEQUE_ITEM,",
    "       CP.CODIGO_BANCO,",
    "       CP.CODIGO_AGENCIA,",
    "       CP.NUMERO_CONTA,",
    "       CP.NUMERO_CHEQUE,",
    "       CP.VALOR,",
    "       CP.VENCIMENTO,",
    "       'Rejeitado' SITUACAO",
    "  FROM ORBEX_FIN.CUSTODIA_CHEQUE_ITEM CI,",
    "       ORBEX_FIN.CHEQUE_PRE CP",
    " WHERE CP.SEQUENCIAL_CHEQUE_PRE = CI.SEQUENCIAL_CHEQUE_PRE",
    "   AND CI.RETORNO               = 'R'",
    "   AND CI.ID_CUSTODIA_CHEQUE IN (SELECT CI2.ID_CUSTODIA_CHEQUE",
    "                                   FROM ORBEX_FIN.CUSTODIA_CHEQUE_RETORNO_ITEM RI2,",
    "                                        ORBEX_FIN.CUSTODIA_CHEQUE_ITEM CI2",
    "                                  WHERE CI2.ID_CUSTODIA_CHEQUE_ITEM    = RI2.ID_CUSTODIA_CHEQUE_ITEM",
    "                                    AND RI2.ID_CUSTODIA_CHEQUE_RETORNO = :CUSTODIA_CHEQUE_RETORNO)",
};

template <size_t N>
void SetLines(db::Query& q, const char* const (&lines)[N])
{
    q.sql().assign(std::vector<std::string>(std::begin(lines), std::end(lines)));
}

void SetLines(db::Query& q, const std::vector<std::string>& lines) { q.sql().assign(lines); }

void SetLines(orbex::StringList& list, const std::vector<std::string>& lines) { list.assign(lines); }

// A query on the host's own connection.
void OnHost(db::Query& q, const char* name)
{
    q.name = name;
    q.databaseName = HostSession::kAlias;
}

bool LocateRow(db::Query& q, const char* field, long long id)
{
    if (!q.active()) return false;
    for (q.first(); !q.eof(); q.next())
        if (q.fieldByName(field).asInteger() == id) return true;
    return false;
}

// Rolls the host's transaction back unless it was committed.
class Transaction {
public:
    explicit Transaction(db::Database& database) : database_(database) { database_.startTransaction(); }
    ~Transaction()
    {
        if (!done_) {
            try {
                database_.rollback();
            } catch (...) {}
        }
    }
    void commit()
    {
        database_.commit();
        done_ = true;
    }

private:
    db::Database& database_;
    bool done_ = false;
};

std::string FileNameOf(const std::string& path) { return std::filesystem::path(path).filename().string(); }

} // namespace

// ---------------------------------------------------------------- remittance

RemessaScreen::RemessaScreen(HostSession& session)
    : session_(session), screen_(std::make_unique<orbex_remessa_screen>())
{
    OnHost(mainTable_, "Q_MainTable");
    SetLines(mainTable_, kLotesSql);
    OnHost(cheques_, "Q_RemessaChequesCustodia");
    SetLines(cheques_, kChequesSql);
}

RemessaScreen::~RemessaScreen()
{
    try {
        cheques_.close();
        mainTable_.close();
    } catch (...) {}
}

void RemessaScreen::openBatches(const std::string& situacao)
{
    cheques_.close();
    mainTable_.close();
    // DATA_ENVIO is set in memory before the plug-in is called: the batch
    // list keeps that edit in its cache and never writes it.
    mainTable_.setCachedUpdates(true);
    mainTable_.paramByName("SITUACAO").setAsString(situacao);
    mainTable_.open();
}

bool RemessaScreen::locate(long long id) { return LocateRow(mainTable_, "ID_CUSTODIA_CHEQUE", id); }

RemessaScreen::Result RemessaScreen::send(const std::string& path, double sentAt, bool resend)
{
    if (!mainTable_.active() || mainTable_.isEmpty()) throw std::runtime_error("no batch selected");
    Result result;
    result.batch = mainTable_.fieldByName("ID_CUSTODIA_CHEQUE").asInteger();
    result.path = path;

    mainTable_.edit();
    mainTable_.fieldByName("DATA_ENVIO").setAsDateTime(sentAt);
    mainTable_.post();

    try {
        // The batch is recorded as sent first, and only if it is still in the
        // state the user chose it in: a second run for the same batch (or one
        // racing this one) finds nothing to update and writes no file. The
        // record is committed only once the file is in place, so either both
        // happen or neither does.
        Transaction transaction(session_.database());
        db::Query upd;
        OnHost(upd, "UpdCustodiaCheque");
        upd.sql().add("UPDATE ORBEX_FIN.CUSTODIA_CHEQUE");
        upd.sql().add("   SET SITUACAO      = :SITUACAO,");
        upd.sql().add("       DATA_ENVIO    = :DATA_ENVIO,");
        upd.sql().add("       USUARIO_ENVIO = :USUARIO_ENVIO,");
        upd.sql().add("       ARQUIVO       = :ARQUIVO");
        upd.sql().add(" WHERE ID_CUSTODIA_CHEQUE = :ID_CUSTODIA_CHEQUE");
        upd.sql().add("   AND SITUACAO           = :SITUACAO_ATUAL");
        upd.paramByName("SITUACAO").setAsString(kLoteEnviado);
        upd.paramByName("DATA_ENVIO").setAsDateTime(sentAt);
        upd.paramByName("USUARIO_ENVIO").setAsString(session_.user());
        upd.paramByName("ARQUIVO").setAsString(FileNameOf(path));
        upd.paramByName("ID_CUSTODIA_CHEQUE").setAsFloat(static_cast<double>(result.batch));
        upd.paramByName("SITUACAO_ATUAL").setAsString(resend ? kLoteEnviado : kLotePendente);
        upd.execSQL();
        if (upd.rowsAffected() != 1)
            throw BatchNotSendable(
                "custody batch " + std::to_string(result.batch) +
                (resend ? " has not been sent yet" : " was already sent (use --resend to send it again)"));

        cheques_.close();
        cheques_.paramByName("ID_CUSTODIA_CHEQUE").setAsFloat(static_cast<double>(result.batch));
        cheques_.open();

        path_ = path;
        screen_->Q_MainTable = &mainTable_;
        screen_->Q_RemessaChequesCustodia = &cheques_;
        screen_->remessaPath = path_.c_str();
        orbex_remessa_screen* screenVar = screen_.get();
        session_.plugin().ex_remessa_custodia_cheque_bradesco(&screenVar);

        for (cheques_.first(); !cheques_.eof(); cheques_.next()) ++result.checks;
        result.total = std::round(mainTable_.fieldByName("VALOR_TOTAL").asFloat() * 100.0) / 100.0;

        try {
            transaction.commit();
        } catch (...) {
            // The batch stays pending: the file that says otherwise goes.
            std::error_code ec;
            const std::filesystem::path written = std::filesystem::canonical(path, ec);
            std::filesystem::remove(ec ? std::filesystem::path(path) : written, ec);
            throw;
        }
    } catch (...) {
        mainTable_.cancelUpdates();
        throw;
    }
    mainTable_.commitUpdates();
    return result;
}

// ---------------------------------------------------------------- return

RetornoScreen::RetornoScreen(HostSession& session)
    : session_(session), screen_(std::make_unique<orbex_retorno_screen>())
{
    OnHost(mainTable_, "MainTable");
    SetLines(mainTable_, kRetornosSql);
    OnHost(retorno_, "Q_RetornoCustodia");
    SetLines(retorno_, kItensRetornoSql);
    SetLines(update_.insertSQL, kInsereRetornoItemSql);
}

RetornoScreen::~RetornoScreen()
{
    try {
        retorno_.close();
        mainTable_.close();
    } catch (...) {}
}

void RetornoScreen::openList(long long empresa)
{
    retorno_.close();
    mainTable_.close();
    mainTable_.setCachedUpdates(true);
    mainTable_.paramByName("EMPRESA").setAsFloat(static_cast<double>(empresa));
    mainTable_.open();
}

bool RetornoScreen::locate(long long id) { return LocateRow(mainTable_, "ID_CUSTODIA_CHEQUE_RETORNO", id); }

long long RetornoScreen::newRecord(long long conta)
{
    db::Query q;
    OnHost(q, "Q_ContaCorrente");
    q.sql().setText("SELECT NVL(CODIGO_EMPRESA, :EMPRESA) CODIGO_EMPRESA FROM ORBEX_FIN.CONTA_CORRENTE "
                    "WHERE SEQUENCIAL_CONTA_CORRENTE = :CONTA");
    q.paramByName("EMPRESA").setAsInteger(session_.company());
    q.paramByName("CONTA").setAsFloat(static_cast<double>(conta));
    q.open();
    if (q.isEmpty()) throw std::runtime_error("current account " + std::to_string(conta) + " does not exist");
    const double empresa = q.fieldByName("CODIGO_EMPRESA").asFloat();
    q.close();

    q.sql().setText("SELECT ORBEX_FIN.SQ_CUSTODIA_CHEQUE_RETORNO.NEXTVAL SEQUENCIAL FROM DUAL");
    q.open();
    const long long id = q.fieldByName("SEQUENCIAL").asInteger();
    q.close();

    q.sql().setText("INSERT INTO ORBEX_FIN.CUSTODIA_CHEQUE_RETORNO "
                    "(ID_CUSTODIA_CHEQUE_RETORNO, SEQUENCIAL_CONTA_CORRENTE, DATA, USUARIO, CODIGO_EMPRESA) "
                    "VALUES (:ID, :CONTA, SYSDATE, :USUARIO, :EMPRESA)");
    q.paramByName("ID").setAsFloat(static_cast<double>(id));
    q.paramByName("CONTA").setAsFloat(static_cast<double>(conta));
    q.paramByName("USUARIO").setAsString(session_.user());
    q.paramByName("EMPRESA").setAsFloat(empresa);
    q.execSQL();
    return id;
}

void RetornoScreen::openItems(long long id)
{
    retorno_.close();
    retorno_.setCachedUpdates(true);
    retorno_.setUpdateObject(&update_);
    retorno_.paramByName("CUSTODIA_CHEQUE_RETORNO").setAsFloat(static_cast<double>(id));
    retorno_.open();
}

RetornoScreen::Result RetornoScreen::import(long long id, long long conta, const std::string& file)
{
    // The file is checked before the database is locked: one that cannot be
    // read, or that is no regular file (a FIFO would wait for a writer while
    // every other writer of the database waits for us), stops here.
    {
        const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        struct stat st {};
        const bool regular = fd >= 0 && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
        const int err = errno;
        if (fd >= 0) ::close(fd);
        if (fd < 0) throw std::runtime_error("cannot open " + file + ": " + std::strerror(err));
        if (!regular) throw std::runtime_error("cannot open " + file + ": not a regular file");
    }
    Result result;
    Transaction transaction(session_.database());
    result.retorno = id != 0 ? id : newRecord(conta);

    openList(0);
    if (!locate(result.retorno))
        throw std::runtime_error("return record " + std::to_string(result.retorno) + " does not exist");

    mainTable_.edit();
    mainTable_.fieldByName("NOME_ARQUIVO").setAsString(file);

    openItems(result.retorno);
    int before = 0;
    for (retorno_.first(); !retorno_.eof(); retorno_.next())
        if (retorno_.fieldByName("ID_CUSTODIA_RETORNO_ITEM").asFloat() != 0) ++before;

    screen_->MainTable = &mainTable_;
    screen_->Q_RetornoCustodia = &retorno_;
    orbex_retorno_screen* screenVar = screen_.get();
    try {
        session_.plugin().ex_retorno_custodia_cheque_bradesco(&screenVar);
    } catch (...) {
        // A refusal has discarded the cache itself; anything else leaves it.
        retorno_.cancelUpdates();
        if (mainTable_.state() != db::DataSetState::Browse) mainTable_.cancel();
        mainTable_.cancelUpdates();
        throw; // the transaction rolls back
    }

    // The items are applied: the record keeps its file name, then commit.
    if (mainTable_.state() != db::DataSetState::Browse) mainTable_.post();
    db::Query upd;
    OnHost(upd, "UpdCustodiaChequeRetorno");
    upd.sql().setText("UPDATE ORBEX_FIN.CUSTODIA_CHEQUE_RETORNO SET NOME_ARQUIVO = :NOME_ARQUIVO "
                      "WHERE ID_CUSTODIA_CHEQUE_RETORNO = :ID");
    upd.paramByName("NOME_ARQUIVO").setAsString(file);
    upd.paramByName("ID").setAsFloat(static_cast<double>(result.retorno));
    upd.execSQL();

    db::Query count;
    OnHost(count, "Q_Quantidade");
    count.sql().setText("SELECT COUNT(1) QUANTIDADE FROM ORBEX_FIN.CUSTODIA_CHEQUE_RETORNO_ITEM "
                        "WHERE ID_CUSTODIA_CHEQUE_RETORNO = :ID");
    count.paramByName("ID").setAsFloat(static_cast<double>(result.retorno));
    count.open();
    result.items = static_cast<int>(count.fieldByName("QUANTIDADE").asInteger()) - before;
    count.close();

    transaction.commit();
    retorno_.commitUpdates();
    mainTable_.commitUpdates();
    return result;
}

// ---------------------------------------------------------------- the bank

int WriteBankReturn(const std::string& remittance, const std::string& out, int withoutKeys)
{
    namespace L = custody::layout;
    namespace MH = L::remessa::header;
    namespace MD = L::remessa::detalhe;
    namespace RH = L::retorno::header;
    namespace RD = L::retorno::detalhe;
    namespace RT = L::retorno::trailer;

    std::ifstream in(remittance, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + remittance);
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    if (lines.empty() || L::Take(lines[0], MH::kTipo) != MH::kTipo.fixed ||
        L::Take(lines[0], MH::kServico) != MH::kServico.fixed)
        throw std::runtime_error(remittance + " is not a custody remittance");

    std::vector<std::string> body;
    // Header: the remittance's date, its agency (last four digits) and
    // account (last ten digits), "COMPE".
    std::string header = L::BlankLine();
    for (const L::Field& f : {RH::kTipo, RH::kRetorno, RH::kCompe, RH::kLinha}) L::Place(header, f);
    L::Place(header, RH::kData, L::Take(lines[0], MH::kData));
    L::Place(header, RH::kAgencia, orbex::Trim(std::string(L::Take(lines[0], MH::kAgencia))));
    L::Place(header, RH::kConta, orbex::Trim(std::string(L::Take(lines[0], MH::kConta))));
    body.push_back(header);

    std::vector<const std::string*> details;
    for (const std::string& l : lines)
        if (L::Take(l, MD::kTipo) == MD::kTipo.fixed) details.push_back(&l);
    const size_t keyless = withoutKeys > 0 ? static_cast<size_t>(withoutKeys) : 0;
    for (size_t i = 0; i < details.size(); ++i) {
        const std::string& d = *details[i];
        std::string r = L::BlankLine();
        // The magnetic code as the bank lays it out, the amount and the due date.
        for (const L::Cmc7Piece& p : L::kCmc7Pieces) L::Place(r, p.retorno, L::Take(d, p.remessa));
        L::Place(r, RD::kValor, L::Take(d, MD::kValor));
        L::Place(r, RD::kVencimento, L::Take(d, MD::kVencimento));
        if (i + keyless < details.size()) L::Place(r, RD::kItem, L::Take(d, MD::kItem));
        L::Place(r, RD::kLinha, std::to_string(i + 2));
        body.push_back(r);
    }
    std::string trailer = L::BlankLine();
    L::Place(trailer, RT::kNoves);
    L::Place(trailer, RT::kLinhas, std::to_string(details.size() + 2));
    body.push_back(trailer);

    // Written beside the target and put in place whole; the working file is
    // removed when anything fails.
    const std::string tmp = out + ".tmp";
    try {
        {
            std::ofstream o(tmp, std::ios::binary | std::ios::trunc);
            if (!o) throw std::runtime_error("cannot write " + out);
            for (const std::string& l : body) o << l << "\r\n";
            o.flush();
            if (!o) throw std::runtime_error("cannot write " + out);
            o.close();
            if (!o) throw std::runtime_error("cannot write " + out);
        }
        std::filesystem::rename(tmp, out);
    } catch (...) {
        std::error_code ec;
        std::filesystem::remove(tmp, ec);
        throw;
    }
    return static_cast<int>(details.size());
}

} // namespace host
