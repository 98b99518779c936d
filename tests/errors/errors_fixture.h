// Fixture of the error-reporting tests: the library started and bound to a
// demo database (DBSync), raw access to the database files for arranging
// broken or unusual database routines, and a watcher that answers the modal
// windows the translator opens (the error dialog and the inconsistency window).
#pragma once

#include "errors/U_Erro.h"
#include "errors/U_ProcessarContabilizacaoInconsistencia.h"
#include "plugin/OrbexFin.h"
#include "platform/base/datetime.h"
#include "routines/U_Datamodule_Library.h"
#include "platform/db/sqlite/session.h"
#include "platform/ui/application.h"
#include "tests/routines/library_fixture.h"
#include "tests/platform/report/pdf_text.h"

#include <QTimer>
#include <sqlite3.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace errtest {

// Answers the translator's modal windows while it lives: each time one of them
// is shown modally, `onErro` / `onInconsistencia` run (to look at it), then the
// window is closed the way a user would: "&OK" for the error dialog, "&Sair"
// for the inconsistency window.
class ModalWatcher {
public:
    std::function<void(TF_Erro&)> onErro;
    std::function<void(TF_ProcessarContabilizacaoInconsistencia&)> onInconsistencia;
    std::vector<std::string> shown; // "F_Erro" / "F_ProcessarContabilizacaoInconsistencia", in order

    ModalWatcher()
    {
        timer_.setInterval(5);
        QObject::connect(&timer_, &QTimer::timeout, [this] { tick(); });
        timer_.start();
    }

private:
    void tick()
    {
        if (F_ProcessarContabilizacaoInconsistencia && F_ProcessarContabilizacaoInconsistencia->modal() &&
            F_ProcessarContabilizacaoInconsistencia != handled_) {
            handled_ = F_ProcessarContabilizacaoInconsistencia;
            shown.push_back("F_ProcessarContabilizacaoInconsistencia");
            if (onInconsistencia) onInconsistencia(*F_ProcessarContabilizacaoInconsistencia);
            F_ProcessarContabilizacaoInconsistencia->B_Sair->click();
            return;
        }
        if (F_Erro && F_Erro->modal() && F_Erro->modalResult() == ui::ModalResult::None) {
            shown.push_back("F_Erro");
            if (onErro) onErro(*F_Erro);
            F_Erro->SpeedButton1->click();
        }
    }
    QTimer timer_;
    const void* handled_ = nullptr;
};

class ErrorsTest : public libtest::LibraryTest {
protected:
    void SetUp() override
    {
        LibraryTest::SetUp();
        if (HasFatalFailure()) return;
        orbex::SetShortDateFormat("dd/mm/yyyy");
        orbexfin::DBSync(host_.handle());
        DataModule_Library->SetEmpresa(1);
    }

    // Runs SQL straight on one schema file of the database (ORBEX, ORBEX_FIS, ...),
    // outside the engine, as a database administrator would.
    void rawExec(const std::string& schema, const std::string& sql)
    {
        sqlite3* c = nullptr;
        ASSERT_EQ(sqlite3_open((dir_ / (schema + ".db")).string().c_str(), &c), SQLITE_OK);
        char* err = nullptr;
        const int rc = sqlite3_exec(c, sql.c_str(), nullptr, nullptr, &err);
        const std::string msg = err ? err : "";
        sqlite3_free(err);
        sqlite3_close(c);
        ASSERT_EQ(rc, SQLITE_OK) << msg;
    }

    // Replaces a package routine as the company's database administrator
    // would: on the embedded database its body in the routine catalog
    // (`catalogBody`, the system's dialect), on a server its PL/pgSQL function
    // (`serverFunction`, a whole CREATE OR REPLACE FUNCTION statement).
    void replaceRoutine(const std::string& name, const std::string& catalogBody, const std::string& serverFunction)
    {
        if (orbex::test::OnServer()) {
            database_->exec(serverFunction);
            return;
        }
        std::string body;
        for (char ch : catalogBody) body += ch == '\'' ? std::string("''") : std::string(1, ch);
        rawExec("ORBEX", "UPDATE DB_ROUTINE SET BODY = '" + body + "' WHERE ROUTINE_NAME = '" + name + "'");
    }

    // Runs SQL straight on the host's connection, outside the engine: its own
    // copies of the session-private tables are TEMP.NAME there.
    void hostRawExec(const std::string& sql)
    {
        sqlite3* c = dynamic_cast<db::sqlite::SqliteSession&>(*host_.handle()).connection();
        char* err = nullptr;
        const int rc = sqlite3_exec(c, sql.c_str(), nullptr, nullptr, &err);
        const std::string msg = err ? err : "";
        sqlite3_free(err);
        ASSERT_EQ(rc, SQLITE_OK) << msg;
    }

    // Inconsistencies a failed posting left pending for the connection's user.
    void addPending(int id, int empresa, const std::string& data, int chave, const std::string& especie,
                    const std::string& documento, const std::string& descricao)
    {
        hostExec("insert into ORBEX_FIS.INCONSISTENCIA_PENDENTE (ID_INCONSISTENCIA_PENDENTE, USUARIO, CODIGO_EMPRESA, "
                 "DATA, CHAVE, ESPECIE, DOCUMENTO, DESCRICAO_ERRO) values (" +
                 std::to_string(id) + ", 'ORBEX', " + std::to_string(empresa) + ", TO_DATE('" + data +
                 "', 'DD-MM-YYYY'), " + std::to_string(chave) + ", '" + especie + "', '" + documento + "', '" +
                 descricao + "')");
    }

    // Rows straight into the work table the window lists.
    void addInconsistencia(int empresa, const std::string& data, int chave, const std::string& especie,
                           const std::string& documento, const std::string& descricao)
    {
        hostExec("insert into ORBEX_FIS.INCONSISTENCIA_CONTABILIZACAO (CODIGO_EMPRESA, DATA, CHAVE, ESPECIE, "
                 "DOCUMENTO, DESCRICAO_ERRO) values (" +
                 std::to_string(empresa) + ", TO_DATE('" + data + "', 'DD-MM-YYYY'), " + std::to_string(chave) + ", '" +
                 especie + "', '" + documento + "', '" + descricao + "')");
    }

    int count(const std::string& table) { return std::stoi(hostColumn("select count(*) from " + table).at(0)); }

    // A file in the test's own folder (the database's path is a URI on a server).
    std::string pdfPath(const std::string& name) const { return files_.path() + "/" + name; }

    orbex::test::TempDir files_{"orbex-errors"};
};

} // namespace errtest
