/*
 * Walks the command line with a cursor that Parse and NextArg share. Parse takes an argument,
 * moves m_nextArgIndex past it and calls onMatch; a handler that calls NextArg moves the cursor
 * again, and the loop resumes behind the value. A stop requested inside a handler reaches Parse
 * through m_halted.
 */
#include "controls/veskparam.h"

#include "data/messagebox.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <cstdio>

std::function<void()> TVeskParam::HaltHook;

TVeskParam::TVeskParam(QObject* Owner)
    : QObject(Owner)
{
}

void TVeskParam::SetItems(const QStringList& Items)
{
    m_items.clear();
    for (const QString& item : Items)
        m_items << Normalize(item);
}

QString TVeskParam::Normalize(const QString& Text) const
{
    QString result = Text.toLower();
    if (result.isEmpty())
        return result;
    // A lone ParameterChar has nothing after it: the index 1 then equals the size and the text
    // stays as it is.
    const qsizetype at = result.at(0) == ParameterChar ? 1 : 0;
    if (at < result.size())
        result[at] = result.at(at).toUpper();
    return result;
}

QStringList TVeskParam::Arguments() const
{
    // The optional tells a list that was set, even an empty one, from none set at all.
    return m_arguments ? *m_arguments : QCoreApplication::arguments();
}

void TVeskParam::SetArguments(const QStringList& Arguments)
{
    m_arguments = Arguments;
}

int TVeskParam::FindItem(const QString& Arg) const
{
    const QString normal = Normalize(Arg);
    for (qsizetype i = 0; i < m_items.size(); ++i) {
        if (m_items.at(i).compare(normal, Qt::CaseInsensitive) == 0)
            return int(i);
    }
    return -1;
}

bool TVeskParam::IsKnownSwitch(const QString& Arg) const
{
    return Arg.startsWith(ParameterChar) && FindItem(Arg) >= 0;
}

void TVeskParam::StopProgram()
{
    if (HaltHook) {
        HaltHook();
        return;
    }
    // The program ends the way it always does (its main returns, or its event loop
    // quits), so everything it built is torn down in order.
    m_halted = true;
    // QCoreApplication::exit has no effect before an event loop runs, so during start-up m_halted
    // is what carries the stop to the caller.
    QCoreApplication::exit(1);
}

// The search starts at index 1 to pass over the leading slash: "/home/u" has its second one at 5
// and is bare, while "/vesk" has none and counts as a switch.
bool TVeskParam::IsBareArgument(const QString& Arg) const
{
    if (!Arg.startsWith(ParameterChar))
        return true;
    // A switch never holds a second "/": such an argument is an absolute path
    // ("/home/u/VeskSys.ini").
    return ParameterChar == QLatin1Char('/') && Arg.indexOf(QLatin1Char('/'), 1) > 0;
}

bool TVeskParam::Parse()
{
    if (!onMatch) {
        MessageBoxDlg(QStringLiteral("Missing Property"),
                      QStringLiteral("You must specify an onMatch event to parse."), mtError, mbOK);
        return false;
    }
    // The walk uses its own copy, so the positions stay valid if a handler calls SetArguments.
    m_walked = Arguments();
    const int count = int(m_walked.size()) - 1;
    bool continueWalk = true;
    m_halted = false;
    m_nextArgIndex = 1;
    while (continueWalk && m_nextArgIndex <= count) {
        const QString arg = m_walked.at(m_nextArgIndex);
        const int found = FindItem(arg);
        if (found >= 0 || IsBareArgument(arg)) {
            m_itemIndex = found >= 0 ? found : -1;
            m_argIndex = m_nextArgIndex;
            // Advanced before the handler runs. For `prog /p data x` the cursor is 2 when "/p" is
            // handled, NextArg takes "data" and makes it 3, and the loop goes on with "x".
            ++m_nextArgIndex;
            onMatch(this, continueWalk);
            if (m_halted)
                return false;
            continue;
        }
        MessageBoxDlg(QStringLiteral("Invalid Argument"), BadMessage + arg, mtError, mbOK);
        ++m_nextArgIndex;
        if (haltOnBadParameter) {
            StopProgram();
            return false;
        }
    }
    return continueWalk;
}

QString TVeskParam::GetCurrentArg() const
{
    if (m_argIndex < 1 || m_argIndex >= m_walked.size())
        return QString();
    return m_walked.at(m_argIndex);
}

bool TVeskParam::NextArg(QString& Value, const QString& Default, bool Halt, const QString& Message)
{
    const QStringList args = m_walked.isEmpty() ? Arguments() : m_walked;
    // Only listed switches are refused as a value; an unlisted "/abc" is taken.
    if (m_nextArgIndex >= 1 && m_nextArgIndex < args.size() && !IsKnownSwitch(args.at(m_nextArgIndex))) {
        Value = args.at(m_nextArgIndex);
        ++m_nextArgIndex;
        return true;
    }
    Value = Default;
    if (!Message.isEmpty())
        MessageBoxDlg(QStringLiteral("Required Argument Missing"), Message + Normalize(GetCurrentArg()), mtError, mbOK);
    if (Halt)
        StopProgram();
    return false;
}

bool TVeskParam::CurrentArgIsFile(const QString& ManualPage) const
{
    const QString arg = GetCurrentArg();
    // A directory does not pass: isFile accepts regular files and links to them.
    if (QFileInfo(arg).isFile())
        return true;
    const QString text = QStringLiteral("%1 is neither a switch nor a file.").arg(arg);
    const QString manual = QStringLiteral("The switches are listed on the manual page: man %1").arg(ManualPage);
    std::fprintf(stderr, "%s\n%s\n", qPrintable(text), qPrintable(manual));
    std::fflush(stderr);
    MessageBoxDlg(QStringLiteral("Invalid Argument"), BadMessage + text + QStringLiteral("\r\r") + manual, mtError, mbOK);
    return false;
}
