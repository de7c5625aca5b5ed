/*
 * Keeps the table, field, index and rule-key names of the database schema in changeable global
 * strings and registers field types, keys and indexes under them. Static initialization gives the
 * names their initial text and fills the table lists. BuildSchemaNames then translates the names
 * in place, copies them into the name lists, fills the ZorvTables registry and finally applies the
 * ORACLE spelling, so its order of steps matters. ResetSchemaNames restores the starting state so
 * that the build can run again. The other functions read these shared names to map legacy names
 * and to define or create the Log, lookup and Contact tables.
 */
#include "data/schema/schemanames.h"

#include "data/schema/sqlsettings.h"
#include "data/schema/zorvtables.h"
#include "platform/db/database.h"
#include "platform/db/query.h"
#include "platform/db/table.h"

#include <memory>

#include <vector>

// Every name variable with its initial text, grouped by the set-up that translates it.
// Each X-list defines the variables and the table that ResetSchemaNames restores.

#define VESK_TABLE_NAMES(X)                                                                \
    X(tnLog, "Log") X(tnRules, "Rules") X(tnRulesReq, "RulesReq") X(tnLogAtt, "LogAtt")    \
    X(tnPeople, "People") X(tnProject, "Project") X(tnPriority, "Priority")                \
    X(tnLogCmt, "LogCmt") X(tnStatus, "Status") X(tnExtStat, "ExtStat")                    \
    X(tnCompany, "Company") X(tnTarget, "Target") X(tnProduct, "Product")                  \
    X(tnLogRel, "LogRel") X(tnReqType, "ReqType") X(tnLogChg, "LogChg")                    \
    X(tnSysInfo, "SysInfo") X(tnLogin, "Login") X(tnContexts, "Contexts")                  \
    X(tnContact, "Contact") X(tnRevTable, "RevTable") X(tnLookups, "Lookups")              \
    X(tnLogTime, "LogTime") X(tnKnowBase, "KnowBase") X(tnKnowType, "KnowType")            \
    X(tnKnowSrch, "KnowSrch")

// The field and index names of the work-request schema, in declaration order.
#define VESK_SCHEMA_NAMES(X)                                                               \
    X(fn_First_Name, "_First_Name") X(fn_Last_Name, "_Last_Name") X(fn_MI, "_MI")          \
    X(fn_Net_Login, "_Net_Login") X(fn_Full_Name, "_Full_Name")                            \
    X(fn_Default_Project, "_Default_Project") X(fn_Project, "_Project") X(fn_Perm, "_Perm") \
    X(fnWww_, "Www_") X(fnCorp_Office_, "Corp_Office_") X(fnContact_, "Contact_")          \
    X(fnTitle_, "Title_") X(fnJob_Title_, "Job_Title_")                                    \
    X(fnBusiness_Phone_, "Business_Phone_") X(fnHome_Phone_, "Home_Phone_")                \
    X(fnMobile_, "Mobile_") X(fnPager_, "Pager_") X(fnFax_, "Fax_")                        \
    X(fnOther_Phone_, "Other_Phone_") X(fnDepartment_, "Department_")                      \
    X(fnOffice_, "Office_") X(fnCompany_, "Company_")                                      \
    X(fn_ID, "_ID") X(fn_Title, "_Title") X(fn_PRIORITY, "_PRIORITY")                      \
    X(fnResolution_, "Resolution_") X(fnResolution_Author_, "Resolution_Author_")          \
    X(fnResolution_Date_, "Resolution_Date_") X(fnRes_Author_, "Res_Author_")              \
    X(fnRes_Update_, "Res_Update_") X(fnDescription_, "Description_")                      \
    X(fnDescription_Author_, "Description_Author_")                                        \
    X(fnDescription_Date_, "Description_Date_") X(fnDESC_AUTHOR_, "DESC_AUTHOR_")          \
    X(fnDESC_DATE_, "DESC_DATE_") X(fn_Discuss, "_Discuss")                                \
    X(fn_Discuss_Cmt, "_Discuss_Cmt") X(fn_Nxt_Action, "_Nxt_Action")                      \
    X(fn_Due_Date, "_Due_Date") X(fn_UPDATED, "_UPDATED") X(fn_UPDATED_BY, "_UPDATED_BY")  \
    X(fn_DISCUSS_BY, "_DISCUSS_BY") X(fn_CLOSE_DATE, "_CLOSE_DATE") X(fnClosed_, "Closed_") \
    X(fn_CLOSED_BY, "_CLOSED_BY") X(fn_OPEN_DATE, "_OPEN_DATE")                            \
    X(fn_CREATE_DATE, "_CREATE_DATE") X(fn_Days_Open, "_Days_Open")                        \
    X(fn_Days_Overdue, "_Days_Overdue") X(fn_Days_LEFT, "_Days_LEFT")                      \
    X(fn_OVERDUE, "_OVERDUE") X(fn_ROOT, "_ROOT") X(fn_Children, "_Children")              \
    X(fn_Tot_Est_Effort, "_Tot_Est_Effort") X(fn_Tot_Act_Effort, "_Tot_Act_Effort")        \
    X(fn_Tot_Rem_Effort, "_Tot_Rem_Effort") X(fn_Rem_Effort, "_Rem_Effort")                \
    X(fn_Password, "_Password") X(fn_Close, "_Close") X(fn_Action, "_Action")              \
    X(fn_OWNER, "_OWNER") X(fn_CO_OWNER, "_CO_OWNER") X(fn_AUTHOR, "_AUTHOR")              \
    X(fn_Approved, "_Approved") X(fn_Approve_By, "_Approve_By") X(fn_STATUS, "_STATUS")    \
    X(fn_Int_Ref_ID, "_Int_Ref_ID") X(fn_Ext_Ref_ID, "_Ext_Ref_ID")                        \
    X(fn_Ext_Status, "_Ext_Status") X(fn_Est_Effort, "_Est_Effort")                        \
    X(fn_Act_Effort, "_Act_Effort") X(fn_Target, "_Target") X(fn_Target_Date, "_Target_Date") \
    X(fn_Email, "_Email") X(fnKnowledge_Base_, "Knowledge_Base_") X(fn_Profile, "_Profile") \
    X(fn_Profile_Info, "_Profile_Info") X(fn_Profile_Type, "_Profile_Type")                \
    X(fn_User_Type, "_User_Type") X(fn_Tab_Settings, "_Tab_Settings")                      \
    X(fn_Settings, "_Settings") X(fn_Current_User, "_Current_User")                        \
    X(fnCustomer_, "Customer_") X(fn_Product, "_Product") X(fn_Req_Type, "_Req_Type")      \
    X(fnRequest_Type_, "Request_Type_") X(fn_Flag_Names, "_Flag_Names")                    \
    X(fn_Comment, "_Comment") X(fn_Comment_Type, "_Comment_Type") X(fnNote, "Note")        \
    X(fn_Comment_Date, "_Comment_Date") X(fn_Comments, "_Comments")                        \
    X(fn_Comment_ID, "_Comment_ID") X(fn_Updated_By, "_Updated_By")                        \
    X(fn_Recipients, "_Recipients") X(fn_Note_ID, "_Note_ID") X(fn_Flag, "_Flag")          \
    X(fn_Flag_Cmt, "_Flag_Cmt") X(fn_Flagged_By, "_Flagged_By") X(fn_Check_Cmt, "_Check_Cmt") \
    X(fnNet_User_, "Net_User_") X(fnPerson_, "Person_") X(fnConnected, "Connected")        \
    X(fnConnects, "Connects") X(fnConn_Time, "Conn_Time") X(fnConn_last, "Conn_last")      \
    X(fnElapsed, "Elapsed") X(fnUpdate, "Update")                                          \
    X(fn_Change_Info, "_Change_Info") X(fn_Change_ID, "_Change_ID")                        \
    X(fn_Delivery_Date, "_Delivery_Date") X(fn_Object, "_Object")                          \
    X(fn_Attach_ID, "_Attach_ID") X(fn_Attach_Date, "_Attach_Date") X(fn_Name, "_Name")    \
    X(fnLong_Name_, "Long_Name_") X(fn_Type, "_Type") X(fn_Type_Desc, "_Type_Desc")        \
    X(fnShort_Name_, "Short_Name_")                                                        \
    X(fnTable_, "Table_") X(fnField_, "Field_") X(fnCategory_, "Category_")                \
    X(fnSort_, "Sort_") X(fnNotes_, "Notes_") X(fnContext_ID_, "Context_ID_")              \
    X(fnLogin_ID_, "Login_ID_") X(fnLast_Action_, "Last_Action_") X(fnTab_No_, "Tab_No_")  \
    X(fnTab_ID_, "Tab_ID_") X(fnData_, "Data_")                                            \
    X(ix_OWNER_IDX, "_OWNER_IDX") X(ix_COWNER_IDX, "_COWNER_IDX")                          \
    X(ix_CLOSER_IDX, "_CLOSER_IDX") X(ix_PRI_IDX, "_PRI_IDX")                              \
    X(fnWork_Person_, "Work_Person_") X(fnWork_Date, "Work_Date")                          \
    X(fnWork_Time_, "Work_Time_") X(fnWork_Time_Total_, "Work_Time_Total_")

