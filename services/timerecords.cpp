/*
 * Stores time records in a database table, moves them between rows and TZorvTimeRecord objects,
 * and adds up the time worked. LoadRecords opens the rows of one ID through OpenRows, which leaves
 * the dataset in m_rows for LoadFromRow, and then builds the totals and the filtered, sorted list.
 * Adding, saving and deleting go through m_table and share one sequence: BeforeChange,
 * OpenTableForWrite, StartWrite, the change, FinishChange. These changes do not touch the loaded
 * list or the totals, so LoadRecords has to run again to show them.
 */
#include "services/timerecords.h"

#include "data/datasetroutines.h"
#include "data/filter/filterlist.h"
#include "data/filter/filtertable.h"
#include "data/generalroutines.h"
#include "data/schema/schemanames.h"
#include "data/schema/tablecreate.h"
#include "data/schema/zorvtables.h"
#include "data/shared/zorvuniqueid.h"
#include "data/trace.h"
#include "platform/core/exception.h"
#include "platform/core/formatting.h"
#include "platform/db/database.h"
#include "platform/db/query.h"
#include "platform/db/table.h"
#include "services/tablefields.h"

#include <algorithm>

// The result is in days, so 9:00 to 10:30 gives 0.0625. An end that is missing (0) or not after
// the start counts as no time, which keeps negative values out of the totals.
double ElapsedTime(TDateTime End, TDateTime Start)
{
    return End > Start ? End - Start : 0;
}

TZorvTimeRecord::TZorvTimeRecord(QObject* Owner, TZorvTimeRecorder* Recorder)
    : QObject(Owner), Recorder(Recorder)
{
}

// Reads the current row of the recorder's open rows, so OpenRows must have run first. Worked is
// computed from the two times and not taken from the calculated field.
void TZorvTimeRecord::LoadFromRow()
{
    TDataSet* rows = Recorder->RowsDataSet();
    ID = rows->FieldByName(fnID_)->AsInteger();
    TimeID = rows->FieldByName(fnTime_ID_)->AsInteger();
    Person = rows->FieldByName(fnPerson_)->AsString();
    Start = rows->FieldByName(fnStart_Time_)->AsDateTime();
    End = rows->FieldByName(fnEnd_Time_)->AsDateTime();
    Description = rows->FieldByName(fnDescription_)->AsString();
    Updated = rows->FieldByName(fnUpdated_)->AsDateTime();
    Worked = ElapsedTime(End, Start);
}

// The time table must already be in insert or edit state. Time_ID_ is left alone on purpose: it
// belongs to the key, and AddRecord reads it back after posting. Worked is not stored, since it
// follows from the two times. Updated is set to the present moment in the record as well as in the
// row.
void TZorvTimeRecord::StoreToRow()
{
    TDataSet* row = Recorder->TimeTable();
    row->FieldByName(fnID_)->SetAsInteger(ID);
    row->FieldByName(fnPerson_)->SetAsString(Person);
    row->FieldByName(fnStart_Time_)->SetAsDateTime(Start);
    row->FieldByName(fnEnd_Time_)->SetAsDateTime(End);
    row->FieldByName(fnDescription_)->SetAsString(Description);
    Updated = Now();
    row->FieldByName(fnUpdated_)->SetAsDateTime(Updated);
}

// Takes over the source's Recorder too, so the copy loads and stores through the same tables; the
// QObject owner stays as it was.
void TZorvTimeRecord::CopyFrom(const TZorvTimeRecord& Source)
{
    ID = Source.ID;
    TimeID = Source.TimeID;
    Person = Source.Person;
    Start = Source.Start;
    End = Source.End;
    Worked = Source.Worked;
    Description = Source.Description;
    Updated = Source.Updated;
    Recorder = Source.Recorder;
}

// Value is in days and moves End while Start stays, so Start has to be set first: a start of 9:00
// and 0.0625 give an end of 10:30.
void TZorvTimeRecord::SetDuration(double Value)
{
    Worked = Value;
    End = Start + Value;
}

// TimeID is not tested, so a new record can pass before it has been given a number. A date of 0
// counts as not set.
bool TZorvTimeRecord::IsValid() const
{
    return ID >= 1 && !Person.trimmed().isEmpty() && Start > 0 && End > Start;
}

