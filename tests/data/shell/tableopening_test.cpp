// Opening a table with repair on real local databases: a table whose pages were
// overwritten leads to the repair question, an unusable lock area is cleaned up and
// retried once per run, and a second failure reaches the caller with its box.
#include "data/schema/newserverdir.h"
#include "data/schema/schemanames.h"
#include "data/schema/zorvtables.h"
#include "data/shell/shellservices.h"
#include "platform/db/database.h"
#include "platform/db/dberrors.h"
#include "platform/db/session.h"
#include "platform/db/table.h"
#include "platform/ui/dialogseam.h"

#include "testenv.h"
#include "tracescope.h"
#include "valuescope.h"
#include "testprogramhost.h"

#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <gtest/gtest.h>

namespace {

// The database file of the server directory.
QString DatabaseFileOf(const QString& directory)
{
    QString file;
    {
        TDatabase database;
        database.SetDirectory(directory);
        file = database.DatabaseFile();
    }
    Session().Close();
    return file;
}

// Overwrites the root page of a tree of the database file of the directory: a table, or
// with Index its primary key's index.
void DamageTree(const QString& directory, const QString& tableName, bool Index)
{
    const QString file = DatabaseFileOf(directory);
    int rootPage = 0, pageSize = 0;
    {
        QSqlDatabase raw = QSqlDatabase::addDatabase("QSQLITE", "damage");
        raw.setDatabaseName(file);
        ASSERT_TRUE(raw.open());
        QSqlQuery query(raw);
        ASSERT_TRUE(query.exec("PRAGMA page_size") && query.next());
        pageSize = query.value(0).toInt();
        ASSERT_TRUE(query.exec(QStringLiteral("SELECT rootpage FROM sqlite_master WHERE type = '%1' AND "
                                              "lower(tbl_name) = lower('%2') AND (type = 'table' OR sql IS NULL)")
                                   .arg(Index ? "index" : "table", tableName))
                    && query.next());
        rootPage = query.value(0).toInt();
    }
    QSqlDatabase::removeDatabase("damage");
    ASSERT_GT(rootPage, 1);
    QFile data(file);
    ASSERT_TRUE(data.open(QIODevice::ReadWrite));
    ASSERT_TRUE(data.seek(qint64(rootPage - 1) * pageSize));
    data.write(QByteArray(pageSize, char(0xA5)));
}

QStringList Captions()
{
    QStringList captions;
    for (const TShownMessage& m : TDialogSeam::ShownMessages())
        captions << m.Caption + ": " + m.Text.section("\r", 0, 0);
    return captions;
}

class TableOpeningTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        IsSQL = false;
        TDialogSeam::Reset();
        ResetOpenRetryFlag();
        host.OnRunDatabaseUtility = [this](int page, const QString& extra) { utilityStarts.append({page, extra}); };
    }
    void TearDown() override { TDialogSeam::Reset(); }
    QList<std::pair<int, QString>> utilityStarts;
    vesktest::TestProgramHost host;
    vesktest::ValueScope<QString> database{DataDatabaseName};
};

} // namespace

// Damage a rebuild repairs (an index page; the rows still read) gets the repair question.
TEST_F(TableOpeningTest, DamagedIndexAsksForRepair)
{
    for (const int answer : {mrYes, mrNo}) {
        SCOPED_TRACE(answer == mrYes ? "Yes" : "No");
        utilityStarts.clear();
        TDialogSeam::Reset();
        ResetOpenRetryFlag();
        const QString directory = CreateNewServerDirectory(vesktest::newTempDir("server"));
        DamageTree(directory, tnPeople, true);
        DataDatabaseName = directory;
        TTable people;
        people.SetTableName(tnPeople);
        TDialogSeam::QueueMessageAnswer(answer);
        EXPECT_FALSE(OpenTableWithRepair(&people));
        EXPECT_FALSE(people.Active());
        ASSERT_EQ(TDialogSeam::ShownMessages().size(), 1) << Captions().join(" | ").toStdString();
        const TShownMessage box = TDialogSeam::ShownMessages().first();
        EXPECT_EQ(box.Caption, "Cannot Open Database");
        EXPECT_TRUE(box.Text.startsWith("Table indexes are out of date:: \r\n")) << box.Text.toStdString();
        EXPECT_TRUE(box.Text.endsWith("\r\n\r\nWould you like to repair the errors?")) << box.Text.toStdString();
        EXPECT_EQ(box.Icon, miStop);
        if (answer == mrYes)
            EXPECT_EQ(utilityStarts, (QList<std::pair<int, QString>>{{2, "/Repair"}}));
        else
            EXPECT_TRUE(utilityStarts.isEmpty());
        Session().Close();
    }
}

