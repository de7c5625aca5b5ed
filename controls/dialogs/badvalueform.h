// The dialog shown when a saved coded field holds a value missing from its lookup table
// (state 1) or marked inactive there (state 4). Users who may edit the lookup table can add
// the value ("Quick Add", result 2), reactivate it ("Make Active", 5) or open the table's
// set-up ("Setup", 3); Cancel returns the state unchanged.
#pragma once

#include "controls/dialogs/messageform.h"

// Choice codes shared with the request window's lookup check.
enum TBadValueChoice { bvNotFound = 1, bvQuickAdd = 2, bvSetup = 3, bvInactive = 4, bvMakeActive = 5 };

class TBadValueForm : public TMessageForm
{
    Q_OBJECT
public:
    explicit TBadValueForm(QWidget* parent = nullptr);

    QLabel* Image1 = nullptr;
    TDlgButtonPanel* DlgButtonPanel1 = nullptr;
    QPushButton* FixChoiceBtn = nullptr;
    QPushButton* ChoicesButton = nullptr;
    QPushButton* CancelButton = nullptr;
    QPushButton* HelpButton = nullptr;
    int HelpContext = 0;
    int Choice = bvNotFound;

    void FormShow() override;

protected:
    // The focus starts on Cancel: the other choices change a table every user shares, and a
    // stray key must not make one of them.
    void showEvent(QShowEvent* event) override;
};

// Shows the dialog for value of the list listCaption in state (1 missing, 4 inactive) and
// returns the choice code.
int ShowBadValueDialog(const QString& value, const QString& listCaption, int state, int helpContext,
                       const QString& lookupName);
