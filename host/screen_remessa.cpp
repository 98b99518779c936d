// The main window's remittance screen (menu entry "remessa"): the custody
// batches of the active current accounts, "Pendentes" or "Enviados"; "&Enviar"
// asks where to save the file and sends the selected batch as the command
// line does (see RemessaScreen); a batch listed as sent is sent again only
// after the user confirms it.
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
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <cstdio>
#include <vector>

namespace host {

namespace {

// Lists custody batches in a dialog and writes the chosen one to a remittance file. The combo box
// selects pending or sent batches, and reload() opens that query through screen_ and copies it
// into the grid. send() takes the batch number from the grid, asks for a path, settles interrupted
// sends, finds the batch again and runs the job under a progress watcher. Button and combo actions
// go through RunGuarded, so an error ends as a message instead of escaping into Qt's event loop.
const std::vector<ListColumn> kColumns = {
    {"ID_CUSTODIA_CHEQUE", "Lote"}, {"DATA", "Data"},
    {"EMPRESA", "Empresa"},         {"CODIGO_BANCO", "Banco"},
    {"CODIGO_AGENCIA", "Agência"},  {"NUMERO_CONTA", "Conta"},
    {"CONTA", "Nome da Conta"},     {"VALOR_TOTAL", "Valor Total"},
    {"DATA_ENVIO", "Envio"},        {"USUARIO_ENVIO", "Usuário"},
    {"ARQUIVO", "Arquivo"},
};

// The widgets are children of the dialog, which deletes them; the raw pointers here own nothing.
// The session is passed in by the menu and must outlive the window.
class RemessaWindow : public QDialog {
public:
    RemessaWindow(HostSession& session, QWidget* parent)
        : QDialog(parent), screen_(session), language_(session.language())
    {
        setObjectName("F_RemessaCustodiaCheque");
        setWindowTitle(QStringLiteral("Remessa de Custódia de Cheques"));
        situacao_ = new QComboBox(this);
        situacao_->setObjectName("situacao");
        situacao_->addItems({QStringLiteral("Pendentes"), QStringLiteral("Enviados")});
        grid_ = NewListGrid(this);
        auto* enviar = new QPushButton(QStringLiteral("&Enviar"), this);
        enviar->setObjectName("enviar");
        auto* cancelar = new QPushButton(QStringLiteral("&Cancelar"), this);
        cancelar->setObjectName("cancelar");

        auto* top = new QHBoxLayout;
        top->addWidget(new QLabel(QStringLiteral("Situação:"), this));
        top->addWidget(situacao_);
        top->addStretch();
        auto* buttons = new QHBoxLayout;
        buttons->addStretch();
        buttons->addWidget(enviar);
        buttons->addWidget(cancelar);
        auto* layout = new QVBoxLayout(this);
        layout->addLayout(top);
        layout->addWidget(grid_);
        layout->addLayout(buttons);
        resize(900, 450);

        // Connected after the combo box was filled, so adding its items triggers no reload; the
        // call at the end of the constructor does the first one.
        connect(situacao_, &QComboBox::currentIndexChanged, this, [this] { RunGuarded([this] { reload(); }); });
        connect(enviar, &QPushButton::clicked, this, [this] { RunGuarded([this] { send(); }); });
        connect(cancelar, &QPushButton::clicked, this, &QDialog::reject);
        // Not wrapped in RunGuarded: if the first list cannot be opened, the exception leaves the
        // constructor and the window never appears.
        reload();
    }

private:
    // Depends on the order of the combo box items: index 1 is "Enviados", and any other index
    // counts as pending.
    std::string situacao() const { return situacao_->currentIndex() == 1 ? kLoteEnviado : kLotePendente; }

    void reload()
    {
        screen_.openBatches(situacao());
        // Filling walks the query to its end, so its position does not follow the row selected in
        // the grid; send() therefore locates the batch by number.
        FillListGrid(grid_, screen_.batches(), kColumns, {"VALOR_TOTAL"});
    }

