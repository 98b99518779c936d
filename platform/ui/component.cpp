// Components, controls, the key map, and the two process-wide hooks that make
// forms behave the classic way: the key filter (shortcuts, key preview, Tab)
// and the focus tracker (active control, enter and exit events).
#include "platform/ui/component.h"

#include "platform/base/exceptions.h"
#include "platform/ui/application.h"
#include "platform/ui/form.h"
#include "platform/ui/menus.h"
#include "platform/ui/ui_private.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QScopedValueRollback>

#include <algorithm>
#include <cctype>
#include <unordered_map>

namespace ui {

using detail::qs;

// ---- Helpers -----------------------------------------------------------------

namespace detail {

Qt::Alignment toQt(Alignment a)
{
    switch (a) {
    case Alignment::RightJustify:
        return Qt::AlignRight | Qt::AlignVCenter;
    case Alignment::Center:
        return Qt::AlignHCenter | Qt::AlignVCenter;
    case Alignment::LeftJustify:
        break;
    }
    return Qt::AlignLeft | Qt::AlignVCenter;
}

Qt::CursorShape toQt(CursorShape c)
{
    switch (c) {
    case CursorShape::Default:
    case CursorShape::Arrow:
        return Qt::ArrowCursor;
    case CursorShape::HourGlass:
        return Qt::WaitCursor;
    case CursorShape::SQLWait:
        return Qt::BusyCursor;
    case CursorShape::HandPoint:
        return Qt::PointingHandCursor;
    case CursorShape::IBeam:
        return Qt::IBeamCursor;
    case CursorShape::Cross:
        return Qt::CrossCursor;
    }
    return Qt::ArrowCursor;
}

// Removes the accelerator marks from a caption: "&Salvar" gives "Salvar" and "A && B" gives "A &
// B". A single "&" at the very end is dropped as well.
QString stripAccel(const std::string& caption)
{
    QString in = qs(caption), out;
    for (qsizetype i = 0; i < in.size(); ++i) {
        if (in[i] == u'&') {
            if (i + 1 < in.size() && in[i + 1] == u'&') {
                out += u'&';
                ++i;
            }
            continue;
        }
        out += in[i];
    }
    return out;
}

void PaintWidget::paintEvent(QPaintEvent*)
{
    if (!painter) return;
    QPainter p(this);
    // The guard sits inside the life of the QPainter, so a throwing callback is reported here and
    // the painter still ends normally before Qt gets control back.
    Guard([&] { painter(p, this); });
}

} // namespace detail

QFont Font::toQFont() const
{
    QFont f(qs(name));
    f.setStyleHint(QFont::SansSerif);
    // Qt accepts only positive point sizes, so zero or a negative size falls back to 8.
    f.setPointSize(size > 0 ? size : 8);
    f.setBold(bold);
    f.setItalic(italic);
    f.setUnderline(underline);
    return f;
}

// ---- Keys ----------------------------------------------------------------------

namespace {

struct KeyPair {
    int qt;
    unsigned short vk;
};

// The order matters for the way back: QtKeyFromVirtualKey takes the first entry with a given code.
// Tab must stay before Backtab, Return before Enter and Equal before Plus, or the shared codes
// would turn into the second key of each pair.
const KeyPair kKeys[] = {
    {Qt::Key_Backspace, VK_BACK},
    {Qt::Key_Tab, VK_TAB},
    {Qt::Key_Backtab, VK_TAB},
    {Qt::Key_Return, VK_RETURN},
    {Qt::Key_Enter, VK_RETURN},
    {Qt::Key_Shift, VK_SHIFT},
    {Qt::Key_Control, VK_CONTROL},
    {Qt::Key_Alt, VK_MENU},
    {Qt::Key_Pause, 19},
    {Qt::Key_CapsLock, 20},
    {Qt::Key_Escape, VK_ESCAPE},
    {Qt::Key_Space, VK_SPACE},
    {Qt::Key_PageUp, VK_PRIOR},
    {Qt::Key_PageDown, VK_NEXT},
    {Qt::Key_End, VK_END},
    {Qt::Key_Home, VK_HOME},
    {Qt::Key_Left, VK_LEFT},
    {Qt::Key_Up, VK_UP},
    {Qt::Key_Right, VK_RIGHT},
    {Qt::Key_Down, VK_DOWN},
    {Qt::Key_Print, 44},
    {Qt::Key_Insert, VK_INSERT},
    {Qt::Key_Delete, VK_DELETE},
    {Qt::Key_Meta, 91},
    {Qt::Key_Menu, 93},
    {Qt::Key_NumLock, 144},
    {Qt::Key_ScrollLock, 145},
    {Qt::Key_Semicolon, 186},
    {Qt::Key_Equal, 187},
    {Qt::Key_Comma, 188},
    {Qt::Key_Minus, 189},
    {Qt::Key_Period, 190},
    {Qt::Key_Slash, 191},
    {Qt::Key_QuoteLeft, 192},
    {Qt::Key_BracketLeft, 219},
    {Qt::Key_Backslash, 220},
    {Qt::Key_BracketRight, 221},
    {Qt::Key_Apostrophe, 222},
    {Qt::Key_Plus, 187},
};

} // namespace

unsigned short VirtualKeyFromQt(int qtKey)
{
    // Letters, digits and function keys are contiguous on both sides, so an offset converts them:
    // Key_F5 is four past Key_F1 and becomes VK_F1 + 4. Other keys need the table, and 0 means
    // that there is no counterpart.
    if (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z) return static_cast<unsigned short>('A' + (qtKey - Qt::Key_A));
    if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9) return static_cast<unsigned short>('0' + (qtKey - Qt::Key_0));
    if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F24) return static_cast<unsigned short>(VK_F1 + (qtKey - Qt::Key_F1));
    for (const auto& k : kKeys)
        if (k.qt == qtKey) return k.vk;
    return 0;
}

