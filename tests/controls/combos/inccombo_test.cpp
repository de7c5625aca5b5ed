// The incremental-search combos typed into and clicked with Qt Test: completion and
// refusal, Backspace, Escape/Enter in a dialog, the drop-down list's size, keys and mouse,
// values, sorting, the new-item step, and the data-aware combo on SQLite tables of a new
// server directory, with its lookup entries from the lookup cache.
#include "controls/data/dbinccombo.h"
#include "controls/combos/incdropdownlist.h"
#include "controls/combos/inccombo.h"
#include "controls/combos/listboxoptions.h"
#include "data/schema/newserverdir.h"
#include "data/schema/schemanames.h"
#include "data/shared/lookupcache.h"
#include "data/shared/revisions.h"
#include "platform/db/database.h"
#include "platform/db/field.h"
#include "platform/db/session.h"
#include "platform/db/table.h"
#include "platform/ui/application.h"
#include "platform/ui/dialogkeys.h"
#include "prioritycodes.h"
#include "pictures.h"
#include "testenv.h"
#include "valuescope.h"
#include "testprogramhost.h"

#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QDir>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Types and clicks into TIncCombo and TDBIncCombo as a user would, and checks text, selection,
// index, list and dataset state after each step. Most tests prepare a combo on the stack and hand
// it to a Window, which shows it, activates itself and gives the combo the focus. Text set before
// that becomes the edit-start text, which decides what a later blank or refused entry does, so the
// order of setup matters. Moving the focus to the Window's second edit triggers the leave steps.
// In the data-aware tests the text goes on from the combo to the field, and to the table on Post.
const QStringList kABB{QStringLiteral("Alpha"), QStringLiteral("Beta"), QStringLiteral("Betamax")};

// A shown, active window holding a combo (and a second control to leave to).
struct Window
{
    QWidget window;
    // Owned by the window through its parent, unlike the combo.
    QLineEdit* other;
    // Not owned. A Window must be declared after its combo, so that it is destroyed first and can
    // still detach it; a QWidget deletes the children it has left, which must not happen to a
    // stack object.
    TCustomIncCombo* combo;
    // The combo lives on the test's stack: it leaves the window before the window goes.
    ~Window() { combo->setParent(nullptr); }
    explicit Window(TCustomIncCombo* combo) : combo(combo)
    {
        window.resize(260, 120);
        combo->setParent(&window);
        combo->setGeometry(20, 20, 150, 22);
        other = new QLineEdit(&window);
        other->setGeometry(20, 70, 150, 22);
        window.show();
        QApplication::setActiveWindow(&window);
        // The gtest ASSERT macros return from the function and do not compile in a constructor, so
        // a failed activation is recorded here and the test goes on.
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
        // Comes last because focus events reach a widget only in an active window; the combo takes
        // its edit-start text at this point.
        combo->setFocus(Qt::TabFocusReason);
    }
};

void SavePicture(TCustomIncCombo* combo, const QString& name)
{
    // The window with the open list drawn where it stands on the screen.
    vesktest::KeepPicture(vesktest::GrabWithPopup(combo->window(), combo->GetDropDownControl(), 160), name);
}

struct Typed
{
    QString text;
    QString selected;
};

Typed State(const TCustomIncCombo& combo)
{
    return {combo.text(), combo.selectedText()};
}

} // namespace

TEST(IncCombo, TypingCompletesRefusesAndNotifiesOncePerChange)
{
    // One run: the keys typed into an empty combo, then the expected text, its selected tail and
    // the number of OnChange calls.
    struct Case
    {
        TComboStyle style;
        QString typed;
        QString text;
        QString selected;
        int changes;
    };
    // For "betam", b turns the empty text into Beta (1 change), e, t and a only shorten the
    // selected tail, and m switches to Betamax (2). In csIncSearchEdit the x of "betamx" is
    // accepted as well and replaces the selected "ax", which makes the third change and leaves
    // Betamx.
    const Case cases[] = {
        {csIncSearch, "b", "Beta", "eta", 1},
        {csIncSearch, "bEtA", "Beta", "", 1}, // completed in the entry's case; later keys keep the text
        {csIncSearch, "betam", "Betamax", "ax", 2},
        {csIncSearch, "betamx", "Betamax", "ax", 2}, // x refused
        {csIncSearch, "q", "", "", 0},                // nothing matches: refused
        {csIncSearchEdit, "betamx", "Betamx", "", 3},
        {csIncSearchEdit, "q", "q", "", 1},
    };
    for (const Case& c : cases) {
        // A new combo for each case, so text and count start from nothing.
        TIncCombo combo;
        combo.SetItems(kABB);
        combo.SetStyle(c.style);
        Window w(&combo);
        int changes = 0;
        // Set once the combo has the focus, so only the typing below is counted.
        combo.OnChange = [&](TCustomIncCombo*) { ++changes; };
        QTest::keyClicks(&combo, c.typed);
        EXPECT_EQ(combo.text(), c.text) << c.typed.toStdString();
        EXPECT_EQ(combo.selectedText(), c.selected) << c.typed.toStdString();
        EXPECT_EQ(changes, c.changes) << c.typed.toStdString();
    }
}

