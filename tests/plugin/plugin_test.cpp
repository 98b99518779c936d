// The plug-in seen from a host: loaded with dlopen, driven through its five
// exports only. What the host can see is checked here: the dynamic symbol
// table, the objects the start-up hands to the shared toolkit and database
// engine (the application object and its components, the alias "Data_Base"),
// the session-parameter rows DBSync consumes, and the statement trace.
#include "contracts/orbexfin.h"

#include "platform/base/exceptions.h"
#include "platform/db/database.h"
#include "platform/db/dataset.h"
#include "platform/db/error.h"
#include "platform/db/trace.h"
#include "platform/ui/application.h"
#include "platform/ui/dialogs.h"
#include "tests/support/testdb.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

// ORBEX_BUILD_DIR has to be defined by the build as a string. The loader and the nm listing both
// take the path from here, so they look at the same binary.
std::string PluginPath() { return std::string(ORBEX_BUILD_DIR) + "/bin/liborbexfin.so"; }

// Collects what the command writes to standard output. A failed popen gives an empty string and
// the exit status is dropped, so a caller has to treat empty output as failure.
std::string RunCommand(const std::string& command)
{
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    if (!p) return out;
    std::array<char, 4096> buf{};
    // fread returns 0 at the end of the output or on an error, which ends the loop. The count is
    // passed on to append because the buffer is not zero-terminated.
    size_t n;
    while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) out.append(buf.data(), n);
    pclose(p);
    return out;
}

// The plug-in as a host holds it.
struct Plugin {
    // Null means not loaded; unload relies on this to know whether there is anything to close.
    void* handle = nullptr;
    orbexfin_DBSync_fn DBSync = nullptr;
    orbexfin_LibExit_fn LibExit = nullptr;
    orbexfin_ex_especie_titulo_fn ex_especie_titulo = nullptr;
    // Both custody entry points share one function type, so the compiler cannot notice if their
    // two symbol names are swapped in load.
    orbexfin_ex_custodia_fn ex_remessa = nullptr;
    orbexfin_ex_custodia_fn ex_retorno = nullptr;

