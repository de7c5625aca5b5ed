/*
 * Turns a clicked crosstab cell back into the records it summarises. BuildCellList copies the
 * source view, drops its filters and sorts, then adds conditions in a fixed order: row, column,
 * summary value, and last the source's own filter items. AddLabelCondition, used for both row and
 * column, rewrites the label through NormalizeCellValue and extends the filter and the title
 * together, so the two stay in step. StoredCellValue is meant to run beforehand and supply the
 * full-precision value that a minimum or maximum is filtered on.
 */
#include "analysis/celldrill.h"

#include "data/filter/filteritem.h"
#include "data/filter/filterlist.h"
#include "data/filter/filtertable.h"
#include "data/generalroutines.h"
#include "data/schema/zorvtables.h"
#include "platform/core/formatting.h"
#include "platform/db/field.h"
#include "platform/db/table.h"
#include "services/analysis/crosstab.h"

#include <functional>

namespace {

bool IsTimeKind(TFieldType Kind)
{
    return Kind == ftDate || Kind == ftTime || Kind == ftDateTime;
}

bool IsNumberKind(TFieldType Kind)
{
    return Kind == ftSmallint || Kind == ftInteger || Kind == ftWord || Kind == ftFloat || Kind == ftCurrency
           || Kind == ftAutoInc || Kind == ftLargeint;
}

// A missing field counts as ftUnknown, which is neither a time nor a number kind, so callers need
// not test for null first.
TFieldType KindOf(TField* Field)
{
    return Field ? ZorvTables().GetFieldType(Field) : ftUnknown;
}

// A number written so that reading it back gives the same double.
QString ExactNumberText(double Value)
{
    QString text = QString::number(Value, 'g', 17);
    // The shortest text that reads back exactly reads best in titles and files.
    for (int digits = 1; digits < 17; ++digits) {
        // Tries 1 to 16 digits and stops at the first that reads back equal: 0.1 becomes "0.1" at
        // one digit, where 17 digits would give "0.10000000000000001".
        const QString shorter = QString::number(Value, 'g', digits);
        if (shorter.toDouble() == Value) {
            text = shorter;
            break;
        }
    }
    if (FormatSettings.DecimalSeparator != QLatin1Char('.'))
        text.replace(QLatin1Char('.'), FormatSettings.DecimalSeparator);
    return text;
}

// Steps 2 and 3 (and 4) of a drill-down: the condition on the row or column field.
void AddLabelCondition(TCrosstab* Crosstab, TFilterTable* Target, const QString& FieldName, QString Label,
                       QString& Title, const QString& Joiner)
{
    TField* field = nullptr;
    // The copy is closed: its fields may not exist yet, the source's do.
    TDataSet* fields = Target->FindField(FieldName) ? static_cast<TDataSet*>(Target) : Crosstab->SourceDataSet();
    // Sets field and may rewrite Label, so it has to run before value and shown are taken from
    // Label.
    NormalizeCellValue(FieldName, fields, field, Label);
    QString conditionField = FieldName;
    QString value = Label;
    QString shown;
    if (Label != Crosstab->BlankString) {
        shown = QLatin1Char('\'') + Label + QLatin1Char('\'');
    } else if (FieldName.compare(QLatin1String("Work_Person_"), Qt::CaseInsensitive) == 0
               || FieldName.compare(QLatin1String("Work_Date"), Qt::CaseInsensitive) == 0) {
        // Requests without time records: no time worked at all.
        conditionField = QStringLiteral("Work_Time_Total_");
        value = QStringLiteral("0");
        shown = value;
        field = Target->FindField(conditionField);
        if (!field)
            field = Crosstab->SourceDataSet()->FindField(conditionField);
    } else {
        // A blank label on another field asks for an empty value.
        value.clear();
    }
    const QString label = field ? field->DisplayLabel() : conditionField;
    Title += Joiner + label + QStringLiteral(" is ") + shown;
    TFilterItem* item = Target->Filters->AddValue(conditionField, value);
    // Text and number labels must match in whole and by case; dates, times and empty values keep
    // the item's defaults.
    if (!value.isEmpty() && !IsTimeKind(KindOf(field))) {
        item->MatchCase = true;
        item->MatchWhole = true;
    }
}

} // namespace

void NormalizeCellValue(const QString& FieldName, TDataSet* Table, TField*& Field, QString& Text)
{
    // Field is set before the early return, so a caller gets it for blank labels too.
    Field = Table ? Table->FindField(FieldName) : nullptr;
    if (Text.isEmpty() || Text.compare(QLatin1String("Blank"), Qt::CaseInsensitive) == 0 || !Field)
        return;
    switch (KindOf(Field)) {
    case ftFloat:
    case ftCurrency:
        Text = FloatToStr(StrToFloat(Text));
        break;
    case ftDate:
        Text = DateToStr(StrToDate(Text));
        break;
    case ftTime:
        Text = FormatHoursMinutes(ParseDuration(Text));
        break;
    case ftDateTime:
        Text = DateTimeToStr(StrToDateTime(Text));
        break;
    default:
        break;
    }
}

