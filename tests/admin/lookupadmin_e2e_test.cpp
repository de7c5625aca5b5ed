// An administrator keeping the coded values, as a person would: ADMIN logs in on a new
// server directory with BOB; Admin > "Status..." opens the lookup window, New, "Waiting",
// Save; Delete offers "Make Inactive", which hides it until "Show Inactive" is ticked.
// People: BOB is picked by typing, his group set, "Options..." shows his User Setup. The
// knowledge base: an article file installed, "Keywords..." chosen. First the real program on
// a desktop of its own, then the same road in-process on the offscreen platform, where the
// rows, the inactive flags, the revisions and the refresh codes are checked directly, and
// the Notes memo is shown in its memo viewer.
#include "admin/lookupform.h"
#include "admin/optsform.h"
#include "admin/wordpickform.h"
#include "app/detail/viewmemoform.h"
#include "app/main/introform.h"
#include "app/main/timform.h"
#include "app/startup/loginform.h"
#include "app/program/programhooks.h"
#include "app/startup/programhost.h"
#include "services/workdata.h"
#include "controls/buttons/speedbtn.h"
#include "controls/data/tabledetail.h"
#include "controls/data/veskdbmemo.h"
#include "controls/data/veskcomboedit.h"
#include "platform/db/datasource.h"
#include "controls/grid/filterdbgrid.h"
#include "data/shell/refreshbroadcast.h"
#include "controls/shell/programwindows.h"
#include "controls/window/zorvform.h"
#include "data/filter/filtertable.h"
#include "data/inimemo.h"
#include "data/schema/schemanames.h"
#include "data/shared/revinimemo.h"
#include "data/shared/revisions.h"
#include "data/shell/appglobals.h"
#include "platform/core/registry.h"
#include "platform/db/query.h"
#include "platform/db/table.h"
#include "platform/ui/dialogseam.h"

#include "../app/leavevesk.h"
#include "desktop.h"
#include "pictures.h"
#include "testenv.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QThread>
#include <gtest/gtest.h>

namespace {

// A new server directory with ADMIN (System) and BOB (User).
void MakeServer(const QString& Server)
{
    TProgramHost::CreateEmbeddedServerDirectory(Server);
    TTable people;
    people.SetDatabaseName(Server + "/Database");
    people.SetTableName(tnPeople);
    people.Open();
    for (const auto& [id, group] : QList<QPair<QString, QString>>{{"ADMIN", "System"}, {"BOB", "User"}}) {
        people.Append();
        people.FieldByName(fnPerson_)->SetAsString(id);
        people.FieldByName(fn_First_Name)->SetAsString(id.toLower());
        people.FieldByName(fn_Last_Name)->SetAsString("Tester");
        people.FieldByName(fn_Perm)->SetAsString(group);
        people.FieldByName(fn_Inactive)->SetAsInteger(0);
        people.FieldByName(fn_Profile_Type)->SetAsInteger(1);
        people.Post();
    }
}

QVariant Value(const QString& Server, const QString& Table, const QString& KeyField, const QString& Key,
               const QString& Field)
{
    TTable t;
    t.SetDatabaseName(Server + "/Database");
    t.SetTableName(Table);
    t.Open();
    for (t.First(); !t.Eof(); t.Next())
        if (t.FieldByName(KeyField)->AsString() == Key)
            return t.FieldByName(Field)->Value();
    return {};
}

QString StoredRevision(const QString& Server, const QString& Name)
{
    return Value(Server, tnRevTable, fnName_, Name, fnRevision_ID_).toString();
}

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

void Keep(QWidget* w, const QString& name)
{
    QApplication::processEvents();
    vesktest::KeepPicture(w->grab().toImage(), name);
}

// The widget at 100% and at 150% (rendered at a device pixel ratio of 1.5).
void KeepBoth(QWidget* Widget, const QString& Base)
{
    QApplication::processEvents();
    for (const qreal ratio : {1.0, 1.5}) {
        QImage image(Widget->size() * ratio, QImage::Format_ARGB32);
        image.setDevicePixelRatio(ratio);
        Widget->render(&image);
        vesktest::KeepPicture(image, Base + (ratio > 1 ? "-150.png" : "-100.png"));
    }
}

// The Down presses that take the keyboard from the first item of the open Admin menu to
// "Status...": People, then the lookup tables by label. The desktop road presses them; the
// in-process road checks the count against the menu the main window built.
constexpr int StatusDownPresses = 10;

int DownPressesTo(QMenu* Menu, const QString& Text)
{
    int presses = -1;
    for (QAction* item : Menu->actions()) {
        if (item->isSeparator() || !item->isVisible() || !item->isEnabled())
            continue;
        ++presses;
        if (item->text() == Text)
            return presses;
    }
    return -1;
}

// Waits until the row's field reads Expected (another process writes it).
bool WaitForValue(const QString& Server, const QString& Table, const QString& KeyField, const QString& Key,
                  const QString& Field, const QVariant& Expected)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 20000) {
        if (Value(Server, Table, KeyField, Key, Field) == Expected)
            return true;
        QThread::msleep(200);
    }
    return false;
}

} // namespace

