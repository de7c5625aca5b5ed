// Page header and footer: macro expansion, block and band heights, where the blocks stand
// on a page image, the [Report] keys round trip, and the scalers.
#include "analysis/pageheaderfooter.h"
#include "data/inimemo.h"

#include "fixedlocale.h"
#include "pictures.h"
#include "testenv.h"

#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QPlainTextEdit>
#include <gtest/gtest.h>

namespace {

// The rows and columns holding dark pixels, as a rectangle.
QRect InkBox(const QImage& image, const QRect& area)
{
    QRect box;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (qGray(image.pixel(x, y)) < 128)
                box |= QRect(x, y, 1, 1);
    return box;
}

TEST(PageHeaderFooter, MacrosExpandTheFirstOccurrenceWithBlanksAround)
{
    vesktest::USFormatScope formats;
    PageHeaderFooter hf;
    hf.PageNumber = 3;
    hf.PageCount = 12;
    hf.UserName = QStringLiteral("ANNA");
    hf.PrintDateTime = 36526.75; // 1 January 2000, 18:00
    EXPECT_EQ(hf.ExpandMacros(QStringLiteral("Page<$page#>of<$#ofpages>")), "Page 3 of 12 ");
    EXPECT_EQ(hf.ExpandMacros(QStringLiteral("Page <$page#> of")), "Page  3  of");
    // A second occurrence stays as written.
    EXPECT_EQ(hf.ExpandMacros(QStringLiteral("<$page#>/<$page#>")), " 3 /<$page#>");
    EXPECT_EQ(hf.ExpandMacros(QStringLiteral("<$username>")), " ANNA ");
    EXPECT_EQ(hf.ExpandMacros(QStringLiteral("<$date>")), " 1/1/2000 ");
    EXPECT_EQ(hf.ExpandMacros(QStringLiteral("<$time>")), " " + FormatDateTime("t", 36526.75) + " ");
    EXPECT_EQ(hf.ExpandMacros(QStringLiteral("<$datelong>")), " " + FormatDateTime("dddddd", 36526.75) + " ");
    // Macros are case-sensitive; without a file-name source the file macros are empty.
    EXPECT_EQ(hf.ExpandMacros(QStringLiteral("<$PAGE#>")), "<$PAGE#>");
    EXPECT_EQ(hf.ExpandMacros(QStringLiteral("[<$file>]")), "[  ]");
    hf.FileNameSource = [] { return QStringLiteral("/srv/views/Open.zvr"); };
    EXPECT_EQ(hf.ExpandMacros(QStringLiteral("<$file>|<$fileLong>")), " Open.zvr | /srv/views/Open.zvr ");
    EXPECT_EQ(PageHeaderFooter::MacroName(3), "<$page#>");
    EXPECT_EQ(PageHeaderFooter::MacroName(8), "");
}

TEST(PageHeaderFooter, BlockAndBandHeights)
{
    QImage page(800, 1000, QImage::Format_RGB32);
    QPainter canvas(&page);
    HeaderFooter band(true);
    band.Offset = 7;
    // No lines anywhere: the offset alone.
    EXPECT_EQ(band.Height(&canvas, 100), 7);
    band.Blocks[0].Lines = QStringList{"a"};
    band.Blocks[2].Lines = QStringList{"a", "b", "c"};
    const int h = QFontMetrics(band.Blocks[0].Font, &page).height();
    EXPECT_EQ(band.Blocks[0].Height(&canvas, 100), h);
    EXPECT_EQ(band.Blocks[1].Height(&canvas, 100), 0);
    EXPECT_EQ(band.Blocks[2].Height(&canvas, 100), 3 * h + 2 * (h / 4));
    EXPECT_EQ(band.Height(&canvas, 100), 3 * h + 2 * (h / 4) + 7);
    // At zoom 50 the 10-point font measures as 5 points.
    QFont five = band.Blocks[0].Font;
    five.setPointSize(5);
    EXPECT_EQ(band.Blocks[0].Height(&canvas, 50), QFontMetrics(five, &page).height());
    EXPECT_EQ(canvas.font().pointSize(), 5);
}

TEST(PageHeaderFooter, BlocksStandOnTheirLinesOnAPage)
{
    QImage page(800, 1000, QImage::Format_RGB32);
    page.fill(Qt::white);
    QPainter canvas(&page);
    PageHeaderFooter hf;
    hf.Canvas = &canvas;
    hf.LeftMargin = 40;
    hf.RightMargin = 60;
    hf.PageWidth = 800;
    hf.PageNumber = 1;
    hf.PageCount = 2;
    hf.Header.Offset = 10;
    hf.Header.Blocks[0].Lines = QStringList{"LEFT"};
    hf.Header.Blocks[1].Lines = QStringList{"TITLE", "SECOND"};
    hf.Header.Blocks[2].Lines = QStringList{"Page <$page#> of <$#ofpages> in all"};
    hf.Footer.Offset = 5;
    hf.Footer.Blocks[1].Lines = QStringList{"FOOT"};
    hf.Y = 50;
    hf.PrintHeader();
    const int h = QFontMetrics(hf.Header.Blocks[0].Font, &page).height();
    const int d = 2 * h + h / 4 + 10;
    EXPECT_EQ(hf.Y, 50 + d);
    hf.Y = 950;
    hf.PrintFooter();
    EXPECT_EQ(hf.Y, 950);
    canvas.end();
    vesktest::KeepPicture(page, QStringLiteral("pageheaderfooter-page-100.png"));

    // Left block: starts at the left margin + 2, bottom on the common line.
    const QRect left = InkBox(page, QRect(0, 0, 200, 50 + d));
    EXPECT_NEAR(left.left(), 42, 2);
    EXPECT_LE(left.bottom(), 50 + d - 10);
    EXPECT_GE(left.top(), 50 + h + h / 4 - 2); // one line, placed on the bottom line
    // Right block ends at page width - right margin - 2.
    const QRect right = InkBox(page, QRect(500, 0, 300, 50 + d));
    EXPECT_NEAR(right.right(), 800 - 60 - 2, 2);
    // Centre block: two lines, centred on the page's middle.
    const QRect centre = InkBox(page, QRect(250, 0, 300, 50 + d));
    EXPECT_NEAR((centre.left() + centre.right()) / 2, 400, 3);
    EXPECT_LE(centre.top(), 50 + h / 2);
    // Footer: its top is the position less the tallest block (offset + d - offset).
    const QRect foot = InkBox(page, QRect(0, 800, 800, 200));
    EXPECT_GE(foot.top(), 950 - h);
    EXPECT_LE(foot.bottom(), 950);
}

TEST(PageHeaderFooter, ReportKeysRoundTrip)
{
    PageHeaderFooter a;
    a.Header.Blocks[0].Lines = QStringList{"Left <$date>", "second"};
    a.Header.Blocks[1].Font = QFont(QStringLiteral("Courier New"), 14);
    a.Footer.Blocks[2].Lines = QStringList{"<$page#>"};
    TIniMemo memo;
    memo.TextOnly = true;
    a.SaveToIni(&memo);
    EXPECT_EQ(memo.ReadInteger("Report", "Header.Section.0.LineCount", -1), 2);
    EXPECT_EQ(memo.ReadString("Report", "Header.Section.0.Line1", ""), "second");
    EXPECT_EQ(memo.ReadInteger("Report", "Footer.Section.2.AlignMent", -1), 1);
    EXPECT_EQ(memo.ReadInteger("Report", "Header.Section.1.AlignMent", -1), 2);
    PageHeaderFooter b;
    b.Footer.Blocks[0].Lines = QStringList{"stale"};
    b.LoadFromIni(&memo);
    EXPECT_EQ(b.Header.Blocks[0].Lines, a.Header.Blocks[0].Lines);
    EXPECT_EQ(b.Footer.Blocks[2].Lines, a.Footer.Blocks[2].Lines);
    EXPECT_TRUE(b.Footer.Blocks[0].Lines.isEmpty());
    EXPECT_EQ(b.Header.Blocks[1].Font.family(), "Courier New");
    EXPECT_EQ(b.Header.Blocks[1].Font.pointSize(), 14);
    // Missing LineCount: no lines; a null memo changes nothing.
    TIniMemo empty;
    empty.TextOnly = true;
    b.LoadFromIni(&empty);
    EXPECT_TRUE(b.Header.Blocks[0].Lines.isEmpty());
    b.Header.Blocks[0].Lines = QStringList{"kept"};
    b.LoadFromIni(nullptr);
    b.SaveToIni(nullptr);
    EXPECT_EQ(b.Header.Blocks[0].Lines, QStringList{"kept"});
}

// A report file's line counts are only text: a block never gets more lines than the
// section holds keys, whatever count it claims, and reading ends at once.
TEST(PageHeaderFooter, ClaimedLineCountsReadOnlyWhatTheFileHolds)
{
    const QString file = vesktest::newFile(QStringLiteral("counts.zvr"),
                                           "[Report]\r\nHeader.Section.0.LineCount=2147483647\r\n"
                                           "Header.Section.0.Line0=first\r\n"
                                           "Footer.Section.1.LineCount=1000000\r\n"
                                           "Footer.Section.2.LineCount=-3\r\n");
    TIniMemo memo(file);
    PageHeaderFooter hf;
    vesktest::CpuClock clock;
    clock.start();
    hf.LoadFromIni(&memo);
    EXPECT_LT(clock.elapsed(), 2000);
    EXPECT_LE(hf.Header.Blocks[0].Lines.size(), 4);
    EXPECT_EQ(hf.Header.Blocks[0].Lines.value(0), "first");
    EXPECT_LE(hf.Footer.Blocks[1].Lines.size(), 4);
    EXPECT_TRUE(hf.Footer.Blocks[2].Lines.isEmpty());
}

// A report file whose line counts are backed by very many filler keys (200,000 here) is
// read in one pass over its section: every block holds at most the lines a block holds,
// and the many single reads of the section (fonts, margins, flags) find their keys
// without searching the section each time.
TEST(PageHeaderFooter, LineCountsBackedByFillerKeysReadAtMostABlock)
{
    QByteArray text = "[Report]\r\nHeader.Section.1.LineCount=200000\r\nFooter.Section.0.LineCount=150\r\n"
                      "Header.Section.1.FontSize=14\r\n";
    text.reserve(200000 * 36);
    for (int i = 0; i < 200000; ++i)
        text += "Header.Section.1.Line" + QByteArray::number(i) + "=x\r\n";
    for (int i = 0; i < 150; ++i)
        text += "Footer.Section.0.Line" + QByteArray::number(i) + "=y\r\n";
    const QString file = vesktest::newFile(QStringLiteral("filler.zvr"), text);
    TIniMemo memo(file);
    PageHeaderFooter hf;
    vesktest::CpuClock clock;
    clock.start();
    hf.LoadFromIni(&memo);
    for (int i = 0; i < 2000; ++i)
        ASSERT_EQ(memo.ReadInteger("Report", "Header.Section.1.FontSize", 0), 14);
    EXPECT_EQ(memo.ReadString("Report", "header.section.1.line199999", QString()), "x");
    EXPECT_LT(clock.elapsed(), 3000);
    EXPECT_EQ(hf.Header.Blocks[1].Lines.size(), HeaderFooterBlock::MaxLines);
    EXPECT_EQ(hf.Footer.Blocks[0].Lines.size(), HeaderFooterBlock::MaxLines);
    EXPECT_EQ(hf.Footer.Blocks[0].Lines.value(99), "y");

    // The editor keeps as many lines as a block holds.
    HeaderFooter band(true);
    QPlainTextEdit editor;
    band.Blocks[0].Editor = &editor;
    QStringList many;
    for (int i = 0; i < 150; ++i)
        many << QString::number(i);
    editor.setPlainText(many.join(QLatin1Char('\n')));
    band.SaveEditors();
    EXPECT_EQ(band.Blocks[0].Lines, many.mid(0, HeaderFooterBlock::MaxLines));
}

TEST(PageHeaderFooter, EditorsCarryLinesAndFontBothWays)
{
    HeaderFooter band(false);
    QPlainTextEdit memo;
    band.Blocks[1].Editor = &memo;
    band.Blocks[1].Lines = QStringList{"one", "two"};
    band.LoadEditors();
    EXPECT_EQ(memo.toPlainText(), "one\ntwo");
    EXPECT_TRUE(memo.font().bold());
    memo.setPlainText(QStringLiteral("three"));
    QFont f = memo.font();
    f.setPointSize(16);
    memo.setFont(f);
    band.SaveEditors();
    EXPECT_EQ(band.Blocks[1].Lines, QStringList{"three"});
    EXPECT_EQ(band.Blocks[1].Font.pointSize(), 16);
}

TEST(Scalers, AsATable)
{
    vesktest::USFormatScope formats;
    EXPECT_EQ(ScalePercentText(96, 100, QStringLiteral(".75")), 72);
    EXPECT_EQ(ScalePercentText(96, 100, QStringLiteral(",75")), 72);
    EXPECT_EQ(ScalePercentText(96, 100, QStringLiteral("abc")), 0);
    EXPECT_EQ(ScalePercentText(96, 100, QStringLiteral("1.999")), 191);
    EXPECT_EQ(ScaleDouble(96, 150, 1.0), 144);
    EXPECT_EQ(ScaleDouble(1e300, 1e300, 1), 32767);
    EXPECT_EQ(ScaleExtended(600, 75, 0.5), 225);
    EXPECT_EQ(ScaleSimple(96, 0.999), 95);
    QFont ten(QStringLiteral("Arial"), 10);
    ScaleFont(ten, 50);
    EXPECT_EQ(ten.pointSize(), 5);
    QFont one(QStringLiteral("Arial"), 1);
    ScaleFont(one, 50);
    EXPECT_EQ(one.pointSize(), 1);
    QFont target(QStringLiteral("Times"), 20);
    QFont source(QStringLiteral("Arial"), 9);
    source.setItalic(true);
    CopyPrintFont(target, source);
    EXPECT_EQ(target.family(), "Arial");
    EXPECT_EQ(target.pointSize(), 9);
    EXPECT_TRUE(target.italic());
}

} // namespace
