/*
 * Defines the tables of a new database and creates them in a new server directory.
 * DefineSchemaTable maps a table name to one of the define functions, which describe fields and
 * indexes on a TTable through TDefiner; CreateSchemaTables does this for each name from
 * SchemaTableNames and then creates the table. CreateNewServerDirectory wraps that in directory
 * creation, a level entry in the INI file and clean-up on failure. The starting field rules are a
 * separate step, which needs the rules table to exist already. Table and field names are shared
 * globals, prepared by ensureNames before they are used to define tables.
 */
#include "data/schema/newserverdir.h"

#include "data/inimemo.h"
#include "data/schema/schemanames.h"
#include "data/trace.h"
#include "platform/core/exception.h"
#include "platform/db/table.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <functional>

// Column widths: where the upgrade or the schema gives a width it is used (titles 80,
// priority codes 10, e-mail addresses 80, the upgrade's 40 and 80 for short and long
// texts, paths 254); the salted password hash needs 128.

namespace {

// Chained builder for a table's definitions. Each call adds directly to the table's own lists and
// returns the builder, so the order of calls is the order of the fields. It holds references into
// the table and must not outlive it.
class TDefiner {
public:
    explicit TDefiner(TTable* table) : defs(table->FieldDefs()), indexes(table->IndexDefs())
    {
        // Whatever was defined on the table before is dropped, so defining it twice does not
        // double its fields. Indexes must therefore be added after the builder is made.
        defs.Clear();
        indexes.Clear();
    }
    TDefiner& S(const QString& name, int size)
    {
        defs.Add(name, ftString, size);
        return *this;
    }
    TDefiner& Small(const QString& name)
    {
        defs.Add(name, ftSmallint);
        return *this;
    }
    TDefiner& Int(const QString& name)
    {
        defs.Add(name, ftInteger);
        return *this;
    }
    TDefiner& Float(const QString& name)
    {
        defs.Add(name, ftFloat);
        return *this;
    }
    TDefiner& Date(const QString& name)
    {
        defs.Add(name, ftDate);
        return *this;
    }
    TDefiner& Stamp(const QString& name)
    {
        defs.Add(name, ftDateTime);
        return *this;
    }
    // The size is passed on as the memo field's size in its definition, in the place where S
    // passes the column width.
    TDefiner& Memo(const QString& name, int blobSize)
    {
        defs.Add(name, ftMemo, blobSize);
        return *this;
    }
    TDefiner& Blob(const QString& name)
    {
        defs.Add(name, ftBlob);
        return *this;
    }
    TDefiner& Primary(std::initializer_list<QString> fields)
    {
        // The primary index has no name. Its fields are joined in the given order, so a two-field
        // key reads "first;second".
        indexes.Add(QString(), QStringList(fields).join(QChar(';')), ixPrimary | ixUnique);
        return *this;
    }
    // Options of 0 give a plain index that allows duplicates.
    TDefiner& Index(const QString& name, std::initializer_list<QString> fields,
                    TIndexOptions options)
    {
        indexes.Add(name, QStringList(fields).join(QChar(';')), options);
        return *this;
    }

private:
    TFieldDefs& defs;
    TIndexDefs& indexes;
};

void defineLog(TTable* table)
{
    TDefiner d(table);
    d.Int(fn_ID).S(fn_Title, 80).S(fn_STATUS, 40).S(fn_PRIORITY, 10).S(fn_Ext_Status, 40)
        .S(fn_Ext_Ref_ID, 40).S(fnCompany_, 40).S(fnContact_, 40).S(fn_Product, 40)
        .S(fn_Target, 40).Date(fn_Target_Date).S(fn_Project, 40).Date(fn_Nxt_Action)
        .S(fn_AUTHOR, 40).S(fn_OWNER, 40).S(fn_CO_OWNER, 40).S(fn_CLOSED_BY, 40)
        .S(fn_Req_Type, 40).S(fn_Int_Ref_ID, 40).Float(fn_Est_Effort).Float(fn_Act_Effort)
        .Stamp(fn_OPEN_DATE).Stamp(fn_CREATE_DATE).Stamp(fn_CLOSE_DATE).Small(fnClosed_)
        .Stamp(fn_UPDATED).S(fn_UPDATED_BY, 40)
        .Memo(fnDescription_, 20).S(fnDescription_Author_, 40).Stamp(fnDescription_Date_)
        .Memo(fnResolution_, 20).S(fnResolution_Author_, 40).Stamp(fnResolution_Date_)
        .Small(fn_Discuss).S(fn_DISCUSS_BY, 40).Int(fn_Discuss_Cmt).Int(fn_Flag_Cmt)
        .Int(fn_Check_Cmt).Small(fn_Approved).S(fn_Approve_By, 40).S(fnKnowledge_Base_, 40)
        .S(fn_Email, 80);
    // Adds five groups of three fields: the memo, its author and its date. Each name is the
    // prefix, the number and "_", with the author or date suffix after that.
    for (int n = 1; n <= 5; ++n) {
        const QString memo = pfxMemo + QString::number(n) + QChar('_');
        d.Memo(memo, 20).S(memo + sfxAuthor_, 40).Stamp(memo + sfxDate_);
    }
    for (int n = 1; n <= 20; ++n)
        d.S(pfxText + QString::number(n) + QChar('_'), 40);
    // These are date-and-time fields, unlike the target date and next action above, which hold a
    // date only.
    for (int n = 1; n <= 10; ++n)
        d.Stamp(pfxDate + QString::number(n) + QChar('_'));
    for (int n = 1; n <= 20; ++n)
        d.Float(pfxNumber + QString::number(n) + QChar('_'));
    for (int n = 1; n <= 20; ++n)
        d.Small(pfxMarker + QString::number(n) + QChar('_'));
    // Comes after the builder was made, whose constructor would otherwise clear these indexes
    // again.
    SetLogIndexDefs(table);
}

// The key of table and field name allows one rule per field, which matters to
// WriteNewServerFieldRules because it appends without looking for existing rows.
void defineRules(TTable* table)
{
    TDefiner(table)
        .S(rkTableName, 40).S(rkFieldName, 40).Int(rkFlags).Small(rkRequired).Small(rkCalendar)
        .Small(rkProtected).S(rkSelector_, 40).S(rkDefault, 80).Small(rkFieldType_)
        .Small(rkCharCase).S(rkLookupTab, 40).S(rkLabel, 40).S(rkHint, 254).Memo(rkData_, 20)
        .Memo(rkHelp, 20)
        .Primary({rkTableName, rkFieldName});
}

// The attachment number needs to be unique only within one fn_ID, as the key holds both. The
// comment and change tables number their rows in the same way.
void defineLogAtt(TTable* table)
{
    TDefiner(table)
        .Int(fn_ID).Int(fn_Attach_ID).S(fn_Name, 254).S(fnLong_Name_, 254).Int(fn_Type)
        .Blob(fn_Object).Stamp(fn_Attach_Date).S(fn_Updated_By, 40)
        .Primary({fn_ID, fn_Attach_ID});
}

// Column widths elsewhere depend on this one: the person code is 40 wide, as are the author, owner
// and updated-by fields that hold people in the other tables.
void definePeople(TTable* table)
{
    TDefiner(table)
        .S(fnPerson_, 40).S(fn_First_Name, 40).S(fn_MI, 1).S(fn_Last_Name, 40)
        .S(fn_Full_Name, 80).S(fn_Title, 40).S(fnDepartment_, 40).S(fn_Email, 80)
        .S(fnBusiness_Phone_, 40).S(fn_Net_Login, 40).S(fn_Perm, 40).S(fn_Default_Project, 40)
        .S(fn_Password, 128).S(fn_Profile, 254).Memo(fn_Profile_Info, 1).Int(fn_Profile_Type)
        .Memo(fn_Settings, 1).Small(fn_Inactive);
    SetLookupIndexDefs(table, false);
}

// A plain lookup table: the code, its description, a sort weight, notes and the inactive
// flag, as the shared lookups table has them; Extra adds the table's own fields.
void defineLookup(TTable* table, const QString& key, int keySize,
                  const std::function<void(TDefiner&)>& extra = {})
{
    // The key field is named by the caller because each lookup table calls its code differently;
    // the fields around it stay the same.
    TDefiner d(table);
    d.S(key, keySize).S(fnDescription_, 80).Float(fnSort_);
    // The extra fields go between the sort weight and the notes, so the status table gets
    // fn_Action there. The test is needed because calling an empty std::function throws.
    if (extra)
        extra(d);
    d.Memo(fnNotes_, 10).Small(fn_Inactive);
    SetLookupIndexDefs(table, false);
}

void defineCompany(TTable* table)
{
    TDefiner d(table);
    d.S(fnCompany_, 40).S(fnDescription_, 80).Small(fnCorp_Office_).S(fnWww_, 80)
        .S(fn_Email, 80);
    // Yields Contact1_ to Contact4_, each 40 wide like the contact field of the log table.
    for (int n = 1; n <= 4; ++n)
        d.S(QStringLiteral("Contact") + QString::number(n) + QChar('_'), 40);
    d.S(fnBusiness_Phone_, 40).S(fnFax_, 40).Memo(fnNotes_, 10).Small(fn_Inactive);
    SetLookupIndexDefs(table, false);
}

void defineLogCmt(TTable* table)
{
    TDefiner(table)
        .Int(fn_ID).Int(fn_Comment_ID).Small(fn_Comment_Type).Stamp(fn_Comment_Date)
        .S(fn_Updated_By, 40).Memo(fn_Comments, 20).Memo(fn_Recipients, 10)
        .Primary({fn_ID, fn_Comment_ID});
}

// All three fields form the key, so the same relation between the same two numbers can be stored
// once only, while two numbers may be linked by several relations.
void defineLogRel(TTable* table)
{
    TDefiner(table).Int(fnID_).Small(fnRelation_).Int(fnOther_ID_).Primary(
        {fnID_, fnRelation_, fnOther_ID_});
}

void defineLogChg(TTable* table)
{
    TDefiner(table)
        .Int(fn_ID).Int(fn_Change_ID).Stamp(fn_UPDATED).S(fn_UPDATED_BY, 40)
        .Memo(fn_Change_Info, 20)
        .Primary({fn_ID, fn_Change_ID});
}

// Keyed by person alone, so each person has one row. The login table below keys on the network
// user and person together, which lets one network user appear with several persons.
void defineSysInfo(TTable* table)
{
    TDefiner(table)
        .S(fnPerson_, 40).S(fnNet_User_, 40).Small(fnConnected).Int(fnConnects)
        .Stamp(fnConn_Time).Stamp(fnConn_last)
        .Primary({fnPerson_});
}

void defineLogin(TTable* table)
{
    TDefiner(table).S(fnNet_User_, 40).S(fnPerson_, 40).Stamp(fnConn_Time).Primary(
        {fnNet_User_, fnPerson_});
}

void defineContexts(TTable* table)
{
    TDefiner(table)
        .S(fnContext_ID_, 40).S(fnLogin_ID_, 40).S(fnCategory_, 40).S(fnDescription_, 80)
        .Stamp(fnLast_Action_).Int(fnTab_No_).S(fnTab_ID_, 40).Memo(fnData_, 20)
        .Primary({fnContext_ID_});
}

void defineRevTable(TTable* table)
{
    TDefiner(table)
        .S(fnName_, 40).S(fnRevision_ID_, 20).Stamp(fnUpdated_).Memo(fnInfo_, 1)
        .Primary({fnName_});
}

// Holds the codes of many fields in one table, so each row also names its table and field. It is
// the one definition here that passes true to SetLookupIndexDefs.
void defineLookups(TTable* table)
{
    TDefiner(table)
        .S(fnTable_, 40).S(fnField_, 40).S(fnDescription_, 80).Float(fnSort_)
        .Memo(fnNotes_, 10).Small(fn_Inactive);
    SetLookupIndexDefs(table, true);
}

// The date index starts with the start time, for reading in time order, and ends with the key
// fields, which give entries with equal start times a fixed order.
void defineLogTime(TTable* table)
{
    TDefiner(table)
        .Int(fnID_).Int(fnTime_ID_).S(fnPerson_, 40).Stamp(fnStart_Time_).Stamp(fnEnd_Time_)
        .Memo(fnDescription_, 40).Stamp(fnUpdated_)
        .Primary({fnID_, fnTime_ID_})
        .Index(ixDATE_IDX, {fnStart_Time_, fnID_, fnTime_ID_}, 0);
}

// Both secondary indexes begin with the inactive flag, which keeps active and inactive articles
// apart. The unique one ignores case: articles "A1" and "a1" cannot both be stored with the same
// non-null flag value.
void defineKnowBase(TTable* table)
{
    TDefiner(table)
        .S(fnArticle_ID_, 40).S(fnTitle_, 254).S(fnArticle_Type_, 40).S(fnFile_Path_, 254)
        .S(fnCopy_Path_, 254).Memo(fnKeyWords_, 20).Memo(fnPlain_Text_, 254)
        .Int(fnWord_Count_).Stamp(fnFile_Created_).Stamp(fnFile_Modified_).Stamp(fnUpdated_)
        .Int(fnHit_Count_).Int(fnUseful_Query_Count_).Int(fnUseful_Count_).Small(fn_Inactive)
        .Primary({fnArticle_ID_})
        .Index(ixUPDATED_IDX_, {fn_Inactive, fnUpdated_}, 0)
        .Index(ix_ALL_IDX, {fn_Inactive, fnArticle_ID_}, ixUnique | ixCaseInsensitive);
}

void defineKnowType(TTable* table)
{
    TDefiner(table)
        .S(fnArticle_Type_, 40).S(fnDescription_, 80).Memo(fnNotes_, 20).Small(fn_Inactive)
        .Primary({fnArticle_Type_})
        .Index(ix_ALL_IDX, {fn_Inactive, fnArticle_Type_}, ixUnique | ixCaseInsensitive);
}

// The primary key finds the words of one ID; the second index holds the same fields in reverse and
// finds the IDs that contain a word. Only the count lies outside the key.
void defineKnowSrch(TTable* table)
{
    TDefiner(table)
        .S(fnID_, 40).Int(fnType_).S(fnWord_, 40).Int(fnCount_)
        .Primary({fnID_, fnType_, fnWord_})
        .Index(ixWORD_IDX, {fnWord_, fnType_, fnID_}, ixUnique);
    // Read and written by its keys only: the rows need no store of their own beside the
    // primary key (the word searcher makes the table the same way).
    table->SetRowsInKeyOrder(true);
}

// Runs again on each entry to the functions that need the names, including once per table during
// creation, so both calls must bear being repeated. The translation comes second.
void ensureNames()
{
    BuildSchemaNames();
    TranslateWordIndexNames();
}

} // namespace

