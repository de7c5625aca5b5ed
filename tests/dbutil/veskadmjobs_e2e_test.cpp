// The administrator's jobs end to end on a server directory of a few thousand requests.
// On a real desktop (Xvfb, openbox, xdotool, screenshots): the real Vesk runs logged in;
// VeskAdm backs up into a typed directory; compact and repair is refused while Vesk is
// connected and completes once it has ended; the SQL page connects to the loopback
// PostgreSQL through a data source name, uploads, and makes the system use it. As a
// scheduler runs it: "/A" backups and compacts with their exit status and run log. And the
// same road in-process, offscreen, asserting the files, the INI keys and the server's rows.
#include "dbutil/backupform.h"
#include "controls/data/zorvcontrols.h"
#include "data/inimemo.h"
#include "data/schema/schemanames.h"
#include "data/schema/sqlsettings.h"
#include "data/schema/zorvtables.h"
#include "platform/db/database.h"
#include "platform/db/field.h"
#include "platform/db/query.h"
#include "platform/db/table.h"
#include "platform/ui/dialogseam.h"
#include "desktop.h"
#include "pgschema.h"
#include "tests/app/leavevesk.h"
#include "pictures.h"
#include "utilityfixture.h"

#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QThread>
#include <gtest/gtest.h>
#include <memory>

using namespace utilitytest;

