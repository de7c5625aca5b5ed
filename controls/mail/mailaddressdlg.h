// The "Address" dialog: one mail address and its display name, edited in two fields and
// taken over on OK. The message model reaches it as the program's address dialog
// (IMailAddressEditor, from TmsMailAddress::Edit), which hands it a copy.
#pragma once

#include <QDialog>

class QLineEdit;
class QPushButton;
class TDlgButtonPanel;
class TmsMailAddress;

class TMailAddressDlg : public QDialog
{
    Q_OBJECT
public:
    explicit TMailAddressDlg(QWidget* parent = nullptr);

    // Shows the address and name of Address; on OK writes the fields back into it.
    // Returns the modal result (mrOk or mrCancel).
    int Execute(TmsMailAddress& Address);

    QLineEdit* AddressEdit = nullptr;
    QLineEdit* NameEdit = nullptr;
    TDlgButtonPanel* DlgButtonPanel = nullptr;
    QPushButton* OKButton = nullptr;
    QPushButton* CancelButton = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
};

// Edits the address in the "Address" dialog; true when it ended with OK (the address then
// holds what was typed), false with the address unchanged.
bool EditMailAddress(TmsMailAddress& Address);
// Makes this dialog the program's address dialog, which the message model shows.
void InstallMailAddressDialog();
