// The attachment path window: which buttons the typed paths enable, what Browse fills,
// Find Links and Change Links driven by clicks with the statistics shown, and the refusals
// of the new folder with the focus back in its edit.
#include "services/admin/attachpaths.h"
#include "admin/chgattachpathsform.h"
#include "controls/data/zorvcontrols.h"
#include "data/schema/newserverdir.h"
#include "data/schema/schemanames.h"
#include "platform/db/database.h"
#include "platform/db/session.h"
#include "platform/ui/dialogseam.h"
#include "testenv.h"

#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QSqlQuery>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Each test gets a window of its own on a new server directory, with an old and a new folder that
// really exist on disk. A test puts attachment rows in with AddLink, works the window through its
// edits and clicks, then compares the three statistics labels read by Counts and the row read back
// by StoredName. The dialog seam is emptied before and after, so queued answers and recorded
// messages stay within one test.
class ChangeAttachPathFormTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TDialogSeam::Reset();
        databaseDir = CreateNewServerDirectory(vesktest::newTempDir(QStringLiteral("server")));
        db = Session().OpenDatabase(databaseDir);
        // Both folders end in a separator, the form that links are stored with here. The folder
        // name "att" matters too: one test builds its sibling "attic" from it.
        oldDir = vesktest::newTempDir(QStringLiteral("old")) + "/att/";
        newDir = vesktest::newTempDir(QStringLiteral("new")) + "/Files/";
        QDir().mkpath(oldDir);
        QDir().mkpath(newDir);
        form = std::make_unique<TChangeAttachPathForm>(nullptr, databaseDir);
        // No network file system here: every existing folder counts as shared.
        form->Changer()->IsSharedDirectory = [](const QString&) { return true; };
        form->show();
        // The tests move focus and send keys, which needs a window that is really on screen.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    }
    void TearDown() override
    {
        form.reset();
        TDialogSeam::Reset();
    }
    // Writes one attachment row. The attachment ID is fixed at 1, and the three bound values fill
    // row ID, name and type in that order.
    void AddLink(int ID, const QString& Name, int Type = 0)
    {
        db->Execute(QStringLiteral("INSERT INTO %1 (%2, %3, %4, %5) VALUES (?, 1, ?, ?)")
                        .arg(tnLogAtt, fn_ID, fn_Attach_ID, fn_Name, fn_Type),
                    {ID, Name, Type});
    }
    // Reads the name straight from the table, so a test sees what was stored and not what the
    // window shows. A failed query or a missing row gives an empty string, which equals none of
    // the expected paths.
    QString StoredName(int ID)
    {
        QSqlQuery q(db->Connection());
        q.prepare(QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ?").arg(fn_Name, tnLogAtt, fn_ID));
        q.addBindValue(ID);
        return q.exec() && q.next() ? q.value(0).toString() : QString();
    }
    // Label texts in the order matching, changed, skipped; they are compared as strings.
    QStringList Counts() const
    {
        return {form->MatchingPaths->text(), form->LinksChanged->text(), form->LinksSkipped->text()};
    }

    QString databaseDir, oldDir, newDir;
    TDatabase* db = nullptr;
    std::unique_ptr<TChangeAttachPathForm> form;
};

} // namespace

TEST_F(ChangeAttachPathFormTest, TypedPathsEnableTheButtons)
{
    struct Case { const char* current; const char* next; bool find; bool change; };
    // Finding needs only the current path, changing needs both. Blanks count as empty on either
    // side: "  " with "/x" enables nothing, and "/a" with "  " enables only Find Links.
    const Case cases[] = {{"", "", false, false},
                          {"  ", "/x", false, false},
                          {"/a", "", true, false},
                          {"/a", "  ", true, false},
                          {"/a", "/b", true, true}};
    for (const Case& c : cases) {
        form->CurLinkPath->setText(QString::fromUtf8(c.current));
        form->NewLinkPath->setText(QString::fromUtf8(c.next));
        EXPECT_EQ(form->FindLinksBtn->isEnabled(), c.find) << c.current << "|" << c.next;
        EXPECT_EQ(form->ChangeLinksBtn->isEnabled(), c.change) << c.current << "|" << c.next;
    }
    EXPECT_EQ(Counts(), (QStringList{"0", "0", "0"}));
    EXPECT_EQ(form->minimumSize(), QSize(565, 305));
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Change Attachment Paths"));
}

