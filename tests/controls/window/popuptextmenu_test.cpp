// The shared edit popup on data controls of real SQLite tables: its items, how it prepares
// them for the control it opens on, and the delete, note and file actions.
#include "controls/window/popuptextmenu.h"
#include "controls/data/veskcomboedit.h"
#include "data/shared/lookupcache.h"
#include "controls/data/veskdbedit.h"
#include "controls/data/veskdbmemo.h"
#include "controls/window/zorvform.h"
#include "platform/core/exception.h"
#include "platform/db/database.h"
#include "platform/db/field.h"
#include "platform/db/table.h"
#include "platform/ui/dialogseam.h"
#include "pictures.h"
#include "testenv.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

namespace {

// Clears queued answers and recorded messages on both sides of a test, so an answer left unused
// cannot reply to a dialog of the next one. As the fixture's first member it is destroyed last,
// after the window and the tables.
struct SeamScope {
    SeamScope() { TDialogSeam::Reset(); }
    ~SeamScope() { TDialogSeam::Reset(); }
};

// A window over a master and a detail table: title and memo edit the current request, noteMemo a
// note belonging to it. The popup is driven through its public methods with the focus set by hand,
// and the dialogs it would open are answered from the queue in TDialogSeam.
struct PopupFixture : ::testing::Test
{
    SeamScope seam;
    std::unique_ptr<TDatabase> db;
    std::unique_ptr<TTable> requests;
    std::unique_ptr<TTable> notes;
    TDataSource requestSource;
    TDataSource noteSource;
    std::unique_ptr<TZorvForm> window;
    TVeskDBEdit* title = nullptr;
    TVeskDBMemo* memo = nullptr;
    TVeskDBMemo* noteMemo = nullptr;
    MyPopUpTextMenu* popup = nullptr;
    QString dir;

    void SetUp() override
    {
        // Shared by the tests of this fixture, so each gets a database name of its own: POPUP1,
        // POPUP2 and so on.
        static int counter = 0;
        dir = vesktest::newTempDir(QStringLiteral("popup"));
        db = std::make_unique<TDatabase>();
        db->SetDatabaseName(QStringLiteral("POPUP%1").arg(++counter));
        db->SetDirectory(dir);
        db->Open();
        requests = std::make_unique<TTable>();
        requests->SetDatabaseName(db->DatabaseName());
        requests->SetTableName(QStringLiteral("Requests"));
        requests->FieldDefs().Add(QStringLiteral("_ID"), ftInteger, 0, true);
        requests->FieldDefs().Add(QStringLiteral("Title"), ftString, 40);
        requests->FieldDefs().Add(QStringLiteral("Notes"), ftMemo);
        requests->IndexDefs().Add(QString(), QStringLiteral("_ID"), ixPrimary | ixUnique);
        requests->CreateTable();
        notes = std::make_unique<TTable>();
        notes->SetDatabaseName(db->DatabaseName());
        notes->SetTableName(QStringLiteral("RequestNotes"));
        notes->FieldDefs().Add(QStringLiteral("_RequestID"), ftInteger, 0, true);
        notes->FieldDefs().Add(QStringLiteral("_Line"), ftInteger, 0, true);
        notes->FieldDefs().Add(QStringLiteral("Text"), ftMemo);
        // The key has two parts, so one request can have several notes, told apart by _Line.
        notes->IndexDefs().Add(QString(), QStringLiteral("_RequestID;_Line"), ixPrimary | ixUnique);
        notes->CreateTable();
        // The second request has an empty memo on purpose: the file test loads text into it and
        // can be sure the text was not there before.
        db->Execute(QStringLiteral("INSERT INTO Requests VALUES (1, 'Printer jams', 'Tray 2'), "
                                   "(2, 'No network', '')"),
                    {});
        // Both notes belong to request 1. The detail table therefore shows two records at the
        // start and none after a step to request 2.
        db->Execute(QStringLiteral("INSERT INTO RequestNotes VALUES (1, 1, 'Called the vendor'), "
                                   "(1, 2, 'Part ordered')"),
                    {});
        requests->Open();
        requestSource.SetDataSet(requests.get());
        // The master is open and its source set before the detail is linked and opened, so notes
        // starts out limited to the current request.
        notes->SetMasterSource(&requestSource);
        // The master's _ID is matched with the leading key field of notes, _RequestID.
        notes->SetMasterFields(QStringLiteral("_ID"));
        notes->Open();
        noteSource.SetDataSet(notes.get());

        window = std::make_unique<TZorvForm>();
        window->resize(400, 300);
        // The window's own data set is the request table; noteMemo below is the one control that
        // works on another table.
        window->DataSet = requests.get();
        title = new TVeskDBEdit(window.get());
        title->setGeometry(10, 10, 200, 22);
        title->SetDataSource(&requestSource);
        title->SetDataField(QStringLiteral("Title"));
        memo = new TVeskDBMemo(window.get());
        memo->setGeometry(10, 40, 200, 80);
        memo->SetDataSource(&requestSource);
        memo->SetDataField(QStringLiteral("Notes"));
        noteMemo = new TVeskDBMemo(window.get());
        noteMemo->setGeometry(10, 130, 200, 80);
        noteMemo->SetDataSource(&noteSource);
        noteMemo->SetDataField(QStringLiteral("Text"));
        popup = new MyPopUpTextMenu(window.get());
        // Attaching is what makes a right click on the control open the menu. noteMemo is not
        // attached; its test calls DeleteNote directly.
        popup->AttachTo(title);
        popup->AttachTo(memo);
        window->show();
        QApplication::setActiveWindow(window.get());
        // Qt reports a focus widget only for the active window, and the menu actions work on the
        // focused control. If activation fails, the fatal assertion keeps the test body from
        // running.
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }
    void TearDown() override
    {
        // The order follows who uses whom: the controls go before their sources, the sources let
        // go of the tables, the detail goes before its master, and the database is last.
        window.reset();
        noteSource.SetDataSet(nullptr);
        requestSource.SetDataSet(nullptr);
        notes.reset();
        requests.reset();
        db.reset();
    }

