/*
 * Maps one program-wide cursor value to a single entry on Qt's override cursor stack. The entry is
 * pushed when the value leaves crDefault, changed in place between two other values, and popped on
 * the return to crDefault. TBusyCursorScope saves and restores the value through the same two
 * functions.
 */
#include "platform/ui/screencursor.h"

#include <QCursor>
#include <QGuiApplication>

namespace {

int g_cursor = crDefault;

Qt::CursorShape ShapeOf(int cursor)
{
    switch (cursor) {
    case crNone: return Qt::BlankCursor;
    case crCross: return Qt::CrossCursor;
    case crIBeam: return Qt::IBeamCursor;
    case crSizeNESW: return Qt::SizeBDiagCursor;
    case crSizeNS: return Qt::SizeVerCursor;
    case crSizeNWSE: return Qt::SizeFDiagCursor;
    case crSizeWE: return Qt::SizeHorCursor;
    case crUpArrow: return Qt::UpArrowCursor;
    case crHourGlass: case crSQLWait: return Qt::WaitCursor;
    case crDrag: case crMultiDrag: return Qt::DragMoveCursor;
    case crNoDrop: case crNo: return Qt::ForbiddenCursor;
    case crHSplit: return Qt::SplitHCursor;
    case crVSplit: return Qt::SplitVCursor;
    case crAppStart: return Qt::BusyCursor;
    case crHelpPoint: return Qt::WhatsThisCursor;
    case crHandPoint: return Qt::PointingHandCursor;
    case crSizeAll: return Qt::SizeAllCursor;
    // crArrow ends here, as does a value without a case, such as -5.
    default: return Qt::ArrowCursor;
    }
}

} // namespace

int ScreenCursor()
{
    return g_cursor;
}

void SetScreenCursor(int cursor)
{
    if (cursor == g_cursor)
        return;
    const bool had = g_cursor != crDefault;
    g_cursor = cursor;
    if (cursor == crDefault) {
        if (had)
            QGuiApplication::restoreOverrideCursor();
        return;
    }
    if (had)
        QGuiApplication::changeOverrideCursor(QCursor(ShapeOf(cursor)));
    else
        QGuiApplication::setOverrideCursor(QCursor(ShapeOf(cursor)));
}

TBusyCursorScope::TBusyCursorScope(int cursor) : m_saved(ScreenCursor())
{
    SetScreenCursor(cursor);
}

TBusyCursorScope::~TBusyCursorScope()
{
    // With two nested hourglass scopes the inner one saved crHourGlass, so its end changes
    // nothing; the outer one saved crDefault and removes the override.
    SetScreenCursor(m_saved);
}
