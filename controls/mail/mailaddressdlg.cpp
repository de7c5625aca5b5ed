/*
 * Lets the user edit one mail address and its display name in a modal dialog. EditMailAddress
 * wraps the dialog in a single call, and InstallMailAddressDialog registers an editor object that
 * forwards to it, so other code can ask for an edit through the IMailAddressEditor interface.
 */
#include "controls/mail/mailaddressdlg.h"

#include "controls/buttons/dlgbuttonpanel.h"
#include "mail/mimemessage.h"
#include "platform/ui/dialogseam.h"
#include "platform/ui/msgdlgtypes.h"

#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TMailAddressDlg::TMailAddressDlg(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("MailAddressDlg"));
    setWindowTitle(QStringLiteral("Address"));
    auto* layout = new QVBoxLayout(this);
    auto* fields = new QFormLayout;
    AddressEdit = new QLineEdit(this);
    AddressEdit->setObjectName(QStringLiteral("AddressEdit"));
    NameEdit = new QLineEdit(this);
    NameEdit->setObjectName(QStringLiteral("NameEdit"));
    fields->addRow(QStringLiteral("&Address:"), AddressEdit);
    fields->addRow(QStringLiteral("&Name:"), NameEdit);
    layout->addLayout(fields);
    layout->addStretch();

    DlgButtonPanel = new TDlgButtonPanel(this);
    DlgButtonPanel->setMinimumHeight(45);
    DlgButtonPanel->SetButtonWidth(75);
    OKButton = new QPushButton(QStringLiteral("OK"), DlgButtonPanel);
    OKButton->setObjectName(QStringLiteral("OKButton"));
    OKButton->setDefault(true);
    CancelButton = new QPushButton(QStringLiteral("Cancel"), DlgButtonPanel);
    CancelButton->setObjectName(QStringLiteral("CancelButton"));
    // The panel keeps the buttons in their left-to-right order.
    OKButton->move(0, 8);
    CancelButton->move(100, 8);
    layout->addWidget(DlgButtonPanel);
    // The code given to done becomes the modal result that Execute compares with mrOk.
    connect(OKButton, &QPushButton::clicked, this, [this] { done(mrOk); });
    connect(CancelButton, &QPushButton::clicked, this, [this] { done(mrCancel); });
    resize(360, sizeHint().height());
}

void TMailAddressDlg::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // The buttons are arranged on each showing, after the base class has handled the event, so the
    // positions set in the constructor only fix their order.
    DlgButtonPanel->ArrangeButtons();
}

// Fills the edits from Address and writes them back only on mrOk, so any other result leaves the
// caller's data untouched.
int TMailAddressDlg::Execute(TmsMailAddress& Address)
{
    AddressEdit->setText(Address.Address);
    NameEdit->setText(Address.Name);
    AddressEdit->setFocus();
    const int result = TDialogSeam::ExecModal(*this);
    if (result == mrOk) {
        Address.Address = AddressEdit->text();
        Address.Name = NameEdit->text();
    }
    return result;
}

bool EditMailAddress(TmsMailAddress& Address)
{
    TMailAddressDlg dialog;
    return dialog.Execute(Address) == mrOk;
}

namespace {
class TMailAddressEditor final : public IMailAddressEditor
{
public:
    bool EditAddress(TmsMailAddress& Address) override { return EditMailAddress(Address); }
};
} // namespace

void InstallMailAddressDialog()
{
    // The editor is registered by pointer, so it is static to outlive this call. Calling again
    // registers the same object.
    static TMailAddressEditor editor;
    SetMailAddressEditor(&editor);
}
