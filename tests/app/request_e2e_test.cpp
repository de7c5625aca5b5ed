// A new user's first request on a real desktop: the real program starts with empty
// folders, OK in the login dialog logs in as ADMIN, New Work Request on the welcome screen
// opens the request window, a title is typed, F2 saves, the window is closed and the main
// window's list shows the request; File > Exit ends the run. The database is read after.
// The same road then runs in-process on the offscreen platform, where the grid's cells are
// read directly.
#include "app/main/introform.h"
#include "app/main/timform.h"
#include "app/request/attachdialog.h"
#include "app/request/attachpage.h"
#include "app/request/dateinfoform.h"
#include "app/request/notespage.h"
#include "app/request/probform.h"
#include "app/request/relatedpage.h"
#include "app/request/requestdetails.h"
#include "app/startup/loginform.h"
#include "app/startup/programhooks.h"
#include "app/startup/splashform.h"
#include "app/startup/workdata.h"
#include "controls/data/veskdbedit.h"
#include "controls/data/veskdbmemo.h"
#include "controls/grid/filterdbgrid.h"
#include "controls/window/zorvtabcontrol.h"
#include "data/filter/filtertable.h"
#include "data/schema/schemanames.h"
#include "data/shell/appglobals.h"
#include "platform/core/registry.h"
#include "platform/db/database.h"
#include "platform/db/query.h"
#include "platform/db/table.h"
#include "platform/ui/dialogseam.h"

#include "desktop.h"
#include "inprocessvesk.h"
#include "leavevesk.h"
#include "pictures.h"
#include "testenv.h"

#include <QApplication>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace {

QList<QVariantList> Rows(const QString& Database, const QString& Sql)
{
    TQuery q;
    q.SetDatabaseName(Database);
    q.SQL() = QStringList{Sql};
    q.Open();
    QList<QVariantList> rows;
    for (; !q.Eof(); q.Next()) {
        QVariantList row;
        for (int i = 0; i < q.FieldCount(); ++i)
            row << q.Fields(i)->Value();
        rows << row;
    }
    return rows;
}

// The stored request and its history: the stamps set, one change row, nobody logged in.
void CheckStoredRequest(const QString& Database, const QString& Title)
{
    const auto log = Rows(Database, QStringLiteral("SELECT %1, %2, %3, %4, %5, %6 FROM %7")
                                        .arg(fn_ID, fn_Title, fn_OPEN_DATE, fn_CREATE_DATE, fn_AUTHOR, fn_UPDATED, tnLog));
    ASSERT_EQ(log.size(), 1);
    EXPECT_EQ(log[0][0].toInt(), 1);
    EXPECT_EQ(log[0][1].toString(), Title);
    EXPECT_FALSE(log[0][2].isNull());
    EXPECT_FALSE(log[0][3].isNull());
    EXPECT_EQ(log[0][4].toString(), "ADMIN");
    EXPECT_FALSE(log[0][5].isNull());
    EXPECT_EQ(Rows(Database, QStringLiteral("SELECT * FROM %1 WHERE %2 = 1").arg(tnLogChg, fn_ID)).size(), 1);
}

// The width of a mapped window as xdotool reports it; 0 when unknown.
int WindowWidth(vesktest::Desktop& desktop, const QString& Window)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", desktop.Display());
    p.setProcessEnvironment(env);
    p.start("xdotool", {"getwindowgeometry", "--shell", Window});
    if (!p.waitForFinished(10000))
        return 0;
    for (const QString& line : QString::fromUtf8(p.readAllStandardOutput()).split('\n'))
        if (line.startsWith("WIDTH="))
            return line.mid(6).toInt();
    return 0;
}

} // namespace

