// The row of tool buttons along the top of a data window.
#pragma once

#include <QList>
#include <QStyle>

class QWidget;
class TSpeedBtn;

struct TToolButtonDef
{
    const char* Name;
    const char* Caption;
    QStyle::StandardPixmap Icon; // QStyle::SP_CustomBase: the caption's letter as glyph
    bool StartsGroup;
    // The glyph as a strip with the style's own disabled picture of the icon (ButtonGlyphs),
    // for a window whose buttons are often disabled; the icon alone otherwise.
    bool DisabledPicture = false;
};

// Puts the buttons on Panel from the left, 25 by 25 at y 3, each named and with its glyph
// above its caption; a button that starts a group stands 6 pixels apart with a bevel at its
// left. Returns them in the order given.
QList<TSpeedBtn*> AddToolButtonRow(QWidget* Panel, const QList<TToolButtonDef>& Defs);
