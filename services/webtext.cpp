#include "services/webtext.h"

#include <QDir>

const QStringList HtmlEncodeTable = {
    QStringLiteral("&=&amp;"),
    QStringLiteral("<=&lt;"),
    QStringLiteral(">=&gt;"),
    QStringLiteral("\"=&quot;"),
};

const QStringList HtmlDecodeTable = {
    QStringLiteral("&amp;=&"),
    QStringLiteral("&lt;=<"),
    QStringLiteral("&gt;=>"),
    QStringLiteral("&quot;=\""),
    QStringLiteral("&nbsp;= "),
};

const QStringList HtmlBreakTable = {
    QStringLiteral("<br>=\r<br>"),
    QStringLiteral("<p>=\r<p>"),
    QStringLiteral("<li>=\r   <li>"),
    QStringLiteral("<title>=\r<title>"),
    QStringLiteral("<body>=\r<body>"),
};

bool HasWebAddress(const QString& Text)
{
    return Text.contains(QLatin1String("http:")) || Text.contains(QLatin1String("www."));
}

bool IsHttpText(const QString& Text)
{
    return Text.startsWith(QLatin1String("http:"), Qt::CaseInsensitive);
}

bool IsWwwText(const QString& Text)
{
    return Text.startsWith(QLatin1String("www."), Qt::CaseInsensitive);
}

bool IsWebAddress(const QString& Text)
{
    return IsHttpText(Text) || IsWwwText(Text);
}

QString ReplaceByTable(const QString& Text, const QStringList& Table)
{
    QString result = Text;
    for (const QString& entry : Table) {
        const qsizetype eq = entry.indexOf(QLatin1Char('='));
        if (eq <= 0)
            continue;
        const QStringView key = QStringView(entry).left(eq);
        const QStringView value = QStringView(entry).mid(eq + 1);
        qsizetype from = 0;
        for (;;) {
            const qsizetype at = result.indexOf(key, from, Qt::CaseInsensitive);
            if (at < 0)
                break;
            result.replace(at, key.size(), value.data(), value.size());
            from = at + value.size();
        }
    }
    return result;
}

QString EncodeHtmlText(const QString& Text) { return ReplaceByTable(Text, HtmlEncodeTable); }
QString DecodeHtmlText(const QString& Text)
{
    // One pass: the text an entity decodes to is never read again, so "&amp;lt;" stays
    // the text "&lt;" and cannot turn into markup on a page.
    QString result;
    result.reserve(Text.size());
    qsizetype i = 0;
    while (i < Text.size()) {
        bool replaced = false;
        if (Text.at(i) == QLatin1Char('&')) {
            for (const QString& entry : HtmlDecodeTable) {
                const qsizetype eq = entry.indexOf(QLatin1Char('='));
                const QStringView key = QStringView(entry).left(eq);
                if (QStringView(Text).mid(i, key.size()).compare(key, Qt::CaseInsensitive) != 0)
                    continue;
                result += QStringView(entry).mid(eq + 1);
                i += key.size();
                replaced = true;
                break;
            }
        }
        if (!replaced)
            result += Text.at(i++);
    }
    return result;
}
QString BreakHtmlLines(const QString& Text) { return ReplaceByTable(Text, HtmlBreakTable); }

namespace {

// Lines as a string list's text setter cuts them: CR LF, CR or LF end a line, and a
// break at the very end adds no empty line.
QStringList SplitTextLines(const QString& Text)
{
    QStringList lines;
    QString line;
    for (qsizetype i = 0; i < Text.size(); ++i) {
        const QChar c = Text.at(i);
        if (c != QLatin1Char('\r') && c != QLatin1Char('\n')) {
            line += c;
            continue;
        }
        lines << line;
        line.clear();
        if (c == QLatin1Char('\r') && i + 1 < Text.size() && Text.at(i + 1) == QLatin1Char('\n'))
            ++i;
    }
    if (!line.isEmpty())
        lines << line;
    return lines;
}

bool HasOpenTag(const QString& Text)
{
    return Text.lastIndexOf(QLatin1Char('<')) > Text.lastIndexOf(QLatin1Char('>'));
}

// The double-quoted source of the image tag that starts at TagAt: the first quote after
// "<img", provided it lies inside the tag (before the tag's first ">"). CloseQuote gets
// the position of the closing quote (the end of the text when it is missing).
bool FindImageSource(const QString& Line, qsizetype TagAt, QString& Source, qsizetype& CloseQuote)
{
    const qsizetype after = TagAt + 4;
    const qsizetype open = Line.indexOf(QLatin1Char('"'), after);
    if (open < 0)
        return false;
    const qsizetype tagEnd = Line.indexOf(QLatin1Char('>'), after);
    if (tagEnd >= 0 && tagEnd < open)
        return false;
    // A tag left without its ">" ends where the next tag starts.
    const qsizetype nextTag = Line.indexOf(QLatin1Char('<'), after);
    if (nextTag >= 0 && nextTag < open)
        return false;
    qsizetype close = Line.indexOf(QLatin1Char('"'), open + 1);
    if (close < 0)
        close = Line.size();
    Source = Line.mid(open + 1, close - open - 1);
    CloseQuote = close;
    return true;
}

// True when BaseDir + Source names a file inside BaseDir: the source cannot climb out with
// ".." (either separator counts). An empty BaseDir stands for the current folder, so an
// absolute source is outside too.
bool StaysInBaseDir(const QString& BaseDir, const QString& Source)
{
    QString base = BaseDir;
    base.replace(QLatin1Char('\\'), QLatin1Char('/'));
    QString joined = BaseDir + Source;
    joined.replace(QLatin1Char('\\'), QLatin1Char('/'));
    const QString cleanJoined = QDir::cleanPath(joined);
    if (base.isEmpty())
        return !QDir::isAbsolutePath(cleanJoined) && cleanJoined != QLatin1String("..")
            && !cleanJoined.startsWith(QLatin1String("../"));
    QString cleanBase = QDir::cleanPath(base);
    if (!cleanBase.endsWith(QLatin1Char('/')))
        cleanBase += QLatin1Char('/');
    return cleanJoined.startsWith(cleanBase);
}

} // namespace