int QtKeyFromVirtualKey(unsigned short vk)
{
    if (vk >= 'A' && vk <= 'Z') return Qt::Key_A + (vk - 'A');
    if (vk >= '0' && vk <= '9') return Qt::Key_0 + (vk - '0');
    // The upper bound VK_F1 + 23 is F24, the same range that VirtualKeyFromQt accepts.
    if (vk >= VK_F1 && vk <= VK_F1 + 23) return Qt::Key_F1 + (vk - VK_F1);
    for (const auto& k : kKeys)
        if (k.vk == vk) return k.qt;
    return 0;
}

// Modifiers other than Shift, Ctrl and Alt, such as the keypad flag, leave no trace in the result.
ShiftState ShiftStateFromQt(int qtModifiers)
{
    ShiftState s = 0;
    if (qtModifiers & Qt::ShiftModifier) s |= ssShift;
    if (qtModifiers & Qt::ControlModifier) s |= ssCtrl;
    if (qtModifiers & Qt::AltModifier) s |= ssAlt;
    return s;
}

// ---- Component -------------------------------------------------------------------

Component::Component(Component* owner, const std::string& name) : name_(name), owner_(owner)
{
    // Registering with the owner is what makes the owner free this component in destroyComponents.
    if (owner_) owner_->insertComponent(this);
}

Component::~Component()
{
    // Set before the owned components go, so that a free() on this component from one of their
    // destructors returns at once. Leaving the owner's list comes last. After free() the list is
    // already empty and the second destroyComponents does nothing.
    destroying_ = true;
    destroyComponents();
    if (owner_) owner_->removeComponent(this);
}

Component* Component::findComponent(const std::string& name) const
{
    // Names compare without regard to case, byte by byte, so accented letters in UTF-8 match only
    // in the same case. Only directly owned components are searched, and an empty name finds
    // nothing.
    auto eq = [](const std::string& a, const std::string& b) {
        return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
                   return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
               });
    };
    for (Component* c : components_)
        if (!name.empty() && eq(c->name(), name)) return c;
    return nullptr;
}

