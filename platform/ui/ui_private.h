// Helpers shared by the toolkit's sources (not part of its interface).
//
// Private to the toolkit's sources.
#pragma once

#include "platform/ui/component.h"

#include <QPainter>
#include <QString>
#include <QWidget>

#include <functional>
#include <string>

namespace ui::detail {

inline QString qs(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }
inline std::string ss(const QString& s) { return s.toUtf8().toStdString(); }

Qt::Alignment toQt(Alignment a);
Qt::CursorShape toQt(CursorShape c);

// A classic caption for a widget that has no mnemonics of its own: "&&" -> "&", single "&" dropped.
QString stripAccel(const std::string& caption);

// A plain widget whose painting is done by a callback.
class PaintWidget : public QWidget {
public:
    explicit PaintWidget(QWidget* parent = nullptr) : QWidget(parent) {}
    std::function<void(QPainter&, QWidget*)> painter;

protected:
    void paintEvent(QPaintEvent* e) override;
};

// Installs the process-wide key filter and focus tracker (once).
void ensureGlobalHooks();
// The widget the key being dispatched was sent to.
QWidget* currentKeyReceiver();
// Sends `ch` to `receiver` as a typed character, past the key filter.
void replayKey(QWidget* receiver, char16_t ch, Qt::KeyboardModifiers mods);

} // namespace ui::detail