// fnUpdated_ is translated here and again by TranslateKnowledgeNames, so during a build ToSQLName
// gets its own output as input for that name.
#define VESK_REVISION_NAMES(X)                                                             \
    X(fnName_, "Name_") X(fnRevision_ID_, "Revision_ID_") X(fnUpdated_, "Updated_")        \
    X(fnInfo_, "Info_")

// Rule keys passed through the name rule.
#define VESK_RULE_KEYS(X)                                                                  \
    X(rkTableName, "TableName") X(rkFieldName, "FieldName") X(rkFlags, "Flags")            \
    X(rkMasterFld, "MasterFld") X(rkType, "Type") X(rkValue, "Value")                      \
    X(rkRequired, "Required") X(rkCalendar, "Calendar") X(rkRelation, "Relation")          \
    X(rkID, "ID") X(rkProtected, "Protected") X(rkCalendar2, "Calendar")                   \
    X(rkCharCase, "CharCase") X(rkLookupTab, "LookupTab") X(rkDefault, "Default")          \
    X(rkTab_Settings, "Tab Settings") X(rkCurrentLabel, "CurrentLabel") X(rkLabel, "Label") \
    X(rkHint, "Hint") X(rkHelp, "Help")

// Rule keys that keep their text.
#define VESK_RULE_FIXED(X)                                                                 \
    X(rkRules, "Rules") X(rkFieldType_, "FieldType_") X(rkSelector_, "Selector_")          \
    X(rkData_, "Data_")

// fnID_ belongs to this list but is shared: TranslateRelationNames and TranslateWordIndexNames
// translate it as well, so that each set-up can be called on its own.
#define VESK_TIME_NAMES(X)                                                                 \
    X(fnID_, "ID_") X(fnTime_ID_, "Time_ID_") X(fnStart_Time_, "Start_Time_")              \
    X(fnEnd_Time_, "End_Time_") X(fnTime_, "Time_") X(ixDATE_IDX, "DATE_IDX")

#define VESK_FORMDEF_NAMES(X) X(sfxDate_, "Date_") X(sfxAuthor_, "Author_")

// The relation records also use fnID_ and fnTitle_, which are defined in other lists because a
// variable may appear in only one list; a second entry would define it twice.
#define VESK_RELATION_NAMES(X)                                                             \
    X(fnRelation_, "Relation_") X(fnOther_ID_, "Other_ID_")                                \
    X(fnRelation_Name_, "Relation_Name_")

