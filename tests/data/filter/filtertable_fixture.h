// Shared fixture of the filtered table tests and their helper program: a new server
// directory, and a small "Items" table of every key kind in the same database.
#pragma once

#include "data/filter/filterlist.h"
#include "data/filter/filtertable.h"
#include "data/schema/newserverdir.h"
#include "data/schema/schemanames.h"
#include "platform/db/database.h"
#include "platform/db/field.h"
#include "platform/db/query.h"
#include "platform/db/table.h"

#include <QString>
#include <QVariantList>
#include <algorithm>
#include <utility>
#include <vector>

namespace filtertabletest {

// Creates the Items table (ID_ integer key, Name_ text with an index, Amount_ float,
// Flag_ flag, Num_ integer, Day_ date) in the database DatabaseName.
inline void CreateItemsTable(const QString& DatabaseName)
{
    TTable t;
    t.SetDatabaseName(DatabaseName);
    t.SetTableName(QStringLiteral("Items"));
    t.FieldDefs().Add(QStringLiteral("ID_"), ftInteger, 0, true);
    t.FieldDefs().Add(QStringLiteral("Name_"), ftString, 20);
    t.FieldDefs().Add(QStringLiteral("Amount_"), ftFloat);
    t.FieldDefs().Add(QStringLiteral("Flag_"), ftSmallint);
    t.FieldDefs().Add(QStringLiteral("Num_"), ftInteger);
    t.FieldDefs().Add(QStringLiteral("Day_"), ftDate);
    t.IndexDefs().Add(QString(), QStringLiteral("ID_"), ixPrimary | ixUnique);
    t.IndexDefs().Add(QStringLiteral("NAME_IDX"), QStringLiteral("Name_"), 0);
    t.CreateTable();
}

// Inserts one Items row through the database of a table on DatabaseName.
inline void InsertItem(TDatabase* Db, int ID, const QString& Name, double Amount, int Flag, int Num)
{
    Db->Execute(QStringLiteral("INSERT INTO Items (ID_, Name_, Amount_, Flag_, Num_) VALUES (?, ?, ?, ?, ?)"),
                {ID, Name, Amount, Flag, Num});
}

// The IDs of View's filter and sorts the way the scan through fields lists them: every row
// of Select (a query on View's database), the record test on its fields, ordered by the
// key of its fields.
// A query whose fields follow the kinds the schema registry holds for Table.
class RegistryQuery : public TQuery
{
public:
    QString Table;
    QString SourceTableName() const override { return Table; }
};

inline std::vector<qint64> ReferenceOrder(TFilterTable& View, const QString& Select, const QString& RegistryTable = QString())
{
    RegistryQuery q;
    q.Table = RegistryTable;
    q.SetDatabaseName(View.DatabaseName());
    q.SetSQLText(Select);
    q.Open();
    View.Filters->BindDataSet(&q);
    std::vector<std::pair<QByteArray, qint64>> rows;
    for (q.First(); !q.Eof(); q.Next()) {
        if (View.Filters->HasFilters() && !View.Filters->MatchesRecord())
            continue;
        rows.push_back({View.BuildRecordKey(&q), q.FieldByName(QStringLiteral("ID_"))->AsLargeInt()});
    }
    View.Filters->BindDataSet(&View);
    std::sort(rows.begin(), rows.end());
    std::vector<qint64> ids;
    for (const auto& r : rows)
        ids.push_back(r.second);
    return ids;
}

} // namespace filtertabletest
