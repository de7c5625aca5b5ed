#include "controls/buttons/commandglyph.h"

#include "controls/buttons/commandcatalog.h"
#include "controls/buttons/win97button.h"

void SetCommandGlyph(TWin97Button* Button, const QString& Command)
{
    // Drawn when the button is first shown (or asked for its picture).
    Button->SetGlyphSource([Command = QString(Command)](int& Count) { return CommandGlyphs(Command, Count); });
}
