/*
 * Adds a Chinese fallback family to a font, leaving the font unchanged when that family is missing
 * or is already what it resolves to.
 */
#include "platform/ui/Fonts.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QStringList>

namespace kv::ui {

QFont WithChineseFallback(QFont font, const QString& chinese) {
    if (!QFontDatabase::hasFamily(chinese)) return font;
    const QString resolved = QFontInfo(font).family();
    if (resolved == chinese) return font;
    // The resolved family comes first, so the fallback serves only characters it lacks.
    font.setFamilies(QStringList{resolved, chinese});
    return font;
}

QFont FixedFont() {
    return WithChineseFallback(QFontDatabase::systemFont(QFontDatabase::FixedFont),
                               QStringLiteral("WenQuanYi Micro Hei Mono"));
}

}  // namespace kv::ui