namespace {

// The INI section in which the tests look for BackupPath, LastBackup and LastCompact after a job.
const QString Admin = QStringLiteral("Database Admin");

// A level-14 server directory with Count requests, each with its change row.
QString ServerWithRequests(int Count)
{
    const QString server = NewServer(QStringLiteral("Jobs Srv"));
    // The default tab settings Vesk starts with (an empty file, as a new installation has).
    QFile(server + QStringLiteral("/Default.zvp")).open(QIODevice::WriteOnly);
    BuildSchemaNames();
    // The table is never opened here; it serves to reach the database object that belongs to the
    // directory.
    TTable log;
    log.SetDatabaseName(server + QStringLiteral("/Database"));
    log.SetTableName(tnLog);
    TDatabase* db = log.Database();
    // One transaction holds all the inserts, two for each request. Committed singly, 3000 requests
    // would mean 6000 commits to disk.
    db->StartTransaction();
    for (int id = 1; id <= Count; ++id) {
        // Table and field names are put into the text because SQL cannot bind them; the values are
        // bound. Every third request is closed: id 3 leaves no remainder and gives "Closed", ids 1
        // and 2 give "Open".
        db->Execute(QStringLiteral("INSERT INTO %1 (%2, %3, %4) VALUES (?, ?, ?)").arg(tnLog, fn_ID, fn_Title, fn_STATUS),
                    {id, QStringLiteral("Request %1").arg(id), id % 3 ? QStringLiteral("Open") : QStringLiteral("Closed")});
        db->Execute(QStringLiteral("INSERT INTO %1 (%2, %3, %4) VALUES (?, ?, ?)").arg(tnLogChg, fn_ID, fn_Change_ID, fn_UPDATED_BY),
                    {id, id, QStringLiteral("ADMIN")});
    }
    db->Commit();
    return server;
}

// Counts the rows of a table in a backed-up database file, reading it through Qt's own SQLite
// driver. The result is -1 when the file does not open, fails its integrity check or lacks the
// table, so comparing it with the expected count covers all of these.
int CopyRows(const QString& File, const QString& Table)
{
    const QString name = QStringLiteral("jobs-copy");
    int rows = -1;
    {
        // The inner block ends the life of the connection object before removeDatabase is called;
        // Qt warns about a connection still in use otherwise. The query is declared further in and
        // goes before it.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(File);
        // Opened for writing, SQLite would create a missing file and hide that there was no
        // backup. Read-only, the open fails.
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        if (db.open()) {
            QSqlQuery q(db);
            // The order matters: the rows are counted only after the check has answered "ok", and
            // any step that fails leaves rows at -1.
            if (q.exec(QStringLiteral("PRAGMA integrity_check")) && q.next() && q.value(0).toString() == QLatin1String("ok")
                && q.exec(QStringLiteral("SELECT count(*) FROM ") + Table) && q.next())
                rows = q.value(0).toInt();
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return rows;
}

// The PostgreSQL side: a schema of its own and a data source in an odbc.ini named by
// ODBCINI (inherited by the programs the test starts).
struct ServerSchema
{
    // The admin connection must be open before the schema object is made, as that is given the
    // connection to work with. The data source written last is the name the tests enter on the SQL
    // page.
    ServerSchema()
    {
        admin.SetDatabaseName(QStringLiteral("H46JOBSADMIN"));
        admin.SetDriverName(QStringLiteral("ODBC"));
        admin.Params() << QStringLiteral("ODBC CONNECT STRING=") + vesktest::pgConnectionString();
        admin.Open();
        schema = std::make_unique<vesktest::PgSchema>(admin, QStringLiteral("h46_jobs_"));
        schema->WriteDataSource(QStringLiteral("VeskJobs"));
    }
    ~ServerSchema()
    {
        // The schema goes while its connection is still open. Left to the members' own destruction
        // it would go after the Close below.
        schema.reset();
        admin.Close();
    }
    int Rows(const QString& Table) { return schema->Rows(Table); }
    TDatabase admin;
    std::unique_ptr<vesktest::PgSchema> schema;
};

struct TRunResult
{
    int exitCode = -1;
    QString output;
};

// Runs the real program to its end with no test job in place, so the exit status is that of a real
// backup or compact. A run that takes longer than two minutes is killed and gives -1, as a crash
// does.
TRunResult RunVeskAdm(const QStringList& Arguments)
{
    QProcess process;
    process.setProcessEnvironment(UtilityEnvironment());
    process.start(vesktest::binDir() + QStringLiteral("/VeskAdm"), Arguments);
    TRunResult run;
    if (!process.waitForFinished(120000)) {
        process.kill();
        process.waitForFinished();
        run.output = QStringLiteral("did not end");
        return run;
    }
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.output = QString::fromLocal8Bit(process.readAllStandardError());
    return run;
}

// The line begins with its time stamp, so callers compare its end. A missing or empty log gives an
// empty string, which fails such a comparison.
QString LastLogLine(const QString& Server)
{
    const QStringList lines = ReadLines(Server + QStringLiteral("/Database.log"));
    return lines.isEmpty() ? QString() : lines.last();
}

} // namespace

TEST(VeskAdmJobsEndToEnd, OnARealDesktopWhileVeskRuns)
{
    const QString server = ServerWithRequests(3000);
    const QString backup = vesktest::newTempDir(QStringLiteral("desk bk")) + QStringLiteral("/Saved");
    // Has to stand before any program is started, since they take ODBCINI from this process's
    // environment at their start.
    ServerSchema pg;

    vesktest::Desktop desktop;
    QProcess* vesk = nullptr;
    QString main;
    // vesk and main are filled in by this call. If it fails the test ends here, before the null
    // pointer could be used further down.
    ASSERT_NO_FATAL_FAILURE(StartAsAdmin(desktop, server, vesk, main));

    QProcess& adm = desktop.Start(vesktest::binDir() + QStringLiteral("/VeskAdm"), {QStringLiteral("/P"), server});
    const QString window = desktop.WaitForWindow(QStringLiteral("Zorvane Vesk Database Utility"), 90000);
    ASSERT_FALSE(window.isEmpty()) << desktop.Error().toStdString() << adm.readAllStandardError().toStdString();
    ASSERT_TRUE(desktop.Activate(window));
    desktop.Grab(QStringLiteral("desktop-veskadm-backup-page-100.png"));

    // " Backup": the directory typed into "To Directory:", then the default button.
    // Keys that start a job go once, to the utility holding the focus.
    ASSERT_TRUE(desktop.Keys(window, {"alt+d", "ctrl+a"}));
    // ctrl+a has selected the old content of the field, so the typed path replaces it instead of
    // being added to it.
    ASSERT_TRUE(desktop.XDoTool({"type", "--delay", "5", backup}));
    ASSERT_TRUE(desktop.XDoTool({"key", "Return"}));
    // The title is anchored at both ends, so a box with another result does not match. The wait
    // then runs out and the empty name fails the test.
    const QString backedUp = desktop.WaitForWindow(QStringLiteral("^Backup Completed$"), 120000);
    ASSERT_FALSE(backedUp.isEmpty()) << desktop.Error().toStdString();
    desktop.Grab(QStringLiteral("desktop-veskadm-backup-completed-100.png"));
    ASSERT_TRUE(desktop.KeyToClose(backedUp, {"Return"})) << desktop.Error().toStdString();
    // A completed message is not enough: the copy itself is opened, checked and counted.
    EXPECT_EQ(CopyRows(backup + QStringLiteral("/Database/") + QLatin1String(LocalDatabaseFileName), tnLog), 3000);
    EXPECT_TRUE(QFileInfo::exists(backup + QStringLiteral("/VeskDB.def")));

    // " Compact/Repair" (the second choice, 33 pixels a row below the title): refused
    // while Vesk is connected.
    ASSERT_TRUE(desktop.Activate(window));
    // The position is relative to the window. With rows 33 pixels high the second choice is hit at
    // 90 and the fourth, further down, at 90 + 2 * 33 = 156. A change in the layout of the list
    // has to be followed here.
    ASSERT_TRUE(desktop.XDoTool({"mousemove", "--window", window, "60", "90"}));
    ASSERT_TRUE(desktop.Click());
    // Gives the page time to change before it is pictured and before Enter goes to its default
    // button.
    QThread::msleep(300);
    desktop.Grab(QStringLiteral("desktop-veskadm-compact-page-100.png"));
    ASSERT_TRUE(desktop.Keys(window, {"Return"}));
    const QString refused = desktop.WaitForWindow(QStringLiteral("^Cannot Compact/Repair$"), 60000);
    ASSERT_FALSE(refused.isEmpty()) << desktop.Error().toStdString();
    desktop.Grab(QStringLiteral("desktop-veskadm-compact-refused-100.png"));
    ASSERT_TRUE(desktop.KeyToClose(refused, {"Return"})) << desktop.Error().toStdString();

    // Vesk ends; the job runs.
    ExitVesk(desktop, *vesk, main, QStringLiteral("desktop-veskadmjobs-vesk-stuck.png"));
    // A fatal failure inside a called function ends that function and not the test, so it is asked
    // for here. Going on with Vesk still connected would just have the job refused again.
    if (HasFatalFailure())
        return;
    // The window is still on the compact page, so Enter starts the same job that was refused
    // before.
    ASSERT_TRUE(desktop.Keys(window, {"Return"}));
    const QString compacted = desktop.WaitForWindow(QStringLiteral("^Compact/Repair Completed$"), 120000);
    ASSERT_FALSE(compacted.isEmpty()) << desktop.Error().toStdString();
    desktop.Grab(QStringLiteral("desktop-veskadm-compact-completed-100.png"));
    ASSERT_TRUE(desktop.KeyToClose(compacted, {"Return"})) << desktop.Error().toStdString();

    // " SQL Setup": Oracle, the data source, user and password; Connect; Upload; SQL.
    ASSERT_TRUE(desktop.Activate(window));
    ASSERT_TRUE(desktop.XDoTool({"mousemove", "--window", window, "60", "156"}));
    ASSERT_TRUE(desktop.Click());
    QThread::msleep(300);
    // From here the page is filled in by keyboard: End takes the last server type, and each Tab
    // moves on to the data source, the user, the password and at last the Connect button. The
    // steps depend on the tab order of the page.
    ASSERT_TRUE(desktop.Keys(window, {"alt+s"}));
    ASSERT_TRUE(desktop.XDoTool({"key", "End"}));
    ASSERT_TRUE(desktop.XDoTool({"key", "Tab"}));
    ASSERT_TRUE(desktop.XDoTool({"type", "--delay", "5", "VeskJobs"}));
    ASSERT_TRUE(desktop.XDoTool({"key", "Tab"}));
    ASSERT_TRUE(desktop.XDoTool({"type", "--delay", "5", vesktest::pgConnectionPart(QStringLiteral("UID"))}));
    ASSERT_TRUE(desktop.XDoTool({"key", "Tab"}));
    ASSERT_TRUE(desktop.XDoTool({"type", "--delay", "5", vesktest::pgConnectionPart(QStringLiteral("PWD"))}));
    ASSERT_TRUE(desktop.XDoTool({"key", "Tab"}));
    // Opened before the button is pressed and read again by Refresh, as another process writes the
    // file.
    TIniMemo ini(server + QStringLiteral("/VeskSys.ini"));
    ASSERT_TRUE(desktop.XDoTool({"key", "space"}));
    // The settings are written once the connection stands.
    QElapsedTimer connecting;
    connecting.start();
    // Refresh runs before each test of the condition, first as the loop's start and then as its
    // step. The loop ends without an error when the minute is over; the comparison of ServerName
    // below is what fails then.
    for (ini.Refresh(); ini.ReadString(QStringLiteral("ORACLE"), QStringLiteral("ServerName"), QString()).isEmpty()
                        && connecting.elapsed() < 60000;
         ini.Refresh())
        QThread::msleep(100);
    // Off the button (to the state field), so that Enter is the default button's.
    ASSERT_TRUE(desktop.Keys(window, {"Tab"}));
    QThread::msleep(300);
    desktop.Grab(QStringLiteral("desktop-veskadm-sql-connected-100.png"));
    EXPECT_EQ(ini.ReadString(QStringLiteral("ORACLE"), QStringLiteral("ServerName"), QString()), QStringLiteral("VeskJobs"));
    ASSERT_TRUE(desktop.Keys(window, {"Return"}));
    const QString uploaded = desktop.WaitForWindow(QStringLiteral("^Upload Completed$"), 180000);
    ASSERT_FALSE(uploaded.isEmpty()) << desktop.Error().toStdString();
    desktop.Grab(QStringLiteral("desktop-veskadm-upload-completed-100.png"));
    ASSERT_TRUE(desktop.KeyToClose(uploaded, {"Return"})) << desktop.Error().toStdString();
    // Counted on the server itself, so the upload is judged by its rows and not by its message.
    EXPECT_EQ(pg.Rows(QStringLiteral("LOG")), 3000);
    // The "SQL" button, beside "Standard" under the connection settings.
    // The utility marks the upload done once its box is closed, which the key above asks
    // for: give it the time to get there.
    QElapsedTimer waited;
    waited.start();
    // Waits for the value 1 in the same way, up to ten seconds. The SQL button is pressed after
    // this, when the upload is on record in the INI file.
    for (ini.Refresh(); ini.ReadInteger(QStringLiteral("Settings"), QStringLiteral("SQLLoaded"), 0) != 1
                        && waited.elapsed() < 10000;
         ini.Refresh())
        QThread::msleep(100);
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("Settings"), QStringLiteral("SQLLoaded"), 0), 1);
    ASSERT_TRUE(desktop.Activate(window));
    // A fixed position in the window once more, which has to follow the button if the page is laid
    // out anew.
    ASSERT_TRUE(desktop.XDoTool({"mousemove", "--window", window, "397", "196"}));
    ASSERT_TRUE(desktop.Click());
    const QString question = desktop.WaitForWindow(QStringLiteral("^Set SQL Database Active$"), 30000);
    ASSERT_FALSE(question.isEmpty()) << desktop.Error().toStdString();
    desktop.Grab(QStringLiteral("desktop-veskadm-sql-question-100.png"));
    ASSERT_TRUE(desktop.KeyToClose(question, {"y"})) << desktop.Error().toStdString();
    QDeadlineTimer deadline(15000);
    // The answer is worked on in the other process, so the file is read again until UseSQL is set
    // or 15 seconds have passed. A timeout shows in the check after the loop.
    do {
        QThread::msleep(100);
        ini.Refresh();
    } while (!ini.ReadBool(QStringLiteral("Settings"), QStringLiteral("UseSQL"), false) && !deadline.hasExpired());
    EXPECT_TRUE(ini.ReadBool(QStringLiteral("Settings"), QStringLiteral("UseSQL"), false));
    desktop.Grab(QStringLiteral("desktop-veskadm-sql-active-100.png"));
}

