#include "controls/buttons/toolbuttonrow.h"

#include "controls/buttons/buttonglyph.h"
#include "controls/buttons/speedbtn.h"

QList<TSpeedBtn*> AddToolButtonRow(QWidget* Panel, const QList<TToolButtonDef>& Defs)
{
    QList<TSpeedBtn*> buttons;
    int left = 4;
    for (const TToolButtonDef& d : Defs) {
        auto* b = new TSpeedBtn(Panel);
        b->setObjectName(QLatin1String(d.Name));
        const QString caption = QLatin1String(d.Caption);
        b->SetButtonCaption(caption);
        b->SetLayout(blGlyphTop);
        const QString glyphText = caption.trimmed().isEmpty() ? QStringLiteral(" ") : caption.trimmed();
        if (d.DisabledPicture) {
            int glyphs = 1;
            b->SetGlyph(ButtonGlyphs(glyphText, d.Icon, glyphs));
            b->SetNumGlyphs(glyphs);
        } else {
            b->SetGlyph(ButtonGlyph(glyphText, d.Icon));
        }
        if (d.StartsGroup) {
            left += 6;
            b->SetBevelOptions(bvoLeftBevel);
        }
        b->setGeometry(left, 3, 25, 25);
        left += 25;
        buttons << b;
    }
    return buttons;
}
