// The "Date Information" popup of the work-request window: the days open and the request's
// dates, bound to the window's data source; the create, open and (once set) close dates can
// be corrected by users with right 1 where the rules allow it.
#pragma once

#include <QDialog>
#include <QString>

class QLabel;
class QPushButton;
class QToolButton;
class TDataSource;
class TField;
class TRules;
class TVeskDBEdit;
class TZorvDBText;

class TDateInfoForm : public QDialog
{
    Q_OBJECT
public:
    // DataLog is the request window's source on Log; Rules (may be null) its field rules.
    TDateInfoForm(TDataSource* DataLog, TRules* Rules, QWidget* Parent = nullptr);

    TVeskDBEdit* Log_Days_Open = nullptr;
    TVeskDBEdit* Log_Create_Date = nullptr;
    TVeskDBEdit* Log_Open_Date = nullptr;
    TVeskDBEdit* Log_Close_Date = nullptr;
    TZorvDBText* Log_LastUpdate = nullptr;
    QLabel* OpenLabel = nullptr;
    QLabel* Create_Label = nullptr;
    QLabel* Open_DateLabel = nullptr;
    QLabel* Closed_DateLabel = nullptr;
    QLabel* UpdatedLabel = nullptr;
    QToolButton* DateButton = nullptr;
    QPushButton* OKButton = nullptr;
    QPushButton* CancelButton = nullptr;
    QPushButton* HelpButton = nullptr;

    // Labels from the fields, the editing state and the dates remembered, and which
    // dates are editable.
    void FormShow();
    // The closing checks: true when the popup may close (else the box and the focus on
    // the date at fault).
    bool CanClose();
    // Cancel: the remembered dates back (or the request's edit cancelled), then close.
    void CancelClick();

    bool WasEditing() const { return m_wasEditing; }

    void done(int Result) override;

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    bool Editable(TVeskDBEdit* Edit) const;
    void Commit();
    void DockDateButton(TVeskDBEdit* Edit);

    TDataSource* m_dataLog;
    TRules* m_rules;
    bool m_wasEditing = false;
    QString m_createText, m_openText, m_closeText;
};

// Opens the popup modally with its top-right corner under the Days Open edit's
// bottom-right corner.
void ShowDateInfo(QWidget* DaysOpenEdit, TDataSource* DataLog, TRules* Rules);
