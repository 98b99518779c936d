// Pop-up menus and their items, with classic shortcuts.
//
// A shortcut is a classic virtual key code plus modifier bits (scShift,
// scCtrl, scAlt), as TextToShortCut("Ctrl+Del") gives it. A pop-up menu is
// attached to a control or to a form (Control::setPopupMenu); the form's key
// dispatch (form.h) runs an item when its shortcut is pressed while the focus
// is in that control or inside it. A disabled item does not react to its
// shortcut, and the key goes on. MenuItem::click() runs the handler of an
// enabled item (a disabled item does nothing, as the classic menus do).
//
// Stands on component.h; used by forms.
#pragma once

#include "platform/ui/component.h"

#include <string>
#include <vector>

class QMenu;

namespace ui {

using ShortCut = unsigned short;
constexpr ShortCut scShift = 0x2000, scCtrl = 0x4000, scAlt = 0x8000, scNone = 0;

ShortCut MakeShortCut(unsigned short virtualKey, ShiftState shift = 0);
// "Esc", "Enter", "Ins", "Del", "F3", "Ctrl+Del", "Alt+Enter", "Ctrl+F", "Alt+F4", "Shift+Ctrl+S"...
// Unknown text gives 0.
ShortCut TextToShortCut(const std::string& text);
std::string ShortCutToText(ShortCut s);

class PopupMenu;

class MenuItem : public Component {
public:
    // Appends the item to `menu` (or to the sub-menu `parentItem`).
    MenuItem(Component* owner, PopupMenu* menu, const std::string& name, const std::string& caption = {},
             ShortCut shortCut = 0);
    MenuItem(Component* owner, MenuItem* parentItem, const std::string& name, const std::string& caption = {},
             ShortCut shortCut = 0);
    ~MenuItem() override;
    std::string className() const override { return "TMenuItem"; }

    std::string caption; // "-" makes a separator
    ShortCut shortCut = 0;
    bool enabled = true;
    bool visible = true;
    bool checked = false;
    int imageIndex = -1;
    NotifyEvent onClick;

    bool isLine() const { return caption == "-"; }
    // Runs onClick when the item is enabled (an exception goes to the caller;
    // the toolkit's own dispatch of shortcuts and menu clicks is guarded).
    void click();

    PopupMenu* menu() const { return menu_; }
    MenuItem* parentItem() const { return parentItem_; }
    const std::vector<MenuItem*>& items() const { return items_; }
    int count() const { return static_cast<int>(items_.size()); }
    MenuItem* item(int i) const { return items_.at(static_cast<size_t>(i)); }

private:
    friend class PopupMenu;
    PopupMenu* menu_ = nullptr;
    MenuItem* parentItem_ = nullptr;
    std::vector<MenuItem*> items_;
};

class PopupMenu : public Component {
public:
    PopupMenu(Component* owner, const std::string& name);
    ~PopupMenu() override;
    std::string className() const override { return "TPopupMenu"; }

    // Top-level items in order.
    const std::vector<MenuItem*>& items() const { return items_; }
    int count() const { return static_cast<int>(items_.size()); }
    MenuItem* item(int i) const { return items_.at(static_cast<size_t>(i)); }
    // Convenience: creates an item owned by this menu's owner.
    MenuItem* add(const std::string& name, const std::string& caption, ShortCut shortCut = 0, NotifyEvent onClick = {});
    MenuItem* addSeparator(const std::string& name);

    // The item (at any depth) with this shortcut, enabled or not; nullptr when none.
    MenuItem* findShortCut(ShortCut s) const;
    // Runs the enabled item with this shortcut; true when one ran.
    bool isShortCut(ShortCut s);

    bool autoPopup = true;
    NotifyEvent onPopup;
    // Shows the menu at global screen coordinates (a Qt menu built from the items).
    void popup(int x, int y);
    Component* popupComponent = nullptr; // the control it was last shown for

private:
    friend class MenuItem;
    void fill(QMenu* m, const std::vector<MenuItem*>& items);
    std::vector<MenuItem*> items_;
};

} // namespace ui
