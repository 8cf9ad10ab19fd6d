// Dialog units to pixels, as Windows maps a dialog template: the horizontal base unit is the
// dialog font's average width of the 52 Latin letters, the vertical one its character height;
// x and widths are scaled by base/4, y and heights by base/8, each rounded to nearest.
#pragma once

#include <QFont>
#include <QRect>

#include "platform/ui/Template.h"

namespace kv::ui {

struct BaseUnits {
    int x = 1;  // average character width in pixels
    int y = 1;  // character height in pixels
};

BaseUnits BaseUnitsOf(const QFont& font);

// The font a template names. "System" (any case) is the desktop's user-interface font
// (QApplication::font()) at the template's point size; other names are looked up as
// families. A Chinese family is added as a fallback so that the module's texts render.
QFont DialogFont(const DialogTemplate& dialog);

int MapX(const BaseUnits& units, int dialogUnits);
int MapY(const BaseUnits& units, int dialogUnits);
QRect MapRect(const BaseUnits& units, int x, int y, int cx, int cy);

}  // namespace kv::ui
