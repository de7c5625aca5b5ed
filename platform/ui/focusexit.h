// The class library's "exit" of a control happens only when the focus moves to another
// control of the program. Qt also sends a focus-out when the window loses activation, when
// a popup (a combo's list, a menu) opens and when a message box appears; exit logic (post
// the record, close the list, write the value) must not run then.
#pragma once

#include <QFocusEvent>

// True when a focus-out is a real exit from the control.
inline bool IsControlExit(const QFocusEvent* event)
{
    const Qt::FocusReason reason = event->reason();
    return reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason;
}
