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

QColor FontColor(const Font& f) { return f.color.value_or(QColor(Qt::black)); }

void InstallFontSubstitutes()
{
    static bool done = false;
    if (done) return;
    done = true;
    // Liberation Sans has Arial's advance widths. Tahoma and MS Sans Serif go to
    // DejaVu Sans (the narrower Verdana design Tahoma shares), as the toolkit
    // maps them on screen, so that a text wraps alike everywhere.
    QFont::insertSubstitutions(QStringLiteral("Arial"), {QStringLiteral("Liberation Sans")});
    const QStringList tahoma = {QStringLiteral("DejaVu Sans"), QStringLiteral("Liberation Sans")};
    QFont::insertSubstitutions(QStringLiteral("Tahoma"), tahoma);
    QFont::insertSubstitutions(QStringLiteral("MS Sans Serif"), tahoma);
}

} // namespace report
