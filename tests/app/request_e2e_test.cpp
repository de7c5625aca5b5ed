// A new user's first request on a real desktop: the real program starts with empty
// folders, OK in the login dialog logs in as ADMIN, New Work Request on the welcome screen
// opens the request window, a title is typed, F2 saves, the window is closed and the main
// window's list shows the request. The request is opened again from the list and worked by
// keyboard: a note added and saved, a file attached as a copy in the attachment folder, and a
// child request made with File > New > New Child; File > Exit ends the run. The database and
// the attachment folder are read after. The same roads then run in-process on the offscreen
// platform, where the focus, the grid's cells and the pages are read directly.
#include "app/detail/changeinfoform.h"
#include "app/detail/htmlview.h"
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
#include "app/program/programhooks.h"
#include "app/startup/programhost.h"
#include "services/workdata.h"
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
#include "services/workdata.h"

#include "desktop.h"
#include "inprocessvesk.h"
#include "leavevesk.h"
#include "pictures.h"
#include "testenv.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QPushButton>
#include <QTabBar>
#include <QTest>
#include <gtest/gtest.h>
#include <vector>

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

QString Scale()
{
    return qEnvironmentVariableIsSet("QT_SCALE_FACTOR") ? QStringLiteral("150") : QStringLiteral("100");
}

// The stored request 1 and its history: the stamps set, its change rows, nobody logged in.
void CheckStoredRequest(const QString& Database, const QString& Title, int Changes = 1)
{
    const auto log = Rows(Database, QStringLiteral("SELECT %1, %2, %3, %4, %5, %6 FROM %7 WHERE %1 = 1")
                                        .arg(fn_ID, fn_Title, fn_OPEN_DATE, fn_CREATE_DATE, fn_AUTHOR, fn_UPDATED, tnLog));
    ASSERT_EQ(log.size(), 1);
    EXPECT_EQ(log[0][0].toInt(), 1);
    EXPECT_EQ(log[0][1].toString(), Title);
    EXPECT_FALSE(log[0][2].isNull());
    EXPECT_FALSE(log[0][3].isNull());
    EXPECT_EQ(log[0][4].toString(), "ADMIN");
    EXPECT_FALSE(log[0][5].isNull());
    EXPECT_EQ(Rows(Database, QStringLiteral("SELECT * FROM %1 WHERE %2 = 1").arg(tnLogChg, fn_ID)).size(), Changes);
}

// What the details road stored: the note and the copied file of request 1, the child request
// 2 with both relation rows, and one history row per save and per child row posted or
// relation stored.
void CheckStoredDetails(const QString& Server)
{
    const QString database = Server + "/Database";
    const auto notes = Rows(database, QStringLiteral("SELECT %1, %2, %3 FROM %4").arg(fn_ID, fn_Comment_ID, fn_Comments, tnLogCmt));
    ASSERT_EQ(notes.size(), 1);
    EXPECT_EQ(notes[0][0].toInt(), 1);
    EXPECT_LT(notes[0][1].toInt(), 0);
    EXPECT_EQ(notes[0][2].toString(), "Paper tray 2 is bent");
    const auto attachments = Rows(database, QStringLiteral("SELECT %1, %2, %3 FROM %4").arg(fn_ID, fn_Name, fn_Type, tnLogAtt));
    ASSERT_EQ(attachments.size(), 1);
    EXPECT_EQ(attachments[0][0].toInt(), 1);
    EXPECT_EQ(attachments[0][1].toString(), "Req_00001_01_report.doc");
    EXPECT_EQ(attachments[0][2].toInt(), 2);
    QFile copy(Server + "/Attach/Req_00001_01_report.doc");
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly)) << copy.fileName().toStdString();
    EXPECT_EQ(copy.readAll(), "the report");
    const auto relations = Rows(database, QStringLiteral("SELECT %1, %2, %3 FROM %4 ORDER BY %1")
                                              .arg(fnID_, fnRelation_, fnOther_ID_, tnLogRel));
    ASSERT_EQ(relations.size(), 2);
    EXPECT_EQ(relations[0], (QVariantList{1, 2, 2}));
    EXPECT_EQ(relations[1], (QVariantList{2, 1, 1}));
    const auto changes = Rows(database, QStringLiteral("SELECT %1 FROM %2 ORDER BY %3").arg(fn_ID, tnLogChg, fn_Change_ID));
    QStringList ids;
    for (const auto& row : changes)
        ids << row[0].toString();
    // Request 1 saved, its note, its attachment (the saves of the request that carried them
    // changed nothing of its own and leave no row); the child saved and the relation written
    // for each end.
    EXPECT_EQ(ids, (QStringList{"1", "1", "1", "2", "2", "1"})) << ids.join(",").toStdString();
}