QString GetTimeRecordFieldText(const TZorvTimeRecord* Record, const QString& FieldName)
{
    auto is = [&FieldName](const QString& name) { return FieldName.compare(name, Qt::CaseInsensitive) == 0; };
    if (is(fnID_))
        return QString::number(Record->ID);
    if (is(fnTime_ID_))
        return QString::number(Record->TimeID);
    if (is(fnPerson_))
        return Record->Person;
    if (is(fnDescription_))
        return Record->Description;
    // Date and time are formatted apart so that a start at midnight still shows its time.
    if (is(fnStart_Time_))
        return DateToStr(Record->Start) + QLatin1Char(' ') + FormatDateTime(QStringLiteral("t"), Record->Start);
    if (is(fnEnd_Time_))
        return DateTimeToStr(Record->End);
    if (is(fnUpdated_))
        return DateTimeToStr(Record->Updated);
    if (is(fnTime_))
        return FormatHoursMinutes(Record->Worked);
    // The work date is the day of the start, even for work that runs past midnight.
    if (is(fnWork_Date))
        return DateToStr(Record->Start);
    return QString();
}

// Turns 12 AM into hour 0 unless KeepTwelve is set, and adds 12 to afternoon hours below 12: 3 PM
// becomes 15, while 12 PM stays 12. Hour 24 gives 0:00 plus one whole day, so the result can be 1
// or more.
TDateTime EncodeTime12Hour(int Hour, int Minute, bool Afternoon, bool KeepTwelve)
{
    if (!Afternoon && Hour == 12 && !KeepTwelve)
        Hour = 0;
    else if (Afternoon && Hour < 12)
        Hour += 12;
    return EncodeTime(Hour % 24, Minute, 0, 0) + Hour / 24;
}

// Each entry is a field name, an equals sign and the label; PrepareTimeDataSet splits it at the
// first equals sign.
const QStringList& TimeRecordDisplayLabels()
{
    static const QStringList labels{
        QStringLiteral("ID_=ID"),
        QStringLiteral("Time_ID_=Time ID"),
        QStringLiteral("Person_=Person"),
        QStringLiteral("Start_Time_=Start Time"),
        QStringLiteral("End_Time_=End Time"),
        QStringLiteral("Description_=Description"),
        QStringLiteral("Updated_=Updated"),
        QStringLiteral("Time_=Time Worked"),
    };
    return labels;
}

TZorvTimeRecorder::TZorvTimeRecorder(QObject* Owner, const QString& SessionName,
                                     const QString& DatabaseName, const QString& TableName)
    : QObject(Owner), m_sessionName(SessionName), m_databaseName(DatabaseName), m_tableName(TableName),
      m_filters(std::make_unique<TFilterList>())
{
    m_table = new TFilterTable(this);
    m_table->SetSessionName(m_sessionName);
    m_table->SetDatabaseName(m_databaseName);
    m_table->SetTableName(m_tableName);
    // The fields are prepared in BeforeOpen, so every opening goes through PrepareTimeDataSet,
    // whichever method causes it.
    m_table->BeforeOpen = [this](TDataSet* d) { PrepareTimeDataSet(d); };
    m_uniqueID = new TZorvUniqueID(this);
    m_uniqueID->SetDataset(m_table);
    m_uniqueID->IDFieldName = fnTime_ID_;
    m_uniqueID->IndexFieldNames = fnTime_ID_;
    // The query exists on SQL servers only. OpenRows tests the pointer to choose between query and
    // table, so it must stay null otherwise.
    if (IsSQL) {
        m_query = new TQuery(this);
        m_query->SetSessionName(m_sessionName);
        m_query->SetDatabaseName(m_databaseName);
        m_query->BeforeOpen = [this](TDataSet* d) { PrepareTimeDataSet(d); };
    }
    if (!TableExists(*m_table->Session(), m_databaseName, m_tableName))
        CreateTimeTable();
}

// Defined here, where TFilterList is a complete type, as the deleter of m_filters requires.
TZorvTimeRecorder::~TZorvTimeRecorder() = default;

