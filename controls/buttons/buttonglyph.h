// The small pictures of toolbar buttons that have none of their own.
#pragma once

#include <QPixmap>
#include <QStyle>

// The style's icon when Standard names one it has, else the caption's first letter on a
// tinted square; 16 by 16 pixels.
QPixmap ButtonGlyph(const QString& Caption, QStyle::StandardPixmap Standard);
