// The records behind one cell of a crosstab: a read-only copy of the crosstab's source
// view whose filter selects the cell's row, its column and, for summaries other than a
// count, the records that carry the summarised value; the source's own filter applies
// besides. The title says so in words ("Owner is 'ANNA' and Priority is '2'").
#pragma once

#include <QString>
#include <QVariant>
#include <functional>

class TCrosstab;
class TDataSet;
class TField;
class TFilterTable;

// The cell as the crosstab window's grid shows it.
struct TCrosstabCell
{
    // Grid column (0 the row labels) and the number of grid columns.
    int Column = 0;
    int ColumnCount = 0;
    // The row's label (the text of grid column 0) and the cell's text.
    QString RowLabel;
    QString CellText;
    // The cell's value as the result table stores it (null when not known): a minimum
    // or a maximum is filtered on this, at full precision, rather than on the rounded text.
    QVariant StoredValue;
};

// Field := Table's field named FieldName (null when none). Text, unless it is empty or
// "Blank" (any case), is rewritten by the field's kind: floating-point as a number in
// the locale's format, a date in the short date format, a duration as "h:mm", a
// date-time as date and time; other kinds stay. A text that does not read as its kind
// raises the conversion error.
void NormalizeCellValue(const QString& FieldName, TDataSet* Table, TField*& Field, QString& Text);

// Makes Target a read-only copy of the crosstab's source view (sorting off, no sorts)
// whose filter selects the cell's records, gives it the title and returns the title.
QString BuildCellList(TCrosstab* Crosstab, const TCrosstabCell& Cell, TFilterTable* Target);

// The value the result table holds for the row labelled RowLabel in the crosstab's
// result field Column; null when the row is not found. RowText turns a row field's value
// into its label as the grid shows it.
QVariant StoredCellValue(TCrosstab* Crosstab, int Column, const QString& RowLabel,
                         const std::function<QString(TField*)>& RowText);