void Component::free()
{
    if (destroying_) return;
    // Raised before beforeDestruction(), so code run from there may call free() again without a
    // second delete. The object is gone when this method returns, so callers must not touch it
    // afterwards.
    destroying_ = true;
    beforeDestruction();
    delete this;
}

void Component::beforeDestruction() { destroyComponents(); }

void Component::destroyComponents()
{
    // Components go in reverse order of insertion, the newest first. The list is read again on
    // each turn because destroying one component may remove others from it.
    while (!components_.empty()) {
        Component* c = components_.back();
        c->free();
        // free() removes c from the list through its destructor; guard against a component
        // already being destroyed elsewhere.
        if (!components_.empty() && components_.back() == c) components_.pop_back();
    }
}

void Component::insertComponent(Component* c) { components_.push_back(c); }

void Component::removeComponent(Component* c)
{
    auto it = std::find(components_.begin(), components_.end(), c);
    if (it != components_.end()) components_.erase(it);
    // With the owner cleared, the component's destructor will not call back into an owner that has
    // let it go.
    c->owner_ = nullptr;
}

Application* Component::application() const
{
    // The search starts with the component itself, so an Application finds itself. A chain of
    // owners that ends without one falls back to the most recently created application still
    // alive.
    for (const Component* c = this; c; c = c->owner_)
        if (auto* app = dynamic_cast<Application*>(const_cast<Component*>(c))) return app;
    return Application::current();
}

// ---- Control event filter -------------------------------------------------------------

class ControlEventFilter : public QObject {
public:
    explicit ControlEventFilter(Control* c) : control_(c) {}
    Control* control_;

protected:
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        bool stop = false;
        Control* c = control_;
        // ~Control clears control_ before it deletes the widget, and destroying() covers the
        // earlier steps of free(), so late widget events never reach a control that is being torn
        // down.
        if (!c || c->destroying()) return false;
        // If the handler throws, the assignment never happens and stop stays false: the error is
        // reported and the widget still processes the event.
        Guard(c, [&] { stop = c->widgetEvent(watched, e); });
        return stop;
    }
};

namespace {

// Maps each registered widget to its control, for Control::fromWidget. Being local to the
// function, the map exists by its first use, whatever the order of static initialisation.
std::unordered_map<const QWidget*, Control*>& widgetMap()
{
    static std::unordered_map<const QWidget*, Control*> m;
    return m;
}

} // namespace

// ---- Control ----------------------------------------------------------------------

Control::Control(Component* owner, Control* parent, const std::string& name, QWidget* widget)
    : Component(owner, name), widget_(widget)
{
    Application::ensureQApplication();
    detail::ensureGlobalHooks();
    filter_ = new ControlEventFilter(this);
    if (widget_) {
        // The plain address is kept beside the QPointer because the pointer turns null when Qt
        // deletes the widget, while the destructor still needs the key to remove the map entry.
        widgetKey_ = widget_.data();
        widgetMap()[widgetKey_] = this;
        widget_->installEventFilter(filter_);
        QRect g = widget_->geometry();
        width_ = g.width();
        height_ = g.height();
    }
    // Comes last because setParent uses the widget, its size and the filter set up above.
    if (parent) setParent(parent);
}

Control::~Control()
{
    // What this control owns goes first, while the widgets are whole.
    destroyComponents();
    // Deleting the widget below can still send events; with the link cut, the filter ignores them.
    if (filter_) filter_->control_ = nullptr;
    // A parent does not own its child controls, their owner does. They are only unlinked here, so
    // that their own destructors do not call removeChild on a dead parent.
    for (Control* c : children_) c->parent_ = nullptr;
    children_.clear();
    if (parent_) parent_->removeChild(this);
    if (widgetKey_) {
        // A new widget may have been given the same address and registered by another control, so
        // the entry is erased only while it still points to this one.
        auto it = widgetMap().find(widgetKey_);
        if (it != widgetMap().end() && it->second == this) widgetMap().erase(it);
    }
    // The QPointer is null when Qt has already deleted the widget along with its parent widget,
    // which prevents a second delete.
    if (widget_) delete widget_.data();
    delete filter_;
}

