/*
 * Shows the rows of an error table in a three-column grid. The constructor builds the widgets and
 * an unopened TTable, each showing clears the grid and reads the table afresh, and hiding closes
 * it. The caller has to point TableErrTable at a table before the dialog is shown, since nothing
 * here names one.
 */
#include "dbutil/btnbottomdlg.h"

#include "platform/core/exception.h"
#include "platform/db/field.h"
#include "platform/db/table.h"
#include "data/trace.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QScreen>
#include <QTableWidget>
#include <QVBoxLayout>

TBtnBottomDlg::TBtnBottomDlg(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("BtnBottomDlg"));
    setWindowTitle(QStringLiteral("Table Errors"));
    setFixedSize(488, 322);
    TableErrTable = new TTable(this);
    TableErrTable->setObjectName(QStringLiteral("TableErrTable"));
    auto* layout = new QVBoxLayout(this);
    DBGridViewErr = new QTableWidget(0, 3, this);
    DBGridViewErr->setObjectName(QStringLiteral("DBGridViewErr"));
    DBGridViewErr->setHorizontalHeaderLabels({QStringLiteral("Error Code"), QStringLiteral("Error Level"), QStringLiteral("Error Message")});
    DBGridViewErr->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGridViewErr->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGridViewErr->verticalHeader()->hide();
    // Display widths 8, 8 and 150 characters.
    const int digit = fontMetrics().horizontalAdvance(QLatin1Char('0'));
    // The heading's width plus 12 pixels wins where eight digits would be too narrow for it.
    DBGridViewErr->setColumnWidth(0, qMax(8 * digit, fontMetrics().horizontalAdvance(QStringLiteral("Error Code")) + 12));
    DBGridViewErr->setColumnWidth(1, qMax(8 * digit, fontMetrics().horizontalAdvance(QStringLiteral("Error Level")) + 12));
    DBGridViewErr->setColumnWidth(2, 150 * digit);
    layout->addWidget(DBGridViewErr, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    BitBtn1 = new QPushButton(QStringLiteral("&Close"), this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn1->setDefault(true);
    buttons->addWidget(BitBtn1);
    buttons->addStretch(1);
    layout->addLayout(buttons);
    connect(BitBtn1, &QPushButton::clicked, this, &QDialog::accept);
}

TBtnBottomDlg::~TBtnBottomDlg() = default;

void TBtnBottomDlg::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // The screen's centre less half the dialog's size gives the top left corner: with an available
    // area of 1920 by 1040 at the origin, (959, 519) less (243, 160) is (716, 359).
    if (QScreen* screen = this->screen())
        move(screen->availableGeometry().center() - rect().center());
    FormActivate();
}

void TBtnBottomDlg::FormActivate()
{
    // The dialog can be shown again, and the rows of the last showing would otherwise stay above
    // the new ones.
    DBGridViewErr->setRowCount(0);
    try {
        TableErrTable->Open();
        TableErrTable->First();
        while (!TableErrTable->Eof()) {
            const int row = DBGridViewErr->rowCount();
            DBGridViewErr->insertRow(row);
            // Fields past the third are ignored, and a table with fewer leaves the remaining cells
            // empty. The grid owns the items it is given.
            for (int c = 0; c < 3 && c < TableErrTable->FieldCount(); ++c)
                DBGridViewErr->setItem(row, c, new QTableWidgetItem(TableErrTable->Fields(c)->AsString()));
            TableErrTable->Next();
        }
    } catch (const Exception& e) {
        // The exception must not leave a Qt event handler, so it is only traced. Rows read before
        // the failure stay in the grid.
        TraceIgnored(QStringLiteral("Table Errors"), e);
    }
}

void TBtnBottomDlg::hideEvent(QHideEvent* event)
{
    // Every way of closing the dialog hides it, so the table is released here and not in the
    // button's handler.
    TableErrTable->Close();
    QDialog::hideEvent(event);
}
