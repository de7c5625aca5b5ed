/*
 * Opens documents through the desktop, picks icons by file type, creates temporary files, and
 * reads and writes shortcut files. Opening runs through three gates in order: the file must exist,
 * a program file needs the user's Yes, and only then is the opener called. The shortcut code works
 * in two layers, argument quoting inside value escaping, and reading undoes them in the reverse
 * order of writing. The icon lookup uses the shortcut reader to get from a link to its program.
 * Unreadable or unwritable files raise Exception, while a document that cannot be opened gives a
 * message and false.
 */
#include "data/shell/shelldocs.h"

#include "data/messagebox.h"
#include "data/trace.h"
#include "platform/core/exception.h"
#include "platform/ui/fileicons.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QSaveFile>
#include <QTemporaryFile>
#include <QTextStream>
#include <QUrl>

// Empty unless someone assigns it; OpenDocument then calls QDesktopServices itself.
std::function<bool(const QString& FileName, const QString& Verb)> DesktopOpenHook;

QString CreateTempFileIn(const QString& Directory, const QString& Prefix)
{
    QTemporaryFile file(QDir(Directory).filePath(Prefix + QStringLiteral("XXXXXX.tmp")));
    // Without this the file would be deleted when the local object goes out of scope, and the
    // caller would get the name of a file that is gone.
    file.setAutoRemove(false);
    if (!file.open())
        throw Exception(QStringLiteral("Cannot create a temporary file in ") + Directory + QStringLiteral(": ") +
                        file.errorString());
    return QFileInfo(file.fileName()).absoluteFilePath();
}

QIcon GetFileIconHandle(const QString& FileName)
{
    // Stays the shortcut's own name when the link is missing, unreadable or names no program. Only
    // one link is followed: a program file that is itself a shortcut is not read in turn.
    QString name = FileName;
    if (name.endsWith(QLatin1String(".desktop"), Qt::CaseInsensitive) && QFileInfo::exists(name)) {
        TShellLink link;
        link.LinkFile = name;
        try {
            link.Read();
            if (!link.ProgramFile.isEmpty())
                name = link.ProgramFile;
        } catch (const Exception& e) {
            // An unreadable shortcut shows the shortcut's own icon.
            TraceIgnored(QStringLiteral("GetFileIconHandle: ") + name, e);
        }
    }
    // Matching by extension alone does not read the file, so a name that does not exist still gets
    // an icon.
    const QMimeType type = QMimeDatabase().mimeTypeForFile(name, QMimeDatabase::MatchExtension);
    QIcon icon = QIcon::fromTheme(type.iconName());
    if (icon.isNull())
        icon = QIcon::fromTheme(type.genericIconName());
    if (icon.isNull())
        icon = StandardFileIcon();
    return icon;
}

bool IsProgramFile(const QString& FileName)
{
    const QFileInfo info(FileName);
    // The execute permission alone decides here, whatever the name or content; the checks below
    // are for files without it.
    if (info.isFile() && info.isExecutable())
        return true;
    static const char* const programTypes[] = {
        "application/x-executable", "application/x-sharedlib", "application/x-shellscript",
        "application/x-desktop", "application/x-ms-dos-executable", "application/x-msdownload",
        "application/x-msi", "application/x-perl", "application/x-python", "text/x-python",
        "application/x-ruby", "application/java-archive", "application/x-java-jnlp-file",
        "application/vnd.appimage", "application/x-bat", "application/x-csh",
        "text/x-shellscript"};
    // Name and content are matched separately, because either can hide the other: a shell script
    // saved as notes.txt is plain text by its name and a script by its content.
    QMimeDatabase db;
    for (const QMimeType& type : {db.mimeTypeForFile(info, QMimeDatabase::MatchExtension),
                                  db.mimeTypeForFile(info, QMimeDatabase::MatchContent)}) {
        for (const char* name : programTypes) {
            // True for the type itself and for types derived from it, so the list needs only the
            // base types.
            if (type.inherits(QLatin1String(name)))
                return true;
        }
    }
    // Last resort for names whose type the desktop's MIME database does not know or files
    // elsewhere. The comparison is made in lower case, so "SETUP.EXE" matches "exe".
    static const char* const programSuffixes[] = {"exe", "com", "bat", "cmd", "sh", "bash", "py",
                                                  "pl", "rb", "jar", "desktop", "run", "bin",
                                                  "appimage", "msi", "vbs", "ps1", "scr"};
    const QString suffix = info.suffix().toLower();
    for (const char* s : programSuffixes) {
        if (suffix == QLatin1String(s))
            return true;
    }
    return false;
}

