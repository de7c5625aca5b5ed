// Temporary: entry points not built yet.
#include "platform/db/batchmove.h"
#include "platform/db/database.h"
#include "platform/db/dberrors.h"
#include "platform/db/query.h"
#include "platform/db/session.h"
#include "platform/db/table.h"

// Gives the table, query, parameter, database, session and batch move classes bodies that keep
// settings but reach no data. Setters store their argument in a member, and the matching getters,
// where there are any, read it back. Calls that would need an engine end in NotYet, which raises
// the error through DatabaseError and does not return. Questions about state get the answer of a
// closed, empty object, and the closing and cancelling calls do nothing, so cleanup after a failed
// open raises no second error.
[[noreturn]] static void NotYet() { DatabaseError(QStringLiteral("not available yet")); }

// A const at namespace scope is local to its file unless an extern declaration was seen first, so
// other files can link to these two names only if a header included above declares them.
const char* const LocalDatabaseFileName = "VeskTables.sqlite";
const char* const LockAreaFolderName = ".vesklock";

// The nested types get a body before the constructor and destructor because a smart pointer can
// destroy its object only where the type is complete.
class TTable::Cursor {};
class TTable::MasterLink {};
// m_indexDefs receives the table while it is still being built: the TDataSet base is ready by
// then, but members declared after m_indexDefs are not.
TTable::TTable(QObject* o) : TDataSet(o), m_indexDefs(this) {}
TTable::~TTable() {}
// The name is stored without being looked up, so the setters can be called in any order and a
// wrong name raises nothing here.
void TTable::SetDatabaseName(const QString& n) { m_databaseName = n; }
void TTable::SetSessionName(const QString& n) { m_sessionName = n; }
void TTable::SetTableName(const QString& n) { m_tableName = n; }
// No return statement is needed because NotYet is [[noreturn]]. Were it ever to return, this and
// the other non-void functions built on it would run off their end, which is undefined behaviour.
TDatabase* TTable::Database() const { NotYet(); }
TSession* TTable::Session() const { NotYet(); }
void TTable::SetExclusive(bool v) { m_exclusive = v; }
void TTable::SetReadOnly(bool v) { m_readOnly = v; }
void TTable::SetIndexName(const QString& n) { m_indexName = n; }
void TTable::SetIndexFieldNames(const QString& n) { m_indexFieldNames = n; }
// The count of 0 and the null from IndexFields agree: a loop up to the count never asks for a
// field, while a caller that indexes directly has to test for null.
int TTable::IndexFieldCount() const { return 0; }
TField* TTable::IndexFields(int) const { return nullptr; }
void TTable::GetIndexNames(QStringList&) { NotYet(); }
bool TTable::FindKey(const QVariantList&) { NotYet(); }
void TTable::FindNearest(const QVariantList&) { NotYet(); }
void TTable::SetKey() { NotYet(); }
void TTable::EditKey() { NotYet(); }
bool TTable::GotoKey() { NotYet(); }
void TTable::GotoNearest() { NotYet(); }
void TTable::SetRangeStart() { NotYet(); }
void TTable::SetRangeEnd() { NotYet(); }
void TTable::EditRangeStart() { NotYet(); }
void TTable::EditRangeEnd() { NotYet(); }
void TTable::ApplyRange() { NotYet(); }
void TTable::CancelRange() { NotYet(); }
void TTable::SetRange(const QVariantList&, const QVariantList&) { NotYet(); }
// False holds at all times, since SetRange and ApplyRange raise before a range could take effect.
// CancelRange raises too, even with no range, so a caller asks here first.
bool TTable::RangeActive() const { return false; }
void TTable::SetMasterSource(TDataSource* s) { m_masterSource = s; }
void TTable::SetMasterFields(const QString& f) { m_masterFields = f; }
bool TTable::Exists() { NotYet(); }
void TTable::CreateTable() { NotYet(); }
void TTable::DeleteTable() { NotYet(); }
void TTable::RenameTable(const QString&) { NotYet(); }
void TTable::EmptyTable() { NotYet(); }
void TTable::AddIndex(const QString&, const QString&, TIndexOptions, const QString&) { NotYet(); }
void TTable::DeleteIndex(const QString&) { NotYet(); }
int TTable::BatchMove(TDataSet*, TBatchMode) { NotYet(); }
void TTable::LockTable(TLockType) { NotYet(); }
void TTable::UnlockTable(TLockType) { NotYet(); }
QList<TLockHolder> TTable::GetLockHolders(bool, bool) { NotYet(); }
void TTable::GotoCurrent(TTable*) { NotYet(); }
bool TTable::CanModify() const { return false; }
void TTable::InternalOpen() { NotYet(); }
// InternalOpen raises before it acquires anything, so there is nothing to release.
void TTable::InternalClose() {}
bool TTable::InternalFirst(TRecordValues&) { NotYet(); }
bool TTable::InternalLast(TRecordValues&) { NotYet(); }
bool TTable::InternalNext(TRecordValues&) { NotYet(); }
bool TTable::InternalPrior(TRecordValues&) { NotYet(); }
TBookmark TTable::InternalGetBookmark() const { NotYet(); }
bool TTable::InternalGotoBookmark(const TBookmark&, TRecordValues&) { NotYet(); }
int TTable::InternalRecordCount() { NotYet(); }
int TTable::InternalRecNo() { NotYet(); }
bool TTable::InternalSetRecNo(int, TRecordValues&) { NotYet(); }
void TTable::InternalRefresh(TRecordValues&, bool&) { NotYet(); }
void TTable::InternalEdit(TRecordValues&) { NotYet(); }
void TTable::InternalPost(bool, const TRecordValues&, TRecordValues&) { NotYet(); }
// InternalEdit and InternalPost raise before they change anything, so there is no edit to undo.
void TTable::InternalCancel() {}
void TTable::InternalDelete(const TRecordValues&, TRecordValues&, bool&) { NotYet(); }
bool TTable::InternalCanModify() const { return false; }

