// One clerk of the load run (scripts/load): the document species screen and
// its editor, headless on Qt's offscreen platform, worked in a loop through
// their real widgets the way a clerk works them (keys typed into the boxes,
// buttons clicked, the modal editor and look-ups run for real):
//
//   insert   a new species with a code of this clerk's own ("Q" + clerk + n)
//   alter    a new description for one of its species
//   adduser  an authorised user added to one of its species (the look-up's first)
//   deluser  that user removed again
//   delete   one of its species without users deleted
//   dup      a new species with the code another clerk saved last (refused: ORA-00001)
//   shared   a new description for one of the species every clerk edits
//
// Every operation is one line of the log, tab-separated:
//   OP  CODE  VALUE  ok|refused  MILLISECONDS  MESSAGE
// (the time from the first key to the end of the save; the message of a
// refusal as the error window showed it, its technical part after " | ").
//
//   load_clerk DATABASE CLERK SECONDS LOG
#include "errors/U_Erro.h"
#include "plugin/OrbexFin.h"
#include "lookup/C_PesquisaGlobal5.h"
#include "platform/db/database.h"
#include "platform/db/dataset.h"
#include "platform/ui/application.h"
#include "platform/ui/dialogs.h"
#include "screens/U_Especie_Titulo_Novo.h"
#include "screens/U_Especie_Titulo_Novo_Detalhe.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTest>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <functional>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

// Steps that act on a window once it is modal and showing; the error window
// is read and closed whenever it shows.
class Steps {
public:
    Steps() : alive_(std::make_shared<bool>(true)) { schedule(); }
    ~Steps() { *alive_ = false; }
    Steps(const Steps&) = delete;
    Steps& operator=(const Steps&) = delete;
    void when(std::function<ui::Form*()> form, std::function<void()> action)
    {
        steps_.push_back({std::move(form), std::move(action)});
    }
    std::vector<std::string> errors;
    bool done() const { return steps_.empty(); }
    void clear() { steps_.clear(); }

private:
    struct Step {
        std::function<ui::Form*()> form;
        std::function<void()> action;
    };
    static bool open(ui::Form* f) { return f && f->modal() && f->widget()->isVisible(); }
    // A single shot each time, set before acting, so that the next tick also
    // comes inside a modal loop that this one's action opens.
    void schedule()
    {
        std::weak_ptr<bool> alive = alive_;
        QTimer::singleShot(2, [this, alive] {
            if (auto a = alive.lock(); a && *a) tick();
        });
    }
    void tick()
    {
        schedule();
        if (F_Erro && open(F_Erro) && F_Erro->modalResult() == ui::ModalResult::None) {
            errors.push_back(F_Erro->Memo1->text() + " | " + F_Erro->mensagemTecnica());
            F_Erro->SpeedButton1->click();
            return;
        }
        if (steps_.empty()) {
            // Every step done and the window still open long after: the
            // clerk is stuck there; the run fails now instead of at its end.
            if (last_ && open(last_()) && sinceLast_.elapsed() > kStuckMs) {
                std::fprintf(stderr, "load_clerk: a window stayed open %d s after its last step (%s)\n",
                             kStuckMs / 1000, errors.empty() ? "no error shown" : errors.back().c_str());
                std::fflush(stderr);
                std::_Exit(3);
            }
            return;
        }
        if (!open(steps_.front().form())) return;
        Step s = std::move(steps_.front());
        steps_.pop_front();
        last_ = s.form;
        sinceLast_.start();
        try {
            s.action();
        } catch (const std::exception& e) {
            errors.push_back(e.what());
        }
    }
    static constexpr int kStuckMs = 30000;
    std::deque<Step> steps_;
    std::shared_ptr<bool> alive_;
    std::function<ui::Form*()> last_; // the window of the step that ran last
    QElapsedTimer sinceLast_;
};

void Click(ui::SpeedButton* b)
{
    ui::Guard(b, [b] { b->click(); });
}

void Type(ui::CustomEdit* e, const std::string& text, bool replace)
{
    e->setFocus();
    if (replace) e->lineEdit()->selectAll();
    QTest::keyClicks(e->lineEdit(), QString::fromStdString(text));
}

std::string Base36(int n, int width)
{
    static const char digits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    std::string s(static_cast<size_t>(width), '0');
    for (int i = width - 1; i >= 0; --i) {
        s[static_cast<size_t>(i)] = digits[n % 36];
        n /= 36;
    }
    return s;
}

std::string OneLine(std::string s)
{
    for (char& c : s)
        if (c == '\n' || c == '\r' || c == '\t') c = ' ';
    return s;
}

struct Species {
    std::string code;
    std::vector<std::string> users;
};

class Clerk {
public:
    Clerk(int id, FILE* log, ui::ScriptedDialogs& dialogs) : id_(id), log_(log), dialogs_(dialogs), rng_(id * 7919u) {}

    void open()
    {
        orbexfin::ex_especie_titulo(false);
        screen_ = F_Especie_Titulo_Novo;
        if (!screen_) throw std::runtime_error("the species screen did not open");
    }

