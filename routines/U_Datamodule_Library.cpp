// TDataModule_Library (see U_Datamodule_Library.h).
#include "routines/U_Datamodule_Library.h"

#include "platform/base/exceptions.h"
#include "platform/base/strutils.h"
#include "platform/db/database.h"
#include "platform/db/dataset.h"
#include "platform/db/error.h"
#include "platform/i18n/langdispatcher.h"
#include "platform/i18n/localizer.h"
#include "platform/i18n/qttranslations.h"
#include "platform/ui/datasetmodel.h"

#include <dlfcn.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

// Builds the library's connection, language dispatcher and grid localizer, and prepares the
// database session when the connection logs in by itself. The constructor wires the components and
// their handlers, then loads the grid texts through DataModuleCreate. On connecting,
// Database1AfterConnect fetches the role password, enables the role, sets the NLS parameters and
// then the company, and a failure at one step leaves the later ones undone. Settings come from the
// environment first, then from the configuration file beside the module.
TDataModule_Library* DataModule_Library = nullptr;

namespace {

const char* const kTranslationFile = "traducaodevexpress.ini";
const char* const kConfigFile = "orbexfin.conf";

// The folder of the module (plug-in or program) this code was linked into.
std::filesystem::path ModuleDir()
{
    Dl_info info{};
    // Asking for the address of a function linked into this module yields the plug-in's own path,
    // not the host's. With /opt/app/lib/x.so the result is /opt/app/lib, after symbolic links are
    // resolved.
    if (dladdr(reinterpret_cast<void*>(&RolePassword), &info) && info.dli_fname && *info.dli_fname) {
        std::error_code ec;
        auto p = std::filesystem::canonical(info.dli_fname, ec);
        if (!ec) return p.parent_path();
    }
    // Fallback when the loader gives no usable path: the executable's folder, or the current
    // folder if even that link cannot be read.
    std::error_code ec;
    auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::filesystem::path(".") : exe.parent_path();
}

// The value of `key` in a KEY=VALUE file ('#' and ';' start comment lines).
std::string ConfigValue(const std::filesystem::path& file, const std::string& key)
{
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        std::string t = orbex::Trim(line);
        if (t.empty() || t[0] == '#' || t[0] == ';') continue;
        auto eq = t.find('=');
        if (eq == std::string::npos) continue;
        // The first matching key wins, and only the first '=' separates, so "ROLE_PASSWORD = a=b"
        // gives "a=b".
        if (orbex::SameText(orbex::Trim(t.substr(0, eq)), key)) return orbex::Trim(t.substr(eq + 1));
    }
    return {};
}

bool IsPlainIdentifier(const std::string& s)
{
    // ASCII ranges are spelled out so that the result does not depend on the locale. The first
    // character must be a letter: "a1_" passes, "1a" does not.
    if (s.empty() || !((s[0] >= 'A' && s[0] <= 'Z') || (s[0] >= 'a' && s[0] <= 'z'))) return false;
    for (char c : s) {
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
                        c == '$' || c == '#';
        if (!ok) return false;
    }
    return true;
}

// The statement that enables the role. A password that is not a plain
// identifier is written as a quoted identifier; one that cannot be quoted is
// refused rather than let into the statement text.
std::string SetRoleStatement(const std::string& password)
{
    if (password.empty())
        throw orbex::Exception("A senha do papel ORBEX_USER não está configurada "
                               "(ORBEX_ROLE_PASSWORD ou ROLE_PASSWORD em orbexfin.conf).");
    if (IsPlainIdentifier(password)) return "SET ROLE ORBEX_USER IDENTIFIED BY " + password;
    // Read as unsigned, because with a signed char the bytes of accented letters would be negative
    // and be refused as control characters.
    for (unsigned char c : password)
        if (c == '"' || c < ' ') throw orbex::Exception("A senha do papel ORBEX_USER contém caracteres inválidos.");
    return "SET ROLE ORBEX_USER IDENTIFIED BY \"" + password + "\"";
}

// A setting: the environment variable, else the key of the configuration file.
std::string Setting(const char* envName, const char* key)
{
    // A variable that is set but empty counts as missing, so the file is still consulted.
    if (const char* env = std::getenv(envName); env && *env) return env;
    return ConfigValue(ModuleDir() / kConfigFile, key);
}

} // namespace

std::string RolePassword() { return Setting("ORBEX_ROLE_PASSWORD", "ROLE_PASSWORD"); }

std::vector<std::string> DesignTimeParams()
{
    std::vector<std::string> params;
    if (std::string path = Setting("ORBEX_DB_PATH", "DB_PATH"); !path.empty()) params.push_back("PATH=" + path);
    if (std::string user = Setting("ORBEX_DB_USER", "DB_USER"); !user.empty()) params.push_back("USER NAME=" + user);
    return params;
}

