// A user setting himself up, as a person would: on a server directory with a second
// person BOB and two notification rules, ADMIN logs in, opens Tools > Options..., types a
// new password twice, unticks one rule on " Notices" and switches the toolbar hints off on
// " Hints", OK. The next start asks for the password; the rule stays for everybody else
// and is switched off in ADMIN's memo only. First on a real desktop with the real program,
// then the same road in-process on the offscreen platform, where the stored row, the
// system INI and the refresh message are checked directly.
#include "admin/optsform.h"
#include "app/main/introform.h"
#include "app/main/timform.h"
#include "app/startup/loginform.h"
#include "app/program/programhooks.h"
#include "app/startup/programhost.h"
#include "services/workdata.h"
#include "controls/window/zorvform.h"
#include "data/filter/filterlist.h"
#include "data/inimemo.h"
#include "data/schema/schemanames.h"
#include "data/shell/appglobals.h"
#include "data/stringcipher.h"
#include "mail/notifications.h"
#include "platform/core/registry.h"
#include "platform/db/database.h"
#include "platform/db/query.h"
#include "platform/db/table.h"
#include "platform/ui/dialogseam.h"
#include "services/workdata.h"

#include "../app/inprocessvesk.h"
#include "../app/leavevesk.h"
#include "peoplerows.h"
#include "desktop.h"
#include "pictures.h"
#include "testenv.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QThread>
#include <QTreeWidget>
#include <cstdio>
#include <gtest/gtest.h>