TEST(RequestEndToEnd, FirstRequestTypedSavedAndListed)
{
    vesktest::Desktop desktop;
    ASSERT_TRUE(desktop.Ok()) << desktop.Error().toStdString();
    QProcess& vesk = desktop.Start(vesktest::binDir() + "/Vesk", {});
    ASSERT_EQ(vesk.state(), QProcess::Running) << vesk.errorString().toStdString();

    const QString login = desktop.WaitForWindow("Zorvane Vesk Login");
    ASSERT_FALSE(login.isEmpty()) << desktop.Error().toStdString() << vesk.readAllStandardError().toStdString();
    desktop.Grab("desktop-request-login-100.png");
    ASSERT_TRUE(desktop.XDoTool({"windowactivate", "--sync", login}));
    ASSERT_TRUE(desktop.XDoTool({"key", "--window", login, "Tab"}));
    ASSERT_TRUE(desktop.XDoTool({"key", "--window", login, "Return"}));

    const QString main = desktop.WaitForWindow("My Work - Zorvane Vesk");
    ASSERT_FALSE(main.isEmpty()) << desktop.Error().toStdString() << vesk.readAllStandardError().toStdString();
    // New Work Request on the welcome screen (its first button, focused).
    const QString welcome = desktop.WaitForWindow("Zorvane Vesk Welcome!");
    ASSERT_FALSE(welcome.isEmpty()) << desktop.Error().toStdString();
    desktop.Grab("desktop-request-welcome-100.png");
    ASSERT_TRUE(desktop.XDoTool({"windowactivate", "--sync", welcome}));
    // The button has no accelerator: a click at the top of the right-hand button column.
    const int width = WindowWidth(desktop, welcome);
    ASSERT_GT(width, 100);
    ASSERT_TRUE(desktop.XDoTool({"mousemove", "--window", welcome, QString::number(width - 40), "20"}));
    ASSERT_TRUE(desktop.XDoTool({"click", "1"}));

    const QString request = desktop.WaitForWindow("^New Work Request$");
    ASSERT_FALSE(request.isEmpty()) << desktop.Error().toStdString() << vesk.readAllStandardError().toStdString();
    desktop.Grab("desktop-request-new-100.png");
    ASSERT_TRUE(desktop.XDoTool({"windowactivate", "--sync", request}));
    ASSERT_TRUE(desktop.XDoTool({"type", "--delay", "20", "Printer on floor 2 jams"}));
    desktop.Grab("desktop-request-typed-100.png");
    ASSERT_TRUE(desktop.XDoTool({"key", "F2"}));
    ASSERT_FALSE(desktop.WaitForWindow("^Work Request 1$").isEmpty()) << desktop.Error().toStdString();
    desktop.Grab("desktop-request-saved-100.png");
    ASSERT_TRUE(desktop.XDoTool({"key", "alt+F4"}));

    // The list shows the request after the save's change poll (F5 to be sure of the page).
    ASSERT_TRUE(desktop.XDoTool({"windowactivate", "--sync", main}));
    ASSERT_TRUE(desktop.XDoTool({"key", "--window", main, "F5"}));
    desktop.Grab("desktop-request-listed-100.png");
    CloseWelcomeAndExit(desktop, vesk, main, "desktop-request-stuck.png");

    const QString database = desktop.Home() + "/.local/share/Vesk/Server/Database";
    ASSERT_TRUE(QFileInfo(database).isDir());
    BuildSchemaNames();
    CheckStoredRequest(database, "Printer on floor 2 jams");
    EXPECT_TRUE(Rows(database, QStringLiteral("SELECT * FROM %1").arg(tnLogin)).isEmpty())
        << "the logout removed the Login row";
}

