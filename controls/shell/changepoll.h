// The poll for requests changed elsewhere, as a service the windows call: the program's
// host runs it on its timer and implements it; a window that has just changed requests
// itself (a save, "Delete All") asks for it at once so every window hears of the change.
// The poll reads the change-poll table (ChangePollTable) and tells the open windows.
#pragma once

class QObject;

class IChangePoll
{
public:
    virtual ~IChangePoll() = default;
    // Reads the changes since the last poll and tells the windows; nothing when the
    // program is stopping or no change is known. Except, the window that made the change
    // and shows it already, is not told.
    virtual void PollChanges(QObject* Except = nullptr) = 0;
};

// The program's poll while it runs (null before and after, and in a program without one).
IChangePoll* ProgramChangePoll();
void SetProgramChangePoll(IChangePoll* Poll);

// Runs the program's poll now (telling every window but Except); nothing when the program
// has none.
void RunChangePoll(QObject* Except = nullptr);
