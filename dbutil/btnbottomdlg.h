// "Table Errors": the findings of a table verify, read from the error table, in a
// read-only grid with one Close button.
#pragma once

#include <QDialog>

class QPushButton;
class QTableWidget;
class TTable;

class TBtnBottomDlg : public QDialog
{
    Q_OBJECT
public:
    explicit TBtnBottomDlg(QWidget* parent = nullptr);
    ~TBtnBottomDlg() override;

    // The error table; the dialog opens it when shown and closes it when hidden.
    TTable* TableErrTable = nullptr;
    QTableWidget* DBGridViewErr = nullptr;
    QPushButton* BitBtn1 = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void FormActivate();
};