TEST(IncCombo, BackspaceAndDelete)
{
    TIncCombo combo;
    combo.SetItems(kABB);
    Window w(&combo);
    QTest::keyClicks(&combo, QStringLiteral("bet")); // Beta, "a" selected
    combo.setSelection(2, 2);                         // "ta" selected, caret after Be
    // Backspace removes the selected tail and also the last character before it: "Be" becomes "B",
    // which completes to Beta again, now with "eta" selected. The text looks unchanged; only the
    // selection shows the step back.
    QTest::keyClick(&combo, Qt::Key_Backspace);
    EXPECT_EQ(combo.text(), QStringLiteral("Beta"));
    EXPECT_EQ(combo.selectedText(), QStringLiteral("eta"));
    // Backspace that would leave an empty search text is refused.
    QTest::keyClick(&combo, Qt::Key_Backspace);
    EXPECT_EQ(combo.text(), QStringLiteral("Beta"));
    // The edit-start text was empty, so blanks are allowed: whole text selected at 0 clears.
    combo.selectAll();
    QTest::keyClick(&combo, Qt::Key_Backspace);
    EXPECT_EQ(combo.text(), QString());

    // A value that may not be blank: Delete on the whole text is refused.
    TIncCombo keep;
    keep.SetItems(kABB);
    // Set before the Window gives the focus, so the edit-start text is not empty and the combo may
    // not be blanked.
    keep.setText(QStringLiteral("Alpha"));
    Window w2(&keep);
    EXPECT_EQ(keep.EditStartText(), QStringLiteral("Alpha"));
    keep.selectAll();
    QTest::keyClick(&keep, Qt::Key_Delete);
    EXPECT_EQ(keep.text(), QStringLiteral("Alpha"));
    // Selected anew so that Backspace meets the same full selection as Delete did.
    keep.selectAll();
    QTest::keyClick(&keep, Qt::Key_Backspace);
    EXPECT_EQ(keep.text(), QStringLiteral("Alpha"));
}

TEST(IncCombo, MaxLengthAndPaste)
{
    TIncCombo combo;
    combo.SetItems(kABB);
    combo.SetStyle(csIncSearchEdit);
    combo.SetMaxLength(3);
    combo.setText(QStringLiteral("Betamax")); // text from code is never cut
    EXPECT_EQ(combo.text(), QStringLiteral("Betamax"));
    Window w(&combo);
    // Emptied first, since the seven characters set from code are already over the limit of 3.
    combo.setText(QString());
    QTest::keyClicks(&combo, QStringLiteral("xyzw"));
    // This style keeps text that matches no entry, so it is the length limit alone that refuses
    // the w.
    EXPECT_EQ(combo.text(), QStringLiteral("xyz"));

    TIncCombo pick;
    pick.SetItems(kABB);
    Window w2(&pick);
    QApplication::clipboard()->setText(QStringLiteral("bet"));
    QTest::keyClick(&pick, Qt::Key_V, Qt::ControlModifier);
    // A paste completes just as typing does. Of the two entries that begin with "bet" the first in
    // list order wins, index 1.
    EXPECT_EQ(pick.text(), QStringLiteral("Beta"));
    EXPECT_EQ(pick.ItemIndex(), 1);
    QApplication::clipboard()->setText(QStringLiteral("zzz"));
    pick.selectAll();
    // With the whole text selected the paste would replace all of it, so the old text has to be
    // put back.
    QTest::keyClick(&pick, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(pick.text(), QStringLiteral("Beta")) << "a paste that completes to nothing is undone";
}

TEST(IncCombo, EscapeAndEnterInADialog)
{
    QDialog dialog;
    auto* ok = new QPushButton(QStringLiteral("OK"), &dialog);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), &dialog);
    // QDialog lets Enter click an auto-default button by itself. With that off on both buttons,
    // the counted clicks come through TDialogKeys.
    ok->setAutoDefault(false);
    cancel->setAutoDefault(false);
    int okClicks = 0, cancelClicks = 0;
    QObject::connect(ok, &QPushButton::clicked, [&] { ++okClicks; });
    QObject::connect(cancel, &QPushButton::clicked, [&] { ++cancelClicks; });
    TDialogKeys::Of(&dialog)->SetDefaultButton(ok);
    TDialogKeys::Of(&dialog)->SetCancelButton(cancel);
    // Allocated with the dialog as parent, which deletes it, so this test needs no Window.
    auto* combo = new TIncCombo(&dialog);
    combo->SetItems(kABB);
    // Becomes the edit-start text when the combo gains the focus, and is what Escape brings back
    // below.
    combo->setText(QStringLiteral("Alpha"));
    ok->move(10, 60);
    cancel->move(100, 60);
    dialog.show();
    QApplication::setActiveWindow(&dialog);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    combo->setFocus(Qt::TabFocusReason);

    QTest::keyClick(combo, Qt::Key_Escape);
    EXPECT_EQ(cancelClicks, 1) << "Escape right after gaining the focus reaches the dialog";
    QTest::keyClicks(combo, QStringLiteral("b"));
    QTest::keyClick(combo, Qt::Key_Escape);
    EXPECT_EQ(cancelClicks, 1) << "after a change Escape only restores";
    EXPECT_EQ(combo->text(), QStringLiteral("Alpha"));

    QTest::keyClick(combo, Qt::Key_Down); // opens the list
    ASSERT_TRUE(combo->DroppedDown());
    QTest::keyClick(combo, Qt::Key_Return);
    EXPECT_FALSE(combo->DroppedDown());
    EXPECT_EQ(okClicks, 0) << "Enter with the list open only closes it";
    // The list is closed now, so the same key passes on to the dialog's default button.
    QTest::keyClick(combo, Qt::Key_Return);
    EXPECT_EQ(okClicks, 1);
}

