// The database component: an alias that queries name, a driver name, a
// NAME=VALUE parameter list, and a session that is either borrowed (bound to a
// handle another module holds) or its own (opened by a login from the
// parameter list, after which the after-connect event runs).
//
// States:  closed --setHandle(h)--> bound --setHandle(nullptr)/close()--> closed
//          closed --open()/first query--> own login --close()--> closed
// Closing drops a borrowed handle without ending that session; it closes every
// dataset open on this database first.
#pragma once

#include "platform/base/stringlist.h"
#include "platform/db/session.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace db {

class Dataset;

class Database {
public:
    Database();
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    // The alias ("Data_Base"); registering replaces an earlier database of the same alias
    // (alias names ignore case) for as long as this one keeps the alias.
    const std::string& databaseName() const { return databaseName_; }
    void setDatabaseName(const std::string& alias);
    static Database* findByAlias(const std::string& alias);

    std::string driverName;
    std::string sessionName = "Default";
    bool loginPrompt = false;

    // NAME=VALUE lines. Changing them while connected raises an error.
    orbex::StringList& params() { return params_; }
    const orbex::StringList& params() const { return params_; }

    bool connected() const;
    void open();  // own login (no-op when connected)
    void close(); // closes datasets, then drops or ends the session
    void setConnected(bool on) { on ? open() : close(); }

    // Bind to a session another module holds (nullptr unbinds, which closes).
    void setHandle(Session* handle);
    // The current session, or nullptr when closed.
    Session* handle() const;
    // The session, logging in first when closed.
    Session& session();

    void startTransaction();
    void commit();
    void rollback();
    bool inTransaction() const;

    std::function<void(Database&)> beforeConnect;
    std::function<void(Database&)> afterConnect; // only after an own login

    // Datasets that ran on this database and are open.
    void closeDataSets();
    int dataSetCount() const { return static_cast<int>(dataSets_.size()); }
    Dataset* dataSet(int i) const { return dataSets_.at(static_cast<size_t>(i)); }

    // Used by datasets.
    void registerDataSet(Dataset* ds);
    void unregisterDataSet(Dataset* ds);

private:
    std::string databaseName_;
    orbex::StringList params_;
    std::unique_ptr<Session> own_;
    Session* borrowed_ = nullptr;
    std::vector<Dataset*> dataSets_;
};

} // namespace db
