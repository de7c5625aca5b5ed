// The request window's memo pages under the field rules (a required memo left empty on a
// page not shown, the Resolution caption), its shared edit pop-up on fields, memos and the
// note, and the commands that act on the focused lookup combo (Table Properties, the info
// button) or follow their menu items (Discuss, Flag), on real server directories.
#include "tests/app/request/requestwindowfixture.h"
#include "admin/rulesform.h"
#include "app/request/notespage.h"
#include "app/request/probform.h"
#include "app/startup/loginform.h"
#include "app/startup/programhost.h"
#include "services/workdata.h"

#include "controls/buttons/speedbtn.h"
#include "controls/data/veskcomboedit.h"
#include "controls/data/veskdbedit.h"
#include "controls/data/veskdbmemo.h"
#include "controls/data/vesktabsheets.h"
#include "controls/data/zorvformpanel.h"
#include "controls/grid/stringgrid.h"
#include "controls/window/notesform.h"
#include "controls/window/popuptextmenu.h"
#include "data/filter/filtertable.h"
#include "data/schema/schemanames.h"
#include "data/shell/appglobals.h"
#include "data/shell/shellservices.h"
#include "platform/core/registry.h"
#include "platform/db/database.h"
#include "platform/db/field.h"
#include "platform/db/query.h"
#include "platform/db/table.h"
#include "platform/ui/dialogseam.h"
#include "services/formdefs.h"

#include "peoplerows.h"
#include "menutree.h"
#include "pictures.h"
#include "prioritycodes.h"
#include "testenv.h"
#include "testwindows.h"
#include "valuescope.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>
#include <memory>

namespace {

// Each test seeds its rows straight into the server directory, logs in, and only then opens the
// window, so login and window find the data already stored. From there it drives the window with
// key clicks, context menu events and triggered actions. Results are read back from the widgets,
// from the messages that TDialogSeam recorded in place of real dialogs, or from the tables with a
// fresh query. The helpers here cover those two ends, writing and counting rows, and the right
// click and menu reading in between; screenshots are kept on the way and take no part in the
// checks.
class RequestPagesTest : public vesktest::RequestWindowFixture
{
protected:
    // The statement runs on the database object that the table reaches through its database name;
    // the table itself is not opened. The SQL may therefore address another table, as the note
    // test does with the comments table.
    void Execute(const QString& Sql, const QVariantList& Values = {})
    {
        TTable log;
        log.SetDatabaseName(Database());
        log.SetTableName(tnLog);
        log.Database()->Execute(Sql, Values);
    }
    // Count requests titled "Request n", each "Open", a status the Status table holds.
    void AddRequests(int Count)
    {
        AddMissingTestStatuses(Database(), {{"Open", 0}});
        // The qualifier is needed: this one-argument overload hides the base method of the same
        // name, so an unqualified call with two arguments would not compile.
        RequestWindowFixture::AddRequests(Count, QStringLiteral("Open"));
    }
    // Stores one rule row for the request table. Its caller does this before Login and Open, so
    // the window is built with the rule in place.
    void AddRule(const QString& Field, int Required)
    {
        TTable rules;
        rules.SetDatabaseName(Database());
        rules.SetTableName(tnRules);
        rules.Open();
        rules.Append();
        rules.FieldByName(rkTableName)->SetAsString(QStringLiteral("LOG"));
        // The field name is stored in upper case whatever the case of the constant passed in. The
        // test then finds the rule with the constant as it stands, and the lookup test compares
        // the rules window's field without regard to case for the same reason.
        rules.FieldByName(rkFieldName)->SetAsString(Field.toUpper());
        rules.FieldByName(rkRequired)->SetAsInteger(Required);
        rules.Post();
    }
    // Returns the first column of the first row as a number. It is meant for SELECT COUNT(*),
    // which yields one row even when nothing matches, so an empty table gives 0. The query is
    // opened anew on each call and so reads what the table holds at that moment.
    int Count(const QString& Sql)
    {
        TQuery q;
        q.SetDatabaseName(Database());
        q.SQL() = QStringList{Sql};
        q.Open();
        return q.Fields(0)->AsInteger();
    }
    void Picture(QWidget* window, QMenu* popup, const QString& name)
    {
        // Pending layout and paint events run first, or the picture would show the state before
        // the last step. A pop-up is a window of its own, which grabbing the request window alone
        // would leave out, hence the separate call. The scale in the file name keeps runs at
        // different scales from overwriting one another.
        QApplication::processEvents();
        const QImage image = popup ? vesktest::GrabWithPopup(window, popup, 0) : window->grab().toImage();
        vesktest::KeepPicture(image, "probform-" + name + "-" + Scale() + ".png");
    }
    // A right click in the control, as the mouse gives it; the menu that opened.
    static QMenu* RightClick(QWidget* Control)
    {
        // A context menu event that is sent directly does not move the focus as a real mouse press
        // would. The pop-up and the Table Properties items depend on the focused control, so the
        // focus is given here and settled before the click.
        Control->setFocus(Qt::MouseFocusReason);
        QApplication::processEvents();
        // In a scroll area, such as a memo, the mouse lands on the viewport and not on the frame
        // around it, so the event goes there. Other controls take it themselves.
        auto* area = qobject_cast<QAbstractScrollArea*>(Control);
        QWidget* target = area ? area->viewport() : Control;
        const QPoint at = target->rect().center();
        QContextMenuEvent click(QContextMenuEvent::Mouse, at, target->mapToGlobal(at));
        // The call returns when the handler has ended. The menu must therefore be opened without
        // waiting for a choice, or the lines below would not run until it had closed.
        QApplication::sendEvent(target, &click);
        QApplication::processEvents();
        // Null when no pop-up opened or when the open one is not a menu; callers have to check
        // before using the result.
        return qobject_cast<QMenu*>(QApplication::activePopupWidget());
    }
    // The captions in menu order, so comparing with a list checks order as well as content. Hidden
    // items and separators are left out, while disabled items are kept, so the result says nothing
    // about whether an item can be chosen.
    static QStringList Shown(QMenu* Menu)
    {
        QStringList items;
        for (QAction* a : Menu->actions())
            if (a->isVisible() && !a->isSeparator())
                items << a->text();
        return items;
    }
    // Gives -1 when the page is not in the notebook. Qt then returns an empty tab text, so a check
    // for a leading mark fails instead of crashing.
    static int TabIndex(TProbForm* Form, QWidget* Page) { return Form->Notebook->indexOf(Page); }
};

} // namespace

