// CSV export of a list: one header line with the column labels and one line per record
// of the table's current view, the visible fields in their order.
//
// The file is UTF-8 without a byte-order mark, lines end in CR LF, the separator is ","
// and texts are quoted with '"' (a quote inside doubled). Numbers are written with "."
// as decimal separator and no thousands separator whatever the program's format
// settings, so a spreadsheet in any locale reads the same values; dates are written in
// the short date format (quoted when that text holds a separator or a quote).
//
//   "Request","Title","Effort","Opened"
//   17,"Printer ""B"" jams",1.5,"3/4/2024 9:30:00 AM"
//
// Memo and other blob columns have no cell: a visible one between two written columns
// leaves an empty column, so header and records always have the same separators.
#pragma once

#include <QString>

class TFilterTable;

// Writes the file (an existing one is overwritten); true when done. A file that cannot
// be written raises Exception; the table's browse setting is restored and the file
// closed first.
bool WriteTableCSV(TFilterTable* Table, const QString& FileName);
