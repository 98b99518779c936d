// The standard controls on Qt widgets.
#include "platform/ui/controls.h"

#include "platform/ui/application.h"
#include "platform/ui/form.h"
#include "platform/ui/ui_private.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScopedValueRollback>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QTabBar>
#include <QToolButton>

#include <algorithm>

namespace ui {

using detail::PaintWidget;
using detail::qs;
using detail::ss;

// The case change runs on the QString rather than on the bytes of the std::string, so it isn't
// limited to ASCII letters. The result can have another length than the input (a German sharp s
// becomes SS in upper case).
std::string ApplyCharCase(const std::string& s, CharCase c)
{
    switch (c) {
    case CharCase::UpperCase:
        return ss(qs(s).toUpper());
    case CharCase::LowerCase:
        return ss(qs(s).toLower());
    case CharCase::Normal:
        break;
    }
    return s;
}

// Writes a list as one line that SplitCommaText reads back. An item with a blank, control
// character, quote or comma is quoted and its inner quotes doubled: the items a, b c and x"y give
// a,"b c","x""y". An empty item is written as nothing between its commas.
std::string JoinCommaText(const std::vector<std::string>& items)
{
    std::string out;
    for (size_t i = 0; i < items.size(); ++i) {
        const std::string& s = items[i];
        // The cast keeps bytes from 128 up (non-ASCII text) from counting as negative where char
        // is signed; without it they would pass the test and be quoted.
        bool quote = std::any_of(s.begin(), s.end(),
                                 [](char c) { return static_cast<unsigned char>(c) <= ' ' || c == '"' || c == ','; });
        if (i) out += ',';
        if (!quote) {
            out += s;
            continue;
        }
        out += '"';
        for (char c : s) {
            if (c == '"') out += '"';
            out += c;
        }
        out += '"';
    }
    return out;
}

// Reads comma text where blanks separate items just as commas do, unless they are quoted: the text
// a "b ""c""" d, gives four items, namely a, then b "c", then d, then an empty one for the
// trailing comma. Two commas in a row also give an empty item.
std::vector<std::string> SplitCommaText(const std::string& text)
{
    std::vector<std::string> out;
    size_t p = 0, n = text.size();
    auto blank = [&](size_t i) { return i < n && text[i] != 0 && static_cast<unsigned char>(text[i]) <= ' '; };
    while (blank(p)) ++p;
    while (p < n) {
        std::string s;
        if (text[p] == '"') {
            ++p;
            // Reads up to the closing quote; a doubled quote stands for one quote character. If
            // the closing quote is missing, the rest of the text becomes the item.
            while (p < n) {
                if (text[p] == '"') {
                    if (p + 1 < n && text[p + 1] == '"') {
                        s += '"';
                        p += 2;
                        continue;
                    }
                    ++p;
                    break;
                }
                s += text[p++];
            }
        } else {
            size_t b = p;
            while (p<n&& static_cast<unsigned char>(text[p])> ' ' && text[p] != ',') ++p;
            // May be empty: when the text stands at a comma here, there was nothing before it, and
            // that counts as an empty item.
            s = text.substr(b, p - b);
        }
        out.push_back(s);
        while (blank(p)) ++p;
        if (p < n && text[p] == ',') {
            // The outer loop ends at the end of the text, so the empty item after a final comma
            // has to be added here.
            if (p + 1 == n) out.emplace_back();
            // Steps over the comma itself first, then over the blanks after it.
            do ++p;
            while (blank(p));
        }
    }
    return out;
}

namespace {

// Draws a one-pixel edge lit from the top left: a raised one is light at the top and left and grey
// at the bottom and right, a lowered one the reverse. None and Space draw nothing. The second
// colour is drawn last, so it takes the top right and bottom left corners.
void drawBevelRect(QPainter& p, const QRect& r, BevelCut cut)
{
    if (cut == BevelCut::None || cut == BevelCut::Space) return;
    QColor tl = cut == BevelCut::Raised ? QColor(255, 255, 255) : QColor(160, 160, 160);
    QColor br = cut == BevelCut::Raised ? QColor(160, 160, 160) : QColor(255, 255, 255);
    p.setPen(tl);
    p.drawLine(r.topLeft(), r.topRight());
    p.drawLine(r.topLeft(), r.bottomLeft());
    p.setPen(br);
    p.drawLine(r.bottomLeft(), r.bottomRight());
    p.drawLine(r.topRight(), r.bottomRight());
}

// Classic sorted lists compare ignoring case, punctuation before digits before letters.
int compareText(const QString& a, const QString& b)
{
    // Rank of a character: letters 2, digits 1, the rest 0. The rank decides before the character
    // code does, so '_' (95) sorts before '1' (49).
    auto cls = [](QChar c) { return c.isLetter() ? 2 : c.isDigit() ? 1 : 0; };
    qsizetype n = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        QChar x = a[i].toLower(), y = b[i].toLower();
        if (x == y) continue;
        int cx = cls(x), cy = cls(y);
        if (cx != cy) return cx < cy ? -1 : 1;
        return x.unicode() < y.unicode() ? -1 : 1;
    }
    // One text is the start of the other here, or they are equal apart from case; the shorter goes
    // first, so "ab" comes before "abc".
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

} // namespace

// ---- SpeedButton -----------------------------------------------------------------

SpeedButton::SpeedButton(Component* owner, Control* parent, const std::string& name)
    : Control(owner, parent, name, new QToolButton())
{
    QToolButton* b = button();
    b->setAutoRaise(true);
    // A click leaves the focus where it is, so the edit the user was in doesn't lose it.
    b->setFocusPolicy(Qt::NoFocus);
    b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // The handler captures a weak token, which doesn't prolong the component's life. Once the
    // component is gone the token has expired, and the handler returns before it touches `this`.
    // The other controls in this file use the same pattern.
    std::weak_ptr<void> token = lifeToken();
    QObject::connect(b, &QToolButton::clicked, b, [this, token] {
        if (!token.expired()) Guard(this, [this] { click(); });
    });
    setBounds(left(), top(), 23, 22);
}

QToolButton* SpeedButton::button() const { return static_cast<QToolButton*>(widget()); }

void SpeedButton::setCaption(const std::string& c)
{
    caption_ = c;
    button()->setText(qs(c));
    updateStyle();
}

// Passes the current layout to setLayout only to have the icon size and style worked out again for
// the new glyph.
void SpeedButton::setGlyph(const QIcon& icon)
{
    button()->setIcon(icon);
    setLayout(layout_);
}

QIcon SpeedButton::glyph() const { return button()->icon(); }

void SpeedButton::setLayout(GlyphLayout l)
{
    layout_ = l;
    updateStyle();
}

// The glyph size depends on both height and width, so each change of bounds works it out again.
void SpeedButton::setBounds(int left, int top, int width, int height)
{
    Control::setBounds(left, top, width, height);
    updateStyle();
}

// Chooses the icon size and the place of the caption from the bounds, font, glyph and layout; it
// must run again whenever one of them changes. For a height of 50, a text height of 13 and the Top
// layout, the glyph under rule gives 50 - 13 - 6 = 31 pixels with the caption below.
void SpeedButton::updateStyle()
{
    QToolButton* b = button();
    int text = QFontMetrics(font().toQFont()).height();
    int h = height();
    if (b->icon().isNull()) {
        b->setToolButtonStyle(Qt::ToolButtonTextOnly);
        return;
    }
    if (caption_.empty()) {
        // Glyph alone: the height less 6, kept within 8 to 32. The default height of 22 gives 16.
        int s = std::clamp(h - 6, 8, 32);
        b->setIconSize(QSize(s, s));
        b->setToolButtonStyle(Qt::ToolButtonIconOnly);
        return;
    }
    bool under = layout_ == GlyphLayout::Top || layout_ == GlyphLayout::Bottom;
    int s = under ? h - text - 6 : h - 8;
    // With a height of 25 and a text height of 13 only 25 - 13 - 6 = 6 pixels are left, so the
    // glyph moves beside the caption and gets 25 - 8 = 17 before the limits below.
    if (under && s < 14) {
        // Too low for a glyph above the caption: beside it.
        under = false;
        s = h - 8;
    }
    if (!under) {
        // Beside the caption: as large as fits next to the whole caption, else no glyph.
        QFont f = font().toQFont();
        int tw = QFontMetrics(f).horizontalAdvance(detail::stripAccel(caption_));
        // At most 16 pixels, and no more than the width leaves after the caption and 14 pixels of
        // spacing. A button 80 wide with a caption of 40 has 26 left, so 16 holds; with a caption
        // of 60 only 6 are left and the glyph is dropped.
        s = std::min({s, 16, width() - tw - 14});
        if (s < 10) {
            b->setToolButtonStyle(Qt::ToolButtonTextOnly);
            return;
        }
    }
    // Only the upper limit has an effect here: beside the caption the size is already 10 to 16,
    // and above it at least 14. It stops the glyph of a tall button at 32.
    s = std::clamp(s, 8, 32);
    b->setIconSize(QSize(s, s));
    b->setToolButtonStyle(under ? Qt::ToolButtonTextUnderIcon : Qt::ToolButtonTextBesideIcon);
}

bool SpeedButton::down() const { return button()->isDown(); }

void SpeedButton::setDown(bool d)
{
    // Qt ignores setChecked on a button that isn't checkable, so the flag goes on first. Releasing
    // the button leaves the flag as it was.
    button()->setCheckable(d || button()->isCheckable());
    button()->setChecked(d);
}

// Both the Qt signal and direct calls from code end here. The signal comes through Guard; a direct
// call does not, so an exception from onClick then reaches the caller.
void SpeedButton::click()
{
    if (onClick) onClick(this);
}

// The text height and caption width used for the glyph size come from the font.
void SpeedButton::applyFont()
{
    Control::applyFont();
    updateStyle();
}

// ---- Button --------------------------------------------------------------------------

Button::Button(Component* owner, Control* parent, const std::string& name)
    : Control(owner, parent, name, new QPushButton())
{
    setTabStop(true);
    button()->setFocusPolicy(Qt::StrongFocus);
    // In a QDialog, Qt would otherwise let Enter press a button merely because it is an
    // auto-default one.
    button()->setAutoDefault(false);
    std::weak_ptr<void> token = lifeToken();
    QObject::connect(button(), &QPushButton::clicked, button(), [this, token] {
        if (!token.expired()) Guard(this, [this] { click(); });
    });
    setBounds(left(), top(), 75, 25);
}

QPushButton* Button::button() const { return static_cast<QPushButton*>(widget()); }

void Button::setCaption(const std::string& c)
{
    caption_ = c;
    button()->setText(qs(c));
}

// The form gets its modal result before onClick runs, so a handler that sets the form's result
// itself does so last. A button with ModalResult::None leaves the form's result alone.
void Button::click()
{
    if (modalResult != ModalResult::None)
        if (Form* f = parentForm()) f->setModalResult(modalResult);
    if (onClick) onClick(this);
}

// ---- ToolBar ---------------------------------------------------------------------------

ToolBar::ToolBar(Component* owner, Control* parent, const std::string& name)
    : Control(owner, parent, name, new PaintWidget())
{
    setBounds(left(), top(), 150, 29);
}

void ToolBar::setButtonWidth(int w)
{
    buttonWidth_ = w;
    arrange();
}

void ToolBar::setButtonHeight(int h)
{
    buttonHeight_ = h;
    arrange();
}

// Places the visible children from left to right in insertion order, all at the top and at the
// common button height. With a button width of 23, a button, a separator and a button stand at 0,
// 23 and 31. Hidden children leave no gap.
void ToolBar::arrange()
{
    // A call that arrives while the children are being placed returns at once instead of starting
    // a second pass. The rollback clears the flag on every way out, exceptions included.
    if (arranging_) return;
    const QScopedValueRollback<bool> rollback(arranging_, true);
    int x = 0;
    for (Control* c : controls()) {
        if (!c->visible()) continue;
        // Controls other than the two button kinds, such as a combo box on the bar, keep their own
        // width.
        int w = c->width();
        if (dynamic_cast<SpeedButton*>(c))
            w = buttonWidth_;
        else if (auto* tb = dynamic_cast<ToolButton*>(c))
            w = tb->style() == ToolButton::Style::Button ? buttonWidth_ : 8;
        c->setBounds(x, 0, w, buttonHeight_);
        x += w;
    }
}

ToolButton::ToolButton(Component* owner, Control* parent, const std::string& name, Style style)
    : Control(owner, parent, name, new PaintWidget()), style_(style)
{
    auto* w = static_cast<PaintWidget*>(widget());
    // Only a divider draws anything: a grey line with a white one to its right, in the middle. At
    // a width of 8 they stand at x = 3 and 4, one pixel short of the top and bottom edges.
    w->painter = [this](QPainter& p, QWidget* self) {
        if (style_ != Style::Divider) return;
        int x = self->width() / 2 - 1;
        p.setPen(QColor(160, 160, 160));
        p.drawLine(x, 1, x, self->height() - 2);
        p.setPen(QColor(255, 255, 255));
        p.drawLine(x + 1, 1, x + 1, self->height() - 2);
    };
    setBounds(left(), top(), 8, 22);
    // arrange() tells tool buttons by dynamic_cast, which finds this type only after the base
    // constructor has finished. The bar is therefore laid out here, with the style already set.
    if (auto* tb = dynamic_cast<ToolBar*>(parent)) tb->arrange();
}

// ---- Panel, Bevel -----------------------------------------------------------------------------

Panel::Panel(Component* owner, Control* parent, const std::string& name)
    : Control(owner, parent, name, new PaintWidget())
{
    auto* w = static_cast<PaintWidget*>(widget());
    // Draws the outer bevel, the inner one inside it and then the caption on top. It reads the
    // members at paint time, so setters only store a value and ask for a repaint.
    w->painter = [this](QPainter& p, QWidget* self) {
        QRect r = self->rect().adjusted(0, 0, -1, -1);
        drawBevelRect(p, r, bevelOuter_);
        // BevelCut::Space draws nothing but still moves the inner bevel in by a pixel; only None
        // leaves it at the edge.
        if (bevelOuter_ != BevelCut::None) r.adjust(1, 1, -1, -1);
        drawBevelRect(p, r, bevelInner_);
        if (!caption_.empty()) {
            p.setPen(font().color);
            p.setFont(font().toQFont());
            // The caption is placed in the whole panel, not in the area left inside the bevels, so
            // changing a bevel doesn't shift it.
            p.drawText(self->rect(), static_cast<int>(detail::toQt(alignment)), detail::stripAccel(caption_));
        }
    };
    setColor(clBtnFace);
    setBounds(left(), top(), 185, 41);
}

void Panel::setCaption(const std::string& c)
{
    caption_ = c;
    widget()->update();
}

void Panel::setBevelOuter(BevelCut b)
{
    bevelOuter_ = b;
    widget()->update();
}

void Panel::setBevelInner(BevelCut b)
{
    bevelInner_ = b;
    widget()->update();
}

Bevel::Bevel(Component* owner, Control* parent, const std::string& name)
    : Control(owner, parent, name, new PaintWidget())
{
    auto* w = static_cast<PaintWidget*>(widget());
    // A bevel is decoration: mouse events pass through to whatever lies beneath it.
    w->setAttribute(Qt::WA_TransparentForMouseEvents);
    w->painter = [this](QPainter& p, QWidget* self) {
        QColor dark(160, 160, 160), light(255, 255, 255);
        // For the line shapes each style other than Raised gives the lowered colours, dark first
        // and then light.
        QColor c1 = style_ == BevelCut::Raised ? light : dark;
        QColor c2 = style_ == BevelCut::Raised ? dark : light;
        int W = self->width(), H = self->height();
        auto hline = [&](int y) {
            p.setPen(c1);
            p.drawLine(0, y, W - 1, y);
            p.setPen(c2);
            p.drawLine(0, y + 1, W - 1, y + 1);
        };
        auto vline = [&](int x) {
            p.setPen(c1);
            p.drawLine(x, 0, x, H - 1);
            p.setPen(c2);
            p.drawLine(x + 1, 0, x + 1, H - 1);
        };
        switch (shape_) {
        case BevelShape::TopLine:
            hline(0);
            break;
        case BevelShape::BottomLine:
            // A line is two pixels thick, so the bottom one starts at H - 2 to fill rows H - 2 and
            // H - 1. RightLine does the same with columns.
            hline(H - 2);
            break;
        case BevelShape::LeftLine:
            vline(0);
            break;
        case BevelShape::RightLine:
            vline(W - 2);
            break;
        case BevelShape::Box:
            drawBevelRect(p, self->rect().adjusted(0, 0, -1, -1), style_);
            break;
        case BevelShape::Frame:
            // Two outlines one pixel apart, with opposite cuts, make a groove when the style is
            // lowered and a ridge when it is raised.
            drawBevelRect(p, self->rect().adjusted(0, 0, -2, -2), style_);
            drawBevelRect(p, self->rect().adjusted(1, 1, -1, -1),
                          style_ == BevelCut::Raised ? BevelCut::Lowered : BevelCut::Raised);
            break;
        case BevelShape::Spacer:
            break;
        }
    };
    setBounds(left(), top(), 50, 50);
}

void Bevel::setShape(BevelShape s)
{
    shape_ = s;
    widget()->update();
}

void Bevel::setStyle(BevelCut s)
{
    style_ = s;
    widget()->update();
}

// ---- Label, Image ------------------------------------------------------------------------------------

Label::Label(Component* owner, Control* parent, const std::string& name) : Control(owner, parent, name, new QLabel())
{
    // Keeps Qt from detecting markup in a caption and showing it as rich text.
    label()->setTextFormat(Qt::PlainText);
    label()->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setBounds(left(), top(), 32, 13);
}

QLabel* Label::label() const { return static_cast<QLabel*>(widget()); }

// caption_ keeps the text as given, accelerator mark included; only the displayed text is
// stripped. showAccelChar is read here, so a later change to it shows with the next caption.
void Label::setCaption(const std::string& c)
{
    caption_ = c;
    label()->setText(showAccelChar ? detail::stripAccel(c) : qs(c));
    adjustSize();
}

void Label::setAlignment(Alignment a)
{
    alignment_ = a;
    Qt::Alignment h = a == Alignment::Center         ? Qt::AlignHCenter
                      : a == Alignment::RightJustify ? Qt::AlignRight
                                                     : Qt::AlignLeft;
    // Text stays at the top whatever the horizontal alignment; setting only the horizontal flag
    // would drop the vertical one.
    label()->setAlignment(h | Qt::AlignTop);
}

void Label::setAutoSize(bool a)
{
    autoSize_ = a;
    adjustSize();
}

void Label::setWordWrap(bool w)
{
    wordWrap_ = w;
    label()->setWordWrap(w);
    adjustSize();
}

// Fits the label to its text while autoSize_ is on. A wrapping label keeps its width and only the
// height follows, since the width decides where lines break; otherwise both come from the size
// hint.
void Label::adjustSize()
{
    if (!autoSize_) return;
    QSize s = label()->sizeHint();
    if (wordWrap_)
        setBounds(left(), top(), width(), label()->heightForWidth(width()));
    else
        setBounds(left(), top(), s.width(), s.height());
}

void Label::applyFont()
{
    Control::applyFont();
    adjustSize();
}

// A transparent label gives its widget no colour of its own.
void Label::applyColor()
{
    if (!transparent) Control::applyColor();
}

Image::Image(Component* owner, Control* parent, const std::string& name)
    : Control(owner, parent, name, new PaintWidget())
{
    auto* w = static_cast<PaintWidget*>(widget());
    w->painter = [this](QPainter& p, QWidget* self) {
        if (picture_.isNull()) return;
        QRect r = self->rect();
        if (stretch) {
            // Proportional scaling keeps the picture's ratio inside the control: a 200 x 100
            // picture in 105 x 105 is drawn at 105 x 52. Without it the picture fills the control
            // and may be distorted.
            QSize s = proportional ? picture_.size().scaled(r.size(), Qt::KeepAspectRatio) : r.size();
            QRect t(QPoint(0, 0), s);
            if (center) t.moveCenter(r.center());
            p.drawPixmap(t, picture_);
        } else {
            QRect t(QPoint(0, 0), picture_.size());
            // When the picture is larger than the control this moves its corner to negative
            // coordinates, so it is cut off on both sides instead of only at the right and bottom.
            if (center) t.moveCenter(r.center());
            p.drawPixmap(t.topLeft(), picture_);
        }
    };
    setBounds(left(), top(), 105, 105);
}

void Image::setPicture(const QPixmap& p)
{
    picture_ = p;
    widget()->update();
}

// ---- GroupBox, PageControl, TabSheet ------------------------------------------------------------------

GroupBox::GroupBox(Component* owner, Control* parent, const std::string& name)
    : Control(owner, parent, name, new QGroupBox())
{
    setBounds(left(), top(), 185, 105);
}

void GroupBox::setCaption(const std::string& c)
{
    caption_ = c;
    static_cast<QGroupBox*>(widget())->setTitle(qs(c));
}

// Keeps aligned children below the title line and 2 pixels away from the other edges. At 185 x 105
// with a text height of 13 the area is 181 x 90 at (2, 13). A box too small for this gives a size
// of 0, not a negative one.
QRect GroupBox::alignRect() const
{
    int th = QFontMetrics(font().toQFont()).height();
    return QRect(2, th, std::max(0, clientWidth() - 4), std::max(0, clientHeight() - th - 2));
}

// Joins a tab bar and a stack of pages under one plain widget. pages_, the tabs and the stack are
// kept in the same order, so one index serves for all three; code that adds or removes a page must
// change all of them.
PageControl::PageControl(Component* owner, Control* parent, const std::string& name)
    : Control(owner, parent, name, new QWidget())
{
    tabs_ = new QTabBar(widget());
    stack_ = new QStackedWidget(widget());
    tabs_->setFocusPolicy(Qt::StrongFocus);
    tabs_->setExpanding(false);
    // Focus given to the control's widget goes on to the tab bar, which handles the keys.
    widget()->setFocusProxy(tabs_);
    setTabStop(true);
    std::weak_ptr<void> token = lifeToken();
    // Runs when the user changes the tab. The methods below block the bar's signals, so they move
    // the stack themselves and don't fire onChange.
    QObject::connect(tabs_, &QTabBar::currentChanged, tabs_, [this, token](int i) {
        if (token.expired()) return;
        if (i >= 0 && i < stack_->count()) stack_->setCurrentIndex(i);
        Guard(this, [this] {
            if (onChange) onChange(this);
        });
    });
    // The tab bar takes the height it asks for, and the stack gets the rest, never less than 0.
    auto place = [this] {
        int th = tabs_->sizeHint().height();
        tabs_->setGeometry(0, 0, width(), th);
        stack_->setGeometry(0, th, width(), std::max(0, height() - th));
    };
    onResizeInternal_ = place;
    setBounds(left(), top(), 289, 193);
    // Qt holds back resize events while a widget is hidden, so the first placing is done by hand.
    place();
}

// Falls back to the outer widget as long as the stack has not been created.
QWidget* PageControl::clientWidget() const { return stack_ ? stack_ : widget(); }

QTabBar* PageControl::tabBar() const { return tabs_; }

void PageControl::addPage(TabSheet* p)
{
    pages_.push_back(p);
    stack_->addWidget(p->widget());
    // The first tab added to an empty bar becomes current at once; without the blocker that would
    // fire onChange while the page is still being added.
    QSignalBlocker block(tabs_);
    tabs_->addTab(qs(p->caption()));
    if (pages_.size() == 1) {
        tabs_->setCurrentIndex(0);
        stack_->setCurrentIndex(0);
    }
}

// Takes the page out of the list, the bar and the stack without firing onChange, even when it was
// the active one. A sheet that isn't in the list is ignored.
void PageControl::removePage(TabSheet* p)
{
    auto it = std::find(pages_.begin(), pages_.end(), p);
    if (it == pages_.end()) return;
    int i = static_cast<int>(it - pages_.begin());
    pages_.erase(it);
    QSignalBlocker block(tabs_);
    tabs_->removeTab(i);
    // The stack only lets go of the widget and doesn't delete it; the sheet still owns it. The
    // widget may already be gone, which the QPointer behind widget() shows as null.
    if (p->widget()) stack_->removeWidget(p->widget());
}

void PageControl::pageCaptionChanged(TabSheet* p)
{
    int i = p->pageIndex();
    if (i >= 0) tabs_->setTabText(i, qs(p->caption()));
}

TabSheet* PageControl::activePage() const
{
    int i = activePageIndex();
    return i >= 0 ? pages_[static_cast<size_t>(i)] : nullptr;
}

// A null sheet or one from another page control isn't found and changes nothing.
void PageControl::setActivePage(TabSheet* p)
{
    auto it = std::find(pages_.begin(), pages_.end(), p);
    if (it != pages_.end()) setActivePageIndex(static_cast<int>(it - pages_.begin()));
}

// The stack, not the tab bar, says which page is active.
int PageControl::activePageIndex() const { return pages_.empty() ? -1 : stack_->currentIndex(); }

void PageControl::setActivePageIndex(int i)
{
    if (i < 0 || i >= pageCount()) return;
    // With the bar's signals blocked its handler doesn't run, so the stack has to be switched
    // separately below. onChange therefore stays silent when code changes the page.
    QSignalBlocker block(tabs_);
    tabs_->setCurrentIndex(i);
    stack_->setCurrentIndex(i);
}

bool PageControl::widgetEvent(QObject* watched, QEvent* e)
{
    if (watched == widget() && e->type() == QEvent::Resize && onResizeInternal_) onResizeInternal_();
    return Control::widgetEvent(watched, e);
}

TabSheet::TabSheet(Component* owner, PageControl* pageControl, const std::string& name)
    : Control(owner, pageControl, name, new QWidget()), pageControl_(pageControl)
{
    // The caption is still empty at this point; setCaption later passes the text to the tab
    // through pageCaptionChanged.
    if (pageControl_) pageControl_->addPage(this);
}

TabSheet::~TabSheet()
{
    // A sheet freed on its own must leave the page control's lists, or they would keep a dangling
    // pointer. While the page control itself is being destroyed there is nothing to keep in order.
    if (pageControl_ && !pageControl_->destroying()) pageControl_->removePage(this);
}

void TabSheet::setCaption(const std::string& c)
{
    caption_ = c;
    if (pageControl_) pageControl_->pageCaptionChanged(this);
}

// Position in the page control's list, which is also the tab index; -1 without a page control or
// when the sheet isn't in the list.
int TabSheet::pageIndex() const
{
    if (!pageControl_) return -1;
    const auto& v = pageControl_->pages_;
    auto it = std::find(v.begin(), v.end(), this);
    return it == v.end() ? -1 : static_cast<int>(it - v.begin());
}

// The stack sizes its pages itself without going through setBounds, so the widget's real size is
// used and the stored one only when the widget is gone.
int TabSheet::clientWidth() const { return widget() ? widget()->width() : width(); }

int TabSheet::clientHeight() const { return widget() ? widget()->height() : height(); }

// ---- CustomEdit ------------------------------------------------------------------------------------------

CustomEdit::CustomEdit(Component* owner, Control* parent, const std::string& name)
    : Control(owner, parent, name, new QLineEdit())
{
    setTabStop(true);
    QLineEdit* e = lineEdit();
    e->setFocusPolicy(Qt::StrongFocus);
    std::weak_ptr<void> token = lifeToken();
    // Qt emits textEdited for the user's changes only, so `modified` and edited() are not touched
    // by setText.
    QObject::connect(e, &QLineEdit::textEdited, e, [this, token](const QString& t) {
        if (token.expired()) return;
        modified = true;
        // Typed letters are converted in widgetEvent; this catches text that arrives another way,
        // such as by pasting. The setText call emits textChanged but not textEdited, so this
        // handler isn't entered again.
        if (charCase_ != CharCase::Normal) {
            QString c = charCase_ == CharCase::UpperCase ? t.toUpper() : t.toLower();
            if (c != t) {
                // QLineEdit::setText moves the cursor to the end; without restoring it, a paste in
                // the middle would throw the user out of position.
                int pos = lineEdit()->cursorPosition();
                lineEdit()->setText(c);
                lineEdit()->setCursorPosition(pos);
            }
        }
        Guard(this, [this] { edited(); });
    });
    // Unlike textEdited this also comes for changes made by code, so setText fires onChange when
    // the text really differs.
    QObject::connect(e, &QLineEdit::textChanged, e, [this, token] {
        if (token.expired()) return;
        Guard(this, [this] {
            if (onChange) onChange(this);
        });
    });
    setBounds(left(), top(), 121, 21);
}

QLineEdit* CustomEdit::lineEdit() const { return static_cast<QLineEdit*>(widget()); }

std::string CustomEdit::text() const { return ss(lineEdit()->text()); }

void CustomEdit::setText(const std::string& t)
{
    // Marks the change as coming from code while the signals run. The earlier value is put back
    // afterwards, so a setText nested in a handler doesn't clear the flag too soon.
    const QScopedValueRollback<bool> rollback(settingText_, true);
    lineEdit()->setText(qs(ApplyCharCase(t, charCase_)));
}

// Converts the text already there as well. Going back to Normal leaves it as it is, since the
// earlier case isn't stored.
void CustomEdit::setCharCase(CharCase c)
{
    charCase_ = c;
    if (c != CharCase::Normal) setText(text());
}

bool CustomEdit::readOnly() const { return lineEdit()->isReadOnly(); }

void CustomEdit::setReadOnly(bool r) { lineEdit()->setReadOnly(r); }

// 0 means no limit to callers, while Qt's own default is 32767; setMaxLength translates the other
// way, so a limit of 0 reads back as 0.
int CustomEdit::maxLength() const
{
    int m = lineEdit()->maxLength();
    return m >= 32767 ? 0 : m;
}

void CustomEdit::setMaxLength(int n) { lineEdit()->setMaxLength(n > 0 ? n : 32767); }

// Only whether the character is zero counts: any other one switches to password echo, and Qt picks
// the symbol shown.
void CustomEdit::setPasswordChar(char c) { lineEdit()->setEchoMode(c ? QLineEdit::Password : QLineEdit::Normal); }

void CustomEdit::selectAll() { lineEdit()->selectAll(); }

// Swallows a typed letter of the wrong case and replays the key with the converted one. In upper
// case an 'a' is replayed as 'A', which already matches and so goes on to the base class instead
// of being replayed again.
bool CustomEdit::widgetEvent(QObject* watched, QEvent* e)
{
    if (watched == widget() && e->type() == QEvent::KeyPress && charCase_ != CharCase::Normal) {
        auto* ke = static_cast<QKeyEvent*>(e);
        QString t = ke->text();
        if (t.size() == 1 && t[0].isLetter()) {
            QChar c = charCase_ == CharCase::UpperCase ? t[0].toUpper() : t[0].toLower();
            if (c != t[0]) {
                detail::replayKey(widget(), c.unicode(), ke->modifiers());
                return true;
            }
        }
    }
    return Control::widgetEvent(watched, e);
}

Edit::Edit(Component* owner, Control* parent, const std::string& name) : CustomEdit(owner, parent, name) {}

// ---- CustomMemo -----------------------------------------------------------------------------------------------

CustomMemo::CustomMemo(Component* owner, Control* parent, const std::string& name)
    : Control(owner, parent, name, new QPlainTextEdit())
{
    setTabStop(true);
    QPlainTextEdit* e = editor();
    e->setFocusPolicy(Qt::StrongFocus);
    e->setTabChangesFocus(false);
    // In a scrolling view the mouse events arrive at the viewport, not at the editor widget, so
    // the filter has to be there too.
    installFilterOn(e->viewport());
    std::weak_ptr<void> token = lifeToken();
    QObject::connect(e, &QPlainTextEdit::textChanged, e, [this, token] {
        if (token.expired()) return;
        // QPlainTextEdit has one signal for changes by the user and by code; settingText_ tells
        // them apart. edited() is for the user's changes, onChange for both.
        if (!settingText_) Guard(this, [this] { edited(); });
        Guard(this, [this] {
            if (onChange) onChange(this);
        });
    });
    setWordWrap(true);
    setBounds(left(), top(), 185, 89);
}

QPlainTextEdit* CustomMemo::editor() const { return static_cast<QPlainTextEdit*>(widget()); }

QObject* CustomMemo::dblClickSource() const { return editor()->viewport(); }

// Lines end in CR LF here although Qt keeps a single LF; setText accepts both.
std::string CustomMemo::text() const
{
    QString t = editor()->toPlainText();
    t.replace(QLatin1String("\n"), QLatin1String("\r\n"));
    return ss(t);
}

void CustomMemo::setText(const std::string& t)
{
    QString q = qs(t);
    // CR LF must be replaced before the lone CR, or each pair would turn into two line breaks. The
    // text a CR LF b CR c becomes three lines.
    q.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    q.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    const QScopedValueRollback<bool> rollback(settingText_, true);
    editor()->setPlainText(q);
}

std::vector<std::string> CustomMemo::lines() const
{
    std::vector<std::string> out;
    QString t = editor()->toPlainText();
    // An empty memo has no lines; split would return one empty string for it.
    if (t.isEmpty()) return out;
    for (const QString& l : t.split(QLatin1Char('\n'))) out.push_back(ss(l));
    return out;
}

// An item that contains a line break itself becomes several lines, so lines() may return more
// items than were set.
void CustomMemo::setLines(const std::vector<std::string>& lines)
{
    std::string t;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (i) t += "\n";
        t += lines[i];
    }
    setText(t);
}