// A required Resolution left empty on a page that is not shown: the save is refused, the
// Resolution page comes to the front with its memo focused, and its caption carries the
// mark in maroon while the request is edited.
TEST_F(RequestPagesTest, RequiredMemoOnAHiddenPageComesToTheFront)
{
    AddRule(fnResolution_, 1);
    ASSERT_TRUE(Login());
    // The number -1 asks for a new request, which is why the dataset is expected in the insert
    // state after the refused save.
    TProbForm* form = Open("-1");
    ASSERT_NE(form, nullptr);
    TVeskTabSheet* resolution = form->ResolutionSheet;
    ASSERT_NE(resolution, nullptr);
    // Without this starting point the later check that the page came to the front would prove
    // nothing.
    EXPECT_NE(form->Notebook->currentWidget(), static_cast<QWidget*>(resolution));
    // The rules reach the page through its memo.
    ASSERT_TRUE(form->Rules->FindRule(fnResolution_));
    // The rule holds its page through the link type, not as a tab sheet. The cast brings both
    // sides to one pointer type and adjusts the address if that base does not lie at the start of
    // the object.
    EXPECT_EQ(form->Rules->FindRule(fnResolution_)->TabSheet, static_cast<TRulePageLink*>(resolution));
    EXPECT_TRUE(resolution->Required);
    // The mark is a leading asterisk in the tab's own text, so it has to be looked for there and
    // not in a separate label.
    EXPECT_TRUE(form->Notebook->tabText(TabIndex(form, resolution)).startsWith('*'));
    EXPECT_EQ(form->Notebook->tabBar()->tabTextColor(TabIndex(form, resolution)), QColor(0x80, 0, 0));

    form->Log_TITLE->setFocus();
    // With the title filled in, the resolution is what remains to be missing, and exactly one
    // message is expected. F2 is the shortcut of the Save item, so the save takes the path of a
    // user at the keyboard.
    QTest::keyClicks(form->Log_TITLE, "Scanner offline");
    QTest::keyClick(form->Log_TITLE, Qt::Key_F2);
    EXPECT_EQ(Captions(), QStringList{"Required Field"});
    EXPECT_EQ(TDialogSeam::ShownMessages().value(0).Text, "The 'Resolution' field is required.");
    // The refused save must leave the insert open. Had it been cancelled or posted, the typed
    // title would be lost or the second save below would have nothing to complete.
    EXPECT_EQ(form->TabLog->State(), dsInsert);
    EXPECT_EQ(form->Notebook->currentWidget(), static_cast<QWidget*>(resolution));
    EXPECT_EQ(resolution->Tag(), 1);
    EXPECT_EQ(QApplication::focusWidget(), static_cast<QWidget*>(resolution->Memo()));
    Picture(form, nullptr, "required-memo-missing");

    // The text goes into the memo that the refusal brought forward. The save is then given from
    // that memo, so it also has to take over text still being edited in the focused control.
    QTest::keyClicks(resolution->Memo(), "Restarted the scanner service");
    // Drops the message of the refused save. Otherwise it would still be among the captions, and
    // the check that the second save shows none would fail.
    TDialogSeam::Reset();
    QTest::keyClick(resolution->Memo(), Qt::Key_F2);
    EXPECT_TRUE(Captions().isEmpty()) << Captions().join(", ").toStdString();
    EXPECT_EQ(form->TabLog->State(), dsBrowse);
    // Reading the row back through a query of its own shows that the text reached the table and
    // not just the window's edit buffer. A count of 1 also rules out a second row from the first
    // attempt.
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2 = 'Restarted the scanner service'")
                        .arg(tnLog, fnResolution_)),
              1);
    // Outside editing the next mark pass takes the mark and its colour away.
    form->Rules->MarkRequiredLabels(form->TabLog);
    EXPECT_FALSE(resolution->Required);
    EXPECT_FALSE(form->Notebook->tabText(TabIndex(form, resolution)).startsWith('*'));
    // An invalid colour is how the tab bar reports that none was set. The tab is then drawn in the
    // colour of its palette, so the maroon has been removed and not merely replaced by black.
    EXPECT_FALSE(form->Notebook->tabBar()->tabTextColor(TabIndex(form, resolution)).isValid());
}

// The Resolution page tells whether a resolution was written.
TEST_F(RequestPagesTest, ResolutionCaptionFollowsItsMemo)
{
    AddRequests(2);
    // Request 1 stays without a resolution and request 2 gets one, so moving from 1 to 2 and back
    // makes the caption change in both directions.
    Execute(QStringLiteral("UPDATE %1 SET %2 = 'Cable replaced' WHERE %3 = 2").arg(tnLog, fnResolution_, fn_ID));
    ASSERT_TRUE(Login());
    TProbForm* form = Open("1");
    ASSERT_NE(form, nullptr);
    // The text is read from the notebook at every call. A string kept from the first reading would
    // not follow the window to another request.
    const auto caption = [form] { return form->Notebook->tabText(form->Notebook->indexOf(form->ResolutionSheet)); };
    EXPECT_EQ(caption(), " Resolution - none ");
    // The caption is still read from the form opened first, so this call has to move that window
    // to request 2; opening a second window would leave the caption unchanged and fail the check.
    ShowWorkRequest(nullptr, "2", true);
    EXPECT_EQ(caption(), " Resolution ");
    ShowWorkRequest(nullptr, "1", true);
    EXPECT_EQ(caption(), " Resolution - none ");
    // The rules caption the memo pages with their labels; the window's caption stays.
    form->ApplyPermissionsAndRules();
    EXPECT_EQ(caption(), " Resolution - none ");
}

