/*
 * Checks the seam that stands between the program's dialogs and a test. Answers are queued first,
 * then the Prompt functions, TakeMessageAnswer and ExecModal use them up, and a record of the file
 * dialogs and messages stays behind to be inspected. The queues and records are reached through
 * static calls, so they outlive a test unless they are reset. The last test asks for real windows
 * instead and measures a message box from inside its modal loop.
 */
#include "platform/ui/dialogseam.h"

#include "pictures.h"
#include "qtprint.h"

#include <QApplication>
#include <QDialog>
#include <QPushButton>
#include <QTimer>
#include <QLineEdit>
#include <gtest/gtest.h>

namespace {

// Resetting before as well as after means a test starts with empty queues and records whatever ran
// earlier in the process, and leaves nothing for the next one.
class DialogSeam : public ::testing::Test
{
protected:
    void SetUp() override { TDialogSeam::Reset(); }
    void TearDown() override { TDialogSeam::Reset(); }
};

} // namespace

TEST_F(DialogSeam, FileDialogsReturnQueuedAnswersInOrder)
{
    // One queue serves the four kinds of prompt, so the answers must be queued in the order the
    // prompts are called. The list of two files counts as a single answer: four queue calls meet
    // four prompts and nothing is left pending.
    TDialogSeam::QueueFileAnswer(QStringLiteral("/tmp/a.txt"));
    TDialogSeam::QueueFileCancel();
    TDialogSeam::QueueFileAnswers({QStringLiteral("/x/1"), QStringLiteral("/x/2")});
    TDialogSeam::QueueFileAnswer(QStringLiteral("/srv/db"));
    EXPECT_EQ(PromptSaveFileName(nullptr, QStringLiteral("Save File"), QStringLiteral("/tmp"),
                                 QStringLiteral("Text Files (*.txt)")),
              QStringLiteral("/tmp/a.txt"));
    EXPECT_EQ(PromptOpenFileName(nullptr, QStringLiteral("Open"), QString(), QString()), QString());
    EXPECT_EQ(PromptOpenFileNames(nullptr, QStringLiteral("Attach"), QString(), QString()),
              (QStringList{QStringLiteral("/x/1"), QStringLiteral("/x/2")}));
    EXPECT_EQ(PromptFolder(nullptr, QStringLiteral("Server Directory"), QString()), QStringLiteral("/srv/db"));
    EXPECT_EQ(TDialogSeam::PendingFileAnswers(), 0);

    QList<TShownFileDialog> shown = TDialogSeam::ShownFileDialogs();
    // An assertion that stops the test, because the indexes below would otherwise run past the end
    // of a short list.
    ASSERT_EQ(shown.size(), 4);
    EXPECT_EQ(shown[0].Kind, fdSaveFile);
    EXPECT_EQ(shown[0].Caption, QStringLiteral("Save File"));
    EXPECT_EQ(shown[0].Filter, QStringLiteral("Text Files (*.txt)"));
    // A queued cancel is marked as scripted and has an empty answer. A prompt with nothing queued
    // also returns an empty text, so only this flag tells the two apart.
    EXPECT_TRUE(shown[1].Scripted);
    EXPECT_TRUE(shown[1].Answer.isEmpty());
    EXPECT_EQ(shown[3].Kind, fdFolder);
}

TEST_F(DialogSeam, UnansweredDialogsDoNotBlockHeadless)
{
    EXPECT_EQ(PromptOpenFileName(nullptr, QStringLiteral("Open"), QString(), QString()), QString());
    TShownMessage message;
    message.Caption = QStringLiteral("Caption");
    // With nothing queued the call still reports the message as dealt with, and the answer stays 0
    // instead of naming a button.
    EXPECT_TRUE(TDialogSeam::TakeMessageAnswer(message));
    EXPECT_EQ(message.Answer, 0);
    ASSERT_EQ(TDialogSeam::ShownMessages().size(), 1);
    EXPECT_FALSE(TDialogSeam::ShownMessages()[0].Scripted);
    EXPECT_FALSE(TDialogSeam::ShownFileDialogs()[0].Scripted);
}