TEST(IncCombo, DropDownSizeScrollBarAndWidth)
{
    TIncCombo combo;
    QStringList eight;
    // Eight entries are one more than the list shows at once, which forces the scroll bar.
    for (int i = 1; i <= 8; ++i)
        eight.append(QStringLiteral("Entry %1").arg(i));
    combo.SetItems(eight);
    Window w(&combo);
    combo.DropDown(ddButton);
    TIncDropDownList* list = combo.List();
    ASSERT_NE(list, nullptr);
    const int rowHeight = QFontMetrics(list->font()).height();
    // Seven rows, each one pixel taller than the font, and 4 pixels more. With a font height of 15
    // that is 7 * 16 + 4 = 116.
    EXPECT_EQ(list->height(), 7 * (rowHeight + 1) + 4);
    EXPECT_TRUE(list->verticalScrollBar()->isVisible());
    EXPECT_GE(list->width(), combo.GetDropDownWidth());
    SavePicture(&combo, QStringLiteral("inccombo-open-8.png"));
    combo.CloseUp();
    EXPECT_EQ(combo.List(), nullptr) << "the list is freed on close";

    combo.SetItems(kABB);
    // A width of -1 makes the list exactly as wide as the combo.
    combo.DropDownOptions()->SetWidth(-1);
    combo.DropDown(ddButton);
    // Fetched again, because closing freed the list that the old pointer named.
    list = combo.List();
    // Fewer entries than the limit shrink the list: with a font height of 15, 3 * 16 + 4 = 52.
    EXPECT_EQ(list->height(), 3 * (rowHeight + 1) + 4);
    EXPECT_FALSE(list->verticalScrollBar()->isVisible());
    EXPECT_EQ(list->width(), combo.width());
    // Placed right under the combo.
    EXPECT_EQ(list->pos().y(), combo.mapToGlobal(QPoint(0, combo.height())).y());
    combo.CloseUp();
    SavePicture(&combo, QStringLiteral("inccombo-closed.png"));
}

