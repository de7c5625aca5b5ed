// The new tab dialog driven headless: new and changed tabs (positions, record sets, the
// list-file source and OK state, duplicate names without regard to case), and deletion
// with its confirmation.
#include "controls/dialogs/newtabform.h"
#include "platform/ui/dialogseam.h"
#include "platform/ui/msgdlgtypes.h"
#include "pictures.h"
#include "testenv.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <gtest/gtest.h>

namespace {
// The order matters, since the tests check the selection by index as well as by name: 1 is the
// co-owner set and 3 the open records a new tab starts with.
const QStringList RecordSets{QStringLiteral("Owner Records"), QStringLiteral("Co-owner Records"),
                             QStringLiteral("Closed by Records"), QStringLiteral("All Open Records"),
                             QStringLiteral("All Records")};
const QStringList TabNames{QStringLiteral("Mine"), QStringLiteral("Network"), QStringLiteral("Open")};

// Queued handlers, queued answers and the list of shown messages are shared between tests, so they
// are cleared before and after each one.
struct NewTabFixture : ::testing::Test
{
    void SetUp() override { TDialogSeam::Reset(); }
    void TearDown() override { TDialogSeam::Reset(); }
};

// OK, Cancel and Help all show whole inside the dialog, side by side in that order.
void ExpectButtonsShowWhole(TNewTabForm& f)
{
    // Lets the layout settle first; the positions read below would otherwise be those from before
    // the dialog was arranged.
    QApplication::processEvents();
    QList<QPushButton*> row{f.OKButton, f.CancelButton, f.HelpButton};
    for (int i = 0; i < row.size(); ++i) {
        SCOPED_TRACE(row[i]->text().toStdString());
        EXPECT_TRUE(row[i]->isVisible());
        // A button's own position is relative to its parent, which need not be the dialog, so it
        // is mapped before it is compared with the dialog's rectangle.
        const QRect inDialog(row[i]->mapTo(&f, QPoint(0, 0)), row[i]->size());
        EXPECT_TRUE(f.rect().contains(inDialog)) << inDialog.x() << "," << inDialog.y() << " in " << f.width();
        if (i > 0)
            EXPECT_GE(row[i]->x(), row[i - 1]->geometry().right());
    }
}
} // namespace

TEST_F(NewTabFixture, NewTabChoicesAndOKState)
{
    TNewTabForm form;
    TDialogSeam::QueueDialogHandler([](QDialog& d) {
        auto& f = static_cast<TNewTabForm&>(d);
        f.show();
        // Three existing tabs leave four places, 0 to 3: before each of them or after the last.
        EXPECT_EQ(f.PositionList->count(), 4);
        EXPECT_EQ(f.PositionList->currentIndex(), 3) << "a new tab goes last";
        EXPECT_EQ(f.DataSourceNames->currentText(), QStringLiteral("All Open Records"));
        EXPECT_TRUE(f.UseCurrentButton->isEnabled());
        EXPECT_TRUE(f.DefaultButton->isChecked());
        EXPECT_FALSE(f.ListPath->isEnabled());
        EXPECT_FALSE(f.OKButton->isEnabled()) << "no label yet";
        QTest::keyClicks(f.Tabedit, QStringLiteral("Week"));
        EXPECT_TRUE(f.OKButton->isEnabled());
        // Choosing the list file swaps the two inputs: the path opens, the record sets close, and
        // the label alone no longer satisfies OK until a path is there.
        f.ListButton->click();
        EXPECT_TRUE(f.ListPath->isEnabled());
        EXPECT_FALSE(f.DataSourceNames->isEnabled());
        EXPECT_FALSE(f.OKButton->isEnabled()) << "a list file needs a path";
        f.ListPath->setText(QStringLiteral("/tmp/week.zvl"));
        EXPECT_TRUE(f.OKButton->isEnabled());
        f.PositionList->setCurrentIndex(1);
        ExpectButtonsShowWhole(f);
        // The file name depends on whether a scale factor is set in the environment, so a scaled
        // run does not overwrite the pictures of a plain one.
        vesktest::KeepPicture(f.grab().toImage(), QStringLiteral("new-tab-%1.png").arg(qEnvironmentVariableIsSet("QT_SCALE_FACTOR") ? "150" : "100"));
        f.OKButton->click();
        return f.result();
    });
    // The two -1 values mark a new tab: no record set and no position to start from.
    EXPECT_EQ(form.ExecuteEdit(RecordSets, TabNames, -1, -1), int(mrOk));
    EXPECT_EQ(form.GetTabLabel(), QStringLiteral("Week"));
    EXPECT_EQ(form.Source(), int(TNewTabForm::srcListFile));
    EXPECT_EQ(form.GetListPath(), QStringLiteral("/tmp/week.zvl"));
    EXPECT_EQ(form.GetPositionIndex(), 1);
}

