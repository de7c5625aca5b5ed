// The row of tool buttons along the top of a data window.
#pragma once

#include <QList>

class QWidget;
class TSpeedBtn;
class TWin97Button;

struct TToolButtonDef
{
    const char* Name;
    const char* Caption;
    const char* Command; // the command whose picture the button shows (its key in the command catalogue)
    bool StartsGroup;
};

// Puts the buttons on Panel from the left, 25 by 25 at y 3, each named and with its
// command's picture (and the theme's disabled picture of it) above its caption; a button
// that starts a group stands 6 pixels apart with a bevel at its left. Returns them in the
// order given.
QList<TSpeedBtn*> AddToolButtonRow(QWidget* Panel, const QList<TToolButtonDef>& Defs);

// Gives a button its command's picture and the theme's disabled picture of it.
void SetCommandGlyph(TWin97Button* Button, const QString& Command);