    void step()
    {
        dialogs_.answers.clear(); // nothing left over from the last operation
        leaveClean();
        const int r = static_cast<int>(rng_() % 100);
        if (mine_.size() < 3 || r < 30) return insert(false);
        if (r < 50) return alter();
        if (r < 65) return addUser();
        if (r < 75) return removeUser();
        if (r < 88) return remove();
        if (r < 94) return insert(true);
        return shared();
    }

private:
    using Clock = std::chrono::steady_clock;
    TF_Especie_Titulo_Novo_Detalhe* editor() const { return screen_->Detalhe(); }

    void write(const char* op, const std::string& code, const std::string& value, bool ok, double ms,
               const std::vector<std::string>& errors)
    {
        std::string message;
        for (const auto& e : errors) message += (message.empty() ? "" : " || ") + OneLine(e);
        std::fprintf(log_, "%s\t%s\t%s\t%s\t%.2f\t%s\n", op, code.c_str(), OneLine(value).c_str(),
                     ok ? "ok" : "refused", ms, message.c_str());
        std::fflush(log_);
    }

    static double Ms(Clock::time_point a) { return std::chrono::duration<double, std::milli>(Clock::now() - a).count(); }

    bool position(const std::string& code)
    {
        db::Query& q = *screen_->Q_Titulo;
        for (q.first(); !q.eof(); q.next())
            if (q.fieldByName("CODIGO_ESPECIE").asString() == code) return true;
        return false;
    }

    // The editor's save; when it failed, the editor is closed without saving.
    void saveOrLeave(TF_Especie_Titulo_Novo_Detalhe* d)
    {
        Click(d->B_Grava);
        leave(d);
    }

    // Closes the editor without saving (its exit button, "No" to saving).
    // A modal window's exit button only ends its loop: the close questions
    // ("Dados alterados. Deseja gravar o registro?") are asked after this step
    // has returned, so the answer stays queued until the operation ends
    // (finish()). Answered by default ("Yes"), a save that failed once is
    // tried again, fails again and keeps the editor open for good.
    void leave(TF_Especie_Titulo_Novo_Detalhe* d)
    {
        if (!d->widget()->isVisible()) return;
        dialogs_.answers.clear();
        dialogs_.answers.push_back(ui::ModalResult::No);
        Click(d->B_Sair);
    }

    // A button of the browse screen that opens the editor or asks its own
    // question; nothing scripted for it is left over for the next operation.
    void press(ui::SpeedButton* b)
    {
        Click(b);
        dialogs_.answers.clear();
    }

    // The browse screen's rows back in browse state after an editor that failed.
    void leaveClean()
    {
        db::Query& q = *screen_->Q_Titulo;
        if (q.state() == db::DataSetState::Insert || q.state() == db::DataSetState::Edit) q.cancel();
    }

    // The code that another clerk saved last (read from the database).
    std::string othersCode()
    {
        db::Query q;
        q.databaseName = "Host_Load";
        q.sql().setText("SELECT MAX(CODIGO_ESPECIE) FROM ORBEX_FIN.ESPECIE_TITULO WHERE CODIGO_ESPECIE LIKE 'Q%' "
                        "AND CODIGO_ESPECIE NOT LIKE :MINE");
        q.paramByName("MINE").setAsString("Q" + Base36(id_, 2) + "%");
        q.open();
        return q.isEmpty() ? std::string() : q.field(0).asString();
    }

    void insert(bool duplicate)
    {
        std::string code = duplicate ? othersCode() : "Q" + Base36(id_, 2) + Base36(next_++, 2);
        if (code.empty()) return;
        const std::string desc = (duplicate ? "DUP " : "NOVA ") + std::to_string(id_) + " " + std::to_string(serial_++);
        auto* d = editor();
        Steps steps;
        Clock::time_point start = Clock::now();
        steps.when([d] { return static_cast<ui::Form*>(d); },
                   [&] {
                       start = Clock::now();
                       Type(d->DBEdit1, code, false);
                       Type(d->DBEdit2, desc, false);
                       saveOrLeave(d);
                   });
        const size_t shown = dialogs_.shown.size();
        press(screen_->B_Novo);
        const double ms = Ms(start);
        for (size_t i = shown; i < dialogs_.shown.size(); ++i)
            if (dialogs_.shown[i].kind == ui::MsgKind::Error) steps.errors.push_back(dialogs_.shown[i].text);
        const bool ok = steps.errors.empty() && steps.done();
        write(duplicate ? "dup" : "insert", code, desc, ok, ms, steps.errors);
        if (ok && !duplicate) mine_.push_back({code, {}});
    }

    void alterDescription(const char* op, const std::string& code, const std::string& desc)
    {
        if (!position(code)) return;
        auto* d = editor();
        Steps steps;
        Clock::time_point start = Clock::now();
        steps.when([d] { return static_cast<ui::Form*>(d); },
                   [&] {
                       start = Clock::now();
                       Type(d->DBEdit2, desc, true);
                       saveOrLeave(d);
                   });
        press(screen_->B_Altera);
        write(op, code, desc, steps.errors.empty() && steps.done(), Ms(start), steps.errors);
    }

