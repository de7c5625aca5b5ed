// The User Setup dialog on a real server directory, driven with scripted answers: the
// password, the pages a user sees, the settings memo written only where something
// changed, the notification rules and switches (also with another program saving the
// rules meanwhile), the tab source and the post flag.
#include "admin/optsform.h"

#include "controls/filter/zorvcondition.h"
#include "controls/mail/notifylistview.h"
#include "controls/window/zorvform.h"
#include "data/filter/filterlist.h"
#include "data/filter/filtertable.h"
#include "data/inimemo.h"
#include "data/schema/newserverdir.h"
#include "data/schema/schemanames.h"
#include "data/schema/zorvtables.h"
#include "data/shared/lookupcache.h"
#include "data/shared/revisions.h"
#include "data/shell/appglobals.h"
#include "data/shell/recordlists.h"
#include "data/shell/permission.h"
#include "data/shell/shellservices.h"
#include "data/shell/usersettings.h"
#include "data/shell/useroptions.h"
#include "data/stringcipher.h"
#include "mail/notifications.h"
#include "platform/db/session.h"
#include "platform/db/table.h"
#include "platform/ui/dialogseam.h"

#include "peoplerows.h"
#include "pictures.h"
#include "testenv.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTreeWidget>
#include <gtest/gtest.h>
#include <functional>
#include <memory>

namespace {

// A window that records the refresh codes it gets.
class CodeWindow : public TZorvForm
{
public:
    // Filled in order of arrival and compared as a whole list, so a code that came twice would
    // fail a test just as a missing one would.
    QList<int> Codes;

protected:
    bool RefreshMessage(int code) override
    {
        Codes << code;
        return true;
    }
};

// Each test gets its own server directory and fresh program objects. The program reads them
// through raw global pointers, while the unique_ptr members here own them, so SetUp points the
// globals at the members and TearDown takes them away again. A test normally calls Login, then Run
// with a script that plays the user, then reads the stored row back with Stored or Settings.
class OptsFormTest : public ::testing::Test
{
protected:
    // The order matters: the directory has to exist before the ini memo is opened in it, and the
    // memo before WriteRules saves into it. The seam is reset first, so no answer or message from
    // an earlier test is left.
    void SetUp() override
    {
        TDialogSeam::Reset();
        IsSQL = false;
        server = vesktest::newTempDir("server");
        database = CreateNewServerDirectory(server);
        QDir().mkpath(server + "/Template/Print");
        // Opening for writing is enough to create an empty file; the temporary QFile closes it at
        // the end of the statement.
        for (const char* name : {"Default.htm", "Plain.txt", "Letter.rtf"})
            QFile(server + "/Template/Print/" + name).open(QIODevice::WriteOnly);
        StartupValues.ServerDir = server;
        StartupValues.TemplateDir = server + "/Template/Print";
        StartupValues.MailEnabled = true;
        systemIni = std::make_unique<TIniMemo>(server + "/VeskSys.ini");
        SystemIniMemo = systemIni.get();
        permission = std::make_unique<TZorvPermission>();
        ProgramPermission = permission.get();
        options = std::make_unique<TVeskUserOptions>();
        ProgramUserOptions = options.get();
        loginInformation = TLoginInformation();
        // ADMIN belongs to the System group, BOB gets the helper's default group. The tests use
        // the pair as the user with the rules right and the one without it.
        AddTestPeople(database, {{.id = "ADMIN", .group = "System"}, {.id = "BOB"}});
        WriteRules({{"R1", "Open requests"}, {"R2", "Closed requests"}});
    }
    // The dialog goes first because it was handed the People table, then the table. The globals
    // are cleared here because the objects behind them live on until the fixture itself is
    // destroyed.
    void TearDown() override
    {
        form.reset();
        if (people)
            people->Close();
        people.reset();
        SystemIniMemo = nullptr;
        ProgramPermission = nullptr;
        ProgramUserOptions = nullptr;
        loginInformation = TLoginInformation();
        TDialogSeam::Reset();
    }

