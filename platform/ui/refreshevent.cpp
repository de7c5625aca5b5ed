/*
 * Sends a refresh event straight to one receiver and reports whether it was accepted.
 */
#include "platform/ui/refreshevent.h"

#include <QCoreApplication>

QEvent::Type TRefreshEvent::EventType()
{
    static const auto type = QEvent::Type(QEvent::registerEventType());
    return type;
}

bool SendRefresh(QObject* receiver, int code, long param)
{
    if (!receiver)
        return false;
    TRefreshEvent event(code, param);
    // A QEvent starts out accepted, so without this an ignored message would also return true.
    event.setAccepted(false);
    QCoreApplication::sendEvent(receiver, &event);
    return event.isAccepted();
}