bool OpenDocument(QWidget* Form, const QString& FileName, const QString& Verb)
{
    Q_UNUSED(Form);
    if (!QFileInfo(FileName).isFile()) {
        MessageBoxDlg(QStringLiteral("Document Not Found"),
                      QStringLiteral("The document is not found:\n\n") + FileName, mtError, mbOK);
        return false;
    }
    const QString name = QFileInfo(FileName).fileName();
    // Has to stay ahead of the opener call, hook included; any answer but Yes ends here without a
    // further message.
    if (IsProgramFile(FileName)) {
        const int answer = MessageBoxDlg(
            QStringLiteral("Open Program File"),
            QStringLiteral("The file is a program or script:\n\n") + name +
                QStringLiteral("\n\nOpening it may run it. Open it anyway?"),
            mtWarning, mbYesNo);
        if (answer != mrYes)
            return false;
    }
    bool opened;
    // The hook gets the name as the caller gave it, and Verb. The desktop call has no place for a
    // verb and needs an absolute path, as a file URL does not depend on the current folder.
    if (DesktopOpenHook)
        opened = DesktopOpenHook(FileName, Verb);
    else
        opened = QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(FileName).absoluteFilePath()));
    if (opened)
        return true;
    MessageBoxDlg(QStringLiteral("Cannot Open Attachment"),
                  QStringLiteral("There is no associated application for the file:\n\n") + name, mtError,
                  mbOK);
    return false;
}

namespace {

// Quotes an Exec argument as the desktop entry format asks: inside double quotes, the
// characters " ` $ and \ are escaped with a backslash; "%" is doubled everywhere.
QString QuoteExecArg(const QString& arg)
{
    QString escaped = arg;
    escaped.replace(QLatin1String("%"), QLatin1String("%%"));
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    // An empty argument must become "" in the entry, or it would vanish between two spaces.
    bool needsQuotes = escaped.isEmpty();
    for (QChar c : escaped)
        needsQuotes = needsQuotes || reserved.contains(c);
    if (!needsQuotes)
        return escaped;
    QString out = QStringLiteral("\"");
    for (QChar c : escaped) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
            out += QLatin1Char('\\');
        out += c;
    }
    return out + QLatin1Char('"');
}

// Splits an Exec value into its arguments (quotes removed, escapes resolved, "%%" back
// to "%").
QStringList SplitExec(const QString& exec)
{
    QStringList args;
    QString cur;
    // have records that a quote was opened in the current argument, so that "" counts as an empty
    // argument while a run of spaces adds none.
    bool inQuotes = false, have = false;
    for (qsizetype i = 0; i < exec.size(); ++i) {
        const QChar c = exec.at(i);
        if (inQuotes) {
            // A backslash escapes only inside quotes; outside it is an ordinary character. Quoted
            // and unquoted pieces that touch form one argument: a"b c"d gives ab cd.
            if (c == QLatin1Char('\\') && i + 1 < exec.size()) {
                cur += exec.at(++i);
            } else if (c == QLatin1Char('"')) {
                inQuotes = false;
            } else {
                cur += c;
            }
        } else if (c == QLatin1Char('"')) {
            inQuotes = true;
            have = true;
        } else if (c == QLatin1Char(' ')) {
            if (have || !cur.isEmpty())
                args.append(cur);
            cur.clear();
            have = false;
        } else {
            cur += c;
        }
    }
    // The last argument has no space after it to end it; a quote left open also ends here, with
    // the text collected so far.
    if (have || !cur.isEmpty())
        args.append(cur);
    for (QString& a : args)
        a.replace(QLatin1String("%%"), QLatin1String("%"));
    return args;
}

// Desktop entry values are one line: line breaks and backslashes are escaped.
QString EscapeValue(const QString& value)
{
    QString out;
    for (QChar c : value) {
        if (c == QLatin1Char('\\'))
            out += QLatin1String("\\\\");
        else if (c == QLatin1Char('\n'))
            out += QLatin1String("\\n");
        else if (c == QLatin1Char('\r'))
            out += QLatin1String("\\r");
        else if (c == QLatin1Char('\t'))
            out += QLatin1String("\\t");
        else
            out += c;
    }
    return out;
}

// Reverses EscapeValue in a single pass, so an escaped backslash followed by n stays those two
// characters and does not become a line break. It also accepts \s for a space, drops the backslash
// of an unknown escape, and keeps a lone backslash at the end.
QString UnescapeValue(const QString& value)
{
    QString out;
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        if (c != QLatin1Char('\\') || i + 1 >= value.size()) {
            out += c;
            continue;
        }
        const QChar n = value.at(++i);
        if (n == QLatin1Char('n'))
            out += QLatin1Char('\n');
        else if (n == QLatin1Char('r'))
            out += QLatin1Char('\r');
        else if (n == QLatin1Char('t'))
            out += QLatin1Char('\t');
        else if (n == QLatin1Char('s'))
            out += QLatin1Char(' ');
        else
            out += n;
    }
    return out;
}

QString Cut255(const QString& text) { return text.left(255); }

} // namespace