namespace {

// A new server directory with ADMIN (System, no password) and BOB (User), and the rules
// R1 "Open requests" and R2 "Closed requests".
void MakeServer(const QString& Server)
{
    TProgramHost::CreateEmbeddedServerDirectory(Server);
    AddTestPeople(Server + "/Database", {{"ADMIN", "System"}, {"BOB", "User"}});
    TIniMemo ini(Server + "/VeskSys.ini");
    TZorvNotifications rules;
    for (const auto& [id, subject] : QList<QPair<QString, QString>>{{"R1", "Open requests"}, {"R2", "Closed requests"}}) {
        TZorvNotify* rule = rules.AddNotify();
        rule->ID = id;
        rule->Subject = subject;
        rule->SetMailTo("BOB");
        rule->Conditions->AddValue(fn_STATUS, subject.section(' ', 0, 0));
    }
    rules.Enabled = true;
    rules.SaveToIniMemo(&ini);
}

QVariant PeopleValue(const QString& Server, const QString& Id, const QString& Field)
{
    TQuery q;
    q.SetDatabaseName(Server + "/Database");
    q.SQL() = QStringList{QStringLiteral("SELECT %1 FROM %2 WHERE %3 = '%4'").arg(Field, tnPeople, fnPerson_, Id)};
    q.Open();
    return q.Eof() ? QVariant() : q.Fields(0)->Value();
}

// What the road leaves behind: ADMIN's password and switch, BOB and the rules untouched.
void CheckStored(const QString& Server, const QString& Password)
{
    EXPECT_TRUE(CheckPasswordDigest(Password, PeopleValue(Server, "ADMIN", fn_Password).toString()));
    EXPECT_FALSE(PeopleValue(Server, "ADMIN", fn_Password).toString().contains(Password));
    TIniMemo memo;
    memo.TextOnly = true;
    memo.Lines = PeopleValue(Server, "ADMIN", fn_Settings).toString().split("\r\n");
    EXPECT_TRUE(memo.ReadBool("Notify", "R1", false));
    EXPECT_FALSE(memo.ReadBool("Notify", "R2", false));
    EXPECT_FALSE(memo.ReadBool("Settings", "ToolBarHints", true));
    EXPECT_TRUE(memo.ReadBool("Settings", "FieldHints", false));
    EXPECT_EQ(PeopleValue(Server, "ADMIN", fn_Profile_Type).toInt(), 0x8000 | 1);
    EXPECT_TRUE(PeopleValue(Server, "BOB", fn_Settings).toString().isEmpty());
    EXPECT_EQ(PeopleValue(Server, "BOB", fn_Profile_Type).toInt(), 1);
    TIniMemo ini(Server + "/VeskSys.ini");
    TZorvNotifications rules;
    rules.LoadFromIniMemo(&ini);
    ASSERT_EQ(rules.Count(), 2);
    EXPECT_EQ(rules.GetNotify(0)->Subject, "Open requests");
    EXPECT_EQ(rules.GetNotify(1)->Subject, "Closed requests");
    EXPECT_TRUE(rules.Enabled);
    EXPECT_GT(TZorvNotifications::ReadUpdated(&ini), 0);
}

// The login dialog answered with ID and password; Main gets the main window.
void LogIn(vesktest::Desktop& desktop, QProcess& vesk, const QString& Password, QString& Main, const QString& Picture)
{
    const QString login = desktop.WaitForWindow("Zorvane Vesk Login", 90000);
    ASSERT_FALSE(login.isEmpty()) << desktop.Error().toStdString() << vesk.readAllStandardError().toStdString();
    ASSERT_TRUE(desktop.Keys(login, {"ctrl+a"}));
    ASSERT_TRUE(desktop.XDoTool({"type", "--delay", "30", "ADMIN"}));
    ASSERT_TRUE(desktop.XDoTool({"key", "Tab"}));
    if (!Password.isEmpty()) {
        ASSERT_TRUE(desktop.XDoTool({"type", "--delay", "30", Password}));
    }
    desktop.Grab(Picture);
    Main = PressLoginOK(desktop, login);
    ASSERT_FALSE(Main.isEmpty()) << desktop.Error().toStdString() << vesk.readAllStandardError().toStdString();
}

// Clicks the category of that row in the Options dialog's list (the click returns once it
// got past the window manager) and waits until the dialog shows the page: its caption names
// the category as soon as the list took the click. Keys sent before that would reach the page
// shown before. The click is made once: one made again could reach the list after the next
// keys and take the focus back from the page. The window manager is held for HoldMs over the
// click, as a busy machine holds it, so that the road shows it waits for the click.
bool ClickCategory(vesktest::Desktop& desktop, const QString& Window, int Row, const QString& Category, int HoldMs)
{
    const QString caption = " " + Category + " for ";
    if (!desktop.ClickAt(Window, 40, 12 + 33 * Row + 16, HoldMs))
        return false;
    QElapsedTimer clock;
    clock.start();
    do {
        if (desktop.WindowName(Window).contains(caption))
            return true;
        QThread::msleep(100);
    } while (clock.elapsed() < 60000);
    return false;
}

// A window that records the refresh codes it gets.
class CodeWindow : public TZorvForm
{
public:
    QList<int> Codes;

protected:
    bool RefreshMessage(int code) override
    {
        Codes << code;
        return true;
    }
};

} // namespace

