// The lookup window on the PostgreSQL server the test command starts, where every edit
// runs in a transaction: after each post, cancel, refusal and delete no connection is left
// "idle in transaction", and a code refused by the server's key can be corrected and saved.
#include "app/program/programhooks.h"
#include "admin/lookupform.h"
#include "app/startup/loginform.h"
#include "controls/grid/filterdbgrid.h"
#include "controls/shell/runtimemenus.h"
#include "data/filter/filtertable.h"
#include "data/shared/lookupcache.h"
#include "data/shell/appglobals.h"
#include "data/shell/shellservices.h"
#include "platform/core/exception.h"
#include "platform/core/registry.h"
#include "platform/db/session.h"
#include "platform/ui/dialogseam.h"
#include "services/workdata.h"

#include "tests/app/pgserverdir.h"
#include "testmaintabs.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QThread>

namespace {

class LookupWindowSqlTest : public vesktest::PgServerDirTest
{
protected:
    void SetUp() override
    {
        PgServerDirTest::SetUp();
        if (HasFatalFailure())
            return;
        TDialogSeam::Reset();
        // The program's connections carry a name of this process's own: other test programs
        // share the server's database meanwhile, and their transactions are theirs.
        Session().SetProgramName(Program());
        TRegIniFile registry;
        registry.EraseSection(QStringLiteral("Login"));
        loginInformation = TLoginInformation();
        UseServer(vesktest::newTempDir("odbc") + "/odbc.ini");
    }
    void TearDown() override
    {
        if (LookupForm) {
            if (LookupForm->Looktab->State() != dsBrowse)
                LookupForm->Looktab->Cancel();
            LookupForm->setAttribute(Qt::WA_DeleteOnClose, false);
            delete LookupForm.data();
        }
        mainWindow.reset();
        work.reset();
        host.reset();
        TDialogSeam::Reset();
        Session().SetProgramName(QString());
        PgServerDirTest::TearDown();
    }
    TLookupForm* Open(const QString& Table = tnStatus)
    {
        InstallProgramHooks();
        host = std::make_unique<TProgramHost>(QStringList{"/P", server, "/Hidesplash"}, server + "/Vesk");
        work = std::make_unique<TWorkData>();
        TDialogSeam::QueueDialogHandler([](QDialog& dialog) {
            auto& form = static_cast<TLoginForm&>(dialog);
            form.LoginID->setText("ADMIN");
            form.PassWord->setText("a");
            form.okButton->click();
            return dialog.result();
        });
        ExecuteLogin("Software\\Zorvane\\Vesk", false);
        if (!loginInformation.LoggedIn || !ZorvLookupCache())
            return nullptr;
        mainWindow = std::make_unique<vesktest::TestMainWindowTabs>();
        mainWindow->OnFormLookupTables = [Table] { return QList<TZorvTableCache*>{ZorvLookupCache()->GetTableCache(Table)}; };
        ShowLookupWindow(Table, nullptr, QString());
        return LookupForm.data();
    }
    // The name this program's connections carry on the server.
    static QString Program() { return QStringLiteral("lookuptest%1").arg(QCoreApplication::applicationPid()); }
    // This program's connections, other than the fixture's own, left idle in a transaction:
    // other test programs use the same server meanwhile, and their transactions are theirs.
    // A count that stays above none for three seconds is one this window left open.
    int IdleInTransaction()
    {
        TQuery q;
        q.SetDatabaseName(db->DatabaseName());
        q.SQL() = QStringList{QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE state = 'idle in transaction' "
                                             "AND pid <> pg_backend_pid() AND datname = current_database() "
                                             "AND split_part(application_name, ':', 1) = :program")};
        q.ParamByName(QStringLiteral("program"))->SetAsString(Program());
        int idle = 0;
        QElapsedTimer clock;
        clock.start();
        do {
            q.Open();
            idle = q.Fields(0)->AsInteger();
            q.Close();
            if (idle > 0)
                QThread::msleep(50);
        } while (idle > 0 && clock.elapsed() < 3000);
        return idle;
    }
    int Codes(const QString& code, int inactive)
    {
        TQuery q;
        q.SetDatabaseName(db->DatabaseName());
        q.SQL() = QStringList{QStringLiteral("SELECT count(*) FROM %1.%2 WHERE %3 = '%4' AND %5 = %6")
                                  .arg(pg->Name(), tnStatus, fn_STATUS, code, fn_Inactive)
                                  .arg(inactive)};
        q.Open();
        return q.Fields(0)->AsInteger();
    }
    void NewCode(TLookupForm* f, const QString& code)
    {
        f->NewbuttonClick();
        ASSERT_EQ(f->Looktab->State(), dsInsert);
        f->ValueField()->SetAsString(code);
    }

