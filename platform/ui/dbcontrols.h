// Data-aware controls: a data source bound to a dataset of the database
// engine, and the edit box, memo, check box and text label that show and
// write one field of its current row.
//
// The data source observes its dataset (db::Dataset::addObserver) and passes
// every DataEvent on to the controls linked to it. A control shows the
// current row's value whenever the row moves or changes, and writes what the
// user typed into the field when the focus leaves it. Typing into a control
// whose dataset is browsing puts the dataset into edit state first (unless
// the data source's autoEdit is off or the control/field is read-only, in
// which case the key is refused).
//
// A data source must be destroyed (or unbound with setDataSet(nullptr))
// before its dataset.
//
// Stands on component.h and the database engine (platform/db); used by the grids and by forms.
#pragma once

#include "platform/db/dataset.h"
#include "platform/ui/component.h"
#include "platform/ui/controls.h"

#include <functional>
#include <map>
#include <string>

namespace ui {

class DataSource : public Component {
public:
    DataSource(Component* owner, const std::string& name, db::Dataset* dataSet = nullptr);
    ~DataSource() override;
    std::string className() const override { return "TDataSource"; }

    db::Dataset* dataSet() const { return dataSet_; }
    void setDataSet(db::Dataset* ds);
    bool autoEdit = true;
    bool enabled = true;
    db::DataSetState state() const;
    // Puts the dataset into edit state when it is browsing and autoEdit allows; true when editable.
    bool edit();

    NotifyEvent onDataChange, onStateChange;

    // Links of data-aware controls: called with every event of the dataset
    // (plus ActiveChanged when the dataset is swapped).
    using Link = std::function<void(db::DataEvent)>;
    int addLink(Link l);
    void removeLink(int id);

private:
    void event(db::DataEvent e);
    db::Dataset* dataSet_ = nullptr;
    int observerId_ = -1;
    int nextLink_ = 1;
    std::map<int, Link> links_;
};

// The common link of a control to one field.
class FieldLink {
public:
    FieldLink() = default;
    ~FieldLink();
    FieldLink(const FieldLink&) = delete;
    FieldLink& operator=(const FieldLink&) = delete;

    void bind(DataSource* ds, std::function<void(db::DataEvent)> onEvent);
    DataSource* dataSource() const { return dsToken_.expired() ? nullptr : ds_; }
    db::Dataset* dataSet() const { return ds_ && !dsToken_.expired() ? ds_->dataSet() : nullptr; }
    std::string fieldName;
    // The field of that name in the open dataset, or nullptr.
    db::Field* field() const;
    bool active() const;
    bool editing() const; // dataset in Edit or Insert state

private:
    DataSource* ds_ = nullptr;
    int id_ = -1;
    std::weak_ptr<void> dsToken_;
};

// Data-aware edit box ("TDBEdit").
class DBEdit : public CustomEdit {
public:
    DBEdit(Component* owner, Control* parent, const std::string& name);
    std::string className() const override { return "TDBEdit"; }

    DataSource* dataSource() const { return link_.dataSource(); }
    void setDataSource(DataSource* ds);
    const std::string& dataField() const { return link_.fieldName; }
    void setDataField(const std::string& f);
    db::Field* field() const { return link_.field(); }
    // Text set by the program while the dataset is editing goes into the field at once.
    void setText(const std::string& t) override;
    // Writes the text into the field when it was changed (also done on exit).
    void updateRecord();
    // Reads the field into the box again, dropping what was typed.
    void reset();

protected:
    bool widgetEvent(QObject* watched, QEvent* e) override;
    void doEnter() override;
    void doExit() override;
    void edited() override;

private:
    void dataEvent(db::DataEvent e);
    void loadFromField();
    bool canEditField() const;
    FieldLink link_;
    bool loading_ = false;
    bool typed_ = false;
    bool entered_ = false; // the focus is in the box: the value shows as it is edited
};

// Data-aware memo ("TDBMemo").
class DBMemo : public CustomMemo {
public:
    DBMemo(Component* owner, Control* parent, const std::string& name);
    std::string className() const override { return "TDBMemo"; }
    DataSource* dataSource() const { return link_.dataSource(); }
    void setDataSource(DataSource* ds);
    const std::string& dataField() const { return link_.fieldName; }
    void setDataField(const std::string& f);
    db::Field* field() const { return link_.field(); }
    void updateRecord();

protected:
    bool widgetEvent(QObject* watched, QEvent* e) override;
    void doExit() override;
    void edited() override;

private:
    void loadFromField();
    FieldLink link_;
    bool modified_ = false;
};

// Data-aware check box ("TDBCheckBox"): ticked when the field holds valueChecked.
// A click (or setChecked) writes valueChecked / valueUnchecked into the field,
// putting the dataset into edit state when it is browsing, then runs onClick.
class DBCheckBox : public CheckBox {
public:
    DBCheckBox(Component* owner, Control* parent, const std::string& name);
    std::string className() const override { return "TDBCheckBox"; }

    DataSource* dataSource() const { return link_.dataSource(); }
    void setDataSource(DataSource* ds);
    const std::string& dataField() const { return link_.fieldName; }
    void setDataField(const std::string& f);
    db::Field* field() const { return link_.field(); }
    std::string valueChecked = "True";
    std::string valueUnchecked = "False";
    bool readOnly = false;
    void setChecked(bool c) override;

protected:
    void userClicked() override;

private:
    bool canEdit() const;
    void write(bool checked);
    void loadFromField();
    FieldLink link_;
};

// Data-aware label ("TDBText"): shows the field's text.
class DBText : public Label {
public:
    DBText(Component* owner, Control* parent, const std::string& name);
    std::string className() const override { return "TDBText"; }

    DataSource* dataSource() const { return link_.dataSource(); }
    void setDataSource(DataSource* ds);
    const std::string& dataField() const { return link_.fieldName; }
    void setDataField(const std::string& f);
    db::Field* field() const { return link_.field(); }

private:
    void loadFromField();
    FieldLink link_;
};

} // namespace ui
