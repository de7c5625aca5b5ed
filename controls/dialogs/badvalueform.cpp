/*
 * Asks what to do about a lookup value that is missing or inactive and turns the clicked button
 * into a choice code. ShowBadValueDialog puts the state into Choice before the form runs; the
 * button handlers may replace it, and what it holds at the end is the result. The message and the
 * buttons are set up before FormShow, which fits the form's height and arranges the buttons.
 */
#include "controls/dialogs/badvalueform.h"

#include "controls/buttons/dlgbuttonpanel.h"
#include "data/schema/schemanames.h"
#include "data/messagebox.h"
#include "data/shell/shellservices.h"
#include "platform/core/exception.h"
#include "platform/ui/application.h"
#include "platform/ui/dialogkeys.h"
#include "platform/ui/dialogseam.h"

#include <QPushButton>

TBadValueForm::TBadValueForm(QWidget* parent) : TMessageForm(parent)
{
    setObjectName(QStringLiteral("BadValueForm"));
    setWindowTitle(QStringLiteral("Bad Value"));
    resize(412, 104);
    Image1 = AddPicture(QStyle::SP_MessageBoxWarning, QStringLiteral("Image1"));
    DlgButtonPanel1 = new TDlgButtonPanel(this);
    DlgButtonPanel1->setObjectName(QStringLiteral("DlgButtonPanel1"));
    DlgButtonPanel1->SetButtonWidth(90);
    DlgButtonPanel1->SetButtonSpacer(8);
    DlgButtonPanel1->SetButtonsAlign(CenterButtons);
    FixChoiceBtn = AddButton(DlgButtonPanel1, QStringLiteral("FixChoiceBtn"), QStringLiteral("Quick Add"), 0);
    ChoicesButton = AddButton(DlgButtonPanel1, QStringLiteral("ChoicesButton"), QStringLiteral("Setup"), 1);
    CancelButton = AddButton(DlgButtonPanel1, QStringLiteral("CancelButton"), QStringLiteral("Cancel"), 2);
    HelpButton = AddButton(DlgButtonPanel1, QStringLiteral("HelpButton"), QStringLiteral("Help"), 3);
    // One button serves both states: Choice still holds the state the form was opened with, so 1
    // (missing) becomes 2 (Quick Add) and 4 (inactive) becomes 5 (Make Active).
    connect(FixChoiceBtn, &QPushButton::clicked, this, [this] {
        Choice = Choice == bvNotFound ? bvQuickAdd : bvMakeActive;
        done(mrOk);
    });
    connect(ChoicesButton, &QPushButton::clicked, this, [this] {
        Choice = bvSetup;
        done(mrOk);
    });
    connect(CancelButton, &QPushButton::clicked, this, [this] { done(mrCancel); });
    connect(HelpButton, &QPushButton::clicked, this, [this] { ShowHelpContext(HelpContext); });
    TDialogKeys::Of(this)->SetCancelButton(CancelButton);
}

void TBadValueForm::FormShow()
{
    // The width is kept; only the height follows the message and the button panel.
    resize(width(), MeasureMessage(10, DlgButtonPanel1->height()));
    DlgButtonPanel1->ArrangeButtons();
}

void TBadValueForm::showEvent(QShowEvent* event)
{
    TMessageForm::showEvent(event);
    CancelButton->setFocus(Qt::OtherFocusReason);
}

int ShowBadValueDialog(const QString& value, const QString& listCaption, int state, int helpContext,
                       const QString& lookupName)
{
    // Built ahead of the try, so that the message box in the handler can show the same caption and
    // text.
    QString caption;
    QString message;
    if (state == bvNotFound) {
        caption = listCaption + QStringLiteral(" Not Found");
        message = QStringLiteral("'") + value + QStringLiteral("' is not in the '") + listCaption
            + QStringLiteral("' list.");
    } else {
        caption = listCaption + QStringLiteral(" Is Inactive");
        message = QStringLiteral("'") + value + QStringLiteral("' is inactive and can no longer be used in the '")
            + listCaption + QStringLiteral("' list.");
    }
    try {
        TBadValueForm form;
        form.HelpContext = helpContext;
        form.Choice = state;
        // Without access to the table, or for tnKnowBase in any letter case, both changing buttons
        // are hidden and only Cancel and Help remain.
        const bool canFix = CanUseLookupTable(lookupName) && lookupName.compare(tnKnowBase, Qt::CaseInsensitive) != 0;
        form.FixChoiceBtn->setVisible(canFix);
        form.ChoicesButton->setVisible(canFix);
        form.CancelButton->setText(QStringLiteral("Cancel"));
        form.FixChoiceBtn->setText(state == bvNotFound ? QStringLiteral("Quick Add") : QStringLiteral("Make Active"));
        form.setWindowTitle(caption);
        form.SetMessage(message);
        form.FormShow();
        TDialogSeam::ExecModal(form);
        return form.Choice;
    } catch (const Exception&) {
        // The user still learns of the bad value when the form fails with an Exception.
        MessageBoxDlg(caption, message, mtError, mbOK);
        return bvNotFound;
    }
}