// A right click on a field, the title, a memo page or the note shows the shared pop-up
// with the items that fit the control; Delete on the note asks the window's question and
// deletes the note.
TEST_F(RequestPagesTest, EditPopupOnFieldsMemosAndTheNote)
{
    AddRequests(1);
    // The note is tied to request 1 by the first value and written before the window opens, so the
    // Notes page has a row to show when it is clicked.
    Execute(QStringLiteral("INSERT INTO %1 (%2, %3, %4, %5) VALUES (1, -1, 'Called the vendor', 'ADMIN')")
                .arg(tnLogCmt, fn_ID, fn_Comment_ID, fn_Comments, fn_Updated_By));
    ASSERT_TRUE(Login());
    TProbForm* form = Open("1");
    ASSERT_NE(form, nullptr);
    // One menu object serves every control tested here. Comparing each opened menu with this
    // pointer shows that no control brought up a menu of its own, such as the standard one of a Qt
    // edit.
    MyPopUpTextMenu* popup = form->EditPopup();
    ASSERT_NE(popup, nullptr);

    QMenu* menu = RightClick(form->Log_TITLE);
    ASSERT_EQ(menu, static_cast<QMenu*>(popup));
    // A one-line edit offers no file items and, not being a lookup, no table item. The list is
    // compared in full, so an item that should have been hidden fails the test as much as a
    // missing one.
    EXPECT_EQ(Shown(menu), (QStringList{"Undo", "Cut", "Copy", "Paste", "Delete", "Select All", "Usage Notes...",
                                        "Rules Setup..."}));
    Picture(form, menu, "popup-title");
    // The menu is closed before the next right click. As all controls share it, one left open
    // would be returned by the next RightClick even if that click had opened nothing.
    menu->hide();

    // A field of the columns.
    QWidget* field = nullptr;
    // Takes the first visible edit that can be written to, so the test does not depend on one
    // particular field of the form. The type test stands before the cast and guards it by
    // short-circuit; the assertion after the loop catches the case that none was found.
    for (QWidget* w : form->FormPanel->findChildren<QWidget*>())
        if (qobject_cast<TVeskDBEdit*>(w) && w->isVisible() && !static_cast<TVeskDBEdit*>(w)->isReadOnly()) {
            field = w;
            break;
        }
    ASSERT_NE(field, nullptr);
    menu = RightClick(field);
    ASSERT_EQ(menu, static_cast<QMenu*>(popup));
    menu->hide();

    // The page has to be in front before the click, because a memo on a hidden page cannot take
    // the focus.
    form->Notebook->setCurrentWidget(form->DescriptionSheet);
    menu = RightClick(form->DescriptionSheet->Memo());
    ASSERT_EQ(menu, static_cast<QMenu*>(popup));
    EXPECT_TRUE(Shown(menu).contains("Copy To File..."));
    EXPECT_TRUE(Shown(menu).contains("Paste From File..."));
    Picture(form, menu, "popup-memo");
    menu->hide();

    auto* notes = form->findChild<TNotesPage*>();
    ASSERT_NE(notes, nullptr);
    form->Notebook->setCurrentWidget(form->NotesPage);
    menu = RightClick(notes->Com_COMMENT);
    ASSERT_EQ(menu, static_cast<QMenu*>(popup));
    menu->hide();
    // The answer is queued before the command, since the question is asked and answered inside the
    // call that follows.
    TDialogSeam::QueueMessageAnswer(mrYes);
    popup->DeleteClick();
    EXPECT_EQ(Captions(), QStringList{"Confirm Delete"});
    EXPECT_EQ(TDialogSeam::ShownMessages().value(0).Text, "Delete Note?\r\rThis operation cannot be undone.");
    // The rows are counted after the save, so the test fixes what the table holds once the request
    // is saved, not at which moment the note's row goes.
    form->SaveButtonClick(true);
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM %1").arg(tnLogCmt)), 0);
    EXPECT_EQ(form->Notebook->tabText(form->Notebook->indexOf(form->NotesPage)), " Notes - 0 ");
}

// Discuss and Flag on the tool bar are enabled exactly when their menu items are: for a
// saved request, never for a new one.
TEST_F(RequestPagesTest, DiscussAndFlagButtonsFollowTheirItems)
{
    AddRequests(1);
    ASSERT_TRUE(Login());
    TProbForm* form = Open("1");
    ASSERT_NE(form, nullptr);
    // The saved request must come first: NewRecord turns the same window to a new request and the
    // loop does not turn it back. The first pass expects both items enabled, as !false is true,
    // and the second expects both disabled.
    for (bool inserting : {false, true}) {
        SCOPED_TRACE(inserting);
        if (inserting)
            form->NewRecord();
        EXPECT_EQ(form->Item("Discuss1")->isEnabled(), !inserting);
        EXPECT_EQ(form->Item("Flags1")->isEnabled(), !inserting);
        // The button is compared with its item and not with a fixed value, which checks that the
        // two agree; the lines above check that the item itself is right.
        EXPECT_EQ(form->Button(TCommandId::Discuss)->isEnabled(), form->Item("Discuss1")->isEnabled());
        EXPECT_EQ(form->Button(TCommandId::Flags)->isEnabled(), form->Item("Flags1")->isEnabled());
    }
}