TEST(RequestEndToEnd, SameRoadInProcess)
{
    TDialogSeam::Reset();
    const QString server = vesktest::newTempDir("inproc") + "/server";
    TSplashForm::CreateEmbeddedServerDirectory(server);
    vesktest::InProcessVesk road;
    ASSERT_NO_FATAL_FAILURE(road.LogIn(server));
    ASSERT_NO_FATAL_FAILURE(road.ShowMain(QSize(900, 600), true));
    TTimForm* window = road.Window.get();
    ASSERT_NE(IntroForm(), nullptr);
    IntroForm()->WorkRequestBtn->click();
    ASSERT_NE(ProbForm, nullptr);
    TProbForm* form = ProbForm;
    QApplication::setActiveWindow(form);
    ASSERT_TRUE(QTest::qWaitForWindowActive(form));
    EXPECT_EQ(form->windowTitle(), "New Work Request");
    QTest::keyClicks(form->Log_TITLE, "Printer on floor 2 jams");
    QTest::keyClick(form->Log_TITLE, Qt::Key_F2);
    EXPECT_EQ(form->windowTitle(), "Work Request 1");
    vesktest::KeepPicture(form->grab().toImage(), "inprocess-request-saved-100.png");
    form->close();
    QApplication::processEvents();
    // The save's change poll told the main window: its list shows the request.
    window->RefreshClick();
    EXPECT_EQ(window->Grid->GetCellText(0, 0).trimmed(), "1");
    EXPECT_EQ(window->Grid->GetCellText(1, 0).trimmed(), "Printer on floor 2 jams");
    vesktest::KeepPicture(window->grab().toImage(), "inprocess-mainwindow-listed-100.png");
    CheckStoredRequest(server + "/Database", "Printer on floor 2 jams");

    delete form;
    if (IntroForm())
        IntroForm()->close();
    road.Stop();
    TDialogSeam::Reset();
}