TEST(IncCombo, ColumnsTitlesAndColumnWidths)
{
    EXPECT_EQ(ColumnText(QStringLiteral("A;B"), 1), QStringLiteral("B"));
    // A tab takes precedence as separator. Once a row holds one, a semicolon is plain text, so
    // column 1 is "B;C".
    EXPECT_EQ(ColumnText(QStringLiteral("A\tB;C"), 1), QStringLiteral("B;C"));
    QString col;
    // The result tells a missing column from an empty one: false past the last column, and for an
    // empty row even at column 0.
    EXPECT_FALSE(GetColumnText(QStringLiteral("A;B"), 2, col));
    EXPECT_FALSE(GetColumnText(QString(), 0, col));
    QString row = QStringLiteral("a");
    // Writing past the end fills in the columns between: column 1 is added empty, hence the two
    // tabs.
    SetColumnText(row, 2, QStringLiteral("c"));
    EXPECT_EQ(row, QStringLiteral("a\t\tc"));

    TIncCombo combo;
    combo.SetItems({QStringLiteral("HI;High priority"), QStringLiteral("LO;Low priority")});
    // A bad list is refused as a whole. The valid 10 before the x is not kept, as the next check
    // shows.
    EXPECT_THROW(combo.DropDownOptions()->SetColWidths(QStringLiteral("10;x")), EInvalidOperation);
    EXPECT_EQ(combo.DropDownOptions()->ColWidths(), QString());
    // The second width is left blank; only the first column gets a set width.
    combo.DropDownOptions()->SetColWidths(QStringLiteral("4;"));
    combo.DropDownOptions()->SetTitles(true);
    combo.DropDownOptions()->SetTitleText(QStringLiteral("Code;Name"));
    Window w(&combo);
    // The search and the combo's text use the first column only, so "l" gives "LO" without the
    // name.
    QTest::keyClicks(&combo, QStringLiteral("l"));
    EXPECT_EQ(combo.text(), QStringLiteral("LO"));
    combo.DropDown(ddButton);
    TIncDropDownList* list = combo.List();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->ColCount(), 2);
    EXPECT_EQ(list->FixedRows(), 1);
    // The title takes row 0, so entry 1 stands in row 1 + 1.
    EXPECT_EQ(list->Row(), 2) << "the selected entry is the current row below the title";
    // A column width counts characters, measured by the digit 0, plus 4 pixels. With a digit 7
    // pixels wide, a width of 4 gives 32.
    EXPECT_EQ(list->ColWidths(0), QFontMetrics(list->font()).horizontalAdvance(QLatin1Char('0')) * 4 + 4);
    SavePicture(&combo, QStringLiteral("inccombo-open-titles.png"));
}

TEST(IncCombo, ListKeysAndMouse)
{
    TIncCombo combo;
    QStringList items;
    for (int i = 0; i < 20; ++i)
        items.append(QStringLiteral("Item %1").arg(i, 2, 10, QLatin1Char('0')));
    combo.SetItems(items);
    Window w(&combo);
    // The first Down only opens the list and selects nothing; the second one moves within it.
    QTest::keyClick(&combo, Qt::Key_Down);
    ASSERT_TRUE(combo.DroppedDown());
    QTest::keyClick(&combo, Qt::Key_Down); // no entry selected: the candidate (0)
    EXPECT_EQ(combo.ItemIndex(), 0);
    QTest::keyClick(&combo, Qt::Key_PageDown);
    // A page is one less than the seven visible rows, so the step goes from 0 to 6.
    EXPECT_EQ(combo.ItemIndex(), 6);
    QTest::keyClick(&combo, Qt::Key_Up);
    EXPECT_EQ(combo.ItemIndex(), 5);
    EXPECT_EQ(combo.text(), QStringLiteral("Item 05"));
    // Jumps to the last of the 20 entries while the list is open, to test the lower end.
    combo.SetItemIndex(19);
    QTest::keyClick(&combo, Qt::Key_Down);
    EXPECT_EQ(combo.ItemIndex(), 19) << "Down on the last entry stays";

    // A click on a row picks its entry and closes the list.
    TIncDropDownList* list = combo.List();
    ASSERT_NE(list, nullptr);
    // The top row is in view however far the list has scrolled, and without a title row its number
    // is the entry's index.
    const QRect cell = list->CellRect(0, list->TopRow());
    QTest::mousePress(list->viewport(), Qt::LeftButton, {}, cell.center());
    QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, cell.center());
    EXPECT_EQ(combo.ItemIndex(), list->TopRow());
    EXPECT_FALSE(combo.DroppedDown());

    // The button opens and closes the list.
    QTest::mouseClick(&combo, Qt::LeftButton, {}, combo.ButtonRect().center());
    EXPECT_TRUE(combo.DroppedDown());
    QTest::mouseClick(&combo, Qt::LeftButton, {}, combo.ButtonRect().center());
    EXPECT_FALSE(combo.DroppedDown());
    // A press elsewhere closes it too.
    combo.DropDown(ddButton);
    // The press lands on the window's other edit, outside both the combo and its list.
    QTest::mouseClick(w.other, Qt::LeftButton);
    EXPECT_FALSE(combo.DroppedDown());

    EXPECT_EQ(TIncDropDownList::ScrollInterval(0), 250);
    EXPECT_EQ(TIncDropDownList::ScrollInterval(2), 250);
    EXPECT_EQ(TIncDropDownList::ScrollInterval(10), 145);
    EXPECT_EQ(TIncDropDownList::ScrollInterval(20), 0);
}