    // Saves a complete set of rules, all mailed to BOB. The first word of the subject also becomes
    // the status in the condition: "Open requests" gives a rule on status Open, "Closed requests"
    // one on Closed.
    void WriteRules(const QList<QPair<QString, QString>>& rules)
    {
        TZorvNotifications set;
        for (const auto& [id, subject] : rules) {
            TZorvNotify* rule = set.AddNotify();
            rule->ID = id;
            rule->Subject = subject;
            rule->SetMailTo(QStringLiteral("BOB"));
            rule->Conditions->AddValue(fn_STATUS, subject.section(' ', 0, 0));
        }
        set.Enabled = true;
        set.SaveToIniMemo(systemIni.get());
    }
    // Reads the rules into a new set, so the answer comes from the ini file and not from anything
    // a dialog holds. Refresh comes first because another program may have written the file since
    // systemIni last read it.
    QStringList StoredSubjects()
    {
        systemIni->Refresh();
        TZorvNotifications set;
        set.LoadFromIniMemo(systemIni.get());
        QStringList subjects;
        for (int i = 0; i < set.Count(); ++i)
            subjects << set.GetNotify(i)->Subject;
        return subjects;
    }
    // Logs Id in (group from its row) with People positioned on the row.
    void Login(const QString& Id)
    {
        people = std::make_unique<TFilterTable>();
        people->SetDatabaseName(database);
        people->SetTableName(tnPeople);
        people->Open();
        // A failed ASSERT leaves only Login, not the calling test. The group and the login data
        // below are taken from this row, so they are set only after it was found.
        ASSERT_TRUE(people->Locate(fnPerson_, Id, {}));
        // Reads the group from the current record, which is why the table must already stand on
        // the user's row.
        permission->SelectGroup(people->FieldByName(fn_Perm)->AsString());
        loginInformation.LoginID = Id;
        // A borrowed pointer: the fixture keeps the table, and TearDown replaces loginInformation
        // after closing it.
        loginInformation.People = people.get();
    }
    // Runs the dialog on Id; Script gets it while it is "shown" and returns nothing; the
    // dialog's result is returned.
    int Run(const QString& Id, bool Post, const std::function<void(TOptsForm&)>& Script)
    {
        // The form is a member and not a local, so a test can still read flags such as TabsChanged
        // after Run has returned. The next Run replaces it.
        form = std::make_unique<TOptsForm>();
        // Stays -1 when no dialog came up, which is neither Accepted (1) nor Rejected (0).
        int result = -1;
        // Queued before the call that opens the dialog, since the seam runs the handler in place
        // of a user. It captures locals of Run by reference, so it must not run after Run has
        // returned.
        TDialogSeam::QueueDialogHandler([&](QDialog& dialog) {
            auto& f = static_cast<TOptsForm&>(dialog);
            Script(f);
            // The script has to end the dialog itself, by OK or reject. QDialog starts with result
            // 0, so Rejected inside a script can also mean that it is still open.
            result = f.result();
            return result;
        });
        // An empty Id means the logged-in user: a test that logs ANN in and passes "" gets the
        // title "Password for ANN".
        form->ShowUserSetup(people.get(), Id, Post);
        return result;
    }
    // Opens a second table on the same database, so it sees only what was posted and does not move
    // the People table the dialog works on. An Id without a row gives an invalid QVariant, which
    // reads as "" or 0, the same as an empty field.
    QVariant Stored(const QString& Id, const QString& Field)
    {
        TTable table;
        table.SetDatabaseName(database);
        table.SetTableName(tnPeople);
        table.Open();
        for (table.First(); !table.Eof(); table.Next())
            if (table.FieldByName(fnPerson_)->AsString() == Id)
                return table.FieldByName(Field)->Value();
        return {};
    }
    QString Settings(const QString& Id) { return Stored(Id, fn_Settings).toString(); }
    // Holds the captions of all messages since the last Reset, in order. A check against a list of
    // one therefore also says that no other message was shown before it in the test.
    QStringList Captions()
    {
        QStringList captions;
        for (const TShownMessage& m : TDialogSeam::ShownMessages())
            captions << m.Caption;
        return captions;
    }
    // The index of the page in the notebook, which is not the row in ItemList: the two differ when
    // a user's list leaves a page out.
    static int PageOf(TOptsForm& f) { return f.Notebook->currentIndex(); }

    QString server, database;
    std::unique_ptr<TIniMemo> systemIni;
    std::unique_ptr<TZorvPermission> permission;
    std::unique_ptr<TVeskUserOptions> options;
    std::unique_ptr<TFilterTable> people;
    std::unique_ptr<TOptsForm> form;
};

} // namespace

