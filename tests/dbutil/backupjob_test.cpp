// The backup job in-process, offscreen, on server directories made by the project's own
// routine: the copies and "VeskDB.def" under the backup directory and its day suffix, the
// [Database Admin] keys, a backup taken while another process saves requests, a cancelled
// backup, a directory that cannot be made.
#include "dbutil/backupform.h"
#include "dbutil/backupjob.h"
#include "controls/data/zorvcontrols.h"
#include "data/inimemo.h"
#include "data/schema/schemanames.h"
#include "platform/core/datetime.h"
#include "platform/db/database.h"
#include "platform/db/enginecallback.h"
#include "platform/db/table.h"
#include "platform/ui/dialogseam.h"
#include "fixedlocale.h"
#include "pictures.h"
#include "utilityfixture.h"

#include <QApplication>
#include <QCheckBox>
#include <QDeadlineTimer>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>
#include <memory>

using namespace utilitytest;

namespace {

const QString Admin = QStringLiteral("Database Admin");

// The seam, the halt hook and the step size are static and outlive a test, so the scope puts them
// back in its destructor, which also runs when an ASSERT leaves the test early.
struct SeamScope
{
    SeamScope()
    {
        // Messages recorded by an earlier test would otherwise be counted by the checks on
        // ShownMessages().
        TDialogSeam::Reset();
        // The hook does nothing, and it has to be in place before a form is built, since OpenForm
        // asks for Halted() straight after construction.
        TBackupForm::HaltHook = [](int) {};
    }
    ~SeamScope()
    {
        TDialogSeam::Reset();
        TBackupForm::HaltHook = nullptr;
        // The cancel test lowers this to 2; left there, each later backup in the same process
        // would run in tiny steps.
        TBackupJob::BackupStepPages = 1024;
    }
};

// Arguments take the place of the command line and the second value that of the program's path.
// Tests declare their SeamScope before the form, so the form is destroyed first, while the hook is
// still set.
std::unique_ptr<TBackupForm> OpenForm(const QStringList& Arguments)
{
    auto form = std::make_unique<TBackupForm>(Arguments, vesktest::binDir() + QStringLiteral("/VeskAdm"));
    EXPECT_FALSE(form->Halted());
    form->show();
    // Lets the pending show and layout events run, so that a test meets the form as a user would.
    QApplication::processEvents();
    return form;
}

// Requests 1..Count, each with its change row.
void AddRequests(const QString& Database, int Count)
{
    // Runs ahead of the first use of tnLog and the fn_ names, from which the statements below are
    // put together.
    BuildSchemaNames();
    TTable log;
    log.SetDatabaseName(Database);
    log.SetTableName(tnLog);
    TDatabase* db = log.Database();
    // One transaction holds all the inserts. For a Count of 3000 that is 6000 statements, which
    // SQLite would otherwise commit to disk one by one.
    db->StartTransaction();
    for (int id = 1; id <= Count; ++id) {
        db->Execute(QStringLiteral("INSERT INTO %1 (%2, %3) VALUES (?, ?)").arg(tnLog, fn_ID, fn_Title),
                    {id, QStringLiteral("Request %1 with a title long enough to fill some pages").arg(id)});
        // The change row takes the request's id for both of its ids, so each Log row has exactly
        // one LogChg row with the same _ID. The consistency test relies on that pairing in both
        // directions.
        db->Execute(QStringLiteral("INSERT INTO %1 (%2, %3, %4) VALUES (?, ?, ?)").arg(tnLogChg, fn_ID, fn_Change_ID, fn_UPDATED_BY),
                    {id, id, QStringLiteral("ADMIN")});
    }
    db->Commit();
}

// Reads a SQLite file of its own (a copy): the integrity check's first line and a query.
struct CopyReader
{
    // Qt keeps connections in one registry by name. The object's address makes the name unique
    // among readers alive at the same time.
    explicit CopyReader(const QString& File) : name(QStringLiteral("copy-%1").arg(quintptr(this)))
    {
        // This handle is local on purpose: only the name is kept, because removeDatabase() wants
        // no QSqlDatabase object still referring to the connection.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(File);
        // Opened for writing, SQLite would create a missing file and report success. Read-only, a
        // copy that was never made leaves ok false.
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        ok = db.open();
    }
    ~CopyReader()
    {
        // The false keeps Qt from opening the connection again just to close it, and the temporary
        // handle is gone before the next line removes the name.
        QSqlDatabase::database(name, false).close();
        QSqlDatabase::removeDatabase(name);
    }
    // Gives the first column of the first row. A failed statement and an empty result both give an
    // invalid QVariant, which reads as 0 or as an empty string, so an expected 0 needs another
    // check beside it that the file can be read.
    QVariant Value(const QString& Sql)
    {
        QSqlQuery q(QSqlDatabase::database(name, false));
        if (!q.exec(Sql) || !q.next())
            return QVariant();
        return q.value(0);
    }
    QString name;
    bool ok = false;
};

// The outcome is the last message the job shows, after any warnings. With nothing shown the
// caption is empty, so the comparison fails instead of last() being called on an empty list.
QString ResultCaption()
{
    const auto& shown = TDialogSeam::ShownMessages();
    return shown.isEmpty() ? QString() : shown.last().Caption;
}

} // namespace

