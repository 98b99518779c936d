// The host's custody screens (see custody_jobs.h).
#include "host/custody_jobs.h"

#include "host/host_session.h"

#include "contracts/CustodyLayout.h"

#include "platform/base/datetime.h"
#include "platform/base/exceptions.h"
#include "platform/base/strutils.h"
#include "platform/db/database.h"
#include "platform/db/error.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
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

// ------------------------------------------------- the send's working folder

namespace fs = std::filesystem;

constexpr const char* kWorkPrefix = ".orbex-remessa-";

// A send date and time to whole seconds (as the column keeps it and the file
// writes it).
double WholeSeconds(double value)
{
    orbex::DateParts p = orbex::DecodeDateTime(value);
    p.msec = 0;
    return orbex::EncodeDateTime(p);
}

std::string Stamp(double value) // "yyyymmddhhmmss"
{
    const orbex::DateParts p = orbex::DecodeDateTime(value);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d%02d%02d%02d%02d%02d", p.year, p.month, p.day, p.hour, p.minute, p.second);
    return buf;
}

// The file a plain write of `path` writes: a symbolic link followed.
fs::path TargetOf(const std::string& path)
{
    std::error_code ec;
    if (fs::is_symlink(fs::path(path), ec)) {
        const fs::path real = fs::weakly_canonical(fs::absolute(path), ec);
        if (!ec) return real;
    }
    return fs::path(path);
}

fs::path FolderOf(const fs::path& target) { return target.has_parent_path() ? target.parent_path() : fs::path("."); }

// The file's data on disk (whoever wrote it).
void SyncFile(const fs::path& file, const std::string& path)
{
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 || ::fsync(fd) != 0) {
        const int err = errno;
        if (fd >= 0) ::close(fd);
        throw orbex::EInOutError("Cannot write file \"" + path + "\": " + std::strerror(err));
    }
    ::close(fd);
}

void SyncFolder(const fs::path& folder)
{
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    (void)::fsync(fd);
    ::close(fd);
}

[[noreturn]] void FailCreate(const std::string& path, int err)
{
    throw orbex::EInOutError("Cannot create file \"" + path + "\": " + std::strerror(err));
}

// Test hook: ORBEX_HOST_STOP_AT=<moment> stops the process (SIGSTOP) at that
// moment of a send or an import, for tests that kill it there or let another
// run meet it.
void StopAt(const char* moment)
{
    const char* at = std::getenv("ORBEX_HOST_STOP_AT");
    if (at && std::strcmp(at, moment) == 0) ::raise(SIGSTOP);
}

