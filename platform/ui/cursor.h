// The screen cursor: hourglass and database-wait cursors as scopes that put
// the previous cursor back however the scope ends (return or exception).
//
//     ui::CursorScope wait;               // hourglass
//     ui::CursorScope sql(ui::CursorShape::SQLWait);
//
// Stands on Qt only; used by forms and by any code that waits.
#pragma once

#include "platform/ui/component.h"

namespace ui {

// The cursor shown over every window of the application (Default: each
// control's own cursor).
CursorShape ScreenCursor();
void SetScreenCursor(CursorShape c);

class CursorScope {
public:
    explicit CursorScope(CursorShape c = CursorShape::HourGlass);
    ~CursorScope();
    CursorScope(const CursorScope&) = delete;
    CursorScope& operator=(const CursorScope&) = delete;

private:
    CursorShape previous_;
};

} // namespace ui