void TZorvTimeRecorder::PrepareTimeDataSet(TDataSet* DataSet)
{
    // Data fields are created only while there are none, so opening again does not double them.
    // This has to come before the calculated field is added, because a dataset that already has a
    // field would not pass this test.
    if (DataSet->FieldCount() == 0) {
        if (DataSet == m_query)
            CreateTableFields(*DataSet, m_sessionName, m_databaseName, m_tableName);
        else
            RecreateFields(*DataSet);
    }
    DataSet->OnCalcFields = [this](TDataSet* d) { CalcTimeFields(d); };
    TField* time = EnsureField(*DataSet, fnTime_, ftDateTime, 0);
    // The value is a fraction of a day and is shown as hours and minutes, not as a clock time.
    time->OnGetText = [](TField* Sender, QString& Text, bool) {
        Text = Sender->IsNull() ? QString() : FormatHoursMinutes(Sender->AsFloat());
    };
    for (const QString& line : TimeRecordDisplayLabels()) {
        if (TField* field = DataSet->FindField(line.section(QLatin1Char('='), 0, 0)))
            field->SetDisplayLabel(line.section(QLatin1Char('='), 1));
    }
}

// Uses ElapsedTime like LoadFromRow, so the calculated field and a record's Worked agree.
void TZorvTimeRecorder::CalcTimeFields(TDataSet* DataSet)
{
    try {
        DataSet->FieldByName(fnTime_)->SetAsFloat(ElapsedTime(DataSet->FieldByName(fnEnd_Time_)->AsDateTime(),
                                                              DataSet->FieldByName(fnStart_Time_)->AsDateTime()));
    } catch (const Exception& e) {
        // A row whose times cannot be read shows no worked time; the list still shows.
        TraceIgnored(QStringLiteral("TimeRecorder Calculated Exception: ") + DataSet->ClassName(), e);
    }
}

bool TZorvTimeRecorder::CreateTimeTable()
{
    TTable table;
    table.SetSessionName(m_sessionName);
    table.SetDatabaseName(m_databaseName);
    table.SetTableName(m_tableName);
    table.FieldDefs().Add(fnID_, ftInteger, 0, true);
    table.FieldDefs().Add(fnTime_ID_, ftInteger, 0, true);
    table.FieldDefs().Add(fnPerson_, ftString, PersonWidth);
    table.FieldDefs().Add(fnStart_Time_, ftDateTime);
    table.FieldDefs().Add(fnEnd_Time_, ftDateTime);
    table.FieldDefs().Add(fnDescription_, ftMemo, 40);
    table.FieldDefs().Add(fnUpdated_, ftDateTime);
    const QString sep = QStringLiteral(";");
    // The order of the key matters: OpenRows sets a range on ID alone, and the write methods
    // search by ID and then time ID.
    table.IndexDefs().Add(QString(), fnID_ + sep + fnTime_ID_, ixPrimary | ixUnique);
    table.IndexDefs().Add(ixDATE_IDX, fnStart_Time_ + sep + fnID_ + sep + fnTime_ID_, 0);
    try {
        if (!table.Database()->IsSQLBased()) {
            table.CreateTable();
        } else {
            TQuery query;
            query.SetSessionName(m_sessionName);
            query.SetDatabaseName(m_databaseName);
            TTableCreate creator;
            creator.Query = &query;
            creator.CreateTable(&table, m_tableName, false, true, QString(), tnLogTime);
            creator.CreateIndexes(&table, m_tableName, true, QString());
        }
    } catch (const Exception& e) {
        // Traced and passed on, so the constructor fails too if the table cannot be created.
        WriteTrace(QStringLiteral("CreateTimeTable"), QStringLiteral("Exception: ") + e.Message());
        table.Close();
        throw;
    }
    table.Close();
    return true;
}

// Gives the rows of one ID, by a parameter query on SQL servers and otherwise by a range on the
// table. The returned dataset belongs to the recorder.
TDataSet* TZorvTimeRecorder::OpenRows(int ID)
{
    if (m_query) {
        PrepareQuery(m_query, this, m_sessionName, m_databaseName);
        m_query->SetSQLText(QStringLiteral("Select * from ") + m_tableName + QStringLiteral(" WHERE ") + fnID_
                            + QStringLiteral(" = :ID"));
        m_query->ParamByName(QStringLiteral("ID"))->SetAsInteger(ID);
        m_query->Open();
        m_rows = m_query;
        return m_rows;
    }
    if (!m_table->Active())
        m_table->Open();
    // An empty index name list selects the primary index, whose first field is the ID that the
    // range needs.
    m_table->SetIndexFieldNames(QString());
    m_table->SetRange({ID}, {ID});
    m_rows = m_table;
    return m_rows;
}

