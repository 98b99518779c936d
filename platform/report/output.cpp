// The outputs of a report: a PDF file, the printer and the preview window.
// Tests and command-line hosts redirect the printer and the preview through
// the hooks declared in report.h.
#include "platform/report/report.h"
#include "platform/ui/activation.h"
#include "platform/ui/dialogs.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QKeySequence>
#include <QPdfWriter>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QScreen>
#include <QTimer>
#include <QToolBar>

#include <exception>

namespace report {

namespace {

// Built on first use, so a hook can be set even during static initialisation. Returns the slot
// itself by reference; an empty one means the real window is shown.
PreviewHandler& previewHandler()
{
    static PreviewHandler h;
    return h;
}

PreviewObserver& previewObserver()
{
    static PreviewObserver o;
    return o;
}

PrinterSetup& printerSetup()
{
    static PrinterSetup s;
    return s;
}

// The zoom mode is set on the preview widget even when the action is missing or already checked,
// so the page fits either way.
void FitPage(QPrintPreviewDialog& dlg)
{
    // Through the dialog's own action, so that its tool bar shows the mode.
    if (auto* fit = dlg.findChild<QAction*>(QStringLiteral("fitPageAction"))) {
        if (!fit->isChecked()) fit->trigger();
    }
    if (auto* w = dlg.findChild<QPrintPreviewWidget*>()) w->setZoomMode(QPrintPreviewWidget::FitInView);
}

} // namespace

// Hands back the previous handler, so that a caller can put it back when done. The moved-from slot
// is overwritten at once by the next assignment.
PreviewHandler SetPreviewHandler(PreviewHandler handler)
{
    PreviewHandler old = std::move(previewHandler());
    previewHandler() = std::move(handler);
    return old;
}

PreviewObserver SetPreviewObserver(PreviewObserver observer)
{
    PreviewObserver old = std::move(previewObserver());
    previewObserver() = std::move(observer);
    return old;
}

PrinterSetup SetPrinterSetup(PrinterSetup setup)
{
    PrinterSetup old = std::move(printerSetup());
    printerSetup() = std::move(setup);
    return old;
}

// Returns the page count, which is 0 when beforePrint declines or an empty data set is not to be
// printed. Only OutputError, raised when the painter cannot start, becomes the message about the
// file; other exceptions pass unchanged.
int Report::exportToPdf(const std::string& path)
{
    const QString file = QString::fromStdString(path);
    // Declared outside the block, so the writer is destroyed, and with it the output finished,
    // before the count is returned.
    int pages = 0;
    {
        QPdfWriter writer(file);
        // Must precede render, which derives its scales from the device's dpi: at 1200 a
        // millimetre is about 47 device pixels.
        writer.setResolution(1200);
        writer.setCreator(QStringLiteral("ORBEX - Sistemas Corporativos"));
        writer.setTitle(QString::fromStdString(previewCaption));
        try {
            pages = render(writer);
        } catch (const OutputError&) {
            throw Error("Não foi possível gravar o arquivo " + path + ".");
        }
    }
    return pages;
}

int Report::print()
{
    QPrinter printer(QPrinter::HighResolution);
    // The hook runs before render, which then sets full-page mode and the report's own paper size
    // and orientation on the printer.
    if (printerSetup()) printerSetup()(printer);
    return render(printer);
}

void Report::preview()
{
    if (previewHandler()) {
        previewHandler()(*this);
        return;
    }
    QPrinter printer(QPrinter::HighResolution);
    QPrintPreviewDialog dlg(&printer);
    dlg.setWindowTitle(QString::fromStdString(previewCaption));

    // Nothing may cross the event loop: a failure while drawing closes the
    // window and is raised again once the loop has returned.
    std::exception_ptr failure;
    // Each paint request runs the whole report again, beforePrint and the walk over the rows
    // included. Once one run has failed, later requests draw nothing, so the first exception is
    // the one kept.
    QObject::connect(&dlg, &QPrintPreviewDialog::paintRequested, &dlg, [&](QPrinter* p) {
        if (failure) return;
        try {
            render(*p);
        } catch (...) {
            failure = std::current_exception();
            // Queued, because the preview widget is still inside its paint request here; with dlg
            // as context, the call is dropped if the dialog goes first.
            QTimer::singleShot(0, &dlg, &QDialog::reject);
        }
    });

    // Saving goes to PDF.
    if (auto* bar = dlg.findChild<QToolBar*>()) {
        bar->addSeparator();
        QAction* save = bar->addAction(QStringLiteral("Salvar em PDF"));
        save->setObjectName(QStringLiteral("savePdfAction"));
        save->setToolTip(QStringLiteral("Salvar o relatório em um arquivo PDF (Ctrl+S)"));
        save->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
        QObject::connect(save, &QAction::triggered, &dlg, [this]() {
            try {
                ui::FileDialogRequest req;
                req.title = "Salvar relatório";
                req.filter = "Documento PDF (*.pdf)|*.pdf";
                req.defaultExt = "pdf";
                req.fileName = previewCaption + ".pdf";
                std::string path;
                if (!ui::Dialogs().saveFile(req, path)) return;
                // The length test comes first because size() - 4 would wrap around on a shorter
                // path. "lista" becomes "lista.pdf", while "Lista.PDF" stays as it is.
                if (path.size() < 4 || QString::fromStdString(path.substr(path.size() - 4)).toLower() != ".pdf")
                    path += ".pdf";
                // Renders afresh at the writer's resolution instead of reusing the preview's
                // pages. A failure is shown in a message box and leaves the preview open.
                exportToPdf(path);
            } catch (const std::exception& e) {
                ui::Dialogs().messageBox(e.what(), ui::MsgKind::Error, ui::MsgButtons::OK);
            }
        });
    }

    // A listing's rows go to CSV.
    if (auto* bar = csvExport ? dlg.findChild<QToolBar*>() : nullptr) {
        QAction* csv = bar->addAction(QStringLiteral("Exportar CSV"));
        csv->setObjectName(QStringLiteral("saveCsvAction"));
        csv->setToolTip(QStringLiteral("Exportar as linhas da listagem para uma planilha (CSV) (Ctrl+E)"));
        csv->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_E));
        QObject::connect(csv, &QAction::triggered, &dlg, [this]() {
            try {
                ui::FileDialogRequest req;
                req.title = "Exportar listagem";
                req.filter = "Planilha CSV (*.csv)|*.csv";
                req.defaultExt = "csv";
                req.fileName = previewCaption + ".csv";
                std::string path;
                if (!ui::Dialogs().saveFile(req, path)) return;
                // Another extension is kept and added to: "dados.txt" becomes "dados.txt.csv".
                if (path.size() < 4 || QString::fromStdString(path.substr(path.size() - 4)).toLower() != ".csv")
                    path += ".csv";
                exportToCsv(path);
            } catch (const std::exception& e) {
                ui::Dialogs().messageBox(e.what(), ui::MsgKind::Error, ui::MsgButtons::OK);
            }
        });
    }

    // The whole work area of the screen the clerk works on, also where no
    // window manager would honour the maximised state.
    QWidget* opener = QApplication::activeWindow();
    // Without an active window the primary screen is used; with no screen at all the dialog keeps
    // its default geometry.
    QScreen* screen = opener ? opener->screen() : QGuiApplication::primaryScreen();
    if (screen) dlg.setGeometry(screen->availableGeometry());
    FitPage(dlg);
    dlg.setWindowState(dlg.windowState() | Qt::WindowMaximized);
    // It takes the keyboard when shown and gives it back when closed.
    ui::TakeKeyboardWhenShown(&dlg);
    // A local declared after dlg, so it is destroyed before the dialog, on a normal return and on
    // the rethrow alike.
    const ui::KeyboardReturn giveBack;
    // Runs once exec has its loop turning, so the page is fitted again with the window shown,
    // before the observer sees it.
    QTimer::singleShot(0, &dlg, [&]() {
        FitPage(dlg);
        if (previewObserver()) {
            try {
                previewObserver()(*this, dlg);
            } catch (...) {
                // A drawing failure that came earlier takes precedence over the observer's.
                if (!failure) failure = std::current_exception();
                dlg.reject();
            }
        }
    });
    dlg.exec();
    if (failure) std::rethrow_exception(failure);
}

} // namespace report