TEST_F(ChangeAttachPathFormTest, BrowseFillsTheEditLastEntered)
{
    EXPECT_EQ(form->BrowseTarget(), form->CurLinkPath); // the window opens in the current path
    EXPECT_TRUE(form->browseBtn->isEnabled());

    form->NewLinkPath->setFocus();
    // Lets the focus change be handled before the target is read.
    QCoreApplication::processEvents();
    ASSERT_EQ(form->BrowseTarget(), form->NewLinkPath);
    // The answer has to be queued before the click, which asks for it. It has no final separator;
    // the edit must show it with one.
    TDialogSeam::QueueFileAnswer(newDir + "sub");
    QTest::mouseClick(form->browseBtn, Qt::LeftButton);
    EXPECT_EQ(form->NewLinkPath->text(), newDir + "sub/");
    EXPECT_TRUE(form->CurLinkPath->text().isEmpty());

    TDialogSeam::QueueFileCancel(); // a cancelled dialog leaves the edit as it is
    QTest::mouseClick(form->browseBtn, Qt::LeftButton);
    EXPECT_EQ(form->NewLinkPath->text(), newDir + "sub/");

    // With an empty current path this button is disabled, and a disabled widget cannot take the
    // focus, so it is enabled by hand.
    form->FindLinksBtn->setEnabled(true);
    form->FindLinksBtn->setFocus();
    QCoreApplication::processEvents();
    EXPECT_EQ(form->BrowseTarget(), nullptr); // a button has nothing to fill
    EXPECT_FALSE(form->browseBtn->isEnabled());
}

TEST_F(ChangeAttachPathFormTest, FindAndChangeShowTheirCounts)
{
    AddLink(1, oldDir + "Plan.odt");
    AddLink(2, oldDir + "Gone.txt");
    AddLink(3, oldDir + "Copy.txt", 2);
    AddLink(4, oldDir.chopped(1) + "ic/Other.txt"); // the sibling folder "attic"
    // Only Plan.odt exists in the new folder, so link 1 can be changed while link 2 has no file to
    // point to.
    QFile(newDir + "Plan.odt").open(QIODevice::WriteOnly);

    QTest::keyClicks(form->CurLinkPath, oldDir.chopped(1)); // typed without the separator
    QTest::mouseClick(form->FindLinksBtn, Qt::LeftButton);
    EXPECT_EQ(form->CurLinkPath->text(), oldDir);
    // Links 1 and 2 match. Link 3 drops out by its type 2, and link 4 because the separator added
    // to the typed path keeps "attic" from matching "att".
    EXPECT_EQ(Counts(), (QStringList{"2", "0", "0"}));

    QTest::keyClicks(form->NewLinkPath, newDir);
    QTest::mouseClick(form->ChangeLinksBtn, Qt::LeftButton);
    EXPECT_EQ(Counts(), (QStringList{"2", "1", "1"}));
    EXPECT_EQ(StoredName(1),
              newDir + "Plan.odt");

    // A second run counts from zero: nothing is left to change, the missing file still skips.
    QTest::mouseClick(form->ChangeLinksBtn, Qt::LeftButton);
    // The matching figure stays at 2 although link 1 now points to the new folder.
    EXPECT_EQ(Counts(), (QStringList{"2", "0", "1"}));
    EXPECT_TRUE(TDialogSeam::ShownMessages().isEmpty());
}

TEST_F(ChangeAttachPathFormTest, RefusedNewFolderKeepsEveryLinkAndTheFocus)
{
    AddLink(1, oldDir + "Plan.odt");
    QFile(newDir + "Plan.odt").open(QIODevice::WriteOnly);
    struct Case { QString path; bool shared; QString caption; };
    // Each case fails for one reason only: the first folder is missing but would count as shared,
    // the second exists but is not shared.
    const Case cases[] = {{newDir + "missing", true, QStringLiteral("Cannot Find Directory")},
                          {newDir, false, QStringLiteral("Invalid Directory")}};
    form->CurLinkPath->setText(oldDir);
    for (const Case& c : cases) {
        TDialogSeam::Reset();
        form->Changer()->IsSharedDirectory = [&c](const QString&) { return c.shared; };
        form->NewLinkPath->setText(c.path);
        // Focus starts in the other edit, so finding it in the new path afterwards proves that the
        // refusal moved it.
        form->CurLinkPath->setFocus();
        TDialogSeam::QueueMessageAnswer(mrOk);
        QTest::mouseClick(form->ChangeLinksBtn, Qt::LeftButton);
        const auto shown = TDialogSeam::ShownMessages();
        ASSERT_EQ(shown.size(), 1) << c.caption.toStdString();
        EXPECT_EQ(shown[0].Caption, c.caption);
        EXPECT_EQ(shown[0].Icon, miStop);
        EXPECT_TRUE(form->NewLinkPath->hasFocus());
        EXPECT_EQ(StoredName(1), oldDir + "Plan.odt");
        // Link 1 lies under the current path, yet even the matching count stays 0: the refusal
        // comes before any counting.
        EXPECT_EQ(Counts(), (QStringList{"0", "0", "0"}));
    }
}
