// The memo viewer on a real table: the caller's control and the viewer edit one field of
// one record as one pending edit, Save posts it, a read-only control gives a read-only
// viewer, and the caption follows its handler and caption field.
#include "app/detail/viewmemoform.h"

#include "controls/buttons/speedbtn.h"
#include "controls/data/veskdbmemo.h"
#include "controls/data/zorvdbrichedit.h"
#include "controls/shell/runtimemenus.h"
#include "controls/window/popuptextmenu.h"
#include "controls/window/windowhooks.h"
#include "data/schema/newserverdir.h"
#include "data/schema/schemanames.h"
#include "platform/db/datasource.h"
#include "platform/db/field.h"
#include "platform/db/table.h"
#include "platform/ui/dialogseam.h"
#include "platform/ui/msgdlgtypes.h"

#include "menutree.h"
#include "pictures.h"
#include "testenv.h"
#include "interfacescope.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QMenu>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Opens the memo viewer on the description field of a one-record table and checks that it shares
// the record with the caller's own memo control. The table, the data source and the memo form a
// chain, and ShowMemoViewer takes the field and the read-only state from the memo, so the memo is
// set up before each call. Typing in the viewer puts the table into edit state; SaveButtonClick
// posts that edit and log.Cancel drops it. The later tests install the shared menus before the
// viewer opens and compare its menus, pop-up and buttons.
class MemoViewerTest : public ::testing::Test
{
protected:
    // No login or host is needed, since the viewer works on any bound table. The record is posted
    // before the memo is bound, so each test starts in dsBrowse on request 41.
    void SetUp() override
    {
        const QString database = CreateNewServerDirectory(vesktest::newTempDir(QStringLiteral("server")));
        log.SetDatabaseName(database);
        log.SetTableName(tnLog);
        log.Open();
        log.Append();
        log.FieldByName(fn_ID)->SetAsInteger(41);
        log.FieldByName(fn_Title)->SetAsString(QStringLiteral("Printer"));
        log.FieldByName(fnDescription_)->SetAsString(QStringLiteral("Paper jam"));
        log.Post();
        source.SetDataSet(&log);
        memo.SetDataSource(&source);
        memo.SetDataField(fnDescription_);
    }
    // Runs before the members are destroyed, so the viewer goes while the table, source and memo
    // it works on still exist. If no viewer was opened the pointer is null and nothing happens.
    void TearDown() override { delete viewer; }
    // Events are processed first, so that pending layout and painting are done before the window
    // is grabbed.
    void Picture(const QString& name)
    {
        QApplication::processEvents();
        const QString scale = qEnvironmentVariableIsSet("QT_SCALE_FACTOR") ? "150" : "100";
        vesktest::KeepPicture(viewer->grab().toImage(), name + "-" + scale + ".png");
    }

    // The order of these members matters: they are destroyed in reverse, so the memo goes before
    // its source and the source before the table it points at.
    TTable log;
    TDataSource source;
    TVeskDBMemo memo;
    // ShowMemoViewer fills this pointer in. While it points at a window, another call binds that
    // same window again; after a delete it turns null and the next call makes a new one.
    QPointer<TViewMemoForm> viewer;
};

} // namespace

