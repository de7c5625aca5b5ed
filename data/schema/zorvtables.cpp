/*
 * Holds the SQL dialect settings of the shared database and a registry that can override the types
 * that fields report themselves. LoadDriverSettings passes the configured driver number to
 * SetSQLDialect, which must run before SQLTypeNames holds anything; the literal and date helpers
 * then shape their text by field kind or by DriverType. The registry keeps table definitions that
 * own their field and index definitions, and its type lookups fall back to the field's own type or
 * the caller's default when nothing is registered. Lookups by field type take the registry's read
 * lock and SetFieldType and RemoveTableDef its write lock, while FindTableDef and GetTableDef
 * leave locking to the caller.
 */
#include "data/schema/zorvtables.h"

#include "data/inimemo.h"
#include "data/schema/tablecreate.h"
#include "platform/core/exception.h"
#include "platform/core/formatting.h"
#include "platform/db/field.h"
#include "platform/db/query.h"
#include "platform/db/table.h"
#include "data/trace.h"

#include <QRegularExpression>

bool IsSQL = false;
bool ForceTransactions = false;
int DriverType = DriverMSSQL;

const QString DriverSectionNames[2] = {QStringLiteral("MSSQL"), QStringLiteral("ORACLE")};
const QString DriverNames[2] = {QStringLiteral("Microsoft SQL"), QStringLiteral("Oracle")};

QMap<TFieldType, QString> SQLTypeNames;


bool IsOracle()
{
    // Both tests are needed: a local database with DriverType 1 in its settings must still not get
    // ORACLE treatment.
    return IsSQL && DriverType == DriverOracle;
}

void LoadDriverSettings(TIniMemo* SystemIni)
{
    // Without an INI the initial values stay (MSSQL, no forced transactions), and SQLTypeNames is
    // not filled, because SetSQLDialect does not run.
    if (!SystemIni)
        return;
    SetSQLDialect(SystemIni->ReadInteger(QStringLiteral("Settings"), QStringLiteral("DriverType"), 0));
    ForceTransactions =
        SystemIni->ReadBool(QStringLiteral("Settings"), QStringLiteral("ForceTransactions"), false);
}

void SetSQLDialect(int NewDriverType)
{
    DriverType = NewDriverType;
    ResetOracleDefaultValues();
    // For another number, such as 2, the map keeps the names of the dialect set before, although
    // DriverType has already changed.
    if (NewDriverType != DriverMSSQL && NewDriverType != DriverOracle)
        return;
    const bool ms = NewDriverType == DriverMSSQL;
    SQLTypeNames.clear();
    SQLTypeNames[ftString] = QStringLiteral("varchar");
    SQLTypeNames[ftSmallint] = QStringLiteral("smallint");
    SQLTypeNames[ftInteger] = ms ? QStringLiteral("int") : QStringLiteral("integer");
    // A boolean becomes smallint on ORACLE, so the column type alone no longer tells a flag from a
    // small number; a registered field type does.
    SQLTypeNames[ftBoolean] = ms ? QStringLiteral("bit") : QStringLiteral("smallint");
    SQLTypeNames[ftFloat] = QStringLiteral("float");
    SQLTypeNames[ftCurrency] = ms ? QStringLiteral("money") : QStringLiteral("float");
    SQLTypeNames[ftBCD] = QStringLiteral("float");
    // Date and date-time share one column type within each dialect, so the server's column cannot
    // tell them apart afterwards.
    SQLTypeNames[ftDate] = ms ? QStringLiteral("datetime") : QStringLiteral("date");
    SQLTypeNames[ftDateTime] = ms ? QStringLiteral("datetime") : QStringLiteral("date");
    // This is the plain integer type; the name carries nothing that makes the server number the
    // rows.
    SQLTypeNames[ftAutoInc] = ms ? QStringLiteral("int") : QStringLiteral("integer");
    SQLTypeNames[ftBlob] = ms ? QStringLiteral("image") : QStringLiteral("blob");
    SQLTypeNames[ftMemo] = ms ? QStringLiteral("text") : QStringLiteral("clob");
    SQLTypeNames[ftOraBlob] = ms ? QStringLiteral("image") : QStringLiteral("blob");
    SQLTypeNames[ftOraClob] = ms ? QStringLiteral("text") : QStringLiteral("clob");
}