    void send()
    {
        const int row = grid_->currentRow();
        // The current row is -1 when the list is empty or nothing is selected.
        if (row < 0 || !grid_->item(row, 0)) {
            ui::MessageDlg("Selecione um lote.", ui::MsgKind::Warning, ui::MsgButtons::OK);
            return;
        }
        // Needs the batch number to stay the first column and out of the money set: grouped text
        // such as "1.234" would not parse and would give 0.
        const long long id = grid_->item(row, 0)->text().toLongLong();
        // A batch already sent goes again only when the user confirms it.
        const bool resend = situacao() == kLoteEnviado;
        if (resend && ui::MessageDlg("O lote " + std::to_string(id) + " já foi enviado. Deseja enviá-lo novamente?",
                                     ui::MsgKind::Confirmation, ui::MsgButtons::YesNo) != ui::ModalResult::Yes)
            return;
        ui::FileDialogRequest req;
        req.title = "Salvar Arquivo de Remessa";
        req.filter = "Arquivos Texto (*.txt)|*.txt|Todos (*.*)|*.*";
        req.fileName = "CUST" + std::to_string(id) + ".TXT";
        req.defaultExt = "txt";
        std::string path;
        // Closing the file dialog without a choice ends here, before anything is sent or finished.
        if (!ui::Dialogs().saveFile(req, path)) return;
        // A send to this folder that was cut short is finished (or undone) first.
        for (const RemessaScreen::Interrupted& i : screen_.finishInterrupted(path)) {
            ui::MessageDlg(i.completed ? "O envio interrompido do lote " + std::to_string(i.batch) +
                                             " foi concluído: o arquivo " + i.path + " foi gravado."
                                       : "O envio interrompido do lote " + std::to_string(i.batch) +
                                             " foi desfeito: o lote não estava registrado como enviado e o arquivo " +
                                             i.path + " não foi gravado.",
                           ui::MsgKind::Warning, ui::MsgButtons::OK);
            // The selected batch may be the very one just completed. Going on would send it a
            // second time without the user's consent, so the list is refreshed instead. After a
            // confirmed resend, or when the interrupted send was undone, the work continues.
            if (i.completed && i.batch == id && !resend) {
                reload();
                return;
            }
        }
        // The grid may be out of date by now, and finishing an interrupted send may have changed
        // the batches, so the query is opened again before the batch is looked up.
        screen_.openBatches(situacao());
        if (!screen_.locate(id)) throw orbex::Exception("O lote " + std::to_string(id) + " não está mais na lista.");
        // A big batch shows its progress; Cancel leaves it as it was.
        DialogProgress progress(this, "Gerando o arquivo de remessa...", RemittanceLines(id));
        RemessaScreen::Result r;
        try {
            // Declared inside the try block, so the watcher is detached before a handler runs;
            // progress is declared outside and outlives it.
            orbex::JobWatchScope watching(&progress);
            r = screen_.send(path, orbex::Now(), resend);
        } catch (const JobCancelled& e) {
            progress.done();
            reload();
            ui::MessageDlg("Remessa cancelada na linha " + std::to_string(e.line) + " de " + std::to_string(e.total) +
                               ": nada foi gravado.",
                           ui::MsgKind::Warning, ui::MsgButtons::OK);
            return;
        }
        progress.done();
        // Written in the session's language: 12345.5 becomes "12.345,50" in Portuguese and
        // "12,345.50" in English.
        const std::string total = HostLocale(language_).toString(r.total, 'f', 2).toStdString();
        ui::MessageDlg("Arquivo gerado: " + r.path + "\n" + std::to_string(r.checks) + " cheque(s), total " + total,
                       ui::MsgKind::Information, ui::MsgButtons::OK);
        reload();
    }

    RemessaScreen screen_;
    int language_ = 1;
    QComboBox* situacao_ = nullptr;
    QTableWidget* grid_ = nullptr;
};

// Constructing this static object registers the entry, so the menu needs no direct reference to
// the window class. The window lives on the stack, and exec() blocks until the user closes it.
const RegisterMenuEntry kRemessa({"remessa", "C&ustódia", "&Remessa de Custódia de Cheques", 10, false,
                                  [](HostSession& session, QWidget* mainWindow) {
                                      RemessaWindow window(session, mainWindow);
                                      window.exec();
                                  }});

} // namespace

} // namespace host
