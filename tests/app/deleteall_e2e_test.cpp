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
#include "leavevesk.h"
#include "lookuprows.h"
#include "peoplerows.h"
#include "pgserverdir.h"
#include "testenv.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <gtest/gtest.h>

namespace {

constexpr int Requests = 6;
constexpr int Edited = 4;

// The other desktop: the helper in a home of its own (its login must not touch the
// program's settings), its error output kept in a file.
class OtherDesktop
{
public:
    explicit OtherDesktop(const QStringList& Arguments)
    {
        const QString home = vesktest::newTempDir(QStringLiteral("other"));
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/config"));
        env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/data"));
        env.insert(QStringLiteral("HOME"), home);
        m_process.setProcessEnvironment(env);
        m_errors = home + QStringLiteral("/stderr.txt");
        m_process.setStandardErrorFile(m_errors);
        m_process.start(vesktest::helperProgram("app", "sharededit"), Arguments);
    }
    ~OtherDesktop()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }
    // The next line it prints; empty when none came within Ms.
    QString Line(int Ms = 60000)
    {
        QElapsedTimer clock;
        clock.start();
        while (!m_process.canReadLine()) {
            const int left = Ms - int(clock.elapsed());
            if (left <= 0 || m_process.state() == QProcess::NotRunning || !m_process.waitForReadyRead(left))
                break;
        }
        return m_process.canReadLine() ? QString::fromUtf8(m_process.readLine()).trimmed() : QString();
    }
    void Send(const QByteArray& Command)
    {
        m_process.write(Command + '\n');
        m_process.waitForBytesWritten(5000);
    }
    // Quits and waits for the end; true when it ended by itself with code 0.
    bool Quit()
    {
        Send("quit");
        m_process.closeWriteChannel();
        return m_process.waitForFinished(60000) && m_process.exitStatus() == QProcess::NormalExit
               && m_process.exitCode() == 0;
    }
    std::string Errors() const
    {
        QFile file(m_errors);
        return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : std::string();
    }

private:
    QProcess m_process;
    QString m_errors;
};

void AddRequests(TDatabase* Db)
{
    for (int id = 1; id <= Requests; ++id)
        Db->Execute(QStringLiteral("INSERT INTO %1 (%2, %3, %4, %5) VALUES (?, ?, 'Open', 'start')")
                        .arg(tnLog, fn_ID, fn_Title, fn_STATUS, fnDescription_),
                    {id, QStringLiteral("Request %1").arg(id)});
}

int Scalar(TDatabase* Db, const QString& Sql)
{
    TQuery q;
    q.SetDatabaseName(Db->DatabaseName());
    q.SQL() = QStringList{Sql};
    q.Open();
    return q.Fields(0)->AsInteger();
}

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
    AddRequests(Db);

    // The other desktop edits request 4.
    OtherDesktop editor({QStringLiteral("edit"), Server, QStringLiteral("ADMIN"), Password, QString::number(Edited),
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
    EXPECT_TRUE(editor.Quit()) << editor.Errors();
    EXPECT_EQ(Scalar(Db, QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2 = %3 AND %4 = 'start kept'")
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