// The title, description, notes and update fields of an article are shared names from the schema
// and revision lists; TranslateKnowledgeNames handles them one by one.
#define VESK_KNOWLEDGE_NAMES(X)                                                            \
    X(fnArticle_ID_, "Article_ID_") X(fnArticle_Type_, "Article_Type_")                    \
    X(fnFile_Path_, "File_Path_") X(fnCopy_Path_, "Copy_Path_") X(fnKeyWords_, "KeyWords_") \
    X(fnPlain_Text_, "Plain_Text_") X(fnWord_Count_, "Word_Count_")                        \
    X(fnFile_Created_, "File_Created_") X(fnFile_Modified_, "File_Modified_")              \
    X(fnHit_Count_, "Hit_Count_") X(fnUseful_Query_Count_, "Useful_Query_Count_")          \
    X(fnUseful_Count_, "Useful_Count_") X(ixUPDATED_IDX_, "UPDATED_IDX_")

// BuildSchemaNames does not run the set-up for this list; TranslateWordIndexNames has to be called
// separately.
#define VESK_WORD_NAMES(X)                                                                 \
    X(fnType_, "Type_") X(fnWord_, "Word_") X(fnCount_, "Count_") X(ixWORD_IDX, "WORD_IDX")

// The variables are deliberately not const: translation, ORACLE upper-casing and reset all write
// to them through the pointers in the entry tables below.
#define VESK_DEFINE_NAME(var, text) QString var = QStringLiteral(text);
// These definitions must stay above tableListsAtLoad. Objects of one source file are initialized
// in the order of their definition, and that object copies the table names while the program
// loads.
VESK_TABLE_NAMES(VESK_DEFINE_NAME)
VESK_SCHEMA_NAMES(VESK_DEFINE_NAME)
VESK_REVISION_NAMES(VESK_DEFINE_NAME)
VESK_RULE_KEYS(VESK_DEFINE_NAME)
VESK_RULE_FIXED(VESK_DEFINE_NAME)
VESK_TIME_NAMES(VESK_DEFINE_NAME)
VESK_FORMDEF_NAMES(VESK_DEFINE_NAME)
VESK_RELATION_NAMES(VESK_DEFINE_NAME)
VESK_KNOWLEDGE_NAMES(VESK_DEFINE_NAME)
VESK_WORD_NAMES(VESK_DEFINE_NAME)
#undef VESK_DEFINE_NAME

const QString pfxText = QStringLiteral("Text");
// The prefixes are const and stand outside the X-lists, so neither translation nor reset touches
// them. A numbered field name is prefix, number and suffix, such as "Number7_".
const QString pfxNumber = QStringLiteral("Number");
const QString pfxDate = QStringLiteral("Date");
const QString pfxMarker = QStringLiteral("Marker");
const QString pfxMemo = QStringLiteral("Memo");
// Used while the program loads to build "Table1" to "Table20", so it too must be defined before
// tableListsAtLoad.
const QString pfxTable = QStringLiteral("Table");

const QString capNotes = QStringLiteral("Notes");
const QString capRelated = QStringLiteral("Related");
const QString capAttach = QStringLiteral("Attach");
const QString capRequest_Type = QStringLiteral("Request Type");
const QString capArticle_Type = QStringLiteral("Article Type");
const QString capExt_Status = QStringLiteral("Ext Status");

// These five lists are filled at load time and again by ResetSchemaNames. They hold copies of the
// table names, so a change to a tn variable has to be made here too, as UpperCaseOracleNames does.
QStringList AllTableNames;
QStringList LookupTables;
QStringList LookupListNames;
QStringList AllLookupNames;
QStringList PeopleLookupTables;

// From here on the lists stay empty until BuildSchemaNames has run, and ResetSchemaNames empties
// them again. Code that reads them earlier sees no fields rather than untranslated ones.
QStringList DefaultFormFields;
QStringList DefaultFormLayout;
QStringList UserFieldNames;
QStringList LogKeyFields;
QStringList LogComputedFields;
QStringList LogSystemFields;
QStringList LogSchemaFields;
QStringList CustomizableFields;
QStringList MemoFieldNames;
QStringList LogStampFields;
QStringList EffortPairs;
// A lower-case, semicolon-separated string, unlike PeopleFields, which is a list with a different
// set of fields.
QString PeopleFieldsText;
QStringList PeopleFields;
QStringList FlagFields;
QStringList TimeDateFields;
QStringList RecordSetIndexes;
QStringList LookupAdminTables;
QStringList OwnerStatusTarget;
QStringList TimeFields;

// The three mail settings are filled in the last step of BuildSchemaNames, after the ORACLE
// spelling has been applied.
QString MailAddressField;
QStringList MailPeopleFields;
QString MailPeopleTable;

// The database that NewDataQuery connects its queries to. Nothing in the build or the reset of the
// names sets or clears it.
QString DataDatabaseName;

