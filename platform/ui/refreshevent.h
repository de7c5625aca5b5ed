// The refresh message between windows: a custom event carrying a code (the message's
// wParam), delivered synchronously. The receiver handles it in event() and sees the code
// with Code(); SendRefresh returns after the receiver handled it.
#pragma once

#include <QEvent>

class QObject;

class TRefreshEvent : public QEvent
{
public:
    explicit TRefreshEvent(int code, long param = 0)
        : QEvent(EventType()), m_code(code), m_param(param) {}
    // The event type, registered once per program.
    static QEvent::Type EventType();
    int Code() const { return m_code; }
    long Param() const { return m_param; }

private:
    int m_code;
    long m_param;
};

// Sends the refresh message with code to receiver and returns once it was handled; true
// when the receiver accepted it.
bool SendRefresh(QObject* receiver, int code, long param = 0);
