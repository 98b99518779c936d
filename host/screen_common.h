// What the host's custody windows share: a read-only list filled from a
// query, and running a button's work so that its failure becomes a message.
#pragma once

#include "platform/base/exceptions.h"
#include "platform/base/job_watch.h"
#include "platform/db/dataset.h"
#include "platform/ui/dialogs.h"

#include <QLocale>
#include <QProgressDialog>
#include <QTableWidget>

#include <set>
#include <string>
#include <vector>

namespace host {

struct ListColumn {
    const char* field;
    const char* caption;
};

// A list with whole-row, single selection that the user cannot edit.
QTableWidget* NewListGrid(QWidget* parent);

// The locale of a host language (1 Portuguese of Brazil, 2 Spanish, 3 English).
QLocale HostLocale(int language);
// The language the lists write their numbers and dates in (the host's --language).
void SetListLanguage(int language);
// A date in the locale's short order with four digits of year ("08/05/2024"),
// with its time of day ("08/05/2024 16:45:10") only when it has one.
QString ListDateText(double dateTime, const QLocale& locale);

// Fills the list with every row of `q` (dates as ListDateText, fields named in
// `money` with two decimals, grouped, right-aligned; all in the language set
// with SetListLanguage) and selects the first row.
void FillListGrid(QTableWidget* grid, db::Query& q, const std::vector<ListColumn>& columns,
                  const std::set<std::string>& money = {});

// The windows' watcher of a long file job: from kProgressFromLines lines on,
// a progress dialog "lines done of lines total" whose Cancel stops the job at
// its next report (JobCancelled; the caller rolls back and says so).
class DialogProgress : public orbex::JobWatch {
public:
    DialogProgress(QWidget* parent, const std::string& label, long long total);
    ~DialogProgress() override;
    DialogProgress(const DialogProgress&) = delete;
    DialogProgress& operator=(const DialogProgress&) = delete;

    void progress(long long done) override;
    // Closes the dialog.
    void done();

private:
    QProgressDialog* dialog_ = nullptr;
    long long total_;
};

// Runs `f`; the silent abort stays silent (the plug-in has shown its message),
// any other error is shown as an error message.
template <class F>
void RunGuarded(F f)
{
    try {
        f();
    } catch (const orbex::EAbort&) {
    } catch (const std::exception& e) {
        ui::MessageDlg(e.what(), ui::MsgKind::Error, ui::MsgButtons::OK);
    }
}

} // namespace host