namespace {

// Ties a global name to its initial text. The pointer refers to a variable with static lifetime
// and owns nothing; the text is the literal that restore writes back.
struct NameEntry {
    QString* var;
    const char* text;
};

// Expands the same X-lists a second time, so a name added to a list gets its variable, its
// translation and its reset together and the three cannot drift apart.
#define VESK_NAME_ENTRY(var, text) {&var, text},
const std::vector<NameEntry> tableNames = {VESK_TABLE_NAMES(VESK_NAME_ENTRY)};
const std::vector<NameEntry> schemaNames = {VESK_SCHEMA_NAMES(VESK_NAME_ENTRY)};
const std::vector<NameEntry> revisionNames = {VESK_REVISION_NAMES(VESK_NAME_ENTRY)};
const std::vector<NameEntry> ruleKeys = {VESK_RULE_KEYS(VESK_NAME_ENTRY)};
// No translate call uses this table; only ResetSchemaNames reads it, which is how these keys keep
// their text.
const std::vector<NameEntry> ruleFixed = {VESK_RULE_FIXED(VESK_NAME_ENTRY)};
const std::vector<NameEntry> timeNames = {VESK_TIME_NAMES(VESK_NAME_ENTRY)};
const std::vector<NameEntry> formDefNames = {VESK_FORMDEF_NAMES(VESK_NAME_ENTRY)};
const std::vector<NameEntry> relationNames = {VESK_RELATION_NAMES(VESK_NAME_ENTRY)};
const std::vector<NameEntry> knowledgeNames = {VESK_KNOWLEDGE_NAMES(VESK_NAME_ENTRY)};
const std::vector<NameEntry> wordNames = {VESK_WORD_NAMES(VESK_NAME_ENTRY)};
#undef VESK_NAME_ENTRY

// Set at the start of BuildSchemaNames and cleared at the end of ResetSchemaNames. It keeps the
// build from running twice, which would add the ORACLE index prefix a second time.
bool schemaNamesBuilt = false;

// Changes the variables themselves. Lists that were filled earlier keep the old spelling, so
// translation has to come before buildNameLists and RegisterSchema.
void translate(const std::vector<NameEntry>& names)
{
    for (const NameEntry& entry : names)
        ToSQLName(*entry.var);
}

// Overwrites the variable whatever was done to it, so translated, upper-cased and prefixed names
// all return to the literal. The literals are plain ASCII, which Latin-1 decoding leaves
// unchanged.
void restore(const std::vector<NameEntry>& names)
{
    for (const NameEntry& entry : names)
        *entry.var = QString::fromLatin1(entry.text);
}

// Counts from 1 and without leading zeros: prefix "Text", suffix "_" and count 3 give Text1_,
// Text2_ and Text3_. A count of zero or less gives an empty list.
QStringList numbered(const QString& prefix, const QString& suffix, int count)
{
    QStringList list;
    for (int i = 1; i <= count; ++i)
        list << prefix + QString::number(i) + suffix;
    return list;
}

// The table lists exist from program start; BuildSchemaNames may upper-case them.
void buildTableLists()
{
    // Holds 22 tables. LogTime, KnowBase, KnowType and KnowSrch are left out, so code that needs
    // every table must add them itself.
    AllTableNames = {tnLog,     tnRules,    tnRulesReq, tnLogAtt,  tnPeople,  tnProject,
                     tnPriority, tnLogCmt,  tnStatus,   tnExtStat, tnCompany, tnTarget,
                     tnProduct, tnLogRel,   tnReqType,  tnLogChg,  tnSysInfo, tnLogin,
                     tnContexts, tnContact, tnRevTable, tnLookups};
    // RegisterSchema gives each table in this list an inactive flag and an index that starts with
    // it. A table added here therefore also needs a primary key there, before the loop that builds
    // those indexes.
    LookupTables = {tnPriority, tnPeople,  tnProject, tnStatus,  tnExtStat,  tnCompany,
                    tnContact,  tnTarget,  tnProduct, tnReqType, tnKnowBase, tnKnowType};
    // These names have no underscore at the end, unlike the numbered fields: Table1 to Table20.
    LookupListNames = numbered(pfxTable, QString(), 20);
    AllLookupNames = LookupTables + LookupListNames;
    // Sorting without regard to case gives the 12 lookup tables and 20 numbered tables an order
    // that still holds after UpperCaseOracleNames has changed their spelling.
    AllLookupNames.sort(Qt::CaseInsensitive);
    PeopleLookupTables = {tnPeople, tnCompany, tnContact};
}

// Its only purpose is the constructor's side effect during static initialization. It must come
// after the name variables, pfxTable and the lists, all of which buildTableLists uses.
struct TableListsAtLoad {
    TableListsAtLoad() { buildTableLists(); }
} tableListsAtLoad;

// Copies the current text of the names, so it must follow all translations. The assignments
// replace old contents; lists that are appended to are assigned or cleared first.
void buildNameLists()
{
    // The order matters, because the default layout below is cut from this list in sequence.
    DefaultFormFields = {fn_STATUS,   fn_Ext_Status, fn_Ext_Ref_ID, fnCompany_,    fn_Product,
                         fn_Target,   fn_Project,    fn_Nxt_Action, fn_AUTHOR,     fn_CO_OWNER,
                         fn_OWNER,    fn_CLOSED_BY,  fn_Req_Type,   fn_Int_Ref_ID, fn_Est_Effort};
    DefaultFormLayout.clear();
    // Makes one layout row from each four fields. The 15 fields give rows of 4, 4, 4 and 3, since
    // mid stops at the end of the list; with the initial names the first row is
    // "_status;_ext_status;_ext_ref_id;company_".
    for (int start = 0; start < DefaultFormFields.size(); start += 4)
        DefaultFormLayout << DefaultFormFields.mid(start, 4).join(QChar(';')).toLower();

    // Gives 70 names: 20 text, 20 number, 10 date and 20 marker fields. RegisterSchema repeats the
    // count of 10 for the date fields, so the two must change together.
    UserFieldNames = numbered(pfxText, QStringLiteral("_"), 20) +
                     numbered(pfxNumber, QStringLiteral("_"), 20) +
                     numbered(pfxDate, QStringLiteral("_"), 10) +
                     numbered(pfxMarker, QStringLiteral("_"), 20);
    LogKeyFields = {fn_ID, fn_Title, fn_PRIORITY};
    LogComputedFields = {fn_CLOSE_DATE,    fnClosed_,         fn_UPDATED,        fn_UPDATED_BY,
                         fn_CREATE_DATE,   fn_OPEN_DATE,      fn_Discuss,        fn_Due_Date,
                         fn_Days_Overdue,  fn_Days_LEFT,      fn_OVERDUE,        fn_ROOT,
                         fn_Children,      fn_Tot_Est_Effort, fn_Tot_Act_Effort, fn_Tot_Rem_Effort,
                         fn_Rem_Effort};
    // The 3 key fields and 17 computed fields, 20 in all. CustomizableFields below has none of
    // them.
    LogSystemFields = LogKeyFields + LogComputedFields;
    // Leaves out the key fields of LogKeyFields; a caller that wants the whole record has to add
    // those.
    LogSchemaFields = DefaultFormFields + UserFieldNames + LogComputedFields;
    LogSchemaFields << fn_Email << fnContact_ << fnKnowledge_Base_;
    CustomizableFields = DefaultFormFields + UserFieldNames;
    MemoFieldNames = numbered(pfxMemo, QStringLiteral("_"), 5);
    LogStampFields = {fnClosed_,  fn_CLOSE_DATE,  fn_Flagged_By, fn_Target_Date,
                      fn_UPDATED, fn_UPDATED_BY, fn_CREATE_DATE, fn_OPEN_DATE};
    // Each entry has the form "field=other field", and the pair is listed in both directions, so a
    // lookup by either effort field finds its counterpart.
    EffortPairs = {fn_Est_Effort + QChar('=') + fn_Act_Effort,
                   fn_Act_Effort + QChar('=') + fn_Est_Effort};
    PeopleFieldsText = QStringList{fn_OWNER, fn_CO_OWNER, fn_CLOSED_BY, fn_AUTHOR, fn_PRIORITY}
                           .join(QChar(';'))
                           .toLower();
    PeopleFields = {fn_UPDATED_BY, fn_DISCUSS_BY,   fnDescription_Author_, fnResolution_Author_,
                    fn_Flagged_By, fn_Current_User, fnWork_Person_};
    // RegisterSchema registers the fields of this list as ftSmallint, so it must be complete
    // before that step. The approval field is the one member without a number.
    FlagFields = numbered(pfxMarker, QStringLiteral("_"), 20);
    FlagFields << fn_Approved;
    TimeDateFields = {fnStart_Time_, fnEnd_Time_, fnWork_Date};
    LookupAdminTables = {tnPriority, tnStatus,  tnTarget,   tnPeople,
                         tnContact,  tnCompany, tnKnowBase, tnKnowType};
    OwnerStatusTarget = {fn_OWNER, fn_STATUS, fn_Target};
    TimeFields = {fnStart_Time_, fnEnd_Time_, fnTime_};
}

// Key and index definitions take their fields as one string separated by semicolons, in order of
// significance.
QString joined(std::initializer_list<QString> names)
{
    return QStringList(names).join(QChar(';'));
}

} // namespace