    // Returns void because the ASSERT macros leave the function with a plain return. The entry
    // points are looked up by their unmangled names, and a missing one leaves a null pointer,
    // which the export test checks for.
    void load()
    {
        // RTLD_NOW resolves undefined functions immediately, so a missing dependency fails here
        // and not at the first call. RTLD_LOCAL keeps the plug-in's symbols out of the scope used
        // to resolve libraries loaded later.
        handle = dlopen(PluginPath().c_str(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(handle, nullptr) << dlerror();
        DBSync = reinterpret_cast<orbexfin_DBSync_fn>(dlsym(handle, "DBSync"));
        LibExit = reinterpret_cast<orbexfin_LibExit_fn>(dlsym(handle, "LibExit"));
        ex_especie_titulo = reinterpret_cast<orbexfin_ex_especie_titulo_fn>(dlsym(handle, "ex_especie_titulo"));
        ex_remessa = reinterpret_cast<orbexfin_ex_custodia_fn>(dlsym(handle, "ex_remessa_custodia_cheque_bradesco"));
        ex_retorno = reinterpret_cast<orbexfin_ex_custodia_fn>(dlsym(handle, "ex_retorno_custodia_cheque_bradesco"));
    }
    // Clearing the handle makes a second call do nothing, so a test may unload by itself and
    // TearDown can still call this. The function pointers keep their old values and must not be
    // called until load has run again.
    void unload()
    {
        if (handle) dlclose(handle);
        handle = nullptr;
    }
};

// A trace file for the duration of a scope.
struct TraceScope {
    std::string path;
    TraceScope()
    {
        // The process id keeps test processes running side by side apart: process 4711 writes
        // orbex_plugin_trace_4711.jsonl. Two scopes alive in one process would share the file.
        path =
            (std::filesystem::temp_directory_path() / ("orbex_plugin_trace_" + std::to_string(::getpid()) + ".jsonl"))
                .string();
        // A file left by an earlier process with the same id would otherwise add its records to
        // this trace.
        std::filesystem::remove(path);
        // The environment belongs to the whole process, so the loaded plug-in sees the variable as
        // well as the host side.
        setenv("ORBEX_SQL_TRACE", path.c_str(), 1);
    }
    ~TraceScope()
    {
        unsetenv("ORBEX_SQL_TRACE");
        std::filesystem::remove(path);
    }
    // Returns the SQL texts in file order and drops the bound values. A test that needs the
    // parameters calls db::ReadTrace itself.
    std::vector<std::string> statements() const
    {
        std::vector<std::string> out;
        for (const auto& r : db::ReadTrace(path)) out.push_back(r.sql);
        return out;
    }
    void reset() const { std::filesystem::remove(path); }
};

class PluginTest : public ::testing::Test {
protected:
    // The temporary database must exist before the host opens, since its path goes into the PATH
    // parameter. The plug-in is not loaded here: each test does that itself, after preparing the
    // rows or variables it needs.
    void SetUp() override
    {
        dialogs_ = std::make_unique<ui::DialogsScope>(&scripted_);
        database_ = std::make_unique<orbex::test::TempDatabase>();
        host_.setDatabaseName("Host_Plugin_Test");
        host_.params().add("PATH=" + database_->path());
        host_.params().add("USER NAME=ORBEX");
        host_.open();
        // Empties the session-parameter table through the open host connection, so that a test
        // finds only the rows it adds.
        exec("delete orbex.orbex_session");
    }
    // The plug-in goes first because DBSync may have bound its connection to the host's session,
    // which has to outlive it. The scripted dialogs stay installed until both are finished.
    void TearDown() override
    {
        plugin_.unload();
        host_.close();
        dialogs_.reset();
    }

    void exec(const std::string& sql)
    {
        db::Query q;
        q.databaseName = host_.databaseName();
        q.sql().setText(sql);
        q.execSQL();
    }
    // The order argument lands in n_value, the column by which DBSync sorts the rows it reads.
    void addSessionRow(const std::string& name, const std::string& value, int order)
    {
        db::Query q;
        q.databaseName = host_.databaseName();
        q.sql().setText("insert into orbex.orbex_session (name, c_value, n_value) values (:name, :c_value, :n_value)");
        q.paramByName("name").setAsString(name);
        q.paramByName("c_value").setAsString(value);
        q.paramByName("n_value").setAsInteger(order);
        q.execSQL();
    }
    // Sorted by name, so an expected list does not depend on the order of insertion. An empty
    // result means that the table holds no rows at all.
    std::vector<std::string> sessionNames()
    {
        db::Query q;
        q.databaseName = host_.databaseName();
        q.sql().setText("select name from orbex.orbex_session order by name");
        q.open();
        std::vector<std::string> names;
        for (; !q.eof(); q.next()) names.push_back(q.field(0).asString());
        return names;
    }

    // Names and class names of what the plug-in's application object owns.
    static std::vector<std::pair<std::string, std::string>> pluginComponents()
    {
        // The list keeps the order of components(), so comparing it also checks creation order.
        // Without a current application it is empty, just as for an application that owns nothing.
        std::vector<std::pair<std::string, std::string>> out;
        if (ui::Application* app = ui::Application::current())
            for (ui::Component* c : app->components()) out.emplace_back(c->name(), c->className());
        return out;
    }

    // Members are destroyed in reverse order: the plug-in holder and the host connection go before
    // the temporary database, and the dialog scope before the script it points to.
    ui::ScriptedDialogs scripted_;
    std::unique_ptr<ui::DialogsScope> dialogs_;
    std::unique_ptr<orbex::test::TempDatabase> database_;
    db::Database host_;
    Plugin plugin_;
};

TEST_F(PluginTest, ExportsTheFiveEntryPointsAndNoOtherFunctionOfTheSystem)
{
    plugin_.load();
    EXPECT_NE(plugin_.DBSync, nullptr);
    EXPECT_NE(plugin_.LibExit, nullptr);
    EXPECT_NE(plugin_.ex_especie_titulo, nullptr);
    EXPECT_NE(plugin_.ex_remessa, nullptr);
    EXPECT_NE(plugin_.ex_retorno, nullptr);

    // Internal routines and globals of the system are not reachable.
    for (const char* internal : {"_ZN8orbexfin7StartupEv", "_ZN8orbexfin6DBSyncEPN2db7SessionE", "_Z14GetNomeEmpresad",
                                 "_Z18ProximoSequencialRKNSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEE",
                                 "DataModule_Library", "F_Erro", "F_PesquisaGlobal", "GeraArquivoRemessa"})
        EXPECT_EQ(dlsym(plugin_.handle, internal), nullptr) << internal;

    // The dynamic symbol table: every defined function that is not the
    // standard library's or Qt's must be one of the five.
    const std::string listing = RunCommand("nm -D --defined-only " + PluginPath() + " 2>/dev/null");
    // nm's error output is discarded, so a missing tool or a wrong path shows up only as an empty
    // listing. Stopping here gives a clearer failure than an empty set of functions would.
    ASSERT_FALSE(listing.empty());
    std::set<std::string> functions;
    size_t pos = 0;
    while (pos < listing.size()) {
        // A last line without a newline is still handled: end becomes the size of the listing, pos
        // moves past it and the loop ends.
        size_t end = listing.find('\n', pos);
        if (end == std::string::npos) end = listing.size();
        const std::string line = listing.substr(pos, end - pos);
        pos = end + 1;
        // "<address> <type> <name>"
        const size_t s1 = line.find(' ');
        // For "0000000000001139 T DBSync" s1 is 16 and s2 is 18, so the type is read at 17 and the
        // name from 19. The test for npos matters because npos + 1 wraps to 0. Lines with fewer
        // than two spaces are skipped.
        const size_t s2 = s1 == std::string::npos ? std::string::npos : line.find(' ', s1 + 1);
        if (s2 == std::string::npos) continue;
        const char type = line[s1 + 1];
        const std::string name = line.substr(s2 + 1);
        // In nm's output T is a global function, W a weak symbol and i an indirect function. Data
        // symbols such as D, B and V are passed over, so this check covers functions only.
        if (type != 'T' && type != 'W' && type != 'i') continue;
        // The C++ runtime's and Qt's template instantiations keep their own visibility.
        if (name.rfind("_ZNSt", 0) == 0 || name.rfind("_ZSt", 0) == 0 || name.rfind("_ZNKSt", 0) == 0 ||
            name.rfind("_ZN9__gnu_cxx", 0) == 0 || name.rfind("_ZNK9__gnu_cxx", 0) == 0 ||
            name.rfind("_ZN1Q", 0) == 0 || name.rfind("_ZNK1Q", 0) == 0 || name.rfind("_ZN2Qt", 0) == 0 ||
            name.rfind("_ZN7QtPrivate", 0) == 0 || name.rfind("_ZNK7QtPrivate", 0) == 0 ||
            name.rfind("_ZN9QtPrivate", 0) == 0 || name.rfind("_ZNK9QtPrivate", 0) == 0 || name.rfind("_Zn", 0) == 0 ||
            name.rfind("_Zd", 0) == 0 || name == "_init" || name == "_fini")
            continue;
        functions.insert(name);
    }
    const std::set<std::string> expected = {"DBSync", "LibExit", "ex_especie_titulo",
                                            "ex_remessa_custodia_cheque_bradesco",
                                            "ex_retorno_custodia_cheque_bradesco"};
    // Equality works in both directions: an extra export fails as much as a missing one. The full
    // listing is printed on a mismatch.
    EXPECT_EQ(functions, expected) << listing;
}

TEST_F(PluginTest, LoadingCreatesTheFiveFormsAndTheDataModuleWithTheConnectionClosed)
{
    // An application left over from an earlier test would make the next checks meaningless; its
    // absence shows that loading creates it.
    ASSERT_EQ(ui::Application::current(), nullptr);
    plugin_.load();
    ASSERT_NE(ui::Application::current(), nullptr);
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"F_PesquisaGlobal", "TF_PesquisaGlobal"},
        {"F_PesquisaGlobal2", "TF_PesquisaGlobal2"},
        {"F_PesquisaGlobal5", "TF_PesquisaGlobal5"},
        {"F_PesquisaGlobal5Report", "TF_PesquisaGlobal5Report"},
        {"F_Erro", "TF_Erro"},
        {"DataModule_Library", "TDataModule_Library"},
    };
    EXPECT_EQ(pluginComponents(), expected);
    for (ui::Component* c : ui::Application::current()->components()) {
        // The cast picks out the components that have a widget; others, such as the data module,
        // are passed over.
        if (auto* form = dynamic_cast<ui::Control*>(c)) { EXPECT_FALSE(form->widget()->isVisible()) << c->name(); }
    }

