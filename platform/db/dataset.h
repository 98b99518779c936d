// Datasets: a current row over a result that is fetched as it is needed,
// fields by name and position, the editing states, cached updates through an
// update object, events, and a change notification for data-aware controls.
// Part of the database engine (plain C++, no Qt): anything above platform/db
// may use it; it uses only the session and the database alias registry.
//
// States:
//   Inactive --open--> Browse --edit--> Edit ----post/cancel--> Browse
//                        |  --insert/append--> Insert --post/cancel--> Browse
//                        +--close--> Inactive   (any state)
// Navigation in Edit or Insert posts first (as the classic datasets do).
//
// Cached updates: with cachedUpdates on, posts and deletes stay in the
// dataset, each row remembering its values as read and its pending operation.
// applyUpdates runs the update object's statements for every pending row on
// the dataset's database (new values bound by column name, OLD_<name> bound to
// the value as read); commitUpdates forgets the pending operations;
// cancelUpdates restores every row as read. Without cached updates a post runs
// the update object's statement at once, or changes only the memory copy when
// there is no update object.
//
// A row's pending operation (cached updates on):
//
//            insert/append           post
//   (none) ----------------> New ----------> Inserted --commit--> None
//                             |  cancel        |  delete, cancelUpdates
//                             +--> (gone)      +--> (gone)
//
//   fetched --> None --post--> Modified --commit--> None
//                |               |   \--cancelUpdates--> None (values as read)
//                |  delete       |  delete
//                +-----------> Deleted --commit--> (gone)
//                                  \--cancelUpdates--> None, back in its place
//
// A row counts as pending while Inserted, Modified or Deleted; the dataset
// keeps that count, and updatesPending() is "count > 0".
#pragma once

#include "platform/base/stringlist.h"
#include "platform/db/fieldtype.h"
#include "platform/db/session.h"
#include "platform/db/value.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace db {

class Cursor;
class Database;
class Dataset;

enum class DataSetState { Inactive, Browse, Edit, Insert };

enum class DataEvent {
    ActiveChanged,   // opened or closed
    DataSetChanged,  // rows changed wholesale (post, cancel, delete, cancelUpdates, refresh)
    DataSetScrolled, // current row moved
    RecordChanged,   // a field of the current row changed
    StateChanged,    // browse/edit/insert
    RowsFetched,     // more rows were fetched (grids grow)
    UpdateRecord,    // about to post: controls write the text they hold into their fields
    Destroyed        // the dataset is being destroyed: observers must drop their reference
};

class Field {
public:
    Field(Dataset& ds, int index, std::string name, FieldType type, int size);

    const std::string& fieldName() const { return name_; }
    FieldType dataType() const { return type_; }
    int index() const { return index_; }
    int size() const { return size_; }
    Dataset& dataSet() const { return ds_; }

    // Values of the current row. Reading needs an open dataset with a current row
    // (an empty dataset reads null).
    Value value() const;
    Value oldValue() const; // as read from the database (null for an inserted row)
    bool isNull() const { return value().isNull(); }
    std::string asString() const { return value().asString(); }
    double asFloat() const { return value().asFloat(); }
    int64_t asInteger() const { return value().asInteger(); }
    double asDateTime() const { return value().asDateTime(); }
    bool asBoolean() const { return value().asBoolean(); }

    // Writing needs Edit or Insert state. An empty text makes the field null.
    void setValue(const Value& v);
    void setAsString(const std::string& s);
    void setAsFloat(double v);
    void setAsInteger(int64_t v);
    void setAsDateTime(double days) { setValue(Value::dateTime(days)); }
    void clear() { setValue(Value()); }

    // Blob fields: set when the value was written since the row was read or last posted.
    bool modified() const;

    // Display settings used by grids and listings.
    std::string displayLabel; // defaults to the field name
    int displayWidth = 0;     // characters; 0 = from size
    bool visible = true;
    bool readOnly = false;
    bool required = false;
    // Own formats of the field ("#,##0.00", "dd/mm/yyyy"; the separators are
    // the display locale's): how grids and boxes show the value, and how a box
    // shows it for editing. Empty: the toolkit's default for the type.
    std::string displayFormat;
    std::string editFormat;

private:
    Dataset& ds_;
    int index_;
    std::string name_;
    FieldType type_;
    int size_;
};

