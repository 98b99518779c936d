// The screen cursor and its scopes.
#include "platform/ui/cursor.h"

#include "platform/ui/ui_private.h"

#include <QGuiApplication>

namespace ui {

namespace {

CursorShape g_screen = CursorShape::Default;
// True while one cursor set here sits on Qt's override stack; later shapes replace that entry
// instead of pushing another, so a single restore is enough.
bool g_override = false;

} // namespace

CursorShape ScreenCursor() { return g_screen; }

void SetScreenCursor(CursorShape c)
{
    // Recorded before the application check, so scopes still save and restore the right shape when
    // no GUI application exists.
    g_screen = c;
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return;
    if (c == CursorShape::Default) {
        if (g_override) {
            QGuiApplication::restoreOverrideCursor();
            g_override = false;
        }
        return;
    }
    if (g_override)
        QGuiApplication::changeOverrideCursor(QCursor(detail::toQt(c)));
    else
        QGuiApplication::setOverrideCursor(QCursor(detail::toQt(c)));
    g_override = true;
}

CursorScope::CursorScope(CursorShape c) : previous_(ScreenCursor()) { SetScreenCursor(c); }

CursorScope::~CursorScope() { SetScreenCursor(previous_); }

} // namespace ui