    db::Database* database1 = db::Database::findByAlias("Data_Base");
    ASSERT_NE(database1, nullptr);
    // Start-up registers the connection object under its alias but does not log in.
    EXPECT_FALSE(database1->connected());
    EXPECT_EQ(database1->driverName, "ORACLE");
}

TEST_F(PluginTest, DBSyncBindsToTheHostSessionAndConsumesOnlyTheMarkedRows)
{
    addSessionRow("*BDE*LANGUAGE", "2", 1);
    addSessionRow("*BDE*DEFAULT COMPANY", "2", 2);
    // In LIKE the asterisk is an ordinary character, so the leading X keeps this row out of the
    // pattern '*BDE*%'. Its n_value of 0 would put it first in the parameters if it were picked up
    // by mistake.
    addSessionRow("X*BDE*LANGUAGE", "3", 0);
    plugin_.load();

    // Tracing starts after the rows are inserted and the plug-in is loaded, so the list holds the
    // statements of DBSync alone.
    TraceScope trace;
    plugin_.DBSync(nullptr, host_.handle(), nullptr);

    EXPECT_EQ(trace.statements(),
              (std::vector<std::string>{"select * from orbex.orbex_session where name like '*BDE*%' order by n_value",
                                        "delete orbex.orbex_session where name like '*BDE*%'"}));
    EXPECT_EQ(sessionNames(), std::vector<std::string>{"X*BDE*LANGUAGE"});

    db::Database* database1 = db::Database::findByAlias("Data_Base");
    ASSERT_NE(database1, nullptr);
    // Equal handles show that the library has joined the host's session and has not opened one of
    // its own.
    EXPECT_EQ(database1->handle(), host_.handle());
    // The marker is cut off and the rest becomes NAME=value in n_value order: "*BDE*LANGUAGE" with
    // value "2" turns into "LANGUAGE=2".
    EXPECT_EQ(database1->params().lines(), (std::vector<std::string>{"LANGUAGE=2", "DEFAULT COMPANY=2"}));

    // The library's queries run on the host's session, inside its transaction.
    host_.startTransaction();
    // The row is not committed, so a different session would count 0. The count of 1 below proves
    // that both aliases use one session.
    addSessionRow("IN TRANSACTION", "1", 9);
    {
        db::Query q;
        q.databaseName = "Data_Base";
        q.sql().setText("select count(*) from orbex.orbex_session where name = 'IN TRANSACTION'");
        q.open();
        EXPECT_EQ(q.field(0).asInteger(), 1);
    }
    host_.rollback();
}