// The table's state shows whose turn it is: dsBrowse means nothing is pending, dsEdit means that
// both controls stand on one unsaved edit.
TEST_F(MemoViewerTest, TwoEditorsShareOneEditAndSavePostsIt)
{
    // The third argument is the caption field. Its value, 41, is put behind the display label of
    // the edited field.
    ShowMemoViewer(viewer, &memo, log.FieldByName(fn_ID));
    ASSERT_TRUE(viewer);
    EXPECT_EQ(viewer->windowTitle(), log.FieldByName(fnDescription_)->DisplayLabel() + QStringLiteral(" 41"));
    EXPECT_EQ(viewer->memoText->toPlainText(), QStringLiteral("Paper jam"));
    EXPECT_TRUE(viewer->SaveButton->isEnabled());
    // Saving without a change does nothing.
    viewer->SaveButtonClick();
    EXPECT_EQ(log.State(), dsBrowse);

    viewer->memoText->setFocus();
    // The cursor goes to the end so that the typed text follows the old one: "Paper jam" and " in
    // tray 2" give "Paper jam in tray 2".
    viewer->memoText->moveCursor(QTextCursor::End);
    QTest::keyClicks(viewer->memoText, QStringLiteral(" in tray 2"));
    EXPECT_EQ(log.State(), dsEdit);
    // Brings the text typed so far into the record without posting it, so that the caller's memo
    // can be compared while the edit is still pending.
    log.UpdateRecord();
    EXPECT_EQ(memo.toPlainText(), QStringLiteral("Paper jam in tray 2"));
    Picture(QStringLiteral("memoview-editable"));
    viewer->SaveButtonClick();
    EXPECT_EQ(log.State(), dsBrowse);
    // A second table opened after the save reads the stored row, so the check does not depend on
    // what log still holds in memory.
    TTable check;
    check.SetDatabaseName(log.DatabaseName());
    check.SetTableName(tnLog);
    check.Open();
    EXPECT_TRUE(check.FieldByName(fnDescription_)->AsString().contains(QStringLiteral("Paper jam in tray 2")));

    // The same reference binds the same window again; a handler names it.
    TViewMemoForm* first = viewer;
    // No caption field this time, so the ID is no longer part of the caption.
    ShowMemoViewer(viewer, &memo, nullptr);
    EXPECT_EQ(viewer.data(), first);
    // Setting a handler renews the title at once; the window need not be opened again.
    viewer->SetCaptionHandler([](TViewMemoForm*, QString& Text) { Text = QStringLiteral("Usage Notes"); });
    EXPECT_EQ(viewer->windowTitle(), QStringLiteral("Usage Notes"));
    // The handler is given the default caption and may leave it alone. The title is then the
    // field's label without 41, as the last call passed no caption field.
    viewer->SetCaptionHandler([](TViewMemoForm*, QString&) {});
    EXPECT_EQ(viewer->windowTitle(), log.FieldByName(fnDescription_)->DisplayLabel());
    // The section name ends in the field name, so viewers on different fields keep their layouts
    // apart.
    EXPECT_EQ(viewer->LayoutSection, QStringLiteral("MemoView.") + fnDescription_);
}

// The viewer takes over the state of the control it is opened from, so SetReadOnly comes before
// ShowMemoViewer. Copy stays available because it changes nothing.
TEST_F(MemoViewerTest, AReadOnlyControlGivesAReadOnlyViewer)
{
    memo.SetReadOnly(true);
    ShowMemoViewer(viewer, &memo, nullptr);
    ASSERT_TRUE(viewer);
    EXPECT_TRUE(viewer->ReadOnly());
    EXPECT_FALSE(viewer->CutButton->isEnabled());
    EXPECT_FALSE(viewer->PasteButton->isEnabled());
    EXPECT_FALSE(viewer->SaveButton->isEnabled());
    EXPECT_TRUE(viewer->CopyButton->isEnabled());
    // The memo takes the button colour as its background, which tells the user that it cannot be
    // edited.
    EXPECT_EQ(viewer->memoText->palette().color(QPalette::Base), QApplication::palette().color(QPalette::Button));
    // The key is sent although the memo is read-only; the table must not go into edit state
    // because of it.
    QTest::keyClicks(viewer->memoText, QStringLiteral("x"));
    EXPECT_EQ(log.State(), dsBrowse);
    Picture(QStringLiteral("memoview-readonly"));
}