TEST(UserSetupEndToEnd, PasswordSwitchAndHintsOnARealDesktop)
{
    vesktest::Desktop desktop;
    ASSERT_TRUE(desktop.Ok()) << desktop.Error().toStdString();
    const QString server = vesktest::newTempDir("desk") + "/server";
    MakeServer(server);
    {
        QProcess& vesk = desktop.Start(vesktest::binDir() + "/Vesk", {"/P", server});
        QString main;
        LogIn(desktop, vesk, QString(), main, "desktop-usersetup-login-100.png");
        if (::testing::Test::HasFatalFailure())
            return;
        ASSERT_NO_FATAL_FAILURE(CloseWelcome(desktop));
        const QString options = desktop.MenuForWindow(main, "alt+t", "o", "^Options - ");
        ASSERT_FALSE(options.isEmpty()) << desktop.Error().toStdString() << vesk.readAllStandardError().toStdString();
        ASSERT_TRUE(desktop.Activate(options));
        desktop.Grab("desktop-usersetup-opened-100.png");
        // Password page: the two boxes through their labels' accelerators.
        ASSERT_TRUE(desktop.XDoTool({"key", "alt+n"}));
        ASSERT_TRUE(desktop.XDoTool({"type", "--delay", "30", "Tide42"}));
        ASSERT_TRUE(desktop.XDoTool({"key", "alt+c"}));
        ASSERT_TRUE(desktop.XDoTool({"type", "--delay", "30", "Tide42"}));
        desktop.Grab("desktop-usersetup-password-100.png");
        // " Notices": a click on the category (rows of 33 pixels), the keys only once the page
        // shows; Tab over the two boxes into the rule list, the first rule's box unticked with
        // the space bar.
        ASSERT_TRUE(ClickCategory(desktop, options, 3, "Notices", 1500)) << desktop.Error().toStdString() << desktop.WindowName(options).toStdString();
        ASSERT_TRUE(desktop.XDoTool({"key", "Tab", "Tab", "Tab", "Home", "space"}));
        desktop.Grab("desktop-usersetup-notices-100.png");
        // " Hints": the toolbar box by its accelerator.
        ASSERT_TRUE(ClickCategory(desktop, options, 5, "Hints", 1500)) << desktop.Error().toStdString() << desktop.WindowName(options).toStdString();
        ASSERT_TRUE(desktop.XDoTool({"key", "alt+t"}));
        desktop.Grab("desktop-usersetup-hints-100.png");
        ASSERT_TRUE(desktop.KeyToClose(options, {"Return"})) << desktop.Error().toStdString();
        desktop.Grab("desktop-usersetup-saved-100.png");
        ExitVesk(desktop, vesk, main, "desktop-usersetup-stuck.png");
    }
    CheckStored(server, "Tide42");
    {
        // The next start asks for the new password.
        QProcess& vesk = desktop.Start(vesktest::binDir() + "/Vesk", {"/P", server});
        QString main;
        LogIn(desktop, vesk, "Tide42", main, "desktop-usersetup-relogin-100.png");
        if (::testing::Test::HasFatalFailure())
            return;
        desktop.Grab("desktop-usersetup-again-100.png");
        CloseWelcomeAndExit(desktop, vesk, main, "desktop-usersetup-stuck2.png");
    }
    CheckStored(server, "Tide42");
}

TEST(UserSetupEndToEnd, SameRoadInProcess)
{
    TDialogSeam::Reset();
    const QString server = vesktest::newTempDir("inproc") + "/server";
    MakeServer(server);
    vesktest::InProcessVesk road;
    ASSERT_NO_FATAL_FAILURE(road.Start(server, QSize(900, 600), QStringLiteral("ADMIN")));
    TTimForm* window = road.Window.get();
    CodeWindow watcher;
    EXPECT_TRUE(ToolBarHints);

    QAction* options = window->findChild<QAction*>("OptionsMenu1");
    ASSERT_NE(options, nullptr);
    ASSERT_TRUE(options->isEnabled());
    bool ran = false;
    TDialogSeam::QueueDialogHandler([&](QDialog& dialog) {
        auto& f = static_cast<TOptsForm&>(dialog);
        ran = true;
        EXPECT_EQ(f.windowTitle(), QStringLiteral("Options -  Password for ADMIN"));
        f.newPass->setText("Tide42");
        f.NewPassConfirm->setText("Tide42");
        f.ItemList->setCurrentRow(3);
        EXPECT_EQ(f.ComNotifListView->topLevelItemCount(), 2);
        f.ComNotifListView->topLevelItem(0)->setCheckState(0, Qt::Unchecked);
        f.ItemList->setCurrentRow(5);
        f.ToolBarHintsBox->setChecked(false);
        f.show();
        QApplication::processEvents();
        vesktest::KeepPicture(f.grab().toImage(), "inprocess-usersetup-hints-100.png");
        f.OKButton->click();
        return f.result();
    });
    options->trigger();
    ASSERT_TRUE(ran);
    EXPECT_EQ(watcher.Codes, QList<int>{11});
    // The logged-in user's settings were loaded again from the row.
    EXPECT_FALSE(ToolBarHints);
    EXPECT_TRUE(FieldHints);
    CheckStored(server, "Tide42");

    road.Stop();
    ToolBarHints = true;
    TDialogSeam::Reset();
}