TEST(IncCombo, CandidateWithoutSelectionShowsAFocusFrame)
{
    TIncCombo combo;
    combo.SetItems(kABB);
    combo.SetStyle(csIncSearchEdit);
    Window w(&combo);
    // "be" completes to Beta, and the x then fits no entry. This style keeps the typed text, so no
    // entry is selected, yet Beta stays the candidate.
    QTest::keyClicks(&combo, QStringLiteral("bex"));
    EXPECT_EQ(combo.text(), QStringLiteral("Bex"));
    EXPECT_EQ(combo.ItemIndex(), -1);
    EXPECT_EQ(combo.CandidateText(), QStringLiteral("Beta"));
    combo.DropDown(ddButton);
    // Opening the list must not copy the candidate into the text.
    EXPECT_EQ(combo.text(), QStringLiteral("Bex"));
    // There is no title row, so the candidate's row equals its index, 1.
    EXPECT_EQ(combo.List()->Row(), 1);
    SavePicture(&combo, QStringLiteral("inccombo-open-candidate.png"));
}

TEST(IncCombo, ValuesSelectByValueAndSorting)
{
    TIncCombo combo;
    combo.SetItems(kABB);
    combo.SetValues({QStringLiteral("A"), QStringLiteral("B")});
    combo.SetUseValues(true);
    // Three entries but only two values, so index 2 lies past the end of the values.
    combo.SetItemIndex(2);
    EXPECT_EQ(combo.Value(), QString()) << "the third entry has no value";
    // Values are compared without regard to case: "b" finds "B" at index 1.
    combo.SelectByValue(QStringLiteral("b"));
    EXPECT_EQ(combo.ItemIndex(), 1);
    combo.SetUseValues(false);
    // The text differs from Beta only in case, which is enough to fail here, and the failure
    // clears the earlier selection.
    combo.SelectByValue(QStringLiteral("beta"));
    EXPECT_EQ(combo.ItemIndex(), -1) << "without values the text must match exactly";

    TIncCombo sorted;
    sorted.SetItems({QStringLiteral("pear"), QStringLiteral("Apple"), QStringLiteral("banana")});
    sorted.SetValues({QStringLiteral("3"), QStringLiteral("1"), QStringLiteral("2")});
    // Sorting moves each value along with its entry: pear, first with "3", ends last and still has
    // "3".
    sorted.DropDownOptions()->SetSorted(true);
    EXPECT_EQ(sorted.Items(), (QStringList{"Apple", "banana", "pear"}));
    EXPECT_EQ(sorted.Values(), (QStringList{"1", "2", "3"}));
    sorted.AddItem(QStringLiteral("Cherry"));
    // The new entry goes to its sorted place at once. Index 2, after banana, shows that case is
    // ignored; by character code the capital C would come before the small b.
    EXPECT_EQ(sorted.Items().at(2), QStringLiteral("Cherry"));

    TIncCombo uneven;
    uneven.SetItems({QStringLiteral("b"), QStringLiteral("a")});
    // One value for two entries: reordering could no longer keep the pairs together.
    uneven.SetValues({QStringLiteral("1")});
    uneven.SetUseValues(true);
    uneven.DropDownOptions()->SetSorted(true);
    EXPECT_EQ(uneven.Items(), (QStringList{"b", "a"})) << "values of another length: no sort";
}

TEST(IncCombo, LeavingWithANewTextRunsTheNewItemStep)
{
    // Without a handler the new text is kept; a handler that throws refuses it.
    for (const bool refuse : {false, true}) {
        TIncCombo combo;
        combo.SetItems(kABB);
        combo.SetStyle(csIncSearchEdit);
        combo.setText(QStringLiteral("Alpha"));
        if (refuse)
            combo.OnNewItem = [](TCustomIncListBoxCombo*) { throw Exception(QStringLiteral("not in the list")); };
        Window w(&combo);
        // Selected so that Gamma replaces the old text instead of extending it.
        combo.selectAll();
        QTest::keyClicks(&combo, QStringLiteral("Gamma"));
        // Leaving is what calls OnNewItem. The handler's exception does not come out of setFocus:
        // the combo takes it as a refusal and puts the edit-start text back.
        w.other->setFocus(Qt::TabFocusReason);
        EXPECT_EQ(combo.text(), refuse ? QStringLiteral("Alpha") : QStringLiteral("Gamma"));
    }
}

