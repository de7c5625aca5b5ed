// The memo viewer on a real table: the caller's control and the viewer edit one field of
// one record as one pending edit, Save posts it, a read-only control gives a read-only
// viewer, and the caption follows its handler and caption field.
#include "app/detail/viewmemoform.h"

#include "controls/buttons/speedbtn.h"
#include "controls/data/veskdbmemo.h"
#include "controls/data/zorvdbrichedit.h"
#include "data/schema/newserverdir.h"
#include "data/schema/schemanames.h"
#include "platform/db/datasource.h"
#include "platform/db/field.h"
#include "platform/db/table.h"

#include "pictures.h"
#include "testenv.h"

#include <QApplication>
#include <QTest>
#include <gtest/gtest.h>

namespace {

class MemoViewerTest : public ::testing::Test
{
protected:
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
    void TearDown() override { delete viewer; }
    void Picture(const QString& name)
    {
        QApplication::processEvents();
        const QString scale = qEnvironmentVariableIsSet("QT_SCALE_FACTOR") ? "150" : "100";
        vesktest::KeepPicture(viewer->grab().toImage(), name + "-" + scale + ".png");
    }

    TTable log;
    TDataSource source;
    TVeskDBMemo memo;
    QPointer<TViewMemoForm> viewer;
};

} // namespace

TEST_F(MemoViewerTest, TwoEditorsShareOneEditAndSavePostsIt)
{
    ShowMemoViewer(viewer, &memo, log.FieldByName(fn_ID));
    ASSERT_TRUE(viewer);
    EXPECT_EQ(viewer->windowTitle(), log.FieldByName(fnDescription_)->DisplayLabel() + QStringLiteral(" 41"));
    EXPECT_EQ(viewer->memoText->toPlainText(), QStringLiteral("Paper jam"));
    EXPECT_TRUE(viewer->SaveButton->isEnabled());
    // Saving without a change does nothing.
    viewer->SaveButtonClick();
    EXPECT_EQ(log.State(), dsBrowse);

    viewer->memoText->setFocus();
    viewer->memoText->moveCursor(QTextCursor::End);
    QTest::keyClicks(viewer->memoText, QStringLiteral(" in tray 2"));
    EXPECT_EQ(log.State(), dsEdit);
    log.UpdateRecord();
    EXPECT_EQ(memo.toPlainText(), QStringLiteral("Paper jam in tray 2"));
    Picture(QStringLiteral("memoview-editable"));
    viewer->SaveButtonClick();
    EXPECT_EQ(log.State(), dsBrowse);
    TTable check;
    check.SetDatabaseName(log.DatabaseName());
    check.SetTableName(tnLog);
    check.Open();
    EXPECT_TRUE(check.FieldByName(fnDescription_)->AsString().contains(QStringLiteral("Paper jam in tray 2")));

    // The same reference binds the same window again; a handler names it.
    TViewMemoForm* first = viewer;
    ShowMemoViewer(viewer, &memo, nullptr);
    EXPECT_EQ(viewer.data(), first);
    viewer->SetCaptionHandler([](TViewMemoForm*, QString& Text) { Text = QStringLiteral("Usage Notes"); });
    EXPECT_EQ(viewer->windowTitle(), QStringLiteral("Usage Notes"));
    viewer->SetCaptionHandler([](TViewMemoForm*, QString&) {});
    EXPECT_EQ(viewer->windowTitle(), log.FieldByName(fnDescription_)->DisplayLabel());
    EXPECT_EQ(viewer->LayoutSection, QStringLiteral("MemoView.") + fnDescription_);
}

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
    EXPECT_EQ(viewer->memoText->palette().color(QPalette::Base), QApplication::palette().color(QPalette::Button));
    QTest::keyClicks(viewer->memoText, QStringLiteral("x"));
    EXPECT_EQ(log.State(), dsBrowse);
    Picture(QStringLiteral("memoview-readonly"));
}
