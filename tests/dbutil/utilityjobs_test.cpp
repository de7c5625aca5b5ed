// The compact and repair job without a window, on a server directory of the two-directory
// layout: a window stand-in gives the table list and the repair window's verdicts and
// answers the questions, and the run log shows which tables were checked and which database
// files compacted. A file is compacted once, after the last of its tables, and only when all
// of them verified sound; a job is refused while other users are connected.
#include "dbutil/compactjob.h"
#include "dbutil/utilityhost.h"
#include "dbutil/utilityjob.h"

#include "data/messagebox.h"
#include "platform/ui/dialogseam.h"
#include "utilityfixture.h"

#include <QFileInfo>
#include <QHash>
#include <gtest/gtest.h>

using namespace utilitytest;

namespace {

// One row of the table list a job walks through; the row number is its index in
// TestWindow::Tables.
struct TestTable
{
    QString name;
    // True for the tables NewLevel0Server puts into "Lookups", false for those in "Log". The two
    // directories are separate databases, so this decides which directory a table is expected to
    // be checked in.
    bool lookup;
};

// The window as a job sees it, without widgets.
class TestWindow : public TUtilityJobWindow
{
public:
    QList<TestTable> Tables;
    // The repair window's verdict by table (0 when not named).
    QHash<QString, int> Verdicts;
    // Handed out by HaltOnError. With Log at verdict 3 the job goes on to the other three tables
    // when this is false, and ends after Log/Log when it is true.
    bool StopOnError = false;
    // Cancel is pressed while this table is checked.
    QString CancelAt;
    // The connection count reported to the job; at 0 it may run, while the refusal test sets 2.
    int Users = 0;
    // What happened, in order: "starting", "ask <caption>", "finishing <completed>", "ended".
    QStringList Events;
    // "<directory name>/<table>" in the order of the calls, such as "Log/LogCmt", so a table
    // looked for in the wrong directory shows up too.
    QStringList Checked;

    int TableCount() const override { return int(Tables.size()); }
    QString TableName(int Row) const override { return Tables.at(Row).name; }
    bool LookupTable(int Row) const override { return Tables.at(Row).lookup; }
    void ShowTable(int) override {}
    void JobStarting() override { Events << QStringLiteral("starting"); }
    void JobFinishing(bool Completed) override
    {
        Events << (Completed ? QStringLiteral("finishing completed") : QStringLiteral("finishing not completed"));
    }
    void JobEnded() override { Events << QStringLiteral("ended"); }
    void ClearWorkLine() override {}
    void HandleInput() override {}
    bool Cancelled() const override { return m_cancelled; }
    void Cancel() override { m_cancelled = true; }
    bool HaltOnError() const override { return StopOnError; }
    void ShowProgress(bool) override {}
    void SetProgressRange(int) override {}
    void SetProgress(int) override {}
    void Repaint() override {}
    // Answers at once, so no test waits for a user: Yes where that button is offered, otherwise
    // OK. Only the caption is recorded, not the text.
    int Ask(const QString& Caption, const QString&, int, TMsgDlgButtons Buttons) override
    {
        Events << QStringLiteral("ask ") + Caption;
        return Buttons.testFlag(mbYes) ? mrYes : mrOk;
    }
    // The table is recorded before the cancel flag is set, so the table at which Cancel is pressed
    // still counts as checked. Its verdict is returned as usual; the job has to notice the
    // cancelling through Cancelled().
    int RepairTable(const QString& Table, const QString& Directory) override
    {
        Checked << QFileInfo(Directory).fileName() + QLatin1Char('/') + Table;
        if (Table == CancelAt)
            m_cancelled = true;
        return Verdicts.value(Table, 0);
    }
    void CountNetworkConnections(int& Count, QString& Text) override
    {
        Count = Users;
        Text = Users ? QStringLiteral("%1 network connections: ANN,BOB").arg(Users) : QStringLiteral("No network connections");
    }

private:
    // Nothing sets this back to false, so every case needs a window of its own.
    bool m_cancelled = false;
};

QString UtilityFile()
{
    return vesktest::binDir() + QStringLiteral("/VeskAdm");
}

// The run log's lines after their time stamps that begin with one of Prefixes.
QStringList LogLines(const QString& Server, const QStringList& Prefixes)
{
    QStringList lines;
    for (const QString& line : ReadLines(Server + QStringLiteral("/Database.log"))) {
        // The first 25 characters of a line are skipped as its time stamp. A shorter line becomes
        // empty and matches no prefix; a missing log gives an empty list.
        const QString text = line.mid(25);
        for (const QString& prefix : Prefixes)
            if (text.startsWith(prefix))
                lines << text;
    }
    return lines;
}

// Tables of one directory stand next to each other, so LogCmt is the last table of the first file
// and Status that of the second. The expected lists below depend on this order.
const QList<TestTable> Level0Tables{{QStringLiteral("Log"), false},
                                    {QStringLiteral("LogCmt"), false},
                                    {QStringLiteral("Priority"), true},
                                    {QStringLiteral("Status"), true}};

} // namespace

