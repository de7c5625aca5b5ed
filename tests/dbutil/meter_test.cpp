// The meter's arithmetic and its bar counted in a grab; the verify and rebuild status
// windows fed while open and ignoring updates while closed; pictures of the kinds.
#include "dbutil/formrebuildstatus.h"
#include "dbutil/formverifystatus.h"
#include "dbutil/meter.h"
#include "dbutil/statusdialogs.h"
#include "pictures.h"

#include <QApplication>
#include <QLabel>
#include <QPainter>
#include <gtest/gtest.h>

namespace {
// Used only in the names of the saved pictures, so that a run with QT_SCALE_FACTOR set does not
// overwrite those of a plain run. The value of the variable is not read: whatever it holds, the
// name says 150.
QString Scale()
{
    return qEnvironmentVariableIsSet("QT_SCALE_FACTOR") ? QStringLiteral("150") : QStringLiteral("100");
}

// Compares the low 24 bits alone, so the alpha byte of the image or of the colour never decides a
// match.
int CountColour(const QImage& image, QRgb colour)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            n += (image.pixel(x, y) & 0xFFFFFF) == (colour & 0xFFFFFF);
    return n;
}
} // namespace

TEST(Meter, PercentageClampingAndEqualBounds)
{
    struct Case { int min, max, progress, shown, percent; };
    // Columns are the bounds, the progress set, the progress read back and the percentage.
    // Percentages are rounded, not cut: 2 of 3 gives 67, and 1 of 200 (0.5) gives 1. Equal bounds
    // give 0 % instead of a division by zero, and 80 in 50..50 still reads back as 50.
    const Case cases[] = {
        {0, 100, 45, 45, 45},   {0, 100, -5, 0, 0},     {0, 100, 250, 100, 100}, {10, 20, 15, 15, 50},
        {0, 3, 1, 1, 33},       {0, 3, 2, 2, 67},       {50, 50, 50, 50, 0},     {50, 50, 80, 50, 0},
        {-100, 100, 0, 0, 50},  {0, 200, 1, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.min << ".." << c.max << " at " << c.progress);
        TMeter meter;
        meter.SetMaxValue(c.max);
        meter.SetMinValue(c.min);
        // Set after both bounds, so that the clamping is against this case's range.
        meter.SetProgress(c.progress);
        EXPECT_EQ(meter.Progress(), c.shown);
        EXPECT_EQ(meter.PercentDone(), c.percent);
    }
    // 45 % of 241 is 108.45, which becomes 108 whole pixels.
    EXPECT_EQ(TMeter::BarLength(241, 45), 108);
    EXPECT_EQ(TMeter::BarLength(241, 100), 241);
    EXPECT_EQ(TMeter::BarLength(241, 0), 0);
}

TEST(Meter, BarPixelsAndRepaintsOnlyWhenThePercentageChanges)
{
    TMeter meter;
    meter.resize(243, 14);
    // The colour value has blue in its high byte, the reverse of QRgb, which is why the pixels are
    // counted as qRgb(0, 0, 255).
    meter.SetForeColor(0xFF0000); // blue
    meter.SetBackColor(clWhite);
    // Text would change pixels of both colours and upset the exact counts below.
    meter.SetShowText(false);
    // With 1000 steps a change of progress can be smaller than one percent, which the repaint
    // checks need.
    meter.SetMaxValue(1000);
    for (int progress : {0, 450, 1000}) {
        meter.SetProgress(progress);
        // Rendered at one device pixel per pixel, whatever the screen's scale.
        QImage image(meter.size(), QImage::Format_RGB32);
        meter.render(&image);
        const QRect area = meter.DrawingArea();
        EXPECT_EQ(area, QRect(1, 1, 241, 12));
        // At 450 the bar is 108 wide: 108 * 12 = 1296 blue pixels and 133 * 12 = 1596 white ones.
        // The counts cover the whole image, so the one-pixel border may hold neither colour.
        const int bar = TMeter::BarLength(area.width(), meter.PercentDone());
        EXPECT_EQ(CountColour(image, qRgb(0, 0, 255)), bar * area.height()) << progress;
        EXPECT_EQ(CountColour(image, qRgb(255, 255, 255)), (area.width() - bar) * area.height()) << progress;
    }
    meter.show();
    QApplication::processEvents();
    // The baseline is taken once the events of showing the window are handled, so its first
    // painting is not counted.
    const int painted = meter.PaintCount();
    meter.SetProgress(1);
    meter.SetProgress(2); // 0.2 %: still 0 %, no painting
    QApplication::processEvents();
    EXPECT_EQ(meter.PaintCount(), painted + 1); // 1000 -> 1 changed the percentage once
    meter.SetProgress(3);
    QApplication::processEvents();
    EXPECT_EQ(meter.PaintCount(), painted + 1);

    // The text, exclusive-or'd, shows on both the bar and the background.
    meter.SetShowText(true);
    // Half way, the bar ends at pixel 120 of 241, so that the text lies across its end.
    meter.SetProgress(500);
    QImage withText(meter.size(), QImage::Format_RGB32);
    meter.render(&withText);
    // White exclusive-or'd with blue gives yellow, and with white gives black.
    EXPECT_GT(CountColour(withText, qRgb(255, 255, 0)), 0) << "white over blue";
    EXPECT_GT(CountColour(withText, qRgb(0, 0, 0)), 0) << "white over white";
}

