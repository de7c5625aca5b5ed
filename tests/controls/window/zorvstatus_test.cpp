// The status bar: panels and their order, messages that do not fit, hints, modes and the
// progress bar that shows only for operations longer than half a second.
#include "controls/window/zorvstatus.h"
#include "platform/ui/screencursor.h"
#include "testenv.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QProgressBar>
#include <gtest/gtest.h>

namespace {
// Puts a bar into a shown window 600 pixels wide, a width from which the expected panel sizes are
// worked out. Mouse moves are sent straight to the bar, and the progress timer's tick is called
// directly, so no test depends on a real pointer or waits for time to pass. Messages, hovering and
// progress act on the same panels, so the order of calls within a test matters.
struct StatusFixture : ::testing::Test
{
    QWidget window;
    TZorvStatus* bar = nullptr;
    void SetUp() override
    {
        window.resize(600, 200);
        bar = new TZorvStatus(&window);
        window.show();
        bar->SetMessage(QString());
    }
    void Move(int x)
    {
        QMouseEvent e(QEvent::MouseMove, QPointF(x, 5), bar->mapToGlobal(QPointF(x, 5)), Qt::NoButton,
                      Qt::NoButton, Qt::NoModifier);
        // sendEvent delivers before it returns and does not take ownership, so the event may live
        // on the stack and its effect can be checked at once.
        QCoreApplication::sendEvent(bar, &e);
    }
};
} // namespace

TEST_F(StatusFixture, StandardPanelsAndAuxiliaryPanels)
{
    ASSERT_EQ(bar->PanelCount(), 4);
    EXPECT_EQ(bar->height(), 20);
    EXPECT_EQ(bar->Panel(1).Width, 155);
    EXPECT_EQ(bar->Panel(2).Width, 76);
    EXPECT_EQ(bar->Panel(2).Style, psOwnerDraw);
    const int grip = bar->Panel(3).Width;
    EXPECT_GT(grip, 0);
    EXPECT_LE(grip, 18);
    // The message panel takes what the others leave: 600 - 155 - 76 is 369, less the grip, so 351
    // for a grip of 18. The fixed width of 231 leaves the grip out.
    EXPECT_EQ(bar->Panel(0).Width, 600 - 155 - 76 - grip);
    EXPECT_EQ(bar->GetFixedPanelsWidth(), 155 + 76);

    bar->SetOptions(ShowAuxPanel1);
    ASSERT_EQ(bar->PanelCount(), 5);
    EXPECT_EQ(bar->GetPanel(0), 1);
    EXPECT_EQ(bar->Panel(1).Width, 30);
    EXPECT_EQ(bar->Panel(1).Alignment, taCenter);
    // The second auxiliary panel goes in front of the first, which moves from 1 to 2, and the
    // information panel ends at 3. Indexes must be asked for again after the options change.
    bar->SetOptions(ShowAuxPanel1 | ShowAuxPanel2);
    EXPECT_EQ(bar->GetPanel(1), 1);
    EXPECT_EQ(bar->GetPanel(0), 2);
    EXPECT_EQ(bar->GetInfoPanel(), 3);
    bar->SetOptions(TStatusFrameOptions());
    EXPECT_EQ(bar->PanelCount(), 4);
    EXPECT_EQ(bar->GetPanel(0), -1);

    bar->SetSizeGrip(false);
    bar->ResizePanels();
    // Without a size grip its panel still has an index, but no width.
    EXPECT_EQ(bar->Panel(bar->GetGripPanel()).Width, 0);
}

