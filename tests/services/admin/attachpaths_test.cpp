// Moving linked attachments: counting links under a folder, the exact prefix rule,
// rewriting links whose file exists under the new folder, the refusals of the new folder,
// and statistics that start from zero on each run.
#include "services/admin/attachpaths.h"
#include "data/pathroutines.h"
#include "data/schema/newserverdir.h"
#include "data/schema/schemanames.h"
#include "platform/db/database.h"
#include "platform/db/session.h"
#include "platform/db/table.h"
#include "platform/ui/dialogseam.h"
#include "testenv.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace {

class AttachPathsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TDialogSeam::Reset();
        databaseDir = CreateNewServerDirectory(vesktest::newTempDir(QStringLiteral("server")));
        db = Session().OpenDatabase(databaseDir);
        oldDir = vesktest::newTempDir(QStringLiteral("old")) + "/att/";
        newDir = vesktest::newTempDir(QStringLiteral("new")) + "/Files/";
        QDir().mkpath(oldDir + "Team A");
        QDir().mkpath(newDir + "Team A");
    }
    void TearDown() override { TDialogSeam::Reset(); }

    void AddAttachment(int ID, int Number, const QString& Name, int Type)
    {
        db->Execute(QStringLiteral("INSERT INTO %1 (%2, %3, %4, %5) VALUES (?, ?, ?, ?)")
                        .arg(tnLogAtt, fn_ID, fn_Attach_ID, fn_Name, fn_Type),
                    {ID, Number, Name, Type});
    }
    void Touch(const QString& Path)
    {
        QFile f(Path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    QStringList Names()
    {
        QStringList names;
        TTable t;
        t.SetDatabaseName(databaseDir);
        t.SetTableName(tnLogAtt);
        t.Open();
        for (t.First(); !t.Eof(); t.Next())
            names << t.FieldByName(fn_Name)->AsString();
        return names;
    }

    QString databaseDir, oldDir, newDir;
    TDatabase* db = nullptr;
};

} // namespace

TEST_F(AttachPathsTest, FindsAndMovesLinksWhoseFilesExist)
{
    AddAttachment(1, 1, oldDir + "Team A/Plan.ODT", 0);   // moved: the file is there
    AddAttachment(1, 2, oldDir + "Team A/Gone.txt", 0);   // skipped: no file
    AddAttachment(2, 1, oldDir + "Team A/Copy.txt", 2);   // a copy: neither counted nor changed
    AddAttachment(3, 1, oldDir.chopped(1) + "ic/x.txt", 0); // a sibling folder "attic"
    AddAttachment(4, 1, oldDir.toUpper() + "Team A/Plan.ODT", 0); // another folder on Linux
    Touch(newDir + "Team A/Plan.ODT");
    Touch(newDir + "Team A/Copy.txt");

    TAttachPathChanger changer(databaseDir);
    changer.IsSharedDirectory = [](const QString&) { return true; }; // no network share here
    int shown = 0;
    changer.OnCountsChanged = [&] { ++shown; };
    const QString typed = oldDir.chopped(1); // typed without the trailing separator
    ASSERT_TRUE(changer.FindLinks(typed));
    EXPECT_EQ(changer.FoundCount, 2);
    ASSERT_TRUE(changer.ChangeLinks(typed, newDir.chopped(1)));
    EXPECT_EQ(changer.ChangedCount, 1);
    EXPECT_EQ(changer.SkippedCount, 1);
    EXPECT_GT(shown, 0);
    EXPECT_EQ(Names(), (QStringList{newDir + "Team A/Plan.ODT", oldDir + "Team A/Gone.txt", oldDir + "Team A/Copy.txt",
                                    oldDir.chopped(1) + "ic/x.txt", oldDir.toUpper() + "Team A/Plan.ODT"}));
    // A second run counts from zero: the one left over is skipped again, once.
    ASSERT_TRUE(changer.ChangeLinks(typed, newDir));
    EXPECT_EQ(changer.ChangedCount, 0);
    EXPECT_EQ(changer.SkippedCount, 1);
    EXPECT_TRUE(TDialogSeam::ShownMessages().isEmpty());
}

TEST_F(AttachPathsTest, NewFolderMustExistAndBeShared)
{
    AddAttachment(1, 1, oldDir + "Team A/Plan.ODT", 0);
    Touch(newDir + "Team A/Plan.ODT");
    TAttachPathChanger changer(databaseDir);
    // A local directory is refused by the program's own rule.
    ASSERT_FALSE(IsNetworkPath(newDir));
    EXPECT_FALSE(changer.ChangeLinks(oldDir, newDir));
    EXPECT_FALSE(changer.ChangeLinks(oldDir, newDir + "missing"));
    const QList<TShownMessage> shown = TDialogSeam::ShownMessages();
    ASSERT_EQ(shown.size(), 2);
    EXPECT_EQ(shown[0].Caption, "Invalid Directory");
    EXPECT_EQ(shown[1].Caption, "Cannot Find Directory");
    EXPECT_EQ(Names(), (QStringList{oldDir + "Team A/Plan.ODT"}));
}