// The box states are followed through one dialog: same password, differing boxes, then a valid
// pair. A second dialog then clears what the first one stored.
TEST_F(OptsFormTest, PasswordChangesOnlyWhenTypedTwiceAndNew)
{
    AddTestPeople(database, {{.id = "ANN", .password = "secret"}});
    Login("ANN");
    const int result = Run("", true, [&](TOptsForm& f) {
        EXPECT_EQ(f.windowTitle(), QStringLiteral("Options -  Password for ANN"));
        EXPECT_FALSE(f.OKButton->isEnabled());
        // The present password typed again is no change.
        f.newPass->setText("secret");
        f.NewPassConfirm->setText("secret");
        // A change is pending only when both boxes agree and the text differs from the present
        // password.
        EXPECT_FALSE(f.PasswordPending());
        EXPECT_FALSE(f.OKButton->isEnabled());
        // Differing boxes alone offer no OK; with a hint changed as well OK refuses them,
        // shows the password page again and saves nothing, the dialog stays.
        f.newPass->setText("better");
        f.NewPassConfirm->setText("bettr");
        EXPECT_FALSE(f.OKButton->isEnabled());
        // Row 5 is the Hints page. Leaving the password page first gives the later check on PageOf
        // its meaning, since the refusal has to bring that page back.
        f.ItemList->setCurrentRow(5);
        // The hint change is what enables OK here; click() on a disabled button does nothing, and
        // the refusal would never be reached.
        f.LongHintsBox->setChecked(false);
        f.OKButton->click();
        EXPECT_EQ(Captions(), QStringList{"Passwords Not Matching"});
        EXPECT_EQ(PageOf(f), TOptsForm::pgPassword);
        EXPECT_EQ(f.result(), QDialog::Rejected);
        EXPECT_TRUE(Settings("ANN").isEmpty());
        // Ticked back to its starting state, so the password is the only change left. This is why
        // the settings memo is still empty after OK.
        f.LongHintsBox->setChecked(true);
        f.NewPassConfirm->setText("better");
        ASSERT_TRUE(f.OKButton->isEnabled());
        f.OKButton->click();
    });
    EXPECT_EQ(result, QDialog::Accepted);
    EXPECT_TRUE(Settings("ANN").isEmpty());
    TTable table;
    table.SetDatabaseName(database);
    table.SetTableName(tnPeople);
    table.Open();
    ASSERT_TRUE(table.Locate(fnPerson_, "ANN", {}));
    // The field holds a digest, so the new password is checked by hashing it against the field;
    // the next check makes sure the typed text is not in there.
    EXPECT_TRUE(CheckStringHash("better", table.FieldByName(fn_Password)));
    EXPECT_FALSE(Stored("ANN", fn_Password).toString().contains("better"));

    // Clear Password: asked, then the digest field is emptied to null.
    TDialogSeam::QueueMessageAnswer(mrYes);
    Run("", true, [&](TOptsForm& f) {
        f.ClearButton->click();
        // Clearing counts as a change by itself, with both password boxes left empty.
        EXPECT_TRUE(f.OKButton->isEnabled());
        f.OKButton->click();
    });
    // The last message is taken because the list still holds "Passwords Not Matching" from the
    // first dialog.
    EXPECT_EQ(TDialogSeam::ShownMessages().last().Text, QStringLiteral("Clear password for ANN?"));
    EXPECT_TRUE(Stored("ANN", fn_Password).isNull());
}

// ANN of the Admin group may edit the People table and opens four rows in turn: ADMIN of the
// System group, BOB, CARL of her own group, and herself. Only for ADMIN are the password controls
// disabled.
TEST_F(OptsFormTest, AccessToThePeopleTableResetsNoPasswordAboveTheUser)
{
    // Runs on every way out of the test, a failed ASSERT included, so the cache and the revisions
    // made here do not reach the next test. The global revisions pointer is cleared before its
    // object is deleted, so it never points at a dead one.
    struct Restore {
        ~Restore()
        {
            delete ZorvLookupCache();
            TZorvRevisions* revisions = ZorvRevisions();
            SetZorvRevisions(nullptr);
            delete revisions;
        }
    } restore;
    TFilterTable log;
    log.SetDatabaseName(database);
    log.SetTableName(tnLog);
    TZorvLookupCache* cache = CreateLookupCache(nullptr, Session().OpenDatabase(database), QString(), &log, systemIni.get());
    cache->GetTableCache(tnPeople)->SetLevel(1);
    AddTestPeople(database, {{"ANN", "Admin"}, {"CARL", "Admin"}});
    Login("ANN");
    // Checks the starting point: at level 1 ANN does have access to the table, so the disabled
    // boxes below cannot come from missing access.
    ASSERT_TRUE(CanUseLookupTable(tnPeople));
    struct Case { const char* id; bool password; };
    for (const Case c : {Case{"ADMIN", false}, Case{"BOB", true}, Case{"CARL", true}, Case{"ANN", true}}) {
        Run(c.id, false, [&](TOptsForm& f) {
            // The tab source radio shows that the rest of the form is editable for all four, so
            // the limit concerns the password alone.
            EXPECT_TRUE(f.DefaultRadio->isEnabled()) << c.id;
            EXPECT_EQ(f.newPass->isEnabled(), c.password) << c.id;
            EXPECT_EQ(f.NewPassConfirm->isEnabled(), c.password) << c.id;
            EXPECT_EQ(f.ClearButton->isEnabled(), c.password) << c.id;
            f.reject();
        });
    }
    // Below the table's access level only the own row is editable.
    cache->GetTableCache(tnPeople)->SetLevel(2);
    // BOB's password was editable a moment ago; only the table's level has changed since.
    Run("BOB", false, [&](TOptsForm& f) {
        EXPECT_FALSE(f.DefaultRadio->isEnabled());
        EXPECT_FALSE(f.newPass->isEnabled());
        f.reject();
    });
}

