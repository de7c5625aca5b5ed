// The upgrade window at start-up: its texts for local and SQL databases, the backup
// button starting the database utility, the backup question before anything changes,
// Cancel, and a real conversion of a level-13 directory run from the upgrade button.
#include "services/admin/dbupgrade.h"
#include "controls/data/zorvcontrols.h"
#include "admin/updatedbform.h"
#include "data/inimemo.h"
#include "data/schema/newserverdir.h"
#include "data/schema/schemanames.h"
#include "data/shell/shellservices.h"
#include "platform/db/query.h"
#include "platform/db/session.h"
#include "platform/db/table.h"
#include "platform/ui/dialogseam.h"
#include "testenv.h"
#include "interfacescope.h"
#include "testprogramhost.h"

#include <QDir>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace {

class UpdateDBFormTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TDialogSeam::Reset();
        InstallUpgradeWindow();
        dir = CreateNewServerDirectory(vesktest::newTempDir(QStringLiteral("level13")));
        // Level 13 lacked the contact table.
        TQuery q;
        q.SetDatabaseName(dir);
        q.SetSQLText(QStringLiteral("DROP TABLE ") + tnContact);
        q.ExecSQL();
        ini = std::make_unique<TIniMemo>(QDir(dir).filePath(QStringLiteral("../VeskSys.ini")));
        ini->WriteInteger("Settings", "DatabaseLevel", 13);
        people.SetDatabaseName(dir);
        people.SetTableName(tnPeople);
    }
    void TearDown() override { TDialogSeam::Reset(); }

    bool HasContactTable()
    {
        QStringList names;
        Session().GetTableNames(dir, QString(), false, false, names);
        return names.contains(tnContact, Qt::CaseInsensitive);
    }
    // Runs the start-up check with the window answered by Answer.
    int Check(std::function<int(TUpdateDBForm&)> Answer)
    {
        TDialogSeam::QueueDialogHandler([Answer](QDialog& d) { return Answer(static_cast<TUpdateDBForm&>(d)); });
        return CheckDatabaseUpgrade(&people, ini.get());
    }

    QString dir;
    std::unique_ptr<TIniMemo> ini;
    TTable people;
    // The program's upgrade window (SetUp sets it as the program's wiring does).
    vesktest::InterfaceScope<IUpgradeWindow> window{UpgradeWindow, SetUpgradeWindow, nullptr};
};

} // namespace

TEST_F(UpdateDBFormTest, LocalAndSQLTexts)
{
    TDatabaseUpgrade upgrade(dir, TUpgradePlan::ForLevel(13));
    TUpdateDBForm local(upgrade, false);
    local.show();
    EXPECT_EQ(local.windowTitle(), QStringLiteral("Upgrade Database"));
    EXPECT_EQ(local.UprageLabel->text(), QStringLiteral("Database Upgrade"));
    EXPECT_TRUE(local.UpradeMemo->toPlainText().startsWith("The Vesk database must be upgraded.\n\n1. You should backup"));
    EXPECT_TRUE(local.BackupBtn->isVisible());
    EXPECT_FALSE(local.progbar->isVisible());

    TUpdateDBForm sql(upgrade, true);
    sql.show();
    EXPECT_EQ(sql.UprageLabel->text(), QStringLiteral("SQL Database Upgrade"));
    EXPECT_TRUE(sql.UpradeMemo->toPlainText().contains("using your SQL server before proceeding."));
    EXPECT_FALSE(sql.BackupBtn->isVisible());
    // The upgrade button stands where the backup button would be.
    EXPECT_LT(sql.UpdateButton->y(), sql.CancelButton->y());
    EXPECT_EQ(sql.UpdateButton->y(), local.BackupBtn->y());
}

TEST_F(UpdateDBFormTest, CancelOrNoBackupChangesNothing)
{
    EXPECT_EQ(Check([](TUpdateDBForm& f) {
                  QTest::mouseClick(f.CancelButton, Qt::LeftButton);
                  return f.result();
              }),
              1);
    EXPECT_FALSE(HasContactTable());

    // Upgrade pressed without the backup button: the user is asked and says No.
    TDialogSeam::QueueMessageAnswer(mrNo);
    EXPECT_EQ(Check([](TUpdateDBForm& f) {
                  f.UpdateButtonClick();
                  EXPECT_FALSE(f.UpdateButton->isEnabled());
                  return f.result();
              }),
              1);
    ASSERT_EQ(TDialogSeam::ShownMessages().size(), 1);
    EXPECT_EQ(TDialogSeam::ShownMessages()[0].Icon, miQuestion);
    EXPECT_FALSE(HasContactTable());
    ini->Refresh();
    EXPECT_EQ(ini->ReadInteger("Settings", "DatabaseLevel", 0), 13);
}

TEST_F(UpdateDBFormTest, BackupThenUpgradeConvertsTheDatabase)
{
    QList<QPair<int, QString>> started;
    vesktest::TestProgramHost utility;
    utility.OnRunDatabaseUtility = [&started](int Page, const QString& Extra) { started.append({Page, Extra}); };
    TDialogSeam::QueueMessageAnswer(mrOk); // "Update Complete"
    EXPECT_EQ(Check([](TUpdateDBForm& f) {
                  QTest::mouseClick(f.BackupBtn, Qt::LeftButton);
                  QTest::mouseClick(f.UpdateButton, Qt::LeftButton);
                  return f.result();
              }),
              2);
    EXPECT_EQ(started, (QList<QPair<int, QString>>{{1, QString()}}));
    ASSERT_EQ(TDialogSeam::ShownMessages().size(), 1); // no backup question after the backup
    EXPECT_EQ(TDialogSeam::ShownMessages()[0].Caption, QStringLiteral("Update Complete"));
    EXPECT_TRUE(HasContactTable());
    ini->Refresh();
    EXPECT_EQ(ini->ReadInteger("Settings", "DatabaseLevel", 0), 14);
}
