// Time records: who worked on a work request, from when to when, and what was done.
// The time recorder loads the records of one request (optionally only those that pass a
// filter, with totals), adds, saves and deletes single records, and creates its table
// when the database does not have it yet.
#pragma once

#include "platform/core/datetime.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

class TDataSet;
class TFilterList;
class TFilterTable;
class TQuery;
class TZorvTimeRecorder;
class TZorvUniqueID;

// end - start when the end is after the start, else 0 (days).
double ElapsedTime(TDateTime End, TDateTime Start);

class TZorvTimeRecord : public QObject
{
public:
    TZorvTimeRecord(QObject* Owner, TZorvTimeRecorder* Recorder);

    int ID = 0;
    int TimeID = 0;
    QString Person;
    TDateTime Start = 0;
    TDateTime End = 0;
    // Days worked: ElapsedTime(End, Start) when loaded.
    double Worked = 0;
    QString Description;
    TDateTime Updated = 0;
    TZorvTimeRecorder* Recorder = nullptr;

    // Reads every column from the recorder's current rows dataset.
    void LoadFromRow();
    // Writes ID_, Person_, Start_Time_, End_Time_, Description_ and Updated_ := now into
    // the current row of the recorder's table (not Time_ID_).
    void StoreToRow();
    void CopyFrom(const TZorvTimeRecord& Source);
    // Sets the worked time and moves the end to start + worked.
    void SetDuration(double Worked);
    // ID at least 1, a person, a start after 0 and an end after the start.
    bool IsValid() const;
};

// The display text of one column of a record by name: ID_, Time_ID_ as numbers; Person_
// and Description_ as stored; Start_Time_ as date and short time; End_Time_ and Updated_
// as date and time; Time_ as hours:minutes; Work_Date as the start date; empty for other
// names.
QString GetTimeRecordFieldText(const TZorvTimeRecord* Record, const QString& FieldName);
// A time from a twelve-hour entry: in the morning 12 means 0 (unless KeepTwelve); in the
// afternoon hours below 12 get 12 added. Hours of 24 and more add whole days.
TDateTime EncodeTime12Hour(int Hour, int Minute, bool Afternoon, bool KeepTwelve);
// name=label lines of the columns of the time table and its calculated Time_.
const QStringList& TimeRecordDisplayLabels();

class TZorvTimeRecorder : public QObject
{
public:
    // Creates the table when the database does not have it (a failure raises).
    TZorvTimeRecorder(QObject* Owner, const QString& SessionName, const QString& DatabaseName,
                      const QString& TableName);
    ~TZorvTimeRecorder() override;

    // Creates the time table with its fields and indexes; true when done. A failure is
    // traced and raised with the engine's reason. The table is closed afterwards.
    bool CreateTimeTable();

    // Loads the records of the request that pass Filters (all when it has no items),
    // sorted by start (equal starts in row order), with the totals below. A negative ID
    // only clears.
    void LoadRecords(int ID);
    int Count() const { return int(m_records.size()); }
    TZorvTimeRecord* GetRecord(int Index) const { return m_records.at(size_t(Index)).get(); }
    // The loaded record with that time ID, or null.
    TZorvTimeRecord* FindRecord(int TimeID) const;

    // Stores a new record (stamped now) and returns its new time ID. On failure nothing
    // is stored and the error propagates.
    int AddRecord(TZorvTimeRecord* Record);
    // Stores a loaded record again (stamped now). Raises "Cannot save time record, Record
    // Does not exist: ID=<id>, TimerID=<time id>" when its row is gone.
    void SaveRecord(TZorvTimeRecord* Record);
    // Deletes the row; a row that is already gone is only traced.
    void DeleteTimeRecord(int ID, int TimeID);

    TFilterTable* TimeTable() const { return m_table; }
    // The dataset of the rows being loaded (the table, or the query on an SQL server).
    TDataSet* RowsDataSet() const { return m_rows; }
    QString TableName() const { return m_tableName; }
    TZorvUniqueID* IDGenerator() const { return m_uniqueID; }

    // The filter the loaded records must pass (owned), and the dataset it is tested on
    // (null: the time rows themselves; else items whose FieldMap name is a time column
    // test the row, the others this dataset).
    TFilterList* Filters() const { return m_filters.get(); }
    TDataSet* HostDataSet = nullptr;

    // Results of the last load.
    int LoadedID = -1;
    int RowCount = 0;
    double TotalWorked = 0;
    double FilteredWorked = 0;
    // Person of the passing records; "*" when they differ (ignoring case).
    QString Person;
    TDateTime LatestStart = 0;
    int PersonWidth = 40;

    std::function<void(TZorvTimeRecorder* Sender)> BeforeChange, AfterChange;
    std::function<void(TZorvTimeRecord* Record)> OnLoadRecord;

private:
    void PrepareTimeDataSet(TDataSet* DataSet);
    void CalcTimeFields(TDataSet* DataSet);
    TDataSet* OpenRows(int ID);
    void OpenTableForWrite();
    void StartWrite();
    void EndWrite(bool Success);
    void FinishChange(bool WasOpen, bool Success);

    QString m_sessionName;
    QString m_databaseName;
    QString m_tableName;
    std::vector<std::unique_ptr<TZorvTimeRecord>> m_records;
    TFilterTable* m_table = nullptr;
    TQuery* m_query = nullptr;
    TDataSet* m_rows = nullptr;
    std::unique_ptr<TFilterList> m_filters;
    TZorvUniqueID* m_uniqueID = nullptr;
    bool m_ownTransaction = false;
};
