// The screen cursor as the class library has it: one program-wide value. Setting it
// replaces the value (Qt's override cursors stack, this does not), crDefault gives every
// widget its own cursor back. Only the override set here is touched; overrides pushed by
// other code stay as they are.
#pragma once

// Cursor values of the class library.
enum TCursor {
    crDefault = 0, crNone = -1, crArrow = -2, crCross = -3, crIBeam = -4, crSizeNESW = -6,
    crSizeNS = -7, crSizeNWSE = -8, crSizeWE = -9, crUpArrow = -10, crHourGlass = -11,
    crDrag = -12, crNoDrop = -13, crHSplit = -14, crVSplit = -15, crMultiDrag = -16,
    crSQLWait = -17, crNo = -18, crAppStart = -19, crHelpPoint = -20, crHandPoint = -21,
    crSizeAll = -22
};

// The current screen cursor (crDefault when none is set).
int ScreenCursor();
// Sets the screen cursor; crDefault removes the override.
void SetScreenCursor(int cursor);

// Sets the hourglass for its lifetime and puts the previous value back, also when the
// guarded work raises.
class TBusyCursorScope
{
public:
    explicit TBusyCursorScope(int cursor = crHourGlass);
    ~TBusyCursorScope();
    TBusyCursorScope(const TBusyCursorScope&) = delete;
    TBusyCursorScope& operator=(const TBusyCursorScope&) = delete;

private:
    int m_saved;
};