    std::unique_ptr<TProgramHost> host;
    std::unique_ptr<TWorkData> work;
    std::unique_ptr<vesktest::TestMainWindowTabs> mainWindow;
};

} // namespace

TEST_F(LookupWindowSqlTest, NoTransactionIsLeftOpenAfterPostCancelRefusalOrDelete)
{
    TLookupForm* f = Open();
    ASSERT_NE(f, nullptr);
    ASSERT_TRUE(UseTransactions());

    NewCode(f, "Open");
    f->SaveButtonClick();
    EXPECT_EQ(f->Looktab->State(), dsBrowse);
    EXPECT_EQ(Codes("Open", 0), 1);
    EXPECT_EQ(IdleInTransaction(), 0) << "post";

    f->EditButtonClick();
    f->Looktab->FieldByName(fnDescription_)->SetAsString("never kept");
    TDialogSeam::QueueMessageAnswer(mrYes);
    f->cancelButtonClick();
    EXPECT_EQ(f->Looktab->State(), dsBrowse);
    EXPECT_EQ(IdleInTransaction(), 0) << "cancel";

    // The server's key refuses a second "Open"; corrected, the same record is saved.
    NewCode(f, "Open");
    TDialogSeam::QueueDialogHandler([](QDialog&) { return int(mrOk); });
    f->SaveButtonClick();
    EXPECT_EQ(f->Looktab->State(), dsInsert);
    f->ValueField()->SetAsString("Hold");
    f->SaveButtonClick();
    EXPECT_EQ(f->Looktab->State(), dsBrowse);
    EXPECT_EQ(Codes("Hold", 0), 1);
    EXPECT_EQ(IdleInTransaction(), 0) << "refusal";

    // Make Inactive, then the delete of the inactive code.
    ASSERT_TRUE(f->SearchValue("Hold"));
    TDialogSeam::QueueDialogHandler([](QDialog&) { return int(mrYes); });
    f->DeleteButtonClick();
    EXPECT_EQ(Codes("Hold", 1), 1);
    EXPECT_EQ(IdleInTransaction(), 0) << "make inactive";
    ASSERT_TRUE(f->SearchValue("Hold"));
    TDialogSeam::QueueMessageAnswer(mrYes);
    f->DeleteButtonClick();
    EXPECT_EQ(Codes("Hold", 1), 0);
    EXPECT_EQ(IdleInTransaction(), 0) << "delete";
}

