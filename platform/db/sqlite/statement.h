// The embedded backend's statements: a prepared SQLite statement with what is
// known of its result columns, the binding of the engine's parameters to its
// placeholders, the typing and reading of its columns, and the cursor that
// reads its rows as they are asked for.
//
// Used by the session (session.h), which owns the caches the statements come
// from and go back to; nothing outside platform/db/sqlite uses this unit.
//
// A cursor is in one of two states:
//
//   live      the statement is positioned on a row; `pending_` while that
//             row has not been read yet. Registered with the session.
//   detached  the remaining rows are in memory, the statement went back to
//             its pool. Not registered.
//
//   live --detach() (before a commit, rollback or change)--> detached
//   live --last row read / error / destroyed--> closed (statement released)
#pragma once

#include "platform/db/session.h"
#include "platform/db/sqlite/handles.h"

#include <memory>
#include <string>
#include <vector>

namespace db::sqlite {

class SqliteSession;

// Every integer up to this magnitude is exact in a double (2^53 is about
// 9.007e15): a float parameter or column value within it that has no fraction
// is an integer.
inline constexpr double kLargestExactInteger = 9.0e15;

struct StmtPool;

// One prepared statement of a pool, in use by at most one caller at a time.
struct StmtEntry {
    StatementHandle stmt; // null for a text that holds no statement (blanks, comments)
    std::shared_ptr<StmtPool> pool;
    bool readonly = true;
    int paramCount = 0;
    bool hasDynamic = false;                             // some column has no declared type
    bool borrowed = false; // text or blobs bound in place by a caller that may not bind every placeholder
                           // on its next run: their bindings are cleared when it goes back to its pool
    std::shared_ptr<const std::vector<ColumnInfo>> cols; // declared types (dynamic ones as Unknown)
    // The columns as the last run typed its dynamic ones from its first row:
    // a run whose first row types them alike shares them.
    std::shared_ptr<const std::vector<ColumnInfo>> typedCols;
};

// The prepared statements of one translated text that nobody is using.
struct StmtPool {
    std::string sql;
    std::vector<int> dateTimeColumns; // untyped result columns that hold dates
    std::vector<std::unique_ptr<StmtEntry>> free;
    bool evicted = false; // dropped from the session's cache: what comes back is finalized
};

// Prepares the pool's text on `conn` and reads its result columns. The text
// must hold one statement at most (db::Error otherwise).
std::unique_ptr<StmtEntry> PrepareEntry(sqlite3* conn, const std::shared_ptr<StmtPool>& pool);

// Binds `params` to the statement's placeholders by name: placeholder k+1 is
// `names[k]`. Text and blobs that are empty bind as NULL (Oracle's rule),
// dates as ISO text. A missing name is an error. Every placeholder gets a
// value (NULL when no name binds it), so nothing of an earlier run is read.
// Without `copy`, text and blobs are bound in place: the statement must be
// stepped to its end while `params` lives; what stays bound afterwards is
// never read, as the next run binds every placeholder again before stepping.
// With `scales` (a step's storeScales), a value stored into a NUMBER column
// is rounded first (BindStoredNumber).
void BindParams(sqlite3* conn, StmtEntry& e, const std::vector<std::string>& names, ParamRange params,
                bool copy = true, const std::vector<int>* scales = nullptr);

// The parameter placeholder k+1 takes: `name`, looked for at position k
// first. A missing name is an error.
const BoundParam& FindParam(const std::string& name, size_t k, ParamRange params);
const BoundParam& FindParam(const std::string& name, size_t k, const std::vector<BoundParam>& params);

// Binds one value to placeholder `idx` (as BindParams does).
void BindValue(sqlite3* conn, StmtEntry& e, int idx, const BoundParam& p, bool copy);

// Binds one value to placeholder `idx` as BindParams does with `scale` (a
// step's storeScales entry: BindStoredNumber, or BindValue for kStoredAsIs).
void BindOne(sqlite3* conn, StmtEntry& e, int idx, const BoundParam& p, int scale, bool copy);

// Binds a value stored into a NUMBER column of `scale` decimals, rounded as
// the SQL function ORBEX_STORE_NUMBER rounds what BindValue would bind: half
// away from zero, text read as a number (ORA-01722 when it is not one),
// integers with scale >= 0, NULL and blobs as they are.
void BindStoredNumber(sqlite3* conn, StmtEntry& e, int idx, const BoundParam& p, int scale, bool copy);

// A number rounded to `scale` decimals as a NUMBER column stores it: Oracle's
// ROUND (dialect::oracle::RoundDecimal), with a quick way for a value that
// has no more decimals than the scale already (most amounts), which it keeps.
double RoundStoredNumber(double v, int scale);

// Maps a declared column type ("VARCHAR2(40)", "NUMBER(9,0)", "DATE", ...) to a field type and size.
// Returns false when the declaration says nothing (expressions, untyped columns).
bool FieldTypeFromDecl(const char* decl, FieldType& type, int& size);

// The rows of one statement, read as they are asked for.
class SqliteCursor : public Cursor {
public:
    // Takes `e` (bound, not yet stepped) and steps it to its first row;
    // `changes` are the rows changed by the plan's earlier steps.
    SqliteCursor(SqliteSession* s, std::unique_ptr<StmtEntry> e, int64_t changes);
    ~SqliteCursor() override;

    const std::vector<ColumnInfo>& columns() const override { return *cols_; }
    int64_t rowsAffected() const override { return changes_; }
    bool fetch(std::vector<Value>& row) override;
    bool fetchRow(RowBuilder& row) override;

    // Reads the remaining rows into memory and gives the statement back.
    void detach();
    // The session goes away: keep what can be read, then let go of it.
    void orphan();

private:
    bool step(); // next row; false at the end (the statement is released)
    void close();

    SqliteSession* s_;
    std::unique_ptr<StmtEntry> e_;
    std::shared_ptr<const std::vector<ColumnInfo>> cols_;
    std::vector<std::vector<Value>> buf_; // rows read ahead by detach(), from bufPos_ on
    size_t bufPos_ = 0;
    bool pending_ = false;
    int64_t changes_ = 0;
};

// The result of a statement that returns no rows.
class EmptyCursor : public Cursor {
public:
    explicit EmptyCursor(int64_t changes) : changes_(changes) {}
    const std::vector<ColumnInfo>& columns() const override { return cols_; }
    bool fetch(std::vector<Value>&) override { return false; }
    int64_t rowsAffected() const override { return changes_; }

private:
    std::vector<ColumnInfo> cols_;
    int64_t changes_;
};

} // namespace db::sqlite