QStringList SchemaTableNames()
{
    ensureNames();
    // A copy, so removing and adding names below does not alter the shared list.
    QStringList names = AllTableNames;
    // Removed because DefineSchemaTable has no branch for this name and would throw on it.
    names.removeAll(tnRulesReq);
    names << tnLogTime << tnKnowBase << tnKnowType << tnKnowSrch;
    return names;
}

// The first branch that matches the name, whatever its letter case, fills in the table; nothing is
// created on disk here. A table added to SchemaTableNames needs a branch here as well, or
// CreateSchemaTables stops with the exception at the end.
void DefineSchemaTable(TTable* Table, const QString& TableName)
{
    ensureNames();
    auto is = [&](const QString& name) {
        return TableName.compare(name, Qt::CaseInsensitive) == 0;
    };
    if (is(tnLog))
        defineLog(Table);
    else if (is(tnRules))
        defineRules(Table);
    else if (is(tnLogAtt))
        defineLogAtt(Table);
    else if (is(tnPeople))
        definePeople(Table);
    else if (is(tnProject))
        defineLookup(Table, fn_Project, 40);
    else if (is(tnPriority))
        defineLookup(Table, fn_PRIORITY, 10);
    else if (is(tnLogCmt))
        defineLogCmt(Table);
    else if (is(tnStatus))
        defineLookup(Table, fn_STATUS, 40, [](TDefiner& d) { d.Small(fn_Action); });
    else if (is(tnExtStat))
        defineLookup(Table, fn_STATUS, 40);
    else if (is(tnCompany))
        defineCompany(Table);
    else if (is(tnTarget))
        defineLookup(Table, fn_Target, 40, [](TDefiner& d) { d.Date(fn_Delivery_Date); });
    else if (is(tnProduct))
        defineLookup(Table, fn_Product, 40);
    else if (is(tnLogRel))
        defineLogRel(Table);
    else if (is(tnReqType))
        defineLookup(Table, fnRequest_Type_, 40);
    else if (is(tnLogChg))
        defineLogChg(Table);
    else if (is(tnSysInfo))
        defineSysInfo(Table);
    else if (is(tnLogin))
        defineLogin(Table);
    else if (is(tnContexts))
        defineContexts(Table);
    else if (is(tnContact))
        DefineContactTable(Table);
    else if (is(tnRevTable))
        defineRevTable(Table);
    else if (is(tnLookups))
        defineLookups(Table);
    else if (is(tnLogTime))
        defineLogTime(Table);
    else if (is(tnKnowBase))
        defineKnowBase(Table);
    else if (is(tnKnowType))
        defineKnowType(Table);
    else if (is(tnKnowSrch))
        defineKnowSrch(Table);
    else
        throw Exception(QStringLiteral("%1 is not a table of the schema").arg(TableName));
}

