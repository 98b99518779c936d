// The host's two custody screens without their windows: the screen objects
// the plug-in reads (laid out as orbexfin.h fixes them), the host's queries,
// and the steps around the calls of the custody entry points. The command
// line (remessa, retorno) and the main window share them.
#pragma once

#include "contracts/orbexfin.h"
#include "platform/db/dataset.h"

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace orbex {
class JobWatch;
}

namespace host {

class HostSession;

// Batch situations.
inline constexpr const char* kLotePendente = "P";
inline constexpr const char* kLoteEnviado = "E";

// A batch that is not in the state the send expects (already sent, or not
// yet sent for a resend).
class BatchNotSendable : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The remittance screen: the batch list (Q_MainTable, parameter SITUACAO),
// the checks of the current batch (Q_RemessaChequesCustodia) and the path.
class RemessaScreen {
public:
    explicit RemessaScreen(HostSession& session);
    ~RemessaScreen();
    RemessaScreen(const RemessaScreen&) = delete;
    RemessaScreen& operator=(const RemessaScreen&) = delete;

    db::Query& batches() { return mainTable_; }
    db::Query& checks() { return cheques_; }

    // Opens the batch list for a situation ("P" or "E").
    void openBatches(const std::string& situacao);
    // Makes batch `id` current; false when the list does not hold it.
    bool locate(long long id);

    struct Result {
        long long batch = 0;
        std::string path;
        int checks = 0;
        double total = 0; // in currency units
    };
    // Sends the current batch, in this order: DATA_ENVIO = sentAt (whole
    // seconds), the batch recorded as sent (only if it is still pending, or
    // with `resend` still sent), the plug-in's remittance file written into a
    // working folder beside `path` (".orbex-remessa-<batch>-<yyyymmddhhmmss>",
    // the file under its own name) and flushed to disk, the commit, and only
    // then the file renamed into place (the folder flushed). A file at `path`
    // therefore always belongs to a batch recorded as sent; a run killed in
    // between leaves the working folder, which interrupted() finds. A batch in
    // the other state raises BatchNotSendable before any file is written. The
    // plug-in's silent abort (a refused name) propagates; nothing is recorded
    // then.
    Result send(const std::string& path, double sentAt, bool resend = false);

    // A send that a killed run left unfinished in the folder of `path`, and
    // what was done with it: `completed` when its batch is recorded as sent
    // with that file name and time (the file was put in place now), else
    // undone (its working file removed; the batch keeps the state it had).
    struct Interrupted {
        long long batch = 0;
        std::string path; // the file the send was writing
        bool completed = false;
    };
    // Finishes the interrupted sends in the folder of `path` (one still held
    // by a running send is left alone).
    std::vector<Interrupted> finishInterrupted(const std::string& path);

private:
    HostSession& session_;
    db::Query mainTable_;
    db::Query cheques_;
    std::string path_;
    std::unique_ptr<orbex_remessa_screen> screen_;
};

// The return screen: the return-file list (MainTable, parameter EMPRESA),
// positioned on one return record, and its return items (Q_RetornoCustodia,
// cached updates, update object UpdRetornoCustodia).
class RetornoScreen {
public:
    explicit RetornoScreen(HostSession& session);
    ~RetornoScreen();
    RetornoScreen(const RetornoScreen&) = delete;
    RetornoScreen& operator=(const RetornoScreen&) = delete;

    db::Query& mainTable() { return mainTable_; }
    db::Query& items() { return retorno_; }

    // Opens the return-file list (company 0: all).
    void openList(long long empresa = 0);
    bool locate(long long id);

    struct Result {
        long long retorno = 0;
        int items = 0; // return items stored by this import
    };
    // Imports `file` into return record `id`, or, with id 0, into a new
    // record for current account `conta`. Inside one transaction: committed
    // when the plug-in has applied the items, rolled back on anything else
    // (the plug-in's silent abort propagates after the rollback).
    Result import(long long id, long long conta, const std::string& file);

    // What import() would do with the same arguments, found by running the
    // plug-in's import on the file inside a transaction that is always rolled
    // back (retorno_preview.cpp). The plug-in numbers the items it would store
    // below zero and draws no value from a sequence; a new record (id 0) is
    // previewed as record -1, also without a sequence value. The plug-in's
    // messages are kept, not shown: its verdict is in the result. `progress`,
    // when given, hears of the lines read and may cancel by throwing.
    struct Preview {
        long long retorno = 0; // the record (-1: the new record import() would create)
        long long lines = 0;   // lines read (up to the refused line)
        int byKey = 0;         // checks matched by the item key
        int byCode = 0;        // checks matched by the magnetic code
        bool refused = false;
        std::string refusal; // the plug-in's verdict when refused
        long long refusalLine = 0;
        struct Batch {
            long long batch = 0;
            int checks = 0;
            double amount = 0;
        };
        std::vector<Batch> batches; // of the items it would store (when not refused)
    };
    Preview preview(long long id, long long conta, const std::string& file, orbex::JobWatch* progress = nullptr);

private:
    // Creates the return record of a new import: keyed by the records'
    // sequence, or by `fixedId` when given (a preview draws no value).
    long long newRecord(long long conta, long long fixedId = 0);
    void lockAccount(long long id, long long conta);
    void openItems(long long id);

    HostSession& session_;
    db::Query mainTable_;
    db::Query retorno_;
    db::UpdateSQL update_;
    std::unique_ptr<orbex_retorno_screen> screen_;
};

// orbex-host bank-return: the bank's answer to a remittance file. Writes the
// return file and returns the number of check lines. Throws std::runtime_error
// when the remittance cannot be read or holds no header.
int WriteBankReturn(const std::string& remittance, const std::string& out, int withoutKeys);

} // namespace host