// Damage no repair brings back (a table's own page, a file cut to half its size) is said
// to be damage of the file, once, however many tables the program then tries to open;
// no repair is offered.
TEST_F(TableOpeningTest, DamagedDatabaseFileIsSaidToBeDamagedOnce)
{
    struct Case
    {
        const char* name;
        std::function<void(const QString&)> damage;
    };
    const Case cases[] = {
        {"a table page overwritten", [](const QString& directory) { DamageTree(directory, tnLog, false); }},
        {"the file cut to half its size",
         [](const QString& directory) {
             const QString file = DatabaseFileOf(directory);
             QFile data(file);
             ASSERT_TRUE(data.resize(QFileInfo(file).size() / 2));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        utilityStarts.clear();
        TDialogSeam::Reset();
        ResetOpenRetryFlag();
        const QString directory = CreateNewServerDirectory(vesktest::newTempDir("server"));
        const QString file = DatabaseFileOf(directory);
        c.damage(directory);
        DataDatabaseName = directory;
        int failed = 0;
        for (const QString& name : {tnLog, tnPeople, tnLogCmt, tnLog}) {
            TTable table;
            table.SetTableName(name);
            try {
                if (!OpenTableWithRepair(&table))
                    ++failed;
            } catch (const Exception& e) {
                ADD_FAILURE() << name.toStdString() << ": " << e.Message().toStdString();
            }
        }
        EXPECT_GE(failed, 1);
        ASSERT_EQ(TDialogSeam::ShownMessages().size(), 1) << Captions().join(" | ").toStdString();
        const TShownMessage box = TDialogSeam::ShownMessages().first();
        EXPECT_EQ(box.Caption, "Cannot Open Database");
        EXPECT_TRUE(box.Text.startsWith("The database file is damaged:\r\n" + file + "\r\n\r\n")) << box.Text.toStdString();
        EXPECT_TRUE(box.Text.endsWith("\r\n\r\nIt cannot be repaired: replace it with a backup copy. To keep what still "
                                      "reads from it, back it up first with VeskAdm, the database utility."))
            << box.Text.toStdString();
        EXPECT_FALSE(box.Text.contains("Would you like to repair")) << box.Text.toStdString();
        EXPECT_EQ(box.Icon, miStop);
        EXPECT_TRUE(utilityStarts.isEmpty());
        Session().Close();
    }
}

TEST_F(TableOpeningTest, UnusableLockAreaIsRetriedOncePerRun)
{
    vesktest::TraceCaptureScope trace;
    QStringList attempts;
    for (int table = 0; table < 2; ++table) {
        SCOPED_TRACE(table == 0 ? "first table" : "second table");
        TDialogSeam::Reset();
        const QString directory = CreateNewServerDirectory(vesktest::newTempDir("server"));
        Session().Close();
        // Something that is not a folder stands where the lock area belongs.
        const QString lockArea = directory + "/" + LockAreaFolderName;
        QFile::rename(lockArea, lockArea + ".old");
        QFile blocker(lockArea);
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        DataDatabaseName = directory;
        TTable log;
        log.SetTableName(table == 0 ? tnLog : tnPeople);
        const int before = trace.Lines().filter("Attempt Delete").size();
        try {
            OpenTableWithRepair(&log);
            ADD_FAILURE() << "the open succeeded";
        } catch (const EDatabaseError& e) {
            EXPECT_TRUE(QString(e.Message()).contains("Network initialization failed")) << e.Message().toStdString();
        }
        attempts << QString::number(trace.Lines().filter("Attempt Delete").size() - before);
        ASSERT_EQ(TDialogSeam::ShownMessages().size(), 1);
        EXPECT_EQ(TDialogSeam::ShownMessages()[0].Caption, "Cannot Open Database");
        EXPECT_TRUE(TDialogSeam::ShownMessages()[0].Text.startsWith("Cannot open Table.\r\r"));
        Session().Close();
    }
    // The first table's failure cleaned the lock areas (its directory's and the network
    // directory's, when set) and tried again; the second table was not retried.
    EXPECT_NE(attempts[0], "0");
    EXPECT_EQ(attempts[1], "0");
}
