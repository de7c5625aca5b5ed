// Names of the shared database: tables, fields, indexes and the name lists built from
// them, and their registration in the schema registry.
//
// Code never spells a column name inline; it reads these variables. Their initial
// values are the internal names; BuildSchemaNames (run once at start-up, before any
// table is opened) turns every field and index name into its column form by the SQL
// name rule (ToSQLName), on local and SQL databases alike, so "_ID" reads "ID_"
// afterwards. Table names, captions and family prefixes keep their text (on ORACLE the
// table names are upper-cased).
//
// Naming of the variables: "tn" + table name; "fn" + the field name's initial text
// (blanks made "_"); "ix" + the index name's initial text; "cap" for captions; "pfx"
// for family prefixes; "rk" for the keys of the rules table. So fn_ID is "_ID" before
// and "ID_" after the name rule, and fnID_ is the relation table's own "ID_".
#pragma once

#include "data/schema/tablecreate.h"

#include <QString>
#include <QStringList>
#include <functional>

class QObject;
class TQuery;
class TTable;

// ---------------------------------------------------------------------------------
// Tables.
extern QString tnLog, tnRules, tnRulesReq, tnLogAtt, tnPeople, tnProject, tnPriority,
    tnLogCmt, tnStatus, tnExtStat, tnCompany, tnTarget, tnProduct, tnLogRel, tnReqType,
    tnLogChg, tnSysInfo, tnLogin, tnContexts, tnContact, tnRevTable, tnLookups;
// Tables of other services: time records, knowledge base and its word index.
extern QString tnLogTime, tnKnowBase, tnKnowType, tnKnowSrch;

// ---------------------------------------------------------------------------------
// Field names of the work-request schema.

// People and contacts.
extern QString fn_First_Name, fn_Last_Name, fn_MI, fn_Net_Login, fn_Full_Name,
    fn_Default_Project, fn_Project, fn_Perm, fnWww_, fnCorp_Office_, fnContact_, fnTitle_,
    fnJob_Title_, fnBusiness_Phone_, fnHome_Phone_, fnMobile_, fnPager_, fnFax_,
    fnOther_Phone_, fnDepartment_, fnOffice_, fnCompany_;

// Requests and people.
extern QString fn_ID, fn_Title, fn_PRIORITY, fnResolution_, fnResolution_Author_,
    fnResolution_Date_, fnRes_Author_, fnRes_Update_, fnDescription_,
    fnDescription_Author_, fnDescription_Date_, fnDESC_AUTHOR_, fnDESC_DATE_, fn_Discuss,
    fn_Discuss_Cmt, fn_Nxt_Action, fn_Due_Date, fn_UPDATED, fn_UPDATED_BY, fn_DISCUSS_BY,
    fn_CLOSE_DATE, fnClosed_, fn_CLOSED_BY, fn_OPEN_DATE, fn_CREATE_DATE, fn_Days_Open,
    fn_Days_Overdue, fn_Days_LEFT, fn_OVERDUE, fn_ROOT, fn_Children, fn_Tot_Est_Effort,
    fn_Tot_Act_Effort, fn_Tot_Rem_Effort, fn_Rem_Effort, fn_Password, fn_Close, fn_Action,
    fn_OWNER, fn_CO_OWNER, fn_AUTHOR, fn_Approved, fn_Approve_By, fn_STATUS, fn_Int_Ref_ID,
    fn_Ext_Ref_ID, fn_Ext_Status, fn_Est_Effort, fn_Act_Effort, fn_Target, fn_Target_Date,
    fn_Email, fnKnowledge_Base_, fn_Profile, fn_Profile_Info, fn_Profile_Type,
    fn_User_Type, fn_Tab_Settings, fn_Settings, fn_Current_User, fnCustomer_, fn_Product,
    fn_Req_Type, fnRequest_Type_, fn_Flag_Names;

// Field families of Log: prefix + number + "_" ("Text1_" ... ); the user lookup lists
// are "Table" + number without suffix.
extern const QString pfxText, pfxNumber, pfxDate, pfxMarker, pfxMemo, pfxTable;

// Page and lookup captions.
extern const QString capNotes, capRelated, capAttach, capRequest_Type, capArticle_Type,
    capExt_Status;

// Notes.
extern QString fn_Comment, fn_Comment_Type, fnNote, fn_Comment_Date, fn_Comments,
    fn_Comment_ID, fn_Updated_By, fn_Recipients, fn_Note_ID, fn_Flag, fn_Flag_Cmt,
    fn_Flagged_By, fn_Check_Cmt;

// Logins and connections.
extern QString fnNet_User_, fnPerson_, fnConnected, fnConnects, fnConn_Time, fnConn_last,
    fnElapsed, fnUpdate;