// The separator goes between the names only: prefix "Text", separator ";", suffix "_" and count 3
// give "Text1_;Text2_;Text3_".
QString NumberedNames(const QString& Prefix, const QString& Separator, const QString& Suffix,
                      int Count)
{
    return numbered(Prefix, Suffix, Count).join(Separator);
}

void SetSQLRevisionFieldNames()
{
    translate(revisionNames);
}

// Leaves the keys of VESK_RULE_FIXED alone. rkCalendar and rkCalendar2 start from the same text
// and get the same translation, so they stay equal.
void TranslateRuleKeyNames()
{
    translate(ruleKeys);
}

void TranslateTimeRecordNames()
{
    translate(timeNames);
}

void TranslateFormDefNames()
{
    translate(formDefNames);
}

// Translates the two shared names first, so the relation code has all its names even when it calls
// this without BuildSchemaNames.
void TranslateRelationNames()
{
    ToSQLName(fnID_);
    ToSQLName(fnTitle_);
    translate(relationNames);
}

// Also runs the table-creation set-up, so the knowledge-base code can call this alone. In a full
// build that set-up therefore runs twice.
void TranslateKnowledgeNames()
{
    ToSQLName(fnTitle_);
    ToSQLName(fnDescription_);
    ToSQLName(fnNotes_);
    ToSQLName(fnUpdated_);
    TranslateTableCreateNames();
    translate(knowledgeNames);
}

// Covers the shared record ID as well as the word names, since the word index uses both.
void TranslateWordIndexNames()
{
    ToSQLName(fnID_);
    translate(wordNames);
}