// The same list row leads to different pages. Row 6 is Preferences for BOB, whose list has seven
// entries, and Restriction for ADMIN, whose list has eight, so code must go by the page constant
// and not by the row.
TEST_F(OptsFormTest, PagesFollowTheirIndexWhetherRestrictionIsShownOrNot)
{
    Login("BOB");
    Run("", true, [&](TOptsForm& f) {
        ASSERT_EQ(f.ItemList->count(), 7);
        QStringList captions;
        for (int i = 0; i < f.ItemList->count(); ++i)
            captions << f.ItemList->item(i)->text();
        EXPECT_EQ(captions, (QStringList{" Password", " Tab Settings", " Mail Settings", " Notices", " Templates",
                                         " Hints", " Preferences"}));
        f.ItemList->setCurrentRow(6);
        EXPECT_EQ(PageOf(f), TOptsForm::pgPreferences);
        EXPECT_EQ(TOptsForm::PageHelpContext(PageOf(f)), 877);
        EXPECT_EQ(f.windowTitle(), QStringLiteral("Options -  Preferences for BOB"));
        f.ItemList->setCurrentRow(2);
        EXPECT_EQ(TOptsForm::PageHelpContext(PageOf(f)), 545);
        // A user without the rules right cannot add rules or change the shared switch.
        EXPECT_FALSE(f.SendNotificationBox->isEnabled());
        EXPECT_FALSE(f.NewNotifButton->isEnabled());
        EXPECT_FALSE(f.MailDefaultButton->isEnabled());
        f.reject();
    });
    people.reset();
    Login("ADMIN");
    Run("", true, [&](TOptsForm& f) {
        EXPECT_EQ(f.ItemList->count(), 8);
        f.ItemList->setCurrentRow(6);
        EXPECT_EQ(PageOf(f), TOptsForm::pgRestriction);
        EXPECT_EQ(TOptsForm::PageHelpContext(PageOf(f)), 339);
        EXPECT_TRUE(f.NewNotifButton->isEnabled());
        f.reject();
    });
    EXPECT_TRUE(TDialogSeam::ShownMessages().isEmpty());
}

TEST_F(OptsFormTest, MemoIsWrittenOnlyWhereSomethingChangedAndKeepsWhatItCarries)
{
    // Sections and keys that this dialog has no control for, which must survive a save. True is
    // written as -1 in these memos, so OpenMany=-1 reads back as true.
    const QString carried = QStringLiteral(
        "[WebSettings]\r\nWorkWidth=777\r\nOpenMany=-1\r\n\r\n[Search]\r\nText=printer\r\nDays=9\r\n\r\n"
        "[Settings]\r\nGuestCanCreate=-1\r\n\r\n[Log:DefaultColumns]\r\n_ID=6\r\n_Title=40\r\n");
    AddTestPeople(database, {{.id = "ANN", .settings = carried}});
    Login("ANN");
    // Opening and cancelling, or OK with nothing changed, leaves the row as it was.
    Run("", true, [&](TOptsForm& f) {
        EXPECT_FALSE(f.OKButton->isEnabled());
        // Called directly because the button is disabled and click() would not get through; the
        // handler itself must also leave the row alone when nothing changed.
        f.OKButtonClick();
    });
    // An exact comparison: even a reordered section or a changed line end would count as a write.
    EXPECT_EQ(Settings("ANN"), carried);

    Run("", true, [&](TOptsForm& f) {
        f.AutoSaveTabsBox->click();
        f.FieldHintsBox->setChecked(false);
        ASSERT_TRUE(f.OKButton->isEnabled());
        f.OKButton->click();
    });
    TIniMemo memo;
    memo.TextOnly = true;
    // The stored text is split at the same line end it was written with, and the memo then answers
    // by section and key.
    memo.Lines = Settings("ANN").split("\r\n");
    EXPECT_EQ(memo.ReadString("WebSettings", "WorkWidth", ""), "777");
    EXPECT_TRUE(memo.ReadBool("WebSettings", "OpenMany", false));
    EXPECT_EQ(memo.ReadString("Search", "Text", ""), "printer");
    EXPECT_EQ(memo.ReadInteger("Search", "Days", 0), 9);
    EXPECT_TRUE(memo.ReadBool("Settings", "GuestCanCreate", false));
    EXPECT_EQ(memo.ReadInteger("Log:DefaultColumns", "_Title", 0), 40);
    // The default given is the opposite of the expected value, here and in the next two checks, so
    // a key that was not written fails the test.
    EXPECT_FALSE(memo.ReadBool("Settings", "AutoSaveTabs", true));
    EXPECT_FALSE(memo.ReadBool("Settings", "FieldHints", true));
    // This box was not touched. Its key is there all the same, since one changed option brings the
    // others of the page with it.
    EXPECT_TRUE(memo.ReadBool("Settings", "ToolBarHints", false));
    // The user may not edit records: the web default is never written by this dialog.
    EXPECT_EQ(memo.FindSection("WebSettings") >= 0, true);
    // A default that no real value would have tells a missing key from one that is present but
    // empty or 0.
    EXPECT_EQ(memo.ReadString("WebSettings", "DefaultToEdit", "absent"), "absent");
    // Mail and templates were not touched: no Private keys appear.
    EXPECT_EQ(memo.ReadString("Mail", "Private", "absent"), "absent");
    EXPECT_EQ(memo.ReadString("Templates", "Private", "absent"), "absent");
    // The program's own options followed the own row.
    EXPECT_FALSE(ProgramUserOptions->AutoSaveTabs);
}

