// A new team's mail and shutdown on a real desktop, through the windows only. The real
// program starts with empty folders and makes its embedded server directory; ADMIN logs
// in, registers himself in People with his e-mail address, sets SMTP notifications to a
// mail server on loopback in Tools > Options (" Mail Settings"), makes a notification rule
// with the template the window offers (" Notices", New) and saves a request: the server
// receives the message from ADMIN's stored address with the request merged into the
// shipped template. Then the utility, started as its desktop entry starts it (no server
// directory named), finds the same server directory, names ADMIN among the connected
// users and applies a manual shutdown; the program shows "System Shutdown", nobody answers
// it, and the program ends at its next check anyway, its unsaved new request not saved.
// Every window passed is grabbed.
#include "data/inimemo.h"
#include "data/schema/schemanames.h"
#include "platform/db/query.h"

#include "desktop.h"
#include "leavevesk.h"
#include "testenv.h"
#include "tests/mail/peers.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTest>
#include <QThread>
#include <gtest/gtest.h>

namespace {

class TTeam
{
public:
    explicit TTeam(vesktest::Desktop& Desktop) : D(Desktop) {}

    vesktest::Desktop& D;
    QProcess* Vesk = nullptr;
    QString Main;
    QString Server;

    QString Database() const { return Server + QStringLiteral("/Database"); }

    QVariant Value(const QString& Sql) const
    {
        TQuery q;
        q.SetDatabaseName(Database());
        q.SQL() = QStringList{Sql};
        q.Open();
        return q.Eof() ? QVariant() : q.Fields(0)->Value();
    }
    bool WaitForValue(const QString& Sql, const QString& Expected, int TimeoutMs = 30000) const
    {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < TimeoutMs) {
            if (Value(Sql).toString() == Expected)
                return true;
            QThread::msleep(100);
        }
        return false;
    }

    void Shot(const QString& Step) { D.Grab(QStringLiteral("teammail-") + Step + QStringLiteral("-100.png")); }
    std::string Why() { return D.Error().toStdString() + (Vesk ? Vesk->readAllStandardError().toStdString() : std::string()); }
    QString Find(const QString& Title, int TimeoutMs) { return D.WaitForWindowOf(Vesk->processId(), Title, TimeoutMs); }
    QString Wait(const QString& Title, int TimeoutMs = 60000)
    {
        const QString id = Find(Title, TimeoutMs);
        if (id.isEmpty())
            D.WaitForWindow(Title, 0);
        EXPECT_FALSE(id.isEmpty()) << "waiting for " << Title.toStdString() << ": " << Why();
        return id;
    }
    bool Keys(const QString& Window, const QStringList& Keys, int DelayMs = 80) { return D.Keys(Window, Keys, DelayMs); }
    bool Type(const QString& Text) { return D.XDoTool({"type", "--delay", "30", Text}); }

    // A key that opens a window, sent again when the window did not come.
    QString KeyForWindow(const QString& Window, const QStringList& Keys, const QString& Title, int Tries = 3)
    {
        const QString id = D.KeyForWindow(Window, Keys, Title, Vesk->processId(), Tries);
        if (!id.isEmpty())
            return id;
        ADD_FAILURE() << "no window " << Title.toStdString() << " after " << Keys.join(' ').toStdString() << ": " << Why();
        return QString();
    }

    // Admin > People: the Admin menu shares its letter with Tabs, so Help is opened by its
    // letter and Admin is two menus to its left.
    QString PeopleWindow()
    {
        const QString id = D.MenuForWindow(Main, "alt+h", {"Left", "Left", "Return"}, "^People Table$", Vesk->processId());
        if (id.isEmpty())
            ADD_FAILURE() << "Admin menu gave no People window: " << Why();
        return id;
    }

    // Clicks the category of that row in the Options dialog's list (rows of 33 pixels).
    bool Category(const QString& Window, int Row)
    {
        return D.XDoTool({"mousemove", "--window", Window, "40", QString::number(12 + 33 * Row + 16)})
               && D.Click();
    }
};

} // namespace