struct TQuery::State {};
TQuery::TQuery(QObject* o) : TDataSet(o) {}
TQuery::~TQuery() {}
void TQuery::SetDatabaseName(const QString& n) { m_databaseName = n; }
void TQuery::SetSessionName(const QString& n) { m_sessionName = n; }
TDatabase* TQuery::Database() const { NotYet(); }
TSession* TQuery::Session() const { NotYet(); }
void TQuery::SetSQL(const QStringList& l) { m_sql = l; }
// The whole text becomes one list entry and is not split at line breaks: "SELECT *\nFROM T" gives
// one entry with the break inside, where SetSQL keeps the entries it is given. Neither setter
// touches m_params.
void TQuery::SetSQLText(const QString& t) { m_sql = QStringList{t}; }
// Hands out the member itself, so changes made through the reference stay in the query, and the
// reference must not outlive it.
TParams& TQuery::Params() { return m_params; }
void TQuery::SetDataSource(TDataSource* s) { m_dataSource = s; }
void TQuery::Prepare() { NotYet(); }
void TQuery::UnPrepare() {}
void TQuery::ExecSQL() { NotYet(); }
bool TQuery::CanModify() const { return false; }
void TQuery::InternalOpen() { NotYet(); }
void TQuery::InternalClose() {}
bool TQuery::InternalFirst(TRecordValues&) { NotYet(); }
bool TQuery::InternalLast(TRecordValues&) { NotYet(); }
bool TQuery::InternalNext(TRecordValues&) { NotYet(); }
bool TQuery::InternalPrior(TRecordValues&) { NotYet(); }
TBookmark TQuery::InternalGetBookmark() const { NotYet(); }
bool TQuery::InternalGotoBookmark(const TBookmark&, TRecordValues&) { NotYet(); }
int TQuery::InternalRecordCount() { NotYet(); }
int TQuery::InternalRecNo() { NotYet(); }
bool TQuery::InternalSetRecNo(int, TRecordValues&) { NotYet(); }
void TQuery::InternalRefresh(TRecordValues&, bool&) { NotYet(); }
void TQuery::InternalEdit(TRecordValues&) { NotYet(); }
void TQuery::InternalPost(bool, const TRecordValues&, TRecordValues&) { NotYet(); }
void TQuery::InternalCancel() {}
void TQuery::InternalDelete(const TRecordValues&, TRecordValues&, bool&) { NotYet(); }
bool TQuery::InternalCanModify() const { return false; }
// Only the value is reset; m_bound keeps its state. A parameter set to 5 and then cleared still
// counts as bound, now with an invalid QVariant as its value.
void TParam::Clear() { m_value = QVariant(); }
// The one place here that sets m_bound. The typed setters and AssignField go through it, so a new
// setter should too, or its value would not count as bound.
void TParam::SetValue(const QVariant& v) { m_value = v; m_bound = true; }
QString TParam::AsString() const { return m_value.toString(); }
void TParam::SetAsString(const QString& v) { SetValue(v); }
// QVariant reports no error from a plain conversion: an unset value or a text such as "abc" reads
// as 0, which looks the same as a stored 0.
int TParam::AsInteger() const { return m_value.toInt(); }
void TParam::SetAsInteger(int v) { SetValue(v); }
double TParam::AsFloat() const { return m_value.toDouble(); }
void TParam::SetAsFloat(double v) { SetValue(v); }
// A date is read back as a number, so a parameter holding the text "2024-05-01" does not convert
// and gives 0.
TDateTime TParam::AsDateTime() const { return m_value.toDouble(); }
void TParam::SetAsDateTime(TDateTime v) { SetValue(v); }
// The value is stored as given, here and in SetAsTime: no time is cut from a date and no date from
// a time, so the caller passes just the part it wants.
void TParam::SetAsDate(TDateTime v) { SetValue(v); }
void TParam::SetAsTime(TDateTime v) { SetValue(v); }
bool TParam::AsBoolean() const { return m_value.toBool(); }
void TParam::SetAsBoolean(bool v) { SetValue(v); }
void TParam::SetAsMemo(const QString& v) { SetValue(v); }
void TParam::SetAsBlob(const QByteArray& v) { SetValue(v); }
// The field must not be null. Its value is copied at the time of the call, so later changes to the
// field do not reach the parameter, and a null value still marks it as bound.
void TParam::AssignField(const TField* f) { SetValue(f->Value()); }
// Answers null for every name, where ParamByName raises instead; callers of this one have to test
// the result.
TParam* TParams::FindParam(const QString&) const { return nullptr; }
TParam* TParams::ParamByName(const QString&) const { NotYet(); }
TParam* TParams::CreateParam(TFieldType, const QString&, TParamType) { NotYet(); }
void TParams::ParseSQL(const QString&) {}