// Fields whose key is absent from the file keep their present values, so a reused object can carry
// over values of an earlier link. When a key is repeated, the last one counts.
void TShellLink::Read()
{
    QFile file(LinkFile);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        throw Exception(QStringLiteral("Cannot read the shortcut ") + LinkFile + QStringLiteral(": ") +
                        file.errorString());
    QTextStream in(&file);
    bool inEntry = false;
    while (!in.atEnd()) {
        const QString line = in.readLine();
        if (line.startsWith(QLatin1Char('['))) {
            // Keys of other groups are skipped, so the Exec of an additional action cannot replace
            // the main one.
            inEntry = line.trimmed() == QLatin1String("[Desktop Entry]");
            continue;
        }
        // The first "=" ends the key; later ones belong to the value, as in Exec=run --mode=fast.
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (!inEntry || eq <= 0 || line.startsWith(QLatin1Char('#')))
            continue;
        const QString key = line.left(eq).trimmed();
        // Trimming comes before unescaping, so that blanks written as escapes survive at the ends.
        const QString value = UnescapeValue(line.mid(eq + 1).trimmed());
        if (key == QLatin1String("Exec")) {
            QStringList args = SplitExec(value);
            // takeFirst removes the program, which leaves only its arguments for the loop below.
            ProgramFile = Cut255(args.isEmpty() ? QString() : args.takeFirst());
            // Arguments is one line of text that Write splits again, so an argument with a space
            // gets quotes: a b and c become "a b" c.
            QStringList quoted;
            for (const QString& a : args)
                quoted.append(a.contains(QLatin1Char(' ')) ? QLatin1Char('"') + a + QLatin1Char('"') : a);
            Arguments = Cut255(quoted.join(QLatin1Char(' ')));
        } else if (key == QLatin1String("Path")) {
            WorkingDirectory = Cut255(value);
        } else if (key == QLatin1String("Comment")) {
            Description = Cut255(value);
        } else if (key == QLatin1String("Icon")) {
            IconFile = Cut255(value);
        } else if (key == QLatin1String("X-Vesk-IconIndex")) {
            IconIndex = value.toUInt();
        } else if (key == QLatin1String("X-Vesk-HotKey")) {
            HotKey = QKeySequence(value, QKeySequence::PortableText);
        } else if (key == QLatin1String("X-Vesk-ShowCommand")) {
            const int show = value.toInt();
            if (show == 1)
                WindowState = swsNormal;
            else if (show == 3)
                WindowState = swsMaximized;
            else if (show == 6)
                WindowState = swsMinimized;
        }
    }
}

void TShellLink::Write()
{
    // The program is quoted as a single argument, so a path with spaces stays one word.
    QStringList exec{QuoteExecArg(ProgramFile)};
    // Arguments are a command-line text: split it as a shell-like line, then quote each
    // argument for the entry format so that no character of it changes what runs.
    for (const QString& a : SplitExec(Arguments))
        exec.append(QuoteExecArg(a));
    const QString dir = WorkingDirectory.isEmpty() ? QFileInfo(ProgramFile).absolutePath() : WorkingDirectory;
    // These numbers must match the ones Read accepts.
    const int show = WindowState == swsMinimized ? 6 : WindowState == swsMaximized ? 3 : 1;
    QString text = QStringLiteral("[Desktop Entry]\nType=Application\n");
    // Without a description the link's file name serves, less its last suffix: Report.v2.desktop
    // gives Report.v2.
    text += QStringLiteral("Name=") + EscapeValue(Description.isEmpty() ? QFileInfo(LinkFile).completeBaseName()
                                                                         : Description) + QLatin1Char('\n');
    text += QStringLiteral("Comment=") + EscapeValue(Description) + QLatin1Char('\n');
    // The second layer, over the quoting: an argument a\b is quoted as "a\\b" and stored as
    // "a\\\\b". Read halves the backslashes twice, in UnescapeValue and then in SplitExec.
    text += QStringLiteral("Exec=") + EscapeValue(exec.join(QLatin1Char(' '))) + QLatin1Char('\n');
    text += QStringLiteral("Path=") + EscapeValue(dir) + QLatin1Char('\n');
    if (!IconFile.isEmpty()) {
        text += QStringLiteral("Icon=") + EscapeValue(IconFile) + QLatin1Char('\n');
        text += QStringLiteral("X-Vesk-IconIndex=%1\n").arg(IconIndex);
    }
    if (!HotKey.isEmpty())
        text += QStringLiteral("X-Vesk-HotKey=") + HotKey.toString(QKeySequence::PortableText) + QLatin1Char('\n');
    text += QStringLiteral("X-Vesk-ShowCommand=%1\n").arg(show);
    // QSaveFile writes to a temporary file and replaces LinkFile only in commit, so a failed write
    // leaves an existing shortcut as it was.
    QSaveFile file(LinkFile);
    if (!file.open(QIODevice::WriteOnly) || file.write(text.toUtf8()) < 0 || !file.commit())
        throw Exception(QStringLiteral("Cannot write the shortcut ") + LinkFile + QStringLiteral(": ") +
                        file.errorString());
}