QString TextToHtmlLines(const QString& Text)
{
    const QStringList lines = SplitTextLines(Text);
    QString result;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (i > 0)
            result += QLatin1String("<BR>\r\n");
        result += EncodeHtmlText(lines.at(i));
    }
    return result;
}

QString CollapseBlanks(const QString& Text)
{
    QString result;
    result.reserve(Text.size());
    qsizetype i = 0;
    while (i < Text.size()) {
        if (Text.at(i) != QLatin1Char(' ')) {
            result += Text.at(i++);
            continue;
        }
        qsizetype run = 0;
        while (i < Text.size() && Text.at(i) == QLatin1Char(' ')) {
            ++run;
            ++i;
        }
        if (run >= 2 && i == Text.size())
            result += QLatin1String("  ");
        else
            result += QLatin1Char(' ');
    }
    return result;
}

QString ReadHtmlLine(int& Index, const QStringList& Lines)
{
    if (Index < 0 || Index >= Lines.size()) {
        Index = int(Lines.size());
        return QString();
    }
    QString result = Lines.at(Index++);
    while (HasOpenTag(result) && Index < Lines.size())
        result += QLatin1Char(' ') + Lines.at(Index++);
    return result;
}

void ListLocalImageFiles(const QStringList& Lines, QStringList& Result, const QString& BaseDir)
{
    Result.clear();
    int index = 0;
    while (index < Lines.size()) {
        const QString line = ReadHtmlLine(index, Lines);
        qsizetype from = 0;
        for (;;) {
            const qsizetype tag = line.indexOf(QLatin1String("<img"), from, Qt::CaseInsensitive);
            if (tag < 0)
                break;
            QString source;
            qsizetype close = 0;
            if (!FindImageSource(line, tag, source, close)) {
                from = tag + 4;
                continue;
            }
            if (!IsWebAddress(source) && StaysInBaseDir(BaseDir, source))
                Result << BaseDir + source;
            from = close + 1;
        }
    }
}

void StripLocalImageTags(const QStringList& Lines, QStringList& Result)
{
    Result.clear();
    int index = 0;
    while (index < Lines.size()) {
        QString rest = ReadHtmlLine(index, Lines);
        QString out;
        for (;;) {
            const qsizetype tag = rest.indexOf(QLatin1String("<img"), 0, Qt::CaseInsensitive);
            if (tag < 0)
                break;
            QString source;
            qsizetype close = 0;
            const bool quoted = FindImageSource(rest, tag, source, close);
            const qsizetype searchEnd = quoted ? close + 1 : tag + 4;
            qsizetype end = rest.indexOf(QLatin1Char('>'), searchEnd);
            // A tag without its ">" ends before the next tag, which is read on its own.
            const qsizetype nextTag = rest.indexOf(QLatin1Char('<'), searchEnd);
            const bool unclosed = nextTag >= 0 && (end < 0 || nextTag < end);
            if (unclosed)
                end = nextTag - 1;
            if (quoted && IsWebAddress(source)) {
                if (end < 0)
                    break;   // kept as it stands with the rest below
                out += rest.left(end + 1);
                rest = rest.mid(end + 1);
                continue;
            }
            out += rest.left(tag);
            rest = end < 0 ? QString() : rest.mid(end + 1);
        }
        out += rest;
        Result << out;
    }
}
