// A statement that answers with one column: a look-up by key, a count, the
// next value of a sequence, the keys of a set of rows. Routines that run such
// a statement once per line of a file read the column straight from the
// session's cursor, without the rows, fields, events and registration of a
// dataset. Everything else is as a Query with the same SQL lines would do it:
// the same text goes down (and into the trace), the parameters are parsed
// from it and bound by name, the database is found through its alias on every
// run (logging in when it is closed), and the errors read alike ("Database
// alias 'X' not found", "Parameter 'X' not found", "Field 'X' not found").
// Part of the database engine (plain C++): uses the session and the alias
// registry only.
#pragma once

#include "platform/base/stringlist.h"
#include "platform/db/session.h"
#include "platform/db/value.h"

#include <functional>
#include <string>
#include <vector>

namespace db {

class ValueQuery {
public:
    // `lines` as a Query's SQL lines; `column` the result column read (by
    // name, ignoring case).
    ValueQuery(std::string alias, const std::vector<std::string>& lines, std::string column);

    // Parameter values, kept between runs; typed as Param's setters type them.
    void setAsString(const std::string& param, const std::string& value);
    void setAsFloat(const std::string& param, double value);

    // Runs the statement: true with the column's value in its first row, false
    // when it returns no row. The rest of the rows are not read.
    bool first(Value& out);
    // Runs the statement and hands the column's value of every row, in order.
    void forEach(const std::function<void(const Value&)>& each);

    const std::string& sql() const { return sql_; }

private:
    BoundParam& param(const std::string& name);
    std::unique_ptr<Cursor> open(size_t& column);

    std::string alias_, sql_, column_;
    std::vector<BoundParam> params_;
    std::vector<Value> row_; // reused from run to run
};

} // namespace db
