// The chart's legend, drawn by the chart window in place of the one of Qt Charts, which lays
// a bottom legend out in a single row and elides every label to nothing when the entries
// are many (a pie of fifty slices). Here the entries stand in columns at the chart's right
// edge, each column as high as the chart allows, under the legend caption; labels are
// elided only when even the columns cannot take them (in 60% of the chart's width).
//
// Example: 50 entries on a chart 400 pixels high with 16-pixel rows give three columns.
#pragma once

#include <QColor>
#include <QFont>
#include <QGraphicsItem>
#include <QStringList>
#include <vector>

class QChart;

class TChartLegend : public QGraphicsItem
{
public:
    struct Entry
    {
        QColor Color;
        QString Text;
    };

    // A child of Chart (drawn, grabbed, printed and exported with it).
    explicit TChartLegend(QChart* Chart);

    void SetEntries(const std::vector<Entry>& Entries, const QString& Caption, const QFont& Font);
    // Places the legend at the chart's right edge and gives the chart the room it takes
    // (its right margin); a hidden legend gives the room back.
    void Layout();

    // What the last layout gave: columns, and each entry's text as drawn.
    int Columns() const { return m_columns; }
    QStringList ShownTexts() const;
    // Entry Index's rectangle in chart coordinates.
    QRectF EntryRect(int Index) const;

    QRectF boundingRect() const override;
    void paint(QPainter* Painter, const QStyleOptionGraphicsItem* Option, QWidget* Widget) override;

private:
    QChart* m_chart;
    std::vector<Entry> m_entries;
    QString m_caption;
    QFont m_font;
    QRectF m_rect;
    std::vector<QRectF> m_entryRects;
    QStringList m_shown;
    int m_columns = 0;
    qreal m_rowHeight = 0;
    int m_defaultRight = 0;
};