// Change history.
extern QString fn_Change_Info, fn_Change_ID, fn_Delivery_Date, fn_Object;

// Attachments (with fn_ID and fn_Updated_By above).
extern QString fn_Attach_ID, fn_Attach_Date, fn_Name, fnLong_Name_, fn_Type, fn_Type_Desc,
    fnShort_Name_;

// Contexts and lookup lists (with fnDescription_ above).
extern QString fnTable_, fnField_, fnCategory_, fnSort_, fnNotes_, fnContext_ID_,
    fnLogin_ID_, fnLast_Action_, fnTab_No_, fnTab_ID_, fnData_;

// Index names of Log (on ORACLE prefixed with the table name and "_").
extern QString ix_OWNER_IDX, ix_COWNER_IDX, ix_CLOSER_IDX, ix_PRI_IDX;

// Calculated work-time fields of work-request lists and time rows.
extern QString fnWork_Person_, fnWork_Date, fnWork_Time_, fnWork_Time_Total_;

// ---------------------------------------------------------------------------------
// Names of other services, set up by BuildSchemaNames through their own set-ups.

// Revisions table: settings name, revision id, store time, INI text.
extern QString fnName_, fnRevision_ID_, fnUpdated_, fnInfo_;
// Applies the name rule to the four revisions table names.
void SetSQLRevisionFieldNames();

// Keys of the rules table. rkRules is the table name (not passed through the rule);
// rkFieldType_, rkSelector_ and rkData_ keep their text; the others take their
// column form ("Default" -> "Default_Value_", "Tab Settings" -> "Tab_Settings_").
extern QString rkRules, rkTableName, rkFieldName, rkFlags, rkMasterFld, rkType, rkValue,
    rkRequired, rkCalendar, rkRelation, rkID, rkProtected, rkCalendar2, rkCharCase,
    rkFieldType_, rkLookupTab, rkSelector_, rkDefault, rkTab_Settings, rkCurrentLabel,
    rkLabel, rkHint, rkHelp, rkData_;
void TranslateRuleKeyNames();

// Time records (with fnPerson_, fnDescription_ and fnUpdated_): request, record number,
// start and end, the calculated worked time; the index by start time.
extern QString fnID_, fnTime_ID_, fnStart_Time_, fnEnd_Time_, fnTime_, ixDATE_IDX;
void TranslateTimeRecordNames();

// Form definitions: the suffixes of a memo field's companion fields ("Date_",
// "Author_").
extern QString sfxDate_, sfxAuthor_;
void TranslateFormDefNames();

// Relations (with fnID_ and fnTitle_): the role of the other request, the other
// request, and the calculated role name.
extern QString fnRelation_, fnOther_ID_, fnRelation_Name_;
void TranslateRelationNames();

// Knowledge base (with fnTitle_, fnUpdated_, fn_Inactive and ix_ALL_IDX).
extern QString fnArticle_ID_, fnArticle_Type_, fnFile_Path_, fnCopy_Path_, fnKeyWords_,
    fnPlain_Text_, fnWord_Count_, fnFile_Created_, fnFile_Modified_, fnHit_Count_,
    fnUseful_Query_Count_, fnUseful_Count_, ixUPDATED_IDX_;
void TranslateKnowledgeNames();

// Word index of the knowledge base (with fnID_): word type, word, occurrences, and the
// index by word. Set up by the start-up on its own, after BuildSchemaNames.
extern QString fnType_, fnWord_, fnCount_, ixWORD_IDX;
void TranslateWordIndexNames();

// ---------------------------------------------------------------------------------
// Name lists. Made when the program loads (before BuildSchemaNames): the table lists.
// Built by BuildSchemaNames: the others, all names in column form, one per entry.

// Log, Rules, RulesReq, LogAtt, People, Project, Priority, LogCmt, Status, ExtStat,
// Company, Target, Product, LogRel, ReqType, LogChg, SysInfo, Login, Contexts, Contact,
// RevTable, Lookups (22 names).
extern QStringList AllTableNames;
// Priority, People, Project, Status, ExtStat, Company, Contact, Target, Product, ReqType,
// KnowBase, KnowType.
extern QStringList LookupTables;
// "Table1" ... "Table20".
extern QStringList LookupListNames;
// LookupTables and LookupListNames, sorted.
extern QStringList AllLookupNames;
// People, Company, Contact.
extern QStringList PeopleLookupTables;

