// Kept cell-text layouts paint what QPainter::drawText paints, pixel for pixel.
#include "platform/ui/celltext.h"
#include "platform/ui/startupwarmup.h"

#include <QApplication>
#include <QBuffer>
#include <QFontInfo>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

namespace {

// Draws one text on a fresh white image, through the cache if one is given and through
// QPainter::drawText if it is null. Font, pen and clip are set before that choice, so two results
// can differ only by the way the text was drawn. The cache belongs to the caller, which lets a
// layout kept by one call serve the next.
QImage Paint(const QFont& font, const QRect& rect, int flags, const QString& text, TCellTextCache* cache,
             const QRect& clip = QRect())
{
    QImage image(260, 40, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter p(&image);
    // The default QRect is invalid and leaves the painter unclipped.
    if (clip.isValid())
        p.setClipRect(clip);
    p.setFont(font);
    p.setPen(QColor(0x80, 0, 0));
    if (cache)
        cache->Draw(p, rect, flags, text);
    else
        p.drawText(rect, flags, text);
    return image;
}

// Asks for Arial, which the test setup resolves to Liberation Sans, as the first test below
// checks.
QFont Font(int points, bool bold = false, bool strikeOut = false)
{
    QFont f(QStringLiteral("Arial"));
    f.setPointSize(points);
    f.setBold(bold);
    f.setStrikeOut(strikeOut);
    return f;
}

} // namespace

// The test support draws every text with the Liberation fonts, whatever else the machine has,
// so pictures and text widths are the same everywhere.
TEST(CellText, TestsDrawWithTheLiberationFonts)
{
    // QFontInfo reports the family really used, where QFont::family would only return the one
    // asked for.
    EXPECT_EQ(QFontInfo(QApplication::font()).family(), QStringLiteral("Liberation Sans"));
    const struct { const char* asked; const char* drawn; } cases[] = {
        {"Arial", "Liberation Sans"}, {"MS Sans Serif", "Liberation Sans"}, {"No Such Family", "Liberation Sans"},
        {"Courier New", "Liberation Mono"}, {"Times New Roman", "Liberation Serif"}};
    for (const auto& c : cases)
        EXPECT_EQ(QFontInfo(QFont(QString::fromLatin1(c.asked))).family(), QString::fromLatin1(c.drawn)) << c.asked;
}

// Runs 3 fonts, 13 texts, 6 flag sets and 4 rectangles, 936 combinations, through a single cache
// and paints each twice. Because the cache is shared, a layout kept for one font or text and
// wrongly used for another would show as a pixel difference.
TEST(CellText, DrawsWhatDrawTextDraws)
{
    const QStringList texts{QStringLiteral("Open"),
                            QStringLiteral("Request number 27179 about something"),
                            QStringLiteral("27179"),
                            QStringLiteral("12/31/2014 10:05"),
                            QStringLiteral("AV To ffi Wa"),
                            QStringLiteral("Ünïcödé Ωμέγα Дом"),
                            QStringLiteral("a&b"),
                            QStringLiteral("i"),
                            // handed to drawText: tab, line break, spaces at the ends, RTL
                            QStringLiteral("a\tb"),
                            QStringLiteral("two\nlines"),
                            QStringLiteral(" lead"),
                            QStringLiteral("trail "),
                            QString::fromUtf8("\xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d")};
    // The last two sets leave out TextSingleLine, and the last adds TextDontClip, so its text may
    // paint outside the rectangle.
    const QList<int> flags{int(Qt::AlignVCenter | Qt::TextSingleLine | Qt::AlignLeft),
                           int(Qt::AlignVCenter | Qt::TextSingleLine | Qt::AlignRight),
                           int(Qt::AlignVCenter | Qt::TextSingleLine | Qt::AlignHCenter),
                           int(Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine),
                           int(Qt::AlignRight | Qt::AlignBottom),
                           int(Qt::AlignHCenter | Qt::AlignVCenter | Qt::TextDontClip)};
    // The 9 and 37 pixel wide rectangles are too narrow for the longer texts, which tests how
    // overflowing text is placed and cut for each alignment.
    const QList<QRect> rects{QRect(3, 2, 121, 17), QRect(10, 5, 37, 15), QRect(0, 0, 250, 31), QRect(40, 3, 9, 12)};
    const QList<QFont> fonts{Font(8), Font(8, false, true), Font(10, true)};
    TCellTextCache cache;
    for (const QFont& font : fonts)
        for (const QString& text : texts)
            for (int f : flags)
                for (const QRect& r : rects)
                    for (int round = 0; round < 2; ++round) { // the second draws the kept layout
                        // The first round paints unclipped, the second through a clip 2 pixels
                        // wider on each side: QRect(3, 2, 121, 17) gives a clip at x 1 with width
                        // 125. The reference image gets the same clip, so a kept layout must also
                        // match when it is drawn clipped.
                        const QRect clip = round == 0 ? QRect() : r.adjusted(-2, 0, 2, 0);
                        ASSERT_EQ(Paint(font, r, f, text, nullptr, clip), Paint(font, r, f, text, &cache, clip))
                            << qPrintable(text) << " flags " << f << " rect " << r.x() << "," << r.y() << " "
                            << r.width() << "x" << r.height() << " font " << qPrintable(font.toString());
                    }
}

TEST(CellText, KeepsOnlyPlainOneLineTexts)
{
    const int plain = Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine;
    EXPECT_TRUE(TCellTextCache::Keepable(QStringLiteral("Pending"), plain));
    EXPECT_FALSE(TCellTextCache::Keepable(QString(), plain));
    EXPECT_FALSE(TCellTextCache::Keepable(QStringLiteral("a\tb"), plain));
    EXPECT_FALSE(TCellTextCache::Keepable(QStringLiteral("x "), plain));
    // These two texts have no tab, line break or space at an end; what sets them apart from the
    // plain case is the extra flag, which the cache must take into account.
    EXPECT_FALSE(TCellTextCache::Keepable(QStringLiteral("&File"), plain | Qt::TextShowMnemonic));
    EXPECT_FALSE(TCellTextCache::Keepable(QStringLiteral("word wrap"), plain | Qt::TextWordWrap));
    EXPECT_FALSE(TCellTextCache::Keepable(QStringLiteral("a") + QChar(0x9c) + QStringLiteral("b"), plain));
}

// Measures first and paints afterwards with the same cache, so the painting can meet layouts that
// Advance has left there. The texts include a tab and a trailing space, which Keepable refuses:
// Advance must give the font's width for those too.
TEST(CellText, AdvanceIsTheFontsAdvanceAndItsLayoutIsDrawnAgain)
{
    const QStringList texts{QStringLiteral("Open"), QStringLiteral("AV To ffi Wa"), QStringLiteral("trail "),
                            QStringLiteral("Request number 27179 about something"), QStringLiteral("0.5"),
                            QStringLiteral("12/31/2014 10:05"), QStringLiteral("Ünïcödé Ωμέγα Дом"),
                            QStringLiteral("WWWWWWWWWWiiiiiiiii"), QStringLiteral("a\tb"), QStringLiteral("x")};
    // Has the same format as the image Paint draws on, so measuring and drawing go by the same
    // kind of device.
    const QImage device(10, 10, QImage::Format_ARGB32_Premultiplied);
    const int flags = Qt::AlignVCenter | Qt::AlignRight | Qt::TextSingleLine;
    for (const QFont& font : {Font(8), Font(8, true), Font(12), Font(9, false, true)}) {
        // A new cache for each font, so its layouts come from this font's measuring alone.
        TCellTextCache cache;
        for (const QString& text : texts)
            for (int round = 0; round < 2; ++round)
                EXPECT_EQ(cache.Advance(font, text, &device), QFontMetrics(font).horizontalAdvance(text))
                    << qPrintable(text) << " " << qPrintable(font.toString());
        // The layouts kept by the measuring draw as drawText does.
        for (const QString& text : texts)
            EXPECT_EQ(Paint(font, QRect(3, 2, 121, 17), flags, text, nullptr),
                      Paint(font, QRect(3, 2, 121, 17), flags, text, &cache))
                << qPrintable(text);
    }
}

TEST(CellText, OneCacheMeasuresInEachFontItIsGiven)
{
    // A font changed in place, and other fonts in turn, measured by one cache.
    const QImage device(10, 10, QImage::Format_ARGB32_Premultiplied);
    const QString text = QStringLiteral("Request number 27179 about something");
    TCellTextCache cache;
    QFont font = Font(8);
    // The same QFont object goes from 8 to 12 and back to 8 points. A cache that told fonts apart
    // by the object, not by its properties, would return the width of an earlier size.
    for (int points : {8, 12, 8, 9}) {
        font.setPointSize(points);
        EXPECT_EQ(cache.Advance(font, text, &device), QFontMetrics(font).horizontalAdvance(text)) << points;
    }
    // Bold 8 points comes up twice with 12 points in between, which checks the return to a font
    // measured before.
    for (const QFont& other : {Font(8, true), Font(12), Font(8, true), Font(9, false, true)})
        EXPECT_EQ(cache.Advance(other, text, &device), QFontMetrics(other).horizontalAdvance(text))
            << qPrintable(other.toString());
}

// The program sets its fonts up on a second thread while its main thread goes on; texts the
// main thread measures meanwhile (it waits for Qt's font lock) have the widths they have
// once the thread has ended, and a set-up that goes at once (a start-up that stops) is
// waited for.
TEST(CellText, TextsMeasuredWhileTheFontsAreSetUpElsewhereKeepTheirWidths)
{
    const QStringList texts{QStringLiteral("Requests"), QStringLiteral("12/31/2014 10:05"),
                            QStringLiteral("Ünïcödé Ωμέγα Дом"), QStringLiteral("AV To ffi Wa")};
    for (int round = 0; round < 4; ++round) {
        // Sizes no earlier test used, so each font's engine is loaded anew on both threads.
        const QList<QFont> fonts{Font(13 + round), Font(17 + round, true), QFont(QStringLiteral("Courier New"), 19 + round)};
        // Both lists are filled with fonts in the outer loop and texts in the inner one, so equal
        // positions hold the same font and text, 12 widths in each.
        QList<int> during;
        {
            // The inner block sets the lifetime: the warm-up is destroyed at its closing brace,
            // before the second measuring starts. Moving that measuring inside the block would
            // leave nothing settled to compare with.
            const TStartUpWarmUp warmUp(fonts);
            for (const QFont& font : fonts)
                for (const QString& text : texts)
                    during << QFontMetrics(font).horizontalAdvance(text);
        }
        QList<int> after;
        for (const QFont& font : fonts)
            for (const QString& text : texts)
                after << QFontMetrics(QFont(font)).horizontalAdvance(text);
        EXPECT_EQ(during, after) << round;
        // Destroyed at the end of the loop body with no work in between, which is the start-up
        // that stops at once. Its 23 to 26 points do not occur among the measured fonts.
        const TStartUpWarmUp gone({Font(23 + round)});
    }
}

// The image format plug-ins loaded by the warm-up's thread read pictures on the main thread.
TEST(CellText, PicturesAreReadByThePlugInsTheStartUpWarmUpLoaded)
{
    {
        // Destroyed at the end of this block, so the warm-up is over before the first picture is
        // written or read.
        const TStartUpWarmUp warmUp({Font(8)});
    }
    QImage red(6, 4, QImage::Format_RGB32);
    red.fill(Qt::red);
    for (const char* format : {"jpg", "ico", "png"}) {
        QByteArray bytes;
        QBuffer out(&bytes);
        out.open(QIODevice::WriteOnly);
        // Without written bytes the reading below would prove nothing, so a failed save ends the
        // test.
        ASSERT_TRUE(red.save(&out, format)) << format;
        const QImage back = QImage::fromData(bytes, format);
        EXPECT_EQ(back.size(), red.size()) << format;
        // JPEG is lossy, so red may be off by up to 7 from 255. The pixel at 2, 2 lies inside the
        // 6 by 4 picture.
        EXPECT_LT(qAbs(qRed(back.pixel(2, 2)) - 255), 8) << format;
    }
    // Qt's SVG image plug-in reads but does not write, so the picture is given as text instead of
    // being saved first. Its size must come from the width and height attributes.
    const QImage svg = QImage::fromData(
        QByteArrayLiteral("<svg xmlns='http://www.w3.org/2000/svg' width='5' height='3'><rect width='5' height='3' fill='blue'/></svg>"),
        "svg");
    EXPECT_EQ(svg.size(), QSize(5, 3));
}
