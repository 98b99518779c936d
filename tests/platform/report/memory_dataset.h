// A dataset over rows held in memory, for report tests that need data but no
// database: the rows are handed to the dataset through a cursor, as a query's
// would be.
#pragma once

#include "platform/db/dataset.h"
#include "platform/db/session.h"

#include <memory>
#include <utility>
#include <vector>

namespace testdata {

class MemoryDataset : public db::Dataset {
public:
    std::vector<db::ColumnInfo> columns;
    std::vector<std::vector<db::Value>> rows;

    MemoryDataset() = default;
    MemoryDataset(std::vector<db::ColumnInfo> cols, std::vector<std::vector<db::Value>> data)
        : columns(std::move(cols)), rows(std::move(data))
    {}
    ~MemoryDataset() override { close(); }

    db::Database* database() const override { return nullptr; }

protected:
    std::unique_ptr<db::Cursor> openCursor() override
    {
        class RowsCursor : public db::Cursor {
        public:
            RowsCursor(const std::vector<db::ColumnInfo>& c, const std::vector<std::vector<db::Value>>& r)
                : cols_(c), rows_(r)
            {}
            const std::vector<db::ColumnInfo>& columns() const override { return cols_; }
            bool fetch(std::vector<db::Value>& row) override
            {
                if (next_ >= rows_.size()) return false;
                row = rows_[next_++];
                return true;
            }
            int64_t rowsAffected() const override { return 0; }

        private:
            std::vector<db::ColumnInfo> cols_;
            std::vector<std::vector<db::Value>> rows_;
            size_t next_ = 0;
        };
        return std::make_unique<RowsCursor>(columns, rows);
    }
};

} // namespace testdata