TEST(LookupAdminEndToEnd, StatusAndPeopleOnARealDesktop)
{
    vesktest::Desktop desktop;
    ASSERT_TRUE(desktop.Ok()) << desktop.Error().toStdString();
    const QString server = vesktest::newTempDir("desk") + "/server";
    MakeServer(server);
    QProcess& vesk = desktop.Start(vesktest::binDir() + "/Vesk", {"/P", server});
    // Two people: the login ID is typed.
    const QString login = desktop.WaitForWindow("Zorvane Vesk Login", 90000);
    ASSERT_FALSE(login.isEmpty()) << desktop.Error().toStdString() << vesk.readAllStandardError().toStdString();
    ASSERT_TRUE(desktop.Keys(login, {"ctrl+a"}));
    ASSERT_TRUE(desktop.XDoTool({"type", "--delay", "30", "ADMIN"}));
    desktop.Grab("desktop-lookupadmin-login-100.png");
    ASSERT_TRUE(desktop.XDoTool({"key", "Tab"}));
    const QString main = PressLoginOK(desktop, login);
    ASSERT_FALSE(main.isEmpty()) << desktop.Error().toStdString() << vesk.readAllStandardError().toStdString();
    ASSERT_NO_FATAL_FAILURE(CloseWelcome(desktop));
    // The Admin menu by its accelerator, open.
    const auto openAdminMenu = [&] { ASSERT_TRUE(desktop.Menu(main, "alt+a", QStringList())); };

    // Admin > "Status...".
    ASSERT_NO_FATAL_FAILURE(openAdminMenu());
    QStringList downs{"key", "--delay", "120"};
    for (int i = 0; i < StatusDownPresses; ++i)
        downs << "Down";
    ASSERT_TRUE(desktop.XDoTool(downs));
    desktop.Grab("desktop-lookupadmin-statusitem-100.png");
    ASSERT_TRUE(desktop.XDoTool({"key", "Return"}));
    const QString status = desktop.WaitForWindow("^Status Table$");
    ASSERT_FALSE(status.isEmpty()) << desktop.Error().toStdString() << vesk.readAllStandardError().toStdString();
    ASSERT_TRUE(desktop.Activate(status));
    desktop.Grab("desktop-lookupadmin-status-100.png");
    // New (Insert) puts the cursor in the code; "Waiting"; Save (F2).
    ASSERT_TRUE(desktop.XDoTool({"key", "Insert"}));
    ASSERT_TRUE(desktop.XDoTool({"type", "--delay", "40", "Waiting"}));
    desktop.Grab("desktop-lookupadmin-new-100.png");
    ASSERT_TRUE(desktop.XDoTool({"key", "F2"}));
    ASSERT_TRUE(WaitForValue(server, tnStatus, fn_STATUS, "Waiting", fn_Inactive, 0))
        << desktop.Grab("desktop-lookupadmin-notsaved.png").toStdString();
    desktop.Grab("desktop-lookupadmin-waiting-100.png");
    // File > Delete asks; its first button, focused, is "Make Inactive" (Space presses it).
    const QString confirm = desktop.MenuForWindow(status, "alt+f", "t", "^Confirm Delete Record$", vesk.processId());
    ASSERT_FALSE(confirm.isEmpty()) << desktop.Grab("desktop-lookupadmin-stuck.png").toStdString();
    ASSERT_TRUE(desktop.Activate(confirm));
    desktop.Grab("desktop-lookupadmin-confirm-100.png");
    ASSERT_TRUE(desktop.KeyToClose(confirm, {"space"})) << desktop.Error().toStdString();
    ASSERT_TRUE(WaitForValue(server, tnStatus, fn_STATUS, "Waiting", fn_Inactive, 1))
        << desktop.Grab("desktop-lookupadmin-notinactive.png").toStdString();
    // The code is gone from the list until View > Show Inactive.
    desktop.Grab("desktop-lookupadmin-hidden-100.png");
    ASSERT_TRUE(MenuCommand(desktop, status, "alt+v", "a"));
    desktop.Grab("desktop-lookupadmin-showinactive-100.png");

    // Admin > People...: the menu's first item, in the same window.
    ASSERT_NO_FATAL_FAILURE(openAdminMenu());
    desktop.Grab("desktop-lookupadmin-adminmenu-100.png");
    ASSERT_TRUE(desktop.XDoTool({"key", "Return"}));
    const QString people = desktop.WaitForWindow("^People Table$");
    ASSERT_FALSE(people.isEmpty()) << desktop.Error().toStdString() << vesk.readAllStandardError().toStdString();
    ASSERT_TRUE(desktop.Activate(people));
    desktop.Grab("desktop-lookupadmin-people-100.png");
    // The typed search finds BOB; then the window is closed.
    ASSERT_TRUE(desktop.XDoTool({"type", "--delay", "60", "bo"}));
    desktop.Grab("desktop-lookupadmin-bob-100.png");
    ASSERT_TRUE(desktop.KeyToClose(people, {"alt+F4"})) << desktop.Error().toStdString();
    ExitVesk(desktop, vesk, main, "desktop-lookupadmin-stuck.png");
}

