// The compact and repair job in-process, offscreen, on server directories made by the
// project's own routine and damaged by the tests: a file that shrinks, an index page
// overwritten and repaired, a table page overwritten that cannot be, rows breaking a key
// set aside, a refusal while another program has Log open, and the "Table Errors" dialog.
#include "dbutil/backupform.h"
#include "dbutil/btnbottomdlg.h"
#include "dbutil/tabfixform.h"
#include "dbutil/statusdialogs.h"
#include "dbutil/tutility.h"
#include "data/inimemo.h"
#include "data/schema/dbengine.h"
#include "data/schema/schemanames.h"
#include "platform/core/datetime.h"
#include "platform/db/database.h"
#include "platform/db/session.h"
#include "platform/db/table.h"
#include "platform/ui/dialogseam.h"
#include "fixedlocale.h"
#include "pictures.h"
#include "utilityfixture.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTableWidget>
#include <QTimer>
#include <gtest/gtest.h>
#include <memory>

using namespace utilitytest;

namespace {

const QString Admin = QStringLiteral("Database Admin");

// The seam and the halt hook are static, so they are set back even when an ASSERT leaves the test
// early. Declared ahead of the form, the scope also outlives it.
struct SeamScope
{
    SeamScope()
    {
        TDialogSeam::Reset();
        TBackupForm::HaltHook = [](int) {};
    }
    ~SeamScope()
    {
        TDialogSeam::Reset();
        TBackupForm::HaltHook = nullptr;
    }
};

// The form gets its arguments directly instead of from a command line. The events processed before
// returning let the window show and lay itself out.
std::unique_ptr<TBackupForm> OpenForm(const QStringList& Arguments)
{
    auto form = std::make_unique<TBackupForm>(Arguments, vesktest::binDir() + QStringLiteral("/VeskAdm"));
    EXPECT_FALSE(form->Halted());
    form->show();
    QApplication::processEvents();
    return form;
}

// All captions in the order shown. Comparing the whole list also catches a message too many or one
// in the wrong place.
QStringList Captions()
{
    QStringList captions;
    for (const TShownMessage& m : TDialogSeam::ShownMessages())
        captions << m.Caption;
    return captions;
}

// A connection of the test's own to the database file, for what the layer does not do:
// reading the engine's page map, bending the schema.
struct RawFile
{
    // The address in the name keeps two connections alive at once apart in Qt's registry. Only the
    // name is stored, since a kept QSqlDatabase would still be in use when the destructor removes
    // the connection.
    explicit RawFile(const QString& File) : name(QStringLiteral("raw-%1").arg(quintptr(this)))
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(File);
        db.open();
    }
    ~RawFile()
    {
        QSqlDatabase::database(name, false).close();
        QSqlDatabase::removeDatabase(name);
    }
    // Gives the first column of the first row. A failed query or an empty result gives an invalid
    // value, which turns into 0 or an empty string.
    QVariant Value(const QString& Sql)
    {
        QSqlQuery q(QSqlDatabase::database(name, false));
        if (!q.exec(Sql) || !q.next())
            return QVariant();
        return q.value(0);
    }
    // For statements without a result; false means that SQLite refused, which the key violation
    // test checks at each step of bending the schema.
    bool Exec(const QString& Sql)
    {
        QSqlQuery q(QSqlDatabase::database(name, false));
        return q.exec(Sql);
    }
    QString name;
};

QString DatabaseFile(const QString& Server)
{
    return Server + QStringLiteral("/Database/") + QLatin1String(LocalDatabaseFileName);
}

// A server of Count requests, each with its change row; the connections of the set-up
// are closed again.
QString ServerWithRequests(int Count)
{
    const QString server = NewServer();
    BuildSchemaNames();
    // A local object, so its connection is closed when the function returns and the job finds the
    // file without another user.
    RawFile raw(DatabaseFile(server));
    // One transaction for all the rows; committing each insert separately would make the larger
    // set-ups very slow.
    raw.Exec(QStringLiteral("BEGIN"));
    for (int id = 1; id <= Count; ++id) {
        // The first arg() call fills %1 to %4 at once, the next puts the id into both places of
        // %5, the last the status into %6. Odd ids are Open and even ones Closed, so 1 and 2 are
        // the first of their kind and 3 is the lowest repeat, which the key violation test counts
        // on.
        raw.Exec(QStringLiteral("INSERT INTO %1 (%2, %3, %4) VALUES (%5, 'Request %5 with a title of some length', '%6')")
                     .arg(tnLog, fn_ID, fn_Title, fn_STATUS)
                     .arg(id)
                     .arg(id % 2 ? QStringLiteral("Open") : QStringLiteral("Closed")));
        // The id stands in both places of %4, so request and change row carry the same number.
        raw.Exec(QStringLiteral("INSERT INTO %1 (%2, %3) VALUES (%4, %4)").arg(tnLogChg, fn_ID, fn_Change_ID).arg(id));
    }
    raw.Exec(QStringLiteral("COMMIT"));
    return server;
}

