// The open and close rules over the relations of requests: a request closes only when every
// request below it (its children, their children, ...) is closed, and opens again only when
// every request above it is open. A closing status is one whose Status lookup row has _Action 1.
#pragma once

#include <QString>

class TPreparedQueries;
class TZorvRelated;

// True when the status code is a closing one (_Action 1 in the Status lookup cache).
bool IsClosingStatus(const QString& StatusCode);
// Message is empty when request ID may be saved closed (Closing) or open again; otherwise
// the refusal: closing while a request below is open, reopening while one above is closed,
// or a related request that is gone. A loop in the parent links raises the relation
// service's error. The statuses are read through Queries, the links through Related.
void ValidateRequestCloseState(TPreparedQueries& Queries, TZorvRelated* Related, int ID, bool Closing,
                               QString& Message);
