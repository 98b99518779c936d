// One print run of a report on a paged device (PDF writer, printer, preview).
//
// The run walks the pages as it goes:
//
//   start page:  page header bands, column header bands at the top margin;
//                the body ends where the page footer begins
//   each row:    detail bands; a band that does not fit moves to a new page,
//                one taller than a whole body is split line by line
//   end page:    page footer bands at the bottom margin
//
// Layout units are converted to device pixels here and nowhere else: one
// factor for positions (units -> device) and one for pen widths (points -> device).
#include "platform/base/datetime.h"
#include "platform/db/dataset.h"
#include "platform/report/report.h"

#include <QFontMetricsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPrinter>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <unordered_map>

namespace report {

namespace {

QString QStr(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

// Paragraphs of a text: split at CR LF, LF or CR, empty ones kept.
QStringList Paragraphs(const QString& text)
{
    QStringList out;
    qsizetype start = 0;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text[i];
        if (c == u'\r' || c == u'\n') {
            out.append(text.mid(start, i - start));
            if (c == u'\r' && i + 1 < n && text[i + 1] == u'\n') ++i;
            start = i + 1;
        }
    }
    out.append(text.mid(start));
    return out;
}

// The longest prefix of `s` (at least one character) no wider than `width`.
qsizetype FittingPrefix(const QString& s, double width, const QFontMetricsF& fm)
{
    qsizetype lo = 1, hi = s.size();
    while (lo < hi) {
        const qsizetype mid = (lo + hi + 1) / 2;
        if (fm.horizontalAdvance(s.left(mid)) <= width)
            lo = mid;
        else
            hi = mid - 1;
    }
    return lo;
}

// A wrapped line without the blanks it ended on (they do not count for alignment).
QString TrimEnd(const QString& s)
{
    qsizetype n = s.size();
    while (n > 0 && s[n - 1] == u' ') --n;
    return s.left(n);
}

// Greedy wrapping at blanks; a word wider than the line is broken where it
// must, or kept whole on its own line when `keepWords`.
void WrapParagraph(const QString& para, double width, const QFontMetricsF& fm, std::vector<QString>& out,
                   bool keepWords = false)
{
    if (para.isEmpty() || fm.horizontalAdvance(para) <= width) {
        out.push_back(TrimEnd(para));
        return;
    }
    const QStringList words = para.split(u' ');
    QString cur;
    bool curEmpty = true;
    for (const QString& word : words) {
        QString candidate = curEmpty ? word : cur + u' ' + word;
        if (fm.horizontalAdvance(candidate) <= width) {
            cur = std::move(candidate);
            curEmpty = false;
            continue;
        }
        if (!curEmpty) out.push_back(TrimEnd(cur));
        cur = word;
        while (!keepWords && cur.size() > 1 && fm.horizontalAdvance(cur) > width) {
            const qsizetype k = FittingPrefix(cur, width, fm);
            out.push_back(cur.left(k));
            cur = cur.mid(k);
        }
        curEmpty = false;
    }
    if (!curEmpty) out.push_back(TrimEnd(cur));
}

} // namespace

class Renderer {
public:
    Renderer(Report& report, QPagedPaintDevice& device) : r_(report), dev_(device) {}
    int run();

private:
    struct FontInfo {
        QFont font;
        QFontMetricsF fm;
        double lineHeight;
        double ascent;
    };
    // What a band's element looks like in this run (converted once).
    struct Item {
        Element* element = nullptr;
        QRectF rect; // device pixels, relative to the band's top-left
        const FontInfo* font = nullptr;
        QColor textColor;
        db::Field* field = nullptr; // data elements
    };
    // An element in one print of its band.
    struct Piece {
        const Item* item = nullptr;
        std::vector<QString> lines; // text elements
        double left = 0, width = 0; // the text's box in this print (a box may widen)
        size_t next = 0;            // first line not yet drawn
        bool stretches = false;
        bool done = false;
    };
    // Which lines of which piece go into a slice of a band, and at what top.
    struct Planned {
        Piece* p;
        double top;
        size_t from, to;
    };
    struct BandLayout {
        std::vector<Item> items;
        double height = 0; // design height, device pixels
        // Buffers of each print of the band (kept to spare allocations).
        std::vector<Piece> pieces; // one per item
        std::vector<Planned> plan;
    };