// Records the types, keys and indexes in the registry that RegisteredFieldType reads. It needs
// translated names and a filled FlagFields. It runs before UpperCaseOracleNames, so the entries
// are made with the table and index names as they are before that step.
void RegisterSchema()
{
    TZorvTables& tables = ZorvTables();
    // Held until the function returns, so other code that takes this lock sees the registry either
    // before or after the whole registration, not halfway through it.
    TWriteLockGuard guard(tables.Lock());
    auto reg = [&](const QString& table, const QStringList& fields, TFieldType type) {
        TZorvTableDef* def = tables.GetTableDef(table);
        // Time fields get a fixed code here; for all other types the code comes from the field
        // registry.
        const int code = type == ftTime ? 8 : ZorvFields().CodeOf(type);
        for (const QString& field : fields)
            def->AddFieldDef(field, type, code);
    };
    // The key set here is read back by the last loop through GetPrimaryKey, so each lookup table
    // must pass through this first.
    auto key = [&](const QString& table, const QString& fields) {
        tables.GetTableDef(table)->SetPrimaryKey(fields);
    };

    // Log.
    reg(tnLog, FlagFields + QStringList{fnClosed_, fn_Discuss_Cmt, fn_Flag_Cmt, fn_Check_Cmt},
        ftSmallint);
    reg(tnLog, {fn_ID}, ftInteger);
    // The seven named stamps and the ten user date fields carry a time of day. The target date and
    // the next-action date are registered separately as pure dates.
    reg(tnLog,
        QStringList{fnDescription_Date_, fn_CLOSE_DATE, fn_UPDATED, fnResolution_Date_,
                    fn_CREATE_DATE, fn_OPEN_DATE, fnWork_Date} +
            numbered(pfxDate, QStringLiteral("_"), 10),
        ftDateTime);
    reg(tnLog, {fn_Target_Date, fn_Nxt_Action}, ftDate);
    reg(tnLog, {fnWork_Person_}, ftString);
    reg(tnLog, {fnWork_Time_, fnWork_Time_Total_}, ftTime);
    TZorvTableDef* log = tables.GetTableDef(tnLog);
    log->SetPrimaryKey(fn_ID);
    // The primary index has no name; RecordSetIndexes refers to it by an empty string in the same
    // way.
    log->AddIndexDef(QString(), fn_ID, ixPrimary | ixUnique);
    // Leads with the person, then the closed flag, the priority and the ID. One person's requests
    // thus lie together, split by closed state and ordered by priority, with the ID settling ties.
    // SetLogIndexDefs repeats these definitions, so change both together.
    log->AddIndexDef(ix_CLOSER_IDX, joined({fn_CLOSED_BY, fnClosed_, fn_PRIORITY, fn_ID}),
                     ixCaseInsensitive);
    log->AddIndexDef(ix_COWNER_IDX, joined({fn_CO_OWNER, fnClosed_, fn_PRIORITY, fn_ID}),
                     ixCaseInsensitive);
    log->AddIndexDef(ix_OWNER_IDX, joined({fn_OWNER, fnClosed_, fn_PRIORITY, fn_ID}),
                     ixCaseInsensitive);
    // The same order without a person, for walking through everybody's requests.
    log->AddIndexDef(ix_PRI_IDX, joined({fnClosed_, fn_PRIORITY, fn_ID}), ixCaseInsensitive);

    reg(tnLogTime, {fnTime_}, ftTime);
    for (const QString& table : LookupTables)
        reg(table, {fn_Inactive}, ftSmallint);
    // The Lookups table is not a member of LookupTables, so it gets the inactive flag on its own
    // and no active-rows index below.
    reg(tnLookups, {fn_Inactive}, ftSmallint);

    reg(tnLogAtt, {fn_ID, fn_Attach_ID, fn_Type}, ftInteger);
    key(tnLogAtt, joined({fn_ID, fn_Attach_ID}));
    reg(tnLogChg, {fn_ID, fn_Change_ID}, ftInteger);
    key(tnLogChg, joined({fn_ID, fn_Change_ID}));
    reg(tnLogCmt, {fn_ID, fn_Comment_ID}, ftInteger);
    reg(tnLogCmt, {fn_Comment_Type}, ftSmallint);
    key(tnLogCmt, joined({fn_ID, fn_Comment_ID}));
    // The relation table uses the names with a trailing underscore (fnID_), not the fn_ID of the
    // other Log tables. The two are separate variables and must not be exchanged.
    reg(tnLogRel, {fnID_, fnOther_ID_}, ftInteger);
    reg(tnLogRel, {fnRelation_}, ftSmallint);
    // The relation kind is part of the key, so the same two requests can be linked once for each
    // kind.
    key(tnLogRel, joined({fnID_, fnRelation_, fnOther_ID_}));
    reg(tnPeople, {fn_Profile_Type}, ftInteger);
    key(tnPeople, fnPerson_);
    reg(tnRules, {rkFlags}, ftInteger);
    reg(tnRules, {rkRequired, rkProtected, rkCalendar, rkFieldType_, rkCharCase}, ftSmallint);
    key(tnRules, joined({rkTableName, rkFieldName}));
    reg(tnStatus, {fn_Action}, ftSmallint);
    key(tnStatus, fn_STATUS);
    reg(tnCompany, {fnCorp_Office_}, ftSmallint);
    key(tnCompany, fnCompany_);
    reg(tnSysInfo, {fnConnected}, ftSmallint);
    reg(tnSysInfo, {fnConnects}, ftInteger);
    key(tnSysInfo, fnPerson_);
    // A contact is identified by name and company together, so the same contact name may occur
    // under several companies.
    key(tnContact, joined({fnContact_, fnCompany_}));
    key(tnContexts, fnContext_ID_);
    // The external status table uses the same key field name as the Status table; only the table
    // name tells them apart.
    key(tnExtStat, fn_STATUS);
    key(tnLogin, joined({fnNet_User_, fnPerson_}));
    key(tnLookups, joined({fnTable_, fnField_}));
    key(tnPriority, fn_PRIORITY);
    key(tnProduct, fn_Product);
    key(tnProject, fn_Project);
    key(tnReqType, fnRequest_Type_);
    key(tnTarget, fn_Target);
    key(tnRevTable, fnName_);
    key(tnKnowBase, fnArticle_ID_);
    key(tnKnowType, fnArticle_Type_);

    // The active-rows index of each lookup table, after all primary keys.
    for (const QString& table : LookupTables) {
        TZorvTableDef* def = tables.GetTableDef(table);
        // Puts the inactive flag before the primary key, so for Contact the fields are
        // "_Inactive;Contact_;Company_" in the initial spelling. Rows are thereby grouped by
        // active state, and containing the full key is what allows the index to be unique.
        def->AddIndexDef(ix_ALL_IDX, fn_Inactive + QChar(';') + def->GetPrimaryKey(),
                         ixUnique | ixCaseInsensitive);
    }
}

// Must run only once per build, as the index prefix is added each time. Upper-casing alone could
// be repeated without effect.
void UpperCaseOracleNames()
{
    if (DriverType != DriverOracle)
        return;
    // The variable tnLookups keeps its mixed case, while the copy of that name in AllTableNames is
    // upper-cased with the rest by the loop below.
    for (const NameEntry& entry : tableNames)
        if (entry.var != &tnLookups)
            *entry.var = entry.var->toUpper();
    for (QStringList* list :
         {&AllTableNames, &AllLookupNames, &LookupTables, &PeopleLookupTables, &LookupListNames})
        for (QString& name : *list)
            name = name.toUpper();
    // Puts the table name in front of the four Log indexes: "_OWNER_IDX" becomes "LOG__OWNER_IDX",
    // with two underscores because the name already starts with one. MapIndexName adds the same
    // kind of prefix to names that come from elsewhere.
    const QString prefix = tnLog.toUpper() + QChar('_');
    for (QString* index : {&ix_OWNER_IDX, &ix_COWNER_IDX, &ix_CLOSER_IDX, &ix_PRI_IDX})
        *index = prefix + *index;
}

