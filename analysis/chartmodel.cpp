/*
 * Turns a crosstab result into plain chart data and keeps the chart settings in an INI section.
 * BuildChartModel reads the settings and walks the crosstab's records once, filling series,
 * points, categories and axis captions; the helpers above it decide labels, numbers and which
 * column is the total. Either the records or the value columns become the series, and a pie puts
 * all cells into a single one. SaveChartSettings and LoadChartSettings must agree on key names,
 * and the equality operator covers the same settings as they do.
 */
#include "analysis/chartmodel.h"

#include "controls/window/formlayout.h"
#include "data/generalroutines.h"
#include "data/inimemo.h"
#include "data/shell/appglobals.h"
#include "platform/core/formatting.h"
#include "platform/db/field.h"
#include "services/analysis/crosstab.h"

#include <QLocale>
#include <algorithm>
#include <cmath>

namespace {

// Saving erases this whole section first, so nothing else can be kept in it.
const QString kSection = QStringLiteral("Chart");

QFont ChartFont(int Size, bool Bold)
{
    QFont f(QStringLiteral("Arial"));
    f.setPointSize(Size);
    f.setBold(Bold);
    return f;
}

// Marks the totals column, which is left out of the chart: it would stand as one more series
// beside the values it sums. Without a totals column the answer is false for every field.
bool IsTotals(const TCrosstab* Crosstab, const TField* Field)
{
    return !Crosstab->TotalsColumn.isEmpty() && Field->FieldName().compare(Crosstab->TotalsColumn, Qt::CaseInsensitive) == 0;
}

// A null cell counts as 0 rather than being skipped, so each series has a point for every
// category. Fractions survive only for the kinds listed; the rest are read as integers.
double PointValue(const TField* Field)
{
    if (Field->IsNull())
        return 0;
    switch (Field->DataType()) {
    case ftFloat:
    case ftCurrency:
    case ftDateTime:
    case ftTime:
        return Field->AsFloat();
    default:
        return Field->AsInteger();
    }
}

// A duration row is labelled in hours and minutes, and a null one as zero; other kinds use the
// field's display text.
QString RowText(TField* Row)
{
    if (EffectiveFieldType(Row) == ftTime)
        return FormatHoursMinutes(Row->IsNull() ? 0.0 : Row->AsFloat());
    return Row->DisplayText();
}

// The result table has the column field's values as its columns, not the field itself, so the
// caption comes from the source view, or is the bare field name when the source or field is not
// found.
QString ColumnFieldLabel(TCrosstab* Crosstab)
{
    if (TFilterTable* source = Crosstab->SourceDataSet())
        if (TField* f = source->FindField(Crosstab->ColumnFieldName()))
            return f->DisplayLabel();
    return Crosstab->ColumnFieldName();
}

} // namespace

TChartSettings::TChartSettings() : TitleFont(ChartFont(10, true)), LabelFont(ChartFont(8, false)) {}

// A new setting has to be added here as well as to saving and loading, or two settings that differ
// only in it compare equal.
bool TChartSettings::operator==(const TChartSettings& o) const
{
    return ChartType == o.ChartType && Chart3D == o.Chart3D && Percent3D == o.Percent3D && Portrait == o.Portrait &&
           ByRows == o.ByRows && Markers == o.Markers && Legend == o.Legend && Stacked == o.Stacked &&
           PieCircle == o.PieCircle && LineStairs == o.LineStairs && LinePoints == o.LinePoints &&
           Points3D == o.Points3D && TitleFont == o.TitleFont && TitleColor == o.TitleColor && BarStyle == o.BarStyle &&
           LabelPosition == o.LabelPosition && LabelBorder == o.LabelBorder && LabelTrans == o.LabelTrans &&
           LabelArrow == o.LabelArrow && AxisVisible == o.AxisVisible && ShowFrame == o.ShowFrame &&
           HorzLines == o.HorzLines && VertLines == o.VertLines && Gradient == o.Gradient &&
           GradientStart == o.GradientStart && GradientEnd == o.GradientEnd &&
           GradientDirection == o.GradientDirection && LabelFont == o.LabelFont && LabelColor == o.LabelColor;
}

