// TFilterQuery: the query twin of a TFilterTable. It is the scan query of a view on an SQL
// server, the browse query that shows one page of a view, and, for reports and templates
// that walk a sorted or filtered view in its order, a walker over the IDs of that view
// that opens one record at a time.
//
// A walk: set UseIDList, have the filter table fill the page (OpenBrowseQuery with the
// whole view), then First / Next / Eof, also through a TDataSet pointer; each step reopens
// the query on one ID with the one-record statement (built once, reopened with a new
// parameter).
#pragma once

#include "data/filter/filterlist.h"
#include "platform/db/query.h"

#include <QList>

class TFilterTable;

class TFilterQuery : public TQuery, public TFilterDataSetInfo
{
public:
    explicit TFilterQuery(QObject* owner = nullptr);
    ~TFilterQuery() override;
    QString ClassName() const override { return QStringLiteral("TFilterQuery"); }

    // The table whose view this query serves; not owned.
    TFilterTable* FilterTable = nullptr;
    // The IDs of the page or view to walk, in view order.
    QList<int> IDList;
    // Set by the caller that wants the query to walk IDList.
    bool UseIDList = false;
    // Set by OpenBrowseQuery when it filled IDList from the view's ID list.
    bool IDListReady = false;
    // Position in IDList while walking.
    int IDPosition = 0;
    // The statement BuildSelect last produced.
    QString RecordSQL;

    // True when the query walks IDList (UseIDList and IDListReady).
    bool UsesIDList() const { return UseIDList && IDListReady; }

    // Closes, frees fields and definitions, and sets the one-record statement: the
    // visible simple fields of the filter table (and the source fields its services add) where the
    // first field equals the parameter :ID.
    void BuildSelect();
    // Opens the record of IDText (an integer) with the one-record statement.
    void OpenID(const QString& IDText);

    // Walking: the first / next record of IDList; else the query's own navigation. First
    // on an empty IDList leaves the query closed and Eof true.
    void First() override;
    void Next() override;
    bool Eof() override;

    // What the filter model asks of the bound dataset.
    bool IsFilterTableDataSet() const override { return false; }
    QString FilterTableName() const override;
    QString SourceTableName() const override { return FilterTableName(); }
    TFilterList* BypassRangeFilters() override { return nullptr; }
    bool KeepsOrigValues() const override { return false; }
    QString OrigValue(const QString&) const override { return QString(); }

private:
    void RecordBeforeOpen(TDataSet* DataSet);
};