// DriverType must be set before the first call, because the ORACLE step reads it; changing the
// driver later has no effect on the names until ResetSchemaNames and a new build.
void BuildSchemaNames()
{
    // Makes repeated calls free, so any code that needs the names can call this first.
    if (schemaNamesBuilt)
        return;
    // Set before the work starts, so a call made from within one of the steps returns at once
    // instead of starting over.
    schemaNamesBuilt = true;

    // 1. The set-ups of the other services.
    TranslateTableCreateNames();
    TranslateKnowledgeNames();
    SetSQLRevisionFieldNames();
    TranslateRuleKeyNames();
    TranslateTimeRecordNames();
    TranslateFormDefNames();
    TranslateRelationNames();
    // 2. This schema's field and index names.
    translate(schemaNames);
    // 3. The name lists.
    buildNameLists();
    // 4. The registry.
    RegisterSchema();
    // 5. ORACLE names.
    UpperCaseOracleNames();
    // 6. Default record sets: the Log indexes, then the primary index.
    RecordSetIndexes = {ix_OWNER_IDX, ix_COWNER_IDX, ix_CLOSER_IDX, ix_PRI_IDX, QString()};
    // 7. What the mail code and the time records read.
    MailAddressField = fn_Email;
    // Filled after the ORACLE step, so the table name below is the upper-case one when that driver
    // is in use.
    MailPeopleFields = PeopleFields;
    MailPeopleTable = tnPeople;
}

// Returns the names and lists to their state at program start, for example to build them again for
// another driver. The registry, DriverType and DataDatabaseName are left as they are.
void ResetSchemaNames()
{
    for (const auto* names : {&tableNames, &schemaNames, &revisionNames, &ruleKeys, &ruleFixed,
                              &timeNames, &formDefNames, &relationNames, &knowledgeNames,
                              &wordNames})
        restore(*names);
    // These two names are not in the X-lists above, so no entry table covers them and they are
    // restored by hand.
    ix_ALL_IDX = QStringLiteral("_ALL_IDX");
    fn_Inactive = QStringLiteral("_Inactive");
    // Comes after the restore loop because the lists copy the table names; in the other order they
    // would keep the ORACLE spelling.
    buildTableLists();
    // Only emptied, not refilled: their contents depend on translated names, which the next
    // BuildSchemaNames supplies. A new name list has to be added here as well as in
    // buildNameLists.
    for (QStringList* list :
         {&DefaultFormFields, &DefaultFormLayout, &UserFieldNames, &LogKeyFields,
          &LogComputedFields, &LogSystemFields, &LogSchemaFields, &CustomizableFields,
          &MemoFieldNames, &LogStampFields, &EffortPairs, &PeopleFields, &FlagFields,
          &TimeDateFields, &RecordSetIndexes, &LookupAdminTables, &OwnerStatusTarget,
          &TimeFields, &MailPeopleFields})
        list->clear();
    PeopleFieldsText.clear();
    MailAddressField.clear();
    MailPeopleTable.clear();
    // Allows the next BuildSchemaNames to do its work again.
    schemaNamesBuilt = false;
}

// ---------------------------------------------------------------------------------

void MapLegacyFieldName(QString& Name)
{
    // Translation comes first, so the legacy names are compared in their translated form, and a
    // name that is not in the table still leaves this function translated.
    ToSQLName(Name);
    static const std::pair<const char*, const char*> legacy[] = {
        {"Customer_", "Company_"},
        {"DESC_DATE_", "Description_Date_"},
        {"DESC_AUTHOR_", "Description_Author_"},
        {"Res_Update_", "Resolution_Date_"},
        {"Res_Author_", "Resolution_Author_"},
    };
    for (const auto& [from, to] : legacy) {
        // The comparison ignores case, but the result takes the spelling of the table: "customer_"
        // becomes "Company_".
        if (Name.compare(QLatin1String(from), Qt::CaseInsensitive) == 0) {
            Name = QLatin1String(to);
            // At most one replacement is made; a replaced name is not looked up again.
            return;
        }
    }
}

// For callers that must keep the original: the mapping is done on a copy.
QString MapLegacyFieldNameOf(const QString& Name)
{
    QString result = Name;
    MapLegacyFieldName(result);
    return result;
}

void MapLegacyFieldNames(QStringList& List)
{
    for (QString& name : List)
        MapLegacyFieldName(name);
}

// Maps only the part before the first separator and keeps the rest as it is. With "=" and a name
// that translation leaves unchanged, "Customer_=a=b" becomes "Company_=a=b".
void MapLegacyNameValues(QStringList& List, const QString& Separator)
{
    for (QString& entry : List) {
        // An empty separator is treated as not found, so the whole entry is mapped. Searching for
        // it would report position 0 and leave an empty name to map.
        const int at = Separator.isEmpty() ? -1 : int(entry.indexOf(Separator));
        if (at < 0) {
            MapLegacyFieldName(entry);
            continue;
        }
        entry = MapLegacyFieldNameOf(entry.left(at)) + entry.mid(at);
    }
}

void MapNameValueList(QStringList& List)
{
    MapLegacyNameValues(List, QStringLiteral("="));
}

// Converts an index name to the form the current driver uses: with the table name in front for
// ORACLE, without it otherwise. For table "Log", "_OWNER_IDX" and "Log__OWNER_IDX" are the two
// forms of one name.
void MapIndexName(const QString& TableName, QString& Name)
{
    MapLegacyFieldName(Name);
    // An empty name stands for the primary index and must stay empty, so it gets no prefix.
    if (Name.isEmpty() || TableName.isEmpty())
        return;
    if (DriverType == DriverOracle) {
        // Leaves a name alone when it has the table name anywhere in it, in any case, so mapping a
        // name twice does not add a second prefix.
        if (!Name.contains(TableName, Qt::CaseInsensitive))
            Name = TableName + QChar('_') + Name;
        return;
    }
    if (Name.startsWith(TableName, Qt::CaseInsensitive))
        Name = Name.mid(TableName.size() + 1);
}

TFieldType RegisteredFieldType(const QString& TableName, const QString& FieldName)
{
    // Answers from what RegisterSchema stored, so BuildSchemaNames has to run first.
    return ZorvTables().GetTableFieldType(TableName, ftUnknown, FieldName);
}

// ---------------------------------------------------------------------------------