    // Finds an item by object name anywhere below the window. A missing item is recorded as a
    // failure but null is still returned, so the caller has to expect that.
    QAction* Item(const char* name) const
    {
        auto* action = window->findChild<QAction*>(QLatin1String(name));
        EXPECT_NE(action, nullptr) << name;
        return action;
    }
};

} // namespace

TEST_F(PopupFixture, ItemsAreTheWindowsByName)
{
    const struct { const char* name; const char* caption; } items[] = {
        {"UndoMenuItem", "Undo"}, {"CutMenuItem", "Cut"}, {"CopyMenuItem", "Copy"},
        {"PasteMenuItem", "Paste"}, {"deleteMenuItem", "Delete"}, {"SelectMenuItem", "Select All"},
        {"saveMenuItem", "Copy To File..."}, {"loadMenuItem", "Paste From File..."},
        {"NotesMenuItem", "Usage Notes..."}, {"RulesMenuItem", "Rules Setup..."},
        {"FieldMenuItem", "Table"}};
    for (const auto& item : items) {
        QAction* action = Item(item.name);
        ASSERT_NE(action, nullptr);
        EXPECT_EQ(action->text(), QLatin1String(item.caption));
        EXPECT_TRUE(action->shortcut().isEmpty());
    }
    EXPECT_EQ(popup->objectName(), QStringLiteral("MyPopupTextMenu"));
    // The public member and the lookup by name must lead to the same action, as window code may
    // use either way.
    EXPECT_EQ(popup->DeleteMenuItem, Item("deleteMenuItem"));
    // Eleven items have captions in the table above; the other three include loadSepMenuItem,
    // which later tests look up.
    EXPECT_EQ(popup->actions().size(), 14);

    // Only windows of the system's own kind can carry it.
    QWidget plain;
    // Building the menu on a foreign window is allowed. The refusal comes with PrepareFor, when
    // the window is really needed.
    MyPopUpTextMenu stray(&plain);
    QLineEdit edit(&plain);
    try {
        stray.PrepareFor(&edit);
        FAIL() << "no exception";
    } catch (const Exception& error) {
        EXPECT_STREQ(error.what(), "Form is not of TZorvForm type");
    }
}

TEST_F(PopupFixture, ReadOnlyMemoOffersOnlyUndoCopyToFileAndSelectAll)
{
    memo->setFocus();
    memo->SetReadOnly(true);
    // With text on the clipboard, a disabled Paste can only be due to the read-only memo, not to
    // having nothing to paste.
    QApplication::clipboard()->setText(QStringLiteral("clip"));
    memo->selectAll();
    ASSERT_TRUE(popup->PrepareFor(memo));
    EXPECT_FALSE(Item("UndoMenuItem")->isEnabled());
    for (const char* name : {"CutMenuItem", "CopyMenuItem", "PasteMenuItem", "loadMenuItem",
                             "deleteMenuItem"})
        EXPECT_FALSE(Item(name)->isEnabled()) << name;
    // For a memo the file items stay in the menu even when read-only; loading is greyed out, not
    // hidden. On a single-line edit they disappear, as the next test shows.
    for (const char* name : {"saveMenuItem", "loadMenuItem", "loadSepMenuItem"})
        EXPECT_TRUE(Item(name)->isVisible()) << name;
    // Writing to a file leaves the field alone, so read-only does not block it.
    EXPECT_TRUE(Item("saveMenuItem")->isEnabled());
    // Not the main table, no rules or notes; rules also need the window's handler.
    EXPECT_FALSE(Item("NotesMenuItem")->isVisible());
    EXPECT_FALSE(Item("RulesMenuItem")->isVisible());
}

