// Start-up, LibExit and the document species entry point with its clock check.
#include "library_fixture.h"

#include "errors/U_Erro.h"
#include "lookup/C_PesquisaGlobal.h"
#include "lookup/C_PesquisaGlobal2.h"
#include "lookup/C_PesquisaGlobal5.h"
#include "lookup/C_PesquisaGlobal5Report.h"
#include "screens/U_Especie_Titulo_Novo.h"

#include "platform/base/datetime.h"
#include "platform/base/exceptions.h"
#include "platform/i18n/langdispatcher.h"
#include "platform/i18n/localizer.h"
#include "platform/ui/application.h"
#include "platform/ui/unitsloader.h"

#include <QTimer>

#include <fstream>

namespace libtest {
namespace {

using Lifecycle = LibraryTest;

// Compares the global pointers with the application's component list, so each global must refer to
// the very object the application owns, in order of creation.
TEST_F(Lifecycle, StartUpCreatesTheFiveFormsAndTheDataModuleOwnedByTheLibrarysApplication)
{
    ui::Application* app = orbexfin::Application();
    ASSERT_NE(app, nullptr);
    const std::vector<ui::Component*> expected = {
        F_PesquisaGlobal, F_PesquisaGlobal2, F_PesquisaGlobal5, F_PesquisaGlobal5Report, F_Erro, DataModule_Library};
    EXPECT_EQ(app->components(), expected);
    for (ui::Component* c : expected) ASSERT_NE(c, nullptr);
    for (ui::Form* f : std::vector<ui::Form*>{F_PesquisaGlobal, F_PesquisaGlobal2, F_PesquisaGlobal5,
                                              F_PesquisaGlobal5Report, F_Erro})
        EXPECT_FALSE(f->widget()->isVisible()) << f->name();

    db::Database* d = DataModule_Library->Database1;
    // The alias is written in lower case here and as "Data_Base" in other tests, so the lookup
    // must ignore case.
    EXPECT_EQ(db::Database::findByAlias("data_base"), d);
    EXPECT_EQ(d->driverName, "ORACLE");
    EXPECT_FALSE(d->connected());
    EXPECT_EQ(DataModule_Library->siLangDispatcher_Main->languageNames(),
              (std::vector<std::string>{"Portuguese", "Spanish", "English"}));
    EXPECT_EQ(DataModule_Library->siLangDispatcher_Main->activeLanguage(), 1);
    EXPECT_EQ(orbex::ShortDateFormat(), "dd/mm/yyyy");
    // Day 7 and month 3 differ, so swapped fields would give 03/07/2024 and fail.
    EXPECT_EQ(orbex::DateToStr(orbex::EncodeDateTime({2024, 3, 7})), "07/03/2024");
}

TEST_F(Lifecycle, StartUpRunsTheUnitsLoadersPendingInitialisationsAndLibExitTheFinalisations)
{
    // The fixture has already run Startup. The library is unloaded first so that the unit can be
    // registered before a new start picks it up.
    orbexfin::Unload();
    std::vector<std::string> calls;
    ui::UnitsLoader::instance().add(
        "TestUnit", [&] { calls.push_back("init"); }, [&] { calls.push_back("final"); });
    orbexfin::Startup();
    EXPECT_EQ(calls, std::vector<std::string>{"init"});
    orbexfin::LibExit();
    EXPECT_EQ(calls, (std::vector<std::string>{"init", "final"}));
    // The registered functions refer to the local vector, so they must be removed before the test
    // returns and TearDown unloads the library.
    ui::UnitsLoader::instance().clear();
}

TEST_F(Lifecycle, LibExitClearsTheFourReferencesAndTheDataModuleAndKeepsTheReportLookup)
{
    orbexfin::DBSync(host_.handle());
    TF_PesquisaGlobal5Report* report = F_PesquisaGlobal5Report;
    // The tokens are taken while the objects still exist. Afterwards expired() tells whether an
    // object was destroyed without touching its memory, which the raw pointers could not do.
    auto reportAlive = report->lifeToken();
    auto erroAlive = F_Erro->lifeToken();
    auto moduleAlive = DataModule_Library->lifeToken();

    orbexfin::LibExit();

    EXPECT_EQ(F_PesquisaGlobal, nullptr);
    EXPECT_EQ(F_PesquisaGlobal2, nullptr);
    EXPECT_EQ(F_PesquisaGlobal5, nullptr);
    EXPECT_EQ(F_Erro, nullptr);
    EXPECT_EQ(DataModule_Library, nullptr);
    EXPECT_TRUE(erroAlive.expired());
    EXPECT_TRUE(moduleAlive.expired());
    EXPECT_EQ(F_PesquisaGlobal5Report, report);
    EXPECT_FALSE(reportAlive.expired());
    EXPECT_EQ(orbexfin::Application()->components(), std::vector<ui::Component*>{report});

    // The connection went with the data module; the host's session did not.
    EXPECT_EQ(db::Database::findByAlias("Data_Base"), nullptr);
    // A query that still runs on the host's connection shows that LibExit did not close the shared
    // session.
    EXPECT_EQ(hostColumn("select 'x' from dual"), std::vector<std::string>{"x"});

    // Released: the entry points refuse.
    EXPECT_THROW(orbexfin::DBSync(host_.handle()), orbex::Exception);
    EXPECT_THROW(orbexfin::ex_especie_titulo(false), orbex::Exception);

    // The report lookup lives until this call. TearDown calls Unload again, so it has to accept
    // being called twice.
    orbexfin::Unload();
    EXPECT_TRUE(reportAlive.expired());
    EXPECT_EQ(F_PesquisaGlobal5Report, nullptr);
}

TEST_F(Lifecycle, DBSyncInstallsTheErrorDialogAsTheApplicationsExceptionHandler)
{
    ui::Application* app = orbexfin::Application();
    // The handler is empty after start-up; DBSync is what installs it.
    EXPECT_FALSE(app->onException);
    orbexfin::DBSync(host_.handle());
    ASSERT_TRUE(app->onException);
    // An error in a handler of one of the library's windows reaches F_Erro,
    // which shows itself modally (closed here as soon as it is up).
    bool shown = false;
    // Declared after the flag and so destroyed before it. If no event loop ever runs, the pending
    // timer dies with this object and never writes to a flag that is gone.
    QObject timerContext;
    // The timer must be queued before the error is raised, because the modal dialog blocks the
    // call below. It fires inside the dialog's own event loop and closes it from there.
    QTimer::singleShot(0, &timerContext, [&] {
        if (F_Erro && F_Erro->modal()) {
            shown = true;
            F_Erro->setModalResult(ui::ModalResult::OK);
        }
    });
    // Guard returns false because the handler threw; the exception itself does not get past it.
    EXPECT_FALSE(ui::Guard(F_PesquisaGlobal, [] { throw orbex::Exception("falha no manipulador"); }));
    EXPECT_TRUE(shown);
}

TEST_F(Lifecycle, TheTranslationFileIsLookedForOnceNextToTheHostsExecutable)
{
    const std::string path = TDataModule_Library::TranslationFilePath();
    // On Linux this link names the running executable, which here is the test program acting as
    // host.
    const std::string exeDir = fs::read_symlink("/proc/self/exe").parent_path().string();
    EXPECT_EQ(path, exeDir + "/traducaodevexpress.ini");

    // Missing: the localizer stays inactive.
    ASSERT_FALSE(fs::exists(path));
    EXPECT_FALSE(DataModule_Library->cxLocalizer->active());

    // Present: loaded, language 1 (the second section), active.
    orbexfin::Unload();
    {
        // The inner scope closes the stream, so the text is on disk before Startup reads it.
        std::ofstream out(path);
        out << "[1033]\ncxSFilterBoxCaption=Filter\n[1046]\ncxSFilterBoxCaption=Filtro\n";
    }
    orbexfin::Startup();
    // Removed as soon as it has been loaded, since other starts, including this test's first part,
    // expect no such file.
    fs::remove(path);
    i18n::GridLocalizer* localizer = DataModule_Library->cxLocalizer;
    EXPECT_TRUE(localizer->active());
    // Sections count from 0 in file order: [1033] is 0 and [1046] is 1. The text is therefore
    // "Filtro", where the first section would give "Filter".
    EXPECT_EQ(localizer->language(), 1);
    EXPECT_EQ(localizer->text("cxSFilterBoxCaption", "?"), "Filtro");

    // Freeing the data module takes its translations away.
    orbexfin::LibExit();
    // The shared instance is asked directly, because the data module that held the pointer no
    // longer exists.
    EXPECT_FALSE(i18n::GridLocalizer::instance().active());
}

// ---- ex_especie_titulo -------------------------------------------------------

class EspecieTitulo : public LibraryTest {
protected:
    // The base set-up has to come first: it opens the host connection that DBSync binds to and
    // starts the library.
    void SetUp() override
    {
        LibraryTest::SetUp();
        orbexfin::DBSync(host_.handle());
        local_ = orbex::EncodeDateTime({2024, 5, 17, 10, 30, 0});
        // The function reads local_ at every call, so a test can move the local clock later by
        // assigning the member.
        orbexfin::SetLocalClock([this] { return local_; });
    }

