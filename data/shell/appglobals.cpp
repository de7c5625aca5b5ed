/*
 * Holds the objects and switches that the windows share, creates and frees them, and gathers small
 * helpers for tables, lookups, profiles and captions. CreateAppGlobals allocates an object when
 * its pointer is still null, and FreeAppGlobals sets each pointer back to null after deleting. The
 * lookup helpers build on one another: GetKeyFields takes the primary key from the schema
 * registry, InactiveKeyFields puts the inactive flag before it, and LocateLookupValue sets that
 * order on the table before FindLookupRow searches it. FindLookupRow sets no index itself, so a
 * direct caller has to do that first.
 */
#include "data/shell/appglobals.h"

#include "data/filter/filterlist.h"
#include "data/filter/filterquery.h"
#include "data/filter/filtertable.h"
#include "data/inimemo.h"
#include "data/shared/lookupcache.h"
#include "data/schema/schemanames.h"
#include "data/shell/shellservices.h"
#include "data/schema/tablecreate.h"
#include "data/trace.h"
#include "data/schema/zorvtables.h"
#include "platform/core/formatting.h"
#include "platform/core/registry.h"
#include "platform/db/database.h"
#include "platform/db/dberrors.h"
#include "platform/db/session.h"
#include "platform/db/table.h"
#include "platform/ui/hostservices.h"

#include <memory>
#include <QGuiApplication>
#include <QFile>
#include <QIcon>
#include <cstdlib>

const QString ApplicationTitle = QStringLiteral("Zorvane Vesk");
TAppInformation appInformation;
TLoginInformation loginInformation;
bool RefreshListWindows = true;
bool RefreshRequestWindow = true;
TRegIniFile* RegistrySettings = nullptr;
TIniMemo* UserSettings = nullptr;
QList<int>* ChangedRecords = nullptr;
int LastChangeNumber = 0;
TFilterList* ProgramExtraFilters = nullptr;
QObject* ApplicationMainForm = nullptr;

const QString hntNotSorted = QStringLiteral("Not Sorted|");
const QString hntSorted = QStringLiteral("Sorted|");
const QString hntFiltered = QStringLiteral("Filtered|");
const QString hntNotFiltered = QStringLiteral("Not Filtered|");
const QString hntRecordCount = QStringLiteral("Number of Records|");
const QString hntFilteredCount = QStringLiteral("Number of Records after Filtering|");
const QString hntToolBarSize = QStringLiteral("Sets the toolbar to large or standard buttons");