// The label, description and list path are the system's edits: the focus marker stands
// left of the focused one, between it and its label, and Enter in an edit confirms.
TEST_F(NewTabFixture, TheEditsShowTheFocusMarkerAndTakeEnterAsOK)
{
    TNewTabForm form;
    TDialogSeam::QueueDialogHandler([](QDialog& d) {
        auto& f = static_cast<TNewTabForm&>(d);
        f.show();
        QApplication::setActiveWindow(&f);
        EXPECT_TRUE(QTest::qWaitForWindowActive(&f));
        // Selected first because the list path is disabled otherwise and could not take the focus
        // in the loop.
        f.ListButton->click();
        for (TZorvEdit* edit : {f.Tabedit, f.Desc, f.ListPath}) {
            edit->setFocus(Qt::TabFocusReason);
            EXPECT_TRUE(f.CursorImage->isVisible()) << edit->objectName().toStdString();
            // The one marker moves into the box of the focused edit. The comparisons below rely on
            // it, as both positions are then relative to the same parent.
            EXPECT_EQ(f.CursorImage->parentWidget(), edit->parentWidget());
            const QRect marker = f.CursorImage->geometry();
            // right() is the marker's last column, so 1 gives the first column after it and 2 is
            // the gap. A marker ending at column 37 belongs to an edit at x = 40.
            EXPECT_EQ(marker.right() + 1 + 2, edit->x());
            EXPECT_GE(marker.top(), edit->y());
            EXPECT_LE(marker.bottom(), edit->geometry().bottom());
            // Nothing else of the box stands under the marker (the edit's label).
            for (QWidget* other : edit->parentWidget()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
                if (other != f.CursorImage && other->isVisible())
                    EXPECT_FALSE(other->geometry().intersects(marker)) << other->metaObject()->className();
        }
        // Back to a source that needs no path. With the list file still chosen and the path empty,
        // OK would stay disabled and Enter could not confirm.
        f.DefaultButton->click();
        f.Tabedit->setFocus(Qt::TabFocusReason);
        vesktest::KeepPicture(f.grab().toImage(), QStringLiteral("new-tab-marker-%1.png").arg(qEnvironmentVariableIsSet("QT_SCALE_FACTOR") ? "150" : "100"));
        QTest::keyClicks(f.Tabedit, QStringLiteral("Week"));
        QTest::keyClick(f.Tabedit, Qt::Key_Return);
        EXPECT_FALSE(f.isVisible()) << "Enter pressed OK";
        return f.result();
    });
    EXPECT_EQ(form.ExecuteEdit(RecordSets, TabNames, -1, -1), int(mrOk));
    EXPECT_EQ(form.GetTabLabel(), QStringLiteral("Week"));
}

TEST_F(NewTabFixture, DuplicateNamesAreRefusedWithoutRegardToCase)
{
    TNewTabForm form;
    form.SetTabLabel(QStringLiteral("network"));
    // Answers the message about the duplicate name. It must be queued before the run, because the
    // message comes up while the dialog's handler is still at work.
    TDialogSeam::QueueMessageAnswer(mrOk);
    TDialogSeam::QueueDialogHandler([](QDialog& d) {
        auto& f = static_cast<TNewTabForm&>(d);
        f.show();
        EXPECT_FALSE(f.UseCurrentButton->isEnabled()) << "only a new tab copies the current one";
        // With two other tabs the places are 0 to 2, so index 2 puts this tab behind both.
        EXPECT_EQ(f.PositionList->currentIndex(), 2);
        EXPECT_EQ(f.DataSourceNames->currentIndex(), 1);
        f.OKButton->click();
        EXPECT_EQ(f.result(), 0) << "the dialog stays open";
        EXPECT_TRUE(f.isVisible());
        // The second try passes because Mine is not in the list of names handed to ExecuteEdit.
        // The caller has to leave out the tab being changed, or it would clash with itself.
        f.Tabedit->setText(QStringLiteral("Mine"));
        f.OKButton->click();
        return f.result();
    });
    // Changing the tab "Mine" (position 1): its own name is not among the others.
    EXPECT_EQ(form.ExecuteEdit(RecordSets, {QStringLiteral("Network"), QStringLiteral("Open")}, 1, 2), int(mrOk));
    const auto shown = TDialogSeam::ShownMessages();
    // One message in all: the first OK raised it and the second, with an accepted name, raised
    // none.
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0].Caption, QStringLiteral("Duplicate Tab Name"));
    EXPECT_EQ(shown[0].Text, QStringLiteral("There is already a tab named:  network.\r\rPlease choose another tab name."));
}

TEST_F(NewTabFixture, DeleteAsksAndNoKeepsTheDialogOpen)
{
    TNewTabForm form;
    // The answers are used in the order they are queued: No for the first press of Delete, Yes for
    // the second.
    TDialogSeam::QueueMessageAnswer(mrNo);
    TDialogSeam::QueueMessageAnswer(mrYes);
    TDialogSeam::QueueDialogHandler([](QDialog& d) {
        auto& f = static_cast<TNewTabForm&>(d);
        f.show();
        EXPECT_EQ(f.windowTitle(), QStringLiteral("Delete Tab"));
        EXPECT_EQ(f.OKButton->text(), QStringLiteral("Delete"));
        EXPECT_TRUE(f.Tabedit->isReadOnly());
        // Only the label and description matter for a deletion, so the boxes for source and
        // position are hidden and the buttons must still fit the dialog.
        EXPECT_TRUE(f.MakeFromBox->isHidden());
        EXPECT_TRUE(f.PositionBox->isHidden());
        ExpectButtonsShowWhole(f);
        vesktest::KeepPicture(f.grab().toImage(), QStringLiteral("delete-tab-%1.png").arg(qEnvironmentVariableIsSet("QT_SCALE_FACTOR") ? "150" : "100"));
        f.OKButton->click();
        // After No the result is still 0 and the dialog can be used again, so the same button can
        // be pressed a second time.
        EXPECT_EQ(f.result(), 0);
        EXPECT_TRUE(f.isEnabled());
        f.OKButton->click();
        return f.result();
    });
    EXPECT_EQ(form.ExecuteDelete(QStringLiteral("Network"), QStringLiteral("Network requests")), int(mrOk));
    const auto shown = TDialogSeam::ShownMessages();
    // Each press asks anew; the earlier No is not remembered.
    ASSERT_EQ(shown.size(), 2);
    EXPECT_EQ(shown[0].Caption, QStringLiteral("Confirm Delete Tab"));
    EXPECT_EQ(shown[0].Text, QStringLiteral("Delete this tab?"));
}
