// TDataModule_Library: the library's data module. It owns the one database
// connection of the library (Database1, alias "Data_Base", on which every
// query of the library runs), the language dispatcher of the screens
// (siLangDispatcher_Main) and the grid pack's localizer (cxLocalizer).
//
// Database1 is closed after load, bound to the host's session after DBSync,
// or open by a login of its own when a query runs while it is closed; only
// then does Database1AfterConnect prepare the session (role, NLS settings,
// default company).
#pragma once

#include "platform/ui/component.h"

#include <memory>
#include <string>
#include <vector>

namespace db {
class Database;
}
namespace i18n {
class LangDispatcher;
class GridLocalizer;
}

class TDataModule_Library : public ui::Component {
public:
    // Creates the components and runs DataModuleCreate.
    explicit TDataModule_Library(ui::Component* owner);
    ~TDataModule_Library() override;
    std::string className() const override { return "TDataModule_Library"; }

    db::Database* Database1 = nullptr;
    i18n::LangDispatcher* siLangDispatcher_Main = nullptr;
    i18n::GridLocalizer* cxLocalizer = nullptr;

    // Makes `codigo_empresa` the session's current company.
    void SetEmpresa(double codigo_empresa);

    // Event handlers.
    virtual void DataModuleCreate(ui::Component* sender);
    virtual void Database1AfterConnect(db::Database& database);

    // The translation file of the grid pack: "traducaodevexpress.ini" in the
    // folder of the host's executable.
    static std::string TranslationFilePath();

private:
    std::unique_ptr<db::Database> database_;
    std::unique_ptr<i18n::LangDispatcher> langDispatcher_;
    bool localizerLoaded_ = false;
};

extern TDataModule_Library* DataModule_Library;

// The password of the database role ORBEX_USER, enabled on a connection that
// the library opens by itself: the environment variable ORBEX_ROLE_PASSWORD,
// else the key ROLE_PASSWORD of orbexfin.conf in the plug-in's folder; empty
// when neither gives one.
std::string RolePassword();

// The parameter list Database1 starts with, for a login of the library's own
// before any DBSync: PATH from ORBEX_DB_PATH (or DB_PATH in orbexfin.conf) and
// USER NAME from ORBEX_DB_USER (or DB_USER); DBSync replaces it.
std::vector<std::string> DesignTimeParams();
