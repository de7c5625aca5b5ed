// A request to end the program from outside (SIGTERM) waits for the work in hand: the
// running work ends first, then the event loop, and a loop started on the way out ends too.
#include "platform/ui/terminatesignal.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>

#include <csignal>

TEST(TerminateSignal, EndsTheLoopsOnceTheWorkInHandIsDone)
{
    EndOnTerminateSignals();
    EXPECT_FALSE(TerminateRequested());
    bool workDone = false;
    QTimer::singleShot(0, [&] {
        // A save running when the signal comes: it is not cut short.
        std::raise(SIGTERM);
        QThread::msleep(100);
        QApplication::processEvents();
        QThread::msleep(100);
        workDone = true;
    });
    // A guard: the loop would otherwise run until the test's time-out.
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] { QApplication::exit(7); });
    guard.start(10000);
    EXPECT_EQ(QApplication::exec(), 0);
    EXPECT_TRUE(workDone);
    EXPECT_TRUE(TerminateRequested());

    // A box shown on the way out does not wait for an answer nobody gives.
    QElapsedTimer clock;
    clock.start();
    QEventLoop box;
    QTimer::singleShot(10000, &box, [&] { box.exit(7); });
    EXPECT_EQ(box.exec(), 0);
    EXPECT_LT(clock.elapsed(), 5000);
}
