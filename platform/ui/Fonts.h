// Stock fonts.
#pragma once

#include <QFont>

namespace kv::ui {

// The system's fixed-pitch font (the stock fixed font the lists and the tree are set to),
// with a Chinese family as fallback so that GBK texts render.
QFont FixedFont();

// font with its family resolved to the installed family it maps to (an alias such as
// "Sans Serif" would otherwise be skipped in a family list) and the Chinese family
// `chinese` behind it for the characters it lacks, when that family is installed.
QFont WithChineseFallback(QFont font, const QString& chinese);

}  // namespace kv::ui