TEST_F(OptsFormTest, HintChangesAreBroadcastWhenTheDialogCloses)
{
    Login("ADMIN");
    CodeWindow window;
    Run("", true, [&](TOptsForm& f) {
        f.ToolBarHintsBox->setChecked(false);
        // Nothing goes out while the dialog is open; other windows hear of the change only after
        // it has closed.
        EXPECT_TRUE(window.Codes.isEmpty());
        f.OKButton->click();
    });
    EXPECT_EQ(window.Codes, QList<int>{11});
    EXPECT_TRUE(Settings("ADMIN").contains("ToolBarHints=0\r\n"));
    // Ticked and unticked again, then Cancel: still a change of a hint box.
    window.Codes.clear();
    Run("", true, [&](TOptsForm& f) {
        f.LongHintsBox->setChecked(false);
        f.LongHintsBox->setChecked(true);
        // The two rules differ: OK compares the boxes with their starting state, while the
        // broadcast only asks whether a hint box was moved at all.
        EXPECT_FALSE(f.OKButton->isEnabled());
        f.reject();
    });
    EXPECT_EQ(window.Codes, QList<int>{11});
}

TEST_F(OptsFormTest, SmtpServerRequiredKeepsTheMailPage)
{
    Login("BOB");
    Run("", true, [&](TOptsForm& f) {
        EXPECT_FALSE(f.EmailCombo->isEnabled());
        f.PrivateMailCheck->setChecked(true);
        EXPECT_TRUE(f.EmailCombo->isEnabled());
        EXPECT_TRUE(f.SMTPServerEdit->isEnabled());
        // With this entry chosen, OK insists on an SMTP server, and the edit is still empty.
        f.EmailCombo->setCurrentIndex(2);
        f.OKButton->click();
        EXPECT_EQ(Captions(), QStringList{"SMTP Server Required"});
        EXPECT_EQ(PageOf(f), TOptsForm::pgMail);
        // The refusal leaves the dialog open, so the same script can fill in the server and press
        // OK again.
        EXPECT_EQ(f.result(), QDialog::Rejected);
        f.SMTPServerEdit->setText("mail.example.org:2525");
        f.OKButton->click();
        EXPECT_EQ(f.result(), QDialog::Accepted);
    });
    const QString text = Settings("BOB");
    EXPECT_TRUE(text.contains("[Mail]\r\n")) << text.toStdString();
    // The port is not split off: host and port are stored together in the one key.
    EXPECT_TRUE(text.contains("SMTPServer=mail.example.org:2525\r\n")) << text.toStdString();
    EXPECT_TRUE(text.contains("Private=-1\r\n")) << text.toStdString();
    EXPECT_TRUE(text.contains("SMTPEncoding=0\r\n")) << text.toStdString();
}

// Here the dialog writes its changes into the record but leaves posting to the caller. People
// starts on ADMIN's row and the dialog moves it to BOB's, where it stays in edit.
TEST_F(OptsFormTest, WithoutThePostFlagTheRowStaysInEdit)
{
    Login("ADMIN");
    Run("BOB", false, [&](TOptsForm& f) {
        EXPECT_FALSE(f.IsOwnRow());
        EXPECT_EQ(f.windowTitle(), QStringLiteral("Options -  Password for BOB"));
        f.FieldHintsBox->setChecked(false);
        f.DefaultRadio->setChecked(true);
        f.OKButton->click();
        EXPECT_EQ(f.result(), QDialog::Accepted);
    });
    EXPECT_EQ(people->State(), dsEdit);
    EXPECT_EQ(people->FieldByName(fnPerson_)->AsString(), QStringLiteral("BOB"));
    // Settings reads through a table of its own, so it sees the change only after the Post below.
    EXPECT_TRUE(Settings("BOB").isEmpty());
    people->Post();
    EXPECT_TRUE(Settings("BOB").contains("FieldHints=0"));
}

TEST_F(OptsFormTest, AnUnknownLoginGivesNoDialog)
{
    Login("ADMIN");
    bool shown = false;
    // No dialog opens, so the handler Run queued is never used up. It refers to locals of Run that
    // are gone by now, and the Reset at the end of the test drops it.
    Run("NOBODY", true, [&](TOptsForm&) { shown = true; });
    EXPECT_FALSE(shown);
    EXPECT_EQ(Captions(), QStringList{"Invalid Login"});
    EXPECT_EQ(TDialogSeam::ShownMessages().first().Text, QStringLiteral("Invalid Login: NOBODY"));
    TDialogSeam::Reset();
}

