// The cascade delete of a request: its notes, attachments, relations, time records and
// change rows go with it, and one "Deleted" change row records the delete for the change
// poll of the other desktops, all in one transaction: on any error nothing of the request is
// gone. The confirmation text counts what goes.
#pragma once

#include <QList>
#include <QString>

class TDatabase;
class TPreparedQueries;
class TZorvRelated;

// The confirmation text that counts the notes, attachments, relations and time records of
// request ID on Database.
QString WorkRequestDeletePrompt(TDatabase* Database, int ID, const QString& Description);
// Deletes request ID on Database (opened when closed) in a transaction of its own, or in
// the caller's; the "Deleted" change row is written in Login's name. The relations go
// through Related, the change IDs are read through Queries.
void CascadeDeleteWorkRequest(TDatabase* Database, TPreparedQueries& Queries, TZorvRelated* Related, int ID,
                              const QString& Login);
// Deletes the requests IDs as one: every request's record lock is taken first, so a request
// another desktop is editing refuses the whole delete before anything is gone (the error,
// DBIERR_LOCKED, names the request and carries the lock's own text with the holder where
// the lock names one); any later error rolls every delete back.
void CascadeDeleteWorkRequests(TDatabase* Database, TPreparedQueries& Queries, TZorvRelated* Related,
                               const QList<int>& IDs, const QString& Login);
