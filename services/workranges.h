// The index ranges of work-request lists: a list ordered by the owner, co-owner or closer
// index shows the current user's open requests, one ordered by priority the open ones, any
// other all; the range stands both on the table (local tables, or forced) and as range
// filters. A saved view stores its user range without the login, which the next open puts
// back.
#pragma once

#include <QString>
#include <QStringList>

class TFilterTable;

// The kind of index a work-request table is ordered by: 0 owner, 1 co-owner, 2 closer,
// 3 priority, 4 any other.
int GetWorkIndexKind(TFilterTable* Table);
// Index fields of an SQL table from its registered index (SQL servers only).
void SetIndexFieldsForSQL(TFilterTable* Table);
// The index range of the dataset services: Login's open requests for the owner, co-owner and closer indexes, the open ones
// for the priority index.
void SetWorkIndexRange(TFilterTable* Table, const QString& Login);
// The view range hooks: on open the range list of the user indexes becomes the current
// login's requests ("field=login=login" and "_PRIORITY=="), of the priority index
// "_PRIORITY==", of any other index empty; on save the user field's line is stored
// without the login ("field==").
void ViewRangeOnOpen(TFilterTable* Table, QStringList& RangeList);
void ViewRangeOnSave(TFilterTable* Table, QStringList& RangeList);