// A parameter keeps its name, value and type as the engine binds them: a
// query's statement reads them where they are (Params::range()).
class Param : private BoundParam {
public:
    // Every way a parameter comes to be, or takes another's name, is counted
    // (see Params::range()).
    Param();
    explicit Param(std::string name);
    Param(const Param& other);
    Param(Param&& other) noexcept;
    Param& operator=(const Param& other);
    Param& operator=(Param&& other) noexcept;
    ~Param() = default;
    const std::string& name() const { return BoundParam::name; }
    using BoundParam::dataType;

    const Value& value() const { return BoundParam::value; }
    void setValue(const Value& v) { BoundParam::value = v; }
    bool isNull() const { return BoundParam::value.isNull(); }
    void clear() { BoundParam::value = Value(); }
    void setAsString(const std::string& s)
    {
        dataType = FieldType::String;
        BoundParam::value.setText(s.data(), s.size()); // keeps the storage of the text before
    }
    void setAsString(std::string&& s)
    {
        dataType = FieldType::String;
        BoundParam::value.setText(s.data(), s.size());
    }
    void setAsFloat(double v)
    {
        dataType = FieldType::Float;
        BoundParam::value.setFloat(v);
    }
    void setAsInteger(int64_t v)
    {
        dataType = FieldType::Integer;
        BoundParam::value.setInteger(v);
    }
    void setAsDateTime(double d)
    {
        dataType = FieldType::DateTime;
        BoundParam::value = Value::dateTime(d);
    }
    std::string asString() const { return BoundParam::value.asString(); }
    double asFloat() const { return BoundParam::value.asFloat(); }

    const BoundParam& bound() const { return *this; }
};

class Params {
public:
    int count() const { return static_cast<int>(items_.size()); }
    Param& operator[](int i) { return items_.at(static_cast<size_t>(i)); }
    const Param& operator[](int i) const { return items_.at(static_cast<size_t>(i)); }
    Param* findParam(const std::string& name);   // ignores ASCII case
    Param& paramByName(const std::string& name); // throws db::Error "Parameter 'X' not found"
    // Replace by the parameters parsed from `sql`, keeping values of names that stay.
    void parseFrom(const std::string& sql);
    std::vector<Param>& items() { return items_; }
    const std::vector<Param>& items() const { return items_; }
    // The parameters as a statement reads them, where they are (valid while
    // no parameter is added or removed). The range vouches for their names
    // until any parameter anywhere is made, copied or assigned: a statement
    // run again with such a range need not read the names again.
    ParamRange range() const;

private:
    std::vector<Param> items_;
};

// Parameter names in the order of first use: ':name' outside string literals,
// quoted identifiers and comments; ':1' is the parameter "1"; '::' and ':=' are not parameters.
std::vector<std::string> ParseParamNames(const std::string& sql);

// The update object of a dataset with cached updates.
class UpdateSQL {
public:
    orbex::StringList insertSQL;
    orbex::StringList modifySQL;
    orbex::StringList deleteSQL;
};

class Dataset {
public:
    explicit Dataset(std::string name = {});
    virtual ~Dataset();
    Dataset(const Dataset&) = delete;
    Dataset& operator=(const Dataset&) = delete;

    std::string name;

    // Lifecycle
    void open();
    void close();
    bool active() const { return state_ != DataSetState::Inactive; }
    void setActive(bool on) { on ? open() : close(); }
    DataSetState state() const { return state_; }

    // Navigation (rows are fetched as the position needs them)
    void first();
    void last();
    void next();
    void prior();
    int moveBy(int distance);
    bool eof() const { return eof_; }
    bool bof() const { return bof_; }
    bool isEmpty() const;
    int recordCount(); // fetches every row; pending deletes are not counted
    int recNo() const; // 1-based position, 0 when there is no row
    void setRecNo(int recNo);

    // Forward-only reading, as the classic unidirectional dataset: the rows
    // behind the current one are released as it moves on, so memory stays flat
    // however many rows are walked. Going back (prior, a negative moveBy, a
    // row behind) is refused with "Operation not allowed on a unidirectional
    // dataset"; first() runs the statement again once rows were released.
    // May be switched on while open: the rows behind go at the next move. A
    // dataset with cached updates keeps its rows.
    bool uniDirectional() const { return uniDirectional_; }
    void setUniDirectional(bool on);
    // Bytes the rows in memory take: their blocks as the allocator rounds them
    // (with the values as read of modified rows) and the row lists.
    size_t rowMemory() const;

