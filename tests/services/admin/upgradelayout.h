// The layout of a server directory as the upgrade tests compare it: every table's columns
// (name:kind:size, sorted), table by table. Column order is left out: an upgraded table has
// the added fields behind the ones they follow, which may differ from a new table's order
// where a later level put a field in between. The knowledge base's word index is left out
// too: it is made when the knowledge base first indexes.
#pragma once

#include "data/schema/schemanames.h"
#include "platform/db/field.h"
#include "platform/db/session.h"
#include "platform/db/table.h"

#include <QStringList>

inline QStringList UpgradeLayout(const QString& Dir)
{
    QStringList names, out;
    Session().GetTableNames(Dir, QString(), false, false, names);
    names.sort(Qt::CaseInsensitive);
    for (const QString& name : names) {
        if (name.compare(tnKnowSrch, Qt::CaseInsensitive) == 0)
            continue;
        TTable t;
        t.SetDatabaseName(Dir);
        t.SetTableName(name);
        t.FieldDefs().Update();
        QStringList columns;
        for (int i = 0; i < t.FieldDefs().Count(); ++i) {
            const TFieldDef* d = t.FieldDefs()[i];
            columns << QStringLiteral("%1:%2:%3").arg(d->Name).arg(int(d->DataType)).arg(d->Size);
        }
        columns.sort(Qt::CaseInsensitive);
        out << name.toUpper() + QStringLiteral(" ") + columns.join(QLatin1Char(','));
    }
    return out;
}
