/*
 * Gathers small helpers for files, text, numbers, dates and durations. The text splitters share
 * cutUntil, which shortens the caller's string as it reads, so they loop until nothing is left.
 * The date and number readers build on each other: a leading digit is required, a plain number is
 * tried before a date, and 0 stands for "no date". Durations are fractions of days, as in
 * TDateTime, and FormatSettings decides which separators are expected.
 */
#include "data/generalroutines.h"

#include "data/trace.h"
#include "platform/core/exception.h"
#include "platform/core/formatting.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSet>
#include <cmath>

// --- Files and folders ------------------------------------------------------------

void CreateEmptyFile(const QString& fileName)
{
    QFile file(fileName);
    // An existing file of that name loses its contents.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text))
        throw Exception(QStringLiteral("Cannot create file %1: %2").arg(fileName, file.errorString()));
    file.close();
}

QString GetTempFolder()
{
    QString temp = qEnvironmentVariable("TMPDIR");
    // Trailing slashes go, but a lone "/" is kept because it is the root.
    while (temp.size() > 1 && temp.endsWith(u'/'))
        temp.chop(1);
    if (!temp.isEmpty() && QFileInfo(temp).isDir())
        return temp;
    QString fallback = QStringLiteral("/tmp");
    QDir().mkpath(fallback);
    return fallback;
}

// Only picks a name; creating the file is left to the caller. The extension is passed without its
// dot: prefix "report", extension "txt" and number 0x2AF give "rep02AF.txt".
QString GetTempFileNameIn(const QString& directory, const QString& prefix, const QString& extension)
{
    QString dir = directory;
    while (dir.size() > 1 && (dir.endsWith(u'/') || dir.endsWith(u'\\')))
        dir.chop(1);
    QString start = prefix.left(3);
    QString suffix = extension.isEmpty() ? QString() : u'.' + extension;
    for (;;) {
        // The upper bound is exclusive, so the number is 1 to FFFF and fits the four hex digits.
        quint32 number = QRandomGenerator::global()->bounded(1u, 0x10000u);
        QString name = dir + u'/' + start + QString::number(number, 16).toUpper().rightJustified(4, u'0');
        if (!QFileInfo::exists(name + suffix) && !QFileInfo::exists(name + QStringLiteral(".tmp")))
            return name + suffix;
    }
}

// Adds up only the files directly in the folder, hidden ones included; subfolders are not entered.
qint64 GetDirectorySize(const QString& directory)
{
    qint64 total = 0;
    const QFileInfoList files = QDir(directory).entryInfoList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QFileInfo& info : files)
        total += info.size();
    return total;
}

namespace {

// Position of the extension's dot in a file name, -1 when there is none.
int extensionDot(const QString& fileName)
{
    int dot = fileName.lastIndexOf(u'.');
    int sep = std::max(fileName.lastIndexOf(u'/'), fileName.lastIndexOf(u'\\'));
    // A dot before the last separator belongs to a folder name: "a.b/file" has no extension.
    return dot > sep ? dot : -1;
}

} // namespace

// Looks for "htm" anywhere in the last extension, so ".html" and ".xhtml" match but
// "page.html.txt" does not.
bool IsHtmlFile(const QString& fileName)
{
    int dot = extensionDot(fileName);
    return dot >= 0 && fileName.mid(dot).toLower().contains(QStringLiteral("htm"));
}

// --- Text -------------------------------------------------------------------------

QString BoolToText(bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); }

// Only spaces count as blank, so a tab makes this false; empty text is blank.
bool IsBlankText(const QString& text)
{
    for (QChar c : text)
        if (c != u' ')
            return false;
    return true;
}

void SqueezeBlankLines(QStringList& lines)
{
    int i = 0;
    while (i < lines.size() - 1) {
        bool blank = lines[i].trimmed().isEmpty();
        // After a removal i stays put, because the next line has moved into its place. The lines
        // "", "a", "", "", "b" become "a", "", "b".
        if (blank && (i == 0 || lines[i - 1].trimmed().isEmpty()))
            lines.removeAt(i);
        else
            ++i;
    }
}

QString NormalizeDecimalSeparator(const QString& text)
{
    QString result = text;
    if (FormatSettings.DecimalSeparator == u'.')
        result.replace(u',', u'.');
    else if (FormatSettings.DecimalSeparator == u',')
        result.replace(u'.', u',');
    return result;
}