TEST_F(OptsFormTest, ConfirmColumnsSettingsAnsweredNoKeepsTheOption)
{
    Login("BOB");
    TDialogSeam::QueueMessageAnswer(mrNo);
    Run("", true, [&](TOptsForm& f) {
        ASSERT_TRUE(f.PrivateColumnsBox->isChecked());
        // The answer No puts the tick back, so the option equals its stored value again and OK
        // stays disabled.
        f.PrivateColumnsBox->click();
        EXPECT_EQ(Captions(), QStringList{"Confirm Columns Settings"});
        EXPECT_TRUE(f.PrivateColumnsBox->isChecked());
        EXPECT_FALSE(f.OKButton->isEnabled());
        f.OKButtonClick();
    });
    EXPECT_TRUE(Settings("BOB").isEmpty());
    // The second round answers Yes, and the same click now goes through to the stored memo.
    TDialogSeam::QueueMessageAnswer(mrYes);
    Run("", true, [&](TOptsForm& f) {
        f.PrivateColumnsBox->click();
        EXPECT_FALSE(f.PrivateColumnsBox->isChecked());
        f.OKButton->click();
    });
    EXPECT_TRUE(Settings("BOB").contains("PrivateColumns=0"));
}

// The low bits of the profile type hold the tab source, 3 for a file and 1 for the default, next
// to flags the tab page must not touch. The row starts as 0xA003 and has to end as 0xA001.
TEST_F(OptsFormTest, DefaultTabsEmptyThePathAndWriteOnlyTheTabBits)
{
    AddTestPeople(database, {{.id = "FILE", .profileType = 0x8000 | 0x2000 | 3}});
    {
        // Puts the path into the row by hand. The inner scope destroys this table before Login
        // opens the People table.
        TTable table;
        table.SetDatabaseName(database);
        table.SetTableName(tnPeople);
        table.Open();
        ASSERT_TRUE(table.Locate(fnPerson_, "FILE", {}));
        table.Edit();
        table.FieldByName(fn_Profile)->SetAsString("/srv/tabs/mine.zvp");
        table.Post();
    }
    Login("FILE");
    // Login fills in only the ID and the table, so the profile data of the running program is set
    // here to match the row.
    loginInformation.ProfileType = 3;
    loginInformation.ProfileName = "/srv/tabs/mine.zvp";
    Run("", true, [&](TOptsForm& f) {
        EXPECT_TRUE(f.FileRadio->isChecked());
        EXPECT_EQ(f.TabSourceLabel->text(), QStringLiteral(" Tab Source (Currently using File)"));
        EXPECT_EQ(f.ProfilePath->text(), QStringLiteral("/srv/tabs/mine.zvp"));
        f.DefaultRadio->setChecked(true);
        EXPECT_FALSE(f.ProfilePath->isEnabled());
        f.OKButton->click();
    });
    EXPECT_TRUE(Stored("FILE", fn_Profile).toString().isEmpty());
    EXPECT_EQ(Stored("FILE", fn_Profile_Type).toInt(), 0x8000 | 0x2000 | 1);
    EXPECT_TRUE(form->TabsChanged);
}

// The dialog saves the settings memo before it asks about the tabs file. Cancel therefore stops
// only the tab part: LongHints=0 is already stored while the profile type is still 1.
TEST_F(OptsFormTest, ALocalTabsFileIsAskedForAndCancelKeepsTheEarlierSaves)
{
    Login("BOB");
    const QString file = vesktest::newFile("local.zvp", "[Tabs]\r\nCount=0\r\n");
    TDialogSeam::QueueMessageAnswer(mrCancel);
    Run("", true, [&](TOptsForm& f) {
        f.LongHintsBox->setChecked(false);
        f.FileRadio->setChecked(true);
        f.ProfilePath->setText(file);
        f.OKButton->click();
        EXPECT_EQ(Captions(), QStringList{"Not Networked File"});
        // Cancel on the question returns to the dialog and does not close it; the script has to
        // reject it.
        EXPECT_EQ(f.result(), QDialog::Rejected);
        f.reject();
    });
    EXPECT_TRUE(Settings("BOB").contains("LongHints=0"));
    EXPECT_EQ(Stored("BOB", fn_Profile_Type).toInt(), 1);
    // The second dialog repeats the same choice with OK, and now both the path and type 3 reach
    // the row.
    TDialogSeam::QueueMessageAnswer(mrOk);
    Run("", true, [&](TOptsForm& f) {
        f.FileRadio->setChecked(true);
        f.ProfilePath->setText(file);
        f.OKButton->click();
        EXPECT_EQ(f.result(), QDialog::Accepted);
    });
    EXPECT_EQ(Stored("BOB", fn_Profile).toString(), file);
    EXPECT_EQ(Stored("BOB", fn_Profile_Type).toInt(), 3);
}

