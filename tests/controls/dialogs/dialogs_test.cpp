// The error and confirmation dialogs, the bad lookup value dialog and the progress window,
// driven headless: modal runs are answered by queued handlers that press the buttons.
#include "controls/dialogs/badvalueform.h"
#include "controls/buttons/dlgbuttonpanel.h"
#include "controls/dialogs/errorform.h"
#include "controls/dialogs/progressform.h"
#include "data/schema/schemanames.h"
#include "data/shell/shellservices.h"
#include "platform/ui/dialogseam.h"
#include "platform/ui/screencursor.h"
#include "pictures.h"
#include "testenv.h"

#include <QCheckBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// The queued handlers and answers are shared by all tests in the process. Clearing them on both
// sides keeps a leftover handler from answering a later test's dialog, even when a failed ASSERT
// leaves the test early.
struct SeamScope
{
    SeamScope() { TDialogSeam::Reset(); }
    ~SeamScope() { TDialogSeam::Reset(); }
};

// Shows the dialog as a person would see it, saves the picture, then presses a button.
template <typename Form>
int Press(QDialog& dialog, const char* buttonName, const QString& shot)
{
    auto* form = static_cast<Form*>(&dialog);
    form->show();
    if (!shot.isEmpty())
        vesktest::KeepPicture(form->grab().toImage(), shot);
    auto* button = form->template findChild<QPushButton*>(QString::fromLatin1(buttonName));
    EXPECT_NE(button, nullptr) << buttonName;
    EXPECT_TRUE(button && button->isVisibleTo(form)) << buttonName;
    if (button)
        button->click();
    return form->result();
}

} // namespace

TEST(ErrorDialog, ShowsOkAndHelpAndGrowsWithTheMessage)
{
    SeamScope seam;
    QList<QSize> sizes;
    // Used for both messages. The handler takes the place of the modal run, so it shows the form
    // itself, presses a button and returns the form's result.
    auto look = [&](QDialog& d) {
        auto& form = static_cast<TErrorForm&>(d);
        form.show();
        sizes.append(form.size());
        // Unlike a confirmation, an error dialog has no No button and no check box at all; they
        // are not merely hidden.
        EXPECT_EQ(form.NoButton, nullptr);
        EXPECT_EQ(form.findChild<QCheckBox*>(), nullptr);
        EXPECT_TRUE(form.HelpButton->isVisibleTo(&form));
        EXPECT_EQ(form.width(), 440);
        EXPECT_EQ(form.windowTitle(), QStringLiteral("Cannot Save"));
        // The strip stays at the bottom.
        EXPECT_EQ(form.DlgButtonPanel->geometry().bottom(), form.height() - 1);
        vesktest::KeepPicture(form.grab().toImage(), QStringLiteral("error-dialog.png"));
        form.OKButton->click();
        return form.result();
    };
    TDialogSeam::QueueDialogHandler(look);
    ShowErrorDialog(QStringLiteral("Cannot Save"), QStringLiteral("The record is locked by another user."), 12);
    TDialogSeam::QueueDialogHandler(look);
    // Forty letters, each replaced by a five-character word and space, give 200 characters. They
    // must wrap, so the form grows in height while its width stays 440.
    ShowErrorDialog(QStringLiteral("Cannot Save"), QString(40, QLatin1Char('x')).replace(QLatin1Char('x'), QStringLiteral("word ")), 12);
    // Both runs must have reached the handler before the two sizes are indexed.
    ASSERT_EQ(sizes.size(), 2);
    EXPECT_GT(sizes[1].height(), sizes[0].height());
}

