/*
 * Turns a dialog type and button set into a filled TShownMessage, offers it to TDialogSeam for an
 * answer, and opens the window only when none is taken.
 */
#include "data/messagebox.h"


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
    // OK is the fallback, so an empty set still gets a button; mbYes or mbNo alone brings both Yes
    // and No.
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


int MessageBoxDlg(const QString& caption, const QString& text, int dialogType,
                  TMsgDlgButtons buttons, int helpContext)
{
    Q_UNUSED(helpContext);
    TShownMessage message;
    message.Caption = caption;
    message.Text = text;
    message.Icon = MessageBoxIcon(dialogType);
    message.Buttons = MessageBoxButtons(buttons);
    // Help stays out of Buttons, which holds only results that close the box.
    message.HelpButton = buttons.testFlag(mbHelp);
    if (TDialogSeam::TakeMessageAnswer(message)) {
        // A scripted mrYes for an OK/Cancel box warns and returns 0; a scripted 0 passes silently,
        // and unscripted answers go unchecked.
        if (message.Scripted && message.Answer != 0 && !message.Buttons.contains(message.Answer)) {
            qWarning("Scripted answer %d is not a button of message box \"%s\"", message.Answer,
                     qPrintable(caption));
            return 0;
        }
        return message.Answer;
    }
    return TDialogSeam::ShowMessageWindow(message);
}