// BOB may switch rules on and off for himself but not edit them. His switch has to land in his own
// memo, while the shared rules, changed by someone else during the dialog, must not be overwritten
// with the older list of two that his dialog loaded.
TEST_F(OptsFormTest, AUsersSwitchGoesToHisMemoAndLeavesTheSharedRules)
{
    Login("BOB");
    systemIni->Refresh();
    const TDateTime before = TZorvNotifications::ReadUpdated(systemIni.get());
    Run("", true, [&](TOptsForm& f) {
        ASSERT_EQ(f.ComNotifListView->topLevelItemCount(), 2);
        QTreeWidgetItem* first = f.ComNotifListView->topLevelItem(0);
        EXPECT_EQ(first->text(0), QStringLiteral("Open requests"));
        EXPECT_EQ(first->text(1), QStringLiteral("\"%1\" = Open").arg(fn_STATUS));
        EXPECT_EQ(f.ComNotifListView->headerItem()->text(1), QStringLiteral("Condition"));
        // The shared rules are greyed for him, and say why.
        EXPECT_FALSE(f.NewNotifButton->isEnabled());
        EXPECT_EQ(f.NewNotifButton->toolTip(), QStringLiteral("Only the System group may use it."));
        EXPECT_EQ(f.SendNotificationBox->toolTip(), QStringLiteral("Only the System group may use it."));
        first->setCheckState(0, Qt::Unchecked);
        ASSERT_TRUE(f.OKButton->isEnabled());
        // Meanwhile another program (an administrator) saves the rules with a third one.
        QProcess admin;
        // A real second process saving to the same ini file while the dialog is still open with
        // its earlier copy of the rules.
        admin.start(vesktest::helperProgram("admin", "usersetup"), {server + "/VeskSys.ini", "R3", "New requests"});
        ASSERT_TRUE(admin.waitForFinished(30000));
        ASSERT_EQ(admin.exitCode(), 0) << admin.readAllStandardError().toStdString();
        f.OKButton->click();
    });
    // The third rule survived BOB's OK, so his dialog did not write its own list back.
    EXPECT_EQ(StoredSubjects(), (QStringList{"Open requests", "Closed requests", "New requests"}));
    TIniMemo memo;
    memo.TextOnly = true;
    memo.Lines = Settings("BOB").split("\r\n");
    // The key records a rule switched off: R1 was unticked and reads true, R2 is still ticked and
    // reads false. Reversing this would turn every user's choices around.
    EXPECT_TRUE(memo.ReadBool("Notify", "R1", false));
    EXPECT_FALSE(memo.ReadBool("Notify", "R2", false));
    // R2 is still on for him, so saving sets the 0x8000 bit beside the tab source 1.
    EXPECT_EQ(Stored("BOB", fn_Profile_Type).toInt(), 0x8000 | 1);
    // StoredSubjects has refreshed systemIni by now, so this reads the time of the newest save.
    EXPECT_GT(TZorvNotifications::ReadUpdated(systemIni.get()), before);
}

TEST_F(OptsFormTest, TheKeeperOfTheRulesRewritesThemWhenTheListChanged)
{
    Login("ADMIN");
    TZorvNotify* made = nullptr;
    Run("", true, [&](TOptsForm& f) {
        ASSERT_TRUE(f.NewNotifButton->isEnabled());
        EXPECT_TRUE(f.NewNotifButton->toolTip().isEmpty());
        // Takes the place of the rule editor. The dialog passes null to ask for a new rule and an
        // existing rule to have it changed; what is returned is the rule to use.
        f.EditRuleHook = [&](TZorvNotify* Rule) -> TZorvNotify* {
            if (Rule) {
                Rule->Subject = "Open requests (all)";
                return Rule;
            }
            made = new TZorvNotify(&f);
            made->Subject = "Urgent";
            made->SetMailTo("ADMIN");
            made->Conditions->AddValue("_PRIORITY", "1");
            return made;
        };
        f.NewNotifButton->click();
        ASSERT_EQ(f.ComNotifListView->topLevelItemCount(), 3);
        // A new rule is put at the end, ticked and selected, which is why Down is disabled for it.
        EXPECT_EQ(f.ComNotifListView->currentItem()->text(0), QStringLiteral("Urgent"));
        EXPECT_EQ(f.ComNotifListView->currentItem()->checkState(0), Qt::Checked);
        EXPECT_FALSE(f.DownNotifButton->isEnabled());
        // Moves "Urgent" from index 2 to 1, and the selection moves along. The stored order then
        // reads Open, Urgent, Closed.
        f.UpNotifButton->click();
        EXPECT_EQ(f.ComNotifListView->indexOfTopLevelItem(f.ComNotifListView->currentItem()), 1);
        f.ComNotifListView->setCurrentItem(f.ComNotifListView->topLevelItem(0));
        f.ModifyNotifButton->click();
        EXPECT_EQ(f.ComNotifListView->topLevelItem(0)->text(0), QStringLiteral("Open requests (all)"));
        f.OKButton->click();
    });
    EXPECT_EQ(StoredSubjects(), (QStringList{"Open requests (all)", "Urgent", "Closed requests"}));

    // Removing: the first of three leaves nothing selected, the last selects the new last.
    Run("", true, [&](TOptsForm& f) {
        QTreeWidget* list = f.ComNotifListView;
        // Removing index 0 leaves "Urgent" and "Closed requests" with nothing selected, so Modify
        // has no rule to work on and is disabled.
        list->setCurrentItem(list->topLevelItem(0));
        f.RemoveNotifButton->click();
        EXPECT_EQ(list->currentItem(), nullptr);
        EXPECT_FALSE(f.ModifyNotifButton->isEnabled());
        // Index 1 is now "Closed requests", the last one. Once it is gone, "Urgent" at index 0 is
        // the new last and gets the selection.
        list->setCurrentItem(list->topLevelItem(1));
        f.RemoveNotifButton->click();
        EXPECT_EQ(list->currentItem(), list->topLevelItem(0));
        f.OKButton->click();
    });
    EXPECT_EQ(StoredSubjects(), QStringList{"Urgent"});
}

