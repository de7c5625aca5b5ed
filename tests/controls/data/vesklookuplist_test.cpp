// The lookup list typed into on the offscreen platform: fixed Yes/No choices, free text
// that grows the choices as texts are left behind, and choices from the priority lookup
// table of a new server directory through the lookup cache.
#include "controls/data/veskdblist.h"
#include "controls/data/vesklookuplist.h"
#include "data/schema/newserverdir.h"
#include "data/schema/schemanames.h"
#include "data/shared/lookupcache.h"
#include "data/shared/revisions.h"
#include "platform/db/database.h"
#include "platform/db/field.h"
#include "platform/db/session.h"
#include "platform/db/table.h"
#include "pictures.h"
#include "testenv.h"

#include <QApplication>
#include <QDir>
#include <QPainter>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Base for the lookup list tests: an active window with the list at the top and a plain edit below
// it. The tests leave the list by giving the focus to other. Both controls are children of window
// and are deleted with it.
struct Shown
{
    QWidget window;
    QLineEdit* other;
    TVeskLookupList* list;
    Shown()
    {
        window.resize(260, 140);
        list = new TVeskLookupList(&window);
        list->setGeometry(30, 20, 150, 21);
        other = new QLineEdit(&window);
        other->setGeometry(30, 100, 150, 22);
        window.show();
        // Focus changes and typed keys reach the list as they would for a user once the window is
        // active, so the tests start from an activated window.
        QApplication::setActiveWindow(&window);
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
    }
    void Save(const QString& name)
    {
        vesktest::KeepPicture(vesktest::GrabWithPopup(&window, list->GetDropDownControl(), 120), name);
    }
};

} // namespace

TEST(VeskLookupList, YesNoChoicesIgnoreACache)
{
    Shown s;
    s.list->SetOptions(LookupOption(tloYesNo));
    EXPECT_EQ(s.list->Items(), (QStringList{"Yes", "No"}));
    EXPECT_EQ(s.list->ItemIndex(), 0);
    TZorvLookupCache cache;
    // The two choices come from the option and not from a table, so setting a null cache must
    // leave them as they are.
    s.list->SetTableCache(nullptr);
    EXPECT_EQ(s.list->Items(), (QStringList{"Yes", "No"}));
}

TEST(VeskLookupList, FreeTextGrowsTheChoicesAsTextsAreLeft)
{
    Shown s;
    s.list->SetOptions(LookupOption(tloUseHistory));
    s.list->SetTableCache(nullptr);
    EXPECT_EQ(s.list->Style(), csIncSearchEdit);
    int deactivations = 0, exits = 0;
    s.list->OnDeActivate = [&](TVeskLookupList*) { ++deactivations; };
    s.list->OnLookupExit = [&](TVeskLookupList*) { ++exits; };
    // Traced: the first leave gives {smith}, the second puts jones in front, and the third finds
    // smith already there. A repeat is neither added again nor moved to the front.
    for (const QString& typed : {QStringLiteral("smith"), QStringLiteral("jones"), QStringLiteral("smith")}) {
        s.list->setFocus(Qt::TabFocusReason);
        // The text of the previous round is removed first, so that each round leaves exactly the
        // typed word behind.
        s.list->selectAll();
        QTest::keyClick(s.list, Qt::Key_Delete);
        QTest::keyClicks(s.list, typed);
        // Moving the focus away is what takes the text into the choices. It also fires both
        // notices once, hence three of each after the loop.
        s.other->setFocus(Qt::TabFocusReason);
    }
    EXPECT_EQ(s.list->Items(), (QStringList{"jones", "smith"})) << "the newest first, no repeats";
    EXPECT_EQ(s.list->History(), (QStringList{"jones", "smith"}));
    EXPECT_EQ(deactivations, 3);
    EXPECT_EQ(exits, 3);
    s.list->setFocus(Qt::TabFocusReason);
    s.list->DropDown(ddButton);
    s.Save(QStringLiteral("vesklookuplist-history-open.png"));
    s.list->CloseUp();
    s.list->ClearChoices();
    EXPECT_TRUE(s.list->Items().isEmpty());
    EXPECT_TRUE(s.list->text().isEmpty());
}

