// The standard controls: buttons, bars, panels, labels, pictures, containers,
// text boxes, lists and check boxes. Each wraps one Qt widget and carries its
// classic class name. Every constructor takes (owner, parent, name): the owner
// destroys the control, the parent contains it.
//
// Stands on component.h; used by forms and by programs built on the toolkit.
#pragma once

#include "platform/ui/component.h"
#include "platform/ui/dialogs.h"

#include <QIcon>
#include <QPixmap>

#include <functional>
#include <string>
#include <vector>

class QAbstractButton;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QRadioButton;
class QStackedWidget;
class QTabBar;
class QToolButton;
class QPushButton;

namespace ui {

enum class CharCase { Normal, UpperCase, LowerCase };
enum class BevelCut { None, Lowered, Raised, Space };
enum class BevelShape { Box, Frame, TopLine, BottomLine, LeftLine, RightLine, Spacer };
enum class GlyphLayout { Left, Right, Top, Bottom };
enum class ScrollStyle { None, Horizontal, Vertical, Both };
enum class ComboStyle { DropDown, DropDownList };
enum class CheckState { Unchecked, Checked, Grayed };

// The edit box's case conversion (every letter, accented ones included, as the
// classic upper-case edit boxes convert what is typed).
std::string ApplyCharCase(const std::string& s, CharCase c);

// Comma text, as the classic string lists write and read it: items joined by
// commas, an item holding a blank, a comma or a double quote written between
// double quotes (inner quotes doubled); reading also splits at unquoted blanks.
std::string JoinCommaText(const std::vector<std::string>& items);
std::vector<std::string> SplitCommaText(const std::string& text);

// ---- Buttons ----------------------------------------------------------------

// A flat button that never takes the focus. `click()` runs onClick even while
// the button is disabled (menu items rely on it); a mouse click on a disabled
// button does nothing.
class SpeedButton : public Control {
public:
    SpeedButton(Component* owner, Control* parent, const std::string& name);
    std::string className() const override { return "TSpeedButton"; }

    const std::string& caption() const { return caption_; }
    void setCaption(const std::string& c); // '&' marks the accelerator
    void setGlyph(const QIcon& icon);
    void setGlyph(const QPixmap& pixmap) { setGlyph(QIcon(pixmap)); }
    QIcon glyph() const;
    GlyphLayout layout() const { return layout_; }
    void setLayout(GlyphLayout l);
    bool flat = true;
    bool down() const;
    void setDown(bool d);

    void click();
    QToolButton* button() const;
    void setBounds(int left, int top, int width, int height) override;

protected:
    void applyFont() override;

private:
    // Picks the glyph size and placement that fit the button.
    void updateStyle();
    std::string caption_;
    GlyphLayout layout_ = GlyphLayout::Left;
};

// A push button (takes the focus). Clicking it sets the form's modal result
// when modalResult is not None, after onClick.
class Button : public Control {
public:
    Button(Component* owner, Control* parent, const std::string& name);
    std::string className() const override { return "TButton"; }
    bool focusable() const override { return true; }

    const std::string& caption() const { return caption_; }
    void setCaption(const std::string& c);
    ModalResult modalResult = ModalResult::None;
    bool isDefault = false;
    bool cancel = false;

    void click();
    QPushButton* button() const;

private:
    std::string caption_;
};

// ---- Bars and containers ------------------------------------------------------

// Lays its child controls out left to right. Speed buttons and tool buttons
// take the bar's button size; other controls keep their width.
class ToolBar : public Control {
public:
    ToolBar(Component* owner, Control* parent, const std::string& name);
    std::string className() const override { return "TToolBar"; }
    bool windowed() const override { return true; }

    int buttonWidth() const { return buttonWidth_; }
    int buttonHeight() const { return buttonHeight_; }
    void setButtonWidth(int w);
    void setButtonHeight(int h);
    bool flat = true;
    bool showCaptions = true;
    void arrange();

protected:
    void childrenChanged() override { arrange(); }

private:
    bool arranging_ = false;
    int buttonWidth_ = 23;
    int buttonHeight_ = 22;
};

// A tool bar divider or separator (style Divider draws a vertical line).
class ToolButton : public Control {
public:
    enum class Style { Button, Divider, Separator };
    ToolButton(Component* owner, Control* parent, const std::string& name, Style style = Style::Divider);
    std::string className() const override { return "TToolButton"; }
    Style style() const { return style_; }

private:
    Style style_;
};

class Panel : public Control {
public:
    Panel(Component* owner, Control* parent, const std::string& name);
    std::string className() const override { return "TPanel"; }
    bool windowed() const override { return true; }