namespace {

// Skips leading characters found in skip, then reads up to a stop character or line end. That
// terminator is consumed too, with CR LF counting as one, so each call on non-empty text shortens
// it and the callers' loops end. An empty token can come from an empty line and does not mean the
// text is used up.
QString cutUntil(QString& text, const QString& skip, const QString& stop)
{
    int n = text.size();
    int i = 0;
    while (i < n && skip.contains(text[i]))
        ++i;
    int j = i;
    while (j < n && !stop.contains(text[j]) && text[j] != u'\r' && text[j] != u'\n')
        ++j;
    QString token = text.mid(i, j - i);
    if (j >= n)
        text.clear();
    else if (text[j] == u'\r' && j + 1 < n && text[j + 1] == u'\n')
        text = text.mid(j + 2);
    else
        text = text.mid(j + 1);
    return token;
}

} // namespace

QString CutNextToken(QString& text, const QString& separators)
{
    return cutUntil(text, separators, separators);
}

// Repeated words are dropped ignoring case and the first spelling stays: "Red blue RED" gives
// "Red", "blue".
void SplitWords(const QString& text, QStringList& words)
{
    words.clear();
    QSet<QString> seen;
    QString rest = text;
    while (!rest.isEmpty()) {
        QString word = CutNextToken(rest, QStringLiteral(" "));
        if (word.isEmpty())
            continue;
        QString key = word.toLower();
        if (seen.contains(key))
            continue;
        seen.insert(key);
        words.append(word);
    }
}

// Blanks are skipped only before an item, so " a b ; c" yields "a b " with its trailing blank,
// then "c".
QString CutNextItem(QString& text)
{
    return cutUntil(text, QStringLiteral(" ;\r\n"), QStringLiteral(";"));
}

void SplitToStringList(QStringList& list, const QString& text)
{
    list.clear();
    QString rest = text;
    while (!rest.isEmpty()) {
        QString item = CutNextItem(rest);
        if (!item.isEmpty())
            list.append(item);
    }
}

QString JoinWithCommas(const QStringList& list) { return list.join(QStringLiteral(", ")); }

void SplitCommaList(QStringList& list, const QString& text)
{
    list.clear();
    // Splitting an empty string would give one empty item instead of an empty list.
    if (text.isEmpty())
        return;
    // The separator is comma plus blank, so "a,b" stays one item. Empty items between separators
    // are kept, unlike in SplitToStringList.
    const QStringList items = text.split(QStringLiteral(", "));
    for (const QString& item : items)
        list.append(item.trimmed());
}

bool IsYesNoText(const QString& text)
{
    return text.compare(QStringLiteral("Yes"), Qt::CaseInsensitive) == 0
        || text.compare(QStringLiteral("No"), Qt::CaseInsensitive) == 0;
}

// --- Numbers, dates and durations -------------------------------------------------

bool IsNumberText(const QString& text)
{
    // Allows digits and at most one separator, with no sign or exponent. Empty text and a lone
    // separator pass too, so numberOf still checks the conversion.
    int separators = 0;
    for (QChar c : text) {
        if (c == u'.' || c == u',') {
            if (++separators > 1)
                return false;
        } else if (c < u'0' || c > u'9') {
            return false;
        }
    }
    return true;
}

// Leaves the text untouched when it returns false.
bool NormalizeNumberText(QString& text)
{
    if (!IsNumberText(text))
        return false;
    for (QChar& c : text) {
        if (c == u'.' || c == u',')
            c = FormatSettings.DecimalSeparator;
    }
    return true;
}

int CompareFloat(double x, double y)
{
    // The tolerance is absolute: from 8 upwards neighbouring doubles lie further apart than this,
    // so only identical values compare equal.
    if (std::fabs(x - y) < 1e-15)
        return 0;
    return x > y ? 1 : -1;
}

TDateTime TruncateTime(bool keepSeconds, TDateTime value)
{
    int hour, min, sec, msec;
    DecodeTime(value, hour, min, sec, msec);
    TDateTime day = DateOf(value);
    TDateTime time = EncodeTime(hour, min, keepSeconds ? sec : 0, 0);
    // Before day zero the time counts away from zero: 06:00 on day -1 is -1.25, not -0.75.
    return day < 0 ? day - time : day + time;
}

namespace {

bool startsWithDigit(const QString& text)
{
    return !text.isEmpty() && text[0] >= u'0' && text[0] <= u'9';
}

// The number a number text stands for; false when it is none or does not convert.
bool numberOf(const QString& text, double& value)
{
    QString copy = text;
    if (!NormalizeNumberText(copy))
        return false;
    return TryStrToFloat(copy, value);
}

} // namespace

bool IsDateTimeText(const QString& text)
{
    TDateTime value = 0;
    return startsWithDigit(text) && TryStrToDateTime(text, value) && value != 0;
}