TEST_F(StatusFixture, LongMessagesUseTheWholeBar)
{
    bar->SetMessage(QStringLiteral("Ready"));
    EXPECT_FALSE(bar->SimplePanel());
    EXPECT_EQ(bar->Panel(0).Text, QStringLiteral("Ready"));
    const QString longText(120, QLatin1Char('W'));
    bar->SetMessage(longText);
    EXPECT_TRUE(bar->SimplePanel());
    EXPECT_EQ(bar->SimpleText(), longText);
    // Only the part before the carriage return is shown, and a message that fits brings the panels
    // back.
    bar->SetMessage(QStringLiteral("Short\rsecond part"));
    EXPECT_FALSE(bar->SimplePanel());
    EXPECT_EQ(bar->Panel(0).Text, QStringLiteral("Short"));
    // While the mouse rests on a panel, messages are not shown.
    bar->SetPanelHints({QStringLiteral("Message"), QStringLiteral("Records")});
    // Ten pixels past the message panel's right edge lies inside panel 1.
    Move(bar->Panel(0).Width + 10);
    EXPECT_EQ(bar->HoveredPanel(), 1);
    EXPECT_EQ(bar->toolTip(), QStringLiteral("Records"));
    bar->SetMessage(QStringLiteral("Ignored"));
    EXPECT_EQ(bar->Panel(0).Text, QStringLiteral("Short"));
    Move(590);
    EXPECT_EQ(bar->toolTip(), QString()); // hints exist, none for the grip panel
    // Without this event panel 1 or the grip would still count as hovered.
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(bar, &leave);
    EXPECT_EQ(bar->HoveredPanel(), -1);
    bar->SetInfoText(QStringLiteral("A much longer information text than the panel holds by default"));
    EXPECT_EQ(bar->Panel(1).Width, QFontMetrics(bar->font()).horizontalAdvance(bar->Panel(1).Text) + 10);
}

TEST_F(StatusFixture, ProgressShowsAfterHalfASecondAndStepsByFivePercent)
{
    // Five percent of 200 is 10, so 10 moves the bar, 11 and 13 are less than a step further and
    // leave it at 10, and 20 moves it again. The hourglass is there from the start, before the bar
    // is visible.
    bar->StartProgress(QStringLiteral("Reading..."), 200);
    EXPECT_EQ(ScreenCursor(), crHourGlass);
    QProgressBar* progress = bar->ProgressBar();
    ASSERT_NE(progress, nullptr);
    EXPECT_FALSE(progress->isVisible());
    bar->StepProgress(10);
    EXPECT_EQ(progress->value(), 10);
    bar->StepProgress(11);
    EXPECT_EQ(progress->value(), 10);
    bar->StepProgress(13);
    EXPECT_EQ(progress->value(), 10);
    bar->StepProgress(20);
    EXPECT_EQ(progress->value(), 20);
    bar->ProgressTimerTick();
    EXPECT_TRUE(progress->isVisible());
    EXPECT_EQ(bar->Panel(0).Text, QStringLiteral("Reading..."));
    // Ending hides the bar but must not delete it, since the same pointer is used again below.
    bar->EndProgress();
    EXPECT_FALSE(progress->isVisible());
    EXPECT_EQ(ScreenCursor(), crDefault);
    EXPECT_EQ(bar->Panel(0).Text, QString());

    // A progress that ends within half a second never shows the bar.
    bar->StartProgress(QStringLiteral("Reading..."), 10);
    bar->StepProgress(5);
    bar->EndProgress();
    EXPECT_FALSE(progress->isVisible());
}

TEST_F(StatusFixture, ModeNamesAndSimpleMode)
{
    EXPECT_EQ(StatusModeName(0), QStringLiteral("View"));
    EXPECT_EQ(StatusModeName(3), QStringLiteral("Working"));
    bar->SetMode(4);
    EXPECT_EQ(bar->Mode(), 4);
    // This text is short enough for the message panel; simple mode alone puts it across the bar.
    // Switching the mode off brings the panels back without a new message.
    bar->SetSimpleMode(true);
    bar->SetMessage(QStringLiteral("Menu hint"));
    EXPECT_TRUE(bar->SimplePanel());
    bar->SetSimpleMode(false);
    EXPECT_FALSE(bar->SimplePanel());
}