    const std::string& caption() const { return caption_; }
    void setCaption(const std::string& c);
    BevelCut bevelOuter() const { return bevelOuter_; }
    BevelCut bevelInner() const { return bevelInner_; }
    void setBevelOuter(BevelCut b);
    void setBevelInner(BevelCut b);
    Alignment alignment = Alignment::Center;

private:
    std::string caption_;
    BevelCut bevelOuter_ = BevelCut::Raised;
    BevelCut bevelInner_ = BevelCut::None;
};

class Bevel : public Control {
public:
    Bevel(Component* owner, Control* parent, const std::string& name);
    std::string className() const override { return "TBevel"; }

    BevelShape shape() const { return shape_; }
    void setShape(BevelShape s);
    BevelCut style() const { return style_; } // Lowered or Raised
    void setStyle(BevelCut s);

private:
    BevelShape shape_ = BevelShape::Box;
    BevelCut style_ = BevelCut::Lowered;
};

class Label : public Control {
public:
    Label(Component* owner, Control* parent, const std::string& name);
    std::string className() const override { return "TLabel"; }

    const std::string& caption() const { return caption_; }
    virtual void setCaption(const std::string& c);
    Alignment alignment() const { return alignment_; }
    void setAlignment(Alignment a);
    bool autoSize() const { return autoSize_; }
    void setAutoSize(bool a);
    bool wordWrap() const { return wordWrap_; }
    void setWordWrap(bool w);
    bool transparent = true;
    bool showAccelChar = true; // "&" marks an accelerator ("&&" a literal "&")
    Control* focusControl = nullptr;
    QLabel* label() const;

protected:
    void applyFont() override;
    void applyColor() override;
    void adjustSize();

private:
    std::string caption_;
    Alignment alignment_ = Alignment::LeftJustify;
    bool autoSize_ = true;
    bool wordWrap_ = false;
};

class Image : public Control {
public:
    Image(Component* owner, Control* parent, const std::string& name);
    std::string className() const override { return "TImage"; }

    QPixmap picture() const { return picture_; }
    void setPicture(const QPixmap& p);
    bool stretch = false;
    bool center = false;
    bool proportional = false;
    bool transparent = false;

private:
    QPixmap picture_;
};

class GroupBox : public Control {
public:
    GroupBox(Component* owner, Control* parent, const std::string& name);
    std::string className() const override { return "TGroupBox"; }
    bool windowed() const override { return true; }
    QRect alignRect() const override;
    const std::string& caption() const { return caption_; }
    void setCaption(const std::string& c);

private:
    std::string caption_;
};

class TabSheet;

class PageControl : public Control {
public:
    PageControl(Component* owner, Control* parent, const std::string& name);
    std::string className() const override { return "TPageControl"; }
    bool focusable() const override { return true; }
    QWidget* clientWidget() const override;

    int pageCount() const { return static_cast<int>(pages_.size()); }
    TabSheet* page(int i) const { return pages_.at(static_cast<size_t>(i)); }
    TabSheet* activePage() const;
    void setActivePage(TabSheet* p);
    int activePageIndex() const;
    void setActivePageIndex(int i);
    NotifyEvent onChange;

    QTabBar* tabBar() const;

protected:
    bool widgetEvent(QObject* watched, QEvent* e) override;

private:
    std::function<void()> onResizeInternal_;
    friend class TabSheet;
    void addPage(TabSheet* p);
    void removePage(TabSheet* p);
    void pageCaptionChanged(TabSheet* p);
    std::vector<TabSheet*> pages_;
    QTabBar* tabs_ = nullptr;
    QStackedWidget* stack_ = nullptr;
};

// A page of a page control (its parent must be the page control).
class TabSheet : public Control {
public:
    TabSheet(Component* owner, PageControl* pageControl, const std::string& name);
    ~TabSheet() override;
    std::string className() const override { return "TTabSheet"; }
    bool windowed() const override { return true; }
    const std::string& caption() const { return caption_; }
    void setCaption(const std::string& c);
    PageControl* pageControl() const { return pageControl_; }
    int pageIndex() const;
    int clientWidth() const override;
    int clientHeight() const override;

private:
    std::string caption_;
    PageControl* pageControl_;
};

// ---- Text -----------------------------------------------------------------------

// One-line text box (the base of Edit and DBEdit).
class CustomEdit : public Control {
public:
    CustomEdit(Component* owner, Control* parent, const std::string& name);
    std::string className() const override { return "TCustomEdit"; }
    bool focusable() const override { return true; }

    std::string text() const;
    virtual void setText(const std::string& t);
    CharCase charCase() const { return charCase_; }
    void setCharCase(CharCase c);
    bool readOnly() const;
    virtual void setReadOnly(bool r);
    int maxLength() const;
    void setMaxLength(int n);
    void setPasswordChar(char c);
    void selectAll();
    bool modified = false;
    NotifyEvent onChange;

