// The lists of the host's custody windows (see screen_common.h).
#include "host/screen_common.h"

#include "host/job_progress.h"

#include "platform/base/datetime.h"

#include <QCoreApplication>

#include <QDateTime>

#include <algorithm>


namespace host {

namespace {

// Turns query rows into a table of localized text and shows a cancellable dialog for long jobs.
// FillListGrid walks the query and hands each field to Text, which passes dates on to ListDateText
// and formats amounts itself. The lists share g_language, so a change made with SetListLanguage
// appears at the next fill, not in rows already written. DialogProgress works apart from the
// lists: a job calls progress(), which updates the window and throws once the user has cancelled.
int g_language = 1;

// A date with four digits of year in the locale's short order; where the day
// comes first, day and month with two digits each (08/05/2024), as the
// clerks of those languages write them.
QString DateFormat(const QLocale& locale)
{
    QString f = locale.dateFormat(QLocale::ShortFormat);
    // Without the test, a format that already has "yyyy" would have each "yy" doubled and end up
    // with eight.
    if (!f.contains(QLatin1String("yyyy"))) f.replace(QLatin1String("yy"), QLatin1String("yyyy"));
    if (f.startsWith(QLatin1Char('d')) && !f.startsWith(QLatin1String("dd"))) f.prepend(QLatin1Char('d'));
    // Relies on the day having been widened just above: "d/M/yy" goes through "d/M/yyyy" and
    // "dd/M/yyyy" to "dd/MM/yyyy", while "M/d/yy" only becomes "M/d/yyyy".
    if (f.contains(QLatin1Char('M')) && !f.contains(QLatin1String("MM")) && f.startsWith(QLatin1String("dd")))
        f.replace(QLatin1Char('M'), QLatin1String("MM"));
    return f;
}

QString Text(db::Field& f, bool money, const QLocale& locale)
{
    // A null gives an empty cell, which keeps it distinct from a stored zero.
    if (f.isNull()) return {};
    if (f.dataType() == db::FieldType::DateTime) return ListDateText(f.asDateTime(), locale);
    if (money) return locale.toString(f.asFloat(), 'f', 2);
    return QString::fromStdString(f.asString());
}

} // namespace

QLocale HostLocale(int language)
{
    switch (language) {
    case 2:
        return QLocale(QLocale::Spanish, QLocale::Spain);
    case 3:
        return QLocale(QLocale::English, QLocale::UnitedStates);
    default:
        return QLocale(QLocale::Portuguese, QLocale::Brazil);
    }
}

void SetListLanguage(int language) { g_language = language; }

QString ListDateText(double dateTime, const QLocale& locale)
{
    const orbex::DateParts p = orbex::DecodeDateTime(dateTime);
    const QDate date(p.year, p.month, p.day);
    // Midnight counts as having no time, so a value of exactly 00:00:00 shows its date alone.
    if (p.hour == 0 && p.minute == 0 && p.second == 0) return locale.toString(date, DateFormat(locale));
    return locale.toString(QDateTime(date, QTime(p.hour, p.minute, p.second)),
                           DateFormat(locale) + QLatin1String(" HH:mm:ss"));
}

QTableWidget* NewListGrid(QWidget* parent)
{
    auto* grid = new QTableWidget(parent);
    grid->setObjectName("grid");
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    return grid;
}

void FillListGrid(QTableWidget* grid, db::Query& q, const std::vector<ListColumn>& columns,
                  const std::set<std::string>& money)
{
    // clear() also removes the header items, so the captions have to be set again afterwards.
    grid->clear();
    grid->setColumnCount(static_cast<int>(columns.size()));
    grid->setRowCount(0);
    const QLocale locale = HostLocale(g_language);
    QStringList captions;
    for (const ListColumn& c : columns) captions << QString::fromUtf8(c.caption);
    grid->setHorizontalHeaderLabels(captions);
    for (q.first(); !q.eof(); q.next()) {
        const int row = grid->rowCount();
        grid->insertRow(row);
        for (int c = 0; c < static_cast<int>(columns.size()); ++c) {
            const std::string field = columns[static_cast<size_t>(c)].field;
            const bool isMoney = money.count(field) > 0;
            auto* item = new QTableWidgetItem(Text(q.fieldByName(field), isMoney, locale));
            if (isMoney) item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            grid->setItem(row, c, item);
        }
    }
    // An empty list gets no selection, so callers must be ready for a current row below zero.
    if (grid->rowCount() > 0) grid->selectRow(0);
    grid->resizeColumnsToContents();
}

DialogProgress::DialogProgress(QWidget* parent, const std::string& label, long long total) : total_(total)
{
    // Below the threshold dialog_ stays null, and progress() and done() then do nothing; such a
    // job cannot be cancelled.
    if (total < kProgressFromLines) return;
    // The bar's range is an int: a total of 3000000000 is capped at 2000000000, while the label
    // still shows the true counts.
    dialog_ = new QProgressDialog(QString::fromStdString(label), QStringLiteral("&Cancelar"), 0,
                                  static_cast<int>(std::min<long long>(total, 2000000000)), parent);
    dialog_->setObjectName("progresso");
    dialog_->setWindowTitle(QStringLiteral("Aguarde"));
    dialog_->setWindowModality(Qt::WindowModal);
    dialog_->setMinimumDuration(0);
    // With these two off, reaching the maximum does not hide or reset the dialog; it stays until
    // done().
    dialog_->setAutoClose(false);
    dialog_->setAutoReset(false);
    dialog_->setValue(0);
}

DialogProgress::~DialogProgress() { done(); }

void DialogProgress::progress(long long done)
{
    if (!dialog_) return;
    dialog_->setValue(static_cast<int>(std::min<long long>(done, dialog_->maximum())));
    // Only the first line, the caption, is kept from the old text, so the counts replace each
    // other instead of piling up.
    dialog_->setLabelText(dialog_->labelText().section('\n', 0, 0) + "\n" + QString::number(done) + " de " +
                          QString::number(total_) + " linhas");
    // The job occupies the interface's thread, so a click on Cancel has to be let in here before
    // it can be tested.
    QCoreApplication::processEvents();
    if (dialog_->wasCanceled()) throw JobCancelled(done, total_);
}

// Callers use this to remove the dialog before showing a message; the null check lets the
// destructor call it again.
void DialogProgress::done()
{
    if (!dialog_) return;
    delete dialog_;
    dialog_ = nullptr;
}

} // namespace host
