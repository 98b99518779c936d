// Components and controls: the base of everything a form is made of.
//
// A Component has a name, a classic class name (className(), e.g. "TSpeedButton"),
// an owner that destroys it, and the components it owns in creation order.
// A Control is a component with a Qt widget inside a parent control (a panel,
// a group box, a tab sheet, the form). Controls are placed the classic way:
// left/top/width/height in pixels, or aligned to a side of the parent's client
// area (Align::Top, Bottom, Left, Right, Client); there are no Qt layouts.
//
// Event handlers are plain assignable std::function members (onClick,
// onEnter, ...): code can read, clear and restore them at run time. Every
// handler the toolkit dispatches runs inside ui::Guard (application.h), so
// no exception crosses the Qt event loop.
//
// Stands on Qt and application.h; every control, form and grid of the toolkit derives from it.
#pragma once

#include <QColor>
#include <QFont>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QEvent;
class QWidget;

namespace ui {

class Application;
class Component;
class Control;
class Form;
class PopupMenu;

// ---- Keys -----------------------------------------------------------------

// Shift state of key and mouse events (classic TShiftState as bit flags).
using ShiftState = unsigned;
constexpr ShiftState ssShift = 1, ssAlt = 2, ssCtrl = 4, ssLeft = 8, ssRight = 16, ssMiddle = 32, ssDouble = 64;

// Virtual key codes, numbered as the classic ones (F3 is 114).
constexpr unsigned short VK_BACK = 8, VK_TAB = 9, VK_RETURN = 13, VK_SHIFT = 16, VK_CONTROL = 17, VK_MENU = 18,
                         VK_ESCAPE = 27, VK_SPACE = 32, VK_PRIOR = 33, VK_NEXT = 34, VK_END = 35, VK_HOME = 36,
                         VK_LEFT = 37, VK_UP = 38, VK_RIGHT = 39, VK_DOWN = 40, VK_INSERT = 45, VK_DELETE = 46,
                         VK_F1 = 112, VK_F2 = 113, VK_F3 = 114, VK_F4 = 115, VK_F5 = 116, VK_F6 = 117, VK_F7 = 118,
                         VK_F8 = 119, VK_F9 = 120, VK_F10 = 121, VK_F11 = 122, VK_F12 = 123;
// Letters and digits are their upper-case ASCII codes ('A' = 65, '0' = 48).

// Qt key (Qt::Key) to classic virtual key code; 0 when it has none.
unsigned short VirtualKeyFromQt(int qtKey);
// Classic virtual key code to Qt key; 0 when it has none.
int QtKeyFromVirtualKey(unsigned short vk);
// Qt keyboard modifiers (Qt::KeyboardModifiers as int) to a shift state.
ShiftState ShiftStateFromQt(int qtModifiers);

// ---- Events ---------------------------------------------------------------

using NotifyEvent = std::function<void(Component* sender)>;
// `key` is a classic virtual key code; setting it to 0 swallows the key.
using KeyEvent = std::function<void(Component* sender, unsigned short& key, ShiftState shift)>;
// `key` is the character typed (13 for Enter, 27 for Esc, 8 for Backspace);
// setting it to 0 swallows it, changing it types another character.
using KeyPressEvent = std::function<void(Component* sender, char16_t& key)>;
using MouseEvent = std::function<void(Component* sender, int button, ShiftState shift, int x, int y)>;

// ---- Look -----------------------------------------------------------------

// Colours, named as the classic ones.
inline const QColor clBlack{0, 0, 0};
inline const QColor clWhite{255, 255, 255};
inline const QColor clNavy{0, 0, 128};
inline const QColor clBlue{0, 0, 255};
inline const QColor clRed{255, 0, 0};
inline const QColor clMaroon{128, 0, 0};
inline const QColor clGreen{0, 128, 0};
inline const QColor clGray{128, 128, 128};
inline const QColor clSilver{192, 192, 192};
inline const QColor clYellow{255, 255, 0};
inline const QColor clBtnFace{240, 240, 240};
inline const QColor clWindow{255, 255, 255};
inline const QColor clWindowText{0, 0, 0};
inline const QColor clInfoBk{255, 255, 225};

// A font as the classic forms describe it: family, size in points, style and colour.
struct Font {
    std::string name = "MS Sans Serif";
    int size = 8; // points
    bool bold = false;
    bool italic = false;
    bool underline = false;
    QColor color = clWindowText;