TEST(ConfirmDialog, CaptionsCheckBoxAndAnswers)
{
    SeamScope seam;
    // Passed by reference: it sets the box's first state and brings back the last one.
    bool check = true;
    TDialogSeam::QueueDialogHandler([](QDialog& d) {
        auto& form = static_cast<TErrorForm&>(d);
        form.show();
        EXPECT_EQ(form.width(), 380);
        EXPECT_FALSE(form.HelpButton->isVisibleTo(&form));
        // No check box caption is passed in this call, so the box stays hidden even though check
        // is true.
        EXPECT_FALSE(form.ConfirmCheck->isVisibleTo(&form));
        EXPECT_EQ(form.OKButton->text(), QStringLiteral("Yes"));
        EXPECT_EQ(form.NoButton->text(), QStringLiteral("No"));
        EXPECT_EQ(form.ErrorImage, nullptr);
        form.NoButton->click();
        return form.result();
    });
    EXPECT_EQ(ShowConfirmDialog(QStringLiteral("Confirm"), QStringLiteral("Replace all?"), QString(), 0, check), mrNo);

    TDialogSeam::QueueDialogHandler([](QDialog& d) {
        auto& form = static_cast<TErrorForm&>(d);
        form.show();
        EXPECT_TRUE(form.ConfirmCheck->isVisibleTo(&form));
        // Ticked because check still holds true from the caller.
        EXPECT_TRUE(form.ConfirmCheck->isChecked());
        // Eight free rows lie between the box and the button strip, and the extra 1 is due to the
        // inclusive bottom. With the strip at y = 100 the box ends at row 91 and rows 92 to 99 are
        // free.
        EXPECT_EQ(form.ConfirmCheck->geometry().bottom(), form.DlgButtonPanel->y() - 8 - 1);
        // The captions change but the answers do not: the OK button still gives mrYes, here
        // meaning Make Inactive, and Delete gives mrNo. A caller must read the answer by button,
        // not by wording.
        EXPECT_EQ(form.OKButton->text(), QStringLiteral("Make Inactive"));
        EXPECT_EQ(form.NoButton->text(), QStringLiteral("Delete"));
        EXPECT_EQ(form.width(), 440);
        vesktest::KeepPicture(form.grab().toImage(), QStringLiteral("confirm-dialog.png"));
        form.ConfirmCheck->setChecked(false);
        form.OKButton->click();
        return form.result();
    });
    EXPECT_EQ(ShowConfirmDialog(QStringLiteral("Confirm Delete"), QStringLiteral("Delete the record?"),
                                QStringLiteral("Make Inactive"), 33, check, QStringLiteral("Confirm Each Replacement"),
                                QStringLiteral("Delete")),
              mrYes);
    EXPECT_FALSE(check);

    // Escape answers Cancel, never Yes; the check box state still comes back.
    TDialogSeam::QueueDialogHandler([](QDialog& d) {
        auto& form = static_cast<TErrorForm&>(d);
        form.show();
        // check comes in as false from the run before, so the true found afterwards can only come
        // from this tick.
        form.ConfirmCheck->setChecked(true);
        QTest::keyClick(&form, Qt::Key_Escape);
        return form.result();
    });
    EXPECT_EQ(ShowConfirmDialog(QStringLiteral("Confirm"), QStringLiteral("Go on?"), QString(), 0, check,
                                QStringLiteral("Remember")),
              mrCancel);
    EXPECT_TRUE(check);
}

TEST(ErrorDialog, EscapeClosesTheErrorDialogAsOk)
{
    SeamScope seam;
    // No dialog answer is expected to be -1, so a handler that did not run would be noticed.
    int result = -1;
    TDialogSeam::QueueDialogHandler([&](QDialog& d) {
        d.show();
        QTest::keyClick(&d, Qt::Key_Escape);
        // The same key gives mrCancel in a confirmation; an error dialog has nothing to refuse, so
        // Escape counts as its OK button.
        result = d.result();
        return result;
    });
    ShowErrorDialog(QStringLiteral("Error"), QStringLiteral("Failed."), 0);
    EXPECT_EQ(result, mrYes);
}

TEST(BadValueDialog, ChoicesByStateAndPermission)
{
    SeamScope seam;
    // Without a permission object nobody may edit the lookup: only Cancel and Help.
    TDialogSeam::QueueDialogHandler([](QDialog& d) {
        auto& form = static_cast<TBadValueForm&>(d);
        form.show();
        EXPECT_FALSE(form.FixChoiceBtn->isVisibleTo(&form));
        EXPECT_FALSE(form.ChoicesButton->isVisibleTo(&form));
        // The title and the message are both put together from the value, the list name and the
        // state passed in.
        EXPECT_EQ(form.windowTitle(), QStringLiteral("Priority Not Found"));
        EXPECT_EQ(form.Message(), QStringLiteral("'Urgent' is not in the 'Priority' list."));
        vesktest::KeepPicture(form.grab().toImage(), QStringLiteral("badvalue-dialog.png"));
        // Cancel hands back the state the dialog was opened with, so a result equal to that state
        // tells the caller that nothing was done.
        form.CancelButton->click();
        return form.result();
    });
    EXPECT_EQ(ShowBadValueDialog(QStringLiteral("Urgent"), QStringLiteral("Priority"), bvNotFound, 0,
                                 tnPriority),
              bvNotFound);
    TDialogSeam::QueueDialogHandler([](QDialog& d) {
        auto& form = static_cast<TBadValueForm&>(d);
        EXPECT_EQ(form.windowTitle(), QStringLiteral("Priority Is Inactive"));
        // The one fixing button changes its meaning with the state: here it reactivates the value,
        // while for a value not found it adds one.
        EXPECT_EQ(form.FixChoiceBtn->text(), QStringLiteral("Make Active"));
        EXPECT_EQ(form.Message(),
                  QStringLiteral("'Old' is inactive and can no longer be used in the 'Priority' list."));
        QTest::keyClick(&form, Qt::Key_Escape);
        return form.result();
    });
    EXPECT_EQ(ShowBadValueDialog(QStringLiteral("Old"), QStringLiteral("Priority"), bvInactive, 0, tnPriority),
              bvInactive);
}