void SaveChartSettings(TIniMemo* Memo, const TChartSettings& s)
{
    if (!Memo)
        return;
    // Clears keys left by an earlier save, so the section holds just what is written below.
    Memo->EraseSection(kSection);
    Memo->WriteInteger(kSection, QStringLiteral("ChartType"), s.ChartType);
    Memo->WriteBool(kSection, QStringLiteral("Chart3D"), s.Chart3D);
    Memo->WriteInteger(kSection, QStringLiteral("Percent3D"), s.Percent3D);
    Memo->WriteBool(kSection, QStringLiteral("Portrait"), s.Portrait);
    Memo->WriteBool(kSection, QStringLiteral("ByRows"), s.ByRows);
    Memo->WriteBool(kSection, QStringLiteral("Markers"), s.Markers);
    Memo->WriteBool(kSection, QStringLiteral("Legend"), s.Legend);
    Memo->WriteInteger(kSection, QStringLiteral("Stacked"), s.Stacked);
    Memo->WriteBool(kSection, QStringLiteral("PieCircle"), s.PieCircle);
    Memo->WriteBool(kSection, QStringLiteral("LineStairs"), s.LineStairs);
    Memo->WriteBool(kSection, QStringLiteral("LinePoints"), s.LinePoints);
    // The key differs from the member's name; loading reads the same "3DPoints".
    Memo->WriteBool(kSection, QStringLiteral("3DPoints"), s.Points3D);
    // The font and its colour are stored together under the prefix "Title"; the label font below
    // does the same with "Label".
    WriteMemoFont(Memo, kSection, s.TitleFont, QStringLiteral("Title"), s.TitleColor);
    Memo->WriteInteger(kSection, QStringLiteral("BarStyle"), s.BarStyle);
    Memo->WriteInteger(kSection, QStringLiteral("LabelPosition"), s.LabelPosition);
    Memo->WriteBool(kSection, QStringLiteral("LabelBorder"), s.LabelBorder);
    Memo->WriteBool(kSection, QStringLiteral("LabelTrans"), s.LabelTrans);
    Memo->WriteBool(kSection, QStringLiteral("LabelArrow"), s.LabelArrow);
    Memo->WriteBool(kSection, QStringLiteral("AxisVisible"), s.AxisVisible);
    Memo->WriteBool(kSection, QStringLiteral("ShowFrame"), s.ShowFrame);
    Memo->WriteBool(kSection, QStringLiteral("HorzLines"), s.HorzLines);
    Memo->WriteBool(kSection, QStringLiteral("VertLines"), s.VertLines);
    Memo->WriteBool(kSection, QStringLiteral("Gradient"), s.Gradient);
    Memo->WriteInteger(kSection, QStringLiteral("GradientStart"), s.GradientStart);
    Memo->WriteInteger(kSection, QStringLiteral("GradientEnd"), s.GradientEnd);
    Memo->WriteInteger(kSection, QStringLiteral("GradientDirection"), s.GradientDirection);
    WriteMemoFont(Memo, kSection, s.LabelFont, QStringLiteral("Label"), s.LabelColor);
}