// An exclusive lock on a working folder, held while a send or a finishing run
// uses it; released by the system when the process dies.
class FolderLock {
public:
    // Takes the lock of `folder` without waiting; held() is false when another
    // process holds it or the folder is gone.
    explicit FolderLock(const fs::path& folder)
    {
        fd_ = ::open((folder / ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd_ >= 0 && ::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }
    ~FolderLock()
    {
        if (fd_ >= 0) ::close(fd_);
    }
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;
    bool held() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

// The working folder of one send: created and locked under a name of its own,
// then given its batch's name in one rename, so that a folder under that
// name is always locked while its send runs. Removed when the send gives up;
// kept (for the next run to finish) once the batch is committed as sent.
class WorkFolder {
public:
    WorkFolder(const fs::path& folder, long long batch, double sentAt, const std::string& name, const std::string& path)
        : dir_(folder / (kWorkPrefix + std::to_string(batch) + "-" + Stamp(sentAt))), file_(dir_ / name)
    {
        static unsigned counter = 0;
        const fs::path building =
            folder / (std::string(kWorkPrefix) + "new-" + std::to_string(::getpid()) + "-" + std::to_string(++counter));
        if (::mkdir(building.c_str(), 0700) != 0) FailCreate(path, errno);
        lock_ = std::make_unique<FolderLock>(building);
        if (!lock_->held() || ::rename(building.c_str(), dir_.c_str()) != 0) {
            const int err = lock_->held() ? errno : EAGAIN;
            lock_.reset();
            std::error_code ec;
            fs::remove_all(building, ec);
            if (err == EEXIST || err == ENOTEMPTY)
                throw std::runtime_error("another send of this batch is under way in " + folder.string());
            FailCreate(path, err);
        }
    }
    ~WorkFolder()
    {
        if (!keep_) remove();
    }
    WorkFolder(const WorkFolder&) = delete;
    WorkFolder& operator=(const WorkFolder&) = delete;

    const fs::path& file() const { return file_; }
    void keep() { keep_ = true; }
    // Removes the folder and what is left in it.
    void remove()
    {
        std::error_code ec;
        fs::remove_all(dir_, ec);
        lock_.reset();
        keep_ = true;
    }

private:
    fs::path dir_;
    fs::path file_;
    std::unique_ptr<FolderLock> lock_;
    bool keep_ = false;
};

// A working folder's name read back: its batch and send time.
bool ParseWorkName(const std::string& name, long long& batch, std::string& stamp)
{
    const std::string prefix = kWorkPrefix;
    if (name.compare(0, prefix.size(), prefix) != 0) return false;
    const std::string rest = name.substr(prefix.size());
    const size_t dash = rest.find('-');
    if (dash == 0 || dash == std::string::npos || dash > 18) return false;
    const std::string id = rest.substr(0, dash);
    stamp = rest.substr(dash + 1);
    if (id.find_first_not_of("0123456789") != std::string::npos || stamp.size() != 14 ||
        stamp.find_first_not_of("0123456789") != std::string::npos)
        return false;
    batch = std::stoll(id);
    return true;
}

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
    sentAt = WholeSeconds(sentAt);

    // Only a regular file is replaced: a folder, a device, a FIFO or a socket
    // at the target is refused and left alone, as is a file we could not
    // overwrite. A file already in place keeps its permissions.
    const fs::path target = TargetOf(path);
    struct stat existing {};
    const bool exists = ::stat(target.c_str(), &existing) == 0;
    if (exists && S_ISDIR(existing.st_mode)) FailCreate(path, EISDIR);
    if (exists && !S_ISREG(existing.st_mode))
        throw orbex::EInOutError("Cannot create file \"" + path + "\": not a regular file");
    if (exists && ::access(target.c_str(), W_OK) != 0) FailCreate(path, errno);

    mainTable_.edit();
    mainTable_.fieldByName("DATA_ENVIO").setAsDateTime(sentAt);
    mainTable_.post();

    try {
        // The batch is recorded as sent first, and only if it is still in the
        // state the user chose it in: a second run for the same batch (or one
        // racing this one) finds nothing to update and writes no file. The
        // file is written whole into the working folder, then the record is
        // committed naming it, and only then is the file put in place.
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
        StopAt("recorded");

        WorkFolder work(FolderOf(target), result.batch, sentAt, FileNameOf(path), path);

        cheques_.close();
        cheques_.paramByName("ID_CUSTODIA_CHEQUE").setAsFloat(static_cast<double>(result.batch));
        cheques_.open();

        path_ = work.file().string();
        screen_->Q_MainTable = &mainTable_;
        screen_->Q_RemessaChequesCustodia = &cheques_;
        screen_->remessaPath = path_.c_str();
        orbex_remessa_screen* screenVar = screen_.get();
        session_.plugin().ex_remessa_custodia_cheque_bradesco(&screenVar);
        if (exists) (void)::chmod(work.file().c_str(), existing.st_mode & 07777);
        // The whole file on disk, and its name in the working folder, before
        // the batch is committed as sent with it.
        SyncFile(work.file(), path);
        SyncFolder(work.file().parent_path());

        // The count is a column of every check row: the row the plug-in left
        // current tells it, without reading the checks again.
        const db::Field& quantidade = cheques_.fieldByName("QTDE_REGISTROS");
        result.checks = quantidade.isNull() ? 0 : static_cast<int>(quantidade.asInteger());
        result.total = std::round(mainTable_.fieldByName("VALOR_TOTAL").asFloat() * 100.0) / 100.0;

        StopAt("written");
        transaction.commit(); // a failure leaves the batch as it was: the working folder goes
        work.keep();
        StopAt("committed");
        if (::rename(work.file().c_str(), target.c_str()) != 0) {
            const int err = errno;
            throw std::runtime_error("custody batch " + std::to_string(result.batch) +
                                     " is recorded as sent, but its file could not be put in place at " + path +
                                     " (" + std::strerror(err) + "); the next send to that folder puts it there");
        }
        SyncFolder(FolderOf(target));
        StopAt("placed");
        work.remove();
    } catch (...) {
        mainTable_.cancelUpdates();
        throw;
    }
    mainTable_.commitUpdates();
    return result;
}

std::vector<RemessaScreen::Interrupted> RemessaScreen::finishInterrupted(const std::string& path)
{
    std::vector<Interrupted> done;
    const fs::path folder = FolderOf(TargetOf(path));
    std::error_code ec;
    std::vector<fs::path> found;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        if (it->path().filename().string().rfind(kWorkPrefix, 0) == 0) found.push_back(it->path());
    std::sort(found.begin(), found.end());
    for (const fs::path& dir : found) {
        const std::string name = dir.filename().string();
        long long batch = 0;
        std::string stamp;
        const bool named = ParseWorkName(name, batch, stamp);
        FolderLock lock(dir);
        if (!lock.held()) continue; // a send under way, or gone meanwhile
        // The file the send was writing: the one entry that is neither the
        // lock nor a writer's own working file.
        fs::path file;
        for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
            const std::string n = it->path().filename().string();
            if (!n.empty() && n[0] != '.' && it->is_regular_file()) file = it->path();
        }
        bool completed = false;
        if (named && !file.empty()) {
            db::Query q;
            OnHost(q, "Q_LoteInterrompido");
            q.sql().setText("SELECT SITUACAO, ARQUIVO, DATA_ENVIO FROM ORBEX_FIN.CUSTODIA_CHEQUE "
                            "WHERE ID_CUSTODIA_CHEQUE = :ID");
            q.paramByName("ID").setAsFloat(static_cast<double>(batch));
            q.open();
            // Recorded as sent with this file at this time: the commit happened
            // and only the rename is missing.
            completed = !q.isEmpty() && q.fieldByName("SITUACAO").asString() == kLoteEnviado &&
                        q.fieldByName("ARQUIVO").asString() == file.filename().string() &&
                        !q.fieldByName("DATA_ENVIO").isNull() &&
                        Stamp(q.fieldByName("DATA_ENVIO").asDateTime()) == stamp;
            q.close();
        }
        const fs::path target = folder / file.filename();
        if (completed) {
            if (::rename(file.c_str(), target.c_str()) != 0) {
                const int err = errno;
                throw std::runtime_error("custody batch " + std::to_string(batch) + " is recorded as sent, but its file " +
                                         file.string() + " could not be put in place at " + target.string() + " (" +
                                         std::strerror(err) + ")");
            }
            SyncFolder(folder);
        }
        fs::remove_all(dir, ec);
        SyncFolder(folder);
        if (named && !file.empty()) done.push_back({batch, target.string(), completed});
    }
    return done;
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

long long RetornoScreen::newRecord(long long conta, long long fixedId)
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

    long long id = fixedId;
    if (id == 0) {
        q.sql().setText("SELECT ORBEX_FIN.SQ_CUSTODIA_CHEQUE_RETORNO.NEXTVAL SEQUENCIAL FROM DUAL");
        q.open();
        id = q.fieldByName("SEQUENCIAL").asInteger();
        q.close();
    }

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

void RetornoScreen::lockAccount(long long id, long long conta)
{
    // Imports for one current account run one after the other: a second one
    // waits here until the first is committed, then reads the items as they
    // are and is refused as it would be had it come later. Nothing changes.
    db::Query q;
    OnHost(q, "UpdBloqueiaConta");
    q.sql().add("UPDATE ORBEX_FIN.CONTA_CORRENTE");
    q.sql().add("   SET SEQUENCIAL_CONTA_CORRENTE = SEQUENCIAL_CONTA_CORRENTE");
    if (id != 0) {
        q.sql().add(" WHERE SEQUENCIAL_CONTA_CORRENTE = (SELECT SEQUENCIAL_CONTA_CORRENTE");
        q.sql().add("                                      FROM ORBEX_FIN.CUSTODIA_CHEQUE_RETORNO");
        q.sql().add("                                     WHERE ID_CUSTODIA_CHEQUE_RETORNO = :ID)");
        q.paramByName("ID").setAsFloat(static_cast<double>(id));
    } else {
        q.sql().add(" WHERE SEQUENCIAL_CONTA_CORRENTE = :CONTA");
        q.paramByName("CONTA").setAsFloat(static_cast<double>(conta));
    }
    q.execSQL();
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
    lockAccount(id, conta);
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

    StopAt("imported");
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