TEST_F(PluginTest, AQueryBeforeDBSyncLogsInByItselfAndPreparesTheSession)
{
    setenv("ORBEX_ROLE_PASSWORD", "orbex", 1);
    plugin_.load();
    db::Database* database1 = db::Database::findByAlias("Data_Base");
    ASSERT_NE(database1, nullptr);
    // These parameters stand in for what DBSync would have supplied. DEFAULT COMPANY=2 is the
    // source of the value expected in the company statement and in the query's result.
    database1->params().assign({"PATH=" + database_->path(), "USER NAME=ORBEX", "DEFAULT COMPANY=2"});

    TraceScope trace;
    {
        db::Query q;
        q.databaseName = "Data_Base";
        q.sql().setText("select ORBEX.PKG_ORBEX.Get_Empresa EMPRESA from dual");
        q.open();
        EXPECT_EQ(q.field(0).asInteger(), 2);
    }
    const auto records = db::ReadTrace(trace.path);
    // The query itself is the fourth record; the three before it come from the login it triggers.
    // The size is asserted first because the records are indexed below.
    ASSERT_EQ(records.size(), 4u);
    // The role password must appear in the trace only as asterisks.
    EXPECT_EQ(records[0].sql, "SET ROLE ORBEX_USER IDENTIFIED BY ********");
    EXPECT_EQ(records[1].sql, "BEGIN ORBEX.SET_NLS_PARAMETERS; END;");
    EXPECT_EQ(records[2].sql, "BEGIN ORBEX.PKG_ORBEX.SET_EMPRESA(:empresa); END;");
    ASSERT_EQ(records[2].params.size(), 1u);
    EXPECT_EQ(records[2].params[0].second, "2");
    EXPECT_EQ(records[3].sql, "select ORBEX.PKG_ORBEX.Get_Empresa EMPRESA from dual");
    EXPECT_TRUE(database1->connected());
    EXPECT_NE(database1->handle(), host_.handle());
    unsetenv("ORBEX_ROLE_PASSWORD");
}

