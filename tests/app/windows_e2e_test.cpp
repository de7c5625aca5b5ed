// Windows on a 1280x1024 desktop, where only the window manager shows where a window stands:
// the chart window opened from the main window's Tools > Chart stands inside the screen,
// and the request window comes back in the next session at the place and in the size it
// was left, its height too. Run again with QT_SCALE_FACTOR=1.5 for the 150 % pictures.
#include "leavevesk.h"

#include "desktop.h"
#include "testenv.h"

#include <QElapsedTimer>
#include <QTest>
#include <gtest/gtest.h>

namespace {

QString Scale()
{
    return qEnvironmentVariableIsSet("QT_SCALE_FACTOR") ? QStringLiteral("150") : QStringLiteral("100");
}

// The first request opened from the list (Open Work Request, Ctrl+W); its window id.
QString OpenFirstRequest(vesktest::Desktop& desktop, const QString& main)
{
    return desktop.KeyForWindow(main, {"ctrl+w"}, "^Work Request [0-9]+$");
}

} // namespace

TEST(WindowsEndToEnd, TheChartStandsOnTheScreenAndTheRequestWindowKeepsItsSize)
{
    const QString server = vesktest::newTempDir("windows") + "/server";
    MakeRequestServer(server, 30, true);
    vesktest::Desktop desktop;
    QProcess* vesk = nullptr;
    QString main;
    ASSERT_NO_FATAL_FAILURE(StartAsAdmin(desktop, server, vesk, main));
    const QRect screen(0, 0, 1280, 1024);

    // Tools > Chart: the whole window, its frame's title bar as well, is on the screen.
    const QString chart = desktop.MenuForWindow(main, "alt+t", "t", "Chart$");
    ASSERT_FALSE(chart.isEmpty()) << desktop.Error().toStdString() << vesk->readAllStandardError().toStdString();
    QTest::qWait(1500);
    desktop.Grab("desktop-windows-chart-" + Scale() + ".png");
    const QRect place = desktop.WindowGeometry(chart);
    ASSERT_FALSE(place.isEmpty());
    EXPECT_TRUE(screen.contains(place)) << place.x() << "," << place.y() << " " << place.width() << "x"
                                        << place.height();
    EXPECT_GE(place.top(), 10) << "the frame's title bar stands above the window";
    ASSERT_TRUE(desktop.Keys(chart, {"alt+F4"}));
    // A question about saving the chart, when one comes, is answered No.
    QElapsedTimer closing;
    closing.start();
    while (desktop.Shown(chart) && closing.elapsed() < 30000) {
        const QString ask = desktop.WaitForWindowOf(vesk->processId(), "^Confirm", 300);
        if (!ask.isEmpty()) {
            ASSERT_TRUE(desktop.KeyToClose(ask, {"n"})) << desktop.Error().toStdString();
        }
    }
    ASSERT_TRUE(desktop.WaitForWindowGone("Chart$")) << desktop.Error().toStdString();

    // The request window made shorter and wider than it opens, moved, then closed (at
    // 150 % it came back taller).
    QString request = OpenFirstRequest(desktop, main);
    ASSERT_FALSE(request.isEmpty()) << desktop.Error().toStdString() << vesk->readAllStandardError().toStdString();
    const QSize wanted(820, 760);
    ASSERT_TRUE(desktop.XDoTool({"windowsize", "--sync", request, QString::number(wanted.width()),
                                 QString::number(wanted.height())}));
    ASSERT_TRUE(desktop.XDoTool({"windowmove", "--sync", request, "60", "80"}));
    QTest::qWait(500);
    const QRect left = desktop.WindowGeometry(request);
    ASSERT_EQ(left.size(), wanted);
    desktop.Grab("desktop-windows-request-left-" + Scale() + ".png");
    ASSERT_TRUE(desktop.KeyToClose(request, {"alt+F4"})) << desktop.Error().toStdString();
    ASSERT_TRUE(desktop.WaitForWindowGone("^Work Request [0-9]+$")) << desktop.Error().toStdString();
    ASSERT_NO_FATAL_FAILURE(ExitVesk(desktop, *vesk, main, "desktop-windows-stuck.png"));

    // The next session shows the request window where and as large as it was left.
    ASSERT_NO_FATAL_FAILURE(StartAsAdmin(desktop, server, vesk, main));
    request = OpenFirstRequest(desktop, main);
    ASSERT_FALSE(request.isEmpty()) << desktop.Error().toStdString() << vesk->readAllStandardError().toStdString();
    QTest::qWait(1000);
    desktop.Grab("desktop-windows-request-again-" + Scale() + ".png");
    const QRect again = desktop.WindowGeometry(request);
    EXPECT_EQ(again.size(), left.size()) << again.width() << "x" << again.height();
    // A pixel's rounding at 150 % aside.
    EXPECT_LE((again.topLeft() - left.topLeft()).manhattanLength(), 1) << again.x() << "," << again.y();
    ASSERT_TRUE(desktop.KeyToClose(request, {"alt+F4"})) << desktop.Error().toStdString();
    ASSERT_TRUE(desktop.WaitForWindowGone("^Work Request [0-9]+$")) << desktop.Error().toStdString();
    ASSERT_NO_FATAL_FAILURE(ExitVesk(desktop, *vesk, main, "desktop-windows-stuck2.png"));
}
