// TF_Erro (see U_Erro.h).
#include "errors/U_Erro.h"

#include "errors/U_ProcessarContabilizacaoInconsistencia.h"
#include "platform/base/stringlist.h"
#include "platform/db/dataset.h"
#include "platform/ui/application.h"
#include "platform/ui/dialogs.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPixmap>

#include <memory>

// Turns an exception into what the user sees, by one of two routes chosen from its text. Translate
// sends failures that mention the online posting marker to a separate inconsistency form, framed
// by two database blocks that record and then clear the rows. Any other message is put through a
// database function, and the result is shown modally in this form's memo. The raw text stays in
// sMensagemTecnica, so the popup menu can copy both versions while the form is open.
TF_Erro* F_Erro = nullptr;

namespace {

// Artwork: a pale background and a warning sign.
QPixmap Fundo(int w, int h)
{
    QPixmap p(w, h);
    p.fill(Qt::white);
    QPainter g(&p);
    QLinearGradient grad(0, 0, 0, h);
    grad.setColorAt(0, QColor(235, 241, 250));
    grad.setColorAt(1, Qt::white);
    g.fillRect(0, 0, w, h, grad);
    g.setPen(QColor(0, 0, 128));
    // A one-pixel outline reaches one pixel beyond the given size, so 479 by 208 needs 478 by 207
    // to keep the right and bottom edges inside the pixmap.
    g.drawRect(0, 0, w - 1, h - 1);
    return p;
}

QPixmap Icone(int w, int h)
{
    QPixmap p(w, h);
    // A new pixmap starts with undefined pixels; this clears the corners the triangle leaves
    // uncovered.
    p.fill(Qt::transparent);
    QPainter g(&p);
    g.setRenderHint(QPainter::Antialiasing);
    // At 53 by 57 the apex is (26.5, 4) and the base runs from (4, 49) to (49, 49), leaving room
    // for the two-pixel outline.
    const QPolygonF tri({QPointF(w / 2.0, 4), QPointF(w - 4.0, h - 8.0), QPointF(4, h - 8.0)});
    g.setBrush(QColor(250, 200, 40));
    g.setPen(QPen(QColor(120, 80, 0), 2));
    g.drawPolygon(tri);
    QFont f("Arial", 20);
    f.setBold(true);
    g.setFont(f);
    g.setPen(Qt::black);
    g.drawText(QRectF(0, 10, w, h - 18), Qt::AlignCenter, QStringLiteral("!"));
    return p;
}

// A query on the alias "Data_Base" that runs one line of PL/SQL.
void ExecutaBloco(const std::string& linha)
{
    // The query lives for this call only and is freed even when execSQL throws; the error goes on
    // to the caller.
    auto q = std::make_unique<db::Query>();
    q->databaseName = "Data_Base";
    q->sql().clear();
    q->sql().add(linha);
    q->execSQL();
}

} // namespace

TF_Erro::TF_Erro(ui::Component* owner, const std::string& name) : ui::Form(owner, name)
{
    setCaption("Mensagem");
    setBorderStyle(ui::BorderStyle::None);
    setPosition(ui::FormPosition::ScreenCenter);
    setClientSize(479, 208);
    setColor(ui::clWhite);

    Image1 = new ui::Image(this, this, "Image1");
    Image1->setBounds(0, 0, 479, 208);
    Image1->setAlign(ui::Align::Client);
    Image1->stretch = true;
    Image1->transparent = true;
    Image1->setPicture(Fundo(479, 208));

    Image2 = new ui::Image(this, this, "Image2");
    Image2->setBounds(164, 14, 53, 57);
    Image2->transparent = true;
    Image2->setPicture(Icone(53, 57));

    PopupMenu1 = new ui::PopupMenu(this, "PopupMenu1");
    Copiarinformaestcnicas1 =
        new ui::MenuItem(this, PopupMenu1, "Copiarinformaestcnicas1", "Copiar informações técnicas");
    Copiarinformaestcnicas1->onClick = [this](ui::Component* s) { Copiarinformaestcnicas1Click(s); };
    Fechar1 = new ui::MenuItem(this, PopupMenu1, "Fechar1", "Fechar", ui::TextToShortCut("Enter"));
    // Shares the button's handler, so the menu item, its Enter shortcut and OK all close the form
    // with the same result.
    Fechar1->onClick = [this](ui::Component* s) { SpeedButton1Click(s); };

    Memo1 = new ui::Memo(this, this, "Memo1");
    Memo1->setBounds(159, 71, 305, 90);
    Memo1->setBorder(false);
    Memo1->setReadOnly(true);
    Memo1->setScrollBars(ui::ScrollStyle::None);
    Memo1->setColor(ui::clWhite);
    ui::Font memoFont;
    memoFont.name = "MS Sans Serif";
    memoFont.size = 8;
    memoFont.color = ui::clNavy;
    Memo1->setFont(memoFont);
    Memo1->setTabStop(true);
    Memo1->setTabOrder(0);
    Memo1->setPopupMenu(PopupMenu1);

    SpeedButton1 = new ui::SpeedButton(this, this, "SpeedButton1");
    SpeedButton1->setBounds(270, 169, 100, 25);
    SpeedButton1->setCaption("&OK");
    SpeedButton1->flat = true;
    ui::Font buttonFont;
    buttonFont.color = ui::clNavy;
    buttonFont.bold = true;
    SpeedButton1->setFont(buttonFont);
    SpeedButton1->setCursor(ui::CursorShape::HandPoint);
    SpeedButton1->onClick = [this](ui::Component* s) { SpeedButton1Click(s); };

    setActiveControl(Memo1);
}