// A missing key gives the default setting, except for the two fonts with their colours and the two
// gradient colours, which fall back to what s already holds. The caller should therefore pass an
// initialised s. A null Memo leaves s unchanged.
void LoadChartSettings(TIniMemo* Memo, TChartSettings& s)
{
    if (!Memo)
        return;
    const TChartSettings d;
    s.ChartType = Memo->ReadInteger(kSection, QStringLiteral("ChartType"), d.ChartType);
    // BuildChartModel compares chart types by order, so a stored number outside ctArea to ctPie is
    // replaced by the default type.
    if (s.ChartType < ctArea || s.ChartType > ctPie)
        s.ChartType = d.ChartType;
    s.Chart3D = Memo->ReadBool(kSection, QStringLiteral("Chart3D"), d.Chart3D);
    s.Percent3D = Memo->ReadInteger(kSection, QStringLiteral("Percent3D"), d.Percent3D);
    s.Portrait = Memo->ReadBool(kSection, QStringLiteral("Portrait"), d.Portrait);
    s.ByRows = Memo->ReadBool(kSection, QStringLiteral("ByRows"), d.ByRows);
    s.Markers = Memo->ReadBool(kSection, QStringLiteral("Markers"), d.Markers);
    s.Legend = Memo->ReadBool(kSection, QStringLiteral("Legend"), d.Legend);
    s.Stacked = Memo->ReadInteger(kSection, QStringLiteral("Stacked"), d.Stacked);
    s.PieCircle = Memo->ReadBool(kSection, QStringLiteral("PieCircle"), d.PieCircle);
    s.LineStairs = Memo->ReadBool(kSection, QStringLiteral("LineStairs"), d.LineStairs);
    s.LinePoints = Memo->ReadBool(kSection, QStringLiteral("LinePoints"), d.LinePoints);
    s.Points3D = Memo->ReadBool(kSection, QStringLiteral("3DPoints"), d.Points3D);
    s.TitleFont = ReadMemoFont(Memo, kSection, s.TitleFont, QStringLiteral("Title"), &s.TitleColor);
    s.BarStyle = Memo->ReadInteger(kSection, QStringLiteral("BarStyle"), d.BarStyle);
    s.LabelPosition = Memo->ReadInteger(kSection, QStringLiteral("LabelPosition"), d.LabelPosition);
    s.LabelBorder = Memo->ReadBool(kSection, QStringLiteral("LabelBorder"), d.LabelBorder);
    s.LabelTrans = Memo->ReadBool(kSection, QStringLiteral("LabelTrans"), d.LabelTrans);
    s.LabelArrow = Memo->ReadBool(kSection, QStringLiteral("LabelArrow"), d.LabelArrow);
    s.AxisVisible = Memo->ReadBool(kSection, QStringLiteral("AxisVisible"), d.AxisVisible);
    s.ShowFrame = Memo->ReadBool(kSection, QStringLiteral("ShowFrame"), d.ShowFrame);
    s.HorzLines = Memo->ReadBool(kSection, QStringLiteral("HorzLines"), d.HorzLines);
    s.VertLines = Memo->ReadBool(kSection, QStringLiteral("VertLines"), d.VertLines);
    s.Gradient = Memo->ReadBool(kSection, QStringLiteral("Gradient"), d.Gradient);
    s.GradientStart = Memo->ReadInteger(kSection, QStringLiteral("GradientStart"), s.GradientStart);
    s.GradientEnd = Memo->ReadInteger(kSection, QStringLiteral("GradientEnd"), s.GradientEnd);
    s.GradientDirection = Memo->ReadInteger(kSection, QStringLiteral("GradientDirection"), d.GradientDirection);
    s.LabelFont = ReadMemoFont(Memo, kSection, s.LabelFont, QStringLiteral("Label"), &s.LabelColor);
}

// Gives the series or point colour for a position, starting over after 15: index 15 is red again,
// like index 0.
QColor ChartColor(int Index)
{
    static const QColor colours[] = {QColor(255, 0, 0),   QColor(0, 128, 0),   QColor(255, 255, 0), QColor(0, 0, 255),
                                     QColor(255, 255, 255), QColor(128, 128, 128), QColor(255, 0, 255), QColor(0, 128, 128),
                                     QColor(0, 0, 128),   QColor(128, 0, 0),   QColor(0, 255, 0),   QColor(128, 0, 128),
                                     QColor(128, 128, 0), QColor(0, 255, 255), QColor(192, 192, 192)};
    // White would vanish on the chart's face: the next colour instead.
    QColor c = colours[size_t(Index) % (sizeof colours / sizeof colours[0])];
    // Happens at index 4 of each round; the orange used is not in the table, so it repeats no
    // other entry.
    if (c == Qt::white)
        c = QColor(255, 128, 0);
    return c;
}

