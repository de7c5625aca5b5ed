// The small pictures of toolbar buttons that have none of their own.
#pragma once

#include <QPixmap>
#include <QStyle>

// The style's icon when Standard names one it has, else the caption's first letter on a
// tinted square; 16 by 16 pixels.
QPixmap ButtonGlyph(const QString& Caption, QStyle::StandardPixmap Standard);

// The pictures of a toolbar button as a strip: for a style icon the icon and beside it the
// style's own disabled picture of it (Count 2), since the embossed disabled image made from
// a filled icon's dark pixels is a grey block; the caption's letter square alone (Count 1)
// otherwise.
QPixmap ButtonGlyphs(const QString& Caption, QStyle::StandardPixmap Standard, int& Count);
