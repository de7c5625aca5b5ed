// The Attachments page on the PostgreSQL server the test command starts: folder copies
// whose rows or files lead out of the attachment folder are left alone there too, and a
// copy swapped for a link while it is written does not carry the write outside.
#include "app/request/attachpage.h"
#include "data/filter/filtertable.h"
#include "data/shell/appglobals.h"
#include "data/shell/permission.h"
#include "platform/db/datasource.h"
#include "services/workdata.h"

#include "attachescape.h"
#include "tests/app/pgserverdir.h"

namespace {

class AttachPageSqlTest : public vesktest::PgServerDirTest
{
protected:
    void SetUp() override
    {
        PgServerDirTest::SetUp();
        if (HasFatalFailure())
            return;
        TDialogSeam::Reset();
        DataDatabaseName = db->DatabaseName();
        AttachFolder = server + "/Attach/";
        QDir().mkpath(AttachFolder);
        loginInformation.LoginID = "USER1";
        permission.SelectGroup("User");
        db->Execute(QStringLiteral("INSERT INTO %1 (%2, %3) VALUES (?, ?)").arg(tnLog, fn_ID, fn_Title),
                    {42, QStringLiteral("Printer jams")});
        work = std::make_unique<TWorkData>();
        log.SetDatabaseName(db->DatabaseName());
        log.SetTableName(tnLog);
        log.Open();
        ASSERT_EQ(log.Fields(0)->AsInteger(), 42);
        source.SetDataSet(&log);
        page = std::make_unique<TAttachPage>(&log, &source);
        page->CountAttachments();
    }
    void TearDown() override
    {
        page.reset();
        source.SetDataSet(nullptr);
        log.Close();
        work.reset();
        TDialogSeam::Reset();
        PgServerDirTest::TearDown();
    }

    vesktest::ValueScope<QString> database{DataDatabaseName};
    vesktest::ValueScope<QString> folder{AttachFolder};
    vesktest::ValueScope<QString> login{loginInformation.LoginID};
    TZorvPermission permission;
    vesktest::ValueScope<TZorvPermission*> rights{ProgramPermission, &permission};
    std::unique_ptr<TWorkData> work;
    TFilterTable log;
    TDataSource source;
    std::unique_ptr<TAttachPage> page;
};

} // namespace

TEST_F(AttachPageSqlTest, FolderCopiesLeadingOutOfTheFolderAreLeftAlone)
{
    attachtest::ExpectCopiesOutsideTheFolderLeftAlone(*page, db->DatabaseName(), server, 42);
}

TEST_F(AttachPageSqlTest, ACopySwappedForALinkWhileItIsWrittenDoesNotWriteOutside)
{
    attachtest::ExpectSwappedCopyNotFollowed(*page, server);
    // The copy's row was stored on the server all the same.
    EXPECT_EQ(attachtest::AttachRows(db->DatabaseName(), 42), 1);
}