// Creates the tables one by one and undoes nothing: when one already exists or fails, those made
// before it remain. CreateNewServerDirectory relies on the exception to remove the whole
// directory.
QStringList CreateSchemaTables(const QString& DatabaseName, const QString& SessionName)
{
    QStringList created;
    for (const QString& name : SchemaTableNames()) {
        TTable table;
        table.SetSessionName(SessionName);
        table.SetDatabaseName(DatabaseName);
        table.SetTableName(name);
        // Checked just before each table is created, so an existing table is not redefined or
        // overwritten.
        if (table.Exists())
            throw Exception(QStringLiteral("Table %1 already exists").arg(name));
        DefineSchemaTable(&table, name);
        table.CreateTable();
        created << name;
    }
    WriteTrace(QStringLiteral("New database"), DatabaseName + QStringLiteral(": ") +
                                                   QString::number(created.size()) +
                                                   QStringLiteral(" tables"));
    return created;
}

QList<TNewServerRule> NewServerFieldRules()
{
    ensureNames();
    // Table and field names go into the rules in upper case.
    const QString log = tnLog.toUpper();
    QList<TNewServerRule> rules{
        // The rules the upgrade gives a database whose knowledge base, contact field and
        // priority codes are new.
        {log, fn_PRIORITY.toUpper(), QStringLiteral("Priority"), 2},
        {log, fnKnowledge_Base_.toUpper(), tnKnowBase.toUpper(), 0},
        {tnKnowBase.toUpper(), fnArticle_Type_.toUpper(), tnKnowType.toUpper(), 0},
        {log, fnContact_.toUpper(), tnContact.toUpper(), 0},
    };
    // The coded fields of the request form take their values from the lookup tables the
    // lookup cache registers them with, and the two people the user assigns from People.
    // The author and the closer are stamped by the program with the login, which People
    // need not hold (the first user logs in on an empty People table): they stay free.
    const QList<QPair<QString, QString>> coded{
        {fn_STATUS, tnStatus},   {fn_Ext_Status, tnExtStat}, {fnCompany_, tnCompany}, {fn_Product, tnProduct},
        {fn_Target, tnTarget},   {fn_Project, tnProject},    {fn_Req_Type, tnReqType}, {fn_OWNER, tnPeople},
        {fn_CO_OWNER, tnPeople},
    };
    // Adds nine rules with flags 0 to the four above, which makes thirteen. The lookup table's
    // name keeps its own letter case here.
    for (const auto& [field, table] : coded)
        rules.append({log, field.toUpper(), table, 0});
    return rules;
}