TEST(BackupDirectory, DaySuffixesAsTheyAreAndAsTheyAreMade)
{
    struct Case
    {
        const char* directory;
        const char* base;
    };
    // Only the last path component counts, and it is cut once: "/srv/Daytona/Day5" keeps its
    // Daytona. "Day" and one more character is taken for a suffix even if that is no digit, as
    // "Days" shows, while the longer "Daybook" stays. A closing slash makes no difference.
    const QList<Case> cases = {
        {"/srv/Backup/Day4", "/srv/Backup"},
        {"/srv/Backup/Day4/", "/srv/Backup"},
        {"/srv/Daytona/Day5", "/srv/Daytona"},
        {"/srv/Daytona", "/srv/Daytona"},
        {"/srv/Backup/Daybook", "/srv/Backup/Daybook"},
        {"/srv/Backup/Days", "/srv/Backup"},
        {"/srv/Day1/Backup", "/srv/Day1/Backup"},
        {"/srv/Backup", "/srv/Backup"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TBackupJob::StripDaySuffix(QString::fromLatin1(c.directory)), QString::fromLatin1(c.base)) << c.directory;

    SeamScope seam;
    const QString server = NewServer();
    // The base itself begins with "Day", so cutting at the first "/Day" from the left would lose
    // the directory the user chose.
    const QString backup = vesktest::newTempDir(QStringLiteral("bk")) + QStringLiteral("/Daytona");
    auto form = OpenForm({QStringLiteral("/P"), server});
    // 2024-03-03 was a Sunday.
    const struct
    {
        int day;
        const char* suffix;
    } days[] = {{3, "/Day1"}, {6, "/Day4"}, {9, "/Day7"}};
    // The number is the weekday counted from Sunday as 1: the 3rd is a Sunday and gives Day1, the
    // 6th a Wednesday and Day4, the 9th a Saturday and Day7. Both ends of the week are covered.
    for (const auto& d : days) {
        vesktest::FixedNowScope clock(EncodeDate(2024, 3, d.day) + EncodeTime(9, 0, 0, 0));
        // Day2 fits none of the three dates, so the result shows that an old suffix is replaced
        // and not kept or added to.
        form->PathEdit->setText(backup + QStringLiteral("/Day2"));
        form->BackupDaysBox->setChecked(true);
        // setChecked() sends no clicked signal, so the direct call works out the path whichever
        // signal the form listens to.
        form->SetBackupDir();
        EXPECT_EQ(form->PathEdit->text(), backup + QLatin1String(d.suffix));
        form->BackupDaysBox->setChecked(false);
        // With the box cleared the same call takes the suffix off again and ends at the plain
        // base.
        form->SetBackupDir();
        EXPECT_EQ(form->PathEdit->text(), backup);
    }
    // Never into the server directory itself.
    form->PathEdit->setText(server + QStringLiteral("/"));
    // The path differs from the server directory only by its closing slash and must still be
    // recognised as the same place; a Backup subdirectory is put in its place.
    form->CheckBackupPath();
    EXPECT_EQ(form->PathEdit->text(), server + QStringLiteral("/Backup"));
}

TEST(BackupJob, CopiesTheDatabaseAndItsFieldDefinitionsIntoTheDaysDirectory)
{
    SeamScope seam;
    // LastBackupEdit is compared as US text further down, so the format must not depend on the
    // machine's locale.
    vesktest::USFormatScope us;
    const QString server = NewServer();
    AddRequests(server + QStringLiteral("/Database"), 3000);
    const QString backup = vesktest::newTempDir(QStringLiteral("bk")) + QStringLiteral("/Nightly");
    // A field-definition file of an earlier backup, with a key no field has any more.
    QDir().mkpath(backup + QStringLiteral("/Day4"));
    TIniMemo(backup + QStringLiteral("/Day4/VeskDB.def")).WriteString(QStringLiteral("log.fields"), QStringLiteral("999"), QStringLiteral("Gone,ST,10"));
    // An older copy is replaced.
    QDir().mkpath(backup + QStringLiteral("/Day4/Database"));
    {
        QFile old(backup + QStringLiteral("/Day4/Database/") + QLatin1String(LocalDatabaseFileName));
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        // SQLite looks at a file's header only on the first read, so opening this text would
        // succeed. It is the integrity check below that would fail if the old file were still
        // there.
        old.write("not the database");
    }

    auto form = OpenForm({QStringLiteral("/P"), server, QStringLiteral("/T"), QStringLiteral("1")});
    {
        // The box is ticked on Tuesday evening ...
        vesktest::FixedNowScope tuesday(EncodeDate(2024, 3, 5) + EncodeTime(21, 0, 0, 0));
        form->PathEdit->setText(backup);
        // click() takes the user's route, so here the form itself must work out the path; the test
        // makes no call to SetBackupDir().
        form->BackupDaysBox->click();
        EXPECT_EQ(form->PathEdit->text(), backup + QStringLiteral("/Day3"));
    }
    // ... and the backup runs on Wednesday: tables and field definitions go to Day4.
    vesktest::FixedNowScope clock(EncodeDate(2024, 3, 6) + EncodeTime(22, 15, 0, 0));
    ASSERT_TRUE(form->DoitButton->isEnabled());
    form->DoitButton->click();
    // The day is worked out again when the run starts: Day3, shown since Tuesday, becomes Day4.
    // The next check proves that merely showing Day3 created no directory.
    EXPECT_EQ(form->PathEdit->text(), backup + QStringLiteral("/Day4"));
    EXPECT_FALSE(QFileInfo::exists(backup + QStringLiteral("/Day3")));
    EXPECT_EQ(ResultCaption(), QStringLiteral("Backup Completed"));
    vesktest::KeepPicture(form->grab().toImage(), QStringLiteral("veskadm-backup-after-") + PictureScale() + QStringLiteral(".png"));

    const QString copy = backup + QStringLiteral("/Day4/Database/") + QLatin1String(LocalDatabaseFileName);
    CopyReader reader(copy);
    ASSERT_TRUE(reader.ok);
    EXPECT_EQ(reader.Value(QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
    EXPECT_EQ(reader.Value(QStringLiteral("SELECT count(*) FROM Log")).toInt(), 3000);
    // A finished run leaves nothing under the ".part" name; the cancel test looks for the same
    // leftover.
    EXPECT_FALSE(QFileInfo::exists(copy + QStringLiteral(".part")));

    TIniMemo defs(backup + QStringLiteral("/Day4/VeskDB.def"));
    QStringList tables;
    form->SystemIni()->Refresh();
    for (int i = 0; i < form->TableList->count(); ++i)
        tables << form->TableList->item(i)->text();
    // A section is the table's name in lower case plus ".fields", so Log is found under
    // "log.fields". Index 0 is a valid find, hence the comparison with >= 0.
    for (const QString& table : tables)
        EXPECT_GE(defs.FindSection(table.toLower() + QStringLiteral(".fields")), 0) << table.toStdString();
    // "none" is the default for a missing key. Getting it back shows that the section was written
    // afresh and not merged with the old one.
    EXPECT_EQ(defs.ReadString(QStringLiteral("log.fields"), QStringLiteral("999"), QStringLiteral("none")), QStringLiteral("none"));
    const QString first = defs.ReadString(QStringLiteral("log.fields"), QStringLiteral("0"), QString());
    // An entry has three parts parted by commas with the field's name first, in the shape of the
    // "Gone,ST,10" planted above.
    EXPECT_EQ(first.section(QLatin1Char(','), 0, 0), fn_ID);
    EXPECT_EQ(first.split(QLatin1Char(',')).size(), 3);

    TIniMemo ini(server + QStringLiteral("/VeskSys.ini"));
    // The key holds the base without "/Day4" and the tick has a key of its own, so the next run
    // can add its own day.
    EXPECT_EQ(ini.ReadString(Admin, QStringLiteral("BackupPath"), QString()), backup);
    EXPECT_TRUE(ini.ReadBool(Admin, QStringLiteral("DailyBackup"), false));
    // Dates are day numbers with the time as the fraction. A tolerance of 1e-6 day is under a
    // tenth of a second, enough for rounding on the way through the ini text.
    EXPECT_NEAR(ini.ReadDateTime(Admin, QStringLiteral("LastBackup"), 0), EncodeDate(2024, 3, 6) + EncodeTime(22, 15, 0, 0), 1e-6);
    EXPECT_EQ(form->LastBackupEdit->text(), QStringLiteral("3/6/2024 10:15:00 PM"));

    const QStringList log = ReadLines(server + QStringLiteral("/Database.log"));
    EXPECT_TRUE(log.join(QLatin1Char('\n')).contains(QStringLiteral("Saving Log")));
}

TEST(BackupJob, Level0GoesIntoLogAndLookupsWithOneDefinitionFile)
{
    SeamScope seam;
    const QString server = NewLevel0Server();
    const QString backup = vesktest::newTempDir(QStringLiteral("bk")) + QStringLiteral("/Old");
    auto form = OpenForm({QStringLiteral("/P"), server, QStringLiteral("/B"), backup});
    form->DoitButton->click();
    EXPECT_EQ(ResultCaption(), QStringLiteral("Backup Completed"));
    for (const char* sub : {"/Log/", "/Lookups/"}) {
        // No separate check for an open file is needed: if it cannot be read, Value() gives an
        // empty string, which is not "ok".
        CopyReader reader(backup + QLatin1String(sub) + QLatin1String(LocalDatabaseFileName));
        EXPECT_EQ(reader.Value(QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok")) << sub;
    }
    TIniMemo defs(backup + QStringLiteral("/VeskDB.def"));
    // Exactly four sections: the tables of both directories share the one file, and nothing else
    // gets in.
    EXPECT_EQ(defs.SectionCount(), 4);
    for (const char* section : {"log.fields", "logcmt.fields", "priority.fields", "status.fields"})
        EXPECT_GE(defs.FindSection(QLatin1String(section)), 0) << section;
}

TEST(BackupJob, ACopyTakenWhileAnotherProgramSavesIsConsistent)
{
    const QString server = NewServer();
    const QString database = server + QStringLiteral("/Database");
    AddRequests(database, 3000);
    // Only the path is made up here. The file's appearance is the signal for the writer to end, so
    // it must not exist yet.
    const QString stop = vesktest::newTempDir(QStringLiteral("stop")) + QStringLiteral("/stop");
    QProcess writer;
    writer.start(vesktest::helperProgram(QStringLiteral("dbutil"), QStringLiteral("requestwriter")),
                 {database, QStringLiteral("100001"), stop});
    // The first output shows that the writer is at work. Without the wait a quick copy could be
    // over before the first save.
    ASSERT_TRUE(writer.waitForReadyRead(30000)) << writer.readAllStandardError().toStdString();

    TTable log;
    log.SetDatabaseName(database);
    log.SetTableName(tnLog);
    const QString copy = vesktest::newTempDir(QStringLiteral("bk")) + QStringLiteral("/copy.sqlite");
    // Small steps: the other program's saves fall between them and restart the copy.
    int steps = 0;
    // The callback captures the local steps by reference. The 2 ms pause in each call stretches
    // the copy so that saves can fall into it.
    RegisterEngineCallback(cbGeneralProgress, nullptr, nullptr, nullptr, [&](void*) {
        ++steps;
        QThread::msleep(2);
        return cbrContinue;
    });
    const bool done = log.Database()->BackupTo(copy, 4);
    // Must happen before steps goes out of scope, and so no ASSERT may stand between the two
    // registrations: leaving early would keep a callback with a dangling reference.
    RegisterEngineCallback(cbGeneralProgress, nullptr, nullptr, nullptr, TEngineCallback());
    QFile(stop).open(QIODevice::WriteOnly);
    ASSERT_TRUE(writer.waitForFinished(30000));
    const QString report = QString::fromLatin1(writer.readAllStandardOutput());
    // Checked only now, so that the writer is told to stop and waited for whatever the copy's
    // result was.
    EXPECT_TRUE(done);
    EXPECT_GT(steps, 0);
    EXPECT_TRUE(report.contains(QStringLiteral(" failed 0"))) << report.toStdString()
                                                             << writer.readAllStandardError().toStdString();

    CopyReader reader(copy);
    EXPECT_EQ(reader.Value(QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
    // At least 3000, since saves by the writer may already be in the copy.
    EXPECT_GE(reader.Value(QStringLiteral("SELECT count(*) FROM Log")).toInt(), 3000);
    // A copy that caught half of a save would show a request without its change row here, or the
    // reverse in the next query. A failed query would read as 0 too, but the two checks above have
    // shown that the copy is readable.
    EXPECT_EQ(reader.Value(QStringLiteral("SELECT count(*) FROM Log WHERE NOT EXISTS "
                                          "(SELECT 1 FROM LogChg WHERE LogChg._ID = Log._ID)"))
                  .toInt(),
              0);
    EXPECT_EQ(reader.Value(QStringLiteral("SELECT count(*) FROM LogChg WHERE NOT EXISTS "
                                          "(SELECT 1 FROM Log WHERE LogChg._ID = Log._ID)"))
                  .toInt(),
              0);
}

TEST(BackupJob, CancelKeepsTheOldCopyAndTheLastDate)
{
    SeamScope seam;
    const QString server = NewServer();
    AddRequests(server + QStringLiteral("/Database"), 3000);
    const QString backup = vesktest::newTempDir(QStringLiteral("bk")) + QStringLiteral("/Keep");
    auto form = OpenForm({QStringLiteral("/P"), server, QStringLiteral("/B"), backup});
    // This first, complete backup provides the copy and the date that the cancelled one must leave
    // alone.
    form->DoitButton->click();
    ASSERT_EQ(ResultCaption(), QStringLiteral("Backup Completed"));
    const QString copy = backup + QStringLiteral("/Database/") + QLatin1String(LocalDatabaseFileName);
    QFile file(copy);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray before = file.readAll();
    file.close();
    TIniMemo ini(server + QStringLiteral("/VeskSys.ini"));
    // Kept as raw text, so the later comparison is exact and needs no tolerance.
    const QString lastBackup = ini.ReadString(Admin, QStringLiteral("LastBackup"), QString());
    ASSERT_FALSE(lastBackup.isEmpty());

    {
        // Changed rows, so that a finished copy would differ.
        TTable log;
        log.SetDatabaseName(server + QStringLiteral("/Database"));
        log.SetTableName(tnLog);
        log.Database()->Execute(QStringLiteral("UPDATE %1 SET %2 = 'changed'").arg(tnLog, fn_Title));
    }
    // Two pages a step cut the copy into many steps, which leaves time for the click before it
    // ends. It is set only after the first backup, which runs at the usual size.
    TBackupJob::BackupStepPages = 2;
    // Cancel is pressed once the copy runs (its progress shows): the progress callback
    // pumps the click between two steps.
    QTimer cancel;
    // DoitButton->click() returns only when the job is over, so this timer can fire only where the
    // job itself processes events.
    cancel.setInterval(0);
    QObject::connect(&cancel, &QTimer::timeout, [&] {
        // A value above 0 means that at least one step has been reported, so the click lands in a
        // copy under way and not in the preparations.
        if (form->Progbar->isVisible() && form->Progbar->value() > 0 && form->CancelButton->isEnabled()) {
            vesktest::KeepPicture(form->grab().toImage(), QStringLiteral("veskadm-backup-running-") + PictureScale() + QStringLiteral(".png"));
            form->CancelButton->click();
            cancel.stop();
        }
    });
    cancel.start();
    form->DoitButton->click();
    EXPECT_EQ(ResultCaption(), QStringLiteral("Backup Aborted"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Compared with == inside EXPECT_TRUE, because EXPECT_EQ would print both database files on a
    // mismatch.
    EXPECT_TRUE(file.readAll() == before);
    EXPECT_FALSE(QFileInfo::exists(copy + QStringLiteral(".part")));
    // The object was filled before the second run, so it is read again to compare with what that
    // run left on disk.
    ini.Refresh();
    EXPECT_EQ(ini.ReadString(Admin, QStringLiteral("LastBackup"), QString()), lastBackup);
}

TEST(BackupJob, ADirectoryThatCannotBeMadeStopsTheBackup)
{
    SeamScope seam;
    const QString server = NewServer();
    // A file where the directory should be: nobody, root included, can make it.
    const QString blocker = vesktest::newTempDir(QStringLiteral("bk")) + QStringLiteral("/file");
    QFile(blocker).open(QIODevice::WriteOnly);
    auto form = OpenForm({QStringLiteral("/P"), server, QStringLiteral("/B"), blocker + QStringLiteral("/Backup")});
    form->DoitButton->click();
    QStringList captions;
    for (const TShownMessage& m : TDialogSeam::ShownMessages())
        captions << m.Caption;
    // The whole list is compared, so the order counts and any further message would fail the test.
    EXPECT_EQ(captions, (QStringList{QStringLiteral("Cannot Create Directory"), QStringLiteral("Backup Failed")}));
    const QString log = ReadLines(server + QStringLiteral("/Database.log")).join(QLatin1Char('\n'));
    // The log names the full path down to "/Database", the directory the copy would have gone
    // into.
    EXPECT_TRUE(log.contains(QStringLiteral("Cannot Create Directory: ") + blocker + QStringLiteral("/Backup/Database"))) << log.toStdString();
    // No table was begun, and the next check shows that a failed run records no date.
    EXPECT_FALSE(log.contains(QStringLiteral("Saving ")));
    EXPECT_TRUE(TIniMemo(server + QStringLiteral("/VeskSys.ini")).ReadString(Admin, QStringLiteral("LastBackup"), QString()).isEmpty());
}
