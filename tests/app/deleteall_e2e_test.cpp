// Delete All beside an edit on another desktop, on a real desktop: the real program logs in
// as ADMIN on a server directory of six requests while another desktop (a second process
// with the request window on request 4, app_sharededit_helper in its edit mode) edits
// request 4. File > Delete All, both questions answered Yes, is refused by the program's
// error box, and every request stays. Once the other desktop has saved and left, Delete All
// deletes every request. On the embedded tables and on the PostgreSQL server.
#include "data/schema/schemanames.h"
#include "platform/db/database.h"
#include "platform/db/field.h"
#include "platform/db/query.h"
#include "platform/db/table.h"

#include "desktop.h"
#include "helperdesktop.h"
#include "leavevesk.h"
#include "lookuprows.h"
#include "peoplerows.h"
#include "pgserverdir.h"
#include "testenv.h"

#include <QElapsedTimer>
#include <QProcess>
#include <gtest/gtest.h>

namespace {

constexpr int Requests = 6;
constexpr int Edited = 4;

QList<int> Stored(TDatabase* Db)
{
    TQuery q;
    q.SetDatabaseName(Db->DatabaseName());
    q.SQL() = QStringList{QStringLiteral("SELECT %1 FROM %2 ORDER BY %1").arg(fn_ID, tnLog)};
    q.Open();
    QList<int> ids;
    for (; !q.Eof(); q.Next())
        ids << q.Fields(0)->AsInteger();
    return ids;
}

// File > Delete All by the menus' keys, Yes (Enter) to the first question and to the final one.
void DeleteAll(vesktest::Desktop& desktop, QProcess& vesk, const QString& main, const QString& Picture)
{
    const QString asked = desktop.MenuForWindow(main, QStringLiteral("alt+f"), QStringLiteral("a"),
                                                QStringLiteral("^Delete All Requests$"), vesk.processId());
    ASSERT_FALSE(asked.isEmpty()) << desktop.Error().toStdString() << vesk.readAllStandardError().toStdString();
    desktop.Grab(Picture + QStringLiteral("-asked-100.png"));
    ASSERT_TRUE(desktop.KeyToClose(asked, {QStringLiteral("Return")})) << desktop.Error().toStdString();
    const QString last = desktop.WaitForWindowOf(vesk.processId(), QStringLiteral("^Final Delete Confirmation$"), 60000);
    ASSERT_FALSE(last.isEmpty()) << desktop.Grab(Picture + QStringLiteral("-nofinal.png")).toStdString();
    desktop.Grab(Picture + QStringLiteral("-final-100.png"));
    ASSERT_TRUE(desktop.KeyToClose(last, {QStringLiteral("Return")})) << desktop.Error().toStdString();
}

// The road. Password empty: the embedded tables, ADMIN without a password.
void DeleteAllBesideAnEdit(vesktest::Desktop& desktop, TDatabase* Db, const QString& Server, const QString& Password,
                           const QString& Label)
{
    ASSERT_TRUE(desktop.Ok()) << desktop.Error().toStdString();
    const QString picture = QStringLiteral("desktop-deleteall-") + Label;
    vesktest::AddRequests(Db, Requests);

    // The other desktop edits request 4.
    vesktest::HelperDesktop editor({QStringLiteral("edit"), Server, QStringLiteral("ADMIN"), Password, QString::number(Edited),
                                    QStringLiteral(" kept")});
    ASSERT_EQ(editor.Line(), QStringLiteral("editing")) << editor.Errors();

    QProcess* vesk = nullptr;
    QString main;
    if (Password.isEmpty()) {
        ASSERT_NO_FATAL_FAILURE(StartAsAdmin(desktop, Server, vesk, main));
    } else {
        vesk = &desktop.Start(vesktest::binDir() + QStringLiteral("/Vesk"), {QStringLiteral("/P"), Server});
        const QString login = desktop.WaitForWindow(QStringLiteral("Zorvane Vesk Login"), 90000);
        ASSERT_FALSE(login.isEmpty()) << desktop.Error().toStdString() << vesk->readAllStandardError().toStdString();
        ASSERT_TRUE(desktop.TypeInto(login, QStringLiteral("ADMIN"), 20));
        ASSERT_TRUE(desktop.XDoTool({QStringLiteral("key"), QStringLiteral("Tab")}));
        ASSERT_TRUE(desktop.XDoTool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"), Password}));
        main = PressLoginOK(desktop, login);
        ASSERT_FALSE(main.isEmpty()) << desktop.Error().toStdString() << vesk->readAllStandardError().toStdString();
        ASSERT_NO_FATAL_FAILURE(CloseWelcome(desktop));
    }
    auto why = [&] { return desktop.Error().toStdString() + vesk->readAllStandardError().toStdString(); };

    // Delete All while the edit lasts: the program's error box (captioned with its name)
    // refuses it, and every request stays.
    ASSERT_NO_FATAL_FAILURE(DeleteAll(desktop, *vesk, main, picture + QStringLiteral("-first")));
    const QString refused = desktop.WaitForWindowOf(vesk->processId(), QStringLiteral("^Vesk$"), 60000);
    ASSERT_FALSE(refused.isEmpty()) << why() << desktop.Grab(picture + QStringLiteral("-norefusal.png")).toStdString();
    desktop.Grab(picture + QStringLiteral("-refused-100.png"));
    EXPECT_EQ(desktop.WindowName(refused), QStringLiteral("Vesk"));
    ASSERT_TRUE(desktop.KeyToClose(refused, {QStringLiteral("Return")})) << why();
    EXPECT_EQ(Stored(Db), QList<int>({1, 2, 3, 4, 5, 6})) << "a refused Delete All deleted requests";
    desktop.Grab(picture + QStringLiteral("-refusedclosed-100.png"));

    // The other desktop saves its edit and leaves.
    editor.Send("save");
    EXPECT_EQ(editor.Line(), QStringLiteral("saved")) << editor.Errors();
    editor.Send("quit");
    editor.Finish();
    EXPECT_EQ(vesktest::Scalar(Db, QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2 = %3 AND %4 = 'start kept'")
                             .arg(tnLog, fn_ID)
                             .arg(Edited)
                             .arg(fnDescription_)),
              1);

    // Delete All again deletes every request, with no box after the final question.
    ASSERT_NO_FATAL_FAILURE(DeleteAll(desktop, *vesk, main, picture + QStringLiteral("-second")));
    QElapsedTimer clock;
    clock.start();
    while (!Stored(Db).isEmpty() && clock.elapsed() < 60000)
        QTest::qWait(100);
    EXPECT_EQ(Stored(Db), QList<int>()) << why() << desktop.Grab(picture + QStringLiteral("-notdeleted.png")).toStdString();
    desktop.Grab(picture + QStringLiteral("-deleted-100.png"));
    // The main window takes the keyboard again (no box stands in front of it) and exits.
    ASSERT_NO_FATAL_FAILURE(ExitVesk(desktop, *vesk, main, picture + QStringLiteral("-stuck.png")));
}

} // namespace

TEST(DeleteAllEndToEnd, RefusedWholeBesideAnEditOnAnotherDesktopThenDeletesAllOnTheEmbeddedTables)
{
    const QString server = vesktest::newTempDir(QStringLiteral("deleteall")) + QStringLiteral("/server");
    TProgramHost::CreateEmbeddedServerDirectory(server);
    BuildSchemaNames();
    const QString database = server + QStringLiteral("/Database");
    AddMissingTestStatuses(database, {{QStringLiteral("Open"), 0}});
    // The people and the priority code the request window's save checks against.
    AddLookupRow(database, tnPriority, {QStringLiteral("1")}, 0);
    TTable people;
    people.SetDatabaseName(database);
    people.SetTableName(tnPeople);
    people.Open();
    people.Append();
    people.FieldByName(fnPerson_)->SetAsString(QStringLiteral("ADMIN"));
    people.FieldByName(fn_Perm)->SetAsString(QStringLiteral("System"));
    people.FieldByName(fn_Inactive)->SetAsInteger(0);
    people.FieldByName(fn_Profile_Type)->SetAsInteger(1);
    people.Post();
    people.Close();
    TTable any;
    any.SetDatabaseName(database);
    vesktest::Desktop desktop;
    DeleteAllBesideAnEdit(desktop, any.Database(), server, QString(), QStringLiteral("embedded"));
}

using DeleteAllSqlEndToEnd = vesktest::PgServerDirTest;

TEST_F(DeleteAllSqlEndToEnd, RefusedWholeBesideAnEditOnAnotherDesktopThenDeletesAllOnTheServer)
{
    vesktest::Desktop desktop;
    ASSERT_TRUE(desktop.Ok()) << desktop.Error().toStdString();
    UseServer(desktop.Home() + QStringLiteral("/.odbc.ini"));
    if (HasFatalFailure())
        return;
    AddMissingTestStatuses(db->DatabaseName(), {{QStringLiteral("Open"), 0}});
    db->Execute(QStringLiteral("INSERT INTO %1 (%2, %3) VALUES ('1', 0)").arg(tnPriority, fn_PRIORITY, fn_Inactive));
    DeleteAllBesideAnEdit(desktop, db.get(), server, QStringLiteral("a"), QStringLiteral("sql"));
}