// The viewer is a data window like the others: its Window menu lists the open windows,
// its Help menu is the program's, its Edit items and Cut, Copy and Paste buttons run the
// shared edit commands once, and a right click on the memo shows the shared pop-up, whose
// Delete asks "Delete Text?".
TEST_F(MemoViewerTest, CommonWindowSetUpMenusAndPopup)
{
    // Empties the message list, so that the count after Delete covers that one question only.
    TDialogSeam::Reset();
    // The menus every data window gets, as the start-up installs them.
    vesktest::InterfaceScope<ICommonMenus> menus{CommonMenus, SetCommonMenus, nullptr};
    // Comes before ShowMemoViewer, so that the shared menus are in place when the viewer sets
    // itself up.
    InstallCommonMenus();
    ShowMemoViewer(viewer, &memo, log.FieldByName(fn_ID));
    ASSERT_TRUE(viewer);
    QApplication::setActiveWindow(viewer);
    // Gives null both for a missing item and for one without a submenu, so one assertion covers
    // the two.
    auto menuOf = [this](const char* Name) {
        QAction* item = viewer->findChild<QAction*>(QLatin1String(Name));
        return item ? item->menu() : nullptr;
    };
    QMenu* windows = menuOf("Window");
    ASSERT_NE(windows, nullptr);
    // The list of open windows is filled in when the menu is about to show. The menu is not opened
    // here, so the signal is sent by hand before the items are read.
    emit windows->aboutToShow();
    QStringList listed;
    for (QAction* a : windows->actions())
        listed << a->text();
    EXPECT_TRUE(listed.contains(viewer->windowTitle())) << listed.join(", ").toStdString();
    EXPECT_TRUE(listed.contains("&Minimize All"));
    QMenu* help = menuOf("Help1");
    ASSERT_NE(help, nullptr);
    QStringList helpItems;
    for (QAction* a : help->actions())
        helpItems << a->text();
    EXPECT_TRUE(helpItems.contains("&About...")) << helpItems.join(", ").toStdString();
    EXPECT_TRUE(helpItems.contains("System &Information..."));

    viewer->memoText->setFocus();
    // The whole text is selected, so Cut must empty the memo and put all of "Paper jam" on the
    // clipboard.
    viewer->memoText->selectAll();
    viewer->CutButton->click();
    EXPECT_EQ(QApplication::clipboard()->text(), "Paper jam");
    EXPECT_TRUE(viewer->memoText->toPlainText().isEmpty());
    // This shows that the command runs once per click: a second paste would give "Paper jamPaper
    // jam".
    viewer->PasteButton->click();
    EXPECT_EQ(viewer->memoText->toPlainText(), "Paper jam");

    // A scrolling text control gets its mouse events through its viewport, so the right click is
    // sent there, with its position both in the widget and on the screen.
    QWidget* target = viewer->memoText->viewport();
    QContextMenuEvent click(QContextMenuEvent::Mouse, target->rect().center(), target->mapToGlobal(target->rect().center()));
    QApplication::sendEvent(target, &click);
    // The cast gives null when no pop-up is open or when it is a menu of another class.
    auto* popup = qobject_cast<MyPopUpTextMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(popup, nullptr);
    vesktest::KeepPicture(vesktest::GrabWithPopup(viewer, popup, 0),
                          QStringLiteral("memoview-popup-%1.png")
                              .arg(qEnvironmentVariableIsSet("QT_SCALE_FACTOR") ? "150" : "100"));
    popup->hide();
    // Queued before DeleteClick, which asks its question and waits for the answer within the call.
    // With No, the text must stay as it was.
    TDialogSeam::QueueMessageAnswer(mrNo);
    popup->DeleteClick();
    ASSERT_EQ(TDialogSeam::ShownMessages().size(), 1);
    EXPECT_EQ(TDialogSeam::ShownMessages().at(0).Text, "Delete Text?");
    EXPECT_EQ(viewer->memoText->toPlainText(), "Paper jam");
    // Cut and Paste left an edit pending; it is dropped before tear-down deletes the viewer.
    log.Cancel();
    TDialogSeam::Reset();
}

