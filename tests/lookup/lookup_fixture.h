// Fixture of the lookup dialogs' tests: the library started and bound to a
// demo database (the dialogs are the ones start-up made), a small table of
// items to search and order, and a way to act on a dialog while it is shown
// modally, as a user would.
#pragma once

#include "plugin/OrbexFin.h"
#include "platform/base/exceptions.h"
#include "lookup/C_PesquisaGlobal.h"
#include "lookup/C_PesquisaGlobal2.h"
#include "lookup/C_PesquisaGlobal5.h"
#include "lookup/C_PesquisaGlobal5Report.h"
#include "platform/ui/application.h"
#include "platform/ui/cursor.h"
#include "tests/routines/library_fixture.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace lktest {

// Acts on `form` while it is shown modally: each step runs once the dialog is
// showing and waiting for the user (one step per showing, in order). A dialog
// still open when the steps are used up is cancelled, and the test fails.
class WhileModal {
public:
    WhileModal(ui::Form* form, std::vector<std::function<void()>> steps) : form_(form)
    {
        for (auto& s : steps) steps_.push_back(std::move(s));
        timer_.setInterval(2);
        QObject::connect(&timer_, &QTimer::timeout, [this] { tick(); });
        timer_.start();
    }
    WhileModal(ui::Form* form, std::function<void()> step) : WhileModal(form, std::vector{std::move(step)}) {}
    int ran = 0;

private:
    void tick()
    {
        if (busy_ || steps_.empty() || !form_->modal() || form_->modalResult() != ui::ModalResult::None) return;
        busy_ = true;
        auto step = std::move(steps_.front());
        steps_.pop_front();
        ++ran;
        QApplication::processEvents();
        step();
        // A step that leaves the dialog open hands it to the next one; the last must close it.
        if (steps_.empty()) {
            timer_.stop();
            if (form_->modal() && form_->modalResult() == ui::ModalResult::None) {
                ADD_FAILURE() << "the dialog was left open";
                form_->setModalResult(ui::ModalResult::Cancel);
            }
        }
        busy_ = false;
    }
    ui::Form* form_;
    std::deque<std::function<void()>> steps_;
    QTimer timer_;
    bool busy_ = false;
};

// A key typed where the form's focus is.
inline void Key(ui::Form& f, Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    ui::Control* c = f.activeControl();
    QWidget* w = QApplication::focusWidget();
    if (c && c->widget() && (!w || ui::Control::fromWidget(w) != c)) w = c->widget();
    if (auto* grid = dynamic_cast<ui::DataGrid*>(c)) w = grid->view();
    QTest::keyClick(w ? w : f.widget(), key, mods);
}

// Text typed into an edit box, as a user would (accented letters included).
inline void Type(ui::Control* edit, const char* text)
{
    for (QChar ch : QString::fromUtf8(text)) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(ch));
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(edit->widget(), &press);
        QApplication::sendEvent(edit->widget(), &release);
    }
}

// The rows of a dataset (column `col`) as text, from the first row.
inline std::vector<std::string> Column(db::Dataset& d, int col)
{
    std::vector<std::string> out;
    if (!d.active()) return out;
    const int keep = d.currentRow();
    for (int r = 0; r < d.recordCount(); ++r) out.push_back(d.rowValue(r, col).asString());
    if (keep >= 0) d.moveToRow(keep);
    return out;
}

class LookupTest : public libtest::LibraryTest {
protected:
    void SetUp() override
    {
        LibraryTest::SetUp();
        if (HasFatalFailure()) return;
        orbexfin::DBSync(host_.handle());
        // Items to search: a name with a quote, a null name, active and inactive rows.
        database_->exec("CREATE TABLE ORBEX_MAT.LK_ITEM (ID NUMBER(9) PRIMARY KEY, NOME VARCHAR2(40), "
                        "ATIVO NUMBER(1));"
                        "INSERT INTO ORBEX_MAT.LK_ITEM VALUES (1, 'Caneta Azul', 1), (2, 'Caneta Vermelha', 0), "
                        "(3, 'Lápis Preto', 1), (4, 'D''Ávila Papelaria', 1), (5, 'Borracha', 0), (6, NULL, 1);");
    }

    // The ROWID of item `id` as text, as the database gives it.
    std::string rowidOf(int id)
    {
        auto session = database_->openSession();
        auto rows = orbex::test::QueryRows(*session, "SELECT ROWID FROM ORBEX_MAT.LK_ITEM WHERE ID = :ID",
                                           {{"ID", db::Value(static_cast<int64_t>(id))}});
        return rows.size() == 1 ? rows[0][0] : "<" + std::to_string(rows.size()) + " rows>";
    }

    // The items whose ROWID is `rowid` (a value a look-up returned).
    std::vector<std::string> itemsOfRowid(const db::Value& rowid)
    {
        auto session = database_->openSession();
        std::vector<std::string> out;
        for (const auto& row :
             orbex::test::QueryRows(*session, "SELECT ID FROM ORBEX_MAT.LK_ITEM WHERE ROWID = :R", {{"R", rowid}}))
            out.push_back(row[0]);
        return out;
    }
};

} // namespace lktest