// Searches only the loaded records, so a row dropped by the filters is not found. The list keeps
// ownership, and the pointer dies with the next LoadRecords.
TZorvTimeRecord* TZorvTimeRecorder::FindRecord(int TimeID) const
{
    for (const auto& record : m_records) {
        if (record->TimeID == TimeID)
            return record.get();
    }
    return nullptr;
}

void TZorvTimeRecorder::LoadRecords(int ID)
{
    // Everything is reset before the ID is tested, so a negative ID serves to empty the recorder.
    m_records.clear();
    LoadedID = ID;
    TotalWorked = 0;
    FilteredWorked = 0;
    LatestStart = 0;
    RowCount = 0;
    Person.clear();
    if (ID < 0)
        return;

    TDataSet* rows = OpenRows(ID);
    TFilterList* filters = m_filters.get();
    if (filters->Count() == 0) {
        filters->MappedDataSet = nullptr;
    } else if (HostDataSet) {
        // With a host dataset the conditions are bound to it and the time rows are passed as the
        // mapped dataset; without one they are bound to the time rows directly.
        filters->MappedDataSet = rows;
        filters->BindDataSet(HostDataSet);
    } else {
        filters->MappedDataSet = nullptr;
        filters->BindDataSet(rows);
    }
    // The work time is what this load computes: its conditions cannot be tested here.
    std::vector<TFilterItem*> preset;
    for (int i = 0; i < filters->Count(); ++i) {
        TFilterItem* item = filters->GetItem(i);
        if (item->FieldName.compare(fnWork_Time_Total_, Qt::CaseInsensitive) == 0
            || item->FieldName.compare(fnWork_Time_, Qt::CaseInsensitive) == 0) {
            // A preset result of true lets these conditions count as met for every row.
            item->Preset = true;
            item->PresetResult = true;
            preset.push_back(item);
        }
    }
    // The filter items outlive this load, so the presets must be taken back on success and on
    // failure alike.
    auto clearPresets = [&preset] {
        for (TFilterItem* item : preset) {
            item->Preset = false;
            item->PresetResult = false;
        }
    };
    try {
        for (rows->First(); !rows->Eof(); rows->Next()) {
            ++RowCount;
            // Created without an owner because the unique_ptr owns it; a QObject parent would
            // delete it a second time.
            auto record = std::make_unique<TZorvTimeRecord>(nullptr, this);
            record->LoadFromRow();
            // The handler runs before the sums, so a change it makes to Worked is counted.
            if (OnLoadRecord)
                OnLoadRecord(record.get());
            TotalWorked += record->Worked;
            // Rows that fail the filters still count in RowCount and TotalWorked, but not in
            // FilteredWorked, Person or the list.
            if (filters->Count() > 0 && !filters->MatchesRecord())
                continue;
            FilteredWorked += record->Worked;
            // Person ends as the one name shared by the kept rows, ignoring case, or as an
            // asterisk once two names differ.
            if (Person.isEmpty())
                Person = record->Person;
            else if (Person.compare(record->Person, Qt::CaseInsensitive) != 0)
                Person = QStringLiteral("*");
            // Inserts before the first later start, which keeps the list ascending: 9:00 goes
            // between 8:00 and 10:00. Equal starts stay in row order.
            auto at = std::find_if(m_records.begin(), m_records.end(),
                                   [&record](const auto& r) { return r->Start > record->Start; });
            m_records.insert(at, std::move(record));
        }
    } catch (const Exception&) {
        clearPresets();
        throw;
    }
    clearPresets();
    // The list is sorted by start, so the last record has the latest one.
    if (!m_records.empty())
        LatestStart = m_records.back()->Start;
}

void TZorvTimeRecorder::OpenTableForWrite()
{
    if (!m_table->Active())
        m_table->Open();
    // A range left by OpenRows would hide the rows of other IDs from FindKey, and the two-part
    // search needs the primary index.
    m_table->CancelRange();
    m_table->SetIndexFieldNames(QString());
}