    void alter()
    {
        Species& s = mine_[rng_() % mine_.size()];
        alterDescription("alter", s.code, "ALTERADA " + std::to_string(id_) + " " + std::to_string(serial_++));
    }

    void shared()
    {
        const std::string code = "S" + Base36(static_cast<int>(rng_() % 10), 4);
        alterDescription("shared", code, "COMUM " + std::to_string(id_) + " " + std::to_string(serial_++));
    }

    void addUser()
    {
        Species& s = mine_[rng_() % mine_.size()];
        if (!position(s.code)) return;
        auto* d = editor();
        Steps steps;
        Clock::time_point start = Clock::now();
        std::string user;
        steps.when([d] { return static_cast<ui::Form*>(d); },
                   [&] {
                       start = Clock::now();
                       Click(d->B_AddUsuario);
                       leave(d);
                   });
        steps.when([] { return static_cast<ui::Form*>(F_PesquisaGlobal5); },
                   [&] {
                       db::Query& q = *F_PesquisaGlobal5->Query;
                       q.first();
                       if (q.eof()) {
                           F_PesquisaGlobal5->setModalResult(ui::ModalResult::Cancel);
                           return;
                       }
                       user = q.fieldByName("Usuário").asString();
                       F_PesquisaGlobal5->B_OK->click();
                   });
        press(screen_->B_Altera);
        steps.clear();
        if (user.empty() && steps.errors.empty()) return; // nobody left to add
        const bool ok = steps.errors.empty();
        write("adduser", s.code, user, ok, Ms(start), steps.errors);
        if (ok) s.users.push_back(user);
    }

    void removeUser()
    {
        Species* s = nullptr;
        for (auto& m : mine_)
            if (!m.users.empty()) s = &m;
        if (!s || !position(s->code)) return;
        auto* d = editor();
        Steps steps;
        Clock::time_point start = Clock::now();
        std::string user;
        steps.when([d] { return static_cast<ui::Form*>(d); },
                   [&] {
                       start = Clock::now();
                       if (d->Q_Usuario->active() && !d->Q_Usuario->isEmpty())
                           user = d->Q_Usuario->fieldByName("USUARIO").asString();
                       dialogs_.answers.push_back(ui::ModalResult::Yes);
                       Click(d->B_RemoveUsuario);
                       leave(d);
                   });
        press(screen_->B_Altera);
        const bool ok = steps.errors.empty() && !user.empty();
        write("deluser", s->code, user, ok, Ms(start), steps.errors);
        if (ok) std::erase(s->users, user);
    }

    void remove()
    {
        for (size_t i = 0; i < mine_.size(); ++i) {
            if (!mine_[i].users.empty() || !position(mine_[i].code)) continue;
            Steps steps;
            const Clock::time_point start = Clock::now();
            dialogs_.answers.push_back(ui::ModalResult::Yes);
            press(screen_->B_Exclui);
            const bool ok = steps.errors.empty();
            write("delete", mine_[i].code, "", ok, Ms(start), steps.errors);
            if (ok) mine_.erase(mine_.begin() + static_cast<long>(i));
            return;
        }
    }

    int id_;
    FILE* log_;
    ui::ScriptedDialogs& dialogs_;
    std::mt19937 rng_;
    TF_Especie_Titulo_Novo* screen_ = nullptr;
    std::vector<Species> mine_;
    int next_ = 0, serial_ = 0;
};

} // namespace

int main(int argc, char** argv)
{
    if (argc != 5) {
        std::fprintf(stderr, "usage: load_clerk DATABASE CLERK SECONDS LOG\n");
        return 2;
    }
    const std::string database = argv[1];
    const int id = std::atoi(argv[2]);
    const double seconds = std::atof(argv[3]);
    FILE* log = std::fopen(argv[4], "w");
    if (!log) {
        std::perror(argv[4]);
        return 2;
    }
    QApplication app(argc, argv);
    ui::ScriptedDialogs dialogs;
    ui::DialogsScope scope(&dialogs);
    int rc = 0;
    try {
        db::Database host;
        host.setDatabaseName("Host_Load");
        host.params().assign({"PATH=" + database, "USER NAME=ORBEX"});
        host.open();
        orbexfin::Startup();
        if (!orbexfin::StartupError().empty()) throw std::runtime_error(orbexfin::StartupError());
        orbexfin::DBSync(host.handle());
        Clerk clerk(id, log, dialogs);
        clerk.open();
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < seconds * 1000) clerk.step();
        orbexfin::Unload();
        host.close();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "load_clerk %d: %s\n", id, e.what());
        std::fprintf(log, "fatal\t\t\trefused\t0\t%s\n", OneLine(e.what()).c_str());
        rc = 1;
    }
    std::fclose(log);
    return rc;
}