bool UseTransactions()
{
    // ORACLE uses transactions whatever the setting says; MSSQL only with ForceTransactions, and a
    // local database not even then.
    return IsSQL && (DriverType == DriverOracle || ForceTransactions);
}

bool IsSQLNumericKind(TFieldType FieldType)
{
    switch (FieldType) {
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftFloat:
    case ftBCD:
        return true;
    // ftCurrency, ftAutoInc and ftBoolean land here too, so SQLValueLiteral quotes their values
    // and SQLNullTest does not count their 0 as empty.
    default:
        return false;
    }
}

QString SQLNullTest(const QString& Field, TFieldType FieldType)
{
    // "= NULL" is never true on a server, so every dialect uses "is NULL"; a numeric
    // field counts 0 as empty too, as the local per-record test does.
    if (IsSQLNumericKind(FieldType))
        return QStringLiteral("(") + Field + QStringLiteral(" is NULL or ") + Field +
               QStringLiteral(" = 0)");
    return Field + QStringLiteral(" is NULL");
}

QString SQLValueLiteral(const QString& Value, TFieldType FieldType)
{
    if (!IsSQLNumericKind(FieldType))
        return QuoteSQLString(Value);
    const QString text = Value.trimmed();
    if (text.isEmpty())
        return QStringLiteral("0");
    // The pattern is anchored at both ends because the text goes into the statement unquoted.
    // "12.", ".5" and "-1.5e3" pass; "1,5", "0x10" and "1 or 1=1" do not. Being static, it is
    // built once.
    static const QRegularExpression number(
        QStringLiteral("^[+-]?(\\d+\\.?\\d*|\\.\\d+)([eE][+-]?\\d+)?$"));
    if (!number.match(text).hasMatch())
        throw Exception(QStringLiteral("'%1' is not a valid number").arg(Value));
    return text;
}

void AppendAndCondition(QString& Conditions, const QString& Condition)
{
    if (Condition.isEmpty())
        return;
    // "A = 1" followed by "B = 2" gives "A = 1 AND", a blank, a CR and "B = 2". No parentheses are
    // added, so a condition containing OR must bring its own, as the numeric form of SQLNullTest
    // does.
    if (!Conditions.isEmpty())
        Conditions += QStringLiteral(" AND ") + QChar('\r');
    Conditions += Condition;
}

QString QuoteText(const QString& Text, QChar QuoteChar)
{
    QString result = Text;
    // Doubling has to come before the outer quotes are added, or those would be doubled as well.
    result.replace(QuoteChar, QString(2, QuoteChar));
    return QuoteChar + result + QuoteChar;
}

QString QuoteSQLString(const QString& Text)
{
    return QuoteText(Text, QChar('\''));
}

QString SQLDateLiteral(TDateTime DateTime)
{
    // In Qt's format "MM" is the month and "mm" the minutes; the ORACLE mask below uses "mm" for
    // the month.
    const QString date = QDateFromDateTime(DateTime).toString(QStringLiteral("yyyy-MM-dd"));
    const QString literal = QuoteSQLString(date);
    if (DriverType != DriverOracle)
        return literal;
    return QStringLiteral("to_date(") + literal + QStringLiteral(",'yyyy-mm-dd')");
}

bool IsFlagField(const TField* Field)
{
    // A null field comes back as ftUnknown and so counts as no flag.
    const TFieldType type = ZorvTables().GetFieldType(Field);
    return type == ftSmallint || type == ftBoolean;
}

QString IntToYesNo(int Value)
{
    return Value != 0 ? QStringLiteral("Yes") : QStringLiteral("No");
}

int YesNoToInt(const QString& Text)
{
    if (Text.compare(QStringLiteral("Yes"), Qt::CaseInsensitive) == 0)
        return 1;
    // "No" and other text that is no number fall to the default 0; "7" becomes 1, while a negative
    // number is returned as it is.
    const int value = StrToIntDef(Text.trimmed(), 0);
    return value > 1 ? 1 : value;
}