void Control::installFilterOn(QWidget* w)
{
    if (w) w->installEventFilter(filter_);
}

Control* Control::fromWidget(const QWidget* w)
{
    auto& m = widgetMap();
    for (; w; w = w->parentWidget()) {
        auto it = m.find(w);
        // The second test rejects a stale entry: if the registered widget has died and its address
        // was reused, the control's QPointer no longer matches and the walk goes on upwards.
        if (it != m.end() && it->second->widget_.data() == w) return it->second;
        // Stopping at the window keeps a widget in a dialog or popup from being credited to the
        // form that is its Qt parent.
        if (w->isWindow()) break;
    }
    return nullptr;
}

void Control::setParent(Control* parent)
{
    if (parent == parent_) return;
    if (parent_) {
        Control* old = parent_;
        old->removeChild(this);
        // Cleared before the old parent is told, so its callbacks and realignment see the control
        // as already detached.
        parent_ = nullptr;
        old->childrenChanged();
        old->realign();
    }
    parent_ = parent;
    if (!parent_) return;
    parent_->addChild(this);
    if (widget_) {
        // QWidget::setParent hides the widget, so its bounds and visibility have to be applied
        // again after it.
        widget_->setParent(parent_->clientWidget());
        applyBounds();
        widget_->setVisible(visible_);
    }
    // A control that inherits its font takes the new parent's at once and passes it on to those of
    // its children that inherit too.
    if (parentFont_) {
        font_ = parent_->font_;
        applyFont();
        propagateFont();
    }
    parent_->childrenChanged();
    if (align_ != Align::None) parent_->realign();
}

void Control::addChild(Control* c) { children_.push_back(c); }

void Control::removeChild(Control* c)
{
    children_.erase(std::remove(children_.begin(), children_.end(), c), children_.end());
}

Form* Control::parentForm() const
{
    for (const Control* c = this; c; c = c->parent_)
        if (auto* f = dynamic_cast<Form*>(const_cast<Control*>(c))) return f;
    return nullptr;
}

// The token is only watched, not held: once the menu's life token has expired this returns null
// instead of a dangling pointer.
PopupMenu* Control::popupMenu() const { return popupToken_.expired() ? nullptr : popupMenu_; }

void Control::setPopupMenu(PopupMenu* m)
{
    popupMenu_ = m;
    popupToken_ = m ? m->lifeToken() : std::weak_ptr<void>();
}

void Control::setBounds(int left, int top, int width, int height)
{
    width = std::max(0, width);
    height = std::max(0, height);
    // Returning when nothing changes also ends the back and forth between bounds and alignment.
    if (left == left_ && top == top_ && width == width_ && height == height_) return;
    bool sized = width != width_ || height != height_;
    left_ = left;
    top_ = top;
    width_ = width;
    height_ = height;
    applyBounds();
    // While the parent is realigning, it is the one placing this control, so it is not notified of
    // each step.
    if (parent_ && !parent_->inRealign_) {
        parent_->childrenChanged();
        if (align_ != Align::None) parent_->realign();
    }
    // Child positions are relative to this control, so a pure move leaves their layout as it is.
    if (sized) realign();
}

void Control::applyBounds()
{
    // A control without a parent, such as a top-level form, only records the numbers here; its
    // widget is not moved.
    if (widget_ && parent_) widget_->setGeometry(left_, top_, width_, height_);
}

void Control::setAlign(Align a)
{
    if (a == align_) return;
    align_ = a;
    if (parent_) parent_->realign();
}