namespace {

bool SameText(const QString& a, const QString& b)
{
    // A null and an empty string compare equal here, so a table without an index order matches an
    // empty key list.
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

bool ContainsText(const QStringList& list, const QString& text)
{
    for (const QString& entry : list) {
        if (SameText(entry, text))
            return true;
    }
    return false;
}

// A null key value of the inactive flag: rows stored before the flag existed carry none.
QVariant InactiveValue(const QString& text)
{
    // The variant is null but still typed as a string; "0" gives the number 0 instead, which is a
    // different key value from null.
    if (text.isEmpty())
        return QVariant(QMetaType(QMetaType::QString));
    return QVariant(text.toInt());
}

} // namespace

bool CreateAppGlobals()
{
    RefreshListWindows = true;
    RefreshRequestWindow = true;
    // No display name: Qt would put it after every window's caption on the desktop, and the
    // captions are the program's own ("My Work - Zorvane Vesk", "Zorvane Vesk Welcome!").
    QCoreApplication::setApplicationName(QStringLiteral("Vesk"));
    appInformation.Maker = QStringLiteral("Zorvane");
    // Hint timing: shown after 400 ms, hidden after 10 s (Qt's tool tips take the wake-up
    // delay from the style; the hide delay is set per tool tip by the controls).
    if (!RegistrySettings)
        RegistrySettings = new TRegIniFile(VeskRegistryKey);
    appInformation.RegistrySettings = RegistrySettings;
    if (!ChangedRecords)
        ChangedRecords = new QList<int>();
    if (!UserSettings)
        UserSettings = new TIniMemo();
    if (!ProgramExtraFilters) {
        ProgramExtraFilters = new TFilterList();
        ProgramExtraFilters->IsMergedList = true;
    }
    return true;
}

void ApplyFourDigitYear(TIniMemo* SystemIni)
{
    if (!SystemIni->ReadBool(QStringLiteral("Settings"), QStringLiteral("ForceFourDigitYear"), true))
        return;
    QString format = FormatSettings.ShortDateFormat;
    // The longest run is tested first because "yyyy" also contains "yyy" and "yy". Without this
    // exit, a format such as "dd.MM.yyyy" would have its year widened to more than four letters.
    if (format.contains(QStringLiteral("yyyy"), Qt::CaseInsensitive))
        return;
    // Replacing "yy" inside "yyy" would leave five letters, so this case comes before the plain
    // one. "dd.MM.yy" takes the other branch and becomes "dd.MM.yyyy".
    if (format.contains(QStringLiteral("yyy"), Qt::CaseInsensitive))
        format.replace(QStringLiteral("yyy"), QStringLiteral("yyyy"), Qt::CaseInsensitive);
    else
        format.replace(QStringLiteral("yy"), QStringLiteral("yyyy"), Qt::CaseInsensitive);
    FormatSettings.ShortDateFormat = format;
}

void FreeAppGlobals(QObject* Form)
{
    // Null is turned away on its own: ApplicationMainForm starts out null, and a null Form would
    // otherwise match it and free everything.
    if (!Form || Form != ApplicationMainForm)
        return;
    delete RegistrySettings;
    RegistrySettings = nullptr;
    // This is a second copy of the pointer just deleted, so it has to be cleared along with it.
    appInformation.RegistrySettings = nullptr;
    // The system memo and the default column list are not created by CreateAppGlobals, but their
    // life ends here too.
    delete SystemIniMemo;
    SystemIniMemo = nullptr;
    delete DefaultColumnList;
    DefaultColumnList = nullptr;
    delete ProgramExtraFilters;
    ProgramExtraFilters = nullptr;
    delete ChangedRecords;
    ChangedRecords = nullptr;
    delete UserSettings;
    UserSettings = nullptr;
    if (TDatabase* database = Session().FindDatabase(DataDatabaseName)) {
        if (!database->parent())
            delete database;
    }
}

void LoadIconResource(QObject* Control, const QString& ResourceName)
{
    if (!Control)
        return;
    // The order matters when both resources exist: the .png is used and the .ico is not looked at.
    // With neither, the control keeps the icon it has.
    for (const QString& extension : {QStringLiteral(".png"), QStringLiteral(".ico")}) {
        const QString path = QStringLiteral(":/icons/") + ResourceName + extension;
        if (QFile::exists(path)) {
            // Setting the property by name lets Control be a plain QObject pointer, with no cast
            // to a widget class.
            Control->setProperty("windowIcon", QIcon(path));
            return;
        }
    }
}

void HaltUnlessTerminating()
{
    if (QCoreApplication::closingDown())
        return;
    if (IProgramHost* host = HostServices()) {
        // When the host's call returns, so does this function; code after a call to
        // HaltUnlessTerminating can therefore still run.
        host->HaltProgram();
        return;
    }
    // The exit runs static destructors but does not unwind the stack, so local objects of the
    // callers are not destroyed.
    std::exit(0);
}

bool IsPeopleTable(const TTable* Table)
{
    return Table && SameText(Table->TableName(), tnPeople);
}

bool IsLookupsTable(const TTable* FilterTable)
{
    return FilterTable && SameText(FilterTable->TableName(), QStringLiteral("Lookups"));
}

bool IsLogTable(const TDataSet* DataSet)
{
    if (!DataSet)
        return false;
    // A filter query is judged by the table it filters; without a filter table it does not count
    // as the log.
    if (auto* query = dynamic_cast<const TFilterQuery*>(DataSet))
        return query->FilterTable && SameText(query->FilterTable->TableName(), tnLog);
    if (auto* table = dynamic_cast<const TTable*>(DataSet))
        return SameText(table->TableName(), tnLog);
    return false;
}

bool IsTimeDateField(const QString& Name)
{
    return ContainsText(TimeDateFields, Name);
}

bool IsLogSchemaField(const QString& Name)
{
    return ContainsText(CustomizableFields, Name);
}

TFieldType EffectiveFieldType(const TField* Field)
{
    return ZorvTables().GetFieldType(Field);
}

QString GetKeyFields(const TTable* Table, bool UseKey)
{
    if (!UseKey || !Table)
        return QString();
    // The guard lives until the returned string has been built, so the definition is not read
    // outside the lock. A table that is not registered gives an empty key.
    TReadLockGuard guard(ZorvTables().Lock());
    const TZorvTableDef* def = ZorvTables().FindTableDef(Table->TableName());
    return def ? def->GetPrimaryKey() : QString();
}

void SetKeyIndex(TTable* Table, bool UseKey)
{
    // Without UseKey the list is empty, which clears an index order still set on the table. Table
    // must not be null here, although GetKeyFields accepts that.
    const QString keys = GetKeyFields(Table, UseKey);
    if (!SameText(Table->IndexFieldNames(), keys))
        Table->SetIndexFieldNames(keys);
}

QString InactiveKeyFields(const TTable* Table)
{
    // The flag comes first because FindLookupRow passes its values to FindKey in this column
    // order. A primary key "Name" gives "_Inactive;Name".
    return fn_Inactive + QLatin1Char(';') + GetKeyFields(Table, true);
}

void UseInactiveKeyIndex(TTable* Table)
{
    const QString keys = InactiveKeyFields(Table);
    if (!SameText(Table->IndexFieldNames(), keys))
        Table->SetIndexFieldNames(keys);
}

bool UsesInactiveKeyIndex(const TTable* FilterTable)
{
    return FilterTable && SameText(FilterTable->IndexFieldNames(), InactiveKeyFields(FilterTable));
}

bool FindLookupRow(TTable* Table, TZorvTableCache* TableCache, const QString& Key, const QString& InactiveText)
{
    // In the shared table the lookup's name stands between flag and key, since several lookups
    // share the rows. An empty InactiveText searches for the null flag alone here.
    if (TableCache && TableCache->SharedTable())
        return Table->FindKey({InactiveValue(InactiveText), TableCache->LookupName(), Key});
    if (InactiveText.isEmpty()) {
        // On a lookup's own table, an empty text means "not inactive", which may be stored as null
        // or as 0. Null is tried first, then 0.
        if (Table->FindKey({InactiveValue(QString()), Key}))
            return true;
        return Table->FindKey({0, Key});
    }
    return Table->FindKey({InactiveText.toInt(), Key});
}

bool LocateLookupValue(TTable* Table, TZorvTableCache* TableCache, const QString& Key)
{
    UseInactiveKeyIndex(Table);
    // A range left over from earlier use would keep FindKey from reaching rows outside it. Neither
    // the range nor the previous index order is restored afterwards.
    Table->CancelRange();
    // The flag leads the index, so a key with an unknown flag needs one search per flag value.
    // Inactive rows come first: a key stored both as inactive and as active ends on the inactive
    // row.
    for (const QString& inactive : {QStringLiteral("1"), QStringLiteral("0"), QString()}) {
        if (FindLookupRow(Table, TableCache, Key, inactive))
            return true;
    }
    return false;
}

void GetUserProfile(const TDataSet* PeopleRow, int& ProfileType, QString& ProfileName)
{
    // Without the field both output arguments keep what the caller put in them.
    TField* profile = PeopleRow->FindField(fn_Profile);
    if (!profile)
        return;
    ProfileName = profile->AsString();
    TField* type = PeopleRow->FindField(fn_Profile_Type);
    // Higher bits of the stored value are dropped: 18 (binary 10010) gives type 2.
    ProfileType = type ? (type->AsInteger() & 15) : 0;
    // The name overrules the stored type and must do so before the names are assigned below: an
    // empty name with type 2 ends as "Default", not "Private". Types other than 1 and 2 keep the
    // stored name.
    if (ProfileName.isEmpty() || SameText(ProfileName, QStringLiteral("Default.zvp")))
        ProfileType = 1;
    if (ProfileType == 1)
        ProfileName = QStringLiteral("Default");
    else if (ProfileType == 2)
        ProfileName = QStringLiteral("Private");
}

QString RequestCaption(const TDataSet* LogTable)
{
    if (LogTable->State() == dsInsert)
        return QStringLiteral("New Work Request");
    return LogTable->FieldByName(fn_ID)->AsString() + QStringLiteral("  ")
        + LogTable->FieldByName(fn_Title)->AsString();
}

TTable* CreateAndOpenTable(const QString& TableName, TFilterTable* FilterTable)
{
    // The smart pointer covers the time until the table is open: when Open raises, the table is
    // deleted at once instead of staying with its owner. On success, release leaves it to that
    // owner.
    auto table = std::make_unique<TTable>(FilterTable->Owner());
    table->SetDatabaseName(FilterTable->DatabaseName());
    table->SetSessionName(FilterTable->SessionName());
    table->SetTableName(TableName);
    table->SetExclusive(false);
    table->SetReadOnly(false);
    try {
        table->Open();
    } catch (const EDBEngineError& e) {
        WriteTrace(QStringLiteral("CreateAndOpenTable DBError"),
                   QStringLiteral("Error Code: %1").arg(QString::number(e.ErrorCode(), 16)));
        if (e.ErrorCode() == DBIERR_NOSUCHTABLE)
            return nullptr;
        // Rethrows the caught exception itself, so callers still see its original type and error
        // code.
        throw;
    }
    return table.release();
}

TTable* OpenSysInfoTable(TFilterTable* FilterTable)
{
    return CreateAndOpenTable(tnSysInfo, FilterTable);
}
