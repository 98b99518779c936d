// The update object's statements as a dataset runs them (see dataset.h,
// UpdateSQL). Private to the dataset units.
#pragma once

#include "platform/base/strutils.h"
#include "platform/db/database.h"
#include "platform/db/dataset.h"
#include "platform/db/error.h"
#include "platform/db/row_cache.h"
#include "platform/db/session.h"

#include <memory>
#include <string>
#include <vector>

namespace db::detail {

enum class UpdateKind { Modify, Insert, Delete };

// One statement of the update object, ready to run row after row: its text,
// and for each parameter the field it takes and whether it takes the value
// as read (OLD_<name>) or the new one. The statement is prepared once, at its
// first row, and bound anew for each row.
class UpdateStatement {
public:
    UpdateStatement(Dataset& ds, UpdateSQL* u, UpdateKind kind) : ds_(ds)
    {
        if (!u) throw Error("Dataset '" + ds.name + "' has no update object");
        const orbex::StringList& list = kind == UpdateKind::Modify   ? u->modifySQL
                                        : kind == UpdateKind::Insert ? u->insertSQL
                                                                     : u->deleteSQL;
        sql_ = list.text();
        if (orbex::Trim(sql_).empty()) {
            const char* what = kind == UpdateKind::Modify ? "modify" : kind == UpdateKind::Insert ? "insert" : "delete";
            throw Error(std::string("The update object of dataset '") + ds.name + "' has no " + what + " statement");
        }
        for (auto& name : ParseParamNames(sql_)) {
            bool old = name.size() > 4 && orbex::SameText(name.substr(0, 4), "OLD_");
            Field* f = ds.findField(name);
            if (f) {
                old = false;
            } else if (old) {
                f = ds.findField(name.substr(4));
            }
            if (!f) throw Error("Field '" + (old ? name.substr(4) : name) + "' not found");
            BoundParam p;
            p.name = name;
            p.dataType = f->dataType();
            params_.push_back(std::move(p));
            sources_.push_back({f->index(), old});
        }
    }

    // Runs the statement for one row; `asRead` is null for an inserted row.
    void run(const Row& values, const Row* asRead)
    {
        // Written in place: a parameter keeps its text's storage from row to row.
        for (size_t i = 0; i < params_.size(); ++i) {
            const auto& src = sources_[i];
            const Row* from = src.old ? asRead : &values;
            if (from)
                AssignCell(params_[i].value, from->cells(), src.field);
            else
                params_[i].value.setNull();
        }
        if (!prepared_) {
            Database* db = ds_.database();
            if (!db) throw Error("Dataset '" + ds_.name + "' has no database");
            prepared_ = db->session().prepare(sql_);
        }
        prepared_->run(params_);
    }

private:
    struct Source {
        int field;
        bool old;
    };
    Dataset& ds_;
    std::string sql_;
    std::vector<BoundParam> params_;
    std::vector<Source> sources_;
    std::unique_ptr<PreparedStatement> prepared_; // prepared at the first row, bound per row
};

// Runs the update object's statement for one row: parameters take the new
// values by column name, OLD_<name> the values as read.
void RunUpdate(Dataset& ds, UpdateSQL* u, UpdateKind kind, const Row& values, const Row* asRead);

} // namespace db::detail