// One key of a keyboard road: its name for xdotool and the same key for Qt Test.
struct TRoadKey
{
    const char* Name;
    Qt::Key Key;
    Qt::KeyboardModifiers Modifiers = Qt::NoModifier;
};

const TRoadKey Tab{"Tab", Qt::Key_Tab};
const TRoadKey CtrlTab{"ctrl+Tab", Qt::Key_Tab, Qt::ControlModifier};
const TRoadKey Space{"space", Qt::Key_Space};

// The fields of the default form that Tab stops at between the priority and the pages.
constexpr int FormFieldStops = 15;

// From the title of a shown request to the Notes page's Add button: past the priority and
// the form's fields into the page tabs, on to Notes (its memo takes the focus), then past
// the note's author, its date, the note tabs and Show.
const std::vector<TRoadKey> ToAddNote = [] {
    std::vector<TRoadKey> keys(1 + FormFieldStops + 1, Tab);
    keys.push_back({"Right", Qt::Key_Right});
    keys.insert(keys.end(), 5, Tab);
    return keys;
}();
// From the note memo to the Attachments page's Attach button: three pages on, then past
// the attachment list (Open is disabled while there is no attachment).
const std::vector<TRoadKey> ToAttach{CtrlTab, CtrlTab, CtrlTab, Tab};

bool TypeKeys(vesktest::Desktop& desktop, const std::vector<TRoadKey>& Keys)
{
    QStringList arguments{"key", "--delay", "50"};
    for (const auto& k : Keys)
        arguments << QLatin1String(k.Name);
    return desktop.XDoTool(arguments);
}

// The same keys pressed in-process, each where the focus is when it comes.
void PressKeys(const std::vector<TRoadKey>& Keys)
{
    for (const auto& k : Keys) {
        QWidget* focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr) << "no focus for " << k.Name;
        QTest::keyClick(focus, k.Key, k.Modifiers);
    }
}