int Control::clientWidth() const { return width_; }

int Control::clientHeight() const { return height_; }

QRect Control::alignRect() const { return QRect(0, 0, clientWidth(), clientHeight()); }

void Control::realign()
{
    // Placing children can lead back here through their bounds; the flag, restored on every way
    // out, cuts that recursion.
    if (inRealign_ || children_.empty()) return;
    const QScopedValueRollback<bool> rollback(inRealign_, true);
    QRect r = alignRect();
    // rr and b are exclusive edges, computed from the sizes because QRect::right() and bottom()
    // lie one pixel short of them.
    int l = r.left(), t = r.top(), rr = r.left() + r.width(), b = r.top() + r.height();
    auto pass = [&](Align a) {
        std::vector<Control*> list;
        // Hidden controls take no room. Sorting works on a copy because the order of children_ is
        // also the tab order and must not change.
        for (Control* c : children_)
            if (c->align_ == a && c->visible_) list.push_back(c);
        // Controls of the same alignment keep their designed order (top to bottom, left to right).
        std::stable_sort(list.begin(), list.end(), [a](Control* x, Control* y) {
            // Bottom and Right sort by the far edge in descending order, since they are laid from
            // that edge inwards: the lowest or rightmost control is placed first.
            switch (a) {
            case Align::Top:
                return x->top_ < y->top_;
            case Align::Bottom:
                return x->top_ + x->height_ > y->top_ + y->height_;
            case Align::Left:
                return x->left_ < y->left_;
            case Align::Right:
                return x->left_ + x->width_ > y->left_ + y->width_;
            default:
                return false;
            }
        });
        for (Control* c : list) {
            // Each placed control shrinks the free rectangle. In an 800 × 600 area a Top control
            // 40 high moves t to 40, a Bottom one 20 high moves b to 580, and a Left one 200 wide
            // gets the 540 pixels between and moves l to 200. A Client control then fills 600 ×
            // 540 at (200, 40).
            switch (a) {
            case Align::Top:
                c->setBounds(l, t, std::max(0, rr - l), c->height_);
                t += c->height_;
                break;
            case Align::Bottom:
                c->setBounds(l, b - c->height_, std::max(0, rr - l), c->height_);
                b -= c->height_;
                break;
            case Align::Left:
                c->setBounds(l, t, c->width_, std::max(0, b - t));
                l += c->width_;
                break;
            case Align::Right:
                c->setBounds(rr - c->width_, t, c->width_, std::max(0, b - t));
                rr -= c->width_;
                break;
            case Align::Client:
                // The free rectangle is not reduced here, so several Client controls all get the
                // same area.
                c->setBounds(l, t, std::max(0, rr - l), std::max(0, b - t));
                break;
            case Align::None:
                break;
            }
        }
    };
    // The order of the passes decides the corners: Top and Bottom span the full width, Left and
    // Right fit between them, and Client takes what is left.
    pass(Align::Top);
    pass(Align::Bottom);
    pass(Align::Left);
    pass(Align::Right);
    pass(Align::Client);
}

void Control::syncBoundsFromWidget()
{
    if (!widget_) return;
    QRect g = widget_->geometry();
    // setBounds stores the new size before it touches the widget, so the resize event it causes
    // normally ends here. What continues is a size set from outside, such as the user dragging a
    // window edge, and only that path calls onResize. A move alone is not picked up.
    if (g.width() == width_ && g.height() == height_) return;
    width_ = g.width();
    height_ = g.height();
    // A form keeps its recorded left and top; only its size follows the widget.
    if (!dynamic_cast<Form*>(this)) {
        left_ = g.left();
        top_ = g.top();
    }
    realign();
    childrenChanged();
    if (onResize) onResize(this);
}