TEST(VeskLookupList, ChoicesFromTheLookupCacheWithABlankFirst)
{
    TZorvRevisions revisions;
    TZorvLookupCache cache;
    const QString databaseDir = CreateNewServerDirectory(vesktest::newTempDir(QStringLiteral("server")));
    revisions.DatabaseName = databaseDir;
    cache.Database = Session().OpenDatabase(databaseDir);
    // The cache keeps this pointer. revisions is declared before cache, so it is destroyed after
    // it.
    cache.Revisions = &revisions;
    {
        // The table lives in its own block, so the three rows are posted and the table object is
        // gone before the cache is asked for the choices. The rows go in unsorted on purpose: the
        // list must show High, Low, Urgent.
        TTable lookup;
        lookup.SetDatabaseName(databaseDir);
        lookup.SetTableName(tnPriority);
        lookup.Open();
        for (const char* code : {"Urgent", "High", "Low"}) {
            lookup.Append();
            lookup.Fields(0)->SetAsString(QString::fromLatin1(code));
            lookup.Post();
        }
    }
    // Declared after the cache, so the list is destroyed before the cache it is bound to.
    Shown s;
    // Texts typed before a cache was bound survive in the history.
    s.list->SetOptions(LookupOption(tloUseHistory) | LookupOption(tloAddBlank) | LookupOption(tloActiveOnly));
    s.list->SetItems({QStringLiteral("typed before")});
    int loads = 0;
    // Set before the binding, because binding itself loads the choices and must report it exactly
    // once.
    s.list->OnLoadChoices = [&](TVeskLookupList*) { ++loads; };
    s.list->SetTableCache(cache.GetTableCache(tnPriority));
    EXPECT_EQ(s.list->History(), (QStringList{"typed before"}));
    EXPECT_EQ(loads, 1);
    // The limit of 30 applies while the table is bound; it is back to 0 after unbinding.
    EXPECT_EQ(s.list->MaxLength(), 30);
    EXPECT_EQ(s.list->Items(), (QStringList{"", "High", "Low", "Urgent"}));
    s.list->setFocus(Qt::TabFocusReason);
    // A lower-case u completes to Urgent, so matching disregards case.
    QTest::keyClicks(s.list, QStringLiteral("u"));
    EXPECT_EQ(s.list->text(), QStringLiteral("Urgent"));
    s.Save(QStringLiteral("vesklookuplist-cache-closed.png"));
    s.list->DropDown(ddButton);
    s.Save(QStringLiteral("vesklookuplist-cache-open.png"));
    s.list->CloseUp();
    s.other->setFocus(Qt::TabFocusReason);
    // Four is the blank entry plus the three codes, the same as before the list was left, although
    // the history option is still set.
    EXPECT_EQ(s.list->Items().size(), 4) << "a cache's choices do not grow";

    // Unbinding goes back to the history and free text.
    s.list->SetTableCache(nullptr);
    EXPECT_EQ(s.list->Items(), (QStringList{"typed before"}));
    EXPECT_EQ(s.list->MaxLength(), 0);
}

TEST(VeskDBList, EditorOverTheCellAddsARowAndHidesForOtherControls)
{
    QWidget window;
    window.resize(260, 200);
    auto* list = new TVeskDBList(&window);
    list->setGeometry(20, 20, 150, 120);
    list->SetColWidths(0, 146);
    auto* other = new QLineEdit(&window);
    other->setGeometry(20, 160, 150, 22);
    list->SetLookupOptions(LookupOption(tloManualList));
    list->SetTableCache(nullptr);
    window.show();
    QApplication::setActiveWindow(&window);
    // Stops the test here if activation fails, since the later checks depend on where the focus
    // is.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    other->setFocus(Qt::TabFocusReason);
    list->PlaceEditor();
    EXPECT_FALSE(list->Editor()->isVisible()) << "another control is active";

    list->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(list->Editor()->isVisible());
    const QRect cell = list->CellRect(0, 0);
    // The editor overlaps the cell's edge by one pixel at the left and top. Its width follows the
    // column: 146 - 3 = 143.
    EXPECT_EQ(list->Editor()->geometry(), QRect(-1, cell.top() - 1, 146 - 3, cell.height() + 1));
    QTest::keyClicks(list->Editor(), QStringLiteral("Acme"));
    EXPECT_EQ(list->Cells(0, 0), QStringLiteral("Acme"));
    EXPECT_EQ(list->RowCount(), 2) << "a value in the last row adds an empty row";
    EXPECT_EQ(list->Cells(0, 1), QString());
    vesktest::KeepPicture(window.grab().toImage(), QStringLiteral("veskdblist.png"));
    // Leaving hides the editor but not the value: the text had already reached cell (0, 0) while
    // it was being typed.
    other->setFocus(Qt::TabFocusReason);
    EXPECT_FALSE(list->Editor()->isVisible());
}