// Rounds to three decimals, drops trailing zeros, groups the whole part and puts the sign back
// last. With a comma and a point as separators, -1234.5 goes through "1234.500", "1234" and "5" to
// "-1,234.5".
QString FormatChartValue(double Value, bool Percent)
{
    // Grouped by our own text, whatever the axis component would do: "#,##0.###".
    const bool negative = Value < 0;
    // QString::number writes a point whatever the locale, so splitting at the point below is
    // reliable; the locale's separator is put in only at the end.
    QString digits = QString::number(std::fabs(Value), 'f', 3);
    QString decimals = digits.section(QChar('.'), 1);
    QString whole = digits.section(QChar('.'), 0, 0);
    while (decimals.endsWith(QChar('0')))
        decimals.chop(1);
    // Inserts from the right, so the positions still to come do not shift: "1234567" gets a
    // separator at 4, then at 1. A null separator turns grouping off.
    if (!FormatSettings.ThousandSeparator.isNull())
        for (int i = int(whole.size()) - 3; i > 0; i -= 3)
            whole.insert(i, FormatSettings.ThousandSeparator);
    // The sign is dropped when the rounded number is zero, so -0.0004 reads "0" and not "-0".
    QString text = (negative && (whole != QStringLiteral("0") || !decimals.isEmpty()) ? QStringLiteral("-") : QString()) + whole;
    if (!decimals.isEmpty())
        text += FormatSettings.DecimalSeparator + decimals;
    return Percent ? text + QChar('%') : text;
}