TEST(LookupAdminEndToEnd, SameRoadInProcess)
{
    TDialogSeam::Reset();
    const QString server = vesktest::newTempDir("inproc") + "/server";
    MakeServer(server);
    TRegIniFile registry;
    registry.EraseSection(QStringLiteral("Login"));
    loginInformation = TLoginInformation();
    InstallProgramHooks();
    auto host = std::make_unique<TProgramHost>(QStringList{"/P", server, "/Hidesplash"}, server + "/Vesk");
    auto work = std::make_unique<TWorkData>();
    TDialogSeam::QueueDialogHandler([](QDialog& dialog) {
        auto& login = static_cast<TLoginForm&>(dialog);
        login.LoginID->setText("ADMIN");
        login.okButton->click();
        return dialog.result();
    });
    ExecuteLogin("Software\\Zorvane\\Vesk", false);
    ASSERT_TRUE(loginInformation.LoggedIn);
    auto window = std::make_unique<TTimForm>();
    window->resize(900, 600);
    window->show();
    QApplication::processEvents();
    ASSERT_TRUE(window->Started());
    if (IntroForm())
        IntroForm()->close();
    CodeWindow list;
    RegisterWindow(&list, TWindowKind::List);

    // Admin > "Status...".
    QAction* admin = window->findChild<QAction*>("Admin1");
    ASSERT_TRUE(admin && admin->menu());
    emit admin->menu()->aboutToShow();
    QAction* status = nullptr;
    for (QAction* item : admin->menu()->actions())
        if (item->text() == "Status...")
            status = item;
    ASSERT_NE(status, nullptr);
    EXPECT_EQ(DownPressesTo(admin->menu(), "Status..."), StatusDownPresses);
    EXPECT_TRUE(status->statusTip().contains("Set up the Status Table") || status->toolTip().contains("Set up the Status Table"));
    ASSERT_TRUE(status->isEnabled());
    status->trigger();
    TLookupForm* f = LookupForm.data();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->windowTitle(), "Status Table");
    Keep(f, "inprocess-lookupadmin-status-100.png");

    // New, "Waiting", Save.
    const QString before = StoredRevision(server, "status");
    f->Newbutton->click();
    ASSERT_EQ(f->Looktab->State(), dsInsert);
    // "Show Memo Window" beside the Notes label: the viewer of the new record's notes.
    auto* showMemo = f->TableDetail->Content()->findChild<QPushButton*>("ShowMemoButton");
    ASSERT_NE(showMemo, nullptr);
    EXPECT_EQ(showMemo->toolTip(), "Show Memo Window");
    ASSERT_TRUE(showMemo->isEnabled());
    showMemo->click();
    auto* viewer = dynamic_cast<TViewMemoForm*>(f->MemoViewer.data());
    ASSERT_NE(viewer, nullptr);
    EXPECT_TRUE(viewer->isVisible());
    EXPECT_EQ(viewer->windowTitle(), "New " + f->ValueField()->DisplayLabel() + " Notes");
    QWidget* code = f->TableDetail->FindFieldControl(fn_STATUS);
    ASSERT_NE(code, nullptr);
    code->setFocus();
    QTest::keyClicks(code, "Waiting");
    viewer->memoText->setFocus();
    QTest::keyClicks(viewer->memoText, "Waits for the customer.");
    KeepBoth(f, "inprocess-lookupadmin-memobutton");
    f->SaveButton->click();
    EXPECT_EQ(Value(server, tnStatus, fn_STATUS, "Waiting", fn_Inactive).toInt(), 0);
    EXPECT_EQ(Value(server, tnStatus, fn_STATUS, "Waiting", fnNotes_).toString(), "Waits for the customer.");
    EXPECT_NE(StoredRevision(server, "status"), before);
    // The viewer follows the saved code, and edits the notes of the row shown.
    EXPECT_EQ(viewer->windowTitle(), "Waiting Notes");
    KeepBoth(viewer, "inprocess-lookupadmin-memoviewer");
    f->EditButton->click();
    viewer->memoText->setFocus();
    QTest::keyClick(viewer->memoText, Qt::Key_End, Qt::ControlModifier);
    QTest::keyClicks(viewer->memoText, " Called Monday.");
    viewer->SaveButtonClick();
    EXPECT_EQ(f->Looktab->State(), dsBrowse);
    EXPECT_EQ(Value(server, tnStatus, fn_STATUS, "Waiting", fnNotes_).toString(),
              "Waits for the customer. Called Monday.");
    Keep(f, "inprocess-lookupadmin-waiting-100.png");

    // Delete offers Make Inactive; the code is hidden until Show Inactive.
    QStringList asked;
    TDialogSeam::QueueDialogHandler([&](QDialog& d) {
        asked << d.windowTitle();
        return int(mrYes);
    });
    f->DeleteButton->click();
    EXPECT_EQ(asked, QStringList{"Confirm Delete Record"});
    EXPECT_EQ(Value(server, tnStatus, fn_STATUS, "Waiting", fn_Inactive).toInt(), 1);
    EXPECT_FALSE(f->SearchValue("Waiting") && !f->ShowInactiveCheckBox->isChecked());
    f->ShowInactiveCheckBox->setChecked(false);
    f->ShowInactiveCheckBoxClick();
    f->ShowInactiveCheckBox->click();
    ASSERT_TRUE(f->SearchValue("Waiting"));
    EXPECT_EQ(f->ValueField()->AsString(), "Waiting");
    Keep(f, "inprocess-lookupadmin-inactive-100.png");

    // A Target code: the list window hears of it.
    ProgramWindows()->ShowLookupEditor(tnTarget, nullptr, "Q3");
    ASSERT_EQ(f->Looktab->State(), dsInsert);
    f->SaveButton->click();
    EXPECT_TRUE(list.Codes.contains(rcTargetsChanged)) << list.Codes.size();

    // People: BOB by typing, his group, his User Setup.
    QAction* peopleItem = window->findChild<QAction*>("People1");
    ASSERT_NE(peopleItem, nullptr);
    peopleItem->trigger();
    EXPECT_EQ(f->windowTitle(), "People Table");
    // The memo viewer went with the table it showed.
    EXPECT_TRUE(f->MemoViewer.isNull());
    f->GDlookup->StringGrid()->setFocus();
    QTest::keyClicks(f->GDlookup->StringGrid(), "bo");
    ASSERT_EQ(f->ValueField()->AsString(), "BOB");
    ASSERT_NE(f->PermCombo, nullptr);
    f->EditButton->click();
    f->PermCombo->setFocus();
    f->PermCombo->selectAll();
    QTest::keyClicks(f->PermCombo, "Admin");
    f->SaveButton->click();
    EXPECT_EQ(Value(server, tnPeople, fnPerson_, "BOB", fn_Perm).toString(), "Admin");
    QString setupTitle;
    TDialogSeam::QueueDialogHandler([&](QDialog& d) {
        setupTitle = d.windowTitle();
        d.resize(640, 480);
        Keep(&d, "inprocess-lookupadmin-options-100.png");
        return int(QDialog::Rejected);
    });
    ASSERT_TRUE(f->OptionsButton->isEnabled());
    f->OptionsButton->click();
    EXPECT_TRUE(setupTitle.contains("BOB")) << setupTitle.toStdString();
    Keep(f, "inprocess-lookupadmin-people-100.png");

    // The knowledge base: an article installed, keywords chosen.
    ProgramWindows()->ShowLookupEditor(tnKnowBase, nullptr, QString());
    ASSERT_TRUE(f->IsKnowBase());
    const QString file = vesktest::newFile("howto.htm", "<html><head><title>How to print</title></head>"
                                                        "<body>Press print.</body></html>");
    TDialogSeam::QueueFileAnswer(file);
    f->Newbutton->click();
    ASSERT_EQ(f->Looktab->State(), dsInsert);
    f->SaveButton->click();
    ASSERT_EQ(f->Looktab->State(), dsBrowse);
    const QString article = f->Looktab->FieldByName(fnArticle_ID_)->AsString();
    TDialogSeam::QueueDialogHandler([&](QDialog& d) {
        auto& picker = static_cast<TWordPickForm&>(d);
        picker.InputHook = [](const QString&, const QString&, QString& word) {
            word = "Printing";
            return true;
        };
        picker.NewWordBtnClick();
        Keep(&picker, "inprocess-lookupadmin-keywords-100.png");
        picker.OKButtonClick();
        return picker.result();
    });
    ASSERT_NE(f->KeywordsButton, nullptr);
    f->KeywordsButton->click();
    f->SaveButton->click();
    EXPECT_EQ(Value(server, tnKnowBase, fnArticle_ID_, article, fnKeyWords_).toString(), "Printing");
    EXPECT_EQ(Value(server, tnKnowBase, fnArticle_ID_, article, fnTitle_).toString(), "How to print");
    TIniRevisionList words("knowledge", "keywords");
    words.LoadSection();
    EXPECT_EQ(words.Items, QStringList{"Printing"});
    Keep(f, "inprocess-lookupadmin-article-100.png");

    f->close();
    QApplication::processEvents();
    EXPECT_TRUE(LookupForm.isNull());
    window.reset();
    work.reset();
    host.reset();
    TDialogSeam::Reset();
}
