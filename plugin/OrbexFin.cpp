// The library unit (see OrbexFin.h).
#include "plugin/OrbexFin.h"

#include "errors/U_Erro.h"
#include "routines/U_Datamodule_Library.h"
#include "routines/U_Rotinas.h"
#include "lookup/C_PesquisaGlobal.h"
#include "lookup/C_PesquisaGlobal2.h"
#include "lookup/C_PesquisaGlobal5.h"
#include "lookup/C_PesquisaGlobal5Report.h"
#include "screens/U_Especie_Titulo_Novo.h"

#include "platform/base/datetime.h"
#include "platform/base/exceptions.h"
#include "platform/base/strutils.h"
#include "platform/db/database.h"
#include "platform/db/dataset.h"
#include "platform/db/error.h"
#include "platform/i18n/catalog.h"
#include "platform/i18n/langdispatcher.h"
#include "platform/ui/application.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/unitsloader.h"

#include <QCoreApplication>

#include <climits>
#include <cmath>
#include <cstdlib>

// The compiled translations are a resource of the system library; naming its
// initialiser here keeps it in every program that links the library.
static void InitTranslationResource() { Q_INIT_RESOURCE(orbexfin_translations); }

namespace orbexfin {

namespace {

ui::Application* gApplication = nullptr;
bool gStarted = false;
bool gReleased = false;
bool gOwnsQApplication = false;
std::string gStartupError;
Clock gServerClock;
Clock gLocalClock;

// Copy the reference, clear it, then free the object through the copy.
template <class T>
void FreeAndNil(T*& reference)
{
    T* copy = reference;
    reference = nullptr;
    if (copy) copy->free();
}

// More than three hours apart, compared in whole milliseconds so that a
// difference of exactly three hours is not lost to rounding.
bool ClocksTooFarApart(double server, double local)
{
    const double ms = std::round((server - local) * 86400000.0);
    return std::fabs(ms) > 3.0 * 3600.0 * 1000.0;
}

} // namespace

ui::Application* Application() { return gApplication; }

const std::string& StartupError() { return gStartupError; }

void CheckAvailable()
{
    if (!gStartupError.empty()) throw orbex::Exception("A inicialização da biblioteca falhou: " + gStartupError);
    if (!gStarted || gReleased || !gApplication)
        throw orbex::Exception("A biblioteca não está disponível (LibExit já foi chamado).");
}

void Startup()
{
    if (gStarted) return;
    gStarted = true;
    try {
        // One QApplication per process: the host's, or ours for a host that has none.
        const bool hadQApplication = QCoreApplication::instance() != nullptr;
        ui::Application::ensureQApplication();
        gOwnsQApplication = !hadQApplication && QCoreApplication::instance() != nullptr;

        gApplication = new ui::Application("OrbexFin");

        ui::UnitsLoader::instance().initialize();
        InstallTranslations();

        F_PesquisaGlobal = gApplication->createForm<TF_PesquisaGlobal>();
        F_PesquisaGlobal2 = gApplication->createForm<TF_PesquisaGlobal2>();
        F_PesquisaGlobal5 = gApplication->createForm<TF_PesquisaGlobal5>();
        F_PesquisaGlobal5Report = gApplication->createForm<TF_PesquisaGlobal5Report>();
        F_Erro = gApplication->createForm<TF_Erro>();

        DataModule_Library = new TDataModule_Library(gApplication);

        orbex::SetShortDateFormat("dd/mm/yyyy");
    } catch (const std::exception& e) {
        gStartupError = e.what();
        if (gStartupError.empty()) gStartupError = "erro desconhecido";
    } catch (...) {
        gStartupError = "erro desconhecido";
    }
}

std::string LeParametrosSessao()
{
    db::Query q;
    q.databaseName = "data_base";
    q.sql().add("select * from orbex.orbex_session where name like '*BDE*%' order by n_value");
    q.open();
    std::string text;
    bool first = true;
    while (!q.eof()) {
        const std::string name = orbex::ReplaceAll(q.fieldByName("name").asString(), "*BDE*", "");
        if (!first) text += '\n';
        first = false;
        text += name + "=" + q.fieldByName("c_value").asString();
        q.next();
    }
    // The text is complete before anything is deleted: a failing delete
    // leaves the rows for the next DBSync.
    q.close();
    q.sql().setText("delete orbex.orbex_session where name like '*BDE*%'");
    q.execSQL();
    return text;
}

void DBSync(db::Session* handle)
{
    CheckAvailable();
    if (!handle) throw db::Error("DBSync: o handle da sessão do banco de dados é nulo.");

    gApplication->handleNeeded();

    // Errors in the library's windows go to the error dialog from now on.
    gApplication->onException = [](ui::Component* sender, const std::exception& e) {
        if (F_Erro)
            F_Erro->Translate(sender, e);
        else if (gApplication)
            gApplication->showException(e);
    };

    db::Database* database = DataModule_Library->Database1;
    database->closeDataSets();
    database->close();

    database->setHandle(handle);
    const std::string parametros = LeParametrosSessao();

    database->setHandle(nullptr);
    database->params().assign(parametros.empty() ? std::vector<std::string>{} : orbex::SplitLines(parametros));
    database->setHandle(handle);

    // 1 when missing or not an integer; any other number is passed on as it is.
    const long long n = orbex::StrToIntOpt(database->params().value("LANGUAGE")).value_or(1);
    const int language = n >= INT_MIN && n <= INT_MAX ? static_cast<int>(n) : 1;
    DataModule_Library->siLangDispatcher_Main->setActiveLanguage(language);
}

void LibExit()
{
    FreeAndNil(F_PesquisaGlobal);
    FreeAndNil(F_PesquisaGlobal2);
    FreeAndNil(F_PesquisaGlobal5);
    FreeAndNil(F_Erro);
    FreeAndNil(DataModule_Library);
    ui::UnitsLoader::instance().finalize();
    gReleased = true;
}

void SetServerClock(Clock clock) { gServerClock = std::move(clock); }

void SetLocalClock(Clock clock) { gLocalClock = std::move(clock); }

void ex_especie_titulo(bool modal)
{
    CheckAvailable();
    auto* screen = gApplication->createForm<TF_Especie_Titulo_Novo>();
    F_Especie_Titulo_Novo = screen;
    if (!modal) {
        // Stays alive when closed (hidden), owned by the application object.
        screen->show();
        return;
    }
    try {
        const double server = gServerClock ? gServerClock() : DataHoraServidor();
        const double local = gLocalClock ? gLocalClock() : orbex::Now();
        if (ClocksTooFarApart(server, local))
            ui::MessageDlg("Data/hora do servidor é muito diferente do computador local.", ui::MsgKind::Warning,
                           ui::MsgButtons::OK);
        else
            screen->showModal();
    } catch (...) {
        screen->free();
        throw;
    }
    // F_Especie_Titulo_Novo keeps pointing here until the next call sets it.
    screen->free();
}

void InstallTranslations()
{
    static bool done = false;
    if (done) return;
    done = true;
    InitTranslationResource();
    i18n::Catalog::instance().addFile(2, ":/i18n/orbexfin_es.qm");
    i18n::Catalog::instance().addFile(3, ":/i18n/orbexfin_en.qm");
}

void Unload()
{
    if (!gStarted) return;
    // Whatever LibExit left (F_PesquisaGlobal5Report, open species screens),
    // or everything when the host skipped LibExit, goes with the owner.
    if (ui::Application* app = gApplication) {
        gApplication = nullptr;
        try {
            app->free();
        } catch (...) {}
    }
    F_PesquisaGlobal = nullptr;
    F_PesquisaGlobal2 = nullptr;
    F_PesquisaGlobal5 = nullptr;
    F_PesquisaGlobal5Report = nullptr;
    F_Erro = nullptr;
    DataModule_Library = nullptr;
    F_Especie_Titulo_Novo = nullptr;
    try {
        ui::UnitsLoader::instance().finalize();
    } catch (...) {}
    if (gOwnsQApplication) {
        delete QCoreApplication::instance();
        gOwnsQApplication = false;
    }
    gServerClock = nullptr;
    gLocalClock = nullptr;
    gStarted = false;
    gReleased = false;
    gStartupError.clear();
}

} // namespace orbexfin