void Control::setVisible(bool v)
{
    if (v == visible_) return;
    visible_ = v;
    // For a control without a parent only the flag changes here; its widget is neither shown nor
    // hidden.
    if (widget_ && parent_) widget_->setVisible(v);
    if (parent_) {
        parent_->childrenChanged();
        if (align_ != Align::None) parent_->realign();
    }
}

bool Control::showing() const
{
    // Walks up the parents: one hidden ancestor is enough for false, and at the top the real
    // widget must be visible, so nothing counts as showing before its window is shown.
    if (!visible_) return false;
    if (parent_) return parent_->showing();
    return widget_ && widget_->isVisible();
}

void Control::setEnabled(bool e)
{
    enabled_ = e;
    if (widget_) widget_->setEnabled(e);
}

void Control::setHint(const std::string& h)
{
    hint_ = h;
    // showHint is read at this moment; changing it later has no effect on the tooltip until the
    // hint is set again.
    if (widget_) widget_->setToolTip(showHint ? qs(h) : QString());
}

void Control::setFont(const Font& f)
{
    font_ = f;
    // An explicit font ends inheritance: later changes of the parent's font pass this control by
    // until setParentFont(true).
    parentFont_ = false;
    applyFont();
    propagateFont();
}

void Control::setParentFont(bool p)
{
    parentFont_ = p;
    if (p && parent_) {
        font_ = parent_->font_;
        applyFont();
        propagateFont();
    }
}

void Control::propagateFont()
{
    // A child with its own font stops the spread for its whole branch, so controls below it keep
    // following that child.
    for (Control* c : children_)
        if (c->parentFont_) {
            c->font_ = font_;
            c->applyFont();
            c->propagateFont();
        }
}

void Control::applyFont()
{
    if (!widget_) return;
    widget_->setFont(font_.toQFont());
    // The font's colour is the colour of an enabled control; a disabled one
    // keeps the platform's disabled colour, so it looks disabled.
    QPalette pal = widget_->palette();
    const QPalette platform = QApplication::palette(widget_);
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
        pal.setColor(QPalette::Active, role, font_.color);
        pal.setColor(QPalette::Inactive, role, font_.color);
        pal.setColor(QPalette::Disabled, role, platform.color(QPalette::Disabled, role));
    }
    widget_->setPalette(pal);
}

void Control::setColor(const QColor& c)
{
    color_ = c;
    applyColor();
}

void Control::applyColor()
{
    if (!widget_ || !color_.isValid()) return;
    // Starting from the widget's current palette keeps the text colours that applyFont has set. An
    // invalid colour never gets this far and leaves the widget as it is.
    QPalette pal = widget_->palette();
    pal.setColor(QPalette::Window, color_);
    pal.setColor(QPalette::Button, color_);
    // The colour behind typed text is the control's own only where text is
    // typed: a panel's colour must not reach the edit boxes it holds.
    if (widget_->focusPolicy() != Qt::NoFocus)
        pal.setColor(QPalette::Base, color_);
    else
        pal.setColor(QPalette::Base, QApplication::palette(widget_).color(QPalette::Base));
    widget_->setPalette(pal);
    // Without this a plain child widget would not paint its Window colour and the parent would
    // show through.
    widget_->setAutoFillBackground(true);
}

void Control::setCursor(CursorShape c)
{
    cursor_ = c;
    if (!widget_) return;
    // Unsetting, rather than setting an arrow, lets the widget show its parent's cursor again.
    if (c == CursorShape::Default)
        widget_->unsetCursor();
    else
        widget_->setCursor(detail::toQt(c));
}

int Control::tabOrder() const
{
    // Only windowed controls have a place in the tab order, counted among the siblings. With a
    // non-windowed label, an edit and a button as children, the edit is 0 and the button 1.
    if (!parent_ || !windowed()) return -1;
    int i = 0;
    for (Control* c : parent_->children_) {
        if (c == this) return i;
        if (c->windowed()) ++i;
    }
    return -1;
}