// Reads all lines and sets the whole text again, so the cost grows with the memo, and the cursor
// and undo history are reset. It goes through setText: onChange fires, edited() does not.
void CustomMemo::addLine(const std::string& line)
{
    std::vector<std::string> l = lines();
    l.push_back(line);
    setLines(l);
}

bool CustomMemo::readOnly() const { return editor()->isReadOnly(); }

void CustomMemo::setReadOnly(bool r) { editor()->setReadOnly(r); }

bool CustomMemo::wordWrap() const { return editor()->lineWrapMode() != QPlainTextEdit::NoWrap; }

void CustomMemo::setWordWrap(bool w)
{
    editor()->setLineWrapMode(w ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
}

void CustomMemo::setScrollBars(ScrollStyle s)
{
    scrollBars_ = s;
    bool h = s == ScrollStyle::Horizontal || s == ScrollStyle::Both;
    bool v = s == ScrollStyle::Vertical || s == ScrollStyle::Both;
    // Each bar is either always on or always off; none appears just when the text needs it.
    editor()->setHorizontalScrollBarPolicy(h ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    editor()->setVerticalScrollBarPolicy(v ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
}

void CustomMemo::setBorder(bool b) { editor()->setFrameShape(b ? QFrame::StyledPanel : QFrame::NoFrame); }

bool CustomMemo::widgetEvent(QObject* watched, QEvent* e)
{
    if (watched == widget() && e->type() == QEvent::KeyPress && !wantReturns) {
        int k = static_cast<QKeyEvent*>(e)->key();
        // Return is the main key and Enter the one on the keypad. Both are stopped before the base
        // class handles them.
        if (k == Qt::Key_Return || k == Qt::Key_Enter) return true;
    }
    return Control::widgetEvent(watched, e);
}

Memo::Memo(Component* owner, Control* parent, const std::string& name) : CustomMemo(owner, parent, name) {}

// ---- ListBox --------------------------------------------------------------------------------------------------------

ListBox::ListBox(Component* owner, Control* parent, const std::string& name)
    : Control(owner, parent, name, new QListWidget())
{
    setTabStop(true);
    QListWidget* l = list();
    l->setFocusPolicy(Qt::StrongFocus);
    l->setSelectionMode(QAbstractItemView::SingleSelection);
    installFilterOn(l->viewport());
    std::weak_ptr<void> token = lifeToken();
    // Comes when the current row changes, by keyboard as well as by mouse; clicking the row that
    // is already current doesn't fire onClick. The methods below that change the list block the
    // signal.
    QObject::connect(l, &QListWidget::currentRowChanged, l, [this, token](int) {
        if (token.expired()) return;
        Guard(this, [this] {
            if (onClick) onClick(this);
        });
    });
    setBounds(left(), top(), 121, 97);
}

QListWidget* ListBox::list() const { return static_cast<QListWidget*>(widget()); }

QObject* ListBox::dblClickSource() const { return list()->viewport(); }

void ListBox::setSorted(bool s)
{
    sorted_ = s;
    // Adds all items again so that add() puts them in order; this drops the current row. Turning
    // sorting off leaves the order as it is.
    if (s) setItems(items());
}

int ListBox::count() const { return list()->count(); }

std::string ListBox::item(int i) const
{
    // QListWidget returns null for an index out of range, which gives an empty string.
    QListWidgetItem* it = list()->item(i);
    return it ? ss(it->text()) : std::string();
}

std::vector<std::string> ListBox::items() const
{
    std::vector<std::string> v;
    for (int i = 0; i < count(); ++i) v.push_back(item(i));
    return v;
}

void ListBox::setItems(const std::vector<std::string>& items)
{
    QSignalBlocker block(list());
    list()->clear();
    // add() has a blocker of its own; a QSignalBlocker restores the state it found, so the list
    // stays blocked until this method ends.
    for (const auto& s : items) add(s);
}

// Returns the position where the item went. In a sorted list it goes after all items that compare
// as less or equal, so items differing only in case keep the order they were added in: "BETA"
// added to Alpha, beta gets position 2.
int ListBox::add(const std::string& s)
{
    QSignalBlocker block(list());
    QString q = qs(s);
    int pos = count();
    if (sorted_) {
        pos = 0;
        while (pos < count() && compareText(list()->item(pos)->text(), q) <= 0) ++pos;
    }
    list()->insertItem(pos, q);
    return pos;
}

void ListBox::insert(int i, const std::string& s)
{
    // In a sorted list the order decides, so the index asked for is ignored.
    if (sorted_) {
        add(s);
        return;
    }
    QSignalBlocker block(list());
    // An index out of range is moved to the nearer end: -1 inserts at the front, 99 in a list of
    // three at the end.
    list()->insertItem(std::clamp(i, 0, count()), qs(s));
}

void ListBox::remove(int i)
{
    if (i < 0 || i >= count()) return;
    QSignalBlocker block(list());
    // takeItem hands the item over to the caller, so it must be deleted here.
    delete list()->takeItem(i);
}

void ListBox::clear()
{
    QSignalBlocker block(list());
    list()->clear();
}

// Finds the first item whose whole text matches, ignoring case; -1 when there is none.
int ListBox::indexOf(const std::string& s) const
{
    QString q = qs(s);
    for (int i = 0; i < count(); ++i)
        if (list()->item(i)->text().compare(q, Qt::CaseInsensitive) == 0) return i;
    return -1;
}

int ListBox::itemIndex() const { return list()->currentRow(); }

// Doesn't fire onClick. An index out of range leaves no row current.
void ListBox::setItemIndex(int i)
{
    QSignalBlocker block(list());
    list()->setCurrentRow(i >= 0 && i < count() ? i : -1);
    if (i < 0) list()->clearSelection();
}

std::string ListBox::commaText() const { return JoinCommaText(items()); }

void ListBox::setCommaText(const std::string& s) { setItems(SplitCommaText(s)); }

// ---- ComboBox -------------------------------------------------------------------------------------------------------

ComboBox::ComboBox(Component* owner, Control* parent, const std::string& name)
    : Control(owner, parent, name, new QComboBox())
{
    setTabStop(true);
    QComboBox* c = combo();
    c->setFocusPolicy(Qt::StrongFocus);
    c->setEditable(true);
    // Stops Qt from adding typed text to the list when the user presses Enter.
    c->setInsertPolicy(QComboBox::NoInsert);
    std::weak_ptr<void> token = lifeToken();
    QObject::connect(c, &QComboBox::currentIndexChanged, c, [this, token](int) {
        // setting_ is on while the methods below change the combo box, so onSelect and onChange
        // report only changes that don't come from them.
        if (token.expired() || setting_) return;
        Guard(this, [this] {
            if (onSelect) onSelect(this);
            if (onChange) onChange(this);
        });
    });
    QObject::connect(c, &QComboBox::editTextChanged, c, [this, token](const QString&) {
        if (token.expired() || setting_ || style_ == ComboStyle::DropDownList) return;
        Guard(this, [this] {
            if (onChange) onChange(this);
        });
    });
    setBounds(left(), top(), 145, 21);
}

QComboBox* ComboBox::combo() const { return static_cast<QComboBox*>(widget()); }

void ComboBox::setStyle(ComboStyle s)
{
    style_ = s;
    const QScopedValueRollback<bool> rollback(setting_, true);
    combo()->setEditable(s == ComboStyle::DropDown);
    if (s == ComboStyle::DropDown) combo()->setInsertPolicy(QComboBox::NoInsert);
}

int ComboBox::count() const { return combo()->count(); }

std::string ComboBox::item(int i) const { return ss(combo()->itemText(i)); }

std::vector<std::string> ComboBox::items() const
{
    std::vector<std::string> v;
    for (int i = 0; i < count(); ++i) v.push_back(item(i));
    return v;
}

// Replaces the list and leaves no item selected. In an editable box the text the user typed is
// kept, although clear() wipes it on the way; in a pure drop-down list the selection is lost.
void ComboBox::setItems(const std::vector<std::string>& items)
{
    const QScopedValueRollback<bool> rollback(setting_, true);
    QString keep = combo()->currentText();
    combo()->clear();
    for (const auto& s : items) combo()->addItem(qs(s));
    // Qt can make the first item current when it is added to an empty box; this undoes it.
    combo()->setCurrentIndex(-1);
    if (style_ == ComboStyle::DropDown) combo()->setEditText(keep);
}

// Appends without disturbing the selection or the typed text; returns the index of the new item.
int ComboBox::add(const std::string& s)
{
    const QScopedValueRollback<bool> rollback(setting_, true);
    int keep = combo()->currentIndex();
    QString text = combo()->currentText();
    combo()->addItem(qs(s));
    // The index comes before the text, because setting the index overwrites the edit text with the
    // item's own.
    combo()->setCurrentIndex(keep);
    if (style_ == ComboStyle::DropDown) combo()->setEditText(text);
    return count() - 1;
}

void ComboBox::remove(int i)
{
    const QScopedValueRollback<bool> rollback(setting_, true);
    combo()->removeItem(i);
}

void ComboBox::clear()
{
    const QScopedValueRollback<bool> rollback(setting_, true);
    combo()->clear();
}

int ComboBox::itemIndex() const { return combo()->currentIndex(); }

void ComboBox::setItemIndex(int i)
{
    const QScopedValueRollback<bool> rollback(setting_, true);
    combo()->setCurrentIndex(i >= 0 && i < count() ? i : -1);
}

std::string ComboBox::text() const { return ss(combo()->currentText()); }

void ComboBox::setText(const std::string& t)
{
    const QScopedValueRollback<bool> rollback(setting_, true);
    // MatchFixedString compares the whole text and ignores case; -1 when no item matches.
    int i = combo()->findText(qs(t), Qt::MatchFixedString);
    if (style_ == ComboStyle::DropDownList) {
        // Without a match the list ends up with nothing selected.
        combo()->setCurrentIndex(i);
    } else {
        combo()->setCurrentIndex(i);
        // Must follow setCurrentIndex, which puts the item's text into the edit. With an item
        // Paris, setting "paris" selects that item but shows the text as it was given.
        combo()->setEditText(qs(t));
    }
}

// ---- CheckBox, RadioButton ----------------------------------------------------------------------------------------------

CheckBox::CheckBox(Component* owner, Control* parent, const std::string& name)
    : Control(owner, parent, name, new QCheckBox())
{
    setTabStop(true);
    checkBox()->setFocusPolicy(Qt::StrongFocus);
    std::weak_ptr<void> token = lifeToken();
    // Qt emits clicked for user clicks but not for setCheckState, so setChecked has to call
    // onClick itself.
    QObject::connect(checkBox(), &QCheckBox::clicked, checkBox(), [this, token] {
        if (token.expired() || setting_) return;
        Guard(this, [this] { userClicked(); });
    });
    setBounds(left(), top(), 97, 17);
}

QCheckBox* CheckBox::checkBox() const { return static_cast<QCheckBox*>(widget()); }

void CheckBox::setCaption(const std::string& c)
{
    caption_ = c;
    checkBox()->setText(qs(c));
}

// The partly checked state counts as not checked.
bool CheckBox::checked() const { return checkBox()->checkState() == Qt::Checked; }

// Fires onClick when the state changes, even though code made the change; setting the same state
// again does nothing. The call isn't inside a Guard here, so an exception reaches the caller.
void CheckBox::setChecked(bool c)
{
    if (c == checked()) return;
    {
        const QScopedValueRollback<bool> rollback(setting_, true);
        checkBox()->setTristate(false);
        checkBox()->setCheckState(c ? Qt::Checked : Qt::Unchecked);
    }
    if (onClick) onClick(this);
}

// Qt has switched the state before the signal, so the handler sees the new value in checked().
void CheckBox::userClicked()
{
    if (onClick) onClick(this);
}

RadioButton::RadioButton(Component* owner, Control* parent, const std::string& name)
    : Control(owner, parent, name, new QRadioButton())
{
    setTabStop(true);
    radio()->setFocusPolicy(Qt::StrongFocus);
    std::weak_ptr<void> token = lifeToken();
    // toggled comes for both buttons when the choice moves from one to another; only the one that
    // goes on reports it, so a choice gives one onClick.
    QObject::connect(radio(), &QRadioButton::toggled, radio(), [this, token](bool on) {
        if (token.expired() || !on || setting_) return;
        Guard(this, [this] {
            if (onClick) onClick(this);
        });
    });
    setBounds(left(), top(), 113, 17);
}

QRadioButton* RadioButton::radio() const { return static_cast<QRadioButton*>(widget()); }

void RadioButton::setCaption(const std::string& c)
{
    caption_ = c;
    radio()->setText(qs(c));
}

bool RadioButton::checked() const { return radio()->isChecked(); }

void RadioButton::setChecked(bool c)
{
    if (c == checked()) return;
    {
        const QScopedValueRollback<bool> rollback(setting_, true);
        radio()->setChecked(c);
    }
    // setting_ kept the toggled handler quiet above, so the event is fired here, after the flag is
    // restored and only for a button that was switched on.
    if (c && onClick) onClick(this);
}

} // namespace ui
