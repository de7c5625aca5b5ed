/*
 * Lays out and paints a legend in columns at the right edge of a chart. SetEntries stores the data
 * and calls Layout, which computes the rectangles and elided texts and reserves the chart's right
 * margin; paint only draws those stored results. Layout must run again whenever the chart's size,
 * title or the legend's visibility changes, since paint measures none of these.
 */
#include "analysis/chartlegend.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QtCharts/QChart>
#include <algorithm>
#include <cmath>

namespace {
const qreal Gap = 10;      // between the legend and the chart's edges
const qreal ColumnGap = 12; // between two columns
} // namespace

// The right margin found at construction is kept, so that Layout can restore it when the legend is
// hidden or empty.
TChartLegend::TChartLegend(QChart* Chart)
    : QGraphicsItem(Chart), m_chart(Chart), m_defaultRight(Chart->margins().right())
{
    setZValue(10);
}

void TChartLegend::SetEntries(const std::vector<Entry>& Entries, const QString& Caption, const QFont& Font)
{
    m_entries = Entries;
    m_caption = Caption;
    m_font = Font;
    Layout();
}

QStringList TChartLegend::ShownTexts() const
{
    return m_shown;
}

QRectF TChartLegend::EntryRect(int Index) const
{
    return Index >= 0 && Index < int(m_entryRects.size()) ? m_entryRects[size_t(Index)] : QRectF();
}

void TChartLegend::Layout()
{
    // Must precede any change to m_rect: the scene still needs the old bounding rectangle to
    // repaint the place the legend leaves.
    prepareGeometryChange();
    m_entryRects.clear();
    m_shown.clear();
    m_columns = 0;
    const QRectF chart = m_chart->rect();
    QMargins margins = m_chart->margins();
    if (!isVisible() || m_entries.empty() || chart.isEmpty()) {
        m_rect = QRectF();
        margins.setRight(m_defaultRight);
        m_chart->setMargins(margins);
        return;
    }
    const QFontMetricsF metrics(m_font);
    m_rowHeight = std::ceil(metrics.height()) + 3;
    const qreal swatch = std::ceil(metrics.height() * 0.75);
    // Below the title, above the bottom edge.
    qreal top = chart.top() + Gap;
    if (!m_chart->title().isEmpty())
        top += QFontMetricsF(m_chart->titleFont()).height() * (m_chart->title().count(QLatin1Char('\n')) + 1) + 6;
    const qreal captionHeight = m_caption.isEmpty() ? 0 : m_rowHeight;
    const qreal available = std::max(m_rowHeight, chart.bottom() - Gap - top - captionHeight);
    const int count = int(m_entries.size());
    // At least one row, at most one per entry. For 50 entries and 380 pixels at 16 a row, 23 rows
    // fit, and the rounded-up division gives (50 + 22) / 23 = 3 columns.
    const int rows = std::max(1, std::min(count, int(available / m_rowHeight)));
    m_columns = (count + rows - 1) / rows;

    qreal widest = 0;
    for (const Entry& e : m_entries)
        widest = std::max(widest, metrics.horizontalAdvance(e.Text));
    // The columns take at most 60% of the chart; longer labels are elided to fit.
    const qreal limit = chart.width() * 0.6;
    qreal textWidth = std::ceil(widest);
    const qreal columnExtra = swatch + 4 + ColumnGap;
    // Shares the limit among the columns: 300 pixels for 3 columns with 26 extra each leave 74 for
    // text. The width of four M's is the floor, even where that exceeds the share.
    if (m_columns * (textWidth + columnExtra) > limit)
        textWidth = std::max(metrics.horizontalAdvance(QStringLiteral("MMMM")), limit / m_columns - columnExtra);
    const qreal columnWidth = textWidth + columnExtra;
    // No gap follows the last column. A caption wider than the columns widens the legend, up to
    // the limit.
    const qreal width = std::max(m_columns * columnWidth - ColumnGap,
                                 m_caption.isEmpty() ? 0.0 : std::min(limit, metrics.horizontalAdvance(m_caption)));
    m_rect = QRectF(chart.right() - Gap - width, top, width, captionHeight + rows * m_rowHeight);
    for (int i = 0; i < count; ++i) {
        // Entries run down a column before starting the next: with 23 rows, entry 25 stands in
        // column 1, row 2.
        const int column = i / rows;
        const int row = i % rows;
        m_entryRects.emplace_back(m_rect.left() + column * columnWidth, m_rect.top() + captionHeight + row * m_rowHeight,
                                  columnWidth - ColumnGap, m_rowHeight);
        m_shown << metrics.elidedText(m_entries[size_t(i)].Text, Qt::ElideRight, textWidth);
    }
    margins.setRight(int(std::ceil(width + 2 * Gap)));
    m_chart->setMargins(margins);
}

QRectF TChartLegend::boundingRect() const
{
    return m_rect.adjusted(-1, -1, 1, 1);
}

void TChartLegend::paint(QPainter* Painter, const QStyleOptionGraphicsItem*, QWidget*)
{
    if (m_rect.isEmpty())
        return;
    Painter->save();
    Painter->setFont(m_font);
    Painter->setPen(Qt::black);
    const QFontMetricsF metrics(m_font);
    // The same formula as in Layout; a different swatch size would leave the elided texts a width
    // they were not cut for.
    const qreal swatch = std::ceil(metrics.height() * 0.75);
    if (!m_caption.isEmpty())
        Painter->drawText(QRectF(m_rect.left(), m_rect.top(), m_rect.width(), m_rowHeight),
                          Qt::AlignLeft | Qt::AlignVCenter, metrics.elidedText(m_caption, Qt::ElideRight, m_rect.width()));
    for (size_t i = 0; i < m_entryRects.size(); ++i) {
        const QRectF r = m_entryRects[i];
        const QRectF box(r.left(), r.center().y() - swatch / 2, swatch, swatch);
        // Width 0 is a cosmetic pen, one pixel at any scale.
        Painter->setPen(QPen(Qt::black, 0));
        Painter->setBrush(m_entries[i].Color);
        Painter->drawRect(box);
        Painter->drawText(QRectF(box.right() + 4, r.top(), r.width() - swatch - 4, r.height()), Qt::AlignLeft | Qt::AlignVCenter,
                          m_shown[int(i)]);
    }
    Painter->restore();
}
