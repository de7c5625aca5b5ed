/*
 * Builds one form with the widgets of two dialogs, and each of the two functions strips it down to
 * what its dialog needs before running it. The error path deletes the spare buttons and the check
 * box; the confirmation path deletes the error picture and hides what was not asked for. FormShow
 * then sizes the window around whatever is left, so the message and the hidden states have to be
 * set before it runs. The form lives on the stack for one modal run.
 */
#include "controls/dialogs/errorform.h"

#include "controls/buttons/dlgbuttonpanel.h"
#include "data/messagebox.h"
#include "platform/core/exception.h"
#include "platform/ui/application.h"
#include "platform/ui/dialogkeys.h"
#include "platform/ui/dialogseam.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>

TErrorForm::TErrorForm(QWidget* parent) : TMessageForm(parent)
{
    setObjectName(QStringLiteral("ErrorForm"));
    setWindowTitle(QStringLiteral("Error Form"));
    resize(432, 104);
    ErrorImage = AddPicture(QStyle::SP_MessageBoxCritical, QStringLiteral("ErrorImage"));
    ConfirmImage = AddPicture(QStyle::SP_MessageBoxQuestion, QStringLiteral("ConfirmImage"));
    ConfirmImage->hide();
    DlgButtonPanel = new TDlgButtonPanel(this);
    DlgButtonPanel->setObjectName(QStringLiteral("DlgButtonPanel"));
    DlgButtonPanel->SetButtonWidth(95);
    DlgButtonPanel->SetButtonsAlign(CenterButtons);
    OKButton = AddButton(DlgButtonPanel, QStringLiteral("OKButton"), QStringLiteral("OK"), 0);
    NoButton = AddButton(DlgButtonPanel, QStringLiteral("NoButton"), QStringLiteral("No"), 1);
    CancelButton = AddButton(DlgButtonPanel, QStringLiteral("CancelButton"), QStringLiteral("Cancel"), 2);
    HelpButton = AddButton(DlgButtonPanel, QStringLiteral("HelpButton"), QStringLiteral("Help"), 3);
    ConfirmCheck = new QCheckBox(QStringLiteral("Confirm"), this);
    ConfirmCheck->setObjectName(QStringLiteral("ConfirmCheck"));
    // OK carries mrYes because the same button is the confirmation's Yes; ShowErrorDialog drops
    // the result.
    connect(OKButton, &QPushButton::clicked, this, [this] { done(mrYes); });
    connect(NoButton, &QPushButton::clicked, this, [this] { done(mrNo); });
    connect(CancelButton, &QPushButton::clicked, this, [this] { done(mrCancel); });
    connect(HelpButton, &QPushButton::clicked, this, [this] { ShowHelpContext(HelpContext); });
    // The error dialog's OK is also its cancel button: Escape closes it as OK does.
    TDialogKeys::Of(this)->SetCancelButton(OKButton);
}

void TErrorForm::FormShow()
{
    // Asks isHidden() and not isVisible(): before the form is on screen its children count as not
    // visible, though none was hidden.
    const bool help = HelpButton && !HelpButton->isHidden();
    resize(help ? 440 : 380, height());
    const int panel = DlgButtonPanel->height();
    int h = MeasureMessage(2 * fontMetrics().height() + panel + 10 - 15, panel);
    const bool check = ConfirmCheck && !ConfirmCheck->isHidden();
    // A check box 20 pixels high adds 30: its height, the 8-pixel gap to the panel used below and
    // 2 to spare.
    if (check)
        h += ConfirmCheck->sizeHint().height() + 10;
    resize(width(), h);
    if (check) {
        const int ch = ConfirmCheck->sizeHint().height();
        ConfirmCheck->setGeometry(60, DlgButtonPanel->y() - ch - 8, width() - 70, ch);
    }
    DlgButtonPanel->ArrangeButtons();
}

void ShowErrorDialog(const QString& caption, const QString& message, int helpContext)
{
    try {
        TErrorForm form;
        form.HelpContext = helpContext;
        // Deleting a child takes it out of the form's child list, so the form does not delete it
        // again. The pointers must then be null, since FormShow tests ConfirmCheck before using
        // it.
        delete form.NoButton;
        delete form.CancelButton;
        delete form.ConfirmCheck;
        form.NoButton = nullptr;
        form.CancelButton = nullptr;
        form.ConfirmCheck = nullptr;
        form.setWindowTitle(caption);
        form.SetMessage(message);
        form.FormShow();
        TDialogSeam::ExecModal(form);
    } catch (const Exception&) {
        MessageBoxDlg(caption, message, mtError, mbOK);
    }
}

int ShowConfirmDialog(const QString& caption, const QString& message, const QString& yesCaption, int helpContext,
                      bool& checkState, const QString& checkCaption, const QString& noCaption)
{
    try {
        TErrorForm form;
        delete form.ErrorImage;
        form.ErrorImage = nullptr;
        form.ConfirmImage->show();
        form.ConfirmCheck->setVisible(!checkCaption.isEmpty());
        form.ConfirmCheck->setText(checkCaption);
        form.HelpButton->setVisible(helpContext != 0);
        form.HelpContext = helpContext;
        form.OKButton->setText(yesCaption.isEmpty() ? QStringLiteral("Yes") : yesCaption);
        form.NoButton->setText(noCaption.isEmpty() ? QStringLiteral("No") : noCaption);
        // Escape answers Cancel: pressing it must never confirm.
        TDialogKeys::Of(&form)->SetCancelButton(form.CancelButton);
        form.ConfirmCheck->setChecked(checkState);
        form.setWindowTitle(caption);
        form.SetMessage(message);
        form.FormShow();
        const int result = TDialogSeam::ExecModal(form);
        // Read after the run whatever the answer was, while the form still exists.
        checkState = form.ConfirmCheck->isChecked();
        return result;
    } catch (const Exception&) {
        // A failure before the read-back leaves checkState as the caller passed it, and 0 is none
        // of the Yes, No and Cancel results.
        MessageBoxDlg(caption, message, mtError, mbOK);
        return 0;
    }
}