    // Runs the modal entry point; a modal screen that opens is closed at once
    // and its caption recorded.
    void runModal(double serverOffsetMinutes)
    {
        // Times are counted in days, and a day has 1440 minutes. An offset of 180 gives 0.125 day,
        // which a double holds exactly, so the three-hour limit can be tested without rounding;
        // 181 gives about 0.1257.
        const double server = local_ + serverOffsetMinutes / 1440.0;
        orbexfin::SetServerClock([server] { return server; });
        runModalWithClocksAsTheyAre();
    }
    void runModalWithClocksAsTheyAre()
    {
        opened_.clear();
        // Tied to the fixture: when no modal loop runs, the timer dies with the test.
        QTimer::singleShot(0, &timerContext_, [this] {
            if (F_Especie_Titulo_Novo && F_Especie_Titulo_Novo->modal()) {
                // The caption has to be copied now, because the screen is freed before the modal
                // call returns.
                opened_ = F_Especie_Titulo_Novo->caption();
                F_Especie_Titulo_Novo->setModalResult(ui::ModalResult::OK);
            }
        });
        // With a modal screen this blocks until the timer has closed it. If the clock check
        // refuses, it returns with opened_ still empty.
        orbexfin::ex_especie_titulo(true);
    }

    int speciesScreens() const
    {
        int n = 0;
        // The comparison adds 1 for each matching component and 0 for the others.
        for (ui::Component* c : orbexfin::Application()->components()) n += c->className() == "TF_Especie_Titulo_Novo";
        return n;
    }