TEST_F(DialogSeam, QueuedHandlerAnswersAModalDialog)
{
    QDialog dialog;
    auto* edit = new QLineEdit(&dialog);
    // The handler runs inside ExecModal in the place of a user, and the value it returns becomes
    // the dialog's result. The parent check proves that it was handed this very dialog.
    TDialogSeam::QueueDialogHandler([edit](QDialog& d) {
        EXPECT_EQ(edit->parent(), &d);
        edit->setText(QStringLiteral("typed"));
        return int(QDialog::Accepted);
    });
    EXPECT_EQ(TDialogSeam::ExecModal(dialog), QDialog::Accepted);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(edit->text(), QStringLiteral("typed"));
    EXPECT_EQ(TDialogSeam::PendingDialogHandlers(), 0);
}

TEST_F(DialogSeam, ResetForgetsQueuesAndRecords)
{
    TDialogSeam::QueueMessageAnswer(mrYes);
    TDialogSeam::QueueFileCancel();
    // This prompt uses up the queued cancel and leaves a record, so Reset finds a pending message
    // answer and a shown file dialog to forget.
    PromptFolder(nullptr, QString(), QString());
    TDialogSeam::Reset();
    EXPECT_EQ(TDialogSeam::PendingMessageAnswers(), 0);
    EXPECT_EQ(TDialogSeam::PendingFileAnswers(), 0);
    EXPECT_TRUE(TDialogSeam::ShownFileDialogs().isEmpty());
}

// A short message under a long caption: the box is wide enough for the whole caption with
// the title bar's icon and buttons, so the window manager does not cut it.
TEST_F(DialogSeam, AMessageBoxIsAsWideAsItsCaption)
{
    // The test needs a widget to measure, so an answer given without a window would not do.
    TDialogSeam::SetRealDialogsWhenHeadless(true);
    for (const char* caption : {"Backup Completed", "Confirm Save Changes", "Cannot Open Database"}) {
        SCOPED_TRACE(caption);
        TShownMessage message;
        message.Caption = QLatin1String(caption);
        message.Text = QStringLiteral("Done.");
        message.Icon = miInformation;
        message.Buttons = {mrOk};
        // Both start at 0 so that the comparison of needed with the text width fails if the timer
        // callback leaves early: its ASSERT_NE returns from the lambda only, not from the test.
        int width = 0;
        int needed = 0;
        // ShowMessageWindow blocks until the box closes, so the measuring is queued beforehand and
        // runs from the box's own event loop, while the captured locals are still alive.
        QTimer::singleShot(0, [&] {
            QWidget* box = QApplication::activeModalWidget();
            ASSERT_NE(box, nullptr);
            width = box->width();
            needed = MessageCaptionWidth(message.Caption, box);
            // Gives names such as messagebox-Backup_Completed-100.png. The ending is 150 whenever
            // the scale variable is set, whatever its value.
            vesktest::KeepPicture(box->grab().toImage(),
                                  QStringLiteral("messagebox-%1-%2.png")
                                      .arg(QString(message.Caption).replace(' ', '_'),
                                           qEnvironmentVariableIsSet("QT_SCALE_FACTOR") ? "150" : "100"));
            // The click is what ends the modal loop. Looking for OK within the text also accepts a
            // label with a mnemonic mark, such as &OK.
            for (QPushButton* b : box->findChildren<QPushButton*>())
                if (b->text().contains(QLatin1String("OK")))
                    b->click();
        });
        EXPECT_EQ(TDialogSeam::ShowMessageWindow(message), mrOk);
        // The needed width must exceed the bare text, or the comparison below would pass without
        // any room for the icon and buttons.
        EXPECT_GT(needed, QFontMetrics(QApplication::font()).horizontalAdvance(message.Caption));
        EXPECT_GE(width, needed);
    }
}
