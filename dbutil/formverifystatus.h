// The status window of a table verify: one meter per verify phase, the secondary index
// being checked ("<n> of <count>") and a status line.
#pragma once

#include <QDialog>

class QLabel;
class TMeter;

class TFormVerifyStatus : public QDialog
{
    Q_OBJECT
public:
    explicit TFormVerifyStatus(QWidget* parent = nullptr);

    // Meters of phases 0 to 5 (header, index, data of the table, then of the secondary
    // indexes) and 6 (integrity).
    TMeter* PhaseMeter(int Phase) const;
    QLabel* LabelStatus = nullptr;
    QLabel* LabelZeroOf = nullptr;
    QLabel* LabelOfZero = nullptr;

private:
    TMeter* m_meters[7] = {};
};