TEST(TeamMailEndToEnd, NotificationReachesTheServerAndAShutdownEndsAnUnansweredDesktop)
{
    vesktest::Desktop desktop;
    ASSERT_TRUE(desktop.Ok()) << desktop.Error().toStdString();
    const QString sinkDir = vesktest::newTempDir("teamsink");
    mailtest::Peer sink{"smtp_sink.py", {sinkDir, "--lifetime", "600"}};
    TTeam team(desktop);
    team.Server = desktop.Home() + "/.local/share/Vesk/Server";
    BuildSchemaNames();

    // ---- First start: the embedded server directory is made; ADMIN logs in with OK.
    team.Vesk = &desktop.Start(vesktest::binDir() + "/Vesk", {});
    ASSERT_EQ(team.Vesk->state(), QProcess::Running) << team.Vesk->errorString().toStdString();
    ASSERT_NO_FATAL_FAILURE(LogInAsAdmin(desktop, *team.Vesk, team.Main));
    ASSERT_TRUE(QFileInfo(team.Database()).isDir());
    if (const QString welcome = team.Find("Zorvane Vesk Welcome!", 20000); !welcome.isEmpty()) {
        ASSERT_TRUE(desktop.KeyToClose(welcome, {"alt+F4"})) << team.Why();
    }

    // ---- People: ADMIN registers himself with his address; Insert, the ID, the names,
    // the address, F2.
    {
        const QString people = team.PeopleWindow();
        ASSERT_FALSE(people.isEmpty());
        ASSERT_TRUE(team.Keys(people, {"Insert"}));
        QTest::qWait(300);
        ASSERT_TRUE(team.Type("ADMIN"));
        ASSERT_TRUE(team.Keys(people, {"Tab"}));
        ASSERT_TRUE(team.Type("Ann"));
        ASSERT_TRUE(team.Keys(people, {"Tab", "Tab"}));
        ASSERT_TRUE(team.Type("Admin"));
        // Past the full name, the title, the web access box and the department to the address.
        ASSERT_TRUE(team.Keys(people, {"Tab", "Tab", "Tab", "Tab", "Tab"}));
        ASSERT_TRUE(team.Type("ann.admin@example.org"));
        team.Shot("people");
        ASSERT_TRUE(team.Keys(people, {"F2"}));
        // The program may say what it does about the built-in ADMIN's access, before the row
        // is stored, after however long the machine takes.
        const QString stored = QStringLiteral("SELECT %1 FROM %2 WHERE %3 = 'ADMIN'").arg(fn_Email, tnPeople, fnPerson_);
        QElapsedTimer saving;
        saving.start();
        while (!team.WaitForValue(stored, "ann.admin@example.org", 300) && saving.elapsed() < 30000) {
            if (const QString box = team.Find("^Repairing Admin Access$", 0); !box.isEmpty()) {
                team.Shot("people-adminaccess");
                ASSERT_TRUE(desktop.KeyToClose(box, {"Return"})) << team.Why();
            }
        }
        ASSERT_EQ(team.Value(stored).toString(), "ann.admin@example.org") << team.Why();
        team.Shot("people-saved");
        ASSERT_TRUE(desktop.KeyToClose(people, {"alt+F4"})) << team.Why();
        ASSERT_TRUE(desktop.WaitForWindowGone("^People Table$")) << team.Why();
    }

    // ---- Tools > Options: SMTP notifications to the loopback server, and one rule.
    {
        const QString options = desktop.MenuForWindow(team.Main, "alt+t", "o", "^Options - ", team.Vesk->processId());
        ASSERT_FALSE(options.isEmpty()) << team.Why();
        ASSERT_TRUE(team.Category(options, 2));
        // Private mail settings: notification type SMTP, the server.
        ASSERT_TRUE(team.Keys(options, {"alt+u"}));
        ASSERT_TRUE(team.Keys(options, {"alt+n", "End"}));
        ASSERT_TRUE(team.Keys(options, {"alt+s", "ctrl+a"}));
        ASSERT_TRUE(team.Type(sink.server()));
        team.Shot("options-mail");
        ASSERT_TRUE(team.Category(options, 3));
        ASSERT_TRUE(team.Keys(options, {"alt+s"}));
        team.Shot("options-notices");
        const QString rule = team.KeyForWindow(options, {"alt+n"}, "^Notification Properties");
        ASSERT_FALSE(rule.isEmpty());
        team.Shot("rule-new");
        ASSERT_TRUE(team.Keys(rule, {"alt+s"}));
        ASSERT_TRUE(team.Type("Printer news"));
        ASSERT_TRUE(team.Keys(rule, {"Tab", "Tab", "Tab"}));
        ASSERT_TRUE(team.Type("bob@example.org"));
        team.Shot("rule-filled");
        // The condition: a title beginning "Printer" (Title from the columns, Add Condition).
        ASSERT_TRUE(team.Keys(rule, {"alt+v"}));
        ASSERT_TRUE(desktop.XDoTool({"type", "--delay", "30", "Title"}));
        team.Shot("rule-column");
        const QString condition = team.KeyForWindow(rule, {"alt+d"}, "^Title - ");
        ASSERT_FALSE(condition.isEmpty());
        ASSERT_TRUE(team.Type("Printer"));
        team.Shot("rule-condition");
        // Tab leaves the list's editor; Enter presses OK (the click on it when the key was lost).
        ASSERT_TRUE(team.Keys(condition, {"Tab"}));
        QTest::qWait(300);
        team.Shot("rule-condition-tab");
        // Enter again while the dialog still stands with the focus: the first went to the
        // editor when the Tab was lost.
        ASSERT_TRUE(desktop.KeyToClose(condition, {"Return"})) << team.Why();
        ASSERT_TRUE(desktop.WaitForWindowGone("^Title - ", 20000)) << team.Why();
        team.Shot("rule-done");
        ASSERT_TRUE(desktop.KeyToClose(rule, {"Return"})) << team.Why();
        ASSERT_TRUE(desktop.WaitForWindowGone("^Notification Properties", 20000)) << team.Why();
        team.Shot("options-rule");
        ASSERT_TRUE(desktop.KeyToClose(options, {"Return"})) << team.Why();
        ASSERT_TRUE(desktop.WaitForWindowGone("^Options - ", 20000)) << team.Why();
    }
    {
        TIniMemo ini(team.Server + "/VeskSys.ini");
        EXPECT_EQ(ini.ReadString("Notify1", "Template", QString()), "Default.htm");
    }

    // ---- A request about a printer: saved, the notification goes out.
    const QString form = team.KeyForWindow(team.Main, {"ctrl+n"}, "^New Work Request$");
    ASSERT_FALSE(form.isEmpty());
    ASSERT_TRUE(team.Keys(form, {}));
    ASSERT_TRUE(team.Type("Printer on floor 2 jams"));
    team.Shot("request");
    ASSERT_TRUE(team.Keys(form, {"F2"}));
    {
        QElapsedTimer clock;
        clock.start();
        while (!QFile::exists(sinkDir + "/1.eml") && clock.elapsed() < 30000)
            QTest::qWait(200);
    }
    team.Shot("request-saved");
    ASSERT_TRUE(QFile::exists(sinkDir + "/1.eml")) << team.Why();
    {
        const QByteArray envelope = mailtest::readFile(sinkDir + "/1.env");
        EXPECT_TRUE(envelope.contains("ann.admin@example.org")) << envelope.toStdString();
        EXPECT_TRUE(envelope.contains("bob@example.org")) << envelope.toStdString();
        const QList<QJsonObject> messages = mailtest::checkMessages({sinkDir + "/1.eml"});
        ASSERT_EQ(messages.size(), 1);
        const QJsonObject headers = messages[0]["headers"].toObject();
        EXPECT_EQ(messages[0]["addresses"].toObject()["From"].toArray().at(0).toArray().at(1).toString(),
                  "ann.admin@example.org");
        EXPECT_TRUE(headers["Subject"].toString().startsWith("Printer news ")) << headers["Subject"].toString().toStdString();
        EXPECT_TRUE(headers["Subject"].toString().contains("Printer on floor 2 jams"));
        QString page;
        for (const QJsonValue part : messages[0]["parts"].toArray())
            page += part["text"].toString();
        EXPECT_TRUE(page.contains("Printer on floor 2 jams")) << page.toStdString();
        EXPECT_FALSE(page.contains("[log")) << page.toStdString();
        EXPECT_FALSE(page.contains("<#CUSTOM")) << page.toStdString();
    }
    ASSERT_TRUE(desktop.KeyToClose(form, {"alt+F4"})) << team.Why();
    ASSERT_TRUE(desktop.WaitForWindowGone("^Work Request 1$", 20000)) << team.Why();

    // ---- An edit left open: a new request with a title, not saved.
    const QString unsaved = team.KeyForWindow(team.Main, {"ctrl+n"}, "^New Work Request$");
    ASSERT_FALSE(unsaved.isEmpty());
    ASSERT_TRUE(team.Keys(unsaved, {}));
    ASSERT_TRUE(team.Type("Unsaved idea"));
    team.Shot("unsaved");

    // ---- The utility as its desktop entry starts it: no server directory named.
    QProcess& adm = desktop.Start(vesktest::binDir() + "/VeskAdm", {});
    const QString utility = desktop.WaitForWindowOf(adm.processId(), "^Zorvane Vesk Database Utility$", 90000);
    ASSERT_FALSE(utility.isEmpty()) << desktop.Error().toStdString() << adm.readAllStandardError().toStdString();
    QTest::qWait(500);
    team.Shot("utility");
    // The third choice, " Shutdown", clicked in the list of choices.
    ASSERT_TRUE(team.Keys(utility, {}));
    ASSERT_TRUE(desktop.ClickAt(utility, 75, 130));
    QTest::qWait(1500);
    team.Shot("utility-shutdown");
    // Alt+M ticks "Manual Shutdown"; its note; Enter for Apply, the default button; Yes.
    // Each key goes again only while the utility takes the focus and its box did not come.
    const QString note = desktop.KeyForWindow(utility, {"alt+m"}, "Confirm Vesk Shutdown", adm.processId());
    ASSERT_FALSE(note.isEmpty()) << team.Why();
    ASSERT_TRUE(desktop.KeyToClose(note, {"Return"})) << team.Why();
    QThread::msleep(500);
    const QString question = desktop.KeyForWindow(utility, {"Return"}, "Confirm Vesk Shutdown", adm.processId());
    ASSERT_FALSE(question.isEmpty()) << team.Why();
    team.Shot("utility-question");
    ASSERT_TRUE(desktop.KeyToClose(question, {"y"})) << team.Why();
    QTest::qWait(1500);
    team.Shot("utility-applied");

    // ---- The program warns at its next check; nobody answers; it ends at the check after.
    const QString told = team.Find("^System Shutdown$", 75000);
    ASSERT_FALSE(told.isEmpty()) << team.Why();
    team.Shot("told");
    QElapsedTimer clock;
    clock.start();
    const bool ended = team.Vesk->waitForFinished(80000);
    if (!ended)
        team.Shot("still-running");
    ASSERT_TRUE(ended) << "the program still runs " << clock.elapsed() / 1000 << " s after its box";
    EXPECT_EQ(team.Vesk->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(team.Vesk->exitCode(), 0);
    team.Shot("ended");
    // The edit left open is not saved.
    EXPECT_EQ(team.Value(QStringLiteral("SELECT COUNT(*) FROM %1").arg(tnLog)).toInt(), 1);
}
