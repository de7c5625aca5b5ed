/*
 * Creates the three dialog buttons, sets their keyboard behaviour and tips from the flag bits and
 * hands the pointers back; AddDlgButtonRow only supplies a fresh row.
 */
#include "controls/dialogs/dlgbuttons.h"

#include <QBoxLayout>
#include <QPushButton>

TDlgButtons AddDlgButtons(QWidget* Dialog, QBoxLayout* Row, const QString& HelpCaption, unsigned Flags)
{
    TDlgButtons b;
    b.Row = Row;
    b.OK = new QPushButton(QStringLiteral("OK"), Dialog);
    b.OK->setObjectName(QStringLiteral("OKButton"));
    b.Cancel = new QPushButton(QStringLiteral("Cancel"), Dialog);
    b.Cancel->setObjectName(QStringLiteral("CancelButton"));
    b.Help = new QPushButton(HelpCaption, Dialog);
    b.Help->setObjectName(QStringLiteral("HelpButton"));
    if (Flags & dbDefaultOK)
        b.OK->setDefault(true);
    if (Flags & dbHints) {
        b.OK->setToolTip(QStringLiteral("Applies changes and closes form"));
        b.Cancel->setToolTip(QStringLiteral("Cancels changes and closes form"));
    }
    // Runs after setDefault, so isDefault() is already true for a default OK and dbNoAutoDefault
    // passes it over.
    for (QPushButton* button : {b.OK, b.Cancel, b.Help}) {
        if ((Flags & dbNoAutoDefault) && !button->isDefault())
            button->setAutoDefault(false);
        if (Flags & dbWide)
            button->setMinimumWidth(80);
        if (Row)
            Row->addWidget(button);
    }
    return b;
}

TDlgButtons AddDlgButtonRow(QWidget* Dialog, const QString& HelpCaption, unsigned Flags)
{
    // Has no parent yet: the caller must put the returned Row into the dialog's layout.
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    return AddDlgButtons(Dialog, row, HelpCaption, Flags);
}
