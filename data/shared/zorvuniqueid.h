// Next-ID generator for new records of tables whose integer (or integer-as-text) key the
// program chooses itself.
#pragma once

#include "platform/db/dbtypes.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <memory>

class TDataSet;
class TField;
class TParam;
class TQuery;

// Hooks into a dataset and, just before a row is inserted, computes the next ID: the
// highest existing ID plus one (or, with NegativeID, the lowest minus one), optionally
// counted within a master value (MasterFieldName, e.g. the note numbers of one request).
// The ID goes into the new row right after the insert starts.
//
// Two desktops may pick the same ID. When posting the new row fails with a key
// violation on a key that holds the ID field, the component reads the current end of the
// IDs again, goes on from there (at least one step past the ID tried) and has the
// dataset post again; after MaxKeyRetries such retries in a row it raises an error that
// says no number could be found. Key violations on other keys (another unique index), or of a row
// that is edited rather than inserted, are never retried: they go to OnPostError, or are
// raised.
//
// Setting Dataset gives the events of a dataset served before back (cleared) and takes
// over the dataset's OnPostError, AfterOpen, BeforeInsert and
// AfterInsert events; the owner puts its own handlers into the members of the same name
// here, which run after the component's work. Set IDFieldName, IndexFieldNames,
// MasterFieldName and MasterTable after Dataset.
//
// On an SQL database (IsSQL) the ID comes from "Select MAX(<id>) from <table>" (MIN with
// NegativeID), with " Where <master> = :<value>" for a master; the master value is bound,
// never pasted into the text. On a local database the same statement serves a table
// without a master whose ID field is a number; otherwise the table is put in
// IndexFieldNames order (restricted to the master value) and the last row (first with
// NegativeID) gives the ID. A TFilterQuery is served through its parameter named IDFieldName, on the table
// of its filter table.
class TZorvUniqueID : public QObject
{
public:
    explicit TZorvUniqueID(QObject* Owner = nullptr);
    // Gives the dataset's four events back (cleared) when the dataset still exists.
    ~TZorvUniqueID() override;

    TDataSet* Dataset() const { return m_dataset; }
    // Stores the dataset and takes over its events; creates the query on first use.
    void SetDataset(TDataSet* Value);
    bool NegativeID() const { return m_step < 0; }
    // True: IDs count downwards (MIN, step -1); false: upwards (MAX, step +1).
    void SetNegativeID(bool Value);

    // The ID computed for the row being inserted.
    int NextID = 0;
    // Name of the ID field (and of the ID parameter of a TFilterQuery).
    QString IDFieldName;
    // Local databases: the index order whose last row holds the highest ID (the master
    // field first when one is used).
    QString IndexFieldNames;
    // Field of the served table that holds the master value; empty for none.
    QString MasterFieldName;
    // The master dataset; its first field holds the master value. Not owned.
    TDataSet* MasterTable = nullptr;
    // Format with one integer placeholder ("%d", "N%5.5d") for IDs in string fields;
    // empty: plain decimal.
    QString IDFormat;
    // Bound of the key-violation retries of one post.
    int MaxKeyRetries = 1000;

    // The owner's own handlers, run after the component's work.
    TDataSetNotifyEvent BeforeInsert, AfterOpen, AfterInsert;
    // The owner's handler of post errors the component does not resolve.
    TDataSetErrorEvent OnPostError;

    // Dataset event handlers (public so that owners may chain them by hand).
    // Looks up the ID parameter (TFilterQuery) or the ID field (must exist); then AfterOpen.
    void DoAfterOpen(TDataSet* DataSet);
    // Computes NextID (see the class comment); then BeforeInsert. Errors of the MAX/MIN
    // statement or of the table scan propagate (the row is not inserted). With a master
    // whose value is empty, NextID is one step and nothing else happens.
    void DoBeforeInsert(TDataSet* DataSet);
    // Stores NextID into the new row's ID field (a TFilterQuery only looks its parameter
    // up again); then AfterInsert.
    void DoAfterInsert(TDataSet* DataSet);
    // Key violation of the ID's key while inserting: ID := the current end of the IDs
    // (never less than current ID + step), retry; past MaxKeyRetries, an error in words.
    // Anything else: OnPostError when set, else the error is raised.
    void DoPostError(TDataSet* DataSet, EDatabaseError& E, TDataAction& Action);

    // The integer value of an ID field or parameter; a text that is no integer gives 0.
    static int IDValueOf(const TField* Field);
    static int IDValueOfParam(const TParam* Param);
    // Stores an ID: the integer into a non-string target, else IDFormat formatted with the
    // value (decimal without a format). A read-only field is made writable for the
    // assignment and read-only again afterwards, also when the assignment raises.
    void SetIDValue(TField* Field, int Value) const;
    void SetIDParam(TParam* Param, int Value) const;

    // True when a key-violation error names a key that holds the field IDField: the
    // violated key's columns as the dataset layer reports them (see ViolatedKeyColumns;
    // a key known only by name is looked up in the indexes of TableName in the dataset's
    // database). False when the key is unknown.
    static bool ViolatesKeyOf(const EDatabaseError& E, const QString& IDField, TDataSet* DataSet,
                              const QString& TableName);

private:
    // The highest ID (lowest with NegativeID) now in the table, within the master value
    // when one is used; 0 for none.
    int ReadEndID(TDataSet* DataSet);
    TParam* FindIDParam(TDataSet* DataSet) const;
    QString TableNameOf(TDataSet* DataSet) const;

    QPointer<TDataSet> m_dataset;
    int m_step = 1;
    int m_retries = 0;
    TField* m_idField = nullptr;
    TParam* m_idParam = nullptr;
    std::unique_ptr<TQuery> m_query;
};
