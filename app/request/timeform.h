// The time entry dialog: one time record of a work request (date, start time on the
// twelve-hour clock, time worked, person and description), new or existing, editable or
// read-only. The recorder stores it on OK.
#pragma once

#include <QDialog>
#include <QString>

class QComboBox;
class QLineEdit;
class TZorvMemo;
class QPushButton;
class QToolButton;
class TVeskLookupList;
class TZorvTimeRecord;
class TZorvTimeRecorder;

class TTimeForm : public QDialog
{
    Q_OBJECT
public:
    explicit TTimeForm(QWidget* Parent = nullptr);
    ~TTimeForm() override;

    QLineEdit* DateEdit = nullptr;
    QToolButton* DateButton = nullptr;
    QComboBox* StartHourBox = nullptr;
    QComboBox* StartMinBox = nullptr;
    QComboBox* StartAP = nullptr;
    QComboBox* DurationHourBox = nullptr;
    QComboBox* DurationMinBox = nullptr;
    TVeskLookupList* PersonEdit = nullptr;
    TZorvMemo* DescriptionMemo = nullptr;
    QPushButton* OKButton = nullptr;
    QPushButton* CancelButton = nullptr;
    QPushButton* HelpButton = nullptr;

    // Sets the dialog up on a record: Index -1 a new one for the request and person,
    // else the recorder's record at Index (a copy).
    void Setup(int RequestID, int Index, TZorvTimeRecorder* Recorder, bool Editable, const QString& Person);
    // The record being edited.
    TZorvTimeRecord* Record() const { return m_record; }
    // The time ID shown: the record's, or -1 for a new one not stored yet.
    int Result() const { return m_result; }
    bool Editable() const { return m_editable; }
    // Takes the inputs into the record; start and time worked only once a time box was
    // changed, so that stored values the boxes cannot show stay as they are.
    void SetCurrentValues();
    // OK: adds or saves the record through the recorder.
    void accept() override;

private:
    void ShowRecord();
    void TimeBoxChanged();

    TZorvTimeRecorder* m_recorder = nullptr;
    TZorvTimeRecord* m_record = nullptr;
    int m_result = -1;
    bool m_editable = true;
    bool m_new = true;
    bool m_showing = false;
    bool m_timeChanged = false;
    int m_helpContext = 908;
};

// Shows one time record; returns the record's time ID (the new one after OK on a new
// record), -1 when a new record was not stored.
int ShowTimeEntry(int RequestID, int Index, TZorvTimeRecorder* Recorder, bool Editable, const QString& Person,
                  QWidget* Parent = nullptr);