TEST(BadValueDialog, FixingButtonsGiveTheirCodes)
{
    // The buttons' own codes, pressed on the form (the permission check is the shell's).
    struct Case { int state; const char* button; int result; } cases[] = {
        {bvNotFound, "FixChoiceBtn", bvQuickAdd}, {bvInactive, "FixChoiceBtn", bvMakeActive},
        {bvNotFound, "ChoicesButton", bvSetup}, {bvInactive, "ChoicesButton", bvSetup},
        {bvInactive, "CancelButton", bvInactive},
    };
    for (const Case& c : cases) {
        TBadValueForm form;
        // Choice carries the state in and the answer out. The same FixChoiceBtn turns bvNotFound
        // into bvQuickAdd and bvInactive into bvMakeActive, so it must be set before the click.
        form.Choice = c.state;
        form.show();
        form.findChild<QPushButton*>(QString::fromLatin1(c.button))->click();
        EXPECT_EQ(form.Choice, c.result) << c.button;
    }
}

TEST(BadValueDialog, AStrayKeyChangesNothing)
{
    // The fixing buttons add to or reactivate a shared table: the focus starts on Cancel, so a
    // space or Enter pressed by mistake leaves the table alone.
    for (const int state : {int(bvNotFound), int(bvInactive)}) {
        for (const Qt::Key key : {Qt::Key_Space, Qt::Key_Return}) {
            TBadValueForm form;
            form.Choice = state;
            form.FormShow();
            form.show();
            QApplication::setActiveWindow(&form);
            ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
            // The check on the focus means something only if the fixing button is there to be
            // pressed by mistake.
            ASSERT_TRUE(form.FixChoiceBtn->isVisible());
            EXPECT_EQ(QApplication::focusWidget(), form.CancelButton);
            // The key goes to whatever has the focus, as on a real keyboard. Either key may press
            // Cancel, which leaves Choice at its state.
            QTest::keyClick(QApplication::focusWidget(), key);
            EXPECT_EQ(form.Choice, state) << key;
        }
    }
}

TEST(ProgressWindow, ShowsLateAndStepsByFivePercent)
{
    TProgressForm form;
    // Starts as true so that the check below proves StartProgress clears a flag left over from an
    // earlier run.
    bool cancelled = true;
    form.StartProgress(QStringLiteral("Searching..."), &cancelled, 200);
    EXPECT_FALSE(cancelled);
    // The window stays hidden until the timer fires, so that short work does not make it flash up.
    EXPECT_FALSE(form.isVisible());
    EXPECT_TRUE(form.Timer->isActive());
    // With Cancel there are three gaps of 10, the button and 19 more. Without it, as further down,
    // one gap and the button fall away and 39 remain.
    EXPECT_EQ(form.height(), 3 * 10 + form.CancelButton->height() + 19);
    // Progress is given as a count out of the 200 above. Counts 6 and 14 leave the gauge where it
    // is; 20 moves it. The gauge holds the count, 20, and not the percentage, 10.
    form.SetProgress(6);  // 3 %
    EXPECT_EQ(form.Gauge->value(), 0);
    form.SetProgress(14); // 7 %
    EXPECT_EQ(form.Gauge->value(), 0);
    form.SetProgress(20); // 10 %
    EXPECT_EQ(form.Gauge->value(), 20);
    // Called by hand in place of waiting for the delay: it shows the window and stops the timer.
    form.TimerTimer();
    EXPECT_TRUE(form.isVisible());
    EXPECT_FALSE(form.Timer->isActive());
    EXPECT_EQ(form.CancelButton->x(), (form.width() - form.CancelButton->width()) / 2);
    vesktest::KeepPicture(form.grab().toImage(), QStringLiteral("progress-window.png"));
    // The click writes through the pointer given to StartProgress, so the flag must live as long
    // as the run. It also hides the window at once.
    form.CancelButton->click();
    EXPECT_TRUE(cancelled);
    EXPECT_FALSE(form.isVisible());

    // Without a flag there is no Cancel; a short loop never shows the window.
    form.StartProgress(QStringLiteral("Reading"), nullptr, 0);
    EXPECT_FALSE(form.CancelButton->isVisibleTo(&form));
    EXPECT_EQ(form.height(), 2 * 10 + 19);
    // With a total of 0 there is no percentage to work out; the call must pass without dividing
    // and leave the last percentage at 0.
    form.SetProgress(5);
    EXPECT_EQ(form.LastPercent(), 0);
    form.StopProgress();
    EXPECT_FALSE(form.isVisible());
    EXPECT_FALSE(form.Timer->isActive());
    // Once the progress is stopped the screen cursor must be the default one again.
    EXPECT_EQ(ScreenCursor(), crDefault);
}
