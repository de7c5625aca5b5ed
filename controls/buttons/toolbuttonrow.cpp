/*
 * Builds a row of TSpeedBtn from a list of definitions, moving a left edge along as it goes, and
 * gives each button its command's picture through SetCommandGlyph.
 */
#include "controls/buttons/toolbuttonrow.h"

#include "controls/buttons/commandcatalog.h"
#include "controls/buttons/speedbtn.h"

QList<TSpeedBtn*> AddToolButtonRow(QWidget* Panel, const QList<TToolButtonDef>& Defs)
{
    QList<TSpeedBtn*> buttons;
    int left = 4;
    for (const TToolButtonDef& d : Defs) {
        auto* b = new TSpeedBtn(Panel);
        b->setObjectName(QLatin1String(d.Name));
        b->SetButtonCaption(QLatin1String(d.Caption));
        b->SetLayout(blGlyphTop);
        SetCommandGlyph(b, QLatin1String(d.Command));
        if (d.StartsGroup) {
            // With only the third button starting a group, the lefts are 4, 29 and 60.
            left += 6;
            b->SetBevelOptions(bvoLeftBevel);
        }
        b->setGeometry(left, 3, 25, 25);
        left += 25;
        buttons << b;
    }
    return buttons;
}

void SetCommandGlyph(TWin97Button* Button, const QString& Command)
{
    int glyphs = 1;
    // SetGlyph also drops a glyph source not used yet, which SetNumGlyphs would otherwise run.
    Button->SetGlyph(CommandGlyphs(Command, glyphs));
    Button->SetNumGlyphs(glyphs);
}
