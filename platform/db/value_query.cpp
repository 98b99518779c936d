// One-column statements read straight from the cursor (see value_query.h).
#include "platform/db/value_query.h"

#include "platform/base/strutils.h"
#include "platform/db/database.h"
#include "platform/db/dataset.h"
#include "platform/db/error.h"

namespace db {

// The parameter list is built from the names found in the joined text, so only names the statement
// mentions can be set later. The alias is merely stored; open() looks it up at each run.
ValueQuery::ValueQuery(std::string alias, const std::vector<std::string>& lines, std::string column)
    : alias_(std::move(alias)), column_(std::move(column))
{
    orbex::StringList list;
    list.assign(lines);
    sql_ = list.text();
    for (auto& name : ParseParamNames(sql_)) {
        BoundParam p;
        p.name = std::move(name);
        params_.push_back(std::move(p));
    }
}

// Letter case is ignored, and an unknown name throws as soon as it is set, before the statement
// runs.
BoundParam& ValueQuery::param(const std::string& name)
{
    for (auto& p : params_)
        if (orbex::SameText(p.name, name)) return p;
    throw Error("Parameter '" + name + "' not found");
}

void ValueQuery::setAsString(const std::string& name, const std::string& value)
{
    BoundParam& p = param(name);
    p.dataType = FieldType::String;
    // An empty string is bound as Text, not as null.
    p.value = Value(value);
}

void ValueQuery::setAsFloat(const std::string& name, double value)
{
    BoundParam& p = param(name);
    p.dataType = FieldType::Float;
    p.value = Value(value);
}

std::unique_ptr<Cursor> ValueQuery::open(size_t& column)
{
    Database* db = Database::findByAlias(alias_);
    if (!db) throw Error("Database alias '" + alias_ + "' not found");
    std::unique_ptr<Cursor> cursor = db->session().execute(sql_, params_);
    const auto& cols = cursor->columns();
    if (cols.empty()) throw Error("The statement returns no rows");
    // The loop counts in the caller's variable, which therefore holds the index of the matching
    // column on return.
    for (column = 0; column < cols.size(); ++column)
        if (orbex::SameText(cols[column].name, column_)) return cursor;
    throw Error("Field '" + column_ + "' not found");
}

bool ValueQuery::first(Value& out)
{
    size_t column = 0;
    std::unique_ptr<Cursor> cursor = open(column);
    // With no row, `out` keeps the value it had.
    if (!cursor->fetch(row_)) return false;
    out = std::move(row_[column]);
    return true;
}

// `each` receives a reference into row_, which the next fetch reuses, so it must copy what it
// keeps and must not call first() or forEach() on this same object.
void ValueQuery::forEach(const std::function<void(const Value&)>& each)
{
    size_t column = 0;
    std::unique_ptr<Cursor> cursor = open(column);
    while (cursor->fetch(row_)) each(row_[column]);
}

} // namespace db
