// The program's application object: an exception raised by an event handler never leaves
// Qt's event dispatch. This program runs on TVeskApplication itself, so it has its own main.
#include "platform/core/exception.h"
#include "platform/ui/application.h"
#include "testenv.h"
#include "valuescope.h"

#include <QTimer>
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
    vesktest::ValueScope hook(ApplicationExceptionHook,
                              [&](const Exception& e) { seen.append(e.Message()); });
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

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    vesktest::initTestEnvironment();
    int rc = 0;
    {
        TVeskApplication app(argc, argv);
        ::testing::InitGoogleTest(&argc, argv);
        rc = RUN_ALL_TESTS();
    }
    vesktest::cleanupTestEnvironment();
    return rc;
}