// The Table Properties items show only while a lookup combo has the focus, captioned with
// its table; the info button of a known value shows the detail of its row.
TEST_F(RequestPagesTest, LookupComboCommands)
{
    AddPriorityCodes(Database());
    AddRequests(1);
    // The request gets a priority from the codes added above. The info button is expected for a
    // value that is known, and the later checks look for this one by name.
    Execute(QStringLiteral("UPDATE %1 SET %2 = 'High' WHERE %3 = 1").arg(tnLog, fn_PRIORITY, fn_ID));
    struct Detail
    {
        QString table, id, title;
        // The starting values differ from those expected. Mode 0 is a valid result, so with a
        // start of 0 the check would pass even if the detail view had not been asked for.
        int mode = -1, flags = -1;
        bool canEdit = false;
    } shown;
    ASSERT_TRUE(Login());
    TProbForm* form = Open("1");
    ASSERT_NE(form, nullptr);
    // After the start-up, which sets the program's own: the detail view as the window asks for it.
    vesktest::TestWindows windows;
    // Stands in for the detail view and records the request. It runs inside the button's click, so
    // the values can be compared as soon as the click returns. It writes to a local declared
    // before the windows object, which therefore outlives the handler.
    windows.OnShowRecordDetail = [&shown](TDataSet* DataSet, const QString& RecordID, const QString&, int Mode, int Flags,
                                    const std::function<void(TDataSet*)>& Edit, const QString& Title) {
        // A dataset that is not a table gives an empty name, so the comparison after the click
        // fails in plain words instead of the handler crashing.
        shown.table = dynamic_cast<TTable*>(DataSet) ? static_cast<TTable*>(DataSet)->TableName() : QString();
        shown.id = RecordID;
        shown.mode = Mode;
        shown.flags = Flags;
        shown.title = Title;
        // Notes whether an edit function was handed over, without calling it.
        shown.canEdit = bool(Edit);
        TTable* table = dynamic_cast<TTable*>(DataSet);
        // The dataset must arrive open and already on the row asked for. Its first column holds
        // the key, which for this request has to read High.
        EXPECT_TRUE(table && table->Active() && table->Fields(0)->AsString() == RecordID);
    };
    QAction* adminItem = form->findChild<QAction*>("TableProperties1");
    QAction* popupItem = form->findChild<QAction*>("TableProperties2");
    ASSERT_NE(adminItem, nullptr);
    ASSERT_NE(popupItem, nullptr);

    form->Log_TITLE->setFocus();
    QApplication::processEvents();
    // Sets both items by the control that has the focus now, so the focus change has to be
    // processed first. The title is no lookup, and both must be hidden.
    form->UpdateTablePropertiesItems();
    EXPECT_FALSE(adminItem->isVisible());
    EXPECT_FALSE(popupItem->isVisible());

    // No update call stands between this click and the checks below, so focusing the combo or
    // opening the menu has to refresh the items by itself.
    QMenu* menu = RightClick(form->Log_PRIORITY);
    ASSERT_NE(menu, nullptr);
    // The label comes from the combo's own table and not from a literal here. For this table it is
    // Priority, so the items read "Priority Table Properties..." and, in the menu bar with its
    // accelerator, "Priority &Table Properties...".
    const QString label = form->Log_PRIORITY->TableCache()->GetTableLabel();
    EXPECT_TRUE(popupItem->isVisible());
    EXPECT_TRUE(popupItem->isEnabled());
    EXPECT_EQ(popupItem->text(), label + " Table Properties...");
    EXPECT_EQ(adminItem->text(), label + " &Table Properties...");
    EXPECT_TRUE(Shown(menu).contains(label + " Table..."));
    Picture(form, menu, "popup-lookup");
    menu->hide();
    // The table's item opens the lookup editor at the combo's value; Usage Notes the notes
    // window; Rules Setup the rules of the request table at the field.
    QStringList edited;
    // Replaces the lookup editor. Both arguments are kept as one list, so the table and the value
    // to open at are checked together, and an empty list means the editor was not asked for.
    windows.OnShowLookupEditor = [&edited](const QString& Table, QWidget*, const QString& Value) { edited = {Table, Value}; };
    form->findChild<QAction*>("FieldMenuItem")->trigger();
    EXPECT_EQ(edited, (QStringList{form->Log_PRIORITY->TableCache()->LookupName(), "High"}));
    form->findChild<QAction*>("NotesMenuItem")->trigger();
    ASSERT_NE(NotesForm(), nullptr);
    EXPECT_TRUE(NotesForm()->isVisible());
    NotesForm()->close();
    // The notes window has been opened and closed in between. The focus is put back on the combo
    // so that Rules Setup has a field to start from; the check below expects exactly this one.
    form->Log_PRIORITY->setFocus();
    QApplication::processEvents();
    form->findChild<QAction*>("RulesMenuItem")->trigger();
    ASSERT_NE(RulesForm(), nullptr);
    EXPECT_TRUE(RulesForm()->isVisible());
    EXPECT_EQ(RulesForm()->CurrentField().compare(fn_PRIORITY, Qt::CaseInsensitive), 0);
    delete RulesForm();
    QString dialog;
    // A modal dialog would hold the test until someone closed it. The handler is queued before the
    // trigger and answers in the dialog's place, with Rejected, so that nothing is accepted.
    TDialogSeam::QueueDialogHandler([&dialog](QDialog& d) {
        // The class name comes from Qt's meta object, which identifies the dialog without
        // including its header.
        dialog = QString::fromLatin1(d.metaObject()->className());
        return int(QDialog::Rejected);
    });
    adminItem->trigger();
    EXPECT_EQ(dialog, "TTablePropForm");

    // The info button stands over the focused combo while its value is known.
    form->Log_PRIORITY->setFocus();
    QApplication::processEvents();
    ASSERT_TRUE(form->InfoBtn);
    EXPECT_TRUE(form->InfoBtn->isVisible());
    Picture(form, nullptr, "info-button");
    // Inside the header, clear of the controls beside the priority.
    const QRect info = form->InfoBtn->geometry();
    EXPECT_TRUE(QRect(QPoint(), form->InfoBtn->parentWidget()->size()).contains(info)) << info.x() << "," << info.y();
    for (QWidget* other : form->InfoBtn->parentWidget()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (other != form->InfoBtn && other->isVisible())
            EXPECT_FALSE(other->geometry().intersects(info)) << other->objectName().toStdString();
    EXPECT_EQ(form->InfoBtn->toolTip(), "Show Detail information");
    static_cast<QToolButton*>(form->InfoBtn.data())->click();
    EXPECT_EQ(shown.table.toLower(), tnPriority.toLower());
    EXPECT_EQ(shown.id, "High");
    // The same mode that the View Detail item asks for, as the test of the commands checks.
    EXPECT_EQ(shown.mode, 0);
    EXPECT_EQ(shown.flags, 6);
    // The title joins the table's label and the value, here "Priority: High".
    EXPECT_EQ(shown.title, label + ": High");
    EXPECT_TRUE(shown.canEdit);
}

// The menus and tool buttons of the request window as the window has always had them:
// every caption, object name, shortcut and state, in order.
TEST_F(RequestPagesTest, MenusAndToolButtonsStayAsTheyWere)
{
    AddRequests(1);
    ASSERT_TRUE(Login());
    TProbForm* form = Open("1");
    ASSERT_NE(form, nullptr);
    // One line stands for one entry: the path of object names, the caption, the object name, the
    // shortcut and the state, parted by bars. An item without a shortcut leaves its place empty,
    // which gives two bars in a row, and a separator is a lone dash. Hidden items are listed too,
    // and neighbouring separators are not merged. The text starts right behind the opening
    // bracket, since a line break there would count as an empty first line.
    const QString expected = QStringLiteral(R"(bar|&File|File1
File1|&New|New1||on
File1/New1|New Work &Request|NewWorkRequest1|Ins|on
File1/New1|New P&eer |NewPeer1|Shift+Ins|on
File1/New1|New &Child|NewChild1|Alt+Shift+Ins|on
File1/New1|New &Parent |NewParent1||off|hidden
File1|Dupl&icate|Duplicate1||on
File1/Duplicate1|&Duplicate Work Request|DuplicateWorkRequest1||on
File1/Duplicate1|Duplicate as &Peer|DuplicateAsPeer1|Ctrl+Ins|on
File1/Duplicate1|Duplicate as &Child|DuplicateAsChild1|Alt+Ins|on
File1/Duplicate1|Duplicate as &Parent|DuplicateAsParent1||off|hidden
File1|&View Detail...|ViewDetail1|Ctrl+D|on
File1|-
File1|&Edit|Edit2|F9|on
File1|&Save|Save1|F2|on
File1|C&ancel|Cancel1|Esc|on
File1|Dele&te|Delete1||on
File1|-
File1|&Print|Print1|Ctrl+P|on
File1|Sen&d To|SendTo1||on
File1/SendTo1|&Application|ToApplication1||on
File1/SendTo1|&Clipboard|ToClipboard1||on
File1/SendTo1|&File|ToFile1||on
File1/SendTo1|&Mail Recipient|ToMailRecipient1||on
File1|-
File1|&Log In...|LogIn1||on
File1|&Close|Close1|Alt+F4|on
bar|&Edit|Edit1
Edit1|&Undo|Undo1|Ctrl+Z|on
Edit1|-
Edit1|Cu&t|Cut1|Ctrl+X|on
Edit1|&Copy|Copy1|Ctrl+C|on
Edit1|&Paste|Paste1|Ctrl+V|on
Edit1|Select A&ll|SelectAll1|Ctrl+A|on
Edit1|-
Edit1|&Find...|Find1|Ctrl+F|on
Edit1|&Replace...|Replace1|Ctrl+H|on
Edit1|Find &Next|FindNext1|F3|on
Edit1|Find Pr&ior|FindPrior1|F4|on
bar|&View|View1
View1|&Toolbar|ToolBar1||on|checked
View1|Status &Bar|StatusBar1||on|checked
View1|&Zoom|Zoom1||on
View1/Zoom1|&100%|N100Percent1||on|checked
View1/Zoom1|1&25%|N125Percent1||on
View1/Zoom1|1&50%|N150Percent1||on
View1/Zoom1|1&75%|N175Percent1||on
View1|-
View1|&Refresh|Refresh1|F5|on
bar|F&ormat|Format1
Format1|&Bold Font|BoldFont1||on
bar|&Record|Record1
Record1|&Goto|Goto1|Ctrl+G|on
Record1|-
Record1|&First|First1||on
Record1|&Prior|Prior1|PgUp|on
Record1|&Next|Next1|PgDown|on
Record1|&Last|Last1||on
bar|&Tools|Tools1
Tools1|&Discuss...|Discuss1||on
Tools1|&Flags...|Flags1||on
Tools1|-
Tools1|&Project Tree...|ProjectTree1||on
Tools1|Change &History...|ChangeHistory1||on
Tools1|-
Tools1|-
Tools1|&Options...|OptionsMenu1||on
bar|&Admin|Admin1
Admin1|&People...|People1||on
Admin1|-
Admin1|-
Admin1|R&ules...|Rules1||on
Admin1|&Customize Work Request...|CustomizeWorkRequest1||on
Admin1|Change &Attachment Paths...|ChangeAttachementPaths1||on
Admin1| &Table Properties...|TableProperties1||off|hidden
Admin1|-
Admin1|&Backup Reminder...|BackupRem1||on
Admin1|&Database Utility...|DBUtility1||on
bar|&Window|Window
Window|-
Window|&Minimize All|MinimizeAll1||on
bar|&Help|Help1
Help1|Usage &Notes...|UsageNotes1||on
Help1|-
Help1|Zorvane Vesk Help &Contents...|HelpContents1||off
Help1|&Search for Help on...|HelpSearch1||off
Help1|-
Help1|W&elcome Screen...|WelcomeScreen1||on
Help1|Zorvane Vesk &ReadMe...|ReadMe1||on
Help1|-
Help1|System &Information...|SystemInfo1||on
Help1|-
Help1|Zorvane &Web Page...|WebPage1||on
Help1|&About...|About1||on
MyPopupTextMenu|Undo|UndoMenuItem||on
MyPopupTextMenu|-
MyPopupTextMenu|Cut|CutMenuItem||on
MyPopupTextMenu|Copy|CopyMenuItem||on
MyPopupTextMenu|Paste|PasteMenuItem||on
MyPopupTextMenu|Delete|deleteMenuItem||on
MyPopupTextMenu|Select All|SelectMenuItem||on
MyPopupTextMenu|-
MyPopupTextMenu|Copy To File...|saveMenuItem||on
MyPopupTextMenu|Paste From File...|loadMenuItem||on
MyPopupTextMenu|-
MyPopupTextMenu|Usage Notes...|NotesMenuItem||on
MyPopupTextMenu|Rules Setup...|RulesMenuItem||on
MyPopupTextMenu|Table|FieldMenuItem||on
MyPopupTextMenu| Table Properties...|TableProperties2||off|hidden
button|Newbutton|on
button|EditButton|on
button|SaveButton|on
button|CancelButton|on
button|PrintButton|on
button|MailButton|on
button|DetailButton|on
button|CutButton|on
button|CopyButton|on
button|pasteButton|on
button|FindButton|on
button|FindNextButton|on
button|FindPriorButton|on
button|btnFirst|on
button|BtnPrior|on
button|BtnNext|on
button|BtnLast|on
button|DiscussBtn|on
button|FlagButton|on
button|TreeButton|on
button|ChangeButton|on
button|LeftShiftButton|off
button|RightShiftButton|on)");
    EXPECT_EQ(vesktest::MenuTree(form).join(QLatin1Char('\n')), expected);
    EXPECT_EQ(vesktest::SharedItemAccelerators(form), QStringList());
    // Without the menu just the picture is missing; the comparisons have already been made.
    if (QMenu* edit = vesktest::ShowBarMenu(form, QStringLiteral("&Edit"))) {
        vesktest::KeepPicture(vesktest::GrabWithPopup(form, edit, 0), "probform-edit-menu-" + Scale() + ".png");
        edit->hide();
    }
}

// The same with every item's hint and help context and every tool button's tip, in each
// state the window has: browsing as a System user (the whole dump), then what differs from it
// while editing, on a new request, without mail, for a plain user and a guest, and with
// a lookup combo focused.
TEST_F(RequestPagesTest, MenusHintsAndStatesInEachStateStayAsTheyWere)
{
    // One state of the window: who is logged in, which request is opened, whether mail is enabled,
    // and a step to run on the opened window. The expected text holds the lines that differ from
    // browsing and not the whole dump, so an empty text means no difference.
    struct Case
    {
        const char* name;
        QString user;
        QString request;
        bool mail;
        // May be empty, as with nullptr in the table below; the dump tests it before calling.
        std::function<void(TProbForm*)> step;
        QString expected;
    };
    // The same layout with hints and help contexts added. A hint may itself hold a bar between its
    // short and its long text, so these lines cannot be split at the bars into fixed columns. A
    // tool button shows the short part alone: the item's hint "New Work Request|Creates a new Work
    // Request" appears on the button as "New Work Request".
    const QString browsing = QStringLiteral(R"(bar|&File|File1
File1|&New|New1||on
File1/New1|New Work &Request|NewWorkRequest1|Ins|on|tip:New Work Request|Creates a new Work Request
File1/New1|New P&eer |NewPeer1|Shift+Ins|on
File1/New1|New &Child|NewChild1|Alt+Shift+Ins|on
File1/New1|New &Parent |NewParent1||off|hidden
File1|Dupl&icate|Duplicate1||on
File1/Duplicate1|&Duplicate Work Request|DuplicateWorkRequest1||on
File1/Duplicate1|Duplicate as &Peer|DuplicateAsPeer1|Ctrl+Ins|on
File1/Duplicate1|Duplicate as &Child|DuplicateAsChild1|Alt+Ins|on
File1/Duplicate1|Duplicate as &Parent|DuplicateAsParent1||off|hidden
File1|&View Detail...|ViewDetail1|Ctrl+D|on|tip:View Detail|Shows the Work Request in detail
File1|-
File1|&Edit|Edit2|F9|on|tip:Edit|Edits the Work Request
File1|&Save|Save1|F2|on|tip:Save|Saves the Work Request
File1|C&ancel|Cancel1|Esc|on|tip:Cancel|Cancels the changes to the Work Request
File1|Dele&te|Delete1||on|tip:Delete Work Request|Permanently deletes the Work Request (Restricted to System Users)
File1|-
File1|&Print|Print1|Ctrl+P|on|tip:Print|Prints the Work Request
File1|Sen&d To|SendTo1||on
File1/SendTo1|&Application|ToApplication1||on
File1/SendTo1|&Clipboard|ToClipboard1||on
File1/SendTo1|&File|ToFile1||on
File1/SendTo1|&Mail Recipient|ToMailRecipient1||on
File1|-
File1|&Log In...|LogIn1||on|tip:Log in as another user
File1|&Close|Close1|Alt+F4|on|tip:Closes the Work Request window
bar|&Edit|Edit1
Edit1|&Undo|Undo1|Ctrl+Z|on|tip:Undo|Undo last edit
Edit1|-
Edit1|Cu&t|Cut1|Ctrl+X|on|tip:Cut|Cuts the selection and puts it on the Clipboard
Edit1|&Copy|Copy1|Ctrl+C|on|tip:Copy|Copies the selection and puts it on the Clipboard
Edit1|&Paste|Paste1|Ctrl+V|on|tip:Paste|Inserts the contents of the Clipboard
Edit1|Select A&ll|SelectAll1|Ctrl+A|on|tip:Selects all text
Edit1|-
Edit1|&Find...|Find1|Ctrl+F|on
Edit1|&Replace...|Replace1|Ctrl+H|on
Edit1|Find &Next|FindNext1|F3|on
Edit1|Find Pr&ior|FindPrior1|F4|on
bar|&View|View1
View1|&Toolbar|ToolBar1||on|checked|tip:Shows or hides the toolbar
View1|Status &Bar|StatusBar1||on|checked|tip:Shows or hides the status bar
View1|&Zoom|Zoom1||on
View1/Zoom1|&100%|N100Percent1||on|checked
View1/Zoom1|1&25%|N125Percent1||on
View1/Zoom1|1&50%|N150Percent1||on
View1/Zoom1|1&75%|N175Percent1||on
View1|-
View1|&Refresh|Refresh1|F5|on
bar|F&ormat|Format1
Format1|&Bold Font|BoldFont1||on
bar|&Record|Record1
Record1|&Goto|Goto1|Ctrl+G|on
Record1|-
Record1|&First|First1||on
Record1|&Prior|Prior1|PgUp|on
Record1|&Next|Next1|PgDown|on
Record1|&Last|Last1||on
bar|&Tools|Tools1
Tools1|&Discuss...|Discuss1||on
Tools1|&Flags...|Flags1||on
Tools1|-
Tools1|&Project Tree...|ProjectTree1||on
Tools1|Change &History...|ChangeHistory1||on
Tools1|-
Tools1|-
Tools1|&Options...|OptionsMenu1||on|tip:Change user options settings|help:779
bar|&Admin|Admin1
Admin1|&People...|People1||on|tip:Set Up People|Set up user registrations|help:282
Admin1|-
Admin1|-
Admin1|R&ules...|Rules1||on|help:131
Admin1|&Customize Work Request...|CustomizeWorkRequest1||on|tip:Adds, removes, or changes the position of fields on the work request form|help:550
Admin1|Change &Attachment Paths...|ChangeAttachementPaths1||on|tip:Changes the paths used for attachments linked to work requests|help:875
Admin1| &Table Properties...|TableProperties1||off|hidden|tip:Changes the Lookup Table access permission|help:387
Admin1|-
Admin1|&Backup Reminder...|BackupRem1||on|tip:Sets the database backup reminder interval|help:667
Admin1|&Database Utility...|DBUtility1||on|tip:Opens the Database Utility for database maintenance and shutdown|help:295
bar|&Window|Window
Window|-
Window|&Minimize All|MinimizeAll1||on|tip:Minimizes all windows|help:160
bar|&Help|Help1
Help1|Usage &Notes...|UsageNotes1||on
Help1|-
Help1|Zorvane Vesk Help &Contents...|HelpContents1||off|tip:Shows Help Contents|help:441
Help1|&Search for Help on...|HelpSearch1||off|tip:Seaches help for a keyword|help:445
Help1|-
Help1|W&elcome Screen...|WelcomeScreen1||on|tip:Opens the Welcome Screen|help:810
Help1|Zorvane Vesk &ReadMe...|ReadMe1||on|tip:Shows the ReadMe file|help:4
Help1|-
Help1|System &Information...|SystemInfo1||on|tip:Displays program information|help:41
Help1|-
Help1|Zorvane &Web Page...|WebPage1||on|tip:Opens the Zorvane web page with your browser|help:503
Help1|&About...|About1||on|tip:Displays program information|help:506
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
MyPopupTextMenu| Table Properties...|TableProperties2||off|hidden|tip:Changes the Lookup Table access permission
button|Newbutton|on|tip:New Work Request
button|EditButton|on|tip:Edit
button|SaveButton|on|tip:Save
button|CancelButton|on|tip:Cancel
button|PrintButton|on|tip:Print
button|MailButton|on
button|DetailButton|on|tip:View Detail
button|CutButton|on
button|CopyButton|on
button|pasteButton|on
button|FindButton|on
button|FindNextButton|on
button|FindPriorButton|on
button|btnFirst|on
button|BtnPrior|on
button|BtnNext|on
button|BtnLast|on
button|DiscussBtn|on
button|FlagButton|on
button|TreeButton|on
button|ChangeButton|on
button|LeftShiftButton|off
button|RightShiftButton|on)");
    // The number before each line is its place in the browsing dump, counted from 0:
    // "bar|&File|File1" is 0 and Delete is 16. Adding or removing an item shifts the places of all
    // lines after it, so the numbers here have to be moved along with the text above. Editing
    // changes nothing, hence its empty text.
    const QList<Case> cases = {
        {"editing", "ANN", "1", true, [](TProbForm* f) { f->TabLog->Edit(); }, QStringLiteral(R"()")},
        {"new request", "ANN", "-1", true, nullptr, QStringLiteral(R"(11:File1|&View Detail...|ViewDetail1|Ctrl+D|off|tip:View Detail|Shows the Work Request in detail
16:File1|Dele&te|Delete1||off|tip:Delete Work Request|Permanently deletes the Work Request (Restricted to System Users)
18:File1|&Print|Print1|Ctrl+P|off|tip:Print|Prints the Work Request
19:File1|Sen&d To|SendTo1||off
20:File1/SendTo1|&Application|ToApplication1||off
21:File1/SendTo1|&Clipboard|ToClipboard1||off
22:File1/SendTo1|&File|ToFile1||off
23:File1/SendTo1|&Mail Recipient|ToMailRecipient1||off
48:View1|&Refresh|Refresh1|F5|off
59:Tools1|&Discuss...|Discuss1||off
60:Tools1|&Flags...|Flags1||off
62:Tools1|&Project Tree...|ProjectTree1||off
113:button|PrintButton|off|tip:Print
114:button|MailButton|off
115:button|DetailButton|off|tip:View Detail
126:button|DiscussBtn|off
127:button|FlagButton|off
128:button|TreeButton|off)")},
        {"without mail", "ANN", "1", false, nullptr, QStringLiteral(R"(23:File1/SendTo1|&Mail Recipient|ToMailRecipient1||off
114:button|MailButton|off)")},
        {"user", "JOE", "1", true, nullptr, QStringLiteral(R"(16:File1|Dele&te|Delete1||off|tip:Delete Work Request|Permanently deletes the Work Request (Restricted to System Users)
72:Admin1|&Customize Work Request...|CustomizeWorkRequest1||off|tip:Adds, removes, or changes the position of fields on the work request form - Only the System group may use it.|help:550
73:Admin1|Change &Attachment Paths...|ChangeAttachementPaths1||off|tip:Changes the paths used for attachments linked to work requests - Only the System group may use it.|help:875
76:Admin1|&Backup Reminder...|BackupRem1||off|tip:Sets the database backup reminder interval - Only the Admin and System groups may use it.|help:667
77:Admin1|&Database Utility...|DBUtility1||off|tip:Opens the Database Utility for database maintenance and shutdown - Only the Admin and System groups may use it.|help:295)")},
        {"guest", "GUS", "1", true, nullptr, QStringLiteral(R"(2:File1/New1|New Work &Request|NewWorkRequest1|Ins|off|tip:New Work Request|Creates a new Work Request
3:File1/New1|New P&eer |NewPeer1|Shift+Ins|off
4:File1/New1|New &Child|NewChild1|Alt+Shift+Ins|off
7:File1/Duplicate1|&Duplicate Work Request|DuplicateWorkRequest1||off
8:File1/Duplicate1|Duplicate as &Peer|DuplicateAsPeer1|Ctrl+Ins|off
9:File1/Duplicate1|Duplicate as &Child|DuplicateAsChild1|Alt+Ins|off
11:File1|&View Detail...|ViewDetail1|Ctrl+D|off|tip:View Detail|Shows the Work Request in detail
13:File1|&Edit|Edit2|F9|off|tip:Edit|Edits the Work Request
14:File1|&Save|Save1|F2|off|tip:Save|Saves the Work Request
15:File1|C&ancel|Cancel1|Esc|off|tip:Cancel|Cancels the changes to the Work Request
16:File1|Dele&te|Delete1||off|tip:Delete Work Request|Permanently deletes the Work Request (Restricted to System Users)
18:File1|&Print|Print1|Ctrl+P|off|tip:Print|Prints the Work Request
19:File1|Sen&d To|SendTo1||off
20:File1/SendTo1|&Application|ToApplication1||off
21:File1/SendTo1|&Clipboard|ToClipboard1||off
22:File1/SendTo1|&File|ToFile1||off
23:File1/SendTo1|&Mail Recipient|ToMailRecipient1||off
28:Edit1|&Undo|Undo1|Ctrl+Z|off|tip:Undo|Undo last edit
30:Edit1|Cu&t|Cut1|Ctrl+X|off|tip:Cut|Cuts the selection and puts it on the Clipboard
32:Edit1|&Paste|Paste1|Ctrl+V|off|tip:Paste|Inserts the contents of the Clipboard
48:View1|&Refresh|Refresh1|F5|off
59:Tools1|&Discuss...|Discuss1||off
60:Tools1|&Flags...|Flags1||off
63:Tools1|Change &History...|ChangeHistory1||off
72:Admin1|&Customize Work Request...|CustomizeWorkRequest1||off|tip:Adds, removes, or changes the position of fields on the work request form - Only the System group may use it.|help:550
73:Admin1|Change &Attachment Paths...|ChangeAttachementPaths1||off|tip:Changes the paths used for attachments linked to work requests - Only the System group may use it.|help:875
76:Admin1|&Backup Reminder...|BackupRem1||off|tip:Sets the database backup reminder interval - Only the Admin and System groups may use it.|help:667
77:Admin1|&Database Utility...|DBUtility1||off|tip:Opens the Database Utility for database maintenance and shutdown - Only the Admin and System groups may use it.|help:295
109:button|Newbutton|off|tip:New Work Request
110:button|EditButton|off|tip:Edit
111:button|SaveButton|off|tip:Save
112:button|CancelButton|off|tip:Cancel
113:button|PrintButton|off|tip:Print
114:button|MailButton|off
115:button|DetailButton|off|tip:View Detail
116:button|CutButton|off
118:button|pasteButton|off
126:button|DiscussBtn|off
127:button|FlagButton|off
129:button|ChangeButton|off)")},
        {"lookup combo", "ANN", "1", true,
         [](TProbForm* f) {
             // The focus must have arrived before the items are updated from it; with the calls
             // the other way round they would be set by the control focused before.
             f->Log_PRIORITY->setFocus();
             QApplication::processEvents();
             f->UpdateTablePropertiesItems();
         },
         QStringLiteral(R"(74:Admin1|Priority &Table Properties...|TableProperties1||on|tip:Changes the Lookup Table access permission|help:387
108:MyPopupTextMenu|Priority Table Properties...|TableProperties2||on|tip:Changes the Lookup Table access permission)")},
    };
    // Builds one state from the ground up and returns its lines. The base and every case go
    // through here, so two dumps differ by their arguments alone.
    auto dump = [this](const QString& User, const QString& Request, bool Mail,
                       const std::function<void(TProbForm*)>& Step) {
        // Each dump gets a fresh fixture, so that no user, window or edit state is carried over
        // from the one before. The test starts with the fixture already set up, so taking it down
        // first and setting it up again leaves exactly one for the framework to take down at the
        // end.
        TearDown();
        SetUp();
        AddRequests(1);
        // Added again in every dump, since the fixture has just been rebuilt, and before the login
        // that needs them. One person stands for each of the three groups compared.
        AddTestPeople(Database(), {{"ANN", "System"}, {"JOE", "User"}, {"GUS", "Guest"}});
        // An ASSERT would return without a value, which does not compile in a lambda that returns
        // a list, so the check is an EXPECT and the window is tested for null below.
        EXPECT_TRUE(Login(User));
        // Set before the window opens, so that the window is built under this value.
        StartupValues.MailEnabled = Mail;
        TProbForm* form = Open(Request);
        if (!form)
            return QStringList();
        if (Step)
            Step(form);
        // Lets changes that the step or the opening has left in the event queue reach the items
        // before they are read.
        QApplication::processEvents();
        QStringList lines = vesktest::MenuTree(form, true);
        // The value is global and outlives the window, so it is put back for whatever runs next.
        StartupValues.MailEnabled = true;
        return lines;
    };
    // The base is compared with the full text once. The cases are then measured against the base
    // as dumped and not against that text, so a changed caption is reported here and not again in
    // every case.
    const QStringList base = dump("ANN", "1", true, nullptr);
    EXPECT_EQ(base.join(QLatin1Char('\n')), browsing);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QStringList lines = dump(c.user, c.request, c.mail, c.step);
        // The lines that differ from browsing as ANN, each after its place.
        QStringList changed;
        // With a different number of lines the places no longer match, and a line by line
        // comparison would report nearly everything after the first gap. The whole dump is given
        // instead.
        if (lines.size() != base.size())
            changed = lines;
        else
            for (int i = 0; i < lines.size(); ++i)
                if (lines[i] != base[i])
                    changed << QString::number(i) + QLatin1Char(':') + lines[i];
        // Without mail, for example, the lines at 23 and 114 differ, so the result is two lines
        // that begin with "23:" and "114:". A difference that is expected but absent fails as
        // well, since the texts must be equal.
        EXPECT_EQ(changed.join(QLatin1Char('\n')), c.expected);
    }
}

// Each item runs its own command and a tool button that shows an item runs the same: the
// detail view in the mode of View Detail, Print and each Send To item; the zoom items
// check as one radio group that leaves Bold Font and the bar toggles alone; the new and
// duplicate requests; Rules, Usage Notes and Close.
TEST_F(RequestPagesTest, ItemsAndTheirButtonsRunTheWindowsCommands)
{
    AddRequests(2);
    ASSERT_TRUE(Login());
    TProbForm* form = Open("1");
    ASSERT_NE(form, nullptr);
    form->show();
    QApplication::processEvents();
    // Created after the login for the reason given in the lookup test: the start-up puts the
    // program's own windows in place and would replace these.
    vesktest::TestWindows windows;
    QList<int> modes;
    QStringList names;
    windows.OnShowRecordDetail = [&](TDataSet*, const QString& RecordID, const QString& FileName, int Mode, int,
                                     const std::function<void(TDataSet*)>&, const QString&) {
        EXPECT_EQ(RecordID, "1");
        modes << Mode;
        names << FileName;
    };
    // Returns null for an unknown name. The loop below asserts the result before using it; the
    // later calls rely on the names being right.
    auto item = [form](const char* Name) { return form->findChild<QAction*>(QLatin1String(Name)); };
    const struct
    {
        const char* item;
        // Empty for an item that no tool button repeats.
        std::optional<TCommandId> button;
        int mode;
        const char* name;
    } details[] = {{"ViewDetail1", TCommandId::Detail, 0, ""},     {"Print1", TCommandId::Print, 1, ""},
                   {"ToMailRecipient1", TCommandId::Mail, 2, ""},  {"ToFile1", std::nullopt, 4, ""},
                   {"ToApplication1", std::nullopt, 5, "Log1"},   {"ToClipboard1", std::nullopt, 6, "Log1"}};
    for (const auto& d : details) {
        SCOPED_TRACE(d.item);
        // The lists are shared by all rows of the table, so without clearing them the calls of
        // earlier rows would be counted again.
        modes.clear();
        names.clear();
        ASSERT_NE(item(d.item), nullptr);
        item(d.item)->trigger();
        if (d.button)
            form->Button(*d.button)->Click();
        // The constructor takes a count and a value. Print1 has a button, so two calls in mode 1
        // give {1, 1}; ToFile1 has none, so one call gives {4}. A command that ran twice for one
        // click would show as an extra entry.
        EXPECT_EQ(modes, QList<int>(d.button ? 2 : 1, d.mode));
        EXPECT_EQ(names, QStringList(d.button ? 2 : 1, QLatin1String(d.name)));
    }

    // Zoom: one radio group of its own.
    item("BoldFont1")->trigger();
    // Bold is switched on before the zoom is changed, so that the list of checked items below can
    // show that the zoom left it alone.
    EXPECT_TRUE(item("BoldFont1")->isChecked());
    EXPECT_TRUE(form->Log_TITLE->font().bold());
    item("N125Percent1")->trigger();
    EXPECT_EQ(form->ZoomPercent, 125);
    Picture(form, nullptr, "zoom-125");
    // The pages' tool buttons grow with their text and stay inside their page.
    for (int i = 0; i < form->Notebook->count(); ++i) {
        QWidget* page = form->Notebook->widget(i);
        // A page has to be in front for its buttons to count as visible. The events are processed
        // afterwards so that the layout has given them their size before they are measured.
        form->Notebook->setCurrentWidget(page);
        QApplication::processEvents();
        if (page == form->DescriptionSheet)
            Picture(form, nullptr, "zoom-125-description");
        for (QPushButton* button : page->findChildren<QPushButton*>()) {
            if (!button->isVisible())
                continue;
            SCOPED_TRACE(button->objectName().toStdString());
            EXPECT_GE(button->height(), button->sizeHint().height());
            // The caption has to fit with 12 pixels to spare, measured in the button's own font
            // and so at the zoomed size.
            EXPECT_GE(button->width(), button->fontMetrics().horizontalAdvance(button->text()) + 12);
            // A button may sit in a panel inside the page, so its corner is first converted to the
            // page's coordinates.
            EXPECT_TRUE(page->rect().contains(QRect(button->mapTo(page, QPoint()), button->size())));
        }
    }
    // The loop has left the last page in front; the later picture is to show this one.
    form->Notebook->setCurrentWidget(form->DescriptionSheet);
    QStringList checked;
    // Collects across the whole window and not just the zoom items. As 125% is listed and 100% is
    // not, the group let go of its former choice, while bold and both bars stay checked. Actions
    // without a name are passed over, and sorting makes the result independent of the order of
    // creation.
    for (QAction* a : form->findChildren<QAction*>())
        if (a->isChecked() && !a->objectName().isEmpty())
            checked << a->objectName();
    checked.sort();
    EXPECT_EQ(checked, (QStringList{"BoldFont1", "N125Percent1", "StatusBar1", "ToolBar1"}));
    item("N100Percent1")->trigger();
    EXPECT_EQ(form->ZoomPercent, 100);
    EXPECT_FALSE(item("N125Percent1")->isChecked());
    // An exact size and not a lower bound: going to 125% and back must restore the button without
    // a rounding error left behind.
    EXPECT_EQ(form->DescriptionSheet->findChild<QPushButton*>("ShowMemoBtn")->size(), QSize(65, 22));
    Picture(form, nullptr, "zoom-100-description");
    // The second trigger of the same item switches bold off again, so the item works as a toggle.
    item("BoldFont1")->trigger();
    EXPECT_FALSE(form->Log_TITLE->font().bold());

    // The new requests: a peer of the shown one, a duplicate of it; the New button.
    item("NewPeer1")->trigger();
    EXPECT_EQ(form->TabLog->State(), dsInsert);
    EXPECT_TRUE(form->windowTitle().contains("Peer of 1 - Request 1")) << form->windowTitle().toStdString();
    // The insert is given up before the next command, so that it starts from request 1 again. The
    // duplicate below depends on this, as its title must be that of request 1.
    form->TabLog->Cancel();
    form->DiscardChanges();
    item("DuplicateWorkRequest1")->trigger();
    EXPECT_EQ(form->TabLog->State(), dsInsert);
    EXPECT_EQ(form->TabLog->FieldByName(fn_Title)->AsString(), "Request 1");
    form->TabLog->Cancel();
    form->DiscardChanges();
    form->Button(TCommandId::NewRequest)->Click();
    EXPECT_EQ(form->TabLog->State(), dsInsert);
    // An empty title tells a new request from the duplicate made just before, whose title was
    // copied; the insert state alone is the same for both.
    EXPECT_TRUE(form->TabLog->FieldByName(fn_Title)->AsString().isEmpty());
    form->TabLog->Cancel();

    // Rules at the request table, the usage notes, and Close.
    item("Rules1")->trigger();
    ASSERT_NE(RulesForm(), nullptr);
    EXPECT_TRUE(RulesForm()->isVisible());
    delete RulesForm();
    item("UsageNotes1")->trigger();
    ASSERT_NE(NotesForm(), nullptr);
    EXPECT_TRUE(NotesForm()->isVisible());
    NotesForm()->close();
    item("Close1")->trigger();
    // The form is still read after closing, so closing must hide the window without destroying it
    // at once.
    EXPECT_FALSE(form->isVisible());
}
