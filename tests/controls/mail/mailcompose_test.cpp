// The compose window driven headless: whole-entry editing of the address boxes, the
// optional rows, attachments, and a send to a real SMTP server on loopback.
#include "controls/mail/mailcompose.h"

#include "controls/buttons/win97button.h"
#include "controls/data/zorvcontrols.h"

#include "data/shell/appglobals.h"
#include "mail/mailinfo.h"
#include "tests/mail/peers.h"
#include "platform/ui/dialogseam.h"
#include "platform/ui/msgdlgtypes.h"
#include "menutree.h"
#include "pictures.h"
#include "valuescope.h"

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QTest>
#include <gtest/gtest.h>

TEST(MailCompose, AddressBoxEditsWholeEntries)
{
    TZorvAddrBox box;
    box.AddAddress(QStringLiteral("bob@example.org"));
    box.AddAddress(QStringLiteral("ANN"));
    EXPECT_EQ(box.toPlainText(), QStringLiteral("bob@example.org; ANN"));
    box.show();
    // Focus and a cursor at the end put the Backspace right behind the last entry, ANN.
    box.setFocus();
    box.moveCursor(QTextCursor::End);
    QTest::keyClick(&box, Qt::Key_Backspace);
    EXPECT_EQ(box.toPlainText(), QStringLiteral("bob@example.org; ")) << "the whole entry goes";
    QTest::keyClicks(&box, QStringLiteral("joe"));
    EXPECT_EQ(box.GetRecipients(), QStringLiteral("bob@example.org; joe"));

    // Each label is a pair of shown name and field name: the box displays [Owner], while
    // GetRecipients gives back [OWNER_].
    box.FieldLabels = QStringList{QStringLiteral("Owner=OWNER_")};
    // Covers three kinds of entry: a known field is shown by its label, a field without a label is
    // dropped, and a plain address stays as it is.
    box.SetRecipients(QStringLiteral("[OWNER_];[NOFIELD_];x@example.org"));
    EXPECT_EQ(box.toPlainText(), QStringLiteral("[Owner]; x@example.org"));
    EXPECT_EQ(box.GetRecipients(), QStringLiteral("[OWNER_]; x@example.org"));
}

TEST(MailCompose, WindowSendsToTheServerAndClosesWithoutAsking)
{
    const QString sinkDir = vesktest::newTempDir("sink");
    mailtest::Peer sink("smtp_sink.py", {sinkDir, "--lifetime", "30"});
    // The scopes change program-wide settings for this test only. The server must be set before
    // the send, which reads it from MailInfo.
    vesktest::ValueScope<QString> server(MailInfo->SMTPServer, sink.server());
    vesktest::ValueScope<QString> login(loginInformation.LoginID, QStringLiteral("ME"));
    TDialogSeam::Reset();
    const QString first = vesktest::newFile(QStringLiteral("notes.txt"), "from the file\n");
    const QString second = vesktest::newFile(QStringLiteral("report.htm"), "<p>x</p>");

    TSMTPForm form;
    // A letter runs one item of its menu.
    EXPECT_EQ(vesktest::SharedItemAccelerators(&form), QStringList());
    form.ToEdit->AddAddress(QStringLiteral("bob@example.org"));
    // The CC row is not switched on in this test, so this address must not reach the server; the
    // envelope check below relies on it.
    form.CCEdit->AddAddress(QStringLiteral("hidden-row@example.org"));
    form.SubjectEdit->setText(QStringLiteral("Compose test"));
    form.ImportEdit->setCurrentIndex(2);
    form.BodyMemo->setPlainText(QStringLiteral("Hello Bob"));
    form.AddAttachment(first);
    form.AddAttachment(second);
    form.AddAttachment(second);
    // Rows count from 0, so row 2 is the repeated report.htm. Removing every entry with that path
    // would leave notes.txt alone, but the list must keep both files.
    form.ListView1->setCurrentRow(2);
    form.DeleteAttachmentClick();
    EXPECT_EQ(form.FileList, (QStringList{first, second}));
    form.ImportanceItem->setChecked(true);
    form.show();
    // Lets pending show and layout events run before the picture is taken.
    QTest::qWait(50);
    vesktest::KeepPicture(form.grab().toImage(), QStringLiteral("mailcompose.png"));

    form.SendClick();
    EXPECT_EQ(form.ModalResult, mrOk);
    EXPECT_TRUE(TDialogSeam::ShownMessages().isEmpty()) << "a sent mail closes without asking";
    EXPECT_FALSE(form.isVisible());
    // The first line of the envelope file is skipped and the rest compared as a complete list, so
    // an extra recipient fails the test as surely as a missing one.
    const QStringList env = QString::fromUtf8(mailtest::readFile(sinkDir + "/1.env")).split('\n', Qt::SkipEmptyParts);
    EXPECT_EQ(env.mid(1), QStringList{QStringLiteral("bob@example.org")}) << "the hidden CC row sends nothing";
    const QString text = QString::fromUtf8(mailtest::readFile(sinkDir + "/1.eml"));
    EXPECT_TRUE(text.contains(QStringLiteral("Hello Bob")));
    EXPECT_TRUE(text.contains(QStringLiteral("notes.txt")));
    EXPECT_TRUE(text.contains(QStringLiteral("report.htm")));
    EXPECT_TRUE(text.contains(QStringLiteral("X-Priority: 1"))) << text.toStdString();
}

TEST(MailCompose, FailedSendKeepsTheWindowAndCloseAsksToDiscard)
{
    // Nothing is expected to listen on port 1 of the loopback address, so the connection fails
    // without leaving the machine. The timeout below limits the wait if it does not fail at once.
    vesktest::ValueScope<QString> server(MailInfo->SMTPServer, QStringLiteral("127.0.0.1:1"));
    vesktest::ValueScope<int> timeout(MailInfo->SMTPTimeout, 5);
    TDialogSeam::Reset();
    TSMTPForm form;
    form.ToEdit->AddAddress(QStringLiteral("bob@example.org"));
    form.show();
    // Answers have to be queued before the call that shows the message, since SendClick() returns
    // only after the error has been answered.
    TDialogSeam::QueueMessageAnswer(mrOk);
    form.SendClick();
    EXPECT_TRUE(form.isVisible());
    // The button has to come back on after the failure, or the user could not try the same mail
    // again.
    EXPECT_TRUE(form.SendBtn->isEnabled());
    // Stops the test here when no message was shown, because first() on an empty list is not
    // allowed.
    ASSERT_FALSE(TDialogSeam::ShownMessages().isEmpty());
    EXPECT_EQ(TDialogSeam::ShownMessages().first().Caption, QStringLiteral("Mail Error"));

    // Shown messages pile up in order: the mail error stays first, and each question about
    // discarding is appended, hence last() below.
    TDialogSeam::QueueMessageAnswer(mrNo);
    form.close();
    EXPECT_TRUE(form.isVisible()) << "No keeps the mail";
    EXPECT_EQ(TDialogSeam::ShownMessages().last().Caption, QStringLiteral("Discard Mail"));
    TDialogSeam::QueueMessageAnswer(mrYes);
    form.close();
    EXPECT_FALSE(form.isVisible());
    TDialogSeam::Reset();
}
