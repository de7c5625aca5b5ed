// The toolbar pictures made for buttons without pictures of their own: a style icon keeps
// its shape when the button is disabled, grey instead of in colour; a letter square stays
// one picture that the button embosses itself.
#include "controls/buttons/buttonglyph.h"
#include "controls/buttons/win97button.h"

#include <QApplication>
#include <QSet>
#include <gtest/gtest.h>

TEST(ButtonGlyphs, AStyleIconIsGreyedNotFilledWhenTheButtonIsDisabled)
{
    for (const QStyle::StandardPixmap icon : {QStyle::SP_DialogSaveButton, QStyle::SP_DialogCancelButton}) {
        int count = 0;
        const QPixmap strip = ButtonGlyphs(QStringLiteral("Save"), icon, count);
        ASSERT_EQ(count, 2);
        TWin97Button button;
        button.SetGlyph(strip);
        button.SetNumGlyphs(count);
        const QImage up = button.GlyphImage(bsUp).toImage();
        const QImage disabled = button.GlyphImage(bsDisabled).toImage().convertToFormat(QImage::Format_ARGB32);
        EXPECT_EQ(disabled.size(), up.size());
        // The embossed image of a filled icon has two colours (shadow and highlight): a block.
        QSet<QRgb> shades;
        for (int y = 0; y < disabled.height(); ++y)
            for (int x = 0; x < disabled.width(); ++x) {
                const QRgb c = disabled.pixel(x, y);
                if (qAlpha(c) < 128)
                    continue;
                shades.insert(c);
                EXPECT_LE(std::abs(qRed(c) - qGreen(c)) + std::abs(qGreen(c) - qBlue(c)), 12)
                    << "grey at " << x << "," << y;
            }
        EXPECT_GT(shades.size(), 3) << "the icon's inner lines stay apart";
    }
    int count = 0;
    ButtonGlyphs(QStringLiteral("Props"), QStyle::SP_CustomBase, count);
    EXPECT_EQ(count, 1);
}
