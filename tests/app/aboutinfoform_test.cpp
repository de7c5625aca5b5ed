// System Information on the real start-up host: its pages as tables of rows, who may use
// its buttons, a second desktop logged in, and clearing the active-user list.
#include "app/program/programhooks.h"
#include "app/startup/aboutinfoform.h"

#include "app/startup/dbinstallform.h"
#include "app/startup/infogrid.h"
#include "app/startup/programhost.h"
#include "services/workdata.h"
#include "controls/shell/runtimemenus.h"
#include "data/inimemo.h"
#include "data/schema/dbengine.h"
#include "data/shell/appglobals.h"
#include "data/shell/permission.h"
#include "data/shell/shellservices.h"
#include "platform/ui/dialogseam.h"
#include "services/workdata.h"

#include "pictures.h"
#include "testenv.h"
#include "testprogramshell.h"
#include "valuescope.h"
#include "testprogramhost.h"

#include <QApplication>
#include <QRegularExpression>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QTabWidget>
#include <gtest/gtest.h>
#include <memory>

namespace {

// Runs the form against a host started on a fresh server directory, with ADMIN logged in under the
// System group. Each test builds its own form, turns to a page and compares its rows, which come
// back as text with a bar between the columns, such as "Tab Settings:|Default". The login data and
// the permission object are program-wide, so the fixture sets them again before each test, and a
// test that changes the group does not affect the next.
class AboutInfoTest : public ::testing::Test
{
protected:
    // The order matters: the directory has to exist before the host is started on it, and the
    // login fields are filled before RecordLogin, whose entry the users page later shows as ADMIN
    // with this network name.
    void SetUp() override
    {
        TDialogSeam::Reset();
        server = vesktest::newTempDir("server");
        TProgramHost::CreateEmbeddedServerDirectory(server);
        InstallProgramHooks();
        host = std::make_unique<TProgramHost>(QStringList{"/P", server, "/Hidesplash"}, server + "/Vesk");
        work = std::make_unique<TWorkData>();
        loginInformation.LoginID = "ADMIN";
        loginInformation.UserName = "ADMIN";
        loginInformation.NetUser = GetNetworkUserName();
        loginInformation.ProfileType = 1;
        ProgramPermission->SelectGroup("System");
        work->RecordLogin();
    }
    // Taken down in the reverse order of creation, so the work data is gone before the host it was
    // created under.
    void TearDown() override
    {
        work.reset();
        host.reset();
        TDialogSeam::Reset();
    }
    // Rows() gives the rows of the current page only, so the tab is changed first. Index 1 is the
    // database page, 2 the users and 3 the maintenance.
    QStringList Page(TAboutInfoForm& form, int index)
    {
        form.PageControl->setCurrentIndex(index);
        return form.Rows();
    }

    QString server;
    std::unique_ptr<TProgramHost> host;
    std::unique_ptr<TWorkData> work;
};

} // namespace

TEST_F(AboutInfoTest, PagesShowTheProgramTheUsersAndTheMaintenance)
{
    TAboutInfoForm form;
    EXPECT_EQ(form.PageControl->currentIndex(), 0);
    const QStringList general = form.Rows();
    EXPECT_EQ(general.size(), 13);
    EXPECT_TRUE(general.contains("System File:|" + server + "/VeskSys.ini"));
    EXPECT_TRUE(general.contains("Access Level:|System (Edit Records, Edit Tables, Edit Rules)"));
    EXPECT_TRUE(general.contains("Network ID:|" + GetNetworkUserName()));
    EXPECT_TRUE(general.contains("Tab Settings:|Default"));
    // The figure differs between machines, so only its form is checked, and that exactly one row
    // has it.
    EXPECT_TRUE(general.filter(QRegularExpression("^Memory Present:\\|[0-9,]+ KB$")).size() == 1)
        << general.join("\n").toStdString();
    EXPECT_TRUE(general.filter(QRegularExpression("^Memory in Use:\\|[0-9]+ %$")).size() == 1);

    const QStringList database = Page(form, 1);
    EXPECT_TRUE(database.contains("Network File Path:|" + server + "/Database")) << database.join("\n").toStdString();
    EXPECT_TRUE(database.filter(QRegularExpression("^Engine Version:\\|[0-9]+\\.[0-9]+$")).size() == 1);

    // Without a schedule the three shutdown rows say so.
    const QStringList maintenance = Page(form, 3);
    EXPECT_TRUE(maintenance.contains("|No Backup has been completed"));
    EXPECT_TRUE(maintenance.contains("|No Compact has been completed"));
    for (const char* row : {"Shutdown Day:|Disabled", "Shutdown Time:|Disabled", "Shutdown Duration:|Disabled"})
        EXPECT_TRUE(maintenance.contains(row)) << row;
    EXPECT_TRUE(form.UtilityButton->isVisible() || !form.isVisible());

    TIniMemo ini(server + "/VeskSys.ini");
    ini.WriteString("Database Admin", "ShutdownActive", "1");
    ini.WriteString("Database Admin", "DisableDay", "0");
    ini.WriteString("Database Admin", "DisableHour", "23");
    ini.WriteString("Database Admin", "EnableHour", "1");
    // The form is still on page 3, so this rebuilds the maintenance rows from the values just
    // written. Hours 23 and 1 span midnight: 11 PM to 1 AM is one hour before midnight and one
    // after, hence 2 hours.
    form.FillPage();
    EXPECT_TRUE(form.Rows().contains("Shutdown Day:|Every Day")) << form.Rows().join("\n").toStdString();
    EXPECT_TRUE(form.Rows().contains("Shutdown Time:|11:00 PM  to  1:00 AM"));
    EXPECT_TRUE(form.Rows().contains("Shutdown Duration:|2 hours and 0 minutes"));
}

