// The main window's return screen (menu entry "retorno"): the imported return
// files; "&Processar Retorno" asks for a return file and imports it into the
// selected return record, or into a new record of the chosen current account,
// as the command line does (see RetornoScreen). "Co&nferir" asks for a file
// the same way and shows what the import would do, storing nothing
// (RetornoScreen::preview). Files of many lines show a progress dialog whose
// cancel rolls the import back.
#include "host/custody_jobs.h"
#include "host/host_menu.h"
#include "host/host_session.h"
#include "host/job_progress.h"
#include "host/screen_common.h"

#include "platform/base/datetime.h"
#include "platform/base/exceptions.h"
#include "platform/db/dataset.h"
#include "platform/ui/dialogs.h"

#include <QComboBox>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <vector>

namespace host {

namespace {

// process() reads grid column 0 back as the return record's id, so ID_CUSTODIA_CHEQUE_RETORNO has
// to stay first. The order of the other columns matters only for display.
const std::vector<ListColumn> kColumns = {
    {"ID_CUSTODIA_CHEQUE_RETORNO", "Retorno"},
    {"DATA", "Data"},
    {"NOME_BANCO", "Banco"},
    {"CODIGO_AGENCIA", "Agência"},
    {"NUMERO_CONTA", "Conta"},
    {"NOME_CONTA", "Nome da Conta"},
    {"USUARIO", "Usuário"},
    {"NOME_ARQUIVO", "Arquivo"},
};

// Both action buttons end in process(), which takes its target from the combo: item data 0 means
// the row selected in the grid, any other value is the account for a new record. screen_ does the
// database work; this class only asks, shows and reloads.
class RetornoWindow : public QDialog {
public:
    RetornoWindow(HostSession& session, QWidget* parent)
        : QDialog(parent), screen_(session), language_(session.language())
    {
        setObjectName("F_RetornoCustodiaChequeDetalhe");
        setWindowTitle(QStringLiteral("Processar Arquivo Retorno Inclusão Cheques em Custódia"));
        grid_ = NewListGrid(this);
        conta_ = new QComboBox(this);
        conta_->setObjectName("conta");
        auto* conferir = new QPushButton(QStringLiteral("Co&nferir"), this);
        conferir->setObjectName("conferir");
        auto* processar = new QPushButton(QStringLiteral("&Processar Retorno"), this);
        processar->setObjectName("processar");
        auto* fechar = new QPushButton(QStringLiteral("&Fechar"), this);
        fechar->setObjectName("fechar");

        auto* bottom = new QHBoxLayout;
        bottom->addWidget(new QLabel(QStringLiteral("Importar em:"), this));
        bottom->addWidget(conta_, 1);
        bottom->addWidget(conferir);
        bottom->addWidget(processar);
        bottom->addWidget(fechar);
        auto* layout = new QVBoxLayout(this);
        layout->addWidget(grid_);
        layout->addLayout(bottom);
        resize(900, 450);

        // The flag is the only difference between the two buttons. process() rethrows errors other
        // than a cancel, and Qt does not support exceptions leaving a slot, hence RunGuarded.
        connect(conferir, &QPushButton::clicked, this, [this] { RunGuarded([this] { process(true); }); });
        connect(processar, &QPushButton::clicked, this, [this] { RunGuarded([this] { process(false); }); });
        connect(fechar, &QPushButton::clicked, this, &QDialog::accept);
        // Last in the constructor because both calls fill widgets created above. If loadAccounts()
        // throws, reload() is skipped and the grid stays unfilled.
        RunGuarded([this] {
            loadAccounts();
            reload();
        });
    }

private:
    // The first choice is the record selected in the list; the others create
    // a new return record for a current account that sends checks to custody.
    void loadAccounts()
    {
        conta_->clear();
        // The value 0 marks "use the selected row" and process() tests for it, so a real account
        // number must not be 0.
        conta_->addItem(QStringLiteral("Retorno selecionado na lista"), QVariant(0LL));
        db::Query q;
        q.databaseName = HostSession::kAlias;
        // Only active accounts flagged for custody remittance are offered; the fixed order keeps
        // the combo the same from one opening to the next.
        q.sql().setText("SELECT CC.SEQUENCIAL_CONTA_CORRENTE, CC.NOME FROM ORBEX_FIN.CONTA_CORRENTE CC "
                        "WHERE CC.ATIVA = 'S' AND CC.REMESSA_CUSTODIA_CHEQUE = 'S' "
                        "ORDER BY CC.SEQUENCIAL_CONTA_CORRENTE");
        q.open();
        for (; !q.eof(); q.next())
            conta_->addItem(QString::fromStdString("Novo retorno: " + q.fieldByName("NOME").asString()),
                            QVariant(static_cast<qlonglong>(q.fieldByName("SEQUENCIAL_CONTA_CORRENTE").asInteger())));
    }

    void reload()
    {
        // The list has to be opened before mainTable() is read into the grid. process() repeats
        // this after an import, a cancel or an error, so that the rows match what is stored.
        screen_.openList(0);
        FillListGrid(grid_, screen_.mainTable(), kColumns);
    }