// Field 0 of the crosstab is the row label and the later fields are values. With ByRows each
// record is a series and the columns are the categories; otherwise each column is a series and the
// records are the categories, in reverse order.
TChartModel BuildChartModel(TCrosstab* Crosstab, const TChartSettings& Settings)
{
    TChartModel model;
    model.ChartType = Settings.ChartType;
    model.Stacked = Settings.Stacked;
    const bool pie = Settings.ChartType == ctPie;
    // Shares of 100% apply only to the chart types up to ctColumn in the enumeration; for later
    // types the stacking setting does not change the caption or format.
    const bool percent = Settings.Stacked == csStacked100 && Settings.ChartType <= ctColumn;
    const QString summary = Crosstab->SummaryCaption();
    if (percent) {
        model.ValueAxisTitle = Crosstab->SummaryType == xtCount ? QStringLiteral("Percent") : summary + QStringLiteral(" Percent");
        model.ValueFormat = QStringLiteral("#,##0.###%");
    } else {
        model.ValueAxisTitle = summary;
        model.ValueFormat = QStringLiteral("#,##0.###");
    }
    model.ValueAxisIsBottom = Settings.ChartType == ctHorzBar;
    // The value axis is described before this test, so an inactive crosstab or one without value
    // columns still yields its caption and format, with no series.
    if (!Crosstab->Active() || Crosstab->FieldCount() < 2)
        return model;
    TField* row = Crosstab->Fields(0);
    const QString rowLabel = row->DisplayLabel();
    const QString columnLabel = ColumnFieldLabel(Crosstab);
    // These fields are read again for each record: the pointers stay the same while their values
    // follow the current record.
    std::vector<TField*> values;
    for (int i = 1; i < Crosstab->FieldCount(); ++i)
        if (!IsTotals(Crosstab, Crosstab->Fields(i)))
            values.push_back(Crosstab->Fields(i));

    // The loops below move the crosstab's current record, and bound controls should not follow.
    // Every path from here must reach EnableControls.
    Crosstab->DisableControls();
    if (Settings.ByRows) {
        model.CategoryAxisTitle = columnLabel;
        model.LegendCaption = pie ? QStringLiteral("[") + rowLabel + QStringLiteral(", ") + columnLabel + QStringLiteral("]") : rowLabel;
        for (TField* f : values)
            model.Categories << f->DisplayLabel();
        for (Crosstab->First(); !Crosstab->Eof(); Crosstab->Next()) {
            const QString title = RowText(row);
            // A pie opens a series for the first record only, and later records add their cells to
            // it; other types open one per record.
            if (!pie || model.Series.empty()) {
                TChartSeriesData series;
                series.Title = title;
                series.Color = ChartColor(int(model.Series.size()));
                model.Series.push_back(series);
            }
            // Taken after the push_back, which may move the series in memory and would leave an
            // earlier reference dangling.
            TChartSeriesData& series = model.Series.back();
            for (TField* f : values) {
                TChartPoint p;
                p.Label = pie ? QStringLiteral("[") + title + QStringLiteral(", ") + f->DisplayLabel() + QStringLiteral("]")
                              : f->DisplayLabel();
                p.Value = PointValue(f);
                p.Color = series.Color;
                series.Points.push_back(p);
            }
        }
    } else {
        model.CategoryAxisTitle = rowLabel;
        model.LegendCaption = pie ? QStringLiteral("[") + rowLabel + QStringLiteral(", ") + columnLabel + QStringLiteral("]") : columnLabel;
        const size_t count = pie ? 1 : values.size();
        for (size_t i = 0; i < count; ++i) {
            TChartSeriesData series;
            series.Title = values[i]->DisplayLabel();
            series.Color = ChartColor(int(i));
            model.Series.push_back(series);
        }
        // From the last record back to the first, as the categories stand in the chart.
        std::vector<QString> rows;
        for (Crosstab->First(); !Crosstab->Eof(); Crosstab->Next()) {
            const QString title = RowText(row);
            rows.push_back(title);
            for (size_t i = 0; i < values.size(); ++i) {
                // A pie collects the cells record by record in series 0; otherwise column i feeds
                // series i.
                TChartSeriesData& series = model.Series[pie ? 0 : i];
                TChartPoint p;
                p.Label = pie ? QStringLiteral("[") + title + QStringLiteral(", ") + values[i]->DisplayLabel() + QStringLiteral("]")
                              : title;
                p.Value = PointValue(values[i]);
                p.Color = series.Color;
                series.Points.push_back(p);
            }
        }
        // The categories are turned round in the same way as the points below; reversing only one
        // of them would put values under the wrong labels.
        for (auto it = rows.rbegin(); it != rows.rend(); ++it)
            model.Categories << *it;
        for (TChartSeriesData& series : model.Series) {
            if (pie) {
                // One point per cell: reversed record by record, each record's cells in order.
                std::vector<TChartPoint> reversed;
                const size_t n = values.size();
                // With 2 records of 3 columns, points 0 to 5 come out as 3, 4, 5, 0, 1, 2. A plain
                // reversal would turn the columns round as well.
                for (size_t r = rows.size(); r-- > 0;)
                    for (size_t i = 0; i < n; ++i)
                        reversed.push_back(series.Points[r * n + i]);
                series.Points = reversed;
            } else {
                // Each series here has one point per record, so reversing the points reverses the
                // records.
                std::reverse(series.Points.begin(), series.Points.end());
            }
        }
    }
    Crosstab->EnableControls();
    // A lone series would be drawn in one colour throughout, so each point takes its own by
    // position. This replaces the series colour set above and applies to a pie as well as to other
    // types with just one series.
    if (model.Series.size() == 1)
        for (size_t i = 0; i < model.Series[0].Points.size(); ++i)
            model.Series[0].Points[i].Color = ChartColor(int(i));
    return model;
}