TEST(VeskAdmJobsEndToEnd, AsASchedulerRunsIt)
{
    const QString server = ServerWithRequests(3000);
    const QString backup = vesktest::newTempDir(QStringLiteral("sched")) + QStringLiteral("/Nightly");
    TRunResult run = RunVeskAdm({QStringLiteral("/P"), server, QStringLiteral("/A"), QStringLiteral("/T"), QStringLiteral("1"),
                          QStringLiteral("/B"), backup});
    EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
    // The change rows are counted this time; ServerWithRequests writes one for each request, hence
    // 3000 again.
    EXPECT_EQ(CopyRows(backup + QStringLiteral("/Database/") + QLatin1String(LocalDatabaseFileName), tnLogChg), 3000);
    EXPECT_TRUE(LastLogLine(server).endsWith(QStringLiteral("Backup Completed")));
    // Opened after the backup has ended, so it already holds what that run wrote. Later runs need
    // a Refresh.
    TIniMemo ini(server + QStringLiteral("/VeskSys.ini"));
    EXPECT_EQ(ini.ReadString(Admin, QStringLiteral("BackupPath"), QString()), backup);
    EXPECT_FALSE(ini.ReadString(Admin, QStringLiteral("LastBackup"), QString()).isEmpty());

    // Into a directory that cannot be made: non-zero, and the log says why.
    const QString blocker = vesktest::newTempDir(QStringLiteral("sched")) + QStringLiteral("/a file");
    // Opening for writing creates the empty file, and the temporary QFile closes it at once. No
    // directory can be made below an ordinary file, so the backup fails on "a
    // file/Backup/Database".
    QFile(blocker).open(QIODevice::WriteOnly);
    run = RunVeskAdm({QStringLiteral("/P"), server, QStringLiteral("/A"), QStringLiteral("/T"), QStringLiteral("1"),
                      QStringLiteral("/B"), blocker + QStringLiteral("/Backup")});
    EXPECT_NE(run.exitCode, 0);
    const QString log = ReadLines(server + QStringLiteral("/Database.log")).join(QLatin1Char('\n'));
    EXPECT_TRUE(log.contains(QStringLiteral("Cannot Create Directory: ") + blocker + QStringLiteral("/Backup/Database")));
    // The reason stands somewhere in the log, while the last line still has to give the result of
    // the run.
    EXPECT_TRUE(LastLogLine(server).endsWith(QStringLiteral("Backup Failed")));

    // Compact: refused (and failed) while another program has Log open, done after.
    {
        QProcess user;
        user.start(vesktest::helperProgram(QStringLiteral("dbutil"), QStringLiteral("lockholder")),
                   {QStringLiteral("NIGHTUSER"), server + QStringLiteral("/Database"), server + QStringLiteral("/Database")});
        // The helper's first output is taken as the sign that it is ready. Started earlier, the
        // compact could find nobody connected and go through.
        ASSERT_TRUE(user.waitForReadyRead(20000));
        run = RunVeskAdm({QStringLiteral("/P"), server, QStringLiteral("/A"), QStringLiteral("/C")});
        EXPECT_EQ(run.exitCode, 1) << run.output.toStdString();
        // The count is 1: the helper is counted, the utility itself is not.
        EXPECT_TRUE(LastLogLine(server).endsWith(QStringLiteral("1 users are active."))) << LastLogLine(server).toStdString();
        // Closing its input lets the helper end. It must be gone before the next run, which is
        // expected to succeed.
        user.closeWriteChannel();
        user.waitForFinished(10000);
    }
    run = RunVeskAdm({QStringLiteral("/P"), server, QStringLiteral("/A"), QStringLiteral("/C")});
    EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
    EXPECT_TRUE(LastLogLine(server).endsWith(QStringLiteral("Compact/Repair Completed")));
    // ini was read before the compact, so LastCompact is not visible without this.
    ini.Refresh();
    EXPECT_FALSE(ini.ReadString(Admin, QStringLiteral("LastCompact"), QString()).isEmpty());
    run = RunVeskAdm({QStringLiteral("/P"), server, QStringLiteral("/A"), QStringLiteral("/R")});
    EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
    EXPECT_TRUE(LastLogLine(server).endsWith(QStringLiteral("Repair Completed")));
}