    QFont toQFont() const; // family substitutions are installed by Application
    bool operator==(const Font& o) const
    {
        return name == o.name && size == o.size && bold == o.bold && italic == o.italic && underline == o.underline &&
               color == o.color;
    }
};

enum class Align { None, Top, Bottom, Left, Right, Client };
enum class Alignment { LeftJustify, RightJustify, Center };
enum class CursorShape { Default, Arrow, HourGlass, SQLWait, HandPoint, IBeam, Cross };

// ---- Component ------------------------------------------------------------

class Component {
public:
    explicit Component(Component* owner = nullptr, const std::string& name = {});
    virtual ~Component();
    Component(const Component&) = delete;
    Component& operator=(const Component&) = delete;

    // The classic class name ("TSpeedButton", "TMenuItem", "TDBGrid", ...).
    virtual std::string className() const { return "TComponent"; }

    const std::string& name() const { return name_; }
    void setName(const std::string& n) { name_ = n; }
    Component* owner() const { return owner_; }
    int tag = 0;

    // Owned components, in creation order.
    const std::vector<Component*>& components() const { return components_; }
    int componentCount() const { return static_cast<int>(components_.size()); }
    Component* component(int i) const { return components_.at(static_cast<size_t>(i)); }
    // The owned component of that name (ignoring ASCII case), or nullptr.
    Component* findComponent(const std::string& name) const;

    // Destroys the component the classic way: runs its before-destruction step
    // (a form's onDestroy), destroys what it owns (last created first), then
    // deletes it. Plain `delete` also works but skips onDestroy.
    void free();

    // The application that owns this component, directly or through its owners;
    // Application::current() when there is none.
    Application* application() const;

    // Set while the component is being destroyed.
    bool destroying() const { return destroying_; }

    // Token that lives as long as the component (for deferred calls).
    std::weak_ptr<void> lifeToken() const { return alive_; }

protected:
    // Runs before destruction (while the object is whole); the base destroys
    // the owned components.
    virtual void beforeDestruction();
    void destroyComponents();

private:
    void insertComponent(Component* c);
    void removeComponent(Component* c);

    std::string name_;
    Component* owner_ = nullptr;
    std::vector<Component*> components_;
    bool destroying_ = false;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

// Custom deleter for std::unique_ptr: destroys through Component::free().
struct Free {
    void operator()(Component* c) const
    {
        if (c) c->free();
    }
};
template <class T>
using Owned = std::unique_ptr<T, Free>;

// ---- Control --------------------------------------------------------------

class Control : public Component {
public:
    // `widget` becomes the control's own (deleted with it); it is placed
    // inside `parent`'s client widget.
    Control(Component* owner, Control* parent, const std::string& name, QWidget* widget);
    ~Control() override;
    std::string className() const override { return "TControl"; }

    QWidget* widget() const { return widget_; }
    // The widget children are placed in (the widget itself for most containers).
    virtual QWidget* clientWidget() const { return widget_; }

    Control* parent() const { return parent_; }
    void setParent(Control* parent);
    // Child controls in insertion order.
    const std::vector<Control*>& controls() const { return children_; }
    int controlCount() const { return static_cast<int>(children_.size()); }
    // The form this control sits on (itself for a form).
    Form* parentForm() const;

    // The control a Qt widget belongs to (the widget of a control or any child of it), or nullptr.
    static Control* fromWidget(const QWidget* w);