// Appends one row per rule and expects none of them to be there yet: a second run on the same
// database would repeat keys that the primary index holds unique.
void WriteNewServerFieldRules(const QString& DatabaseName)
{
    TTable rules;
    rules.SetDatabaseName(DatabaseName);
    rules.SetTableName(tnRules);
    rules.Open();
    for (const TNewServerRule& rule : NewServerFieldRules()) {
        rules.Append();
        // Sets the whole-number fields to 0 so that they are not left null. This has to come
        // before the assignments below, since rkFlags is such a field and its value would be lost.
        for (int i = 0; i < rules.FieldCount(); ++i) {
            TField* f = rules.Fields(i);
            if (f->DataType() == ftSmallint || f->DataType() == ftInteger)
                f->SetAsInteger(0);
        }
        rules.FieldByName(rkTableName)->SetAsString(rule.TableName);
        rules.FieldByName(rkFieldName)->SetAsString(rule.FieldName);
        rules.FieldByName(rkLookupTab)->SetAsString(rule.LookupTable);
        rules.FieldByName(rkFlags)->SetAsInteger(rule.Flags);
        rules.Post();
    }
    rules.Close();
}

// Makes the directory, its tables and the INI file, or on failure removes the database directory
// and the INI file again. The field rules are not written here; that is left to
// WriteNewServerFieldRules.
QString CreateNewServerDirectory(const QString& ServerDir)
{
    QDir server(ServerDir);
    const QString iniFile = server.filePath(QStringLiteral("VeskSys.ini"));
    const QString databaseDir = server.filePath(QStringLiteral("Database"));
    // Either one is enough to refuse. This also protects existing data from the clean-up below,
    // which deletes both without asking.
    if (QFileInfo::exists(iniFile) || QFileInfo::exists(databaseDir))
        throw Exception(QStringLiteral("%1 already holds a server directory").arg(ServerDir));
    // Creates ServerDir and its missing parents too; the clean-up after a failure leaves those in
    // place.
    if (!server.mkpath(QStringLiteral("Database")))
        throw Exception(QStringLiteral("Cannot create the directory %1").arg(databaseDir));
    try {
        CreateSchemaTables(databaseDir);
        // The level is written last: a directory whose tables failed claims no level.
        TIniMemo ini(iniFile);
        ini.WriteInteger(QStringLiteral("Settings"), QStringLiteral("DatabaseLevel"),
                         CurrentDatabaseLevel);
    } catch (const Exception&) {
        // The INI object is already destroyed when the handler runs, so nothing writes the file
        // after its removal. Removing an INI file that was not yet made does no harm.
        QDir(databaseDir).removeRecursively();
        QFile::remove(iniFile);
        // Passes on the original exception, so the caller learns which table or step failed.
        throw;
    }
    return databaseDir;
}

// Only builds the path and creates nothing. On Linux it is usually ".local/share/Vesk/Server" in
// the user's home, unless XDG_DATA_HOME points elsewhere.
QString EmbeddedServerDirectory()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Vesk/Server");
}