// The public pointers only borrow from the unique_ptr members, which own the objects.
// DataModuleCreate comes last because it uses cxLocalizer; being called from a constructor, it
// runs this class's version even when a derived class overrides it.
TDataModule_Library::TDataModule_Library(ui::Component* owner)
    : ui::Component(owner, "DataModule_Library"), database_(std::make_unique<db::Database>()),
      langDispatcher_(
          std::make_unique<i18n::LangDispatcher>(std::vector<std::string>{"Portuguese", "Spanish", "English"}))
{
    Database1 = database_.get();
    Database1->setDatabaseName("Data_Base");
    Database1->driverName = "ORACLE";
    Database1->loginPrompt = false;
    Database1->sessionName = "Default";
    Database1->params().assign(DesignTimeParams());
    Database1->afterConnect = [this](db::Database& d) { Database1AfterConnect(d); };

    siLangDispatcher_Main = langDispatcher_.get();
    // Qt's own buttons and dialogs speak the session's language too, and
    // grids show numbers with its separators.
    i18n::LangDispatcher* idiomas = siLangDispatcher_Main;
    // The listener ignores the number it receives and asks the dispatcher for the active name;
    // language 2, for instance, is "Spanish". It captures the dispatcher alone, not the data
    // module.
    siLangDispatcher_Main->addListener(
        [idiomas](int) {
            i18n::UseQtTranslations(idiomas->activeLanguageName());
            ui::SetDisplayLocale(i18n::QtLocaleOf(idiomas->activeLanguageName()));
        });
    siLangDispatcher_Main->setActiveLanguage(1);

    cxLocalizer = &i18n::GridLocalizer::instance();

    DataModuleCreate(this);
}

TDataModule_Library::~TDataModule_Library()
{
    // Closing drops the borrowed handle; the host's session stays open.
    try {
        // An exception leaving a destructor would end the process, so a failed close is swallowed.
        Database1->close();
    } catch (...) {}
    // The localizer is a shared instance that outlives this object, so its texts are withdrawn
    // here, but only if this module loaded them.
    if (localizerLoaded_) {
        cxLocalizer->setActive(false);
        cxLocalizer->clear();
    }
}

// Looks beside the running program, unlike ModuleDir(), which looks beside the plug-in.
std::string TDataModule_Library::TranslationFilePath()
{
    std::error_code ec;
    auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    const std::string dir = ec ? std::string(".") : exe.parent_path().string();
    return dir + "/" + kTranslationFile;
}

void TDataModule_Library::DataModuleCreate(ui::Component*)
{
    const std::string path = TranslationFilePath();
    std::error_code ec;
    // The error_code overload reports an unreadable path as false instead of throwing, so a
    // missing file never stops the start-up.
    if (!std::filesystem::is_regular_file(path, ec)) return; // the grid pack keeps its built-in texts
    if (!cxLocalizer->loadFromFile(path)) return;
    localizerLoaded_ = true;
    cxLocalizer->setLanguage(1);
    cxLocalizer->setActive(true);
}

void TDataModule_Library::Database1AfterConnect(db::Database& database)
{
    db::Query q;
    q.databaseName = "Data_Base";

    const std::string password = RolePassword();
    // A missing or unquotable password throws here, before any statement is sent.
    q.sql().setText(SetRoleStatement(password));
    try {
        q.execSQL();
    } catch (const db::Error& e) {
        // The role's password must not reach a message either.
        throw db::Error(orbex::ReplaceAll(e.message(), password, "********"), e.nativeCode());
    } catch (const std::exception& e) {
        throw orbex::Exception(orbex::ReplaceAll(e.what(), password, "********"));
    }

    q.sql().setText("BEGIN ORBEX.SET_NLS_PARAMETERS; END;");
    q.execSQL();

    q.sql().setText("BEGIN ORBEX.PKG_ORBEX.SET_EMPRESA(:empresa); END;");
    // Company 1 is used when the parameter is missing or not a number.
    const double empresa = orbex::StrToFloatOpt(database.params().value("DEFAULT COMPANY")).value_or(1);
    q.paramByName("empresa").setAsFloat(empresa);
    q.execSQL();
}

// The code is not kept in this object: a later login of the library's own starts again from
// DEFAULT COMPANY.
void TDataModule_Library::SetEmpresa(double codigo_empresa)
{
    db::Query q;
    q.databaseName = "Data_Base";
    q.sql().setText("BEGIN ORBEX.PKG_ORBEX.SET_EMPRESA(:empresa); END;");
    q.paramByName("empresa").setAsFloat(codigo_empresa);
    q.execSQL();
}