    using Bookmark = std::shared_ptr<const void>;
    Bookmark bookmark() const;
    void gotoBookmark(const Bookmark& bm);
    bool bookmarkValid(const Bookmark& bm) const;

    // Editing
    void edit();
    void insert(); // a new row before the current one
    void append(); // a new row after the last one
    void post();
    void cancel();
    void deleteRecord();
    // A field was written since the last edit, insert or post (Edit/Insert state).
    bool modified() const;

    // Fields
    int fieldCount() const { return static_cast<int>(fields_.size()); }
    Field& field(int i) { return *fields_.at(static_cast<size_t>(i)); }
    Field& fieldByName(const std::string& name); // throws db::Error "Field 'X' not found"
    Field* findField(const std::string& name);

    // Row access for grids: rows in display order, 0-based, without moving the current row.
    int fetchedCount() const;
    bool allFetched() const;
    int fetchMore(int count); // returns how many rows arrived
    void fetchAll();          // fetches every remaining row
    Value rowValue(int row, int fieldIndex) const;
    int currentRow() const;  // 0-based index of the current row, -1 when none
    void moveToRow(int row); // makes `row` current (fetching up to it)

    // Cached updates
    bool cachedUpdates() const { return cachedUpdates_; }
    // Turning cached updates off discards the pending updates.
    void setCachedUpdates(bool on);
    UpdateSQL* updateObject() const { return updateObject_; }
    void setUpdateObject(UpdateSQL* u) { updateObject_ = u; }
    void applyUpdates();
    void commitUpdates();
    void cancelUpdates();
    bool updatesPending() const;

    // Events
    using Event = std::function<void(Dataset&)>;
    Event beforeOpen, afterOpen, beforeClose, afterClose;
    Event beforeInsert, afterInsert, beforeEdit, afterEdit;
    Event beforePost, afterPost, beforeCancel, afterCancel;
    Event beforeDelete, afterDelete, beforeScroll, afterScroll;
    Event onNewRecord;

    // Data-aware controls. An observer hears every DataEvent, Destroyed last;
    // it must be removed before what it refers to goes away.
    using Observer = std::function<void(DataEvent)>;
    int addObserver(Observer o);
    void removeObserver(int id);
    void disableControls();
    void enableControls();
    bool controlsDisabled() const { return disableCount_ > 0; }

    // The database the dataset runs on (nullptr when it has none).
    virtual Database* database() const = 0;

protected:
    virtual std::unique_ptr<Cursor> openCursor() = 0;
    void notify(DataEvent e);

private:
    friend class Field;
    void beginInsert(int pos);
    void checkBrowseMode();
    void endMove(int before);
    void leaveEditState();
    void releaseBehind();
    void restart();
    void checkForward(int toRow) const;
    struct Impl;
    std::unique_ptr<Impl> d_;
    std::vector<std::unique_ptr<Field>> fields_;
    DataSetState state_ = DataSetState::Inactive;
    bool eof_ = true, bof_ = true;
    bool cachedUpdates_ = false;
    bool uniDirectional_ = false;
    UpdateSQL* updateObject_ = nullptr;
    int disableCount_ = 0;
};

class Query : public Dataset {
public:
    explicit Query(std::string name = {});
    ~Query() override;

    // The SQL as lines. Changing it closes the query and parses the parameters again.
    orbex::StringList& sql() { return sql_; }
    const orbex::StringList& sql() const { return sql_; }

    Params& params() { return params_; }
    Param& paramByName(const std::string& name) { return params_.paramByName(name); }

    // The alias of the database to run on ("Data_Base").
    std::string databaseName;
    Database* database() const override; // resolved through the alias registry

    void execSQL(); // runs a statement that returns no rows (or ignores them)
    int64_t rowsAffected() const { return rowsAffected_; }

protected:
    std::unique_ptr<Cursor> openCursor() override;

private:
    Database& runDatabase();
    orbex::StringList sql_;
    std::string sqlText_;
    bool hasSql_ = false;
    Params params_;
    int64_t rowsAffected_ = -1;
    std::unique_ptr<PreparedStatement> kept_; // execSQL's statement, kept from run to run
    const Session* keptFor_ = nullptr;         // the session asked for it (kept_ null: it keeps none)
};

} // namespace db
