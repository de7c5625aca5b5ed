// The system's error dialog and its Yes/No confirmation dialog, one form for both: a
// picture, a word-wrapped message measured to fit, and a centred button strip. Both fall
// back to the plain message box when the form cannot be shown. Modal runs go through
// TDialogSeam, so tests answer them with a queued handler.
#pragma once

#include "controls/dialogs/messageform.h"

class QCheckBox;

class TErrorForm : public TMessageForm
{
    Q_OBJECT
public:
    explicit TErrorForm(QWidget* parent = nullptr);

    QLabel* ErrorImage = nullptr;
    QLabel* ConfirmImage = nullptr;
    TDlgButtonPanel* DlgButtonPanel = nullptr;
    QPushButton* OKButton = nullptr;
    QPushButton* NoButton = nullptr;
    QPushButton* CancelButton = nullptr;
    QPushButton* HelpButton = nullptr;
    QCheckBox* ConfirmCheck = nullptr;
    int HelpContext = 0;

    // Width by the Help button, then the height by the message and the check box.
    void FormShow() override;
};

// Caption, message, OK and Help. Returns after the dialog closed.
void ShowErrorDialog(const QString& caption, const QString& message, int helpContext);
// Yes (6) / No (7) / Cancel (2) with the caller's button captions ("Yes"/"No" when empty),
// Help only with a help context, a check box only with a check caption; the check box's
// state comes back in checkState (also after Cancel). Escape answers Cancel.
int ShowConfirmDialog(const QString& caption, const QString& message, const QString& yesCaption, int helpContext,
                      bool& checkState, const QString& checkCaption = QString(), const QString& noCaption = QString());
