// The preview of a return import (RetornoScreen::preview, see custody_jobs.h):
// the plug-in's own import runs on the file with a job watcher that asks for
// a preview, inside a transaction that is rolled back whatever happens, so
// that the verdict is the one the import would give and nothing stays.
#include "host/custody_jobs.h"

#include "host/host_session.h"

#include "platform/base/exceptions.h"
#include "platform/base/job_watch.h"
#include "platform/db/database.h"
#include "platform/ui/dialogs.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <stdexcept>

namespace host {

namespace {

// Hears what the plug-in's import tells and passes the progress on.
class PreviewWatch : public orbex::JobWatch {
public:
    PreviewWatch(RetornoScreen::Preview& out, orbex::JobWatch* progress) : out_(out), progress_(progress) {}

    long long step() const override { return progress_ ? progress_->step() : 1LL << 40; }
    void progress(long long done) override
    {
        if (progress_) progress_->progress(done);
    }
    bool preview() const override { return true; }
    void matched(long long, bool byKey, long long) override { ++(byKey ? out_.byKey : out_.byCode); }
    void finished(bool refused, const std::string& text, long long line) override
    {
        finished_ = true;
        out_.lines = line;
        out_.refused = refused;
        if (refused) {
            out_.refusal = text;
            out_.refusalLine = line;
        }
    }
    bool heardVerdict() const { return finished_; }

private:
    RetornoScreen::Preview& out_;
    orbex::JobWatch* progress_;
    bool finished_ = false;
};

// Keeps the plug-in's messages instead of showing them: the preview reports
// the verdict itself.
class KeptMessages : public ui::DialogService {
public:
    std::string last;
    ui::ModalResult messageBox(const std::string& text, ui::MsgKind, ui::MsgButtons buttons,
                               const std::string& = {}) override
    {
        last = text;
        return buttons == ui::MsgButtons::YesNo || buttons == ui::MsgButtons::YesNoCancel ? ui::ModalResult::Yes
                                                                                           : ui::ModalResult::OK;
    }
    std::string inputBox(const std::string&, const std::string&, const std::string& d) override { return d; }
    bool openFile(const ui::FileDialogRequest&, std::string&) override { return false; }
    bool saveFile(const ui::FileDialogRequest&, std::string&) override { return false; }
    void setClipboardText(const std::string&) override {}
    std::string clipboardText() override { return {}; }
};

// Rolled back on every way out.
class RolledBack {
public:
    explicit RolledBack(db::Database& database) : database_(database) { database_.startTransaction(); }
    ~RolledBack()
    {
        try {
            database_.rollback();
        } catch (...) {}
    }
    RolledBack(const RolledBack&) = delete;
    RolledBack& operator=(const RolledBack&) = delete;

private:
    db::Database& database_;
};

void RequireRegularFile(const std::string& file)
{
    const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    struct stat st {};
    const bool regular = fd >= 0 && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    const int err = errno;
    if (fd >= 0) ::close(fd);
    if (fd < 0) throw std::runtime_error("cannot open " + file + ": " + std::strerror(err));
    if (!regular) throw std::runtime_error("cannot open " + file + ": not a regular file");
}

// The key of the return record a preview of a new record uses: no real
// record has it, and it takes no value from the records' sequence.
constexpr long long kRegistroPrevia = -1;

// The batches of the items the preview stored (keys below zero), with their
// number of checks and amount.
const char* const kLotesPrevia =
    "SELECT CI.ID_CUSTODIA_CHEQUE, COUNT(1) QUANTIDADE, SUM(CP.VALOR) VALOR "
    "FROM ORBEX_FIN.CUSTODIA_CHEQUE_RETORNO_ITEM RI, ORBEX_FIN.CUSTODIA_CHEQUE_ITEM CI, ORBEX_FIN.CHEQUE_PRE CP "
    "WHERE RI.ID_CUSTODIA_CHEQUE_RETORNO = :ID AND RI.ID_CUSTODIA_RETORNO_ITEM < 0 "
    "AND CI.ID_CUSTODIA_CHEQUE_ITEM = RI.ID_CUSTODIA_CHEQUE_ITEM "
    "AND CP.SEQUENCIAL_CHEQUE_PRE = CI.SEQUENCIAL_CHEQUE_PRE "
    "GROUP BY CI.ID_CUSTODIA_CHEQUE ORDER BY CI.ID_CUSTODIA_CHEQUE";

} // namespace

RetornoScreen::Preview RetornoScreen::preview(long long id, long long conta, const std::string& file,
                                              orbex::JobWatch* progress)
{
    RequireRegularFile(file);
    Preview result;
    {
        RolledBack transaction(session_.database());
        if (id == 0) newRecord(conta, kRegistroPrevia);
        result.retorno = id != 0 ? id : kRegistroPrevia;

        openList(0);
        if (!locate(result.retorno))
            throw std::runtime_error("return record " + std::to_string(result.retorno) + " does not exist");
        mainTable_.edit();
        mainTable_.fieldByName("NOME_ARQUIVO").setAsString(file);
        openItems(result.retorno);

        auto discard = [this] {
            if (retorno_.active()) retorno_.cancelUpdates();
            retorno_.close();
            if (mainTable_.state() != db::DataSetState::Browse) mainTable_.cancel();
            mainTable_.cancelUpdates();
        };

        PreviewWatch watch(result, progress);
        KeptMessages messages;
        screen_->MainTable = &mainTable_;
        screen_->Q_RetornoCustodia = &retorno_;
        orbex_retorno_screen* screenVar = screen_.get();
        try {
            orbex::JobWatchScope watching(&watch);
            ui::DialogsScope quiet(&messages);
            session_.plugin().ex_retorno_custodia_cheque_bradesco(&screenVar);
        } catch (const orbex::EAbort&) {
            // Refused: the verdict came through the watcher; a refusal of
            // another kind only left its message.
            if (!watch.heardVerdict() || !result.refused) {
                result.refused = true;
                result.refusal = messages.last;
            }
        } catch (...) {
            discard();
            throw;
        }

        if (!result.refused) {
            db::Query q;
            q.name = "Q_LotesPrevia";
            q.databaseName = HostSession::kAlias;
            q.sql().setText(kLotesPrevia);
            q.paramByName("ID").setAsFloat(static_cast<double>(result.retorno));
            q.open();
            for (; !q.eof(); q.next())
                result.batches.push_back({q.fieldByName("ID_CUSTODIA_CHEQUE").asInteger(),
                                          static_cast<int>(q.fieldByName("QUANTIDADE").asInteger()),
                                          q.fieldByName("VALOR").asFloat()});
            q.close();
        }
        discard();
    }
    // The list shows what is stored, without the preview's edit.
    openList(0);
    return result;
}

} // namespace host