TEST_F(AboutInfoTest, ButtonsFollowTheUsersRightsAndBuiltTargets)
{
    struct Case
    {
        const char* group;
        bool utility, clearUsers;
    };
    vesktest::TestProgramHost hook;
    // An empty handler is enough here: the utility button is only checked for being enabled, never
    // clicked.
    hook.OnRunDatabaseUtility = [](int, const QString&) {};
    vesktest::TestProgramShell program;
    for (const Case& c : {Case{"Guest", false, false}, Case{"User", false, false}, Case{"Admin", true, false},
                          Case{"System", true, true}}) {
        SCOPED_TRACE(c.group);
        ProgramPermission->SelectGroup(c.group);
        // Built after SelectGroup and anew for each group, so the button states come from that
        // group's rights.
        TAboutInfoForm form;
        EXPECT_EQ(form.UtilityButton->isEnabled(), c.utility);
        EXPECT_EQ(form.ClearUsersButton->isEnabled(), c.clearUsers);
        EXPECT_TRUE(form.ReadmeButton->isEnabled());
        EXPECT_TRUE(form.PeopleButton->isEnabled()) << "the lookup window opens People for every group";
        form.ReadmeButton->click();
    }
    // One click for each of the four groups, and nothing else may have been opened.
    EXPECT_EQ(program.Opened, QStringList(4, QStringLiteral("read-me")));
}

TEST_F(AboutInfoTest, ActiveUsersListsTheOtherDesktopUntilCleared)
{
    QProcess other;
    other.start(vesktest::helperProgram("data", "logins"), {server + "/Database", "DESK2", "USER2"});
    ASSERT_TRUE(other.waitForReadyRead(60000));
    // The helper's "ready" line is the signal to go on; a form built earlier could miss the second
    // login.
    ASSERT_EQ(other.readLine().trimmed(), "ready");
    TAboutInfoForm form;
    QStringList users = Page(form, 2);
    // The two users are ADMIN from SetUp and USER2 from the helper. A blank row, the column
    // headings and a rule follow the count.
    EXPECT_EQ(users.mid(0, 4), (QStringList{"Connected Users:|2", "|", "User ID:|Network ID:", "-|-"}))
        << users.join("\n").toStdString();
    EXPECT_TRUE(users.contains("USER2|DESK2")) << users.join("\n").toStdString();
    EXPECT_TRUE(users.contains("ADMIN|" + GetNetworkUserName()));

    // Answers are queued before the click because the question is asked during it. No must leave
    // the list as it was.
    TDialogSeam::QueueMessageAnswer(mrNo);
    form.ClearUsersButton->click();
    EXPECT_EQ(form.Rows(), users);
    TDialogSeam::QueueMessageAnswer(mrYes);
    form.ClearUsersButton->click();
    // One question for each click, so index 1 is the one answered with Yes.
    ASSERT_EQ(TDialogSeam::ShownMessages().size(), 2);
    EXPECT_EQ(TDialogSeam::ShownMessages()[1].Caption, "Clear Active Users");
    users = form.Rows();
    // Nobody is listed as logged in any more (a desktop that still holds the table is
    // listed without a login).
    EXPECT_FALSE(users.contains("USER2|DESK2")) << users.join("\n").toStdString();
    EXPECT_FALSE(users.contains("ADMIN|" + GetNetworkUserName()));
    // Closing the channel gives the helper end of input; the wait then allows it up to 30 seconds
    // to finish.
    other.closeWriteChannel();
    other.waitForFinished(30000);
}

TEST_F(AboutInfoTest, Pictures)
{
    // Only labels the picture files: any value of the variable, whatever the factor, gives "150".
    const QString scale = qEnvironmentVariableIsSet("QT_SCALE_FACTOR") ? "150" : "100";
    TAboutInfoForm form;
    form.show();
    // In the order of the tabs, since the page index also picks the name.
    const char* names[] = {"general", "database", "users", "maintenance"};
    for (int page = 0; page < 4; ++page) {
        form.PageControl->setCurrentIndex(page);
        // Lets pending layout and paint events run before the picture is taken.
        QApplication::processEvents();
        vesktest::KeepPicture(form.grab().toImage(), QString("sysinfo-%1-%2.png").arg(names[page], scale));
        EXPECT_GT(form.InfoGrid->width(), form.width() / 2);
    }
    TDBInstallForm install;
    install.MessageLabel->setText("The Zorvane Vesk client software must be installed.\n\nSelect 'Automatic' to perform "
                                  "the default installation.\nSelect 'Manual' to perform a custom installation.");
    install.show();
    QApplication::processEvents();
    vesktest::KeepPicture(install.grab().toImage(), "dbinstall-client-" + scale + ".png");
    bool shown = false;
    // Queued before ShowSQLClientRequired, which brings up the dialog; the cast relies on that
    // dialog being a TDBInstallForm.
    TDialogSeam::QueueDialogHandler([&](QDialog& dialog) {
        auto& sql = static_cast<TDBInstallForm&>(dialog);
        shown = true;
        // The dialog is not shown until below, so isVisibleTo asks whether the button would appear
        // once it is.
        EXPECT_FALSE(sql.AutomaticButton->isVisibleTo(&sql));
        EXPECT_EQ(sql.CancelButton->text(), "OK");
        sql.show();
        QApplication::processEvents();
        vesktest::KeepPicture(sql.grab().toImage(), "dbinstall-sql-" + scale + ".png");
        return 1;
    });
    ShowSQLClientRequired();
    // Without this, a handler that never ran would skip its checks unnoticed.
    EXPECT_TRUE(shown);
}