TEST(VeskAdmJobsEndToEnd, TheSameRoadInProcess)
{
    // Drops messages and answers other tests in this process may have left, as the checks below
    // look at the list of shown messages.
    TDialogSeam::Reset();
    // The empty hook stays in place for the whole test and is cleared at the end. Whether the
    // start-up came to a halt is asked of Halted() below.
    TBackupForm::HaltHook = [](int) {};
    const QString server = ServerWithRequests(3000);
    const QString backup = vesktest::newTempDir(QStringLiteral("inproc")) + QStringLiteral("/Saved");
    ServerSchema pg;
    // Takes the arguments a command line would give and the path of the real program, although the
    // form lives in the test's own process.
    auto form = std::make_unique<TBackupForm>(QStringList{QStringLiteral("/P"), server}, vesktest::binDir() + QStringLiteral("/VeskAdm"));
    ASSERT_FALSE(form->Halted());
    form->show();
    QApplication::processEvents();

    form->PathEdit->setText(backup);
    // click() runs the job before it returns, and the dialog seam records the message box, so the
    // result can be checked on the next line without waiting.
    form->DoitButton->click();
    EXPECT_EQ(TDialogSeam::ShownMessages().last().Caption, QStringLiteral("Backup Completed"));
    EXPECT_EQ(CopyRows(backup + QStringLiteral("/Database/") + QLatin1String(LocalDatabaseFileName), tnLog), 3000);
    TIniMemo ini(server + QStringLiteral("/VeskSys.ini"));
    EXPECT_EQ(ini.ReadString(Admin, QStringLiteral("BackupPath"), QString()), backup);

    {
        QProcess user;
        user.start(vesktest::helperProgram(QStringLiteral("dbutil"), QStringLiteral("lockholder")),
                   {QStringLiteral("DAYUSER"), server + QStringLiteral("/Database"), server + QStringLiteral("/Database")});
        ASSERT_TRUE(user.waitForReadyRead(20000));
        // Rows count from 0: this is " Compact/Repair", the second choice.
        form->Choices->setCurrentRow(1);
        // Empties the list, so the single message expected below can come from this click alone.
        TDialogSeam::Reset();
        form->DoitButton->click();
        // Stops the test if nothing was shown, as first() must not be called on an empty list.
        ASSERT_EQ(TDialogSeam::ShownMessages().size(), 1);
        // The name is the one handed to the helper at its start. The carriage return at the end is
        // part of the message text.
        EXPECT_TRUE(TDialogSeam::ShownMessages().first().Text.endsWith(QStringLiteral("1 network connection: DAYUSER\r")));
        // The helper's connection has to end before the button is clicked again, or the same
        // refusal would follow.
        user.closeWriteChannel();
        user.waitForFinished(10000);
    }
    TDialogSeam::Reset();
    form->DoitButton->click();
    EXPECT_EQ(TDialogSeam::ShownMessages().last().Caption, QStringLiteral("Compact/Repair Completed"));
    ini.Refresh();
    EXPECT_FALSE(ini.ReadString(Admin, QStringLiteral("LastCompact"), QString()).isEmpty());

    // " SQL Setup", the fourth choice.
    form->Choices->setCurrentRow(3);
    // Index 1 is the server type whose settings are kept under "ORACLE". The form's change handler
    // is called by hand after the type and again after the three fields, since the values are set
    // from code and not typed.
    form->ServerTypeCombo->setCurrentIndex(1);
    form->SQLEditChange();
    form->SQLServerEdit->setText(QStringLiteral("VeskJobs"));
    form->SQLUserEdit->setText(vesktest::pgConnectionPart(QStringLiteral("UID")));
    form->SQLPassEdit->setText(vesktest::pgConnectionPart(QStringLiteral("PWD")));
    form->SQLEditChange();
    form->TestConnectBtn->click();
    // The upload needs this connection, so the test ends here if it does not stand.
    ASSERT_EQ(form->ConnectedEdit->text(), QStringLiteral("Connected"));
    TDialogSeam::Reset();
    form->DoitButton->click();
    EXPECT_EQ(TDialogSeam::ShownMessages().last().Caption, QStringLiteral("Upload Completed"));
    EXPECT_EQ(pg.Rows(QStringLiteral("LOG")), 3000);
    // Both tables are counted, so an upload that left out the change rows would be noticed.
    EXPECT_EQ(pg.Rows(QStringLiteral("LOGCHG")), 3000);
    // The answer must be queued before the click: the question is asked and answered within
    // click(), and the test gets no turn in between.
    TDialogSeam::QueueMessageAnswer(mrYes);
    form->SQLBtn->click();
    // The form wrote the file through an object of its own, so this one has to read it again.
    ini.Refresh();
    EXPECT_TRUE(ini.ReadBool(QStringLiteral("Settings"), QStringLiteral("UseSQL"), false));
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("Settings"), QStringLiteral("SQLLoaded"), 0), 1);

    // The form goes first, while the hook and the dialect it worked with are still in place. The
    // rest puts back state shared by the whole process, so that tests running later do not start
    // with the SQL dialect, the empty hook or old messages.
    form.reset();
    SetSQLDialect(0);
    TBackupForm::HaltHook = nullptr;
    TDialogSeam::Reset();
}