TEST(IncCombo, ReadOnlyRefusesEditsButShowsTheList)
{
    TIncCombo combo;
    combo.SetItems(kABB);
    combo.setText(QStringLiteral("Alpha"));
    combo.SetReadOnly(true);
    combo.SetShowDisabled(true);
    Window w(&combo);
    QTest::keyClicks(&combo, QStringLiteral("b"));
    QTest::keyClick(&combo, Qt::Key_Backspace);
    QTest::keyClick(&combo, Qt::Key_Delete);
    // On a read-only combo the Down key does not open the list, although the button does.
    QTest::keyClick(&combo, Qt::Key_Down);
    QTest::keyClick(&combo, Qt::Key_X, Qt::ControlModifier);
    EXPECT_EQ(combo.text(), QStringLiteral("Alpha"));
    EXPECT_FALSE(combo.DroppedDown());
    QTest::mouseClick(&combo, Qt::LeftButton, {}, combo.ButtonRect().center());
    EXPECT_TRUE(combo.DroppedDown());
    // A click in the list picks nothing.
    TIncDropDownList* list = combo.List();
    QTest::mousePress(list->viewport(), Qt::LeftButton, {}, list->CellRect(0, 2).center());
    EXPECT_EQ(combo.text(), QStringLiteral("Alpha"));
    combo.CloseUp();
    const QImage image = combo.grab().toImage();
    // Samples the middle height just left of the button, where the short text does not reach, so
    // the pixel is pure background.
    EXPECT_EQ(image.pixelColor(combo.ButtonRect().left() - 4, combo.height() / 2), QColor(0xC0, 0xC0, 0xC0)) << "silver background";
    SavePicture(&combo, QStringLiteral("inccombo-readonly.png"));
}