// What hangs from a request, in-process: a note added and saved with F2, a file attached as
// a copy in the attachment folder, and a child request made with File > New > New Child.
TEST(RequestEndToEnd, NotesAttachmentAndChildInProcess)
{
    TDialogSeam::Reset();
    const QString server = vesktest::newTempDir("details") + "/server";
    TSplashForm::CreateEmbeddedServerDirectory(server);
    vesktest::InProcessVesk road;
    ASSERT_NO_FATAL_FAILURE(road.LogIn(server));
    ShowWorkRequest(nullptr, "-1", true);
    ASSERT_NE(ProbForm, nullptr);
    TProbForm* form = ProbForm;
    form->resize(900, 640);
    QApplication::setActiveWindow(form);
    ASSERT_TRUE(QTest::qWaitForWindowActive(form));
    TRequestDetails* details = nullptr;
    for (const auto& d : form->Details())
        if (auto* found = dynamic_cast<TRequestDetails*>(d.get()))
            details = found;
    ASSERT_NE(details, nullptr);
    QTest::keyClicks(form->Log_TITLE, "Printer on floor 2 jams");
    QTest::keyClick(form->Log_TITLE, Qt::Key_F2);
    ASSERT_EQ(form->windowTitle(), "Work Request 1");

    // Notes: Add, a note typed, F2.
    form->Notebook->setCurrentWidget(form->NotesPage);
    ASSERT_TRUE(details->Notes->AddCommentButton->isEnabled());
    details->Notes->AddCommentButton->click();
    QTest::keyClicks(details->Notes->Com_COMMENT, "Paper tray 2 is bent");
    vesktest::KeepPicture(form->grab().toImage(), "inprocess-request-note-100.png");
    QTest::keyClick(details->Notes->Com_COMMENT, Qt::Key_F2);
    EXPECT_EQ(form->TabLog->State(), dsBrowse);
    EXPECT_EQ(details->Notes->Caption, " Notes - 1 ");
    EXPECT_EQ(details->Notes->Comtab->count(), 1);
    EXPECT_TRUE(details->Notes->Comtab->isVisibleTo(form));
    vesktest::KeepPicture(form->grab().toImage(), "inprocess-request-notesaved-100.png");

    // Attachments: Attach, the file's path typed, "Co&py and link to the file" kept, OK.
    const QString file = vesktest::newFile("report.doc", "the report");
    form->Notebook->setCurrentWidget(form->AttachPage);
    ASSERT_TRUE(details->Attachments->AttAdd->isEnabled());
    TDialogSeam::QueueDialogHandler([&](QDialog& dialog) {
        auto& attach = static_cast<TAttachDialog&>(dialog);
        QTest::keyClicks(attach.PathEdit, file);
        EXPECT_TRUE(attach.CopyLinkRadio->isChecked());
        attach.OKButton->click();
        return attach.result();
    });
    details->Attachments->AttAdd->click();
    EXPECT_EQ(details->Attachments->ListView->count(), 1);
    vesktest::KeepPicture(form->grab().toImage(), "inprocess-request-attached-100.png");

    // A click on Days Open shows the request's dates; Cancel leaves them.
    QString dateCaption;
    TDialogSeam::QueueDialogHandler([&](QDialog& dialog) {
        auto& dates = static_cast<TDateInfoForm&>(dialog);
        dateCaption = dates.windowTitle();
        EXPECT_FALSE(dates.Log_Open_Date->IsReadOnly());
        EXPECT_TRUE(dates.Log_Close_Date->IsReadOnly()) << "no close date yet";
        dates.show();
        vesktest::KeepPicture(dates.grab().toImage(), "inprocess-request-dates-100.png");
        dates.CancelClick();
        return dates.result();
    });
    QTest::mouseClick(form->Log_Days_Open, Qt::LeftButton);
    EXPECT_EQ(dateCaption, "Date Information");
    EXPECT_EQ(TDialogSeam::PendingDialogHandlers(), 0);

    // File > New > New Child, a title, F2.
    form->Item("NewChild1")->trigger();
    EXPECT_EQ(form->windowTitle(), "Child of 1 - Printer on floor 2 jams");
    vesktest::KeepPicture(form->grab().toImage(), "inprocess-request-child-100.png");
    form->Log_TITLE->setFocus();
    QTest::keyClicks(form->Log_TITLE, "Order a new tray");
    QTest::keyClick(form->Log_TITLE, Qt::Key_F2);
    EXPECT_EQ(form->windowTitle(), "Work Request 2");
    form->Notebook->setCurrentWidget(form->RelatedPage);
    EXPECT_EQ(details->Related->Count, 1);
    vesktest::KeepPicture(form->grab().toImage(), "inprocess-request-related-100.png");

    const QString database = server + "/Database";
    const auto notes = Rows(database, QStringLiteral("SELECT %1, %2, %3 FROM %4").arg(fn_ID, fn_Comment_ID, fn_Comments, tnLogCmt));
    ASSERT_EQ(notes.size(), 1);
    EXPECT_EQ(notes[0][0].toInt(), 1);
    EXPECT_LT(notes[0][1].toInt(), 0);
    EXPECT_EQ(notes[0][2].toString(), "Paper tray 2 is bent");
    const auto attachments =
        Rows(database, QStringLiteral("SELECT %1, %2, %3, %4 FROM %5").arg(fn_ID, fn_Name, fnLong_Name_, fn_Type, tnLogAtt));
    ASSERT_EQ(attachments.size(), 1);
    EXPECT_EQ(attachments[0][1].toString(), "Req_00001_01_report.doc");
    EXPECT_EQ(attachments[0][3].toInt(), 2);
    QFile copy(server + "/Attach/Req_00001_01_report.doc");
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), "the report");
    const auto relations = Rows(database, QStringLiteral("SELECT %1, %2, %3 FROM %4 ORDER BY %1")
                                              .arg(fnID_, fnRelation_, fnOther_ID_, tnLogRel));
    ASSERT_EQ(relations.size(), 2);
    EXPECT_EQ(relations[0], (QVariantList{1, 2, 2}));
    EXPECT_EQ(relations[1], (QVariantList{2, 1, 1}));
    // One history row per save and per child row posted or relation stored.
    const auto changes = Rows(database, QStringLiteral("SELECT %1 FROM %2 ORDER BY %3").arg(fn_ID, tnLogChg, fn_Change_ID));
    QStringList ids;
    for (const auto& row : changes)
        ids << row[0].toString();
    // Request 1 saved, its note, saved, its attachment, saved by the insert of the child;
    // the child saved and the relation written for each end.
    EXPECT_EQ(ids, (QStringList{"1", "1", "1", "1", "1", "2", "2", "1"})) << ids.join(",").toStdString();

    form->close();
    delete form;
    road.Stop();
    TDialogSeam::Reset();
}