TEST(Meter, KindsPictured)
{
    QImage sheet(5 * 110, 3 * 110, QImage::Format_RGB32);
    sheet.fill(Qt::lightGray);
    QPainter painter(&sheet);
    const TMeterKind kinds[] = {gkText, gkHorizontalBar, gkVerticalBar, gkPie, gkNeedle};
    const int values[] = {0, 45, 100};
    for (int k = 0; k < 5; ++k)
        for (int v = 0; v < 3; ++v) {
            TMeter meter;
            meter.SetKind(kinds[k]);
            meter.SetForeColor(0xFF0000);
            meter.SetProgress(values[v]);
            const QImage image = meter.grab().toImage();
            // One column for each kind and one row for each value, in cells of 110 with a margin
            // of 5: the needle at 100 lands at (445, 225).
            painter.drawImage(k * 110 + 5, v * 110 + 5, image.scaled(100, 100));
            // Loose limits instead of exact counts, since a grab has more pixels on a scaled
            // screen.
            if (kinds[k] == gkPie && values[v] == 0) {
                EXPECT_LT(CountColour(image, qRgb(0, 0, 255)), 200) << "no slice at 0 %";
            }
            if (kinds[k] == gkPie && values[v] == 100) {
                EXPECT_GT(CountColour(image, qRgb(0, 0, 255)), 2000) << "a full pie";
            }
        }
    painter.end();
    vesktest::KeepPicture(sheet, QStringLiteral("meter-kinds-0-45-100-") + Scale() + QStringLiteral(".png"));
}

TEST(StatusWindows, UpdatesReachAnOpenWindowAndAreIgnoredWhenClosed)
{
    TVerifyDlg verify;
    TRebuildDlg rebuild;
    // Closed: nothing happens, nothing is created.
    verify.ReportProgress(50, QStringLiteral("x"), 2, 0, 0);
    verify.SetStatusText(QStringLiteral("x"));
    rebuild.ReportProgress(50, QString());
    rebuild.ReportProgress(-1, QStringLiteral("x"));
    EXPECT_EQ(TVerifyDlg::Window(), nullptr);
    EXPECT_EQ(TRebuildDlg::Window(), nullptr);

    verify.Open();
    ASSERT_NE(TVerifyDlg::Window(), nullptr);
    TFormVerifyStatus* window = TVerifyDlg::Window();
    EXPECT_EQ(window->windowTitle(), QStringLiteral("TUtility Verify"));
    EXPECT_EQ(window->size(), QSize(347, 225));
    EXPECT_EQ(window->PhaseMeter(4)->geometry(), QRect(91, 150, 243, 14));
    // A different value for each phase, 100 down to 50, shows that a report reaches its own meter:
    // phase 2 gets 80.
    for (int phase = 0; phase <= 5; ++phase)
        verify.ReportProgress(100 - phase * 10, QString(), phase, 0, 0);
    verify.ReportProgress(45, QString(), 6, 2, 3);
    // The zero counts of this report leave the 2 and 3 of phase 6 standing, as the checks below
    // require.
    verify.ReportProgress(0, QStringLiteral("VERIFYING TABLE            : LOG"), 7, 0, 0);
    EXPECT_EQ(window->PhaseMeter(2)->Progress(), 80);
    EXPECT_EQ(window->PhaseMeter(6)->Progress(), 45);
    EXPECT_EQ(window->LabelZeroOf->text(), QStringLiteral("2"));
    EXPECT_EQ(window->LabelOfZero->text(), QStringLiteral("3"));
    EXPECT_EQ(window->LabelStatus->text(), QStringLiteral("VERIFYING TABLE            : LOG"));
    QApplication::processEvents();
    vesktest::KeepPicture(window->grab().toImage(), QStringLiteral("verify-status-midrun-") + Scale() + QStringLiteral(".png"));

    rebuild.Open();
    TFormRebuildStatus* rebuilding = TRebuildDlg::Window();
    ASSERT_NE(rebuilding, nullptr);
    EXPECT_EQ(rebuilding->size(), QSize(338, 69));
    EXPECT_EQ(rebuilding->Meter->geometry(), QRect(77, 8, 243, 15));
    // A progress of -1 carries text for the label; with 60, further down, the meter moves, the
    // text passed is dropped and the label is emptied.
    rebuild.ReportProgress(-1, QStringLiteral("Packed 120 of 400"));
    EXPECT_EQ(rebuilding->LabelNumPacked->text(), QStringLiteral("Packed 120 of 400"));
    QApplication::processEvents();
    vesktest::KeepPicture(rebuilding->grab().toImage(), QStringLiteral("rebuild-status-midrun-") + Scale() + QStringLiteral(".png"));
    rebuild.ReportProgress(60, QStringLiteral("ignored"));
    EXPECT_EQ(rebuilding->Meter->Progress(), 60);
    EXPECT_TRUE(rebuilding->LabelNumPacked->text().isEmpty());

    verify.Close();
    rebuild.Close();
    EXPECT_EQ(TVerifyDlg::Window(), nullptr);
    EXPECT_EQ(TRebuildDlg::Window(), nullptr);
    // No check follows: it is enough that these calls return with both windows gone.
    verify.SetMeter(1, 10);
    rebuild.SetMeter(10);
}