TEST(IncCombo, TypedTextStaysClearOfTheButton)
{
    const struct
    {
        const char* name;
        bool staticEdge;
        bool frame;
    } cases[] = {{"3D frame", false, true}, {"static edge", true, false}, {"no border", false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TIncCombo combo;
        combo.SetItems(kABB);
        combo.SetStyle(csIncSearchEdit);
        combo.SetStaticEdge(c.staticEdge);
        // Set behind the combo's back: the edit rectangle follows at the next paint.
        combo.setFrame(c.frame);
        Window w(&combo);
        // Far wider than the 150 pixel combo, so the text has to scroll. It matches no entry,
        // which is why the test uses csIncSearchEdit.
        QTest::keyClicks(&combo, QStringLiteral("Zanzibar Road 1234, behind the old water tower"));
        // Returns the caret's horizontal centre after the key. The repaint must come before the
        // query, or the position would be the one from before scrolling.
        auto caretAfter = [&](Qt::Key key) {
            QTest::keyClick(&combo, key);
            combo.repaint(); // the line edit scrolls its text when it paints
            return combo.inputMethodQuery(Qt::ImCursorRectangle).toRect().center().x();
        };
        // At the end of the text the caret is as far right as it gets; past the button's left
        // edge, the button would cover the typed text.
        EXPECT_LT(caretAfter(Qt::Key_End), combo.ButtonRect().left());
        EXPECT_GT(caretAfter(Qt::Key_Home), combo.ClientArea().left());
    }
}

TEST(IncCombo, OwnPopupOrAnotherWindowIsNoLeave)
{
    TIncCombo combo;
    combo.SetItems(kABB);
    int exits = 0;
    combo.OnExit = [&](TCustomIncCombo*) { ++exits; };
    Window w(&combo);
    combo.DropDown(ddButton);
    EXPECT_TRUE(combo.hasFocus()) << "the list never takes the focus";
    QFocusEvent popup(QEvent::FocusOut, Qt::PopupFocusReason);
    QCoreApplication::sendEvent(&combo, &popup);
    // Both focus events are sent by hand, so the real focus stays on the combo. That leaves the
    // setFocus below as the one true leave, which OnExit counts.
    QFocusEvent box(QEvent::FocusOut, Qt::ActiveWindowFocusReason);
    QCoreApplication::sendEvent(&combo, &box);
    EXPECT_EQ(exits, 0);
    EXPECT_FALSE(combo.DroppedDown()) << "another window closes the list";
    w.other->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(exits, 1);
}

// --- the data-aware combo on a new server directory

namespace {
// Adds nothing to the base, which supplies the table, source and priorities used below; TEST_F
// names the test suite after this type.
struct DBComboFixture : PriorityTasksFixture
{
};
} // namespace

TEST_F(DBComboFixture, TypeLeaveAndPost)
{
    // The later checks depend on this order: "Low" must be index 1 and "u" must match one entry
    // only.
    ASSERT_EQ(priorities, (QStringList{"High", "Low", "Medium", "Urgent"}));
    TDBIncCombo combo;
    combo.SetItems(priorities);
    combo.SetDataSource(&source);
    combo.SetDataField(QStringLiteral("Priority"));
    EXPECT_EQ(combo.text(), QStringLiteral("Low"));
    EXPECT_EQ(combo.ItemIndex(), 1);
    Window w(&combo);
    // Dropping the list down changes neither the text nor the field.
    combo.DropDown(ddButton);
    EXPECT_EQ(combo.text(), QStringLiteral("Low"));
    EXPECT_EQ(table->State(), dsBrowse);
    SavePicture(&combo, QStringLiteral("dbinccombo-open.png"));
    combo.CloseUp();
    combo.selectAll();
    QTest::keyClicks(&combo, QStringLiteral("u"));
    EXPECT_EQ(combo.text(), QStringLiteral("Urgent"));
    EXPECT_EQ(table->State(), dsEdit) << "the first change puts the dataset into edit state";
    // Leaving writes the text to the field; the table itself gets it only with the Post below.
    w.other->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(table->FieldByName(QStringLiteral("Priority"))->AsString(), QStringLiteral("Urgent"));
    table->Post();
    // Reads the record again, so the last check sees the stored value and not the edit buffer.
    table->Refresh();
    EXPECT_EQ(table->FieldByName(QStringLiteral("Priority"))->AsString(), QStringLiteral("Urgent"));
    SavePicture(&combo, QStringLiteral("dbinccombo-closed.png"));
}

TEST_F(DBComboFixture, NoTypingWithoutEditRights)
{
    TDBIncCombo combo;
    combo.SetItems(priorities);
    combo.SetDataSource(&source);
    combo.SetDataField(QStringLiteral("Priority"));
    // Without AutoEdit a keystroke may not start editing, so the combo has to refuse it and leave
    // the dataset browsing.
    source.SetAutoEdit(false);
    Window w(&combo);
    QTest::keyClicks(&combo, QStringLiteral("h"));
    EXPECT_EQ(combo.text(), QStringLiteral("Low"));
    EXPECT_EQ(table->State(), dsBrowse);
    // Allowed again, so that in the second half ReadOnly alone is what refuses the key.
    source.SetAutoEdit(true);
    combo.SetReadOnly(true);
    QTest::keyClicks(&combo, QStringLiteral("h"));
    EXPECT_EQ(combo.text(), QStringLiteral("Low"));
}

TEST_F(DBComboFixture, BlankComboStoresNull)
{
    TDBIncCombo combo;
    combo.SetItems(priorities);
    // Needed because the field starts as "Low": a combo with a filled edit-start text otherwise
    // refuses to be emptied.
    combo.SetCanBeBlank(true);
    combo.SetDataSource(&source);
    combo.SetDataField(QStringLiteral("Priority"));
    Window w(&combo);
    combo.selectAll();
    QTest::keyClick(&combo, Qt::Key_Backspace);
    EXPECT_EQ(combo.text(), QString());
    // The focus has not moved, so Post itself must fetch the combo's pending text. The empty text
    // arrives as null, not as an empty string.
    table->Post();
    EXPECT_TRUE(table->FieldByName(QStringLiteral("Priority"))->IsNull());
}

TEST_F(DBComboFixture, UseValuesShowsTheEntryOfTheStoredValue)
{
    TDBIncCombo combo;
    combo.SetItems({QStringLiteral("Four hours"), QStringLiteral("Eight hours")});
    combo.SetValues({QStringLiteral("4"), QStringLiteral("8")});
    combo.SetUseValues(true);
    combo.SetDataSource(&source);
    combo.SetDataField(QStringLiteral("Hours"));
    // The field holds 4, and the combo shows the entry at the same position as that value.
    EXPECT_EQ(combo.text(), QStringLiteral("Four hours"));
    Window w(&combo);
    QTest::keyClick(&combo, Qt::Key_Down);
    // The first Down opened the list; this one moves from entry 0 to entry 1, whose value is "8".
    QTest::keyClick(&combo, Qt::Key_Down);
    EXPECT_EQ(combo.Value(), QStringLiteral("8"));
    QTest::keyClick(&combo, Qt::Key_Return);
    table->Post();
    EXPECT_EQ(table->FieldByName(QStringLiteral("Hours"))->AsInteger(), 8);

    table->Edit();
    // Written past the combo, which has to follow the field. With no entry for 5 it shows blank
    // instead of keeping the old entry.
    table->FieldByName(QStringLiteral("Hours"))->SetAsInteger(5);
    EXPECT_EQ(combo.text(), QString()) << "no Values line matches";
    EXPECT_EQ(combo.ItemIndex(), -1);
    table->Cancel();
}

TEST_F(DBComboFixture, UseValuesShowsTheSameValueAgainAfterTheSourceWasSwitchedOff)
{
    // A window that shows row after row switches its source off between them; the next
    // row holding the same value must show its entry again, not the cleared text.
    table->Append();
    table->FieldByName(QStringLiteral("_ID"))->SetAsInteger(2);
    // The same hours as in the first record, so moving between the two does not change the value.
    table->FieldByName(QStringLiteral("Hours"))->SetAsInteger(4);
    table->Post();
    table->First();
    TDBIncCombo combo;
    combo.SetItems({QStringLiteral("Four hours"), QStringLiteral("Eight hours")});
    combo.SetValues({QStringLiteral("4"), QStringLiteral("8")});
    combo.SetUseValues(true);
    combo.SetDataSource(&source);
    combo.SetDataField(QStringLiteral("Hours"));
    ASSERT_EQ(combo.text(), QStringLiteral("Four hours"));
    source.SetEnabled(false);
    EXPECT_EQ(combo.text(), QString());
    // Moves while the source is off. When it is switched on again the combo gets "4" as before,
    // and must not skip it as unchanged, since its text has been cleared meanwhile.
    table->Next();
    source.SetEnabled(true);
    EXPECT_EQ(combo.text(), QStringLiteral("Four hours"));
    EXPECT_EQ(combo.ItemIndex(), 0);
    EXPECT_EQ(combo.Value(), QStringLiteral("4"));
    EXPECT_EQ(table->State(), dsBrowse) << "showing the entry again is no change";
}

TEST_F(DBComboFixture, ARefusedValueKeepsTextAndFocusAndStopsThePost)
{
    // Declared before the hook, whose handler writes into it, so it outlives the hook.
    QStringList errors;
    vesktest::TestProgramHost hook;
    hook.OnException = [&](const Exception& e) { errors.append(e.Message()); };
    TDBIncCombo combo;
    combo.SetStyle(csIncSearchEdit);
    combo.SetDataSource(&source);
    combo.SetDataField(QStringLiteral("Hours"));
    Window w(&combo);
    combo.selectAll();
    // Not a number, so the Hours field cannot take it; the style lets such text be typed at all.
    QTest::keyClicks(&combo, QStringLiteral("abc"));
    ASSERT_EQ(table->State(), dsEdit);
    // Leaving: the conversion error is shown, the text stays, the focus comes back.
    w.other->setFocus(Qt::TabFocusReason);
    // Lets pending events run before the reported error and the returned focus are checked.
    QCoreApplication::processEvents();
    ASSERT_EQ(errors.size(), 1) << errors.join("|").toStdString();
    EXPECT_TRUE(errors.at(0).contains(QStringLiteral("abc")));
    EXPECT_EQ(combo.text(), QStringLiteral("abc"));
    EXPECT_TRUE(combo.hasFocus());
    // All of it is selected, so the next key replaces the refused text.
    EXPECT_EQ(combo.selectedText(), QStringLiteral("abc"));
    // Posting stops with the error; nothing is written.
    EXPECT_THROW(table->Post(), Exception);
    EXPECT_EQ(table->State(), dsEdit);
    EXPECT_EQ(combo.text(), QStringLiteral("abc"));

    // A set-text handler that refuses the text behaves the same.
    table->Cancel();
    TField* priority = table->FieldByName(QStringLiteral("Priority"));
    priority->OnSetText = [](TField*, const QString& text) {
        throw Exception(QStringLiteral("'%1' is not allowed").arg(text));
    };
    TDBIncCombo second;
    second.SetStyle(csIncSearchEdit);
    second.SetDataSource(&source);
    second.SetDataField(QStringLiteral("Priority"));
    Window w2(&second);
    second.selectAll();
    QTest::keyClicks(&second, QStringLiteral("Someday"));
    // Posts without leaving first, so the handler's exception reaches the caller through Post
    // itself.
    EXPECT_THROW(table->Post(), Exception);
    EXPECT_EQ(second.text(), QStringLiteral("Someday"));
    EXPECT_EQ(table->State(), dsEdit);
    priority->OnSetText = nullptr;
    table->Cancel();
}
