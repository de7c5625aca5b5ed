// The status window of a table rebuild: one meter and the library's line of text.
#pragma once

#include <QDialog>

class QLabel;
class TMeter;

class TFormRebuildStatus : public QDialog
{
    Q_OBJECT
public:
    explicit TFormRebuildStatus(QWidget* parent = nullptr);

    TMeter* Meter = nullptr;
    QLabel* LabelNumPacked = nullptr;
};