extern QStringList DefaultFormFields;  // standard fields of the request form (15)
extern QStringList DefaultFormLayout;  // the same lower-cased: four column lines, ";" between
extern QStringList UserFieldNames;     // Text, Number, Date and Marker families (70)
extern QStringList LogKeyFields;       // _ID, _Title, _PRIORITY
extern QStringList LogComputedFields;  // fields the program computes or stamps
extern QStringList LogSystemFields;    // LogKeyFields then LogComputedFields
extern QStringList LogSchemaFields;
extern QStringList CustomizableFields; // DefaultFormFields then UserFieldNames
extern QStringList MemoFieldNames;     // Memo1_ ... Memo5_
extern QStringList LogStampFields;
extern QStringList EffortPairs;        // "est=act", "act=est"
extern QString PeopleFieldsText;       // owner, co-owner, closer, author, priority; ";"
extern QStringList PeopleFields;       // fields holding a person
extern QStringList FlagFields;         // Marker1_ ... Marker20_, _Approved
extern QStringList TimeDateFields;     // Start_Time_, End_Time_, Work_Date
extern QStringList RecordSetIndexes;   // the four Log indexes, then "" (primary)
extern QStringList LookupAdminTables;
extern QStringList OwnerStatusTarget;
extern QStringList TimeFields;         // Start_Time_, End_Time_, Time_

// What the mail code reads: the mail-address field, the people fields and table.
extern QString MailAddressField;
extern QStringList MailPeopleFields;
extern QString MailPeopleTable;

// ---------------------------------------------------------------------------------
// Start-up.

// Prefix + i + Suffix for i from 1 to Count, joined by Separator.
QString NumberedNames(const QString& Prefix, const QString& Separator,
                      const QString& Suffix, int Count);

// The start-up step: runs the name set-ups of the other services, puts every field
// and index name into its column form, builds the name lists, registers the schema,
// upper-cases the table names on ORACLE and prefixes the Log index names there.
// Runs once, after the driver settings are read (a second call does nothing).
void BuildSchemaNames();
// Enters field kinds, primary keys and indexes into the registry (by BuildSchemaNames).
void RegisterSchema();
// ORACLE only: upper-cases the table names and lists, prefixes the Log index names.
void UpperCaseOracleNames();
// Puts every name back to its initial value and forgets that BuildSchemaNames ran.
// For tests that build the names under another dialect; the registry is left alone.
void ResetSchemaNames();

// ---------------------------------------------------------------------------------
// Name mapping of stored views and layouts.

// The name rule, then "Customer_" -> "Company_", "DESC_DATE_" -> "Description_Date_",
// "DESC_AUTHOR_" -> "Description_Author_", "Res_Update_" -> "Resolution_Date_",
// "Res_Author_" -> "Resolution_Author_" (compared ignoring case).
void MapLegacyFieldName(QString& Name);
QString MapLegacyFieldNameOf(const QString& Name);
// MapLegacyFieldName on every entry.
void MapLegacyFieldNames(QStringList& List);
// Maps the part before the first Separator of every entry (the whole entry when there is
// none) and keeps the rest.
void MapLegacyNameValues(QStringList& List, const QString& Separator);
// MapLegacyNameValues with "=".
void MapNameValueList(QStringList& List);
// Maps a stored index name of the filtered table's table TableName: MapLegacyFieldName,
// then on ORACLE a non-empty name not containing the table name gets TableName + "_" in
// front; elsewhere a leading table name plus one character is removed.
void MapIndexName(const QString& TableName, QString& Name);

// The registered kind of a field of a table, ftUnknown when not registered.
TFieldType RegisteredFieldType(const QString& TableName, const QString& FieldName);

// ---------------------------------------------------------------------------------
// Index definitions and tables.

// Replaces Table's index definitions by those of Log: primary unique on _ID, then
// _CLOSER_IDX, _COWNER_IDX, _OWNER_IDX, _PRI_IDX (case-insensitive).
void SetLogIndexDefs(TTable* Table);
// Replaces a lookup table's index definitions: primary unique on its first field
// definition (first two with TwoFieldKey, but one for a table whose name contains
// "People"), then _ALL_IDX (unique, case-insensitive) on _Inactive and that key.
void SetLookupIndexDefs(TTable* Table, bool TwoFieldKey);
// The names of Table's first Count field definitions joined with ";".
QString FieldDefNames(TTable* Table, int Count);
// Gives Table the field definitions of the Contact table (and its indexes).
void DefineContactTable(TTable* Table);
// Creates the Contact table on the database: on an SQL database with TTableCreate
// (primary key inside, default key name, registry name Contact, then the other
// indexes), locally through the dataset layer. Returns true; errors propagate.
bool CreateContactTable(const QString& DatabaseName, const QString& SessionName);
// ORACLE only: "ALTER TABLE Contact modify (company_ default ' ')", errors ignored.
void FixOracleContactDefault(const QString& SessionName);
// A new query on the session and the program's data database (DataDatabaseName).
TQuery* NewDataQuery(const QString& SessionName, QObject* Owner = nullptr);

// The name of the program's database object for the shared tables, set by the start-up.
extern QString DataDatabaseName;
