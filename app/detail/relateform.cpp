/*
 * Lets the user type another request's ID, choose peer, child or parent, and stores that link.
 * AddRelationship drives it: it reads the current request from Log, fills the dialog through
 * Prepare, runs it modally and passes the answer to Related. OtherID is the one test of the typed
 * ID, used for the OK button's state, the OK click and the final read, so the three cannot
 * disagree. Prepare has to run before the dialog is shown, since it sets the m_thisID that OtherID
 * compares with.
 */
#include "app/detail/relateform.h"

#include "controls/dialogs/dlgbuttons.h"
#include "data/messagebox.h"
#include "data/schema/schemanames.h"
#include "platform/core/exception.h"
#include "platform/db/dataset.h"
#include "platform/db/field.h"
#include "platform/ui/application.h"
#include "platform/ui/dialogseam.h"
#include "services/relations.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

TRelateForm::TRelateForm(QWidget* Parent) : QDialog(Parent)
{
    setObjectName(QStringLiteral("RelateForm"));
    setWindowTitle(QStringLiteral("Relate"));
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(8);
    TitleEdit = new QLineEdit(this);
    TitleEdit->setObjectName(QStringLiteral("TitleEdit"));
    TitleEdit->setReadOnly(true);
    TitleEdit->setFocusPolicy(Qt::NoFocus);
    ID = new QLineEdit(this);
    ID->setObjectName(QStringLiteral("ID"));
    PeerButton = new QRadioButton(QStringLiteral(" Peer"), this);
    PeerButton->setObjectName(QStringLiteral("PeerButton"));
    ChildButton = new QRadioButton(QStringLiteral(" Child"), this);
    ChildButton->setObjectName(QStringLiteral("ChildButton"));
    ParentButton = new QRadioButton(QStringLiteral(" Parent"), this);
    ParentButton->setObjectName(QStringLiteral("ParentButton"));
    auto* whatLabel = new QLabel(QStringLiteral("Relate What:"), this);
    auto* toLabel = new QLabel(QStringLiteral("Relate to:"), this);
    auto* asLabel = new QLabel(QStringLiteral("As:"), this);
    toLabel->setBuddy(ID);
    grid->addWidget(whatLabel, 0, 0);
    grid->addWidget(TitleEdit, 0, 1);
    grid->addWidget(toLabel, 1, 0);
    grid->addWidget(ID, 1, 1);
    grid->addWidget(asLabel, 2, 0, Qt::AlignTop);
    auto* radios = new QVBoxLayout;
    radios->addWidget(PeerButton);
    radios->addWidget(ChildButton);
    radios->addWidget(ParentButton);
    grid->addLayout(radios, 2, 1);
    grid->setColumnStretch(1, 1);

    const TDlgButtons buttons = AddDlgButtonRow(this, QStringLiteral("Help"), dbDefaultOK);
    OKButton = buttons.OK;
    CancelButton = buttons.Cancel;
    HelpButton = buttons.Help;

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addSpacing(10);
    layout->addLayout(buttons.Row);
    // The window follows its size hint and cannot be resized by hand, so longer radio captions set
    // by Prepare widen it.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    TitleEdit->setMinimumWidth(fontMetrics().horizontalAdvance(QLatin1Char('M')) * 22);

    connect(ID, &QLineEdit::textChanged, this, [this] { UpdateOK(); });
    // The ID is tested again on the click, so accept() is never reached from here with an ID that
    // OtherID rejects.
    connect(OKButton, &QPushButton::clicked, this, [this] {
        if (OtherID() > 0)
            accept();
    });
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
    connect(HelpButton, &QPushButton::clicked, this, [] { ShowHelpContext(284); });
}

void TRelateForm::Prepare(int ThisID, const QString& Title, bool HasParent)
{
    // Set before the ID field is touched, because its textChanged signal leads to OtherID, which
    // reads m_thisID.
    m_thisID = ThisID;
    const QString id = QString::number(ThisID);
    setWindowTitle(QStringLiteral("Add Relationship"));
    TitleEdit->setText(id + QLatin1Char(' ') + Title);
    TitleEdit->setCursorPosition(0);
    PeerButton->setText(QStringLiteral("Peer of ") + id);
    ChildButton->setText(QStringLiteral("Child of ") + id);
    ParentButton->setText(QStringLiteral("Parent of ") + id);
    ID->clear();
    ID->setReadOnly(false);
    // A request that already has a parent cannot be given a second one here; peer and child stay
    // available.
    ParentButton->setEnabled(!HasParent);
    ChildButton->setEnabled(true);
    PeerButton->setChecked(true);
    ID->setFocus();
    // Called directly because clearing an already empty field emits no textChanged, which would
    // leave OK in its former state.
    UpdateOK();
}

int TRelateForm::OtherID() const
{
    const QString text = ID->text().trimmed();
    bool ok = false;
    const int other = text.toInt(&ok);
    // With m_thisID 120, " 57 " gives 57, while "120", "0", "-3", "abc" and an empty field give 0.
    // Text too large for an int fails the conversion and gives 0 as well.
    return ok && other >= 1 && other != m_thisID ? other : 0;
}

int TRelateForm::Kind() const
{
    if (ParentButton->isChecked())
        return RelationParent;
    if (ChildButton->isChecked())
        return RelationChild;
    return RelationPeer;
}

void TRelateForm::UpdateOK()
{
    OKButton->setEnabled(OtherID() > 0);
}

bool AddRelationship(TDataSet* Log, TZorvRelated* Related, QWidget* Parent)
{
    if (!Log || !Related || !Log->Active() || Log->IsEmpty())
        return false;
    const int thisID = Log->Fields(0)->AsInteger();
    TField* title = Log->FindField(fn_Title);
    TRelateForm dialog(Parent);
    // The title field is optional and an empty title is passed without it. HasRelation decides
    // whether the parent choice is offered.
    dialog.Prepare(thisID, title ? title->AsString() : QString(), Related->HasRelation(thisID, RelationParent));
    if (TDialogSeam::ExecModal(dialog) != QDialog::Accepted)
        return false;
    const int other = dialog.OtherID();
    if (other <= 0)
        return false;
    try {
        // A refusal arrives as an Exception and is turned into a message and a false result; other
        // exception types pass on to the caller.
        Related->Relate(QString::number(thisID), QString::number(other), dialog.Kind());
    } catch (const Exception& e) {
        MessageBoxDlg(QStringLiteral("Cannot Relate"), e.Message(), mtError, TMsgDlgButtons(mbOK));
        return false;
    }
    return true;
}
