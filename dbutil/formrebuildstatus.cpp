/*
 * Builds a small fixed-size status dialog with a meter beside "Data" and an empty label beside
 * "Pack", both left for the dialog's user to update.
 */
#include "dbutil/formrebuildstatus.h"

#include "dbutil/meter.h"

#include <QLabel>

// CustomizeWindowHint turns off the default window decorations and only the title is asked for
// again, so the dialog requests no close button.
TFormRebuildStatus::TFormRebuildStatus(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setObjectName(QStringLiteral("FormRebuildStatus"));
    setWindowTitle(QStringLiteral("TUtility Rebuild"));
    setFixedSize(338, 69);
    // The labels created below inherit the bold font from the dialog.
    QFont bold = font();
    bold.setBold(true);
    setFont(bold);
    auto* data = new QLabel(QStringLiteral("Data    "), this);
    data->move(8, 8);
    auto* pack = new QLabel(QStringLiteral("Pack "), this);
    pack->move(8, 36);
    LabelNumPacked = new QLabel(this);
    LabelNumPacked->setObjectName(QStringLiteral("LabelNumPacked"));
    LabelNumPacked->setGeometry(77, 36, 243, 20);
    Meter = new TMeter(this);
    Meter->setObjectName(QStringLiteral("Meter"));
    Meter->setGeometry(77, 8, 243, 15);
    Meter->SetColor(clBtnFace);
    Meter->SetBackColor(clBtnFace);
    Meter->SetForeColor(0xFF0000);
    Meter->SetProgress(0);
}