// Writes run in a transaction on SQL servers (none is nested into one the caller holds);
// a failed write rolls back instead of committing what was done.
void TZorvTimeRecorder::StartWrite()
{
    // Stays false when the caller already holds a transaction, so EndWrite leaves that one for the
    // caller to finish.
    m_ownTransaction = false;
    if (!IsSQL)
        return;
    TDatabase* database = m_table->Database();
    if (database->InTransaction())
        return;
    database->StartTransaction();
    m_ownTransaction = true;
}

void TZorvTimeRecorder::EndWrite(bool Success)
{
    if (!m_ownTransaction)
        return;
    // Cleared before the commit or rollback, so the same transaction is not ended twice.
    m_ownTransaction = false;
    TDatabase* database = m_table->Database();
    if (!database->InTransaction())
        return;
    if (Success)
        database->Commit();
    else
        database->Rollback();
}

// Ends a change begun by one of the write methods and closes the table if WasOpen is false.
// AfterChange is called after a failed write as well, so a handler cannot take the call as proof
// of success.
void TZorvTimeRecorder::FinishChange(bool WasOpen, bool Success)
{
    if (Success) {
        EndWrite(true);
        if (!WasOpen)
            m_table->Close();
    } else {
        try {
            // A pending insert or edit is dropped before the rollback and before the table is
            // closed.
            if (m_table->State() == dsInsert || m_table->State() == dsEdit)
                m_table->Cancel();
            EndWrite(false);
            if (!WasOpen)
                m_table->Close();
        } catch (const Exception& e) {
            // The caller must see the first error; this one is only traced.
            TraceIgnored(QStringLiteral("TimeRecorder"), e);
        }
    }
    if (AfterChange)
        AfterChange(this);
}

int TZorvTimeRecorder::AddRecord(TZorvTimeRecord* Record)
{
    if (BeforeChange)
        BeforeChange(this);
    // Has to be read before OpenTableForWrite, which opens the table.
    const bool wasOpen = m_table->Active();
    try {
        OpenTableForWrite();
        StartWrite();
        m_table->Insert();
        Record->StoreToRow();
        m_table->Post();
        // The number is read after the post and before FinishChange, which may close the table.
        Record->TimeID = m_table->FieldByName(fnTime_ID_)->AsInteger();
    } catch (const Exception&) {
        FinishChange(wasOpen, false);
        throw;
    }
    FinishChange(wasOpen, true);
    return Record->TimeID;
}

void TZorvTimeRecorder::SaveRecord(TZorvTimeRecord* Record)
{
    if (BeforeChange)
        BeforeChange(this);
    try {
        OpenTableForWrite();
        // A record whose row is gone raises an error instead of being added anew; the throw lies
        // inside the try block, so FinishChange still runs.
        if (!m_table->FindKey({Record->ID, Record->TimeID}))
            throw Exception(QStringLiteral("Cannot save time record, Record Does not exist: ID=%1, TimerID=%2")
                                .arg(Record->ID)
                                .arg(Record->TimeID));
        m_table->Edit();
        StartWrite();
        Record->StoreToRow();
        m_table->Post();
    } catch (const Exception&) {
        FinishChange(false, false);
        throw;
    }
    FinishChange(false, true);
}

void TZorvTimeRecorder::DeleteTimeRecord(int ID, int TimeID)
{
    if (BeforeChange)
        BeforeChange(this);
    const bool wasOpen = m_table->Active();
    try {
        OpenTableForWrite();
        // A missing row is traced and not treated as an error. No transaction has been started in
        // that case, so EndWrite has nothing to commit.
        if (m_table->FindKey({ID, TimeID})) {
            StartWrite();
            m_table->Delete();
            WriteTrace(QStringLiteral("DeleteTimeRecord"), QStringLiteral("Deleted"));
        } else {
            WriteTrace(QStringLiteral("DeleteTimeRecord"),
                       QStringLiteral("TimeTime not found: ID=%1, TimeID=%2").arg(ID).arg(TimeID));
        }
    } catch (const Exception&) {
        FinishChange(wasOpen, false);
        throw;
    }
    FinishChange(wasOpen, true);
}