QString FocusName()
{
    QWidget* focus = QApplication::focusWidget();
    return focus ? focus->objectName() + " (" + focus->metaObject()->className() + ")" : QStringLiteral("none");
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

// F2 in the request window of the generated requests: their lookup values (priority,
// status, project, owner) are not in their lists, and Quick Add on each box lets the save go on.
void SaveWithQuickAdds(vesktest::Desktop& desktop, const QString& request, QProcess& vesk)
{
    auto why = [&] { return desktop.Error().toStdString() + vesk.readAllStandardError().toStdString(); };
    QString box = desktop.KeyForWindow(request, {"F2"}, " Not Found$", vesk.processId());
    ASSERT_FALSE(box.isEmpty()) << why();
    for (int boxes = 0; !box.isEmpty() && boxes < 8; ++boxes) {
        const QString name = desktop.WindowName(box);
        ASSERT_TRUE(desktop.Keys(box, {"shift+Tab", "shift+Tab", "space"})) << why();
        ASSERT_TRUE(desktop.WaitForWindowGone("^" + name + "$")) << why();
        box = desktop.WaitForWindowOf(vesk.processId(), " Not Found$", 3000);
    }
    ASSERT_TRUE(box.isEmpty()) << why();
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
    desktop.Grab("desktop-request-login-" + Scale() + ".png");
    ASSERT_TRUE(desktop.Keys(login, {"Tab"}));
    const QString main = PressLoginOK(desktop, login);
    ASSERT_FALSE(main.isEmpty()) << desktop.Error().toStdString() << vesk.readAllStandardError().toStdString();
    // New Work Request on the welcome screen (its first button, focused).
    const QString welcome = desktop.WaitForWindow("Zorvane Vesk Welcome!");
    ASSERT_FALSE(welcome.isEmpty()) << desktop.Error().toStdString();
    desktop.Grab("desktop-request-welcome-" + Scale() + ".png");
    ASSERT_TRUE(desktop.Activate(welcome));
    // The button has no accelerator: a click at the top of the right-hand button column.
    const int width = WindowWidth(desktop, welcome);
    ASSERT_GT(width, 100);
    ASSERT_TRUE(desktop.XDoTool({"mousemove", "--window", welcome, QString::number(width - 40), "20"}));
    ASSERT_TRUE(desktop.Click());

    const QString request = desktop.WaitForWindow("^New Work Request$");
    ASSERT_FALSE(request.isEmpty()) << desktop.Error().toStdString() << vesk.readAllStandardError().toStdString();
    desktop.Grab("desktop-request-new-" + Scale() + ".png");
    ASSERT_TRUE(desktop.Activate(request));
    ASSERT_TRUE(desktop.XDoTool({"type", "--delay", "20", "Printer on floor 2 jams"}));
    desktop.Grab("desktop-request-typed-" + Scale() + ".png");
    ASSERT_TRUE(desktop.XDoTool({"key", "F2"}));
    ASSERT_FALSE(desktop.WaitForWindow("^Work Request 1$").isEmpty()) << desktop.Error().toStdString();
    desktop.Grab("desktop-request-saved-" + Scale() + ".png");
    ASSERT_TRUE(desktop.KeyToClose(request, {"alt+F4"})) << desktop.Error().toStdString();

    // The list shows the request after the save's change poll (F5 to be sure of the page).
    ASSERT_TRUE(desktop.Keys(main, {"F5"}));
    desktop.Grab("desktop-request-listed-" + Scale() + ".png");

    // The saved request opened again from the list (Open Work Request, Ctrl+W).
    const QString opened = desktop.KeyForWindow(main, {"ctrl+w"}, "^Work Request 1$");
    ASSERT_FALSE(opened.isEmpty()) << desktop.Error().toStdString() << vesk.readAllStandardError().toStdString();
    ASSERT_TRUE(desktop.Activate(opened));
    desktop.Grab("desktop-request-opened-" + Scale() + ".png");

    // Notes: Add, a note typed, F2.
    ASSERT_TRUE(TypeKeys(desktop, ToAddNote));
    ASSERT_TRUE(TypeKeys(desktop, {Space}));
    ASSERT_TRUE(desktop.XDoTool({"type", "--delay", "20", "Paper tray 2 is bent"}));
    desktop.Grab("desktop-request-note-" + Scale() + ".png");
    ASSERT_TRUE(desktop.XDoTool({"key", "F2"}));

    // Attachments: Attach, the file's path typed, "Co&py and link to the file" kept, OK.
    const QString file = vesktest::newFile("report.doc", "the report");
    ASSERT_TRUE(TypeKeys(desktop, ToAttach));
    ASSERT_TRUE(TypeKeys(desktop, {Space}));
    const QString attach = desktop.WaitForWindow("^New Attachment$");
    ASSERT_FALSE(attach.isEmpty()) << desktop.Error().toStdString() << vesk.readAllStandardError().toStdString();
    ASSERT_TRUE(desktop.Activate(attach));
    ASSERT_TRUE(desktop.XDoTool({"key", "alt+f"}));
    ASSERT_TRUE(desktop.XDoTool({"type", "--delay", "10", file}));
    desktop.Grab("desktop-request-attach-" + Scale() + ".png");
    // OK by Enter, to the dialog activated again (the welcome screen behind may take the
    // focus back on a busy machine), once more when the first went elsewhere.
    ASSERT_TRUE(desktop.KeyToClose(attach, {"Return"})) << desktop.Error().toStdString();
    ASSERT_TRUE(desktop.Activate(opened));
    desktop.Grab("desktop-request-attached-" + Scale() + ".png");

    // File > New > New Child: the caption names the parent until the child is saved.
    const QString child = desktop.MenuForWindow(opened, "alt+f", {"n", "c"}, "^Child of 1 - Printer on floor 2 jams$");
    ASSERT_FALSE(child.isEmpty()) << desktop.Error().toStdString() << vesk.readAllStandardError().toStdString();
    ASSERT_TRUE(desktop.TypeInto(child, "Order a new tray", 20));
    desktop.Grab("desktop-request-child-" + Scale() + ".png");
    ASSERT_TRUE(desktop.XDoTool({"key", "F2"}));
    ASSERT_FALSE(desktop.WaitForWindow("^Work Request 2$").isEmpty()) << desktop.Error().toStdString();
    desktop.Grab("desktop-request-childsaved-" + Scale() + ".png");
    ASSERT_TRUE(desktop.KeyToClose(child, {"alt+F4"})) << desktop.Error().toStdString();
    CloseWelcomeAndExit(desktop, vesk, main, "desktop-request-stuck.png");

    const QString server = desktop.Home() + "/.local/share/Vesk/Server";
    ASSERT_TRUE(QFileInfo(server + "/Database").isDir());
    BuildSchemaNames();
    // Request 1 saved, its note, its attachment and its end of the relation.
    CheckStoredRequest(server + "/Database", "Printer on floor 2 jams", 4);
    EXPECT_TRUE(Rows(server + "/Database", QStringLiteral("SELECT * FROM %1").arg(tnLogin)).isEmpty())
        << "the logout removed the Login row";
    CheckStoredDetails(server);
}

TEST(RequestEndToEnd, SameRoadInProcess)
{
    TDialogSeam::Reset();
    const QString server = vesktest::newTempDir("inproc") + "/server";
    TProgramHost::CreateEmbeddedServerDirectory(server);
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
    vesktest::KeepPicture(form->grab().toImage(), "inprocess-request-saved-" + Scale() + ".png");
    form->close();
    QApplication::processEvents();
    // The save's change poll told the main window: its list shows the request.
    window->RefreshClick();
    EXPECT_EQ(window->Grid->GetCellText(0, 0).trimmed(), "1");
    EXPECT_EQ(window->Grid->GetCellText(1, 0).trimmed(), "Printer on floor 2 jams");
    vesktest::KeepPicture(window->grab().toImage(), "inprocess-mainwindow-listed-" + Scale() + ".png");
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
    TProgramHost::CreateEmbeddedServerDirectory(server);
    vesktest::InProcessVesk road;
    // The main window first, as in the program: it loads the form layouts, without which the
    // request window shows no fields and its pages sit higher.
    ASSERT_NO_FATAL_FAILURE(road.Start(server));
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

    // Notes: Add, a note typed, F2, all by keyboard from the title as the desktop road goes.
    ASSERT_EQ(QApplication::focusWidget(), form->Log_TITLE) << FocusName().toStdString();
    PressKeys(ToAddNote);
    EXPECT_EQ(form->Notebook->currentWidget(), form->NotesPage);
    ASSERT_EQ(QApplication::focusWidget(), details->Notes->AddCommentButton) << FocusName().toStdString();
    PressKeys({Space});
    ASSERT_EQ(QApplication::focusWidget(), details->Notes->Com_COMMENT) << FocusName().toStdString();
    QTest::keyClicks(details->Notes->Com_COMMENT, "Paper tray 2 is bent");
    vesktest::KeepPicture(form->grab().toImage(), "inprocess-request-note-" + Scale() + ".png");
    QTest::keyClick(details->Notes->Com_COMMENT, Qt::Key_F2);
    EXPECT_EQ(form->TabLog->State(), dsBrowse);
    EXPECT_EQ(details->Notes->Caption, " Notes - 1 ");
    EXPECT_EQ(details->Notes->Comtab->count(), 1);
    EXPECT_TRUE(details->Notes->Comtab->isVisibleTo(form));
    vesktest::KeepPicture(form->grab().toImage(), "inprocess-request-notesaved-" + Scale() + ".png");

    // Attachments: Attach, the file's path typed, "Co&py and link to the file" kept, OK.
    const QString file = vesktest::newFile("report.doc", "the report");
    ASSERT_EQ(QApplication::focusWidget(), details->Notes->Com_COMMENT) << FocusName().toStdString();
    PressKeys(ToAttach);
    EXPECT_EQ(form->Notebook->currentWidget(), form->AttachPage);
    ASSERT_EQ(QApplication::focusWidget(), details->Attachments->AttAdd) << FocusName().toStdString();
    TDialogSeam::QueueDialogHandler([&](QDialog& dialog) {
        auto& attach = static_cast<TAttachDialog&>(dialog);
        QTest::keyClicks(attach.PathEdit, file);
        EXPECT_TRUE(attach.CopyLinkRadio->isChecked());
        attach.OKButton->click();
        return attach.result();
    });
    PressKeys({Space});
    EXPECT_EQ(TDialogSeam::PendingDialogHandlers(), 0);
    EXPECT_EQ(details->Attachments->ListView->count(), 1);
    // The Attachments page counts its files as the Notes page counts its notes.
    EXPECT_EQ(form->Notebook->tabText(form->Notebook->indexOf(form->AttachPage)), " Attachments - 1 ");
    EXPECT_EQ(form->Notebook->tabText(form->Notebook->indexOf(form->NotesPage)), " Notes - 1 ");
    vesktest::KeepPicture(form->grab().toImage(), "inprocess-request-attached-" + Scale() + ".png");

    // A click on Days Open shows the request's dates; Cancel leaves them.
    QString dateCaption;
    TDialogSeam::QueueDialogHandler([&](QDialog& dialog) {
        auto& dates = static_cast<TDateInfoForm&>(dialog);
        dateCaption = dates.windowTitle();
        EXPECT_FALSE(dates.Log_Open_Date->IsReadOnly());
        EXPECT_TRUE(dates.Log_Close_Date->IsReadOnly()) << "no close date yet";
        dates.show();
        vesktest::KeepPicture(dates.grab().toImage(), "inprocess-request-dates-" + Scale() + ".png");
        dates.CancelClick();
        return dates.result();
    });
    QTest::mouseClick(form->Log_Days_Open, Qt::LeftButton);
    EXPECT_EQ(dateCaption, "Date Information");
    EXPECT_EQ(TDialogSeam::PendingDialogHandlers(), 0);

    // File > New > New Child, a title, F2.
    form->Item("NewChild1")->trigger();
    EXPECT_EQ(form->windowTitle(), "Child of 1 - Printer on floor 2 jams");
    vesktest::KeepPicture(form->grab().toImage(), "inprocess-request-child-" + Scale() + ".png");
    EXPECT_EQ(QApplication::focusWidget(), form->Log_TITLE) << FocusName().toStdString();
    QTest::keyClicks(form->Log_TITLE, "Order a new tray");
    QTest::keyClick(form->Log_TITLE, Qt::Key_F2);
    EXPECT_EQ(form->windowTitle(), "Work Request 2");
    form->Notebook->setCurrentWidget(form->RelatedPage);
    EXPECT_EQ(details->Related->Count, 1);
    vesktest::KeepPicture(form->grab().toImage(), "inprocess-request-related-" + Scale() + ".png");

    CheckStoredDetails(server);

    // The request's change history shows its note and its attachment.
    OpenChangeHistory(QStringLiteral("1"), true);
    ASSERT_NE(ChangeInfoForm(), nullptr);
    QTest::qWait(300);
    const QString history = ChangeInfoForm()->HTMLViewer1->toPlainText();
    for (const char* t : {"Note\tPaper tray 2 is bent", "Attachment\t<Added> report.doc (Copied and linked)"})
        EXPECT_TRUE(history.contains(QLatin1String(t))) << t << "\n" << history.toStdString();
    vesktest::KeepPicture(ChangeInfoForm()->grab().toImage(), "inprocess-request-history-" + Scale() + ".png");
    ChangeInfoForm()->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    form->close();
    delete form;
    road.Stop();
    TDialogSeam::Reset();
}

// Another desktop deletes the request shown here; the next edit finds it gone and "Record
// Deleted" is answered. The window then goes to another request with Ctrl+G, text is pasted
// into the Notes page's note memo and Add is pressed: the program stays up and the pasted
// note is stored with that request.
TEST(RequestEndToEnd, NoteAfterARequestDeletedElsewhere)
{
    const QString server = vesktest::newTempDir("deleted") + "/server";
    MakeRequestServer(server, 3, true);
    BuildSchemaNames();
    const QString database = server + "/Database";
    vesktest::Desktop desktop;
    QProcess* vesk = nullptr;
    QString main;
    ASSERT_NO_FATAL_FAILURE(StartAsAdmin(desktop, server, vesk, main));
    auto why = [&] { return desktop.Error().toStdString() + vesk->readAllStandardError().toStdString(); };

    // Request 2 in the request window.
    QString request;
    ASSERT_NO_FATAL_FAILURE(OpenRequestWindow(desktop, main, *vesk, 2, request));

    // The Notes page shown: past the priority and the form's fields to the page tabs, on to
    // Notes.
    const QSize size = desktop.WindowSize(request);
    auto clickTitle = [&] { return desktop.ClickAt(request, size.width() / 2, qRound(Scale().toInt() * 0.66)); };
    auto clickMemo = [&] { return desktop.ClickAt(request, size.width() * 45 / 100, size.height() * 70 / 100); };
    auto clickAdd = [&] { return desktop.ClickAt(request, size.width() * 92 / 100, size.height() * 53 / 100); };
    ASSERT_TRUE(clickTitle());
    ASSERT_TRUE(desktop.Keys(request, {"ctrl+a", "ctrl+c"}));
    ASSERT_TRUE(TypeKeys(desktop, std::vector<TRoadKey>(ToAddNote.begin(), ToAddNote.end() - 5)));
    desktop.Grab("desktop-deleted-notes-" + Scale() + ".png");

    // Another desktop deletes request 2.
    QProcess other;
    other.start(vesktest::helperProgram("app", "requestedit"), QStringList{database, "delete", "2"});
    ASSERT_TRUE(other.waitForFinished(60000));
    ASSERT_EQ(other.exitCode(), 0) << other.readAllStandardError().toStdString();

    // An edit here finds it gone.
    ASSERT_TRUE(clickTitle());
    const QString deleted = desktop.KeyForWindow(request, {"x"}, "^Record Deleted$", vesk->processId());
    ASSERT_FALSE(deleted.isEmpty()) << why() << desktop.Grab("desktop-deleted-nobox-" + Scale() + ".png").toStdString();
    desktop.Grab("desktop-deleted-box-" + Scale() + ".png");
    ASSERT_TRUE(desktop.KeyToClose(deleted, {"Return"})) << why();
    desktop.Grab("desktop-deleted-left-" + Scale() + ".png");

    // Ctrl+G to request 3, a click in the note memo, Ctrl+V, Add.
    ASSERT_TRUE(desktop.Keys(request, {"ctrl+g"}));
    ASSERT_TRUE(desktop.XDoTool({"type", "--delay", "20", "3"}));
    ASSERT_TRUE(desktop.XDoTool({"key", "Return"}));
    ASSERT_TRUE(WaitForTitle(desktop, request, "Work Request 3")) << why();
    ASSERT_TRUE(clickMemo());
    desktop.Grab("desktop-deleted-memo-" + Scale() + ".png");
    ASSERT_TRUE(desktop.Keys(request, {"ctrl+v"}));
    desktop.Grab("desktop-deleted-pasted-" + Scale() + ".png");
    ASSERT_TRUE(clickAdd());
    QTest::qWait(1000);
    desktop.Grab("desktop-deleted-added-" + Scale() + ".png");
    ASSERT_EQ(vesk->state(), QProcess::Running) << why();

    // The first note's tab, below the memo at its left, while the added note is still empty:
    // the empty note goes as it is posted and the tabs are laid out again under the click.
    auto clickFirstNote = [&] { return desktop.ClickAt(request, size.width() * 55 / 1000, size.height() * 86 / 100); };
    ASSERT_TRUE(clickFirstNote());
    QTest::qWait(1000);
    desktop.Grab("desktop-deleted-firstnote-" + Scale() + ".png");
    ASSERT_EQ(vesk->state(), QProcess::Running) << why();

    // Once more with a note written: Add, a line typed, the first note's tab, Save (F2).
    ASSERT_TRUE(clickAdd());
    QTest::qWait(500);
    ASSERT_TRUE(desktop.TypeInto(request, "hello there"));
    ASSERT_TRUE(clickFirstNote());
    QTest::qWait(1000);
    desktop.Grab("desktop-deleted-written-" + Scale() + ".png");
    ASSERT_EQ(vesk->state(), QProcess::Running) << why();
    ASSERT_NO_FATAL_FAILURE(SaveWithQuickAdds(desktop, request, *vesk));
    ASSERT_TRUE(WaitForTitle(desktop, request, "Work Request 3")) << why();

    // Both notes are request 3's once the save is kept; neither is empty.
    const QString notesSql = QStringLiteral("SELECT %1, %2 FROM %3 ORDER BY %4 DESC")
                                 .arg(fn_ID, fn_Comments, tnLogCmt, fn_Comment_ID);
    QList<QVariantList> notes;
    QElapsedTimer clock;
    clock.start();
    while ((notes = Rows(database, notesSql)).size() < 2 && clock.elapsed() < 20000)
        QTest::qWait(200);
    desktop.Grab("desktop-deleted-saved-" + Scale() + ".png");
    ASSERT_EQ(vesk->state(), QProcess::Running) << why();
    ASSERT_EQ(notes.size(), 2) << why();
    EXPECT_EQ(notes[0][0].toInt(), 3);
    EXPECT_EQ(notes[1][0].toInt(), 3);
    EXPECT_FALSE(notes[0][1].toString().trimmed().isEmpty());
    EXPECT_EQ(notes[1][1].toString(), "hello there");
}

// Another desktop deletes the request shown here while its Notes page is up; the program's
// own poll finds it gone and moves the window to the next request. The move is told
// ("Record Deleted"), and what is typed on, Add and F2 put no note on the request moved to.
TEST(RequestEndToEnd, NoteTypedOnAfterThePollFoundTheRequestDeleted)
{
    const QString server = vesktest::newTempDir("deletedpoll") + "/server";
    MakeRequestServer(server, 3, true);
    BuildSchemaNames();
    const QString database = server + "/Database";
    vesktest::Desktop desktop;
    QProcess* vesk = nullptr;
    QString main;
    ASSERT_NO_FATAL_FAILURE(StartAsAdmin(desktop, server, vesk, main));
    auto why = [&] { return desktop.Error().toStdString() + vesk->readAllStandardError().toStdString(); };

    // Request 2 on its Notes page, the note memo clicked.
    QString request;
    ASSERT_NO_FATAL_FAILURE(OpenRequestWindow(desktop, main, *vesk, 2, request));
    const QSize size = desktop.WindowSize(request);
    ASSERT_TRUE(desktop.ClickAt(request, size.width() / 2, qRound(Scale().toInt() * 0.66)));
    ASSERT_TRUE(TypeKeys(desktop, std::vector<TRoadKey>(ToAddNote.begin(), ToAddNote.end() - 5)));
    ASSERT_TRUE(desktop.ClickAt(request, size.width() * 45 / 100, size.height() * 70 / 100));

    // Another desktop deletes request 2; within its 15 s the poll moves the window on.
    QProcess other;
    other.start(vesktest::helperProgram("app", "requestedit"), QStringList{database, "remove", "2"});
    ASSERT_TRUE(other.waitForFinished(60000));
    ASSERT_EQ(other.exitCode(), 0) << other.readAllStandardError().toStdString();
    ASSERT_TRUE(WaitForTitle(desktop, request, "Work Request 3", 45000)) << why();
    ASSERT_TRUE(desktop.XDoTool({"type", "--delay", "20", "typedon"}));
    desktop.Grab("desktop-deletedpoll-moved-" + Scale() + ".png");
    const QString told = desktop.WaitForWindowOf(vesk->processId(), "^Record Deleted$", 5000);
    EXPECT_FALSE(told.isEmpty()) << "the window moved off the deleted request without a word";
    if (!told.isEmpty()) {
        ASSERT_TRUE(desktop.KeyToClose(told, {"Return"})) << why();
    }
    desktop.Grab("desktop-deletedpoll-told-" + Scale() + ".png");

    // Add, then F2.
    ASSERT_TRUE(desktop.ClickAt(request, size.width() * 92 / 100, size.height() * 53 / 100));
    QTest::qWait(500);
    ASSERT_NO_FATAL_FAILURE(SaveWithQuickAdds(desktop, request, *vesk));
    ASSERT_TRUE(WaitForTitle(desktop, request, "Work Request 3")) << why();
    desktop.Grab("desktop-deletedpoll-saved-" + Scale() + ".png");
    ASSERT_EQ(vesk->state(), QProcess::Running) << why();
    const auto typed = Rows(database, QStringLiteral("SELECT %1, %2 FROM %3 WHERE %2 LIKE '%typedon%'")
                                          .arg(fn_ID, fn_Comments, tnLogCmt));
    EXPECT_TRUE(typed.isEmpty()) << "the note typed on went to request " << typed.value(0).value(0).toInt();
    EXPECT_TRUE(Rows(database, QStringLiteral("SELECT %1 FROM %2 WHERE %1 = 2").arg(fn_ID, tnLog)).isEmpty());
}