TEST_F(PopupFixture, EditWithSelectionAndClipboard)
{
    int afterPopup = 0;
    // Adds 1 only when the handler is called with this very popup, so the count checks both the
    // call and its argument.
    popup->OnAfterPopup = [&](MyPopUpTextMenu* sender) { afterPopup += sender == popup; };
    popup->OnRulesClick = [](MyPopUpTextMenu*) {};
    popup->MainTable = nullptr;
    title->setFocus();
    QApplication::clipboard()->setText(QStringLiteral("clip"));
    // Selects seven characters from position 0, the word Printer of "Printer jams".
    title->setSelection(0, 7);
    ASSERT_TRUE(popup->PrepareFor(title));
    EXPECT_EQ(afterPopup, 1);
    for (const char* name : {"CutMenuItem", "CopyMenuItem", "PasteMenuItem", "deleteMenuItem"})
        EXPECT_TRUE(Item(name)->isEnabled()) << name;
    for (const char* name : {"saveMenuItem", "loadMenuItem", "loadSepMenuItem", "FieldMenuItem"})
        EXPECT_FALSE(Item(name)->isVisible()) << name;

    // Takes away both conditions at once: without a selection Cut and Copy are off, without
    // clipboard text Paste is.
    QApplication::clipboard()->clear();
    title->deselect();
    ASSERT_TRUE(popup->PrepareFor(title));
    for (const char* name : {"CutMenuItem", "CopyMenuItem", "PasteMenuItem"})
        EXPECT_FALSE(Item(name)->isEnabled()) << name;

    // A control without a data set gets no menu.
    auto* plain = new QLineEdit(window.get());
    // A child added to a window that is already visible stays hidden until it is shown, and a
    // hidden widget cannot take the focus.
    plain->show();
    plain->setFocus();
    EXPECT_FALSE(popup->PrepareFor(plain));

    // Opened through a right click on the edit.
    title->setFocus();
    QPoint at(5, 5);
    // Sends the signal a right click would cause, without a mouse event. The emit returns with the
    // menu still open, so opening it must not block, and the checks below can look at it.
    emit title->customContextMenuRequested(at);
    EXPECT_TRUE(popup->isVisible());
    EXPECT_EQ(popup->PopupComponent(), title);
    vesktest::KeepPicture(popup->grab().toImage(), QStringLiteral("popuptextmenu.png"));
    popup->close();
}

TEST_F(PopupFixture, DeleteEmptiesTheEditAndPostsIt)
{
    title->setFocus();
    // Works on the focused control. For an edit it asks nothing, as the empty message list at the
    // end shows, and it leaves the record in edit state; the test posts it.
    popup->DeleteClick();
    EXPECT_EQ(title->text(), QString());
    EXPECT_EQ(requests->State(), dsEdit);
    requests->Post();
    EXPECT_EQ(requests->FieldByName(QStringLiteral("Title"))->AsString(), QString());
    EXPECT_TRUE(TDialogSeam::ShownMessages().isEmpty());
}