// Another desktop editing a code or a person holds its row locked on the server: this
// window's Edit of it is refused at once with the lock's message, leaves no transaction
// open, and once the other edit ends the Edit and Save go through.
TEST_F(LookupWindowSqlTest, AnEditOfARowAnotherDesktopEditsIsRefusedAtOnce)
{
    db->Execute(QStringLiteral("INSERT INTO %1.%2 (%3, %4) VALUES ('1', 0)").arg(pg->Name(), tnPriority, fn_PRIORITY, fn_Inactive));
    struct Case
    {
        QString Table, Key, Code, Field;
    };
    for (const Case& c : {Case{tnPriority, fn_PRIORITY, "1", fnNotes_}, Case{tnPeople, fnPerson_, "USER1", fnBusiness_Phone_}}) {
        SCOPED_TRACE(c.Table.toStdString());
        TLookupForm* f = Open(c.Table);
        ASSERT_NE(f, nullptr);
        ASSERT_TRUE(f->SearchValue(c.Code));
        db->StartTransaction();
        TQuery other;
        other.SetDatabaseName(db->DatabaseName());
        other.SQL() = QStringList{QStringLiteral("SELECT * FROM %1.%2 WHERE %3 = '%4' FOR UPDATE").arg(pg->Name(), c.Table, c.Key, c.Code)};
        other.Open();
        other.Close();
        QElapsedTimer clock;
        clock.start();
        QString refusal;
        try {
            f->EditButtonClick();
        } catch (const Exception& e) {
            refusal = e.Message();
        }
        EXPECT_LT(clock.elapsed(), 5000) << "the edit waited for the other desktop's";
        EXPECT_TRUE(refusal.contains(QLatin1String("Record locked by another user."))) << refusal.toStdString();
        EXPECT_EQ(f->Looktab->State(), dsBrowse);
        EXPECT_EQ(IdleInTransaction(), 0) << "after the refusal";
        db->Rollback();

        f->EditButtonClick();
        ASSERT_EQ(f->Looktab->State(), dsEdit);
        f->Looktab->FieldByName(c.Field)->SetAsString(QStringLiteral("42"));
        f->SaveButtonClick();
        EXPECT_EQ(f->Looktab->State(), dsBrowse);
        EXPECT_EQ(IdleInTransaction(), 0) << "after the save";
        TQuery stored;
        stored.SetDatabaseName(db->DatabaseName());
        stored.SQL() = QStringList{QStringLiteral("SELECT %1 FROM %2.%3 WHERE %4 = '%5'").arg(c.Field, pg->Name(), c.Table, c.Key, c.Code)};
        stored.Open();
        EXPECT_EQ(stored.Fields(0)->AsString(), QStringLiteral("42"));
        stored.Close();
        f->setAttribute(Qt::WA_DeleteOnClose, false);
        delete f;
        mainWindow.reset();
        work.reset();
        host.reset();
    }
}

// People another desktop added (sorted before the one searched for) since this window last
// counted its records: the window still finds the person, shows him and edits him, not
// whoever stands in the grid's row.
TEST_F(LookupWindowSqlTest, ASearchAfterAnotherDesktopAddedPeopleKeepsThePersonFound)
{
    TLookupForm* f = Open(tnPeople);
    ASSERT_NE(f, nullptr);
    ASSERT_TRUE(f->SearchValue("USER1"));
    ASSERT_EQ(f->Looktab->Fields(0)->AsString(), QStringLiteral("USER1"));
    for (int i = 1; i <= 40; ++i)
        db->Execute(QStringLiteral("INSERT INTO %1.%2 (%3, %4, %5) VALUES ('P%6', 'User', 0)")
                        .arg(pg->Name(), tnPeople, fnPerson_, fn_Perm, fn_Inactive)
                        .arg(i, 2, 10, QLatin1Char('0')));
    for (const QString& person : {QStringLiteral("ADMIN"), QStringLiteral("USER1"), QStringLiteral("P03"), QStringLiteral("USER1")}) {
        SCOPED_TRACE(person.toStdString());
        ASSERT_TRUE(f->SearchValue(person));
        EXPECT_EQ(f->Looktab->Fields(0)->AsString(), person);
        EXPECT_EQ(f->GDlookup->CurrentRow() >= 0 ? f->GDlookup->GetCellText(0, f->GDlookup->CurrentRow()) : QString(), person);
    }
    f->EditButtonClick();
    ASSERT_EQ(f->Looktab->State(), dsEdit);
    EXPECT_EQ(f->Looktab->Fields(0)->AsString(), QStringLiteral("USER1"));
    f->Looktab->FieldByName(fnBusiness_Phone_)->SetAsString(QStringLiteral("7"));
    f->SaveButtonClick();
    EXPECT_EQ(f->Looktab->State(), dsBrowse);
    TQuery stored;
    stored.SetDatabaseName(db->DatabaseName());
    stored.SQL() = QStringList{QStringLiteral("SELECT %1, %2 FROM %3.%4 WHERE %5 = '7'")
                                   .arg(fnPerson_, fnBusiness_Phone_, pg->Name(), tnPeople, fnBusiness_Phone_)};
    stored.Open();
    ASSERT_FALSE(stored.IsEmpty());
    EXPECT_EQ(stored.Fields(0)->AsString(), QStringLiteral("USER1"));
    stored.Next();
    EXPECT_TRUE(stored.Eof()) << "the change went to more than one person";
}
