// What a chart shows, taken from a crosstab without drawing anything: the [Chart] settings
// and the chart model (series with their points, labels, values and colours, the axis
// titles and the value format). The chart window draws the model with Qt Charts; tests
// read it directly.
//
// Example: owners (rows) by status (columns), counted, by rows: one series per owner,
// each with one point per status column; the "Totals" column is never charted.
#pragma once

#include <QColor>
#include <QFont>
#include <QString>
#include <QStringList>
#include <vector>

class TCrosstab;
class TIniMemo;

enum TChartType { ctArea = 0, ctHorzBar = 1, ctColumn = 2, ctLine = 3, ctPie = 4 };
enum TChartStacking { csFrontToBack = 0, csSideBySide = 1, csStacked = 2, csStacked100 = 3 };

class TChartSettings
{
public:
    TChartSettings();

    int ChartType = ctColumn;
    bool Chart3D = true;
    int Percent3D = 15;
    bool Portrait = false;
    bool ByRows = true;
    bool Markers = false;
    bool Legend = true;
    int Stacked = csStacked;
    bool PieCircle = false;
    bool LineStairs = false;
    bool LinePoints = false;
    bool Points3D = false;
    QFont TitleFont;
    int TitleColor = 0;
    // 0 rectangle, 1 pyramid, 2 inverted pyramid, 3 cylinder, 4 ellipse, 5 arrow, 6 gradient.
    int BarStyle = 0;
    int LabelPosition = 16;
    bool LabelBorder = true;
    bool LabelTrans = false;
    bool LabelArrow = true;
    bool AxisVisible = true;
    bool ShowFrame = true;
    bool HorzLines = true;
    bool VertLines = false;
    bool Gradient = false;
    int GradientStart = 0xFFFFFF;
    int GradientEnd = 0xFFFFFF;
    int GradientDirection = 1;
    QFont LabelFont;
    int LabelColor = 0;
    // Kept with the chart, not a [Chart] key: the chart title shows.
    bool ShowTitle = true;

    bool operator==(const TChartSettings& Other) const;
};

// [Chart], erased first, keys in the file's order; reading gives the defaults for what is
// missing (a font size above 64 reads as 8).
void SaveChartSettings(TIniMemo* Memo, const TChartSettings& Settings);
void LoadChartSettings(TIniMemo* Memo, TChartSettings& Settings);

struct TChartPoint
{
    QString Label;
    double Value = 0;
    QColor Color;
};

struct TChartSeriesData
{
    QString Title;
    QColor Color;
    std::vector<TChartPoint> Points;
};

struct TChartModel
{
    int ChartType = ctColumn;
    int Stacked = csStacked;
    std::vector<TChartSeriesData> Series;
    // The category labels in order (the points' labels of the longest series).
    QStringList Categories;
    QString CategoryAxisTitle;
    QString ValueAxisTitle;
    // "#,##0.###" or, stacked 100%, "#,##0.###%".
    QString ValueFormat;
    // The value axis is the bottom one (horizontal bars), else the left one.
    bool ValueAxisIsBottom = false;
    QString LegendCaption;
};

// The colour of series (or point) number Index.
QColor ChartColor(int Index);

// Fills the model from the crosstab's result, by rows or by columns as the settings say.
TChartModel BuildChartModel(TCrosstab* Crosstab, const TChartSettings& Settings);

// A value as the value axis writes it: thousands grouped, at most three decimals, with
// "%" after it in a stacked 100% chart.
QString FormatChartValue(double Value, bool Percent);