// The viewer's menus, hints and tool buttons, with the menus every data window shares, on
// a memo that may be edited and on a read-only one.
TEST_F(MemoViewerTest, MenusAndToolButtonsStayAsTheyWere)
{
    vesktest::InterfaceScope<ICommonMenus> menus{CommonMenus, SetCommonMenus, nullptr};
    InstallCommonMenus();
    ShowMemoViewer(viewer, &memo, log.FieldByName(fn_ID));
    ASSERT_TRUE(viewer);
    EXPECT_EQ(vesktest::SharedItemAccelerators(viewer), QStringList());
    // The picture is taken only if the menu could be shown. The menu is hidden again before the
    // tree is read.
    if (QMenu* format = vesktest::ShowBarMenu(viewer, QStringLiteral("F&ormat"))) {
        vesktest::KeepPicture(vesktest::GrabWithPopup(viewer, format, 0), "memoviewer-format-menu.png");
        format->hide();
    }
    // One line for each entry: its menu, its text, its object name, its shortcut, then on or off,
    // followed by the check mark, tip and help number where there are any. For example
    // "File1|&Save|Save1|F2|on" is the Save item of the File menu. A "-" is a separator, and a tip
    // may contain a "|" of its own between its short and long text. The comparison is exact, so a
    // change to a text, shortcut or order has to be made in both dumps.
    EXPECT_EQ(vesktest::MenuTree(viewer, true).join(QLatin1Char('\n')), QStringLiteral(R"dump(bar|&File|File1
File1|&Save|Save1|F2|on|tip:Save|Saves changes to this record
File1|&Print|Print1||on|tip:Print|Prints the memo text
File1|&Close|ExitItem|Alt+F4|on|tip:Close the memo viewer.
bar|&Edit|Edit1
Edit1|&Undo|Undo1|Ctrl+Z|on|tip:Undo|Undo last edit
Edit1|Cu&t|Cut1|Ctrl+X|on|tip:Cut|Cuts the selection and puts it on the Clipboard
Edit1|&Copy|Copy1|Ctrl+C|on|tip:Copy|Copies the selection and puts it on the Clipboard
Edit1|&Paste|Paste1|Ctrl+V|on|tip:Paste|Inserts the contents of the Clipboard
Edit1|Select A&ll|SelectAll1|Ctrl+A|on|tip:Selects all text
bar|&View|View1
View1|&Toolbar|ToolBar1||on|checked|tip:Shows or hides the toolbar
bar|F&ormat|Format1
Format1|&Font...|Font1||on
Format1|&Bold Font|BoldFont1||on
bar|&Window|Window
Window|-
Window|&Minimize All|MinimizeAll1||on|tip:Minimizes all windows|help:160
bar|&Help|Help1
Help1|Zorvane Vesk Help &Contents...|HelpContents1||off|tip:Shows Help Contents|help:441
Help1|&Search for Help on...|HelpSearch1||off|tip:Seaches help for a keyword|help:445
Help1|-
Help1|W&elcome Screen...|WelcomeScreen1||off|tip:Opens the Welcome Screen|help:810
Help1|Zorvane Vesk &ReadMe...|ReadMe1||off|tip:Shows the ReadMe file|help:4
Help1|-
Help1|System &Information...|SystemInfo1||off|tip:Displays program information|help:41
Help1|-
Help1|Zorvane &Web Page...|WebPage1||on|tip:Opens the Zorvane web page with your browser|help:503
Help1|&About...|About1||off|tip:Displays program information|help:506
MyPopupTextMenu|Undo|UndoMenuItem||on|tip:Undo|Undo last edit|help:179
MyPopupTextMenu|-
MyPopupTextMenu|Cut|CutMenuItem||on|tip:Cut|Cuts the selection and puts it on the Clipboard|help:27
MyPopupTextMenu|Copy|CopyMenuItem||on|tip:Copy|Copies the selection and puts it on the Clipboard|help:263
MyPopupTextMenu|Paste|PasteMenuItem||on|tip:Paste|Inserts the contents of the Clipboard|help:308
MyPopupTextMenu|Delete|deleteMenuItem||on|tip:Erases text|help:444
MyPopupTextMenu|Select All|SelectMenuItem||on|tip:Selects all text|help:442
MyPopupTextMenu|-
MyPopupTextMenu|Copy To File...|saveMenuItem||on|tip:Copies all text to a file|help:361
MyPopupTextMenu|Paste From File...|loadMenuItem||on|tip:Pastes the text from a file|help:296
MyPopupTextMenu|-
MyPopupTextMenu|Usage Notes...|NotesMenuItem||on|tip:Shows Usage Notes|help:192
MyPopupTextMenu|Rules Setup...|RulesMenuItem||on|tip:Set Up Field Rules|Modifies the database field attributes and permissions|help:131
MyPopupTextMenu|Table|FieldMenuItem||on|tip:Set Up Table|Set the values in a Lookup Table|help:122
button|CutButton|on|tip:Cut
button|CopyButton|on|tip:Copy
button|PasteButton|on|tip:Paste
button|SaveButton|on|tip:Save
button|PrintButton|on|tip:Print)dump")) << "editable";
    // Deleting the window turns the pointer null, so the next call builds a new viewer instead of
    // binding the old one again.
    delete viewer;
    // Leaves the table without a pending edit before the memo is switched to read-only.
    log.Cancel();
    memo.SetReadOnly(true);
    ShowMemoViewer(viewer, &memo, nullptr);
    ASSERT_TRUE(viewer);
    // Differs from the editable dump in three lines only: the Cut, Paste and Save buttons are off.
    // The menu items of the same commands, and those of the pop-up, stay on.
    EXPECT_EQ(vesktest::MenuTree(viewer, true).join(QLatin1Char('\n')), QStringLiteral(R"dump(bar|&File|File1
File1|&Save|Save1|F2|on|tip:Save|Saves changes to this record
File1|&Print|Print1||on|tip:Print|Prints the memo text
File1|&Close|ExitItem|Alt+F4|on|tip:Close the memo viewer.
bar|&Edit|Edit1
Edit1|&Undo|Undo1|Ctrl+Z|on|tip:Undo|Undo last edit
Edit1|Cu&t|Cut1|Ctrl+X|on|tip:Cut|Cuts the selection and puts it on the Clipboard
Edit1|&Copy|Copy1|Ctrl+C|on|tip:Copy|Copies the selection and puts it on the Clipboard
Edit1|&Paste|Paste1|Ctrl+V|on|tip:Paste|Inserts the contents of the Clipboard
Edit1|Select A&ll|SelectAll1|Ctrl+A|on|tip:Selects all text
bar|&View|View1
View1|&Toolbar|ToolBar1||on|checked|tip:Shows or hides the toolbar
bar|F&ormat|Format1
Format1|&Font...|Font1||on
Format1|&Bold Font|BoldFont1||on
bar|&Window|Window
Window|-
Window|&Minimize All|MinimizeAll1||on|tip:Minimizes all windows|help:160
bar|&Help|Help1
Help1|Zorvane Vesk Help &Contents...|HelpContents1||off|tip:Shows Help Contents|help:441
Help1|&Search for Help on...|HelpSearch1||off|tip:Seaches help for a keyword|help:445
Help1|-
Help1|W&elcome Screen...|WelcomeScreen1||off|tip:Opens the Welcome Screen|help:810
Help1|Zorvane Vesk &ReadMe...|ReadMe1||off|tip:Shows the ReadMe file|help:4
Help1|-
Help1|System &Information...|SystemInfo1||off|tip:Displays program information|help:41
Help1|-
Help1|Zorvane &Web Page...|WebPage1||on|tip:Opens the Zorvane web page with your browser|help:503
Help1|&About...|About1||off|tip:Displays program information|help:506
MyPopupTextMenu|Undo|UndoMenuItem||on|tip:Undo|Undo last edit|help:179
MyPopupTextMenu|-
MyPopupTextMenu|Cut|CutMenuItem||on|tip:Cut|Cuts the selection and puts it on the Clipboard|help:27
MyPopupTextMenu|Copy|CopyMenuItem||on|tip:Copy|Copies the selection and puts it on the Clipboard|help:263
MyPopupTextMenu|Paste|PasteMenuItem||on|tip:Paste|Inserts the contents of the Clipboard|help:308
MyPopupTextMenu|Delete|deleteMenuItem||on|tip:Erases text|help:444
MyPopupTextMenu|Select All|SelectMenuItem||on|tip:Selects all text|help:442
MyPopupTextMenu|-
MyPopupTextMenu|Copy To File...|saveMenuItem||on|tip:Copies all text to a file|help:361
MyPopupTextMenu|Paste From File...|loadMenuItem||on|tip:Pastes the text from a file|help:296
MyPopupTextMenu|-
MyPopupTextMenu|Usage Notes...|NotesMenuItem||on|tip:Shows Usage Notes|help:192
MyPopupTextMenu|Rules Setup...|RulesMenuItem||on|tip:Set Up Field Rules|Modifies the database field attributes and permissions|help:131
MyPopupTextMenu|Table|FieldMenuItem||on|tip:Set Up Table|Set the values in a Lookup Table|help:122
button|CutButton|off|tip:Cut
button|CopyButton|on|tip:Copy
button|PasteButton|off|tip:Paste
button|SaveButton|off|tip:Save
button|PrintButton|on|tip:Print)dump")) << "read-only";
}
