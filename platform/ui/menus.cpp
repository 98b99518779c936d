// Pop-up menus, menu items and classic shortcut texts.
#include "platform/ui/menus.h"

#include "platform/ui/application.h"
#include "platform/ui/ui_private.h"

#include <QAction>
#include <QApplication>
#include <QMenu>

#include <algorithm>
#include <cctype>

namespace ui {

using detail::qs;

namespace {

// Converts shortcuts between text and packed codes, and runs a tree of menu items that is turned
// into a Qt menu at the moment it is shown. Constructors link items into their menu or parent item
// by raw pointer, and destructors undo those links, so items and menus can be destroyed in either
// order. A shortcut search and a click in the Qt menu both end in the item's click(), called
// inside Guard.
struct KeyName {
    unsigned short vk;
    const char* name;
};

// Names as the classic shortcut texts write them; the first name of a key is the one written.
const KeyName kNames[] = {
    {VK_BACK, "BkSp"},     {VK_TAB, "Tab"},     {VK_ESCAPE, "Esc"}, {VK_ESCAPE, "Escape"}, {VK_RETURN, "Enter"},
    {VK_RETURN, "Return"}, {VK_SPACE, "Space"}, {VK_PRIOR, "PgUp"}, {VK_PRIOR, "PageUp"},  {VK_NEXT, "PgDn"},
    {VK_NEXT, "PageDown"}, {VK_END, "End"},     {VK_HOME, "Home"},  {VK_LEFT, "Left"},     {VK_UP, "Up"},
    {VK_RIGHT, "Right"},   {VK_DOWN, "Down"},   {VK_INSERT, "Ins"}, {VK_INSERT, "Insert"}, {VK_DELETE, "Del"},
    {VK_DELETE, "Delete"},
};

std::string lower(std::string s)
{
    // std::tolower is undefined for negative values, so bytes above 127 must pass through unsigned
    // char first.
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string keyName(unsigned short vk)
{
    for (const auto& k : kNames)
        if (k.vk == vk) return k.name;
    // Letters and digits have virtual key codes equal to their uppercase ASCII codes, so the code
    // is itself the character.
    if ((vk >= 'A' && vk <= 'Z') || (vk >= '0' && vk <= '9')) return std::string(1, static_cast<char>(vk));
    if (vk >= VK_F1 && vk <= VK_F1 + 23) return "F" + std::to_string(vk - VK_F1 + 1);
    return {};
}

// Ignores case and accepts either name of a key, so "Del" and "delete" give the same code; 0 means
// unknown.
unsigned short keyFromName(const std::string& name)
{
    std::string n = lower(name);
    for (const auto& k : kNames)
        if (lower(k.name) == n) return k.vk;
    // A lone "f" is handled here as the letter key, before the function key branch.
    if (n.size() == 1) {
        char c = static_cast<char>(std::toupper(static_cast<unsigned char>(n[0])));
        if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return static_cast<unsigned short>(c);
    }
    if (n.size() >= 2 && n[0] == 'f') {
        int i = 0;
        for (size_t p = 1; p < n.size(); ++p) {
            if (!std::isdigit(static_cast<unsigned char>(n[p]))) return 0;
            i = i * 10 + (n[p] - '0');
        }
        // "f10" gives i = 10 and so VK_F1 + 9; "f0" and "f25" fall through to 0.
        if (i >= 1 && i <= 24) return static_cast<unsigned short>(VK_F1 + i - 1);
    }
    return 0;
}

} // namespace

ShortCut MakeShortCut(unsigned short virtualKey, ShiftState shift)
{
    // The mask keeps the key within the low 13 bits, clear of the modifier bits that start at
    // 0x2000.
    ShortCut s = virtualKey & 0x1FFF;
    if (shift & ssShift) s |= scShift;
    if (shift & ssCtrl) s |= scCtrl;
    if (shift & ssAlt) s |= scAlt;
    return s;
}

// Strips modifier prefixes in whatever order they come, then looks up the rest as a key name.
// "Ctrl+Del" leaves "Del" and gives 0x4000 | 0x2E = 0x402E.
ShortCut TextToShortCut(const std::string& text)
{
    ShortCut mods = 0;
    std::string rest = text;
    for (;;) {
        std::string l = lower(rest);
        if (l.rfind("shift+", 0) == 0) {
            mods |= scShift;
            rest = rest.substr(6);
        } else if (l.rfind("ctrl+", 0) == 0) {
            mods |= scCtrl;
            rest = rest.substr(5);
        } else if (l.rfind("alt+", 0) == 0) {
            mods |= scAlt;
            rest = rest.substr(4);
        } else {
            break;
        }
    }
    unsigned short vk = keyFromName(rest);
    // Modifiers without a known key give 0, not a code made of modifier bits alone.
    return vk ? static_cast<ShortCut>(vk | mods) : 0;
}

// Writes modifiers in the fixed order Shift, Ctrl, Alt, so "ctrl+shift+s" read and written back
// becomes "Shift+Ctrl+S".
std::string ShortCutToText(ShortCut s)
{
    std::string name = keyName(s & 0x1FFF);
    if (name.empty()) return {};
    std::string out;
    if (s & scShift) out += "Shift+";
    if (s & scCtrl) out += "Ctrl+";
    if (s & scAlt) out += "Alt+";
    return out + name;
}

// ---- MenuItem -----------------------------------------------------------------

MenuItem::MenuItem(Component* owner, PopupMenu* menu, const std::string& name, const std::string& caption,
                   ShortCut shortCut)
    : Component(owner, name), caption(caption), shortCut(shortCut), menu_(menu)
{
    if (menu_) menu_->items_.push_back(this);
}

MenuItem::MenuItem(Component* owner, MenuItem* parentItem, const std::string& name, const std::string& caption,
                   ShortCut shortCut)
    : Component(owner, name), caption(caption), shortCut(shortCut), parentItem_(parentItem)
{
    if (parentItem_) {
        // The menu is copied from the parent at construction, but the item is listed under the
        // parent alone, not among the menu's top-level items.
        menu_ = parentItem_->menu_;
        parentItem_->items_.push_back(this);
    }
}

MenuItem::~MenuItem()
{
    // Children may outlive this item; without this their destructors would reach into a destroyed
    // parent's list.
    for (MenuItem* i : items_) i->parentItem_ = nullptr;
    if (parentItem_) {
        auto& v = parentItem_->items_;
        v.erase(std::remove(v.begin(), v.end(), this), v.end());
    } else if (menu_) {
        auto& v = menu_->items_;
        v.erase(std::remove(v.begin(), v.end(), this), v.end());
    }
}

void MenuItem::click()
{
    if (!enabled) return;
    if (onClick) onClick(this);
}

// ---- PopupMenu ------------------------------------------------------------------

PopupMenu::PopupMenu(Component* owner, const std::string& name) : Component(owner, name) {}

// Clears the menu pointer at every depth, because items can belong to another owner and outlive
// the menu; their destructors would otherwise edit a destroyed list.
PopupMenu::~PopupMenu()
{
    std::function<void(const std::vector<MenuItem*>&)> detach = [&](const std::vector<MenuItem*>& items) {
        for (MenuItem* i : items) {
            i->menu_ = nullptr;
            detach(i->items_);
        }
    };
    detach(items_);
    for (MenuItem* i : items_) i->parentItem_ = nullptr;
    items_.clear();
}

MenuItem* PopupMenu::add(const std::string& name, const std::string& caption, ShortCut shortCut, NotifyEvent onClick)
{
    // The constructor appends the item to items_, so it must not be added again here. A menu
    // without an owner owns the item itself.
    auto* item = new MenuItem(owner() ? owner() : this, this, name, caption, shortCut);
    item->onClick = std::move(onClick);
    return item;
}

MenuItem* PopupMenu::addSeparator(const std::string& name) { return add(name, "-"); }

// Searches depth first, testing an item before its sub-items, so the first match in menu order
// wins.
MenuItem* PopupMenu::findShortCut(ShortCut s) const
{
    std::function<MenuItem*(const std::vector<MenuItem*>&)> find =
        [&](const std::vector<MenuItem*>& items) -> MenuItem* {
        for (MenuItem* i : items) {
            if (i->shortCut == s && !i->isLine()) return i;
            if (MenuItem* r = find(i->items_)) return r;
        }
        return nullptr;
    };
    // Zero is the shortcut of items that have none, so searching for it would match an arbitrary
    // item.
    return s ? find(items_) : nullptr;
}

// Unlike findShortCut, this passes over disabled items and goes on looking for an enabled one.
// Visibility is not tested, so a hidden item still reacts. True means a match was found, even if
// it has no handler.
bool PopupMenu::isShortCut(ShortCut s)
{
    if (!s) return false;
    std::function<MenuItem*(const std::vector<MenuItem*>&)> find =
        [&](const std::vector<MenuItem*>& items) -> MenuItem* {
        for (MenuItem* i : items) {
            if (i->shortCut == s && i->enabled && !i->isLine()) return i;
            // A disabled item also shuts off the shortcuts of everything below it.
            if (i->enabled)
                if (MenuItem* r = find(i->items_)) return r;
        }
        return nullptr;
    };
    MenuItem* item = find(items_);
    if (!item) return false;
    Guard(item, [item] { item->click(); });
    return true;
}

void PopupMenu::fill(QMenu* m, const std::vector<MenuItem*>& items)
{
    for (MenuItem* i : items) {
        if (!i->visible) continue;
        if (i->isLine()) {
            m->addSeparator();
            continue;
        }
        QString text = qs(i->caption);
        // Qt shows the text after a tab in the menu's shortcut column; it registers no key, so key
        // presses still go through isShortCut.
        if (i->shortCut) text += QLatin1Char('\t') + qs(ShortCutToText(i->shortCut));
        if (!i->items_.empty()) {
            QMenu* sub = m->addMenu(text);
            sub->setEnabled(i->enabled);
            fill(sub, i->items_);
            // An item with sub-items becomes a sub-menu, and its own onClick is not connected.
            continue;
        }
        QAction* a = m->addAction(text);
        a->setEnabled(i->enabled);
        if (i->checked) {
            // Qt ignores setChecked on an action that is not checkable.
            a->setCheckable(true);
            a->setChecked(true);
        }
        // The weak token lets the click handler see that the item has been destroyed since the
        // menu was built, before it touches the raw pointer.
        std::weak_ptr<void> token = i->lifeToken();
        QObject::connect(a, &QAction::triggered, m, [i, token] {
            if (!token.expired()) Guard(i, [i] { i->click(); });
        });
    }
}

void PopupMenu::popup(int x, int y)
{
    // onPopup must run before fill, so that changes it makes to captions, states or items appear
    // in this showing.
    Guard(this, [this] {
        if (onPopup) onPopup(this);
    });
    QMenu menu(QApplication::activeWindow());
    fill(&menu, items_);
    // exec blocks until the menu closes, which keeps the local QMenu alive while its actions fire.
    if (!menu.isEmpty()) menu.exec(QPoint(x, y));
}

} // namespace ui