    // At most one of id and conta is nonzero when the work starts. With account 12 chosen, conta
    // is 12 and id stays 0; with the first choice and row 57 selected, conta is 0 and id is 57.
    void process(bool preview)
    {
        const long long conta = conta_->currentData().toLongLong();
        long long id = 0;
        if (conta == 0) {
            const int row = grid_->currentRow();
            // currentRow() is -1 when no row is current, and item() is null for a cell that was
            // never filled. Both are tested before the file dialog opens, so the user does not
            // pick a file in vain.
            if (row < 0 || !grid_->item(row, 0)) {
                ui::MessageDlg("Selecione um retorno ou uma conta corrente.", ui::MsgKind::Warning, ui::MsgButtons::OK);
                return;
            }
            // The cell must hold plain digits: toLongLong() gives 0 for text it cannot read, such
            // as "1.234".
            id = grid_->item(row, 0)->text().toLongLong();
        }
        ui::FileDialogRequest req;
        req.title = "Arquivo de Retorno";
        req.filter = "Arquivo de Retorno (*.Ret)|*.Ret|Arquivo de Texto (*.txt)|*.*|Todos os Arquivos (*.*)";
        std::string path;
        if (!ui::Dialogs().openFile(req, path)) return;
        // Declared outside the try block so that the cancel handler can still call done() on it.
        // The line count of the whole file is the progress total.
        DialogProgress progress(this, preview ? "Conferindo o arquivo..." : "Importando o arquivo...",
                                CountLines(path));
        try {
            if (preview) {
                // The preview takes the progress as an argument and returns without reload(),
                // since it leaves the list unchanged.
                showPreview(screen_.preview(id, conta, path, &progress), path);
                return;
            }
            // import() has no progress argument; the progress reaches it through this scope
            // object. It needs a name, because an unnamed temporary would be destroyed before
            // import() starts.
            orbex::JobWatchScope watching(&progress);
            const RetornoScreen::Result r = screen_.import(id, conta, path);
            progress.done();
            ui::MessageDlg("Retorno " + std::to_string(r.retorno) + " importado: " + std::to_string(r.items) +
                               " item(ns).",
                           ui::MsgKind::Information, ui::MsgButtons::OK);
        } catch (const JobCancelled& e) {
            // Serves both modes. A cancel is the user's own choice, so it is reported here and not
            // rethrown to RunGuarded.
            progress.done();
            reload();
            ui::MessageDlg(std::string(preview ? "Conferência" : "Importação") + " cancelada na linha " + std::to_string(e.line) + " de " +
                               std::to_string(e.total) + ": nada foi gravado.",
                           ui::MsgKind::Warning, ui::MsgButtons::OK);
            return;
        } catch (...) {
            // The list is refreshed before the error goes on to RunGuarded, which wraps the button
            // handlers.
            reload();
            throw;
        }
        // Reached only after a successful import; the other paths return or throw earlier.
        reload();
    }

    // Each check found is counted under one of two match kinds: byKey 3 and byCode 2 print as 5
    // found, 3 by item key and 2 by magnetic code.
    void showPreview(const RetornoScreen::Preview& p, const std::string& path)
    {
        const QLocale locale = HostLocale(language_);
        // Always two decimals, with the separators of the session's language: 1234.5 reads
        // "1.234,50" in a Brazilian locale.
        auto amount = [&](double v) { return locale.toString(v, 'f', 2).toStdString(); };
        std::string text = "Conferência de " + path + " (nada foi gravado)\n\nLinhas lidas: " +
                           std::to_string(p.lines) + "\nCheques encontrados: " + std::to_string(p.byKey + p.byCode) +
                           " (" + std::to_string(p.byKey) + " pela chave do item, " + std::to_string(p.byCode) +
                           " pelo código magnético)\n";
        // These sums are built from the batches and appear only in the accepted case; a refused
        // file still lists its batches, but ends with the refusal line and reason.
        int checks = 0;
        double total = 0;
        for (const RetornoScreen::Preview::Batch& b : p.batches) {
            text += "Lote " + std::to_string(b.batch) + ": " + std::to_string(b.checks) + " cheque(s), " +
                    amount(b.amount) + "\n";
            checks += b.checks;
            total += b.amount;
        }
        if (p.refused) {
            text += "\nO arquivo seria recusado na linha " + std::to_string(p.refusalLine) + ": " + p.refusal;
            ui::MessageDlg(text, ui::MsgKind::Warning, ui::MsgButtons::OK);
        } else {
            text += "\nSeriam importados " + std::to_string(checks) + " item(ns), total " + amount(total) + ".";
            ui::MessageDlg(text, ui::MsgKind::Information, ui::MsgButtons::OK);
        }
    }

    RetornoScreen screen_;
    int language_ = 1;
    // The grid and the combo are children of the dialog, so Qt deletes them with it.
    QTableWidget* grid_ = nullptr;
    QComboBox* conta_ = nullptr;
};

// A namespace-scope object, so the entry is registered during static initialisation and no other
// code has to call it.
const RegisterMenuEntry kRetorno({"retorno", "C&ustódia", "R&etorno de Custódia de Cheques", 20, false,
                                  [](HostSession& session, QWidget* mainWindow) {
                                      // Lives on the stack and runs modally: exec() returns when
                                      // the dialog closes, and the window and its screen_ are then
                                      // destroyed while the session is still alive.
                                      RetornoWindow window(session, mainWindow);
                                      window.exec();
                                  }});

} // namespace

} // namespace host