bool IsDateText(const QString& text)
{
    TDateTime value = 0;
    return startsWithDigit(text) && TryStrToDate(text, value) && value != 0;
}

QString NormalizeDateSeparators(const QString& text)
{
    if (FormatSettings.DateSeparator != u'/')
        return text;
    QString result = text;
    // With a dash present only dashes change, so dots in a time part such as "10.30" survive.
    if (result.contains(u'-'))
        return result.replace(u'-', u'/');
    return result.replace(u'.', u'/');
}

namespace {

TDateTime dateOfText(const QString& text, bool withTime)
{
    QString normal = NormalizeDateSeparators(text);
    TDateTime value = 0;
    // The wanted form is tried first and the other serves as fallback; a time that was not asked
    // for is cut off.
    if (withTime && TryStrToDateTime(normal, value))
        return value;
    if (TryStrToDate(normal, value))
        return value;
    if (!withTime && TryStrToDateTime(normal, value))
        return DateOf(value);
    return 0;
}

} // namespace

TDateTime TextToDateOrNumber(const QString& text, bool withTime)
{
    if (!startsWithDigit(text))
        return 0;
    double number = 0;
    // Numbers win over dates: "1.2" is the number 1.2, while "1.2.2001" has two separators and
    // goes on to dateOfText. A fraction is kept even when withTime is false.
    if (numberOf(text, number))
        return number;
    return dateOfText(text, withTime);
}

QString ReformatDateText(const QString& text, bool withTime, const QString& dateFormat,
                         const QString& timeFormat)
{
    TDateTime value = TextToDateOrNumber(text, withTime);
    if (value == 0)
        return text;
    if (withTime)
        return FormatDateTime(dateFormat + u' ' + timeFormat, value);
    return FormatDateTime(dateFormat, value);
}

QString FormatHoursMinutes(double span)
{
    int hour, min, sec, msec;
    DecodeTime(span, hour, min, sec, msec);
    // Whole days become hours, so 1.5 gives "36:00". Seconds are dropped, not rounded.
    qint64 hours = static_cast<qint64>(DateOf(span)) * 24 + hour;
    return Format(QStringLiteral("%d:%2.2d"), {hours, min});
}

void DecodeHourMinute(bool twelveHour, TDateTime value, int& hour, int& minute, bool& pm)
{
    int sec, msec;
    DecodeTime(value, hour, minute, sec, msec);
    // Must be read before the hour is turned into its 12-hour form.
    pm = hour >= 12;
    if (twelveHour) {
        if (hour == 0)
            hour = 12;
        else if (hour >= 13)
            hour -= 12;
        return;
    }
    // Only the 24-hour form carries whole days: 1.5 gives hour 36.
    hour += static_cast<int>(DateOf(value)) * 24;
}

// Returns days and throws on malformed text. "30:15" is 30 / 24 = 1 day plus 6:15, about 1.26.
// Empty text and "0" give 0, but any other number without a colon is refused.
double ParseDuration(const QString& text)
{
    auto invalid = [&]() { return Exception(QStringLiteral("Invalid Duration (h:mm): ") + text); };
    QString s = text.trimmed();
    for (QChar c : s) {
        if (c != u':' && (c < u'0' || c > u'9'))
            throw invalid();
    }
    int colon = s.indexOf(u':');
    if (colon < 0) {
        if (s.isEmpty() || s == QStringLiteral("0"))
            return 0;
        throw invalid();
    }
    QString hoursText = s.left(colon);
    QString minutesText = s.mid(colon + 1);
    // More than nine digits of hours is no duration anyone records.
    if (hoursText.isEmpty() || minutesText.isEmpty() || minutesText.contains(u':')
        || hoursText.size() > 9 || minutesText.size() > 9)
        throw invalid();
    qint64 hours = hoursText.toLongLong();
    qint64 minutes = minutesText.toLongLong();
    if (minutes > 59)
        throw invalid();
    return static_cast<double>(hours / 24) + EncodeTime(static_cast<int>(hours % 24), static_cast<int>(minutes), 0, 0);
}

double TextToDuration(const QString& text)
{
    if (!startsWithDigit(text))
        return 0;
    // A plain number is taken as days, not hours: "1.5" means 36 hours.
    if (IsNumberText(text)) {
        double number = 0;
        return numberOf(text, number) ? number : 0;
    }
    try {
        return ParseDuration(text);
    } catch (const Exception& e) {
        // Typed text that is no duration reads as none: an answer, not a failure.
        TraceIgnored(QStringLiteral("TextToDuration"), e);
        return 0;
    }
}
