// The command-line switch parser of both programs' start-up forms.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class TVeskParam;

// Called for each recognised switch and each bare argument; setting Continue to false
// stops the walk.
using VeskMatchEvent = std::function<void(TVeskParam* Sender, bool& Continue)>;

// Walks the command line and hands each recognised switch, and each bare argument, to
// the owner through onMatch. The handler reads ItemIndex() to tell which switch matched
// (-1 for a bare argument) and fetches a switch's value with NextArg.
//
// Switches compare in one normalised form (see Normalize), so "/TRACEFILE", "/tracefile"
// and "/Tracefile" are one switch. Positions count from 1, as command-line arguments do
// (0 is the program). Example with Items {"/P", "/Trace"} and the command line
// `prog /p /srv/vesk /TRACE x`: onMatch sees "/p" (ItemIndex 0), whose handler takes
// "/srv/vesk" with NextArg; then "/TRACE" (ItemIndex 1); then "x" (ItemIndex -1).
class TVeskParam : public QObject
{
    Q_OBJECT
public:
    explicit TVeskParam(QObject* Owner = nullptr);

    // Called for each recognised switch and bare argument. Parse refuses to run without.
    VeskMatchEvent onMatch;
    // Put before an unrecognised switch in the "Invalid Argument" message.
    QString BadMessage;
    // Stop the program after reporting an unrecognised switch.
    bool haltOnBadParameter = false;
    // The character that starts a switch.
    QChar ParameterChar = QLatin1Char('/');

    // The known switches, stored normalised; setting replaces them all.
    const QStringList& Items() const { return m_items; }
    void SetItems(const QStringList& Items);

    // The normalised form: lower case; then, when the text starts with ParameterChar, the
    // character after it upper-cased ("/tf" -> "/Tf"), otherwise the first character
    // upper-cased ("sql" -> "Sql").
    QString Normalize(const QString& Text) const;

    // The arguments walked, element 0 being the program; QCoreApplication::arguments()
    // unless set here.
    QStringList Arguments() const;
    void SetArguments(const QStringList& Arguments);

    // Walks the arguments from position 1. A known switch or a bare argument (one not
    // starting with ParameterChar, or an absolute path: one holding a second "/", such as
    // "/home/u/VeskSys.ini") becomes the current argument and is passed to
    // onMatch; an unknown switch shows "Invalid Argument" (BadMessage followed by the
    // argument as typed) and the walk goes on, unless haltOnBadParameter stops the
    // program. Returns true when the walk reached the end, false when the handler
    // stopped it, the program was stopped (Halted) or the halt hook returned. Without onMatch shows "Missing
    // Property" and returns false.
    bool Parse();

    // The current argument as typed; empty before the first match.
    QString GetCurrentArg() const;

    // Fetches the value of the current switch. When the next argument exists and is not
    // itself a known switch, Value := that argument, the walk moves past it and the
    // result is true. Otherwise Value := Default; a non-empty Message shows "Required
    // Argument Missing" with Message followed by the normalised current switch; Halt
    // stops the program; the result is false. (So "/P /Trace" leaves "/Trace" to be
    // matched as a switch, while "/P /srv/vesk" takes the path as the value.)
    bool NextArg(QString& Value, const QString& Default, bool Halt, const QString& Message);

    // A bare argument names a file: true when the current argument names one. Otherwise
    // the argument is neither a switch nor a file: "Invalid Argument" says so and points to
    // the program's manual page (ManualPage, "man " + it), the same line goes to the
    // standard error, and the result is false.
    bool CurrentArgIsFile(const QString& ManualPage) const;

    // Index in Items of the current argument's switch; -1 for a bare argument.
    int ItemIndex() const { return m_itemIndex; }
    // Position of the current argument (0 before the first match).
    int ArgIndex() const { return m_argIndex; }
    // Position of the next argument to read.
    int NextArgIndex() const { return m_nextArgIndex; }

    // True when the last walk stopped the program without a HaltHook: the caller then
    // ends the program with exit code 1 (its event loop, when running, was told to).
    bool Halted() const { return m_halted; }

    // What "the program stops" does. Unset: Halted() becomes true, the running event loop
    // is told to quit with code 1, and the walk ends. Tests set it; when it returns, a
    // bad switch still ends the walk and a missing value does not.
    static std::function<void()> HaltHook;

private:
    bool IsKnownSwitch(const QString& Arg) const;
    bool IsBareArgument(const QString& Arg) const;
    int FindItem(const QString& Arg) const;
    void StopProgram();

    QStringList m_items;
    std::optional<QStringList> m_arguments;
    QStringList m_walked;
    int m_itemIndex = -1;
    int m_argIndex = 0;
    int m_nextArgIndex = 1;
    bool m_halted = false;
};
