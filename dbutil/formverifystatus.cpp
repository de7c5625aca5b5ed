/*
 * Builds the fixed-size verify window and hands out its meters. The constructor lays captions and
 * seven meters on one raised panel and stores each meter in m_meters under its phase number;
 * PhaseMeter later looks them up by that number. The panel is a child of the dialog and owns the
 * widgets placed on it, so the pointers kept here are valid only as long as the window.
 */
#include "dbutil/formverifystatus.h"

#include "dbutil/meter.h"

#include <QFrame>
#include <QLabel>

namespace {

TMeter* NewMeter(QWidget* parent, int top, int height)
{
    auto* meter = new TMeter(parent);
    meter->setGeometry(91, top, 243, height);
    meter->SetColor(clBtnFace);
    meter->SetBackColor(clBtnFace);
    meter->SetForeColor(0xFF0000);
    meter->SetProgress(0);
    return meter;
}

QLabel* NewLabel(QWidget* parent, const QString& text, int left, int top)
{
    auto* label = new QLabel(text, parent);
    label->move(left, top);
    label->adjustSize();
    return label;
}

} // namespace

TFormVerifyStatus::TFormVerifyStatus(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setObjectName(QStringLiteral("FormVerifyStatus"));
    setWindowTitle(QStringLiteral("TUtility Verify"));
    setFixedSize(347, 225);
    // The bold font is set before any child exists, because NewLabel sizes each caption with
    // adjustSize and has to measure the bold text it will show.
    QFont bold = font();
    bold.setBold(true);
    setFont(bold);
    auto* panel = new QFrame(this);
    panel->setFrameShape(QFrame::Panel);
    panel->setFrameShadow(QFrame::Raised);
    panel->setGeometry(0, 0, 347, 225);
    LabelStatus = NewLabel(panel, QString(), 8, 6);
    LabelStatus->setObjectName(QStringLiteral("LabelStatus"));
    // The label starts empty, so its measured size would be too narrow for a later status text;
    // the fixed width reserves the room.
    LabelStatus->setFixedWidth(330);
    struct Row { const char* label; int labelTop; int meterTop; int phase; };
    const Row rows[] = {{"Header", 28, 26, 0}, {"Index", 50, 49, 1},  {"Data", 72, 72, 2},
                        {"Header", 127, 127, 3}, {"Index", 151, 150, 4}, {"Data", 174, 172, 5},
                        {"Integrity", 197, 195, 6}};
    for (const Row& row : rows) {
        NewLabel(panel, QString::fromLatin1(row.label), 8, row.labelTop);
        m_meters[row.phase] = NewMeter(panel, row.meterTop, 14);
        m_meters[row.phase]->setObjectName(QStringLiteral("Meter%1").arg(row.phase));
    }
    NewLabel(panel, QStringLiteral("Secondary Index"), 8, 99);
    LabelZeroOf = NewLabel(panel, QStringLiteral("0"), 150, 99);
    LabelZeroOf->setObjectName(QStringLiteral("LabelZeroOf"));
    LabelZeroOf->setFixedWidth(40);
    LabelZeroOf->setAlignment(Qt::AlignRight);
    NewLabel(panel, QStringLiteral("of"), 196, 99);
    LabelOfZero = NewLabel(panel, QStringLiteral("0"), 216, 99);
    LabelOfZero->setObjectName(QStringLiteral("LabelOfZero"));
    LabelOfZero->setFixedWidth(40);
}

TMeter* TFormVerifyStatus::PhaseMeter(int Phase) const
{
    // A phase outside 0 to 6 gives nullptr, so a caller must test the result before using it.
    return Phase >= 0 && Phase < 7 ? m_meters[Phase] : nullptr;
}