    const FontInfo& fontFor(const Font& f);
    BandLayout& layoutOf(Band& b);
    QString textOf(const Item& it) const;
    void startPage();
    void endPage();
    void printBands(BandType type);
    void printBand(Band& b);
    // Draws the pieces that fit in `avail` pixels from y_, the first slice or a
    // continuation; returns the height used.
    double drawSlice(Band& b, BandLayout& lay, bool first, double avail);
    void drawText(const Piece& p, double top, size_t from, size_t to);

    double u2d(double v) const { return v * unitScale_; }

    Report& r_;
    QPagedPaintDevice& dev_;
    QPainter painter_;
    bool begun_ = false;
    double unitScale_ = 1; // device pixels per layout unit
    double mmScale_ = 1;   // device pixels per millimetre
    double ptScale_ = 1;   // device pixels per point
    double left_ = 0;      // left margin, device pixels
    double bandWidth_ = 0;
    double y_ = 0;
    double bodyTop_ = 0, bodyBottom_ = 0;
    int page_ = 0;
    double printTime_ = 0;
    // What the painter holds, so that a run of texts in one font sets it once.
    const QFont* curFont_ = nullptr;
    QColor curPen_;
    bool penIsText_ = false;
    std::map<std::string, std::unique_ptr<FontInfo>> fonts_;
    std::unordered_map<const Band*, BandLayout> layouts_;
};

const Renderer::FontInfo& Renderer::fontFor(const Font& f)
{
    std::string key = f.family + '|' + std::to_string(f.size) + '|' + (f.bold.value_or(false) ? 'b' : '-') +
                      (f.italic.value_or(false) ? 'i' : '-') + (f.underline.value_or(false) ? 'u' : '-');
    auto it = fonts_.find(key);
    if (it != fonts_.end()) return *it->second;
    QFont q = ToQFont(f);
    QFontMetricsF fm(q, &dev_);
    auto info = std::make_unique<FontInfo>(FontInfo{q, fm, fm.height(), fm.ascent()});
    return *fonts_.emplace(std::move(key), std::move(info)).first->second;
}

Renderer::BandLayout& Renderer::layoutOf(Band& b)
{
    auto it = layouts_.find(&b);
    if (it != layouts_.end()) return it->second;
    BandLayout lay;
    lay.height = u2d(b.height);
    for (const auto& owned : b.elements()) {
        Element* e = owned.get();
        Item it2;
        it2.element = e;
        it2.rect = QRectF(u2d(e->left), u2d(e->top), u2d(e->width), u2d(e->height));
        const Font f = ResolveFont(e->font, r_.font);
        it2.font = &fontFor(f);
        it2.textColor = FontColor(f);
        if (auto* d = dynamic_cast<DBText*>(e)) {
            db::Dataset* ds = d->dataSet ? d->dataSet : r_.dataSet;
            if (ds && ds->active() && !d->fieldName.empty()) {
                it2.field = ds->findField(d->fieldName);
                if (!it2.field) throw Error("Field '" + d->fieldName + "' not found");
            }
        }
        lay.items.push_back(it2);
    }
    return layouts_.emplace(&b, std::move(lay)).first->second;
}

QString Renderer::textOf(const Item& it) const
{
    switch (it.element->kind()) {
    case ElementKind::Label:
        return QStr(static_cast<const Label*>(it.element)->caption);
    case ElementKind::Memo:
        return QStr(static_cast<const Memo*>(it.element)->lines.text());
    case ElementKind::DBText:
    case ElementKind::DBMemo: {
        if (!it.field) return {};
        const auto* d = static_cast<const DBText*>(it.element);
        return QStr(d->displayText ? d->displayText(*it.field) : it.field->asString());
    }
    case ElementKind::SysData: {
        const auto* s = static_cast<const SysData*>(it.element);
        std::string v;
        switch (s->data) {
        case SysDataKind::DateTime:
            v = orbex::DateToStr(printTime_) + ' ' + orbex::FormatDateTime("hh:nn:ss", printTime_);
            break;
        case SysDataKind::Date:
            v = orbex::DateToStr(printTime_);
            break;
        case SysDataKind::Time:
            v = orbex::FormatDateTime("hh:nn:ss", printTime_);
            break;
        case SysDataKind::PageNumber:
            v = std::to_string(page_);
            break;
        }
        return QStr(s->text + v);
    }
    case ElementKind::Image:
    case ElementKind::Line:
        break;
    }
    return {};
}

void Renderer::startPage()
{
    if (!begun_) {
        if (!painter_.begin(&dev_)) throw OutputError("Não foi possível iniciar a impressão do relatório.");
        begun_ = true;
    } else {
        dev_.newPage();
    }
    ++page_;
    y_ = r_.margins.top * mmScale_;
    bodyTop_ = y_;
    printBands(BandType::PageHeader);
    printBands(BandType::ColumnHeader);
    bodyTop_ = y_;
    double footer = 0;
    for (const auto& b : r_.bands())
        if (b->type() == BandType::PageFooter && b->enabled) footer += u2d(b->height);
    bodyBottom_ = (r_.pageHeightMm() - r_.margins.bottom) * mmScale_ - footer;
}

void Renderer::endPage()
{
    y_ = bodyBottom_;
    printBands(BandType::PageFooter);
}

void Renderer::printBands(BandType type)
{
    for (const auto& b : r_.bands())
        if (b->type() == type) printBand(*b);
}

void Renderer::printBand(Band& b)
{
    if (!b.enabled) return;
    bool print = true;
    if (b.beforePrint) b.beforePrint(b, print);
    if (!print) return;
    BandLayout& lay = layoutOf(b);

    double height = lay.height; // grown by stretching elements
    lay.pieces.resize(lay.items.size());
    for (size_t i = 0; i < lay.items.size(); ++i) {
        const Item& it = lay.items[i];
        Piece& p = lay.pieces[i];
        Element* e = it.element;
        p.item = &it;
        p.lines.clear();
        p.next = 0;
        p.stretches = false;
        p.left = it.rect.left();
        p.width = it.rect.width();
        p.done = !e->enabled;
        if (p.done) continue;
        if (auto* t = dynamic_cast<TextElement*>(e)) {
            const QString text = textOf(it);
            const bool multiLine = e->kind() == ElementKind::Memo || e->kind() == ElementKind::DBMemo;
            if (t->wordWrap) {
                const QStringList paras = Paragraphs(text);
                if (t->widenLeftTo && t->alignment == Alignment::Right) {
                    // Wide enough for the longest paragraph, as far as the limit allows.
                    double widest = 0;
                    for (const QString& para : paras) widest = std::max(widest, it.font->fm.horizontalAdvance(para));
                    const double room = it.rect.right() - u2d(*t->widenLeftTo);
                    p.width = std::max(p.width, std::min(std::ceil(widest) + 1, room));
                    p.left = it.rect.right() - p.width;
                }
                for (const QString& para : paras) WrapParagraph(para, p.width, it.font->fm, p.lines, t->ellipsis);
            } else if (multiLine) {
                for (const QString& para : Paragraphs(text)) p.lines.push_back(para);
            } else {
                p.lines.push_back(text);
            }
            p.stretches = t->stretch;
            if (p.stretches) {
                // The band grows by what the element grows: the gap under the
                // element's box stays as designed.
                const double gap = std::max(0.0, lay.height - it.rect.bottom());
                const double content = static_cast<double>(p.lines.size()) * it.font->lineHeight;
                height = std::max(height, it.rect.top() + std::max(it.rect.height(), content) + gap);
            }
        }
    }

    if (b.type() != BandType::Detail) {
        y_ += drawSlice(b, lay, true, std::numeric_limits<double>::infinity());
        return;
    }
    if (y_ + height <= bodyBottom_ + 0.01) {
        y_ += drawSlice(b, lay, true, std::numeric_limits<double>::infinity());
        return;
    }
    if (height <= bodyBottom_ - bodyTop_ + 0.01) {
        // Fits on a page of its own: kept together on the next one.
        endPage();
        startPage();
        y_ += drawSlice(b, lay, true, std::numeric_limits<double>::infinity());
        return;
    }
    // Taller than a whole page body: it starts where it is and goes on with as
    // many lines as fit on each page.
    bool first = true;
    for (;;) {
        y_ += drawSlice(b, lay, first, bodyBottom_ - y_);
        first = false;
        if (std::all_of(lay.pieces.begin(), lay.pieces.end(), [](const Piece& p) { return p.done; })) break;
        endPage();
        startPage();
    }
}

double Renderer::drawSlice(Band& b, BandLayout& lay, bool first, double avail)
{
    std::vector<Piece>& pieces = lay.pieces;
    std::vector<Planned>& plan = lay.plan;
    plan.clear();
    double used = first ? lay.height : 0;
    bool allDone = true;
    for (Piece& p : pieces) {
        if (p.done) continue;
        const Item& it = *p.item;
        if (!first && !p.stretches) {
            p.done = true;
            continue;
        }
        const double top = first ? it.rect.top() : 0;
        if (it.font && dynamic_cast<TextElement*>(it.element)) {
            const double lh = it.font->lineHeight;
            size_t room;
            if (!p.stretches) {
                // A fixed box shows the lines that fit in it, at least one.
                room = std::max<size_t>(1, static_cast<size_t>(std::floor((it.rect.height() + 0.01) / lh)));
            } else if (std::isinf(avail)) {
                room = p.lines.size();
            } else {
                room = static_cast<size_t>(std::max(0.0, std::floor((avail - top + 0.01) / lh)));
                if (room == 0 && !first) room = 1; // always progress on a fresh page
            }
            const size_t from = p.next;
            const size_t to = std::min(p.lines.size(), from + room);
            plan.push_back({&p, top, from, to});
            p.next = to;
            p.done = !p.stretches || p.next >= p.lines.size();
            if (!p.done) allDone = false;
            if (p.stretches) {
                // As printBand computes the band's height; fixed boxes never grow the band.
                const double gap = first ? std::max(0.0, lay.height - it.rect.bottom()) : 0.0;
                const double bottom =
                    std::max(first ? top + it.rect.height() : 0.0, top + static_cast<double>(to - from) * lh) + gap;
                used = std::max(used, bottom);
            }
        } else {
            plan.push_back({&p, top, 0, 0});
            p.done = true;
        }
    }
    const double sliceHeight = allDone ? used : avail;

    QPainter& pt = painter_;
    if (b.color.alpha() != 0 && b.color != QColor(Qt::white))
        pt.fillRect(QRectF(left_, y_, bandWidth_, sliceHeight), b.color);
    if (first && b.topLine) {
        const double pw = ptScale_ * 0.75; // one pixel
        pt.setPen(QPen(Qt::black, pw, Qt::SolidLine, Qt::FlatCap));
        penIsText_ = false;
        pt.drawLine(QPointF(left_, y_ + pw / 2), QPointF(left_ + bandWidth_, y_ + pw / 2));
    }
    for (const Planned& pl : plan) {
        const Item& it = *pl.p->item;
        Element* e = it.element;
        switch (e->kind()) {
        case ElementKind::Image: {
            const auto* img = static_cast<const Image*>(e);
            if (img->picture.isNull()) break;
            const QRectF target(left_ + it.rect.left(), y_ + pl.top, it.rect.width(), it.rect.height());
            if (img->stretch) {
                pt.drawImage(target, img->picture);
            } else {
                const double s = dev_.logicalDpiX() / kPixelsPerInch;
                const QRectF natural(target.topLeft(), QSizeF(img->picture.width() * s, img->picture.height() * s));
                const QRectF shown = natural.intersected(target);
                const QRectF source(0, 0, shown.width() / s, shown.height() / s);
                pt.drawImage(shown, img->picture, source);
            }
            break;
        }
        case ElementKind::Line: {
            const auto* ln = static_cast<const Line*>(e);
            const double pw = ln->penWidth * ptScale_;
            pt.setPen(QPen(ln->color, pw, Qt::SolidLine, Qt::FlatCap));
            penIsText_ = false;
            const double yy = y_ + pl.top + pw / 2;
            pt.drawLine(QPointF(left_ + it.rect.left(), yy), QPointF(left_ + it.rect.right(), yy));
            break;
        }
        default:
            drawText(*pl.p, pl.top, pl.from, pl.to);
            break;
        }
    }
    return sliceHeight;
}

void Renderer::drawText(const Piece& p, double top, size_t from, size_t to)
{
    const Item& it = *p.item;
    const auto* t = static_cast<const TextElement*>(it.element);
    const FontInfo& fi = *it.font;
    const double x = left_ + p.left;
    const double w = p.width;
    const double boxTop = y_ + top;
    if (!t->transparent && t->color.alpha() != 0 && t->color != t->band()->color) {
        const double h =
            p.stretches ? std::max(it.rect.height(), static_cast<double>(to - from) * fi.lineHeight) : it.rect.height();
        painter_.fillRect(QRectF(x, boxTop, w, h), t->color);
    }
    if (curFont_ != &fi.font) {
        painter_.setFont(fi.font);
        curFont_ = &fi.font;
    }
    if (!penIsText_ || curPen_ != it.textColor) {
        painter_.setPen(it.textColor);
        curPen_ = it.textColor;
        penIsText_ = true;
    }
    for (size_t i = from; i < to; ++i) {
        QString line = p.lines[i];
        if (line.isEmpty()) continue;
        const double adv = fi.fm.horizontalAdvance(line);
        const double baseline = boxTop + static_cast<double>(i - from) * fi.lineHeight + fi.ascent;
        if (!t->autoSize && adv > w + 0.01 && t->ellipsis) {
            // Past the edge into the overhang, and elided only beyond it.
            const double room = w + std::max(0.0, u2d(t->overhang));
            const QString shown = adv <= room ? line : fi.fm.elidedText(line, Qt::ElideRight, room);
            const double xx = t->alignment == Alignment::Right ? x + w - fi.fm.horizontalAdvance(shown) : x;
            painter_.drawText(QPointF(xx, baseline), shown);
            continue;
        }
        if (!t->autoSize && adv > w + 0.01) {
            // Cut at the box's edge, keeping the side the text is aligned to:
            // the characters that fit and the one the edge cuts through, clipped.
            QString shown;
            double xx = x;
            if (t->alignment == Alignment::Right) {
                qsizetype lo = 0;
                while (lo < line.size() - 1 && fi.fm.horizontalAdvance(line.mid(lo)) > w) ++lo;
                shown = line.mid(lo > 0 ? lo - 1 : 0);
                xx = x + w - fi.fm.horizontalAdvance(shown);
            } else {
                shown = line.left(FittingPrefix(line, w, fi.fm) + 1);
            }
            painter_.save();
            painter_.setClipRect(QRectF(x, baseline - fi.ascent, w, fi.lineHeight));
            painter_.drawText(QPointF(xx, baseline), shown);
            painter_.restore();
            continue;
        }
        double xx = x;
        if (t->alignment == Alignment::Right)
            xx = x + w - adv;
        else if (t->alignment == Alignment::Center)
            xx = x + (w - adv) / 2;
        painter_.drawText(QPointF(xx, baseline), line);
    }
}

int Renderer::run()
{
    bool print = true;
    if (r_.beforePrint) r_.beforePrint(r_, print);
    if (!print) return 0;

    if (auto* printer = dynamic_cast<QPrinter*>(&dev_)) printer->setFullPage(true);
    const QPageSize size(QSizeF(r_.paperWidthMm(), r_.paperHeightMm()), QPageSize::Millimeter);
    dev_.setPageLayout(
        QPageLayout(size, r_.orientation == Orientation::Portrait ? QPageLayout::Portrait : QPageLayout::Landscape,
                    QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter));
    const double dpi = dev_.logicalDpiX();
    mmScale_ = dpi / kMmPerInch;
    ptScale_ = dpi / kPointsPerInch;
    unitScale_ = r_.units() == Units::Pixels ? dpi / kPixelsPerInch : mmScale_;
    left_ = r_.margins.left * mmScale_;
    bandWidth_ = u2d(r_.printableWidth());
    printTime_ = orbex::Now();

    db::Dataset* ds = r_.dataSet;
    if (ds && !ds->active()) ds->open();
    const bool empty = ds && ds->isEmpty();
    if (empty && !r_.printIfEmpty) return 0;

    startPage();
    if (!ds) {
        printBands(BandType::Detail);
    } else if (!empty) {
        // Walk the rows without the data-aware controls following, and come back
        // to the row the user was on.
        const db::Dataset::Bookmark mark = ds->bookmark();
        ds->disableControls();
        struct Restore {
            db::Dataset* ds;
            db::Dataset::Bookmark mark;
            ~Restore()
            {
                try {
                    if (ds->active() && mark && ds->bookmarkValid(mark)) ds->gotoBookmark(mark);
                } catch (...) {}
                ds->enableControls();
            }
        } restore{ds, mark};
        for (ds->first(); !ds->eof(); ds->next()) printBands(BandType::Detail);
    }
    endPage();
    painter_.end();
    return page_;
}

int Report::render(QPagedPaintDevice& device)
{
    pageCount_ = 0;
    Renderer r(*this, device);
    pageCount_ = r.run();
    return pageCount_;
}

} // namespace report