QString BuildCellList(TCrosstab* Crosstab, const TCrosstabCell& Cell, TFilterTable* Target)
{
    TFilterTable* source = Crosstab->SourceDataSet();
    // 1.
    Target->CopyFrom(source);
    // CopyFrom brought the source's sorts and filters along. The filters are cleared here and
    // added again in step 6, behind the cell's own conditions.
    Target->SetSortOrFilter(false);
    Target->Sorts.clear();
    Target->Filters->Clear();

    // 2, 3: the row.
    QString title;
    AddLabelCondition(Crosstab, Target, Crosstab->RowFieldName, Cell.RowLabel, title, QString());

    // 4: the column, unless the cell is in the row labels or the totals column.
    const bool totalsColumn = Crosstab->SummaryType == xtCount || Crosstab->SummaryType == xtSum;
    // With a totals column the last grid column gets no column condition: of 5 columns, 1 to 3 are
    // filtered by column and 4 is the total. Without one, 1 to 4 are.
    const int lastColumn = totalsColumn ? Cell.ColumnCount - 1 : Cell.ColumnCount;
    if (Cell.Column > 0 && Cell.Column < lastColumn && Cell.Column < Crosstab->FieldCount()) {
        const QString label = Crosstab->Fields(Cell.Column)->DisplayLabel();
        AddLabelCondition(Crosstab, Target, Crosstab->ColumnFieldName(), label, title, QStringLiteral(" and "));
    }

    // 5: the summarised value.
    if (Crosstab->SummaryType != xtCount) {
        TField* field = Target->FindField(Crosstab->SummaryFieldName);
        if (!field)
            field = Crosstab->SourceDataSet()->FindField(Crosstab->SummaryFieldName);
        const TFieldType kind = KindOf(field);
        const bool extreme = Crosstab->SummaryType == xtMin || Crosstab->SummaryType == xtMax;
        // In the row labels the cell text is the row's label, no summary value: the
        // records need only have a value there.
        QString text = Cell.Column > 0 ? Cell.CellText : QString();
        // The grid text may be rounded, and a range on it could miss the very record that holds
        // the extreme; the stored value replaces it when known.
        if (extreme && !text.isEmpty() && IsNumberKind(kind) && Cell.StoredValue.isValid() && !Cell.StoredValue.isNull())
            text = ExactNumberText(Cell.StoredValue.toDouble());
        // A minimum or maximum selects the records equal to it, as a range with both ends the
        // same. Durations are left out and take the branch below.
        if (extreme && kind != ftTime && !text.isEmpty()) {
            Target->Filters->AddRange(Crosstab->SummaryFieldName, text, text);
            title += QStringLiteral(" and ") + (field ? field->DisplayLabel() : Crosstab->SummaryFieldName)
                     + QStringLiteral(" is ") + text;
        } else if (!Crosstab->BlankAsZero) {
            // The item is negated: records whose summary field is not empty, or for a duration not
            // 0. With BlankAsZero set, blanks take part in the summary and no condition is added.
            TFilterItem* item = Target->Filters->AddValue(Crosstab->SummaryFieldName,
                                                          kind == ftTime ? QStringLiteral("0") : QString());
            item->MatchWhole = true;
            item->MatchNot = true;
        }
    }

    // 6: the source's own filter, one level deeper than the drill-down's last condition.
    const int count = Target->Filters->Count();
    // Read before the copies are added, while the last item is still the drill-down's own. Adding
    // the same raise to each copy keeps their levels relative to one another: with a last
    // condition at level 1, source items at 1 and 2 move to 2 and 3.
    const int raise = count > 0 ? Target->Filters->GetItem(count - 1)->Level : 0;
    for (int i = 0; i < source->Filters->Count(); ++i) {
        auto* copy = new TFilterItem;
        copy->Assign(*source->Filters->GetItem(i));
        copy->Level += raise;
        Target->Filters->Add(copy);
    }

    // 7.
    Target->TitleLines = QStringList{title};
    return title;
}

QVariant StoredCellValue(TCrosstab* Crosstab, int Column, const QString& RowLabel,
                         const std::function<QString(TField*)>& RowText)
{
    if (!Crosstab->Active() || Column <= 0 || Column >= Crosstab->FieldCount())
        return {};
    // A second table object on the same result table, so the search does not move the crosstab's
    // current record.
    TTable result;
    result.SetDatabaseName(Crosstab->DatabaseName());
    result.SetSessionName(Crosstab->SessionName());
    result.SetTableName(Crosstab->TableName());
    result.SetReadOnly(true);
    result.Open();
    // Looked up by name, since the crosstab's field objects belong to its own data set and would
    // not follow this one.
    TField* row = result.FindField(Crosstab->RowFieldName);
    TField* value = result.FindField(Crosstab->Fields(Column)->FieldName());
    if (!row || !value)
        return {};
    // Reads record by record and stops at the first label equal to RowLabel, case included;
    // RowText must therefore format exactly as the grid does.
    for (result.First(); !result.Eof(); result.Next())
        if (RowText(row) == RowLabel)
            return value->IsNull() ? QVariant() : QVariant(value->AsFloat());
    return {};
}