void Control::setTabOrder(int order)
{
    if (!parent_) return;
    auto& v = parent_->children_;
    v.erase(std::remove(v.begin(), v.end(), this), v.end());
    // Insert before the windowed sibling that now holds `order`.
    int i = 0;
    auto it = v.begin();
    // The control is already out of the list, so positions count the others only. With A, B, C in
    // order, moving C to 0 stops at A and gives C, A, B. A negative order, or one past the last
    // sibling, puts the control at the end.
    for (; it != v.end(); ++it) {
        if (!(*it)->windowed()) continue;
        if (i == order) break;
        ++i;
    }
    v.insert(it, this);
}

bool Control::canFocus() const
{
    if (!focusable()) return false;
    const Control* c = this;
    // Every control below the form must be visible and enabled. The form's own flags are not
    // tested, so focus can be planned before it is shown; a chain that ends without a form gives
    // false.
    while (c && !dynamic_cast<const Form*>(c)) {
        if (!c->visible_ || !c->enabled_) return false;
        c = c->parent_;
    }
    return c != nullptr;
}

void Control::setFocus()
{
    // Going through the form lets it handle the change of active control. The form itself, or a
    // control outside any form, gives the focus directly to its widget.
    if (Form* f = parentForm(); f && f != this) {
        f->setActiveControl(this);
        return;
    }
    if (widget_) widget_->setFocus(Qt::OtherFocusReason);
}

bool Control::focused() const
{
    QWidget* fw = QApplication::focusWidget();
    // A control built from several widgets also counts as focused when one of its inner widgets
    // holds the focus.
    return widget_ && fw && (fw == widget_ || widget_->isAncestorOf(fw));
}

void Control::doEnter()
{
    if (onEnter) onEnter(this);
}

void Control::doExit()
{
    if (onExit) onExit(this);
}

bool Control::widgetEvent(QObject* watched, QEvent* e)
{
    switch (e->type()) {
    case QEvent::ContextMenu: {
        PopupMenu* pm = popupMenu();
        if (pm && pm->autoPopup) {
            auto* ce = static_cast<QContextMenuEvent*>(e);
            pm->popupComponent = this;
            pm->popup(ce->globalPos().x(), ce->globalPos().y());
            // Consuming the event keeps the widget's built-in context menu from opening as well.
            return true;
        }
        break;
    }
    case QEvent::MouseButtonDblClick:
        if (watched == dblClickSource() && onDblClick) onDblClick(this);
        break;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
        // The filter can sit on several widgets of one control through installFilterOn. Only the
        // designated source reports clicks, so the coordinates passed on are relative to that one
        // widget.
        if (watched == dblClickSource()) {
            auto* me = static_cast<QMouseEvent*>(e);
            auto& h = e->type() == QEvent::MouseButtonPress ? onMouseDown : onMouseUp;
            if (h) {
                // Button codes are 1 for right and 2 for middle; the left button, and any other,
                // gives 0.
                int button = me->button() == Qt::RightButton ? 1 : me->button() == Qt::MiddleButton ? 2 : 0;
                h(this, button, ShiftStateFromQt(static_cast<int>(me->modifiers())),
                  static_cast<int>(me->position().x()), static_cast<int>(me->position().y()));
            }
        }
        break;
    case QEvent::Resize:
        // Inner widgets resize too, but only the main widget's size is the control's size.
        if (watched == widget_) syncBoundsFromWidget();
        break;
    default:
        break;
    }
    return false;
}

// ---- Process-wide hooks ------------------------------------------------------------------

class FocusTracker {
public:
    static void moved(Form* f, Control* c) { f->focusMovedTo(c); }
};