void SetLogIndexDefs(TTable* Table)
{
    // Replaces whatever index definitions the table object had. The index names are read at the
    // time of the call, so after an ORACLE build they carry the table prefix.
    TIndexDefs& defs = Table->IndexDefs();
    defs.Clear();
    defs.Add(QString(), fn_ID, ixPrimary | ixUnique);
    defs.Add(ix_CLOSER_IDX, joined({fn_CLOSED_BY, fnClosed_, fn_PRIORITY, fn_ID}),
             ixCaseInsensitive);
    defs.Add(ix_COWNER_IDX, joined({fn_CO_OWNER, fnClosed_, fn_PRIORITY, fn_ID}),
             ixCaseInsensitive);
    defs.Add(ix_OWNER_IDX, joined({fn_OWNER, fnClosed_, fn_PRIORITY, fn_ID}), ixCaseInsensitive);
    defs.Add(ix_PRI_IDX, joined({fnClosed_, fn_PRIORITY, fn_ID}), ixCaseInsensitive);
}

void SetLookupIndexDefs(TTable* Table, bool TwoFieldKey)
{
    // A People table gets a key of one field even when the caller asks for two. The test looks for
    // the text anywhere in the table name, in any case.
    const bool twoFields =
        TwoFieldKey && !Table->TableName().contains(QStringLiteral("People"), Qt::CaseInsensitive);
    // The key is taken from the first field definitions, so these must already be filled in, with
    // the key fields in front.
    const QString key = FieldDefNames(Table, twoFields ? 2 : 1);
    TIndexDefs& defs = Table->IndexDefs();
    defs.Clear();
    defs.Add(QString(), key, ixPrimary | ixUnique);
    defs.Add(ix_ALL_IDX, fn_Inactive + QChar(';') + key, ixUnique | ixCaseInsensitive);
}

// Gives fewer names when the table has fewer than Count fields, and an empty string when it has
// none or Count is zero.
QString FieldDefNames(TTable* Table, int Count)
{
    QStringList names;
    const TFieldDefs& defs = Table->FieldDefs();
    for (int i = 0; i < defs.Count() && i < Count; ++i)
        names << defs[i]->Name;
    return names.join(QChar(';'));
}

// Only fills in the definitions of the table object; CreateContactTable does the creating. The
// contact and company fields come first, in key order, which is what SetLookupIndexDefs expects of
// a two-field key.
void DefineContactTable(TTable* Table)
{
    TFieldDefs& defs = Table->FieldDefs();
    defs.Clear();
    for (const QString* name : {&fnContact_, &fnCompany_, &fn_First_Name, &fn_Last_Name})
        defs.Add(*name, ftString, 40);
    defs.Add(fn_MI, ftString, 1);
    for (const QString* name : {&fnTitle_, &fnJob_Title_, &fn_Email, &fnBusiness_Phone_,
                                &fnHome_Phone_, &fnMobile_, &fnPager_, &fnFax_, &fnOther_Phone_,
                                &fnOffice_})
        defs.Add(*name, ftString, 40);
    defs.Add(fnNotes_, ftMemo, 10);
    defs.Add(fn_Inactive, ftSmallint);
    TIndexDefs& indexes = Table->IndexDefs();
    indexes.Clear();
    indexes.Add(QString(), joined({fnContact_, fnCompany_}), ixPrimary | ixUnique);
    indexes.Add(ix_ALL_IDX, joined({fn_Inactive, fnContact_, fnCompany_}), ixUnique);
}

// Both paths return true, so a failure can reach the caller only as an exception.
bool CreateContactTable(const QString& DatabaseName, const QString& SessionName)
{
    TTable table;
    table.SetSessionName(SessionName);
    table.SetDatabaseName(DatabaseName);
    table.SetTableName(tnContact);
    DefineContactTable(&table);
    // A database that is not SQL-based creates the table and its indexes directly from the
    // definitions; an SQL server goes through the statements of TTableCreate instead.
    if (!table.Database()->IsSQLBased()) {
        table.CreateTable();
        return true;
    }
    TQuery query;
    query.SetSessionName(SessionName);
    query.SetDatabaseName(DatabaseName);
    TTableCreate creator;
    // The creator only borrows the query, which is declared before it and so outlives it.
    creator.Query = &query;
    // The last argument is the fixed mixed-case name, while tnContact may be upper-case after an
    // ORACLE build.
    creator.CreateTable(&table, tnContact, false, true, QString(), QStringLiteral("Contact"));
    creator.CreateIndexes(&table, tnContact, true, QString());
    return true;
}

void FixOracleContactDefault(const QString& SessionName)
{
    if (!IsOracle())
        return;
    // The smart pointer deletes the query also when the statement raises an exception.
    std::unique_ptr<TQuery> query(NewDataQuery(SessionName));
    FixOracleContactDefault(query.get());
}

void FixOracleContactDefault(TQuery* Query)
{
    // Repeats the driver check because this overload can be called directly. A null query is
    // accepted and does nothing.
    if (DriverType != DriverOracle || !Query)
        return;
    // A PostgreSQL server spoken to in the ORACLE dialect takes the standard form.
    TDatabase* db = Query->Database();
    // The kind of server is asked for only on an open connection; without one the ORACLE form of
    // the statement is used.
    const bool postgres = db && db->Connected() && db->Kind() == TDatabaseKind::PostgreSQL;
    // ORACLE stores an empty string as NULL, which a primary key column cannot hold, and the
    // company is part of the key. With a blank as default, an insert that leaves out the company
    // still gets a valid key. Errors are ignored, so the caller is not told when the change fails.
    ExecSQLIgnoreErrors(Query, QStringLiteral("ALTER TABLE ") + tnContact
                                   + (postgres ? QStringLiteral(" ALTER COLUMN company_ SET DEFAULT ' '")
                                               : QStringLiteral(" modify (company_ default ' ')")));
}

// Returns a query that is set up but not opened and has no SQL text yet. With an Owner, the Qt
// parent deletes it; without one, the caller must. DataDatabaseName has to be set before the call.
TQuery* NewDataQuery(const QString& SessionName, QObject* Owner)
{
    auto* query = new TQuery(Owner);
    query->SetSessionName(SessionName);
    query->SetDatabaseName(DataDatabaseName);
    return query;
}