struct TDatabase::Impl {};
TDatabase::TDatabase(QObject* o) : QObject(o) {}
TDatabase::~TDatabase() {}
void TDatabase::SetDatabaseName(const QString& n) { m_databaseName = n; }
void TDatabase::SetDriverName(const QString& n) { m_driverName = n; }
// Every name gives an empty string, so a caller cannot tell an absent parameter from an empty one.
QString TDatabase::ParamValue(const QString&) const { return QString(); }
void TDatabase::SetSessionName(const QString& n) { m_sessionName = n; }
TSession* TDatabase::Session() const { NotYet(); }
QString TDatabase::Directory() const { return m_directory; }
void TDatabase::SetDirectory(const QString& d) { m_directory = d; }
QString TDatabase::DatabaseFile() const { return QString(); }
void TDatabase::Open() { NotYet(); }
void TDatabase::Close() {}
bool TDatabase::Connected() const { return false; }
// Raises for false as well as for true; Close is the call that ends quietly.
void TDatabase::SetConnected(bool) { NotYet(); }
bool TDatabase::IsSQLBased() const { return false; }
// The kind is fixed and agrees with IsSQLBased; the name given to SetDriverName has no effect on
// either.
TDatabaseKind TDatabase::Kind() const { return TDatabaseKind::Local; }
void TDatabase::StartTransaction() { NotYet(); }
void TDatabase::Commit() { NotYet(); }
void TDatabase::Rollback() { NotYet(); }
void TDatabase::GetTableNames(QStringList&, bool) { NotYet(); }
bool TDatabase::TableExists(const QString&) { NotYet(); }
int TDatabase::Execute(const QString&, const QVariantList&) { NotYet(); }
void TDatabase::PackTable(const QString&) { NotYet(); }
QStringList TDatabase::VerifyTable(const QString&) { NotYet(); }
void TDatabase::RebuildIndexes(const QString&) { NotYet(); }
int TDatabase::RebuildTable(const QString&) { NotYet(); }
QSqlDatabase TDatabase::Connection() const { NotYet(); }

struct TSession::Impl {};
TSession::TSession(QObject* o) : QObject(o) {}
TSession::~TSession() {}
void TSession::SetSessionName(const QString& n) { m_sessionName = n; }
void TSession::Open() { NotYet(); }
void TSession::Close() {}
void TSession::SetActive(bool) { NotYet(); }
void TSession::SetNetFileDir(const QString& d) { m_netFileDir = d; }
QString TSession::PrivateDir() const { return m_privateDir; }
QString TSession::UserName() const { return m_userName; }
QString TSession::ProgramName() const { return m_programName; }
int TSession::DatabaseCount() const { return 0; }
TDatabase* TSession::Databases(int) const { return nullptr; }
TDatabase* TSession::FindDatabase(const QString&) const { return nullptr; }
TDatabase* TSession::OpenDatabase(const QString&) { NotYet(); }
void TSession::CloseDatabase(TDatabase*) {}
// The list is left as it came, not cleared, so names already in it remain. GetAliasNames does the
// same.
void TSession::GetDatabaseNames(QStringList&) const {}
void TSession::AddStandardAlias(const QString&, const QString&, const QString&) { NotYet(); }
void TSession::DeleteAlias(const QString&) {}
bool TSession::IsAlias(const QString&) const { return false; }
void TSession::GetAliasNames(QStringList&) const {}
void TSession::GetTableNames(const QString&, const QString&, bool, bool, QStringList&) { NotYet(); }
QList<TLockHolder> TSession::GetLockHolders(TDatabase*, const QString&, bool, bool) { NotYet(); }
QList<TSessionInfo> TSession::GetRunningSessions(const QString&) { NotYet(); }
int TSession::RemoveStaleLocks(const QString&) { NotYet(); }
// The session is created on the first call, an initialisation C++ makes thread-safe, and lives
// until the program exits. As a QObject it belongs to the thread that made that first call.
TSession& Session() { static TSession s; return s; }
// The name is ignored and the result is never null: every caller shares the one session, so a
// setting changed through it is seen by all.
TSession* FindSession(const QString&) { return &Session(); }

TBatchMove::TBatchMove(QObject* o) : QObject(o) {}
void TBatchMove::Execute() { NotYet(); }