void TF_Erro::Translate(ui::Component*, const std::exception& E)
{
    const std::string mensagem = E.what();
    // The match is case-sensitive and accepts the marker anywhere in the message.
    if (mensagem.find("CTB_ONLINE") != std::string::npos) {
        // Record the inconsistencies of the failed posting (not protected: a
        // failure here leaves at once).
        ExecutaBloco(std::string("BEGIN") + "  ORBEX_FIS.PKG_INCONSISTENCIA_CONTABIL.grava_inconsistencia;" + "END;");

        // Holds a failure of the inconsistency form until the clean-up has run; it is rethrown at
        // the end of this branch.
        std::exception_ptr falha;
        try {
            F_ProcessarContabilizacaoInconsistencia =
                ui::CreateForm<TF_ProcessarContabilizacaoInconsistencia>(application());
            F_ProcessarContabilizacaoInconsistencia->Q_Inconsistencia->close();
            F_ProcessarContabilizacaoInconsistencia->Q_Inconsistencia->open();
            if (!F_ProcessarContabilizacaoInconsistencia->Q_Inconsistencia->isEmpty())
                F_ProcessarContabilizacaoInconsistencia->showModal();
        } catch (...) {
            falha = std::current_exception();
        }
        // Clean-up, whatever happened above.
        if (F_ProcessarContabilizacaoInconsistencia) {
            F_ProcessarContabilizacaoInconsistencia->release();
            F_ProcessarContabilizacaoInconsistencia = nullptr;
        }
        ExecutaBloco(std::string("BEGIN") + "  ORBEX_FIS.PKG_INCONSISTENCIA_CONTABIL.zera_inconsistencia;" +
                     "  DELETE ORBEX_FIS.INCONSISTENCIA_CONTABILIZACAO;" + "END;");
        if (falha) std::rethrow_exception(falha);
        // This route leaves the memo and sMensagemTecnica as they were.
        return;
    }

    // Stored before the query, which replaces only the displayed text.
    sMensagemTecnica = mensagem;
    {
        auto q = std::make_unique<db::Query>();
        q->databaseName = "Data_Base";
        q->sql().add("select orbex.pkg_erro.mensagem_erro(:1) mensagem from dual");
        // Bound as a parameter, so quotes inside the message cannot break the SQL.
        q->paramByName("1").setAsString(mensagem);
        q->open();
        Memo1->setText(q->fieldByName("mensagem").asString());
    }
    // Reached only when the lookup succeeded; the block above has already freed its query, so none
    // stays open while the user reads.
    showModal();
}

void TF_Erro::SpeedButton1Click(ui::Component*) { setModalResult(ui::ModalResult::OK); }

void TF_Erro::Copiarinformaestcnicas1Click(ui::Component*)
{
    orbex::StringList linhas;
    linhas.add("****** Mensagem Exibida ******");
    linhas.add(Memo1->text());
    linhas.add("");
    linhas.add("****** Mensagem Técnica ******");
    linhas.add(sMensagemTecnica);
    std::string texto;
    // Every line gets CR LF, the last one included, so the copied text ends with a line break.
    for (const std::string& l : linhas.lines()) texto += l + "\r\n";
    ui::Dialogs().setClipboardText(texto);
}