    double local_ = 0;
    std::string opened_;
    QObject timerContext_;
};

TEST_F(EspecieTitulo, ClocksMoreThanThreeHoursApartWarnAndShowNothing)
{
    // Both signs are tried, so the check must use the size of the gap, whichever clock is ahead.
    for (double minutes : {181.0, -181.0}) {
        // Both rounds run in one fixture, so the message of the first would otherwise be counted
        // in the second.
        scripted_.shown.clear();
        runModal(minutes);
        EXPECT_EQ(opened_, "") << minutes;
        ASSERT_EQ(scripted_.shown.size(), 1u) << minutes;
        EXPECT_EQ(scripted_.shown[0].text, "Data/hora do servidor é muito diferente do computador local.");
        EXPECT_EQ(scripted_.shown[0].kind, ui::MsgKind::Warning);
        EXPECT_EQ(scripted_.shown[0].buttons, ui::MsgButtons::OK);
        EXPECT_EQ(speciesScreens(), 0) << "the screen is freed";
    }
}

TEST_F(EspecieTitulo, ClocksUpToExactlyThreeHoursApartOpenTheScreenModally)
{
    // The limit itself is allowed: 180 minutes opens the screen in either direction, while the
    // test above has 181 refused.
    for (double minutes : {180.0, -180.0, 0.0}) {
        scripted_.shown.clear();
        runModal(minutes);
        EXPECT_EQ(opened_, "Especie de Documento ") << minutes;
        EXPECT_TRUE(scripted_.shown.empty()) << minutes;
        EXPECT_EQ(speciesScreens(), 0) << "the screen is freed when the modal call returns";
    }
}

TEST_F(EspecieTitulo, TheServerClockIsReadFromTheDatabaseByDefault)
{
    // A null function removes any replacement and brings back the reading from the database.
    orbexfin::SetServerClock(nullptr);
    // The embedded server's clock runs four hours ahead.
    hostExec("update orbex.db_clock set offset_seconds = 14400");
    // The local clock now follows the real time, so the gap comes from the offset alone: 14400
    // seconds are 240 minutes, over the limit of 180. The fixture's fixed date could cause the
    // warning by itself.
    local_ = orbex::Now();
    runModalWithClocksAsTheyAre();
    EXPECT_EQ(opened_, "");
    ASSERT_EQ(scripted_.shown.size(), 1u);
    EXPECT_EQ(scripted_.shown[0].kind, ui::MsgKind::Warning);
}

TEST_F(EspecieTitulo, NonModalReturnsAtOnceAndEachCallOpensANewScreen)
{
    // A clock that throws when read proves that the non-modal call skips the comparison.
    orbexfin::SetServerClock([]() -> double { throw orbex::Exception("the clock is not read"); });
    orbexfin::ex_especie_titulo(false);
    // The global refers to the latest screen only, so the first pointer is kept before the second
    // call replaces it.
    TF_Especie_Titulo_Novo* first = F_Especie_Titulo_Novo;
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->widget()->isVisible());
    EXPECT_EQ(first->caption(), "Especie de Documento ");
    EXPECT_EQ(first->owner(), orbexfin::Application());

    orbexfin::ex_especie_titulo(false);
    TF_Especie_Titulo_Novo* second = F_Especie_Titulo_Novo;
    EXPECT_NE(second, first);
    EXPECT_EQ(speciesScreens(), 2);

    // Closing hides the screen; it stays alive with its owner.
    auto alive = first->lifeToken();
    first->close();
    EXPECT_FALSE(first->widget()->isVisible());
    EXPECT_FALSE(alive.expired());
}

TEST_F(EspecieTitulo, AFailingServerClockFreesTheScreenAndReachesTheCaller)
{
    orbexfin::SetServerClock(
        []() -> double { throw orbex::Exception("ORA-03113: end-of-file on communication channel"); });
    EXPECT_THROW(orbexfin::ex_especie_titulo(true), orbex::Exception);
    // The exception must not leave a screen behind in the application's component list.
    EXPECT_EQ(speciesScreens(), 0);
}

} // namespace
} // namespace libtest
