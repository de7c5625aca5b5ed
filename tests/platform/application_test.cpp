// The program's application object: an exception raised by an event handler never leaves
// Qt's event dispatch. This program runs on TVeskApplication itself, so it has its own main.
#include "platform/core/exception.h"
#include "platform/ui/application.h"
#include "testenv.h"
#include "valuescope.h"
#include "testprogramhost.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <stdexcept>
#include <utility>
#include <gtest/gtest.h>

namespace {
class Thrower : public QObject
{
public:
    int handled = 0;
    bool silent = false;
    bool event(QEvent* e) override
    {
        if (e->type() == QEvent::User) {
            ++handled;
            if (silent)
                Abort();
            throw Exception(QStringLiteral("Cannot save the record"));
        }
        return QObject::event(e);
    }
};
} // namespace

TEST(VeskApplication, ExceptionsFromHandlersGoToTheProgramWideHandler)
{
    QStringList seen;
    vesktest::TestProgramHost hook;
    hook.OnException = [&](const Exception& e) { seen.append(e.Message()); };
    Thrower receiver;
    QEvent e(QEvent::User);
    QCoreApplication::sendEvent(&receiver, &e);
    EXPECT_EQ(seen, QStringList{QStringLiteral("Cannot save the record")});
    receiver.silent = true;
    QCoreApplication::sendEvent(&receiver, &e);
    EXPECT_EQ(seen.size(), 1);
    // Posted events and timers run through the same guard.
    receiver.silent = false;
    QCoreApplication::postEvent(&receiver, new QEvent(QEvent::User));
    QTimer::singleShot(0, [] { throw Exception(QStringLiteral("From a timer")); });
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(receiver.handled, 3);
    EXPECT_EQ(seen, (QStringList{QStringLiteral("Cannot save the record"), QStringLiteral("Cannot save the record"),
                                 QStringLiteral("From a timer")}));
}

// Every road by which Qt runs the program's code, each raising once: the error reaches the
// program-wide handler, the program goes on, and what the window holds is still there.
TEST(VeskApplication, EveryRoadOutOfAHandlerEndsAtTheProgramWideHandler)
{
    QStringList seen;
    vesktest::TestProgramHost hook;
    hook.OnException = [&](const Exception& e) { seen.append(e.Message()); };
    QWidget window;
    window.setWindowTitle(QStringLiteral("Roads"));
    auto* edit = new QLineEdit(&window);
    auto* button = new QPushButton(QStringLiteral("Save"), &window);
    edit->setGeometry(10, 10, 200, 24);
    button->setGeometry(10, 40, 100, 24);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    edit->setText(QStringLiteral("kept while the errors pass"));

    // A direct slot of a signal emitted inside an event handler (a click).
    QObject::connect(button, &QPushButton::clicked, [] { throw Exception(QStringLiteral("direct slot")); });
    QTest::mouseClick(button, Qt::LeftButton);
    // A queued slot, and a standard exception that is not the system's own.
    QMetaObject::invokeMethod(&window, [] { throw Exception(QStringLiteral("queued slot")); }, Qt::QueuedConnection);
    QMetaObject::invokeMethod(&window, [] { throw std::runtime_error("vector index out of range"); },
                              Qt::QueuedConnection);
    QCoreApplication::processEvents();

    // A slot of a signal that Qt emits while it handles the window system's activation of
    // a window, outside any event's delivery: guarded by GuardedSlot.
    QWidget other;
    other.setWindowTitle(QStringLiteral("Other"));
    other.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&other));
    int activations = 0;
    const auto connection = QObject::connect(
        qApp, &QGuiApplication::focusWindowChanged, &window, GuardedSlot([&](QWindow* now) {
            if (now == window.windowHandle()) {
                ++activations;
                throw Exception(QStringLiteral("window activated"));
            }
        }));
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    QObject::disconnect(connection);
    EXPECT_EQ(activations, 1);

    EXPECT_EQ(seen, (QStringList{QStringLiteral("direct slot"), QStringLiteral("queued slot"),
                                 QStringLiteral("vector index out of range"), QStringLiteral("window activated")}));
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(edit->text(), QStringLiteral("kept while the errors pass"));
}

// What still gets out of the event loop (a slot Qt ran with no guard around it) is shown,
// and the loop runs on until it is asked to end.
TEST(VeskApplication, TheEventLoopGoesOnAfterAnErrorLeftIt)
{
    QStringList seen;
    vesktest::TestProgramHost hook;
    hook.OnException = [&](const Exception& e) { seen.append(e.Message()); };
    QWidget first;
    QWidget second;
    for (QWidget* w : {&first, &second}) {
        w->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
    }
    second.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&second));
    bool raised = false;
    const auto connection = QObject::connect(qApp, &QGuiApplication::focusWindowChanged, &first, [&](QWindow* now) {
        if (now == first.windowHandle() && !std::exchange(raised, true))
            throw Exception(QStringLiteral("left the loop"));
    });
    QTimer::singleShot(0, &first, [&] { first.activateWindow(); });
    QTimer::singleShot(500, qApp, [] { QCoreApplication::exit(7); });
    EXPECT_EQ(RunEventLoop(), 7);
    QObject::disconnect(connection);
    EXPECT_TRUE(raised);
    EXPECT_EQ(seen, QStringList{QStringLiteral("left the loop")});
}

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    vesktest::initTestEnvironment();
    int rc = 0;
    {
        TVeskApplication app(argc, argv);
        ::testing::InitGoogleTest(&argc, argv);
        rc = vesktest::runAllTests();
    }
    vesktest::cleanupTestEnvironment();
    return rc;
}
