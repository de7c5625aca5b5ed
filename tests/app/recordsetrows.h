// Requests of three people, open and closed, for the record-set roads, with the requests
// each record set lists for a login and the IDs a view and a grid show.
#pragma once

#include "controls/grid/filterdbgrid.h"
#include "data/filter/filtertable.h"
#include "data/schema/schemanames.h"
#include "platform/db/database.h"
#include "platform/db/datasource.h"

#include <QList>
#include <QString>
#include <QVariant>
#include <algorithm>

namespace vesktest {

struct Request
{
    int id;
    const char* owner;
    const char* coOwner;
    const char* closedBy;
    bool closed;
    const char* priority;
};

// Requests of ADMIN, USER1 and USER2; a closer is named on open requests too (the one who
// is to close it). Priority "ZZ" sorts after every letter, one priority is empty.
inline const Request requests[] = {
    {1, "ADMIN", "", "", false, "1"},     {2, "ADMIN", "", "ADMIN", true, "2"},
    {3, "USER1", "ADMIN", "", false, "1"}, {4, "USER1", "ADMIN", "USER1", true, "3"},
    {5, "USER1", "", "ADMIN", false, "2"}, {6, "USER2", "", "ADMIN", true, "1"},
    {7, "USER2", "USER1", "", false, "3"}, {8, "USER2", "", "USER2", true, "2"},
    {9, "ADMIN", "USER2", "", false, ""},  {10, "ADMIN", "", "", false, "ZZ"},
    {11, "USER1", "", "", false, "1"},     {12, "ADMIN", "", "", true, "1"},
};

// The requests of each record set for a login, in ID order.
inline QList<int> Expected(int Set, const QString& Login)
{
    QList<int> ids;
    for (const Request& r : requests) {
        const QString user = Set == 0 ? r.owner : Set == 1 ? r.coOwner : Set == 2 ? r.closedBy : QString();
        const bool in = Set == 4 || (Set == 3 && !r.closed) || (Set < 3 && !r.closed && user == Login);
        if (in)
            ids << r.id;
    }
    return ids;
}

inline QList<int> Sorted(QList<int> ids)
{
    std::sort(ids.begin(), ids.end());
    return ids;
}

// The IDs of a view, as the table lists them.
inline QList<int> ViewIDs(TFilterTable* Table)
{
    QVariantList ids;
    Table->GetViewIDs(ids);
    QList<int> out;
    for (int i = 0; i < Table->RecNum() && i < ids.size(); ++i)
        out << ids[i].toInt();
    return Sorted(out);
}

// The IDs in the first column of the grid's filled rows, as the user sees them.
inline QList<int> GridIDs(TFilterDBGrid* Grid)
{
    QList<int> out;
    for (int row = 0; row < Grid->FilledRows(); ++row)
        out << Grid->GetCellText(0, row).trimmed().toInt();
    return Sorted(out);
}

// Writes the requests into the database's Log table.
inline void AddRecordSetRequests(TDatabase* Db)
{
    auto value = [](const char* Text) { return *Text ? QVariant(QString::fromLatin1(Text)) : QVariant(); };
    Db->StartTransaction();
    for (const Request& r : requests)
        Db->Execute(QStringLiteral("INSERT INTO %1 (%2, %3, %4, %5, %6, %7, %8, %9) VALUES (?, ?, ?, ?, ?, ?, ?, ?)")
                        .arg(tnLog, fn_ID, fn_Title, fn_STATUS, fn_OWNER, fn_CO_OWNER, fn_CLOSED_BY, fnClosed_, fn_PRIORITY),
                    {r.id, QStringLiteral("Request %1").arg(r.id), QString::fromLatin1(r.closed ? "Closed" : "Open"),
                     value(r.owner), value(r.coOwner), value(r.closedBy), r.closed ? 1 : 0, value(r.priority)});
    Db->Commit();
}

} // namespace vesktest
