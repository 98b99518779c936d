// Statements on the server backend: binding the engine's values as libpq
// parameters, and the cursor that reads a result's rows as the engine's
// values, with the field types PostgreSQL declares for its columns
// (numeric(p,0) with p <= 9 an integer field, any other number a float field,
// timestamp a date-time, bytea a blob, text types strings).
#pragma once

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

class PgCursor : public Cursor {
public:
    // The rows of `result` (may be null: a statement without rows).
    PgCursor(ResultHandle result, int64_t rowsAffected);
    const std::vector<ColumnInfo>& columns() const override { return columns_; }
    bool fetch(std::vector<Value>& row) override;
    bool fetchRow(RowBuilder& row) override;
    int64_t rowsAffected() const override { return rowsAffected_; }
    void setRowsAffected(int64_t n) { rowsAffected_ = n; }

private:
    ResultHandle result_;
    std::vector<ColumnInfo> columns_;
    int next_ = 0, rows_ = 0;
    int64_t rowsAffected_ = 0;
};

// The columns of a result as the engine describes them (names upper case).
std::vector<ColumnInfo> DescribeColumns(const pg_result* result);

} // namespace db::postgres
