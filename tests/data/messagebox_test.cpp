/*
 * Exercises the message box function in two ways: through a seam that records each box and hands
 * back queued answers, and once through a real QMessageBox clicked by timers. The seam is reached
 * through its class, not through an object, so its state outlives a single test and the fixture
 * clears it on both sides. Answers have to be queued before the call that uses them, and the
 * recorded boxes are read afterwards.
 */
#include "data/messagebox.h"

#include "qtprint.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

class MessageBox : public ::testing::Test
{
protected:
    // The checks on first() and on the record's size hold only if it starts empty.
    void SetUp() override { TDialogSeam::Reset(); }
    void TearDown() override { TDialogSeam::Reset(); }
};

} // namespace

TEST_F(MessageBox, ButtonSetsGiveTheWindowsChoices)
{
    struct Case { TMsgDlgButtons asked; QList<TModalResult> shown; };
    // Sets are completed or replaced, not shown as asked: mbNo alone gives Yes and No, mbNo with
    // mbCancel gives OK and Cancel, and sets that fit no choice fall back to OK.
    const Case cases[] = {
        {mbYes | mbNo | mbCancel, {mrYes, mrNo, mrCancel}},
        {mbOK | mbCancel, {mrOk, mrCancel}},
        {mbNo, {mrYes, mrNo}},
        {mbYes, {mrYes, mrNo}},
        {mbNo | mbCancel, {mrOk, mrCancel}},
        {TMsgDlgButtons(), {mrOk}},
        {mbAbort | mbRetry | mbIgnore | mbAll | mbNoToAll | mbYesToAll, {mrOk}},
        {mbOK | mbHelp, {mrOk}},
    };
    for (const Case& c : cases) {
        MessageBoxDlg(QStringLiteral("C"), QStringLiteral("T"), mtInformation, c.asked);
        EXPECT_EQ(TDialogSeam::ShownMessages().last().Buttons, c.shown) << int(c.asked);
    }
    // The last case asked for mbHelp, which is reported by this flag and not listed in Buttons.
    EXPECT_TRUE(TDialogSeam::ShownMessages().last().HelpButton);
    EXPECT_FALSE(TDialogSeam::ShownMessages().first().HelpButton);
}

TEST_F(MessageBox, IconFollowsTheDialogType)
{
    EXPECT_EQ(MessageBoxIcon(mtWarning), miExclamation);
    EXPECT_EQ(MessageBoxIcon(mtCustom), miExclamation);
    EXPECT_EQ(MessageBoxIcon(mtError), miStop);
    EXPECT_EQ(MessageBoxIcon(mtInformation), miInformation);
    EXPECT_EQ(MessageBoxIcon(mtConfirmation), miQuestion);
    EXPECT_EQ(MessageBoxIcon(5), miNone);
}

TEST_F(MessageBox, ReturnsTheScriptedButtonAndRecordsTheBox)
{
    // Answers are used in queue order: mrNo goes to the first box, mrCancel to the second.
    TDialogSeam::QueueMessageAnswer(mrNo);
    TDialogSeam::QueueMessageAnswer(mrCancel);
    EXPECT_EQ(MessageBoxDlg(QStringLiteral("Confirm Delete"), QStringLiteral("Delete?\nSure?"),
                            mtConfirmation, mbYesNoCancel, 17),
              mrNo);
    EXPECT_EQ(MessageBoxDlg(QStringLiteral("Save"), QStringLiteral("Save?"), mtWarning, mbOKCancel), mrCancel);
    QList<TShownMessage> shown = TDialogSeam::ShownMessages();
    ASSERT_EQ(shown.size(), 2);
    EXPECT_EQ(shown[0].Caption, QStringLiteral("Confirm Delete"));
    EXPECT_EQ(shown[0].Text, QStringLiteral("Delete?\nSure?"));
    EXPECT_EQ(shown[0].Icon, miQuestion);
    EXPECT_TRUE(shown[0].Scripted);
}

TEST_F(MessageBox, AnAnswerThatIsNoButtonOfTheBoxGivesZero)
{
    // mrYes is not among the buttons of an mbOK box, so the call gives 0 instead of the queued
    // value.
    TDialogSeam::QueueMessageAnswer(mrYes);
    EXPECT_EQ(MessageBoxDlg(QStringLiteral("C"), QStringLiteral("T"), mtError, mbOK), 0);
    // Unanswered on the headless platform: nothing chosen.
    EXPECT_EQ(MessageBoxDlg(QStringLiteral("C"), QStringLiteral("T"), mtError, mbOK), 0);
}

TEST_F(MessageBox, RealBoxStaysOnTopWithTheAskedButtons)
{
    TDialogSeam::SetRealDialogsWhenHeadless(true);
    QString title;
    QStringList buttons;
    bool onTop = false;
    bool helpKeptOpen = false;
    int round = 0;
    // The call below blocks in the modal loop, so the clicks must come from timers running inside
    // it. Until the box is up, the function re-arms itself every 10 ms.
    std::function<void()> drive = [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) {
            QTimer::singleShot(10, drive);
            return;
        }
        if (round == 0) {
            title = box->windowTitle();
            onTop = box->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
            for (QAbstractButton* b : box->buttons())
                buttons << b->text().remove(u'&');
            ++round;
            box->button(QMessageBox::Help)->click();
            // Only a box that survived the Help click can be found by the second round, which then
            // ends it with No.
            QTimer::singleShot(10, drive);
            return;
        }
        helpKeptOpen = true;
        box->button(QMessageBox::No)->click();
    };
    QTimer::singleShot(0, drive);
    int result = MessageBoxDlg(QStringLiteral("Exact Caption"), QStringLiteral("Text"), mtConfirmation,
                               mbYes | mbNo | mbHelp);
    EXPECT_EQ(result, mrNo);
    EXPECT_EQ(title, QStringLiteral("Exact Caption"));
    EXPECT_TRUE(onTop);
    EXPECT_TRUE(helpKeptOpen);
    // Button order varies with the platform style, so the texts are compared sorted.
    buttons.sort();
    EXPECT_EQ(buttons, (QStringList{QStringLiteral("Help"), QStringLiteral("No"), QStringLiteral("Yes")}));
}
