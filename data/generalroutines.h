// The general helpers of the system: folders and files, splitting and joining text, and
// the reading of numbers, dates and durations that users type into filters, rules and
// time records. Number and date texts follow the program-wide FormatSettings and accept
// either decimal separator and several date separators.
#pragma once

#include "platform/core/datetime.h"

#include <QString>
#include <QStringList>

// --- Files and folders ------------------------------------------------------------

// Creates the text file, or truncates it to empty, and closes it. Raises Exception
// "Cannot create file <name>: <reason>" when that fails.
void CreateEmptyFile(const QString& fileName);
// The temporary folder: the environment variable TMPDIR when it names an existing
// directory, else "/tmp" (created when missing). Never ends in "/".
QString GetTempFolder();
// A file name that does not exist yet in directory: the first three characters of prefix,
// four hexadecimal digits, "." and extension (no dot when extension is empty). The file
// is not created.
QString GetTempFileNameIn(const QString& directory, const QString& prefix, const QString& extension);
// Total size in bytes of the files (not subfolders) directly in directory; 0 when it
// does not exist.
qint64 GetDirectorySize(const QString& directory);
// True when the lower-case extension contains "htm" (".htm", ".html", ".shtml").
bool IsHtmlFile(const QString& fileName);

// --- Text -------------------------------------------------------------------------

// "true" or "false".
QString BoolToText(bool value);
// True when the text is empty or only blanks.
bool IsBlankText(const QString& text);
// Deletes blank lines at the start and every blank line that follows another blank line;
// the last line is never deleted.
void SqueezeBlankLines(QStringList& lines);
// With "." as the program's decimal separator every "," becomes "."; with "," every "."
// becomes ","; other separators leave the text unchanged.
QString NormalizeDecimalSeparator(const QString& text);
// Skips leading separator characters, then returns the text up to the next separator or
// line break; text keeps what follows that separator (a CR LF pair counts as one break).
QString CutNextToken(QString& text, const QString& separators);
// Clears words and adds every blank-separated word of text once (compared without case).
void SplitWords(const QString& text, QStringList& words);
// As CutNextToken with blanks, ";" and line breaks skipped in front, and ";" or a line
// break ending the item; blanks inside the item stay.
QString CutNextItem(QString& text);
// Clears list and adds every non-empty item of text (see CutNextItem).
void SplitToStringList(QStringList& list, const QString& text);
// The entries joined by ", ".
QString JoinWithCommas(const QStringList& list);
// Clears list and adds the trimmed items of text separated by ", "; an empty text adds
// nothing.
void SplitCommaList(QStringList& list, const QString& text);
// True for "Yes" or "No" in any case.
bool IsYesNoText(const QString& text);

// --- Numbers, dates and durations -------------------------------------------------

// True when the text has only digits and at most one "." or ","; that separator is then
// replaced by the program's decimal separator. Otherwise the text stays and the result is
// false. The empty text is true. IsNumberText makes the same test without changing text.
bool NormalizeNumberText(QString& text);
bool IsNumberText(const QString& text);
// 0 when x and y differ by less than 1e-15, 1 when x is larger, -1 when smaller.
int CompareFloat(double x, double y);
// Milliseconds dropped, and the seconds too unless keepSeconds.
TDateTime TruncateTime(bool keepSeconds, TDateTime value);
// True when the first character is a digit and the text converts to a non-zero date-time
// (IsDateTimeText) or date (IsDateText).
bool IsDateTimeText(const QString& text);
bool IsDateText(const QString& text);
// With "/" as the program's date separator: every "-" becomes "/", or, when there is no
// "-", every "." becomes "/". Other separators leave the text unchanged.
QString NormalizeDateSeparators(const QString& text);
// 0 unless the text starts with a digit. A number text is read as a number. Otherwise,
// after NormalizeDateSeparators: with withTime the date-time when it converts; else the
// date; else (without withTime) the day of the date-time; else 0.
TDateTime TextToDateOrNumber(const QString& text, bool withTime);
// The text unchanged unless TextToDateOrNumber gives a non-zero value; then that value in
// dateFormat, or in dateFormat, a blank and timeFormat when withTime.
QString ReformatDateText(const QString& text, bool withTime, const QString& dateFormat,
                         const QString& timeFormat);
// "h:mm" of a span in days; every whole day counts 24 hours ("26:30").
QString FormatHoursMinutes(double span);
// Hour and minute of a value. Twelve-hour: hour 0 becomes 12, hours from 13 lose 12.
// Otherwise whole days are added to the hour as 24 hours each. pm is set from 12:00 on.
void DecodeHourMinute(bool twelveHour, TDateTime value, int& hour, int& minute, bool& pm);
// Reads "h:mm" (hours may exceed 24) as a span in days. The empty text and "0" give 0.
// Raises Exception "Invalid Duration (h:mm): <text>" for any other character than digits
// and ":", minutes above 59, missing digits on either side of ":", or a plain number.
double ParseDuration(const QString& text);
// 0 for an empty text or one not starting with a digit; a number text as a number;
// otherwise ParseDuration, 0 when that fails. Never raises.
double TextToDuration(const QString& text);