// Overwrites one page of the file with garbage.
void OverwritePage(const QString& File, int Page, int PageSize)
{
    // This writes past SQLite, so no connection may be open: a cached page could hide the damage
    // or be written over it. Callers close theirs first.
    QFile file(File);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    // Pages count from 1: with 4096 bytes a page, page 5 starts at byte 16384. An ASSERT in a
    // helper ends only the helper, not the calling test.
    ASSERT_TRUE(file.seek(qint64(Page - 1) * PageSize));
    // Exactly one page long, so the neighbouring pages stay as they were.
    file.write(QByteArray(PageSize, '\xAB'));
}

// A leaf page in the middle of a b-tree of the file (a table or an index).
int LeafPageOf(const QString& File, const QString& Tree, int& PageSize)
{
    RawFile raw(File);
    // Handed back through the reference, as OverwritePage needs it to find the page in the file.
    PageSize = raw.Value(QStringLiteral("PRAGMA page_size")).toInt();
    // dbstat is SQLite's own table with a row for each page of a b-tree. If the engine was built
    // without it, the count and the page both come back as 0, which the callers' ASSERT_GT stops.
    const int leaves = raw.Value(QStringLiteral("SELECT count(*) FROM dbstat WHERE name = '%1' AND pagetype = 'leaf'").arg(Tree)).toInt();
    // With 9 leaves the offset is 4, the fifth of them. Damage to a leaf touches one range of
    // entries, while an interior page would cut off everything below it.
    return raw
        .Value(QStringLiteral("SELECT pageno FROM dbstat WHERE name = '%1' AND pagetype = 'leaf' ORDER BY pageno LIMIT 1 OFFSET %2")
                   .arg(Tree)
                   .arg(leaves / 2))
        .toInt();
}

QString LogText(const QString& Server)
{
    return ReadLines(Server + QStringLiteral("/Database.log")).join(QLatin1Char('\n'));
}

} // namespace

TEST(CompactJob, AFileShrinksAfterDeletes)
{
    SeamScope seam;
    vesktest::FixedNowScope clock(EncodeDate(2024, 3, 6) + EncodeTime(23, 0, 0, 0));
    const QString server = ServerWithRequests(4000);
    {
        // The block closes the connection before the job starts. Of 4000 requests 100 stay.
        RawFile raw(DatabaseFile(server));
        raw.Exec(QStringLiteral("DELETE FROM %1 WHERE %2 > 100").arg(tnLog, fn_ID));
        raw.Exec(QStringLiteral("DELETE FROM %1 WHERE %2 > 100").arg(tnLogChg, fn_ID));
    }
    // Measured after the deletes: without auto-vacuum SQLite keeps the freed pages in the file, so
    // the size drops only when the job packs it.
    const qint64 before = QFileInfo(DatabaseFile(server)).size();
    auto form = OpenForm({QStringLiteral("/P"), server, QStringLiteral("/T"), QStringLiteral("2")});
    ASSERT_EQ(form->DoitButton->text(), QStringLiteral("Compact/Repair"));
    // The page while the tables are checked, and after.
    bool grabbed = false;
    QTimer during;
    during.setInterval(0);
    // The job runs inside click(), so the timer fires only when the job processes events. It
    // serves the picture alone; no check depends on its having caught the moment.
    QObject::connect(&during, &QTimer::timeout, [&] {
        if (!grabbed && form->WorkLabel->text().startsWith(QStringLiteral("Checking Log"))) {
            grabbed = true;
            vesktest::KeepPicture(form->grab().toImage(), QStringLiteral("veskadm-compact-running-") + PictureScale() + QStringLiteral(".png"));
        }
    });
    during.start();
    form->DoitButton->click();
    during.stop();
    vesktest::KeepPicture(form->grab().toImage(), QStringLiteral("veskadm-compact-after-") + PictureScale() + QStringLiteral(".png"));
    EXPECT_EQ(Captions(), QStringList{QStringLiteral("Compact/Repair Completed")});
    // Only one row in 40 is left, so half the old size is a generous limit that does not hang on
    // page size or indexes.
    EXPECT_LT(QFileInfo(DatabaseFile(server)).size(), before / 2);
    const QString log = LogText(server);
    EXPECT_TRUE(log.contains(QStringLiteral("Checking Log")));
    // The tables share one database file, so it is packed once and not once for each table.
    EXPECT_EQ(log.count(QStringLiteral("Compacting ")), 1) << log.toStdString();
    TIniMemo ini(server + QStringLiteral("/VeskSys.ini"));
    EXPECT_NEAR(ini.ReadDateTime(Admin, QStringLiteral("LastCompact"), 0), EncodeDate(2024, 3, 6) + EncodeTime(23, 0, 0, 0), 1e-6);
}

