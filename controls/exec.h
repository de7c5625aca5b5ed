// The program runner component: starts a program without waiting for it.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

// How the started program's window is to be shown. A program started here opens its
// own windows the way the desktop decides; the mode is kept for the callers' sake.
enum Tshow { Normal, Minimized, Maximized };

class TExec : public QObject
{
    Q_OBJECT
public:
    explicit TExec(QObject* owner = nullptr) : QObject(owner) {}

    QString ProgName;
    // One argument handed to the program as it stands (a file name with blanks stays one
    // argument); empty for none.
    QString ProgParams;
    Tshow Show = Normal;
    bool Wait = false;
    quint16 Timeout = 0;
    quint16 Returncode = 0;
    quint16 Reasoncode = 0;
    // The started program's process id; 0 when nothing was started.
    qint64 Instance = 0;
    QString Message;

    // Starts ProgName with ProgParams (when not empty) as its one argument; see the other
    // form.
    bool Run();
    // Starts ProgName with the argument list, each entry one argument: nothing is joined
    // or split, no shell reads it. Returns at once, without waiting for the program;
    // true when it started (Instance holds its process id). On failure Returncode is 1,
    // Reasoncode the reason and Message its text: 2 "File Not Found" (no such program on
    // the path), 3 "Path Not Found" (its folder is missing), 5 "Sharing Violation" (not
    // allowed to run it).
    bool Run(const QStringList& Arguments);

    // The text of a start failure reason.
    static QString ReasonText(int Reason);
};
