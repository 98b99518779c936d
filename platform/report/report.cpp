// Reports and bands as layouts: page geometry, bands, element placement.
// Printing is in render.cpp, the outputs in output.cpp.
#include "platform/report/report.h"

#include <algorithm>
#include <cmath>

namespace report {

Element::~Element() = default;

Report* Element::report() const { return band_ ? &band_->report() : nullptr; }

Band::Band(Report& report, BandType type, std::string bandName)
    : name(std::move(bandName)), report_(report), type_(type)
{}

Band::~Band() = default;

double Band::width() const { return report_.printableWidth(); }

void Band::adopt(std::unique_ptr<Element> e, std::string elementName)
{
    const Units u = report_.units();
    // In millimetres the 4-pixel start becomes 4 × 25.4 / 96, about 1.06 mm, so a layout looks the
    // same in either unit.
    if (elements_.empty()) {
        e->left = PixelsToUnits(kFirstLeftPx, u);
    } else {
        // Elements may have been moved since they were added, so the last one need not be the
        // rightmost and all are checked. With a largest right edge of 69 pixels the new element
        // starts at 79.
        double rightmost = elements_.front()->right();
        for (const auto& other : elements_) rightmost = std::max(rightmost, other->right());
        e->left = rightmost + PixelsToUnits(kGapPx, u);
    }
    e->top = 0;
    e->width = PixelsToUnits(65, u);
    e->height = PixelsToUnits(e->kind() == ElementKind::Line ? 1 : 17, u);
    e->name = std::move(elementName);
    e->band_ = this;
    elements_.push_back(std::move(e));
}

void Band::remove(Element* element)
{
    // Matches by address; a null pointer or an element of another band is not found and nothing is
    // freed.
    auto it = std::find_if(elements_.begin(), elements_.end(), [element](const auto& e) { return e.get() == element; });
    if (it != elements_.end()) elements_.erase(it);
}

Element* Band::find(const std::string& elementName) const
{
    for (const auto& e : elements_)
        if (e->name == elementName) return e.get();
    return nullptr;
}

Report::Report(Units units) : units_(units) { InstallFontSubstitutes(); }

Report::~Report() = default;

void Report::setPaperSize(double widthMm, double heightMm)
{
    paperW_ = widthMm;
    paperH_ = heightMm;
}

double Report::pageWidthMm() const { return orientation == Orientation::Portrait ? paperW_ : paperH_; }

double Report::pageHeightMm() const { return orientation == Orientation::Portrait ? paperH_ : paperW_; }

double Report::printableWidth() const
{
    // A4 portrait with 10 mm side margins gives 190 × 96 / 25.4 = 718.11, floored to 718. The
    // small addend keeps a width that rounding error left just under a whole pixel from losing
    // that pixel.
    const double w = MmToUnits(pageWidthMm() - margins.left - margins.right, units_);
    // 190 mm are 718 pixels, 277 mm 1046: bands are whole pixels wide.
    return units_ == Units::Pixels ? std::floor(w + 1e-6) : w;
}

Band& Report::addBand(BandType type, std::string name)
{
    // Each band is allocated on its own, so the returned reference stays valid when the vector
    // grows.
    bands_.push_back(std::make_unique<Band>(*this, type, std::move(name)));
    return *bands_.back();
}

Band* Report::band(BandType type) const
{
    for (const auto& b : bands_)
        if (b->type() == type) return b.get();
    return nullptr;
}

Element* Report::findElement(const std::string& name) const
{
    // Bands are searched in the order they were added, and a name used in two bands yields the
    // element of the earlier one.
    for (const auto& b : bands_)
        if (Element* e = b->find(name)) return e;
    return nullptr;
}

} // namespace report
