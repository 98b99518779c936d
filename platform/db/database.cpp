// The database component and the alias registry through which queries find it.
#include "platform/db/database.h"

#include "platform/base/strutils.h"
#include "platform/db/dataset.h"
#include "platform/db/error.h"

#include <algorithm>

namespace db {

namespace {

// Registered databases, one per alias (single-threaded, as the whole engine).
std::vector<Database*>& Registry()
{
    static std::vector<Database*> r;
    return r;
}

// The alias looked up last and what it found: a query looks its alias up on
// every run, nearly always the same one. Forgotten whenever the registry
// changes (a database registered, renamed or gone).
struct LastLookup {
    bool valid = false;
    std::string alias; // as the caller spelled it
    Database* found = nullptr;
};

LastLookup last;

void Unregister(Database* db)
{
    auto& r = Registry();
    r.erase(std::remove(r.begin(), r.end(), db), r.end());
    last.valid = false;
}

} // namespace

Database::Database()
{
    params_.onChanging = [this] {
        if (connected()) throw Error("Cannot change the parameters of an open database");
    };
}

Database::~Database()
{
    try {
        close();
    } catch (...) {}
    Unregister(this);
}

void Database::setDatabaseName(const std::string& alias)
{
    // The latest database registered under an alias is the one found; when it
    // goes (renamed or destroyed) an earlier one of that alias is found again.
    if (alias == databaseName_ && (alias.empty() || findByAlias(alias) == this)) return;
    Unregister(this);
    databaseName_ = alias;
    if (!alias.empty()) Registry().push_back(this);
    last.valid = false;
}

namespace {

// The registry searched for `alias`, the answer remembered.
[[gnu::noinline]] Database* SearchRegistry(const std::string& alias)
{
    Database* found = nullptr;
    const auto& r = Registry();
    for (auto it = r.rbegin(); it != r.rend(); ++it)
        if (orbex::SameText((*it)->databaseName(), alias)) {
            found = *it;
            break;
        }
    last.alias = alias;
    last.found = found;
    last.valid = true;
    return found;
}

} // namespace

Database* Database::findByAlias(const std::string& alias)
{
    if (last.valid && last.alias == alias) return last.found;
    return SearchRegistry(alias);
}

bool Database::connected() const { return own_ != nullptr || borrowed_ != nullptr; }

void Database::open()
{
    if (connected()) return;
    if (beforeConnect) beforeConnect(*this);
    own_ = Session::open(params_.lines());
    if (afterConnect) afterConnect(*this);
}

void Database::close()
{
    closeDataSets();
    borrowed_ = nullptr;
    own_.reset();
}

void Database::setHandle(Session* handle)
{
    if (handle && handle == borrowed_) return;
    close();
    borrowed_ = handle;
}

Session* Database::handle() const { return borrowed_ ? borrowed_ : own_.get(); }

Session& Database::session()
{
    if (!connected()) open();
    return *handle();
}

void Database::startTransaction() { session().startTransaction(); }

void Database::commit()
{
    if (!connected()) throw Error("Database '" + databaseName_ + "' is not connected");
    handle()->commit();
}

void Database::rollback()
{
    if (!connected()) throw Error("Database '" + databaseName_ + "' is not connected");
    handle()->rollback();
}

bool Database::inTransaction() const { return connected() && handle()->inTransaction(); }

void Database::closeDataSets()
{
    // Closing unregisters; work on a copy.
    std::vector<Dataset*> sets = dataSets_;
    for (Dataset* ds : sets) ds->close();
    dataSets_.clear();
}

void Database::registerDataSet(Dataset* ds)
{
    if (std::find(dataSets_.begin(), dataSets_.end(), ds) == dataSets_.end()) dataSets_.push_back(ds);
}

void Database::unregisterDataSet(Dataset* ds)
{
    dataSets_.erase(std::remove(dataSets_.begin(), dataSets_.end(), ds), dataSets_.end());
}

} // namespace db