TEST(CompactJob, AnIndexPageOverwrittenIsRepairedAndNotPacked)
{
    SeamScope seam;
    const QString server = ServerWithRequests(3000);
    QString index;
    {
        RawFile raw(DatabaseFile(server));
        // Indexes that SQLite makes by itself for a key have no SQL text and are left out.
        // Ordering by name picks the same index on each run.
        index = raw.Value(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'index' AND tbl_name = '%1' "
                                         "AND sql IS NOT NULL ORDER BY name LIMIT 1")
                              .arg(tnLog))
                    .toString();
    }
    ASSERT_FALSE(index.isEmpty());
    int pageSize = 0;
    const int page = LeafPageOf(DatabaseFile(server), index, pageSize);
    // Page 1 holds the file's header and the schema; overwriting it would ruin the whole database
    // instead of one index. A 0 means that no page was found.
    ASSERT_GT(page, 1);
    OverwritePage(DatabaseFile(server), page, pageSize);

    auto form = OpenForm({QStringLiteral("/P"), server, QStringLiteral("/T"), QStringLiteral("2")});
    // "Do you want to view the errors?": Yes shows "Table Errors", closed by its button.
    TDialogSeam::QueueMessageAnswer(mrYes);
    QStringList errorsShown;
    QTimer look;
    look.setInterval(20);
    // The "Table Errors" window also appears during DoitButton->click(), so only a timer can read
    // it and press its button.
    QObject::connect(&look, &QTimer::timeout, [&] {
        if (!form->BtnBottomDlg->isVisible())
            return;
        // Stopped first, so that events processed during the picture or the click cannot bring it
        // in here a second time.
        look.stop();
        for (int r = 0; r < form->BtnBottomDlg->DBGridViewErr->rowCount(); ++r)
            errorsShown << form->BtnBottomDlg->DBGridViewErr->item(r, 2)->text();
        vesktest::KeepPicture(form->BtnBottomDlg->grab().toImage(),
                              QStringLiteral("veskadm-tableerrors-") + PictureScale() + QStringLiteral(".png"));
        form->BtnBottomDlg->BitBtn1->click();
    });
    look.start();
    form->DoitButton->click();
    // The answer to the question adds no caption of its own; the run counts as completed although
    // a table had to be repaired.
    EXPECT_EQ(Captions(), (QStringList{QStringLiteral("Table Error"), QStringLiteral("Table Repaired"),
                                       QStringLiteral("Compact/Repair Completed")}));
    EXPECT_FALSE(errorsShown.isEmpty());
    const QString log = LogText(server);
    EXPECT_TRUE(log.contains(QStringLiteral("The Log Table has errors and must be repaired."))) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("The Log Table has been successfully repaired.")));
    EXPECT_FALSE(log.contains(QStringLiteral("Compacting "))) << "a repaired file is not packed in the same run";
    // The repair keeps a Log.DB under BadTable beside the mended database.
    EXPECT_TRUE(QFileInfo::exists(server + QStringLiteral("/Database/BadTable/Log.DB")));

    RawFile raw(DatabaseFile(server));
    EXPECT_EQ(raw.Value(QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
    // No request may be missing: an index only repeats keys from the rows, so with the table's own
    // pages whole it can be built again in full.
    EXPECT_EQ(raw.Value(QStringLiteral("SELECT count(*) FROM %1").arg(tnLog)).toInt(), 3000);
    EXPECT_EQ(raw.Value(QStringLiteral("SELECT count(*) FROM %1").arg(tnLogChg)).toInt(), 3000);
}

TEST(CompactJob, ATablePageOverwrittenCannotBeRepairedAndFailsTheJob)
{
    SeamScope seam;
    const QString server = ServerWithRequests(3000);
    // A value planted beforehand tells "left alone" apart from "never written" at the end of the
    // test.
    TIniMemo(server + QStringLiteral("/VeskSys.ini")).WriteString(Admin, QStringLiteral("LastCompact"), QStringLiteral("45000"));
    int pageSize = 0;
    // This time the page belongs to the table itself. The rows on it are stored nowhere else, so
    // unlike an index they cannot be derived again.
    const int page = LeafPageOf(DatabaseFile(server), tnLogChg, pageSize);
    ASSERT_GT(page, 1);
    OverwritePage(DatabaseFile(server), page, pageSize);

    auto form = OpenForm({QStringLiteral("/P"), server, QStringLiteral("/T"), QStringLiteral("2")});
    // No to viewing the errors, so this run needs no timer to close a window.
    TDialogSeam::QueueMessageAnswer(mrNo);
    form->DoitButton->click();
    EXPECT_EQ(Captions(), (QStringList{QStringLiteral("Table Error"), QStringLiteral("Unrecoverable Table Error"),
                                       QStringLiteral("Unrecoverable Table Error"), QStringLiteral("Compact/Repair Failed")}));
    const QString log = LogText(server);
    EXPECT_TRUE(log.contains(QStringLiteral("The LogChg Table cannot be repaired.")));
    // After a failure nothing is packed, and the last check shows that the date of the last good
    // run stays.
    EXPECT_FALSE(log.contains(QStringLiteral("Compacting ")));
    TIniMemo ini(server + QStringLiteral("/VeskSys.ini"));
    EXPECT_EQ(ini.ReadString(Admin, QStringLiteral("LastCompact"), QString()), QStringLiteral("45000"));
}

TEST(CompactJob, RowsBreakingAKeyLandInTheKeyViolationTable)
{
    SeamScope seam;
    const QString server = ServerWithRequests(50);
    {
        // An index that does not allow what the rows hold: two statuses among 50 rows.
        RawFile raw(DatabaseFile(server));
        // Made as a plain index first, since SQLite would refuse a unique one over repeated
        // statuses.
        ASSERT_TRUE(raw.Exec(QStringLiteral("CREATE INDEX \"Log$ByStatus\" ON %1 (%2)").arg(tnLog, fn_STATUS)));
        // Without this SQLite does not let sqlite_master be updated.
        ASSERT_TRUE(raw.Exec(QStringLiteral("PRAGMA writable_schema = ON")));
        // Only the definition changes, not the index's pages. From then on 50 entries with two
        // different values stand under a rule that allows two.
        ASSERT_TRUE(raw.Exec(QStringLiteral("UPDATE sqlite_master SET sql = replace(sql, 'CREATE INDEX', 'CREATE UNIQUE INDEX') "
                                            "WHERE name = 'Log$ByStatus'")));
        const int version = raw.Value(QStringLiteral("PRAGMA schema_version")).toInt();
        // A raised schema version makes connections that hold the old definition read it again.
        ASSERT_TRUE(raw.Exec(QStringLiteral("PRAGMA schema_version = %1").arg(version + 1)));
    }
    // With /R the form offers repair alone, as the button's text confirms.
    auto form = OpenForm({QStringLiteral("/P"), server, QStringLiteral("/R")});
    ASSERT_EQ(form->DoitButton->text(), QStringLiteral("Repair"));
    TDialogSeam::QueueMessageAnswer(mrNo);
    form->DoitButton->click();
    EXPECT_EQ(Captions(), (QStringList{QStringLiteral("Table Error"), QStringLiteral("Table Repaired"), QStringLiteral("Repair Completed")}));
    // Requests 1 (Open) and 2 (Closed) are the first of their status and stay. The other 48, ids 3
    // to 50, break the key, and 2 + 48 accounts for all 50 rows.
    EXPECT_EQ(form->TabFixForm->TUtility1->LastRebuild.Rows, 2);
    EXPECT_EQ(form->TabFixForm->TUtility1->LastRebuild.KeyViolations, 48);
    {
        RawFile raw(DatabaseFile(server));
        EXPECT_EQ(raw.Value(QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
        EXPECT_EQ(raw.Value(QStringLiteral("SELECT count(*) FROM %1").arg(tnLog)).toInt(), 2);
        // An underscore matches any character in LIKE, so it is escaped; the doubled backslashes
        // are C++ spelling for a single one. A count of 0 turns into false.
        EXPECT_FALSE(raw.Value(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE name LIKE '\\_TU%' ESCAPE '\\'")).toBool())
            << "the side tables stay out of the damaged database";
    }
    // The side tables are in a database of their own under BadTable, with the same file name as
    // the main one.
    RawFile side(server + QStringLiteral("/Database/BadTable/") + QLatin1String(LocalDatabaseFileName));
    EXPECT_EQ(side.Value(QStringLiteral("SELECT count(*) FROM _TUKeyV")).toInt(), 48);
    EXPECT_EQ(side.Value(QStringLiteral("SELECT count(*) FROM _TUProbs")).toInt(), 0);
    // Id 3 is the lowest row set aside, which shows that the first row of each status was the one
    // kept.
    EXPECT_EQ(side.Value(QStringLiteral("SELECT min(%1) FROM _TUKeyV").arg(fn_ID)).toInt(), 3);
    // Repair alone packs nothing and leaves LastCompact alone.
    EXPECT_TRUE(TIniMemo(server + QStringLiteral("/VeskSys.ini")).ReadString(Admin, QStringLiteral("LastCompact"), QString()).isEmpty());
}

TEST(CompactJob, RefusedWhileAnotherProgramHasLogOpen)
{
    SeamScope seam;
    const QString server = NewServer();
    const QString database = server + QStringLiteral("/Database");
    QProcess user;
    user.start(vesktest::helperProgram(QStringLiteral("dbutil"), QStringLiteral("lockholder")),
               {QStringLiteral("OTHERUSER"), database, database});
    // The first output means that the helper has Log open. Starting the job earlier could let it
    // through.
    ASSERT_TRUE(user.waitForReadyRead(20000));
    auto form = OpenForm({QStringLiteral("/P"), server, QStringLiteral("/T"), QStringLiteral("2")});
    form->DoitButton->click();
    // An ASSERT, because first() below must not be called on an empty list.
    ASSERT_EQ(TDialogSeam::ShownMessages().size(), 1);
    EXPECT_EQ(TDialogSeam::ShownMessages().first().Caption, QStringLiteral("Cannot Compact/Repair"));
    // Only the end of the text is compared: the count, the other user's name and the closing
    // carriage return.
    EXPECT_TRUE(TDialogSeam::ShownMessages().first().Text.endsWith(QStringLiteral("1 network connection: OTHERUSER\r")));
    EXPECT_TRUE(LogText(server).endsWith(QStringLiteral("1 users are active.")));
    // The refusal comes before the first table is checked.
    EXPECT_FALSE(LogText(server).contains(QStringLiteral("Checking ")));
    // The end of its input is the helper's sign to finish. Waiting for it avoids the QProcess
    // destructor, which kills a process that is still running.
    user.closeWriteChannel();
    user.waitForFinished(10000);
}

TEST(TableUtility, NamesAndMissingTables)
{
    const QString server = NewServer();
    TTUtility utility;
    // Without a table name there is nothing to check, and Verify() throws instead of reporting a
    // status.
    EXPECT_THROW(utility.Verify(), ETUtilityError);
    try {
        utility.SetTableName(server + QStringLiteral("/Database/Nothing.db"));
        // Reached only if no exception came. The try block is used because EXPECT_THROW alone
        // would not show the message.
        ADD_FAILURE() << "no error";
    } catch (const ETUtilityError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Table not found."));
    }
    // A name that was refused is not kept, so the object still has no table.
    EXPECT_TRUE(utility.TableName().isEmpty());
    utility.SetTableName(server + QStringLiteral("/Database/Log.db"));
    // Without a name of its own the backup table takes the table's, with an underscore before the
    // extension: Log.db gives Log_.DB.
    EXPECT_EQ(utility.tBkUpTableName(), server + QStringLiteral("/Database/Log_.DB"));
    // A name without a directory lands beside the table and gets the underscore as well: Copy.db
    // becomes Copy_.DB.
    utility.SettBkUpTableName(QStringLiteral("Copy.db"));
    EXPECT_EQ(utility.tBkUpTableName(), server + QStringLiteral("/Database/Copy_.DB"));
    // The directory has to exist already, and the error comes when the name is set, not later
    // during a rebuild.
    EXPECT_THROW(utility.SettKeyVTableName(server + QStringLiteral("/No/Such/Dir/K.db")), ETUtilityError);
    utility.Verify();
    // 0 is the status of a table without errors, here the Log of a new server.
    EXPECT_EQ(utility.VerifyStatus, 0);
}
