// Statements on the server backend: binding the engine's values as libpq
// parameters, and the cursor that reads a result's rows as the engine's
// values, with the field types PostgreSQL declares for its columns
// (numeric(p,0) with p <= 9 an integer field, any other number a float field,
// timestamp a date-time, bytea a blob, text types strings).
#pragma once

#include "platform/db/error.h"
#include "platform/db/session.h"

#include <memory>
#include <string>
#include <vector>

struct pg_result;

namespace db::postgres {

// Parameters of one step in libpq's form: text values (blobs binary), types by OID.
struct PgParams {
    std::vector<std::string> storage;
    std::vector<const char*> values;
    std::vector<int> lengths;
    std::vector<int> formats;
    std::vector<unsigned int> types;
};

// Binds `params` by `names` (the step's placeholders in order). An empty
// string is NULL, as in Oracle. Throws db::Error for a name not given.
void BuildParams(const std::vector<std::string>& names, const std::vector<BoundParam>& params, PgParams& out);

// Owns a PGresult.
struct ResultDeleter {
    void operator()(pg_result* r) const;
};
using ResultHandle = std::unique_ptr<pg_result, ResultDeleter>;

class PgSession;

// The rows of one query. A cursor either holds a whole result (the rows came
// with the statement), or reads its rows from the connection as they are
// asked for (single-row mode; see session.h) while its session streams them:
//
//   streaming  the query's rows arrive on the connection, one result a row;
//              the session's connection is busy with them (`session_` set).
//   held       the rest are in memory: a whole result, or the rows read
//              ahead by detach() (then `ahead_` from `aheadPos_` on), and the
//              failure the query ended with, if any, reported after them.
//
//   streaming --detach() (the session needs its connection)--> held
//   streaming --last row read / failure / destroyed (rest dropped)--> held
class PgCursor : public Cursor {
public:
    // The rows of `result` (may be null: a statement without rows).
    PgCursor(ResultHandle result, int64_t rowsAffected);
    // The first row of a query whose other rows `session` streams.
    PgCursor(ResultHandle firstRow, PgSession& session);
    ~PgCursor() override;
    PgCursor(const PgCursor&) = delete;
    PgCursor& operator=(const PgCursor&) = delete;

    const std::vector<ColumnInfo>& columns() const override { return columns_; }
    bool fetch(std::vector<Value>& row) override;
    bool fetchRow(RowBuilder& row) override;
    int64_t rowsAffected() const override { return rowsAffected_; }
    void setRowsAffected(int64_t n) { rowsAffected_ = n; }

    bool streaming() const { return session_ != nullptr; }
    // Reads the rows still to come into memory and gives the connection back.
    // A failure of the query is kept and reported when the rows before it are read.
    void detach();
    // The session ends: the rows still to come are lost.
    void orphan();
    // Called by the session when the stream ended (its last row, or a failure).
    void streamEnded() { session_ = nullptr; }
    // Rows read ahead into memory by detach() and not read yet.
    size_t rowsAhead() const { return ahead_.size() - aheadPos_; }

private:
    // Makes the current result hold the next row; false at the end.
    bool advance();

    ResultHandle result_;
    std::vector<ColumnInfo> columns_;
    int next_ = 0, rows_ = 0;
    int64_t rowsAffected_ = 0;
    PgSession* session_ = nullptr;
    std::vector<std::vector<Value>> ahead_;
    size_t aheadPos_ = 0;
    std::unique_ptr<Error> failure_;
    bool fromAhead_ = false; // the row advance() found is ahead_[aheadPos_ - 1]
};

// The columns of a result as the engine describes them (names upper case).
std::vector<ColumnInfo> DescribeColumns(const pg_result* result);

} // namespace db::postgres