    // Geometry (pixels, relative to the parent's client area).
    int left() const { return left_; }
    int top() const { return top_; }
    int width() const { return width_; }
    int height() const { return height_; }
    void setLeft(int v) { setBounds(v, top_, width_, height_); }
    void setTop(int v) { setBounds(left_, v, width_, height_); }
    void setWidth(int v) { setBounds(left_, top_, v, height_); }
    void setHeight(int v) { setBounds(left_, top_, width_, v); }
    virtual void setBounds(int left, int top, int width, int height);
    Align align() const { return align_; }
    void setAlign(Align a);
    // Client area size (the widget's size for most controls).
    virtual int clientWidth() const;
    virtual int clientHeight() const;

    bool visible() const { return visible_; }
    virtual void setVisible(bool v);
    void show() { setVisible(true); }
    void hide() { setVisible(false); }
    // Visible, and every parent up to the form visible too.
    bool showing() const;
    bool enabled() const { return enabled_; }
    virtual void setEnabled(bool e);

    const std::string& hint() const { return hint_; }
    void setHint(const std::string& h);
    bool showHint = true;

    const Font& font() const { return font_; }
    void setFont(const Font& f);
    // Whether the control takes its parent's font (on until setFont).
    bool parentFont() const { return parentFont_; }
    void setParentFont(bool p);
    const QColor& color() const { return color_; }
    void setColor(const QColor& c);
    CursorShape cursor() const { return cursor_; }
    void setCursor(CursorShape c);

    // Focus and tab order.
    bool tabStop() const { return tabStop_; }
    void setTabStop(bool t) { tabStop_ = t; }
    int tabOrder() const; // position among the parent's focusable children
    void setTabOrder(int order);
    // Whether this kind of control takes the focus at all (edits, lists, grids...).
    virtual bool focusable() const { return false; }
    // Windowed controls (focusable ones and containers) make up the tab order.
    virtual bool windowed() const { return focusable(); }
    // Focusable, showing and enabled up to the form.
    bool canFocus() const;
    void setFocus();
    bool focused() const;

    // The pop-up menu (nullptr once that menu is destroyed).
    PopupMenu* popupMenu() const;
    void setPopupMenu(PopupMenu* m);

    // Events
    NotifyEvent onClick, onDblClick, onEnter, onExit, onResize;
    KeyEvent onKeyDown, onKeyUp;
    KeyPressEvent onKeyPress;
    MouseEvent onMouseDown, onMouseUp;

    // Re-places the aligned children (done automatically on resize and changes).
    void realign();

    // Called by the toolkit (the form's focus tracking).
    virtual void doEnter();
    virtual void doExit();

protected:
    // Events seen on the control's widget (and its Qt children). Return true to
    // stop the event. Called inside a guard.
    virtual bool widgetEvent(QObject* watched, QEvent* e);
    // Font, colour or enabled state changed: apply to the widget.
    virtual void applyFont();
    virtual void applyColor();
    // The control's widget was resized by Qt (not through setBounds).
    void syncBoundsFromWidget();
    // The area aligned children share (the client area by default).
    virtual QRect alignRect() const;
    // The widget whose double clicks are the control's (the viewport of scrolling views).
    virtual QObject* dblClickSource() const { return widget_; }
    // Child list maintenance, overridden by containers that place children themselves (tool bars).
    virtual void childrenChanged() {}
    void installFilterOn(QWidget* w);

private:
    friend class ControlEventFilter;
    friend class Form;
    void applyBounds();
    void addChild(Control* c);
    void removeChild(Control* c);
    void propagateFont();

    QPointer<QWidget> widget_;
    const QWidget* widgetKey_ = nullptr; // the widget as registered (it may be gone)
    class ControlEventFilter* filter_ = nullptr;
    Control* parent_ = nullptr;
    std::vector<Control*> children_;
    int left_ = 0, top_ = 0, width_ = 0, height_ = 0;
    Align align_ = Align::None;
    bool visible_ = true;
    bool enabled_ = true;
    bool tabStop_ = false;
    bool inRealign_ = false;
    bool parentFont_ = true;
    std::string hint_;
    Font font_;
    QColor color_;
    CursorShape cursor_ = CursorShape::Default;
    PopupMenu* popupMenu_ = nullptr;
    std::weak_ptr<void> popupToken_;
};

} // namespace ui
