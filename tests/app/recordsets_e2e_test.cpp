// A user makes a tab of the open requests on a real desktop: the real program on a server
// of generated requests, Tabs > New Tab, "All Open Records" chosen in the dialog by the
// keyboard, OK: the list shows only the open requests. At the end the tab is kept with
// its record set, and the list is read once more in-process from the kept tab.
#include "app/main/timform.h"
#include "controls/window/zorvtablist.h"
#include "data/filter/filtertable.h"
#include "data/inimemo.h"
#include "data/schema/schemanames.h"
#include "data/shell/recordlists.h"
#include "platform/db/database.h"
#include "platform/db/field.h"
#include "platform/db/query.h"
#include "platform/db/table.h"

#include "desktop.h"
#include "inprocessvesk.h"
#include "leavevesk.h"
#include "peoplerows.h"
#include "recordsetrows.h"
#include "testenv.h"

#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QTest>
#include <gtest/gtest.h>

namespace {

QList<int> OpenRequests(const QString& Database)
{
    TQuery q;
    q.SetDatabaseName(Database);
    q.SQL() = QStringList{QStringLiteral("SELECT %1 FROM %2 WHERE %3 = 0").arg(fn_ID, tnLog, fnClosed_)};
    q.Open();
    QList<int> ids;
    for (q.First(); !q.Eof(); q.Next())
        ids << q.Fields(0)->AsInteger();
    return vesktest::Sorted(ids);
}

// The tab settings the program kept for ADMIN: its People row, else the shared file.
QString KeptTabs(const QString& Server)
{
    TTable people;
    people.SetDatabaseName(Server + "/Database");
    people.SetTableName(tnPeople);
    people.Open();
    for (people.First(); !people.Eof(); people.Next())
        if (people.FieldByName(fnPerson_)->AsString() == "ADMIN" && !people.FieldByName(fn_Profile_Info)->IsNull())
            return people.FieldByName(fn_Profile_Info)->AsString();
    QFile shared(Server + "/Default.zvp");
    return shared.open(QIODevice::ReadOnly) ? QString::fromUtf8(shared.readAll()) : QString();
}

} // namespace

TEST(RecordSetsEndToEnd, ANewTabOfTheOpenRecordsOnADesktop)
{
    const QString server = vesktest::newTempDir("desktop") + "/server";
    MakeRequestServer(server, 18, true);
    // ADMIN has a row of his own, so the program can keep his tabs.
    AddTestPeople(server + "/Database", {{"ADMIN", "System"}});
    const QList<int> open = OpenRequests(server + "/Database");
    ASSERT_GT(open.size(), 0);
    ASSERT_LT(open.size(), 18) << "some requests are closed";

    vesktest::Desktop desktop;
    QProcess* vesk = nullptr;
    QString main;
    ASSERT_NO_FATAL_FAILURE(StartAsAdmin(desktop, server, vesk, main));
    desktop.Grab("desktop-recordsets-before-100.png");

    // Tabs > New Tab...; the label typed, Shift+Tab back over "Use current tab" to the
    // record sets, Up from "All Records" to "All Open Records", Enter for OK.
    const QString dialog = desktop.MenuForWindow(main, "alt+b", "n", "^New Tab Properties$");
    ASSERT_FALSE(dialog.isEmpty()) << desktop.Error().toStdString();
    ASSERT_TRUE(desktop.TypeInto(dialog, "Open ones"));
    ASSERT_TRUE(desktop.XDoTool({"key", "--delay", "150", "shift+Tab", "shift+Tab", "Up"}));
    desktop.Grab("desktop-recordsets-newtab-100.png");
    // Enter again only while the dialog still stands with the focus: then the first was lost.
    const QString tab = desktop.KeyForWindow(dialog, {"Return"}, "^Open ones - Zorvane Vesk$");
    ASSERT_FALSE(tab.isEmpty()) << desktop.Error().toStdString();
    QTest::qWait(1000);
    desktop.Grab("desktop-recordsets-allopen-100.png");

    // Out; kept tab settings are saved when the program asks, the backup reminder cancelled.
    ASSERT_TRUE(desktop.Menu(tab, "alt+f", "x"));
    QElapsedTimer leaving;
    leaving.start();
    while (!vesk->waitForFinished(200) && leaving.elapsed() < 60000) {
        if (const QString ask = desktop.WaitForWindowOf(vesk->processId(), "^Confirm Save Tab Settings$", 0);
            !ask.isEmpty()) {
            desktop.Grab("desktop-recordsets-asksave-100.png");
            ASSERT_TRUE(desktop.KeyToClose(ask, {"y"})) << desktop.Error().toStdString();
        } else if (const QString reminder = desktop.WaitForWindowOf(vesk->processId(), "Backup Reminder!", 0);
                   !reminder.isEmpty()) {
            ASSERT_TRUE(desktop.KeyToClose(reminder, {"Escape"})) << desktop.Error().toStdString();
        }
    }
    ASSERT_TRUE(vesk->state() == QProcess::NotRunning || vesk->waitForFinished(60000))
        << desktop.Grab("desktop-recordsets-stuck.png").toStdString();
    EXPECT_EQ(vesk->exitCode(), 0) << vesk->readAllStandardError().toStdString();

    // The kept tab: the priority index with its range, and no login in it.
    const QString kept = KeptTabs(server);
    EXPECT_TRUE(kept.contains("Open ones")) << kept.toStdString();
    EXPECT_TRUE(kept.contains(ix_PRI_IDX)) << kept.toStdString();
    EXPECT_TRUE(kept.contains(QRegularExpression("\\nRange=(-1|1|true)\\b"))) << kept.toStdString();
    EXPECT_FALSE(kept.contains(QRegularExpression("\\n\\w+=ADMIN=ADMIN"))) << "no login in a kept range";

    // The same tab in-process: exactly the open requests.
    vesktest::InProcessVesk road;
    ASSERT_NO_FATAL_FAILURE(road.Start(server));
    TTimForm* window = road.Window.get();
    int index = -1;
    for (int i = 0; i < window->TabList->Count(); ++i)
        if (window->TabList->TabName(i) == "Open ones")
            index = i;
    ASSERT_GE(index, 0);
    window->SelectTab(index);
    EXPECT_EQ(FindRecordSetIndex(window->CurrentTable()), 3);
    EXPECT_EQ(vesktest::ViewIDs(window->CurrentTable()), open);
    road.Stop();
}