// ---------------------------------------------------------------------------------

TZorvFields::TZorvFields()
{
    // Codes that get no row below, such as 8, must read as ftUnknown; a plain array member would
    // otherwise start with undefined values.
    for (int i = 0; i < CodeCount; ++i)
        types_[i] = ftUnknown;
    AddType(ftString, 0, QStringLiteral("ST"));
    AddType(ftSmallint, 1, QStringLiteral("SI"));
    AddType(ftInteger, 2, QStringLiteral("IN"));
    AddType(ftFloat, 3, QStringLiteral("FL"));
    AddType(ftCurrency, 4, QStringLiteral("$$"));
    AddType(ftBoolean, 5, QStringLiteral("BO"));
    AddType(ftDateTime, 6, QStringLiteral("DT"));
    AddType(ftDate, 7, QStringLiteral("DA"));
    AddType(ftAutoInc, 9, QStringLiteral("AI"));
    AddType(ftBlob, 10, QStringLiteral("BL"));
    AddType(ftMemo, 11, QStringLiteral("ME"));
}

void TZorvFields::AddType(TFieldType FieldType, int Code, const QString& Name)
{
    // The code is stored before the range check, so a type entered with a code outside 0 to 11 is
    // known to CodeOf but has no name and no way back through TypeOf.
    codes_[FieldType] = Code;
    if (Code < 0 || Code >= CodeCount)
        return;
    types_[Code] = FieldType;
    names_[Code] = Name;
}

int TZorvFields::CodeOf(TFieldType FieldType) const
{
    auto it = codes_.find(FieldType);
    // 0 is also the code of ftString, so a caller cannot tell an unknown type from a string by
    // this result.
    return it == codes_.end() ? 0 : it->second;
}

TFieldType TZorvFields::TypeOf(int Code) const
{
    if (Code < 0 || Code >= CodeCount)
        return ftUnknown;
    return types_[Code];
}

void TZorvFields::WriteFieldDefs(TIniMemo* Ini, TTable* Table) const
{
    // Definitions are fetched only when the list is empty; ones already present are written as
    // they stand.
    if (Table->FieldDefs().Count() == 0)
        Table->FieldDefs().Update();
    const QString section = (Table->TableName() + QStringLiteral(".fields")).toLower();
    const TFieldDefs& defs = Table->FieldDefs();
    for (int n = 0; n < defs.Count(); ++n) {
        const TFieldDef* def = defs[n];
        // A type never entered gets code 0 and so "ST" straight away; the empty test below catches
        // types entered with a code that has no name. A string field Name of size 30 in first
        // place is written as key 0 with "Name,ST,30".
        QString code = NameOf(CodeOf(def->DataType));
        if (code.isEmpty())
            code = QStringLiteral("ST");
        Ini->WriteString(section, QString::number(n),
                         def->Name + QLatin1Char(',') + code + QLatin1Char(',') + QString::number(def->Size));
    }
}

QString TZorvFields::NameOf(int Code) const
{
    if (Code < 0 || Code >= CodeCount)
        return QString();
    return names_[Code];
}