namespace detail {

namespace {

// The widget whose key press is being dispatched; null outside a dispatch.
QWidget* g_keyReceiver = nullptr;
// True while replayKey sends its event, so that the key filter lets it pass.
bool g_replaying = false;

// The control that has the focus inside `c` (itself or the nearest focusable container).
Control* focusableOf(Control* c, Form* f)
{
    while (c && c != f && !c->focusable()) c = c->parent();
    return c == f ? nullptr : c;
}

class GlobalHooks : public QObject {
public:
    GlobalHooks()
    {
        QObject::connect(qApp, &QApplication::focusChanged, this, [](QWidget*, QWidget* now) {
            // There is no new focus widget when the program loses the focus to another one; the
            // form's active control is then left alone.
            if (!now) return;
            Control* c = Control::fromWidget(now);
            if (!c) return;
            Form* f = c->parentForm();
            if (!f || f->destroying()) return;
            Control* target = focusableOf(c, f);
            // Focus on the form itself, or where no focusable control encloses the widget, does
            // not count as a move.
            if (!target) return;
            Guard(target, [&] { FocusTracker::moved(f, target); });
        });
    }

protected:
    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (e->type() != QEvent::KeyPress || g_replaying || !o->isWidgetType()) return false;
        auto* w = static_cast<QWidget*>(o);
        QWidget* fw = QApplication::focusWidget();
        if (fw && fw != w && w->isAncestorOf(fw)) return false; // the same key travelling up to the parents
        Control* c = Control::fromWidget(w);
        if (!c) return false;
        Form* f = c->parentForm();
        // A key pressed in another window than the form's own, such as a drop-down list, is left
        // to that window.
        if (!f || f->destroying() || f->widget() != w->window()) return false;
        Control* focused = focusableOf(c, f);
        bool consumed = false;
        // A key handler may open a modal window whose keys pass through here while this call is
        // still running, so the outer receiver is put back afterwards.
        QWidget* prevReceiver = g_keyReceiver;
        g_keyReceiver = w;
        // When the handler threw, the key counts as used, so it does not also act on the control
        // after the error has been shown.
        if (!Guard(f, [&] { consumed = f->dispatchKey(focused, e); })) consumed = true;
        g_keyReceiver = prevReceiver;
        return consumed;
    }
};

QPointer<GlobalHooks> g_hooks;

} // namespace

void ensureGlobalHooks()
{
    // Without a QApplication nothing happens and a later call tries again. The application owns
    // the hooks, so when it is destroyed the QPointer turns null and a new application gets new
    // hooks.
    if (g_hooks || !qApp) return;
    g_hooks = new GlobalHooks();
    g_hooks->setParent(qApp);
    qApp->installEventFilter(g_hooks);
}

// Sends a replacement key event for a character changed by a key-press handler.
void replayKey(QWidget* receiver, char16_t ch, Qt::KeyboardModifiers mods)
{
    // The key code is rebuilt from the character so that it agrees with the text: a replacement
    // "b" is sent as Key_B with the text "b", and 13 as Key_Return. Characters outside the listed
    // ranges use their upper-case Unicode value.
    if (!receiver) return;
    int key = 0;
    if (ch == 13)
        key = Qt::Key_Return;
    else if (ch == 27)
        key = Qt::Key_Escape;
    else if (ch == 8)
        key = Qt::Key_Backspace;
    else if (ch == 9)
        key = Qt::Key_Tab;
    else if (ch >= u'a' && ch <= u'z')
        key = Qt::Key_A + (ch - u'a');
    else if (ch >= u'A' && ch <= u'Z')
        key = Qt::Key_A + (ch - u'A');
    else
        key = QChar(ch).toUpper().unicode();
    // Shift is removed because the text already carries the case of the character.
    QKeyEvent ev(QEvent::KeyPress, key, mods & ~Qt::ShiftModifier, QString(QChar(ch)));
    // Without the flag the application filter would dispatch this event to the same handlers
    // again, which could change and replay it without end.
    const QScopedValueRollback<bool> rollback(g_replaying, true);
    QApplication::sendEvent(receiver, &ev);
}

QWidget* currentKeyReceiver() { return g_keyReceiver; }

} // namespace detail

} // namespace ui
