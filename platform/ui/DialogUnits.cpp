/*
 * Converts template coordinates to pixels. BaseUnitsOf measures a font once, and MapX, MapY and
 * MapRect scale by the result, so the units must come from the same font the dialog is shown in,
 * normally the one DialogFont returns.
 */
#include "platform/ui/DialogUnits.h"

#include "platform/ui/Fonts.h"

#include <QApplication>
#include <QFontMetrics>

namespace kv::ui {

namespace {
// Windows' MulDiv: a * b / c rounded half away from zero (all values here are >= 0 in
// practice; negative positions round the same way).
int MulDiv(int a, int b, int c) {
    long long p = static_cast<long long>(a) * b;
    long long half = c / 2;
    // Integer division truncates toward zero, so half takes the sign of p: p = -6 with c = 4 gives
    // -8 / 4 = -2.
    return static_cast<int>(p >= 0 ? (p + half) / c : (p - half) / c);
}
}  // namespace

BaseUnits BaseUnitsOf(const QFont& font) {
    QFontMetrics metrics(font);
    int width = metrics.horizontalAdvance(
        QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    BaseUnits units;
    // Averages 52 letters with rounding: a width of 390 gives 390 / 26 = 15, then 16 / 2 = 8 for
    // the true 7.5.
    units.x = std::max(1, (width / 26 + 1) / 2);
    units.y = std::max(1, metrics.height());
    return units;
}

QFont DialogFont(const DialogTemplate& dialog) {
    QString name = QString::fromUtf8(dialog.fontName ? dialog.fontName : "System");
    QFont font = QApplication::font();
    if (name.compare(QStringLiteral("System"), Qt::CaseInsensitive) != 0) {
        font = QFont(name);
    }
    if (dialog.pointSize > 0) font.setPointSize(dialog.pointSize);
    return WithChineseFallback(font, QStringLiteral("WenQuanYi Micro Hei"));
}

int MapX(const BaseUnits& units, int dialogUnits) {
    return MulDiv(dialogUnits, units.x, 4);
}
int MapY(const BaseUnits& units, int dialogUnits) {
    return MulDiv(dialogUnits, units.y, 8);
}

QRect MapRect(const BaseUnits& units, int x, int y, int cx, int cy) {
    return QRect(MapX(units, x), MapY(units, y), MapX(units, cx), MapY(units, cy));
}

}  // namespace kv::ui
