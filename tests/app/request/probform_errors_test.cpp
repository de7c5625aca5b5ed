// The request window under the program's own application object, as the program runs it:
// a value the record refuses (a mistyped date) shows its message once, and the program goes
// on with the edit pending and the focus back in the field. The message box is a real one,
// so closing it gives the focus back to the window as the window system does.
#include "tests/app/request/requestwindowfixture.h"
#include "app/request/probform.h"
#include "app/startup/loginform.h"
#include "app/startup/programhost.h"
#include "services/workdata.h"

#include "controls/data/veskdbedit.h"
#include "controls/data/zorvformpanel.h"
#include "data/filter/filtertable.h"
#include "data/schema/schemanames.h"
#include "data/shell/appglobals.h"
#include "data/shell/shellservices.h"
#include "platform/core/datetime.h"
#include "platform/core/exception.h"
#include "platform/core/formatting.h"
#include "platform/core/registry.h"
#include "platform/db/database.h"
#include "platform/db/field.h"
#include "platform/db/query.h"
#include "platform/db/table.h"
#include "platform/ui/application.h"
#include "platform/ui/dialogseam.h"
#include "services/formdefs.h"
#include "pictures.h"
#include "testenv.h"
#include "valuescope.h"
#include "testprogramhost.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <memory>

namespace {

class RequestErrorsTest : public vesktest::RequestWindowFixture
{
protected:
    bool Login()
    {
        {
            TTable log;
            log.SetDatabaseName(Database());
            log.SetTableName(tnLog);
            log.Database()->Execute(QStringLiteral("INSERT INTO %1 (%2, %3) VALUES (1, 'Printer jams')").arg(tnLog, fn_ID, fn_Title));
        }
        return RequestWindowFixture::Login();
    }
};

// Waits until Condition holds (events run meanwhile); false when it did not in time.
template <typename Condition>
bool WaitFor(Condition condition, int ms = 5000)
{
    QDeadlineTimer deadline(ms);
    while (!condition() && !deadline.hasExpired())
        QTest::qWait(20);
    return condition();
}

// Closes every modal box that comes up, keeping its texts, and then gives the activation
// back to Window as a window manager does (the offscreen platform activates nothing by
// itself): the window system's activation runs outside any event's delivery.
class BoxCloser : public QObject
{
public:
    QStringList Texts;
    explicit BoxCloser(QWidget* Window)
    {
        m_timer.setInterval(50);
        connect(&m_timer, &QTimer::timeout, this, [this, Window] {
            auto* box = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (!box || !box->isVisible())
                return;
            QStringList texts;
            for (QLabel* label : box->findChildren<QLabel*>())
                if (!label->text().isEmpty())
                    texts << label->text();
            Texts << texts.join(QLatin1Char(' '));
            box->reject();
            QTimer::singleShot(0, Window, [Window] { Window->activateWindow(); });
        });
        m_timer.start();
    }

private:
    QTimer m_timer;
};

} // namespace

TEST_F(RequestErrorsTest, MistypedDateIsShownOnceAndTheEditStaysPending)
{
    ASSERT_TRUE(Login());
    // The program's own handler: the start-up host's message box, shown for real.
    vesktest::TestProgramHost hook;
    hook.OnException = [this](const Exception& e) { host->ApplicationException(e); };
    TDialogSeam::SetRealDialogsWhenHeadless(true);
    vesktest::ValueScope finished(StartupValues.StartupFinished, true);
    ShowWorkRequest(nullptr, "1", true);
    TProbForm* form = ProbForm;
    ASSERT_NE(form, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowActive(form));
    auto* date = qobject_cast<TVeskDBEdit*>(form->FormPanel->FindFieldControl(fn_Nxt_Action));
    ASSERT_NE(date, nullptr);

    for (const QString typed : {QStringLiteral("31/02/2026"), QStringLiteral("abc")}) {
        SCOPED_TRACE(typed.toStdString());
        BoxCloser closer(form);
        date->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(WaitFor([&] { return date->hasFocus(); }));
        date->selectAll();
        QTest::keyClicks(date, typed);
        EXPECT_EQ(form->TabLog->State(), dsEdit);
        QTest::keyClick(date, Qt::Key_Tab);
        // The box comes and goes; the window is active again with the field in focus.
        EXPECT_TRUE(WaitFor([&] { return !closer.Texts.isEmpty() && form->isActiveWindow() && date->hasFocus(); }));
        QTest::qWait(300);
        EXPECT_EQ(closer.Texts.size(), 1) << closer.Texts.join(" | ").toStdString();
        EXPECT_TRUE(closer.Texts.value(0).contains(QStringLiteral("'%1' is not a valid").arg(typed)))
            << closer.Texts.join(" | ").toStdString();
        EXPECT_TRUE(date->hasFocus());
        EXPECT_EQ(date->text(), typed);
        EXPECT_EQ(form->TabLog->State(), dsEdit);
        EXPECT_FALSE(host->Stopped());
    }

    // Put right, the date is taken and saved.
    BoxCloser closer(form);
    date->selectAll();
    const QString good = DateToStr(EncodeDate(2026, 2, 27));
    QTest::keyClicks(date, good);
    QTest::keyClick(date, Qt::Key_Tab);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F2);
    QTest::qWait(100);
    EXPECT_TRUE(closer.Texts.isEmpty()) << closer.Texts.join(" | ").toStdString();
    EXPECT_EQ(form->TabLog->State(), dsBrowse);
    TQuery q;
    q.SetDatabaseName(Database());
    q.SQL() = QStringList{QStringLiteral("SELECT %1 FROM %2 WHERE %3 = 1").arg(fn_Nxt_Action, tnLog, fn_ID)};
    q.Open();
    EXPECT_EQ(QDateFromDateTime(q.Fields(0)->AsDateTime()), QDate(2026, 2, 27));
}

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    vesktest::initTestEnvironment();
    int rc = 0;
    {
        TVeskApplication app(argc, argv);
        QCoreApplication::setOrganizationName(QStringLiteral("Zorvane"));
        QCoreApplication::setApplicationName(QStringLiteral("VeskTest"));
        ::testing::InitGoogleTest(&argc, argv);
        rc = vesktest::runAllTests();
    }
    vesktest::cleanupTestEnvironment();
    return rc;
}