int TZorvFields::CodeOfName(const QString& Name) const
{
    // Rows without a name are skipped, so an empty Name gives -1 instead of matching the unused
    // code 8.
    for (int i = 0; i < CodeCount; ++i)
        if (!names_[i].isEmpty() && names_[i].compare(Name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

TZorvFields& ZorvFields()
{
    // Built on the first call, so it can be used even while other global objects are still being
    // initialised.
    static TZorvFields instance;
    return instance;
}

// ---------------------------------------------------------------------------------

TZorvFieldDef* TZorvTableDef::FindFieldDef(const QString& Name) const
{
    for (const auto& def : fields_)
        if (def->Name.compare(Name, Qt::CaseInsensitive) == 0)
            return def.get();
    return nullptr;
}

TZorvFieldDef* TZorvTableDef::AddFieldDef(const QString& Name, TFieldType FieldType, int Code)
{
    TZorvFieldDef* def = FindFieldDef(Name);
    if (!def) {
        // Each definition is allocated on its own, so pointers handed out earlier stay valid when
        // the vector grows.
        fields_.push_back(std::make_unique<TZorvFieldDef>());
        def = fields_.back().get();
    }
    // The name is written again even for a definition that was found, so the letter case of the
    // latest registration wins.
    def->Name = Name;
    def->FieldType = FieldType;
    def->Code = Code;
    return def;
}

TFieldType TZorvTableDef::GetFieldType(const TField* Field) const
{
    if (!Field)
        return ftUnknown;
    const TZorvFieldDef* def = FindFieldDef(Field->FieldName());
    const TFieldType type = def ? def->FieldType : Field->DataType();
    // Applies to a registered type and to the field's own type alike, so callers need to handle
    // only one memo kind; GetFieldTypeOr does not make this change.
    return type == ftOraClob ? ftMemo : type;
}

TFieldType TZorvTableDef::GetFieldTypeOr(const QString& FieldName, TFieldType Default) const
{
    const TZorvFieldDef* def = FindFieldDef(FieldName);
    return def ? def->FieldType : Default;
}

TZorvIndexDef* TZorvTableDef::FindIndexDef(const QString& Name) const
{
    QString key = Name;
    // The parameter hides the member, hence this->Name. In table PEOPLE, "people_ByName" is looked
    // up as "ByName".
    const QString prefix = this->Name + QChar('_');
    if (key.startsWith(prefix, Qt::CaseInsensitive))
        key = key.mid(prefix.size());
    for (const auto& def : indexes_)
        if (def->Name.compare(key, Qt::CaseInsensitive) == 0)
            return def.get();
    return nullptr;
}

TZorvIndexDef* TZorvTableDef::AddIndexDef(const QString& Name, const QString& Fields,
                                          TIndexOptions Options)
{
    TZorvIndexDef* def = FindIndexDef(Name);
    if (!def) {
        indexes_.push_back(std::make_unique<TZorvIndexDef>());
        def = indexes_.back().get();
    }
    def->Name = Name;
    def->Fields = Fields;
    def->Options = Options;
    // An empty name marks the primary key even when the primary bit is not set in Options.
    if (Name.isEmpty() || (Options & ixPrimary))
        primaryKey_ = Fields;
    return def;
}

QStringList TZorvTableDef::FieldNames() const
{
    QStringList names;
    for (const auto& def : fields_)
        names << def->Name;
    return names;
}

QStringList TZorvTableDef::IndexNames() const
{
    QStringList names;
    for (const auto& def : indexes_)
        names << def->Name;
    return names;
}

// ---------------------------------------------------------------------------------

TZorvTables::TZorvTables() = default;
TZorvTables::~TZorvTables() = default;

TZorvTableDef* TZorvTables::FindTableDef(const QString& Name) const
{
    for (const auto& def : tables_)
        if (def->Name.compare(Name, Qt::CaseInsensitive) == 0)
            return def.get();
    return nullptr;
}

TZorvTableDef* TZorvTables::GetTableDef(const QString& Name)
{
    const QString upper = Name.toUpper();
    if (TZorvTableDef* def = FindTableDef(upper))
        return def;
    // The table list owns the definition, so the returned pointer is good only until
    // RemoveTableDef drops that table.
    tables_.push_back(std::make_unique<TZorvTableDef>(upper));
    return tables_.back().get();
}

void TZorvTables::RemoveTableDef(const QString& Name)
{
    // Erasing frees the definition, so no reader may be using it; readers keep the read lock until
    // they have their result.
    TWriteLockGuard guard(lock_);
    for (auto it = tables_.begin(); it != tables_.end(); ++it) {
        if ((*it)->Name.compare(Name, Qt::CaseInsensitive) == 0) {
            tables_.erase(it);
            // The erase makes the iterator invalid, so the loop must end here; one match is enough
            // because GetTableDef looks a name up before adding it.
            return;
        }
    }
}

void TZorvTables::SetFieldType(const QString& Table, const QString& Field, TFieldType FieldType,
                               int Code)
{
    TWriteLockGuard guard(lock_);
    GetTableDef(Table)->AddFieldDef(Field, FieldType, Code);
}

TFieldType TZorvTables::GetFieldType(const TField* Field)
{
    if (!Field)
        return ftUnknown;
    // No lock is taken here, since GetFieldTypeByName takes the read lock itself.
    return GetFieldTypeByName(RegistryTableName(Field->DataSet()), Field);
}

TFieldType TZorvTables::GetFieldTypeByName(const QString& TableName, const TField* Field)
{
    if (!Field)
        return ftUnknown;
    TReadLockGuard guard(lock_);
    const TZorvTableDef* def = TableName.isEmpty() ? nullptr : FindTableDef(TableName);
    if (!def)
        return Field->DataType();
    return def->GetFieldType(Field);
}

TFieldType TZorvTables::GetTableFieldType(const QString& TableName, TFieldType Default,
                                          const QString& FieldName)
{
    TReadLockGuard guard(lock_);
    const TZorvTableDef* def = FindTableDef(TableName);
    if (!def)
        return Default;
    return def->GetFieldTypeOr(FieldName, Default);
}

QStringList TZorvTables::TableNames() const
{
    // Walks the list without a lock, so a caller running alongside writers has to hold Lock()
    // itself.
    QStringList names;
    for (const auto& def : tables_)
        names << def->Name;
    return names;
}

TZorvTables& ZorvTables()
{
    static TZorvTables instance;
    return instance;
}

// ---------------------------------------------------------------------------------
// Parts that work on datasets.

QString RegistryTableName(const TDataSet* DataSet)
{
    return DataSet ? DataSet->SourceTableName() : QString();
}

TFieldType TZorvTables::GetDataSetFieldType(const TDataSet* DataSet, TFieldType Default,
                                            const QString& FieldName)
{
    // The cast also gives null for a null dataset. Another kind of dataset, such as a query, gets
    // Default even where RegistryTableName would find a table name for it.
    const auto* table = dynamic_cast<const TTable*>(DataSet);
    if (!table)
        return Default;
    TReadLockGuard guard(lock_);
    const TZorvTableDef* def = FindTableDef(table->TableName());
    if (!def)
        return Default;
    return def->GetFieldTypeOr(FieldName, Default);
}

void ExecSQLIgnoreErrors(TQuery* Query, const QString& Text)
{
    if (!Query)
        return;
    try {
        // Setting the text stands inside the try as well, so an Exception raised there is traced
        // and dropped like one from the execution.
        Query->SetSQLText(Text);
        Query->ExecSQL();
    } catch (const Exception& e) {
        // The callers' statements are tidying that may have nothing to do (an index
        // already gone, a default already set); what they need is checked after.
        TraceIgnored(QStringLiteral("SQL Ignored"), e);
    }
}

void PrepareQuery(TQuery*& Query, QObject* Owner, const QString& SessionName,
                  const QString& DatabaseName)
{
    // Query is a reference to the caller's pointer, so a new object reaches the caller; Owner
    // matters only in this branch.
    if (!Query)
        Query = new TQuery(Owner);
    else
        Query->Close();
    // Fields and definitions from the previous statement describe its columns and must not carry
    // over to the next one; the query is closed before they are dropped.
    Query->DestroyFields();
    Query->FieldDefs().Clear();
    Query->SetSessionName(SessionName);
    Query->SetDatabaseName(DatabaseName);
}

void PadEmptyKeyFields(TTable* Table)
{
    if (!Table || !IsOracle())
        return;
    // Field values can be set only while a row is being edited or inserted.
    if (Table->State() != dsEdit && Table->State() != dsInsert)
        return;
    if (Table->IndexDefs().Count() == 0)
        return;
    const QStringList keyFields = Table->IndexDefs()[0]->FieldList();
    for (const QString& name : keyFields) {
        TField* field = Table->FindField(name);
        // Index fields the table does not have, and those of other types, are left alone, so a
        // null number in the key stays null.
        if (!field || field->DataType() != ftString)
            continue;
        if (field->IsNull() || field->AsString().isEmpty())
            field->SetAsString(QStringLiteral(" "));
    }
}
