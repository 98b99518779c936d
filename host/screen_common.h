// What the host's custody windows share: a read-only list filled from a
// query, and running a button's work so that its failure becomes a message.
#pragma once

#include "platform/base/exceptions.h"
#include "platform/db/dataset.h"
#include "platform/ui/dialogs.h"

#include <QTableWidget>

#include <set>
#include <string>
#include <vector>

namespace host {

struct ListColumn {
    const char* field;
    const char* caption;
};

// A list with whole-row, single selection that the user cannot edit.
QTableWidget* NewListGrid(QWidget* parent);

// Fills the list with every row of `q` (dates as dd/mm/yyyy hh:nn:ss, fields
// named in `money` with two decimals) and selects the first row.
void FillListGrid(QTableWidget* grid, db::Query& q, const std::vector<ListColumn>& columns,
                  const std::set<std::string>& money = {});

// Runs `f`; the silent abort stays silent (the plug-in has shown its message),
// any other error is shown as an error message.
template <class F>
void RunGuarded(F f)
{
    try {
        f();
    } catch (const orbex::EAbort&) {
    } catch (const std::exception& e) {
        ui::MessageDlg(e.what(), ui::MsgKind::Error, ui::MsgButtons::OK);
    }
}

} // namespace host