TEST_F(PluginTest, ErrorsOfAnEntryPointTravelBackToTheHost)
{
    plugin_.load();
    try {
        plugin_.DBSync(nullptr, nullptr, nullptr);
        // FAIL records the failure and returns, so the handler below sees only what the plug-in
        // throws. Catching db::Error by its type also checks that the host recognises the
        // exception across the library boundary.
        FAIL() << "DBSync accepted no handle";
    } catch (const db::Error& e) {
        EXPECT_NE(std::string(e.what()).find("DBSync"), std::string::npos);
    }
}

TEST_F(PluginTest, ARefusalReachesTheHostAsTheSilentAbortAfterItsMessage)
{
    // The remittance entry point reads the output path at its place in the
    // host's screen and refuses a file name longer than 21 characters.
    plugin_.load();
    plugin_.DBSync(nullptr, host_.handle(), nullptr);
    auto screen = std::make_unique<orbex_remessa_screen>();
    screen->Q_MainTable = nullptr;
    screen->Q_RemessaChequesCustodia = nullptr;
    // The file name without its directory has 35 characters, well over the limit of 21.
    screen->remessaPath = "/tmp/um_nome_de_arquivo_longo_demais.txt";
    // The entry point takes the address of the host's pointer variable, not the screen itself,
    // hence the extra level of indirection.
    orbex_remessa_screen* hostVariable = screen.get();
    EXPECT_THROW(plugin_.ex_remessa(&hostVariable), orbex::EAbort);
    // The abort carries no visible text of its own, so the user must have seen exactly one message
    // before it.
    ASSERT_EQ(scripted_.shown.size(), 1u);
    EXPECT_EQ(scripted_.shown[0].kind, ui::MsgKind::Error);
    plugin_.LibExit();
}

TEST_F(PluginTest, LibExitFreesTheSharedObjectsAndDlcloseReleasesTheRest)
{
    addSessionRow("*BDE*LANGUAGE", "3", 1);
    plugin_.load();
    plugin_.DBSync(nullptr, host_.handle(), nullptr);
    plugin_.ex_especie_titulo(nullptr, 0); // a non-modal screen stays open
    plugin_.LibExit();

    // LibExit leaves two components behind: the report lookup and the species screen that is still
    // open. They go only when the library is unloaded.
    const std::vector<std::pair<std::string, std::string>> left = {
        {"F_PesquisaGlobal5Report", "TF_PesquisaGlobal5Report"},
        {"F_Especie_Titulo_Novo", "TF_Especie_Titulo_Novo"},
    };
    EXPECT_EQ(pluginComponents(), left);
    // The data module went with its connection; the host's session is untouched.
    EXPECT_EQ(db::Database::findByAlias("Data_Base"), nullptr);
    EXPECT_TRUE(host_.connected());
    EXPECT_TRUE(sessionNames().empty());

    // Released: further calls fail (and say so).
    EXPECT_THROW(plugin_.DBSync(nullptr, host_.handle(), nullptr), orbex::Exception);

    // Unloading here and not in TearDown lets the test see that the application object is gone.
    plugin_.unload();
    EXPECT_EQ(ui::Application::current(), nullptr);
}

TEST_F(PluginTest, LoadAndUnloadCanBeRepeated)
{
    // State that survives an unload would show up in the second or third round.
    for (int i = 0; i < 3; ++i) {
        // DBSync deletes the marked rows it reads, so each round needs a new one.
        addSessionRow("*BDE*LANGUAGE", std::to_string(i + 1), 1);
        plugin_.load();
        plugin_.DBSync(nullptr, host_.handle(), nullptr);
        EXPECT_TRUE(sessionNames().empty());
        plugin_.LibExit();
        plugin_.unload();
        EXPECT_EQ(ui::Application::current(), nullptr);
        EXPECT_EQ(db::Database::findByAlias("Data_Base"), nullptr);
    }
}

} // namespace

namespace {

TEST_F(PluginTest, UnloadingWithoutLibExitStillReleasesEverything)
{
    plugin_.load();
    plugin_.DBSync(nullptr, host_.handle(), nullptr);
    plugin_.ex_especie_titulo(nullptr, 0);
    // LibExit is left out on purpose while a bound session and an open screen exist, so closing
    // the library has to do all the clean-up. The host's connection must stay open even though the
    // plug-in was sharing its session.
    plugin_.unload();
    EXPECT_EQ(ui::Application::current(), nullptr);
    EXPECT_EQ(db::Database::findByAlias("Data_Base"), nullptr);
    EXPECT_TRUE(host_.connected());
}

} // namespace
