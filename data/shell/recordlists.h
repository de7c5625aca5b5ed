// Start-up set-ups (the lookup cache with its registrations and the revisions tracker) and
// the shared routines that build the record lists of a work-request view: the five default
// record sets, field lists and labels for pickers, and the record search filter.
#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

class QObject;
class TDataSet;
class TDatabase;
class TField;
class TFilterTable;
class TIniMemo;
class TTable;
class TZorvLookupCache;
class TZorvRevisionInfo;

// Labels with their fields, for field pickers.
using TFieldLabelList = QList<QPair<QString, TField*>>;

// Creates the program's lookup cache on the database and session (owned by Owner) with its
// maps and registrations, the caches of the lookup lists, the settings of every table from
// the system INI, and then the revisions tracker; both become the program-wide objects.
TZorvLookupCache* CreateLookupCache(QObject* Owner, TDatabase* Database, const QString& SessionName,
                                    TDataSet* ListDataSet, TIniMemo* SystemIni);

// --- Record sets: 0 the user's own ("<owner label> Records"), 1 as co-owner, 2 as closer,
// 3 "All Open Records", 4 "All Records".

// Rebuilds the names and descriptions from the display labels of the owner, co-owner and
// closer fields (raises the dataset's "field not found" error when one is missing) and
// copies the names into Strings when given.
void LoadDefaultRecordSets(TDataSet* DataSet, QStringList* Strings);
QStringList DefaultRecordSetNames();
QStringList DefaultRecordSetHints();
// The record set whose index the table uses; -1 when none.
int FindRecordSetIndex(TFilterTable* FilterTable);
// Puts the table on the record set's index and range list: the user field from User to
// User (sets 0 to 2) and every priority (sets 0 to 3); set 4 turns the range off. An open
// table is opened again when the index change closed it.
void SetRecordSet(TFilterTable* FilterTable, int Number, const QString& User);

// --- Table and field tests (ignoring case).

// Log: the stamp fields; KnowBase: KnowBaseSystemFields (filled by the knowledge-base
// set-up); other tables: false.
extern QStringList KnowBaseSystemFields;
bool IsSystemField(const QString& TableName, const QString& FieldName);

// --- Field lists.

// Shows the fields named in Columns in that order (FirstField first); an empty Columns takes
// Defaults, and without either every plain field is shown and listed. A list of fewer than
// two names ends as Defaults, also when an error passes through.
void ApplyFieldNameList(QStringList& Columns, const QStringList& Defaults, TDataSet* DataSet,
                        const QString& FirstField);
// Tag 0x8000 and hidden: left out of every field picker.
void MarkFieldHidden(TDataSet* DataSet, const QString& FieldName);
// The labels of the fields IsLabelField accepts. LayoutFields: the active fields of the
// layout in use (null: no layout restricts the customizable fields). Raises "Null List
// Passed to LoadFieldLabels" without a list.
void LoadFieldLabels(TDataSet* DataSet, const QStringList* LayoutFields, TFieldLabelList* Strings, int MaxSize);
bool IsLabelField(TDataSet* DataSet, TField* Field, const QStringList* LayoutFields, int MaxSize);
// The labels (sorted) of the measure fields the dataset has; the work-time fields only
// when some layout shows the time page.
void LoadMeasureFieldLabels(TDataSet* DataSet, TFieldLabelList& Strings);
// Null Yes/No fields and null required decimal fields of the record become 0.
void ZeroNullNumericFields(TDataSet* DataSet);
// The field := its value + Delta, not below 0.
void AddToIntegerField(TTable* Table, const QString& FieldName, int Delta);
// The active people names of the lookup cache; empty when it does not know People.
void LoadPeopleNames(QStringList& List);

// Fills TargetTable's filter list for the record search (Mode 0 all fields, 1 all but
// memos, 2 the title; MatchKind 0 one list item, 1 one item per word, 2 a first-value
// item; Days >= 1 restricts to records updated in the last Days days).
void ApplySearchFilter(TFilterTable* SourceTable, TFilterTable* TargetTable, const QString& Text, bool ByID,
                       int Mode, int Days, int MatchKind);

// True unless the rules revision is up to date and the cached ids equal the info's stamp.
bool IsRevisionStale(const TZorvRevisionInfo* RevisionInfo);
