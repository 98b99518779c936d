// A session: one open connection to a backend, the handle that a host hands
// to the plug-in. Statements go in as the system wrote them (Oracle dialect);
// each backend translates them on the way down.
//
// A cursor streams the rows of one statement; rows are fetched as asked for.
// Before a commit or rollback the session makes every live cursor keep its
// remaining rows, so an open dataset never breaks on a transaction boundary.
#pragma once

#include "platform/db/fieldtype.h"
#include "platform/db/row.h"
#include "platform/db/value.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace db {

struct ColumnInfo {
    std::string name; // as Oracle returns it: unquoted names upper case
    FieldType type = FieldType::Unknown;
    int size = 0; // characters for strings, 0 otherwise
};

struct BoundParam {
    std::string name; // as written after ':' (matched ignoring case)
    Value value;
    FieldType dataType = FieldType::Unknown;
};

// The parameters of one run, read where their owner keeps them: a vector of
// BoundParam, or an array whose items each hold one at the same place (a
// query's parameters), `stride` bytes apart. It must not outlive what it reads.
class ParamRange {
public:
    explicit ParamRange(const std::vector<BoundParam>& v)
        : first_(reinterpret_cast<const unsigned char*>(v.data())), size_(v.size()), stride_(sizeof(BoundParam))
    {}
    // `names`, when not 0, vouches for the names: while a range of the same
    // first item, size and stride comes with the same `names`, every item
    // has the name it had (a query's parameters: see Params::range()).
    ParamRange(const BoundParam* first, size_t size, size_t stride, uint64_t names = 0)
        : first_(reinterpret_cast<const unsigned char*>(first)), size_(size), stride_(stride), names_(names)
    {}
    size_t size() const { return size_; }
    const BoundParam& operator[](size_t i) const
    {
        return *reinterpret_cast<const BoundParam*>(first_ + i * stride_);
    }
    std::vector<BoundParam> toVector() const;
    // True when `other` vouches that this range's items have the names they
    // had in `other` (the same items, none renamed since).
    bool sameNamesAs(const ParamRange& other) const
    {
        return names_ != 0 && names_ == other.names_ && first_ == other.first_ && size_ == other.size_ &&
               stride_ == other.stride_;
    }

private:
    const unsigned char* first_;
    size_t size_;
    size_t stride_;
    uint64_t names_;
};

class Cursor {
public:
    virtual ~Cursor() = default;
    virtual const std::vector<ColumnInfo>& columns() const = 0;
    // Next row into `row`; false at the end.
    virtual bool fetch(std::vector<Value>& row) = 0;
    // Next row written cell by cell into `row` (reset to the column count);
    // false at the end. By default through fetch(); a backend writes the cells
    // straight from its own row, which the datasets read through.
    virtual bool fetchRow(RowBuilder& row);
    // Rows changed by a data-changing statement.
    virtual int64_t rowsAffected() const = 0;
};

// A statement run many times with new values (an update object's statement
// over the rows of an apply): translated and prepared once, bound and run on
// each call, and traced on each call as run() traces. It must not outlive its
// session.
class PreparedStatement {
public:
    virtual ~PreparedStatement() = default;
    // Runs the statement with `params`; returns the rows it changed.
    int64_t run(const std::vector<BoundParam>& params);
    // The same, with the parameters read where their owner keeps them (no copy).
    int64_t run(ParamRange params);
    const std::string& sql() const { return sql_; }
    // False once a statement from Session::keep() must be asked for again:
    // its session forgot its plans (the schema changed) or ended. Running it
    // then fails as on a closed connection.
    virtual bool current() const { return true; }

protected:
    explicit PreparedStatement(std::string sql) : sql_(std::move(sql)) {}
    virtual int64_t doRun(const std::vector<BoundParam>& params) = 0;
    // By default through doRun() with a copy of the parameters.
    virtual int64_t doRunRange(ParamRange params);

private:
    std::string sql_;
};

class Session {
public:
    virtual ~Session() = default;

    // Opens a session from NAME=VALUE parameters:
    //   BACKEND=sqlite (default) | postgres
    //   PATH=<folder of the embedded database>   (also SERVER NAME)
    //   USER NAME=<user>                         (Oracle's USER; default "ORBEX")
    static std::unique_ptr<Session> open(const std::vector<std::string>& params);

    // Runs one statement (a query, DML, or an anonymous block) and returns its
    // cursor. Records the statement in the trace first (see trace.h).
    std::unique_ptr<Cursor> execute(const std::string& sql, const std::vector<BoundParam>& params);
    // Runs one statement whose rows, if any, nobody reads; returns the rows it changed.
    // Traced like execute().
    int64_t run(const std::string& sql, const std::vector<BoundParam>& params);
    // The same, with the parameters read where their owner keeps them (no copy).
    std::unique_ptr<Cursor> execute(const std::string& sql, ParamRange params);
    int64_t run(const std::string& sql, ParamRange params);
    // Prepares a statement whose rows, if any, nobody reads, to run it many times.
    std::unique_ptr<PreparedStatement> prepare(const std::string& sql);
    // A statement that a caller keeps from one run() of the same text to the
    // next (a query's execSQL), running as run() runs it: the same trace,
    // binding and errors. Unlike prepare(), it may outlive the session's
    // plans and the session itself: it then reports !current(). Null when
    // the backend keeps no statement of this text (a block, a schema change,
    // rows returned, more than one step); run() is then the way. Throws what
    // translating or preparing the text throws.
    std::unique_ptr<PreparedStatement> keep(const std::string& sql) { return doKeep(sql); }

    virtual void startTransaction() = 0;
    virtual void commit() = 0;
    virtual void rollback() = 0;
    virtual bool inTransaction() const = 0;

    virtual std::string userName() const = 0;
    virtual std::string backendName() const = 0;

protected:
    virtual std::unique_ptr<Cursor> doExecute(const std::string& sql, const std::vector<BoundParam>& params) = 0;
    // By default execute() with its rows dropped; a backend may do it cheaper.
    virtual int64_t doRun(const std::string& sql, const std::vector<BoundParam>& params);
    // By default through doExecute()/doRun() with a copy of the parameters; a
    // backend may read them where they are.
    virtual std::unique_ptr<Cursor> doExecuteRange(const std::string& sql, ParamRange params);
    virtual int64_t doRunRange(const std::string& sql, ParamRange params);
    // By default a statement that goes through doRun() on every call; a backend may keep it prepared.
    virtual std::unique_ptr<PreparedStatement> doPrepare(const std::string& sql);
    // By default none.
    virtual std::unique_ptr<PreparedStatement> doKeep(const std::string&) { return nullptr; }
};

} // namespace db
