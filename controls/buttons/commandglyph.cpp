#include "controls/buttons/commandglyph.h"

#include "controls/buttons/commandcatalog.h"
#include "controls/buttons/win97button.h"

void SetCommandGlyph(TWin97Button* Button, const QString& Command)
{
    int glyphs = 1;
    Button->SetGlyph(CommandGlyphs(Command, glyphs));
    Button->SetNumGlyphs(glyphs);
}
