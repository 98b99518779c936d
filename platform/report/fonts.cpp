// Font resolution and the substitutes for the families the layouts name.
#include "platform/report/font.h"

#include <QFontDatabase>
#include <QStringList>

namespace report {

Font ResolveFont(const Font& own, const Font& parent)
{
    Font r = parent;
    if (!own.family.empty()) r.family = own.family;
    if (own.size > 0) r.size = own.size;
    if (own.bold) r.bold = own.bold;
    if (own.italic) r.italic = own.italic;
    if (own.underline) r.underline = own.underline;
    if (own.color) r.color = own.color;
    return r;
}

QFont ToQFont(const Font& f)
{
    QFont q(QString::fromStdString(f.family.empty() ? std::string("Arial") : f.family));
    q.setPointSizeF(f.size > 0 ? f.size : 10.0);
    q.setBold(f.bold.value_or(false));
    q.setItalic(f.italic.value_or(false));
    q.setUnderline(f.underline.value_or(false));
    // Positions are laid out from unhinted advances, so that what is measured is
    // what the PDF and the printer draw.
    q.setHintingPreference(QFont::PreferNoHinting);
    q.setKerning(false);
    return q;
}

QColor FontColor(const Font& f)
{
    return f.color.value_or(QColor(Qt::black));
}

void InstallFontSubstitutes()
{
    static bool done = false;
    if (done) return;
    done = true;
    // Liberation Sans has Arial's advance widths; it is also the closest of the
    // installed families to Tahoma's and MS Sans Serif's.
    const QStringList sans = {QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans")};
    QFont::insertSubstitutions(QStringLiteral("Arial"), sans);
    QFont::insertSubstitutions(QStringLiteral("Tahoma"), sans);
    QFont::insertSubstitutions(QStringLiteral("MS Sans Serif"), sans);
}

} // namespace report
