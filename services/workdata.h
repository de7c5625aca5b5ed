// The work data module: the change table and its history writer, the shared handlers by
// which the child tables of a work request (notes, attachments) leave one change-history
// row for every posted or deleted row, and three small services (null numbers to zero,
// the logged-in users, recording a login). Created once after start-up; WorkData points
// at it while it lives.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

class TDatabase;
class TDataSet;
class TFilterTable;
class TTable;
class TZorvChangeHistory;

// What the work-request window does when one of its child tables changed. The module
// asks the open request window (registered with the refresh register) for it.
class TChildTableHost
{
public:
    virtual ~TChildTableHost() = default;
    virtual void ChildTablePosted(TFilterTable* Table) = 0;
    virtual void UpdateNotesSummary() = 0;
    virtual void RefreshDisplay() = 0;
};

class TWorkData : public QObject
{
public:
    explicit TWorkData(QObject* Owner = nullptr);
    ~TWorkData() override;

    // LogChg on the main database, keyed for the database kind.
    TTable* TabChange = nullptr;
    TZorvChangeHistory* ChangeHist = nullptr;

    // Writes one change row for the request as the current user: Kind 0 saved, 1 deleted;
    // StartValues are the row's "name=value" lines when editing began (null: none).
    void WriteChange(int RequestID, const QStringList* StartValues, int Kind, const QString& Label,
                     TDataSet* DataSet);

    // The child-table handlers (Table is a TFilterTable).
    // Before an edit and before a delete: the row's values become the start values; before
    // a delete the row's request ID is kept in the table's tag.
    void AuxTabAfterEdit(TDataSet* Table);
    void AuxTabSetChangedValues(TDataSet* Table);
    void AuxTabAfterPost(TDataSet* Table);
    void AuxTabAfterDelete(TDataSet* Table);
    void AuxTabNewRecord(TDataSet* Table);
    // Sets the five handlers above on a child table (and makes it keep start values).
    void HookChildTable(TFilterTable* Table);

    void ZeroNullFields(TDataSet* DataSet);
    // "person=net user=time" lines of the logged-in users (the change-poll table's database).
    void ListActiveUsers(QStringList& List);
    // Records the current user's login; after DeferLoginRecord, only once the pending
    // record is written (RecordPendingLogin), which happens at the latest before anything
    // else the session writes to the change-poll table's database.
    void RecordLogin();
    // The next login is recorded when the program's first screen is up, not at once.
    void DeferLoginRecord();
    // Writes the login record that waits, if one does.
    void RecordPendingLogin();
    bool LoginRecordPending() const { return m_loginPending; }

private:
    // The table label of the history row: "LogCmt" gives "Logcmt".
    static QString TableLabel(TFilterTable* Table);
    void TellWindows(TFilterTable* Table, bool Deleted);

    QString m_currentPerson;
    bool m_deferLogin = false;
    bool m_loginPending = false;
    // The database whose next write waits for the pending login record.
    QPointer<TDatabase> m_loginDatabase;
};

extern TWorkData* WorkData;