TEST(CompactJobWithoutWindow, EachFileIsCompactedOnceAfterItsLastTableWhenAllAreSound)
{
    struct Case
    {
        const char* name;
        bool compact;
        // Verdicts 2 and 3 both keep the table's file from being compacted, but only 3 turns the
        // result into "Failed". With LogCmt at 2, "Log" is left out, "Lookups" is compacted and
        // the job still completes.
        QHash<QString, int> verdicts;
        bool stopOnError;
        // Empty means no cancelling, as no table has an empty name. Cancelling at Priority comes
        // after both tables of "Log", so that file is already compacted while "Lookups" is not.
        QString cancelAt;
        QStringList checked;
        QStringList compacted; // the directories, in order
        QString result;
    };
    const QStringList all{"Log/Log", "Log/LogCmt", "Lookups/Priority", "Lookups/Status"};
    const QList<Case> cases{
        {"all sound", true, {}, false, {}, all, {"Log", "Lookups"}, "Compact/Repair Completed"},
        {"verify only", false, {}, false, {}, all, {}, "Compact/Repair Completed"},
        {"the last table of a file repaired", true, {{"LogCmt", 2}}, false, {}, all, {"Lookups"}, "Compact/Repair Completed"},
        {"the first table of a file repaired", true, {{"Priority", 2}}, false, {}, all, {"Log"}, "Compact/Repair Completed"},
        {"a table beyond repair", true, {{"Log", 3}}, false, {}, all, {"Lookups"}, "Compact/Repair Failed"},
        {"a table beyond repair stops the job", true, {{"Log", 3}}, true, {}, {"Log/Log"}, {}, "Compact/Repair Failed"},
        {"cancelled", true, {}, false, "Priority", {"Log/Log", "Log/LogCmt", "Lookups/Priority"}, {"Log"},
         "Compact/Repair Aborted"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TDialogSeam::Reset();
        // A new directory for each case, because the checks below read the whole run log and would
        // otherwise count lines of earlier cases.
        const QString server = NewLevel0Server();
        TUtilityHost host({QStringLiteral("/P"), server}, UtilityFile());
        ASSERT_FALSE(host.Halted());
        // No TBackupForm is made here to end the start-up, so the test does it before running a
        // job.
        host.EndStartUp();
        // Window, frame and job are declared in this order so that they are destroyed in reverse,
        // each before the objects it was built on.
        TestWindow window;
        window.Tables = Level0Tables;
        window.Verdicts = c.verdicts;
        window.StopOnError = c.stopOnError;
        window.CancelAt = c.cancelAt;
        TUtilityJobFrame frame(host, window);
        TCompactJob job(frame);

        const bool completed = job.Run(QStringLiteral("Compact/Repair"), c.compact);

        EXPECT_EQ(completed, c.result.endsWith(QStringLiteral("Completed")));
        EXPECT_FALSE(job.Refused());
        EXPECT_EQ(window.Checked, c.checked);
        QStringList compacted;
        // "Compacting " is 11 characters long; what follows is a path, of which the last part,
        // "Log" or "Lookups", is compared.
        for (const QString& line : LogLines(server, {QStringLiteral("Compacting ")}))
            compacted << QFileInfo(line.mid(11)).fileName();
        EXPECT_EQ(compacted, c.compacted);
        EXPECT_EQ(LogLines(server, {QStringLiteral("Compact/Repair ")}), QStringList{c.result});
        // Attended, the result is shown in a box once the job is over.
        EXPECT_EQ(window.Events, (QStringList{"starting", c.result.endsWith("Completed") ? "finishing completed" : "finishing not completed",
                                              "ask " + c.result, "ended"}));
        // Done tells only that the job is over, and holds for failed and cancelled runs too;
        // LastJobCompleted carries the outcome.
        EXPECT_TRUE(frame.Done());
        EXPECT_FALSE(frame.Running());
        EXPECT_EQ(frame.LastJobCompleted(), completed);
    }
    TDialogSeam::Reset();
}

TEST(CompactJobWithoutWindow, RefusedWhileOtherUsersAreConnected)
{
    struct Case
    {
        const char* name;
        QStringList arguments;
        QStringList events;
        bool done;
    };
    // Both cases can share one directory, since a refused job checks no table.
    const QString server = NewLevel0Server();
    const QList<Case> cases{
        {"attended: the user is told why", {"/P", server}, {"ask Cannot Repair"}, false},
        {"unattended: the run ends as failed", {"/P", server, "/A", "/R"}, {"finishing not completed"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TDialogSeam::Reset();
        // Removed before the host is made, so that the single "2 users are active." line expected
        // below comes from this case alone. In the first case there may be no file yet, and the
        // result of the removal is ignored.
        QFile::remove(server + QStringLiteral("/Database.log"));
        TUtilityHost host(c.arguments, UtilityFile());
        ASSERT_FALSE(host.Halted());
        host.EndStartUp();
        TestWindow window;
        window.Tables = Level0Tables;
        window.Users = 2;
        TUtilityJobFrame frame(host, window);
        TCompactJob job(frame);

        EXPECT_FALSE(job.Run(QStringLiteral("Repair"), false));

        // Run also returns false for failed and cancelled jobs; Refused tells this case apart from
        // those.
        EXPECT_TRUE(job.Refused());
        EXPECT_TRUE(window.Checked.isEmpty());
        EXPECT_EQ(window.Events, c.events);
        EXPECT_EQ(frame.Done(), c.done);
        EXPECT_FALSE(frame.LastJobCompleted());
        EXPECT_EQ(LogLines(server, {QStringLiteral("2 users")}), QStringList{QStringLiteral("2 users are active.")});
        EXPECT_FALSE(host.LogOpen());
    }
    TDialogSeam::Reset();
}
