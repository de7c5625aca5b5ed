// View files: a list, crosstab, chart or report kept as INI text in a file of its own
// (".zvl", ".zvx", ".zvc", ".zvr"), with its table, columns, filters, sorts, title and the
// settings of its window.
//
// Every view file is written by one routine, WriteViewFile: the whole text is gathered in
// memory and put in place in one atomic replace, so a save that fails part-way (a full
// disk, a writer that raises) leaves the earlier file exactly as it was.
#pragma once

#include <QString>
#include <functional>

class TFilterTable;
class TIniMemo;

enum TViewFileKind { vfList = 0, vfCrosstab = 1, vfChart = 2, vfReport = 3 };

// The extension of a kind without its dot ("zvl", "zvx", "zvc", "zvr"); "zvl" out of range.
QString ViewFileExtension(int Kind);
// "List", "Crosstab", "Chart", "Report".
QString ViewFileKindWord(int Kind);
// The open dialog's filter of every kind.
extern const QString ViewFileFilter;

// Writes FileName from scratch: Build fills the INI text (gathered in memory, booleans
// "1"/"0" as in files) and answers whether it wrote all. Only then is the file replaced,
// in one rename. False when Build answered false; an exception from Build or from the
// write ("Unable to write to <file>") propagates. In every failure the earlier file stays
// byte for byte.
bool WriteViewFile(const QString& FileName, const std::function<bool(TIniMemo&)>& Build);

// The list or crosstab file of a table: a TCrosstab writes its crosstab part; any other
// table empties its IniOptions (and keeps them so) and writes every part of its view.
// On success the view-changed flags and the changed-title mark are cleared; on failure
// they stay, so the window still offers to save. Exceptions of the writers propagate.
bool SaveTableViewFile(const QString& FileName, TFilterTable* Table);

// The parts a crosstab file keeps, as the crosstab and chart windows write it: the source
// writes its filters and range (not its fields, sorts or title), the result its sorts and
// title (not its filters, fields or range).
class TCrosstab;
void SetCrosstabViewIniOptions(TCrosstab* Crosstab);

// The content tests of the open routine: [Chart] with non-empty "ChartType" and "ByRows";
// [Crosstab] with non-empty "RowField" and "ColField".
bool IsChartViewFile(TIniMemo* Ini);
bool IsCrosstabViewFile(TIniMemo* Ini);
// The kind a file opens as: a report by its extension ".zvr" (any case, the file's own
// name only), else a chart, crosstab or list by its content. Reads the file.
int ViewFileKindOf(const QString& Path);

// The title a list or crosstab window hands its caption: Title without the kind word at
// its end (and the blanks before it).
QString TitleWithoutKindWord(const QString& Title, const QString& KindWord);
// The caption of a view window: the title without the kind word, " - ", the file's base
// name ("Untitled" without a file) and, unless the base name holds the kind word
// (ignoring case), a blank and the kind word; without a title the part after " - " alone.
QString ViewWindowCaption(const QString& KindWord, const QString& FileName, const QString& Title);
