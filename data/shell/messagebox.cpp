/*
 * Shows a modal message with an icon and buttons and returns the modal result of the button
 * pressed. The dialog type and the button flags are first turned into a TShownMessage, which is
 * offered to TDialogSeam. Only when the seam does not take it is a QMessageBox built from that
 * same record, so both ways work with one icon and one button list. The qt helpers translate the
 * record into Qt's own values.
 */
#include "data/shell/messagebox.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

TMessageIcon MessageBoxIcon(int dialogType)
{
    switch (dialogType) {
    case mtWarning:
    case mtCustom:
        return miExclamation;
    case mtError:
        return miStop;
    case mtInformation:
        return miInformation;
    case mtConfirmation:
        return miQuestion;
    default:
        return miNone;
    }
}

QList<TModalResult> MessageBoxButtons(TMsgDlgButtons buttons)
{
    // Starts with OK, so the list is never empty, which MessageBoxDlg needs for its default
    // button. Either mbYes or mbNo alone brings both buttons; mbNo with mbCancel gives OK and
    // Cancel.
    QList<TModalResult> shown{mrOk};
    if (buttons & (mbYes | mbNo))
        shown = {mrYes, mrNo};
    // Cancel replaces the Yes/No choice: without Yes it becomes OK/Cancel.
    if (buttons & mbCancel) {
        if (buttons & mbYes)
            shown = {mrYes, mrNo, mrCancel};
        else
            shown = {mrOk, mrCancel};
    }
    return shown;
}

namespace {

QMessageBox::Icon qtIcon(TMessageIcon icon)
{
    switch (icon) {
    case miExclamation: return QMessageBox::Warning;
    case miStop: return QMessageBox::Critical;
    case miInformation: return QMessageBox::Information;
    case miQuestion: return QMessageBox::Question;
    default: return QMessageBox::NoIcon;
    }
}

QMessageBox::StandardButton qtButton(TModalResult result)
{
    switch (result) {
    case mrOk: return QMessageBox::Ok;
    case mrCancel: return QMessageBox::Cancel;
    case mrYes: return QMessageBox::Yes;
    case mrNo: return QMessageBox::No;
    default: return QMessageBox::NoButton;
    }
}

} // namespace

int MessageBoxDlg(const QString& caption, const QString& text, int dialogType,
                  TMsgDlgButtons buttons, int helpContext)
{
    Q_UNUSED(helpContext);
    TShownMessage message;
    message.Caption = caption;
    message.Text = text;
    message.Icon = MessageBoxIcon(dialogType);
    message.Buttons = MessageBoxButtons(buttons);
    message.HelpButton = buttons.testFlag(mbHelp);
    if (TDialogSeam::TakeMessageAnswer(message)) {
        // An answer of 0 passes without a matching button, because the real box also returns 0
        // when no listed button was clicked.
        if (message.Scripted && message.Answer != 0 && !message.Buttons.contains(message.Answer)) {
            qWarning("Scripted answer %d is not a button of message box \"%s\"", message.Answer,
                     qPrintable(caption));
            return 0;
        }
        return message.Answer;
    }

    // Created without buttons; they are added one by one below so that each pointer can be kept
    // beside its result.
    QMessageBox box(qtIcon(message.Icon), caption, text, QMessageBox::NoButton,
                    QApplication::activeWindow());
    box.setWindowModality(Qt::ApplicationModal);
    QList<QPair<QAbstractButton*, TModalResult>> closing;
    for (TModalResult result : message.Buttons)
        closing.append({box.addButton(qtButton(result)), result});
    QAbstractButton* help = message.HelpButton ? box.addButton(QMessageBox::Help) : nullptr;
    // Escape answers Cancel, else OK.
    if (message.Buttons.contains(mrCancel))
        box.setEscapeButton(box.button(QMessageBox::Cancel));
    else if (message.Buttons.contains(mrOk))
        box.setEscapeButton(box.button(QMessageBox::Ok));
    box.setDefaultButton(qobject_cast<QPushButton*>(closing.first().first));
    // Kept above every window, also while another program is active. Set once the box is
    // built: setting it up resets the window flags.
    box.setWindowFlag(Qt::WindowStaysOnTopHint, true);
    // A click on Help also ends exec, so the box has to be shown, raised and run again for each
    // further round.
    for (;;) {
        box.show();
        box.raise();
        box.activateWindow();
        box.exec();
        QAbstractButton* clicked = box.clickedButton();
        // Help asks for help and leaves the question open.
        if (help && clicked == help)
            continue;
        for (const auto& pair : closing) {
            if (pair.first == clicked)
                return pair.second;
        }
        return 0;
    }
}