TEST_F(OptsFormTest, NotReceivingNotificationsLeavesOnlyTheActiveKey)
{
    Login("ADMIN");
    Run("", true, [&](TOptsForm& f) {
        for (int i = 0; i < f.ComNotifListView->topLevelItemCount(); ++i)
            f.ComNotifListView->topLevelItem(i)->setCheckState(0, Qt::Unchecked);
        f.OKButton->click();
    });
    // With no rule left on, the 0x8000 bit is cleared, even though the common rules themselves are
    // still in use.
    EXPECT_EQ(Stored("ADMIN", fn_Profile_Type).toInt() & 0x8000, 0);
    EXPECT_TRUE(Settings("ADMIN").contains("R1=-1"));
    Run("", true, [&](TOptsForm& f) {
        EXPECT_FALSE(f.ComNotifListView->topLevelItem(0)->checkState(0) == Qt::Checked);
        f.UseCommonBox->setChecked(false);
        EXPECT_FALSE(f.ComNotifListView->isEnabled());
        f.OKButton->click();
    });
    // The R1 and R2 switches from the first dialog are gone: once the common rules are off
    // altogether, the whole section is written anew with just this key.
    EXPECT_EQ(Settings("ADMIN"), QStringLiteral("[Notify]\r\nActive=0\r\n"));
    // ADMIN could rewrite the shared rules, but only his own switches changed, so the list stays
    // as it was.
    EXPECT_EQ(StoredSubjects(), (QStringList{"Open requests", "Closed requests"}));
}

TEST_F(OptsFormTest, ARestrictionClearedIsStoredAndReported)
{
    // The restriction is built with the same class that reads it back at the end, so the test does
    // not depend on how the section is laid out.
    TIniMemo seed;
    seed.TextOnly = true;
    TFilterList restriction;
    restriction.AddValue(fn_STATUS, "Open");
    restriction.SaveToIni(&seed, "Restriction");
    AddTestPeople(database, {{.id = "ANN", .group = "Admin", .settings = seed.Lines.join("\r\n") + "\r\n"}});
    Login("ADMIN");
    Run("ANN", false, [&](TOptsForm& f) {
        f.ItemList->setCurrentRow(6);
        ASSERT_EQ(PageOf(f), TOptsForm::pgRestriction);
        EXPECT_EQ(f.RestrictionTree->RowCount(), 1);
        EXPECT_FALSE(f.OKButton->isEnabled());
        ASSERT_TRUE(f.ClearFilterButton->isEnabled());
        f.ClearFilterButton->click();
        EXPECT_EQ(f.RestrictionTree->RowCount(), 0);
        ASSERT_TRUE(f.OKButton->isEnabled());
        f.OKButton->click();
    });
    // The two flags tell the caller what changed: clearing the restriction must not report the
    // tabs as well.
    EXPECT_TRUE(form->RestrictionChanged);
    EXPECT_FALSE(form->TabsChanged);
    // The dialog ran without the post flag, so the cleared restriction reaches the table only with
    // this Post.
    people->Post();
    TIniMemo memo;
    memo.TextOnly = true;
    memo.Lines = Settings("ANN").split("\r\n");
    TFilterList stored;
    stored.LoadFromIni(&memo, "Restriction");
    EXPECT_EQ(stored.Count(), 0);
}

TEST_F(OptsFormTest, PicturesOfEveryPage)
{
    AddTestPeople(database, {{"ANN", "Admin"}});
    Login("ADMIN");
    // Used only in the file name: when the variable is set to anything at all, the pictures are
    // named 150.
    const QString scale = qEnvironmentVariableIsSet("QT_SCALE_FACTOR") ? "150" : "100";
    // In the order of the page constants, because it is indexed with PageOf and not with the list
    // row. A new page needs its name at the same position here.
    const char* names[] = {"password", "tabsettings", "mail", "notices", "templates", "hints", "restriction", "preferences"};
    Run("", true, [&](TOptsForm& f) {
        f.show();
        for (int row = 0; row < f.ItemList->count(); ++row) {
            f.ItemList->setCurrentRow(row);
            // Lets the page that was just selected finish its layout and painting before it is
            // grabbed.
            QApplication::processEvents();
            vesktest::KeepPicture(f.grab().toImage(),
                                  QStringLiteral("optsform-%1-%2.png").arg(names[PageOf(f)], scale));
        }
        f.reject();
    });
}