TEST_F(PopupFixture, DeleteNoteDeletesADetailRecordButClearsAPlainMemo)
{
    // A note of a detail table goes with its record.
    TDialogSeam::QueueMessageAnswer(mrYes);
    noteMemo->setFocus();
    window->LastActiveControl = noteMemo;
    // The hook may extend the question before it is shown: "Delete Note?" becomes "Delete Note?
    // (1)".
    popup->OnDeleteNotePrompt = [](QWidget*, QString& prompt) { prompt += QStringLiteral(" (1)"); };
    ASSERT_EQ(notes->RecordCount(), 2);
    EXPECT_TRUE(popup->DeleteNote(window.get(), noteMemo));
    EXPECT_EQ(notes->RecordCount(), 1);
    // Fatal, because the checks below read the first message and would run past an empty list.
    ASSERT_EQ(TDialogSeam::ShownMessages().size(), 1);
    EXPECT_EQ(TDialogSeam::ShownMessages().at(0).Caption, QStringLiteral("Confirm Delete"));
    EXPECT_EQ(TDialogSeam::ShownMessages().at(0).Text, QStringLiteral("Delete Note? (1)"));
    EXPECT_EQ(TDialogSeam::ShownMessages().at(0).Icon, miQuestion);

    // The request's own memo is only cleared; No leaves it alone.
    TDialogSeam::QueueMessageAnswer(mrNo);
    EXPECT_FALSE(popup->DeleteNote(window.get(), memo));
    // A No must not even start an edit, otherwise the record would be left open with nothing
    // changed.
    EXPECT_EQ(requests->State(), dsBrowse);
    TDialogSeam::QueueMessageAnswer(mrYes);
    memo->setFocus();
    window->LastActiveControl = memo;
    popup->DeleteClick();
    // Clearing the request's memo is an ordinary field edit, waiting for Post. The record itself
    // stays, which the count of 2 below confirms.
    EXPECT_EQ(requests->State(), dsEdit);
    requests->Post();
    EXPECT_TRUE(requests->FieldByName(QStringLiteral("Notes"))->AsString().isEmpty());
    EXPECT_EQ(requests->RecordCount(), 2);
    EXPECT_EQ(QApplication::focusWidget(), memo);

    // Without notes there is nothing to ask.
    requests->Next();
    // Both notes belong to request 1, so the step to request 2 empties the detail table. Fatal, as
    // the rest has no meaning if a note is still there.
    ASSERT_EQ(notes->RecordCount(), 0);
    // The list still holds the messages from above, so the test compares its length before and
    // after instead of expecting it to be empty.
    const qsizetype asked = TDialogSeam::ShownMessages().size();
    EXPECT_FALSE(popup->DeleteNote(window.get(), noteMemo));
    EXPECT_EQ(TDialogSeam::ShownMessages().size(), asked);
    // The focus goes to the memo even when there was nothing to delete.
    EXPECT_EQ(QApplication::focusWidget(), noteMemo);
}

TEST_F(PopupFixture, MemoTextGoesToAFileAndComesBack)
{
    memo->setFocus();
    const QString path = dir + QStringLiteral("/notes.txt");
    // The file dialog takes this path as its answer, so it has to be queued before the click.
    TDialogSeam::QueueFileAnswer(path);
    popup->SaveToFileClick();
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The saved file ends with a line break that is not in the memo: six characters of text, seven
    // bytes on disk. Loading drops it again, as the check after LoadFromFileClick shows.
    EXPECT_EQ(file.readAll(), QByteArray("Tray 2\n"));
    file.close();

    // Moves to the request with the empty memo, so the text found after loading must come from the
    // file.
    requests->Next();
    EXPECT_EQ(memo->toPlainText(), QString());
    TDialogSeam::QueueFileAnswer(path);
    popup->LoadFromFileClick();
    EXPECT_EQ(memo->toPlainText(), QStringLiteral("Tray 2"));
    requests->Post();
    EXPECT_EQ(requests->FieldByName(QStringLiteral("Notes"))->AsString(), QStringLiteral("Tray 2"));

    // A missing file is an error the user sees.
    TDialogSeam::QueueFileAnswer(dir + QStringLiteral("/missing.txt"));
    EXPECT_THROW(popup->LoadFromFileClick(), Exception);
}

TEST_F(PopupFixture, TableItemNamesTheComboEditsLookupTable)
{
    // Declared before projects, which holds its address, and so destroyed after it.
    TZorvLookupCache lookups;
    TZorvTableCache projects(&lookups, QStringLiteral("Project"));
    projects.SetTableLabel(QStringLiteral("R&D"));
    auto* combo = new TVeskDBComboEdit(window.get());
    combo->setGeometry(220, 10, 150, 22);
    combo->SetDataSource(&requestSource);
    combo->SetDataField(QStringLiteral("Title"));
    combo->show();
    int tableClicks = 0;
    popup->OnTableClick = [&](MyPopUpTextMenu*) { ++tableClicks; };
    combo->setFocus();
    // Given after the focus: the label is all the menu needs from the cache.
    combo->SetTableCache(&projects);
    ASSERT_TRUE(popup->PrepareFor(combo));
    QAction* table = Item("FieldMenuItem");
    EXPECT_TRUE(table->isVisible());
    // In a Qt menu text a single ampersand marks the shortcut letter and is not drawn, so the one
    // in "R&D" is doubled to appear.
    EXPECT_EQ(table->text(), QStringLiteral("R&&D Table..."));
    // A combo edit counts as a field of the main table.
    EXPECT_TRUE(Item("NotesMenuItem")->isVisible());
    table->trigger();
    EXPECT_EQ(tableClicks, 1);
    // The combo belongs to the window and lives on until TearDown, while projects ends with this
    // test. The combo has to drop the pointer first.
    combo->SetTableCache(nullptr);
}