    QLineEdit* lineEdit() const;

protected:
    bool widgetEvent(QObject* watched, QEvent* e) override;
    // The user changed the text (typing, pasting).
    virtual void edited() {}
    // Set while the text is being changed by the program, not by the user.
    bool settingText_ = false;

private:
    CharCase charCase_ = CharCase::Normal;
};

class Edit : public CustomEdit {
public:
    Edit(Component* owner, Control* parent, const std::string& name);
    std::string className() const override { return "TEdit"; }
};

// Multi-line text box (the base of Memo and DBMemo; the Enter rule tests for this kind).
// text() joins the lines with CR LF, without a line break after the last one.
class CustomMemo : public Control {
public:
    CustomMemo(Component* owner, Control* parent, const std::string& name);
    std::string className() const override { return "TCustomMemo"; }
    bool focusable() const override { return true; }

    std::string text() const;
    virtual void setText(const std::string& t); // any line break becomes a line
    std::vector<std::string> lines() const;
    void setLines(const std::vector<std::string>& lines);
    void addLine(const std::string& line);
    void clear() { setText({}); }
    bool readOnly() const;
    virtual void setReadOnly(bool r);
    bool wordWrap() const;
    void setWordWrap(bool w);
    ScrollStyle scrollBars() const { return scrollBars_; }
    void setScrollBars(ScrollStyle s);
    void setBorder(bool b);
    Alignment alignment = Alignment::LeftJustify;
    bool wantReturns = true;
    bool wantTabs = false;
    NotifyEvent onChange;

    QPlainTextEdit* editor() const;

protected:
    bool widgetEvent(QObject* watched, QEvent* e) override;
    QObject* dblClickSource() const override;
    // The user changed the text.
    virtual void edited() {}
    bool settingText_ = false;

private:
    ScrollStyle scrollBars_ = ScrollStyle::None;
};

class Memo : public CustomMemo {
public:
    Memo(Component* owner, Control* parent, const std::string& name);
    std::string className() const override { return "TMemo"; }
};

// ---- Lists ----------------------------------------------------------------------

class ListBox : public Control {
public:
    ListBox(Component* owner, Control* parent, const std::string& name);
    std::string className() const override { return "TListBox"; }
    bool focusable() const override { return true; }

    bool sorted() const { return sorted_; }
    void setSorted(bool s); // sorted lists keep their items in order (case-insensitive)
    int count() const;
    std::string item(int i) const;
    std::vector<std::string> items() const;
    void setItems(const std::vector<std::string>& items);
    int add(const std::string& s); // returns the index it landed at
    void insert(int i, const std::string& s);
    void remove(int i);
    void clear();
    int indexOf(const std::string& s) const; // ignoring case, as the classic lists do
    int itemIndex() const;
    void setItemIndex(int i);
    // Items as comma text ("a,b,\"c d\""), as the classic string lists read and write it.
    std::string commaText() const;
    void setCommaText(const std::string& s);

    QListWidget* list() const;

protected:
    QObject* dblClickSource() const override;

private:
    bool sorted_ = false;
};

class ComboBox : public Control {
public:
    ComboBox(Component* owner, Control* parent, const std::string& name);
    std::string className() const override { return "TComboBox"; }
    bool focusable() const override { return true; }

    ComboStyle style() const { return style_; }
    void setStyle(ComboStyle s);
    int count() const;
    std::string item(int i) const;
    std::vector<std::string> items() const;
    void setItems(const std::vector<std::string>& items);
    int add(const std::string& s);
    void remove(int i);
    void clear();
    int itemIndex() const;
    void setItemIndex(int i);
    std::string text() const;
    void setText(const std::string& t);
    NotifyEvent onChange, onSelect;

    QComboBox* combo() const;

private:
    ComboStyle style_ = ComboStyle::DropDown;
    bool setting_ = false;
};

// ---- Check and radio ------------------------------------------------------------

class CheckBox : public Control {
public:
    CheckBox(Component* owner, Control* parent, const std::string& name);
    std::string className() const override { return "TCheckBox"; }
    bool focusable() const override { return true; }

    const std::string& caption() const { return caption_; }
    void setCaption(const std::string& c);
    bool checked() const;
    // Changing the state runs onClick, as the classic check box does.
    virtual void setChecked(bool c);
    QCheckBox* checkBox() const;

protected:
    // The user clicked the box (its state already changed): runs onClick.
    virtual void userClicked();
    bool setting_ = false;

private:
    std::string caption_;
};

// Radio buttons with the same parent exclude each other.
class RadioButton : public Control {
public:
    RadioButton(Component* owner, Control* parent, const std::string& name);
    std::string className() const override { return "TRadioButton"; }
    bool focusable() const override { return true; }

    const std::string& caption() const { return caption_; }
    void setCaption(const std::string& c);
    bool checked() const;
    void setChecked(bool c); // checking runs onClick
    QRadioButton* radio() const;

private:
    std::string caption_;
    bool setting_ = false;
};

} // namespace ui
