/*
 * Draws and measures single-line texts, keeping each laid-out line for the next use. Draw and
 * Advance share the lines through Layout, which holds those of one font and dpi at a time. What
 * Keepable rejects is drawn by QPainter::drawText and measured through a separate table of widths.
 * An Entry pointer is good only until the next Layout or Clear call, since either may empty the
 * table.
 */
#include "platform/ui/celltext.h"

#include <QFontMetrics>
#include <QPaintDevice>
#include <QPainter>
#include <QTextLayout>
#include <cmath>

// One kept text: its laid-out line and the size drawText reckons with.
struct TCellTextCache::Entry
{
    QTextLayout layout;
    // The natural text width serves the clipping test in Draw; advance is what Advance returns.
    qreal width = 0;
    qreal height = 0;
    qreal advance = 0;
};

TCellTextCache::TCellTextCache() = default;
TCellTextCache::~TCellTextCache() = default;

void TCellTextCache::Clear()
{
    // The remembered fonts may stay: an empty table is valid for whichever font comes next.
    m_layouts.clear();
    m_advances.clear();
}

bool TCellTextCache::Keepable(const QString& text, int flags)
{
    constexpr int plain = Qt::AlignHorizontal_Mask | Qt::AlignVertical_Mask | Qt::TextSingleLine | Qt::TextDontClip;
    // AlignJustify and AlignAbsolute lie inside the horizontal mask, so they need a test of their
    // own.
    if (text.isEmpty() || (flags & ~plain) || (flags & (Qt::AlignJustify | Qt::AlignAbsolute)))
        return false;
    if (text.front().isSpace() || text.back().isSpace())
        return false;
    for (const QChar ch : text) {
        const char16_t c = ch.unicode();
        // Control characters (drawText turns some into spaces or line breaks, or reads
        // 0x9c as a separator of alternative texts), right-to-left scripts and
        // direction marks, line and paragraph separators, surrogates.
        if (c < 0x20 || (c >= 0x7f && c < 0xa0) || (c >= 0x0590 && c < 0x0900) || (c >= 0x200b && c <= 0x200f)
            || (c >= 0x2028 && c <= 0x202e) || (c >= 0x2060 && c <= 0x206f) || (c >= 0xd800 && c <= 0xdfff)
            || (c >= 0xfb1d && c <= 0xfdff) || (c >= 0xfe70 && c <= 0xfeff))
            return false;
    }
    return true;
}

TCellTextCache::Entry* TCellTextCache::Layout(const QFont& font, int dpi, const QString& text)
{
    if (dpi != m_drawDpi || font != m_drawFont) {
        m_layouts.clear();
        m_drawFont = font;
        m_drawDpi = dpi;
    }
    if (const auto it = m_layouts.constFind(text); it != m_layouts.constEnd())
        return it->get();
    // A full table is dropped whole; no order of use is kept.
    if (m_layouts.size() >= MaxEntries)
        m_layouts.clear();
    auto entry = std::make_shared<Entry>();
    QTextLayout& layout = entry->layout;
    layout.setText(text);
    layout.setFont(font);
    QTextOption option;
    option.setTextDirection(Qt::LeftToRight);
    option.setAlignment(Qt::AlignLeft);
    option.setFlags(QTextOption::IncludeTrailingSpaces);
    layout.setTextOption(option);
    // Keeps the shaped glyphs after endLayout, so that later draws need not shape the text again.
    layout.setCacheEnabled(true);
    // One line laid out as drawText lays it out: placed on a whole pixel below the
    // (negative) leading, as wide as its text.
    const qreal leading = QFontMetricsF(font).leading();
    layout.beginLayout();
    QTextLine line = layout.createLine();
    // Far wider than a cell's text, so that the line is not broken.
    line.setLineWidth(0x01000000);
    const qreal top = std::ceil(-leading + leading);
    line.setPosition(QPointF(0, top));
    entry->height = top + line.ascent() + line.descent();
    entry->width = line.naturalTextWidth();
    entry->advance = line.horizontalAdvance();
    layout.endLayout();
    // Taken before the move, which leaves entry empty; the table then owns the object.
    Entry* result = entry.get();
    m_layouts.insert(text, std::move(entry));
    return result;
}

void TCellTextCache::Draw(QPainter& painter, const QRect& rect, int flags, const QString& text)
{
    if (!Keepable(text, flags) || painter.layoutDirection() == Qt::RightToLeft) {
        painter.drawText(rect, flags, text);
        return;
    }
    // drawText lays out in the painter's font resolved for the device.
    QPaintDevice* device = painter.device();
    Entry* e = Layout(QFont(painter.font(), device), device ? device->logicalDpiY() : 0, text);
    // Offsets stay 0 for left and top. A 14.5-high line centred in a 20-high cell starts 2.75
    // down; a 55-wide text right-aligned in a 40-wide cell gets -15 and sticks out on the left.
    qreal xoff = 0, yoff = 0;
    if (flags & Qt::AlignBottom)
        yoff = rect.height() - e->height;
    else if (flags & Qt::AlignVCenter)
        yoff = (rect.height() - e->height) / 2;
    if (flags & Qt::AlignRight)
        xoff = rect.width() - e->width;
    else if (flags & Qt::AlignHCenter)
        xoff = (rect.width() - e->width) / 2;
    const QRectF bounds(rect.x() + xoff, rect.y() + yoff, e->width, e->height);
    // Clipping costs a painter save and restore, so it is set only when the text leaves the cell.
    const bool clip = !(flags & Qt::TextDontClip) && !QRectF(rect).contains(bounds);
    if (clip) {
        painter.save();
        // Intersecting keeps a clip the caller has already set.
        painter.setClipRect(rect, Qt::IntersectClip);
    }
    const QTextLine line = e->layout.lineAt(0);
    // The bounds above use the natural width, but the line is placed by its advance, so the offset
    // is worked out again.
    if (flags & Qt::AlignRight)
        xoff = rect.width() - line.horizontalAdvance();
    else if (flags & Qt::AlignHCenter)
        xoff = (rect.width() - line.horizontalAdvance()) / 2;
    line.draw(&painter, QPointF(rect.x() + xoff, rect.y() + yoff));
    if (clip)
        painter.restore();
}

// With a device, measuring fills the same table Draw uses, so a text measured first is already
// laid out when drawn in the same font and dpi. Alternating between two fonts empties that table
// at every switch.
int TCellTextCache::Advance(const QFont& font, const QString& text, const QPaintDevice* device)
{
    if (device && Keepable(text, 0)) {
        // A list measures many texts in one font: it is resolved for the device once.
        const int dpi = device->logicalDpiY();
        // isCopyOf only tells whether both fonts share their data, which is cheap. An equal font
        // that is no copy is merely resolved again; Layout compares by value and keeps its lines.
        if (dpi != m_advanceDpi || !font.isCopyOf(m_advanceFont) || font.resolveMask() != m_advanceFont.resolveMask()) {
            m_advanceFont = font;
            m_advanceDpi = dpi;
            m_advanceResolved = QFont(font, device);
        }
        return qRound(Layout(m_advanceResolved, dpi, text)->advance);
    }
    // Reached without a device or for a text Keepable refuses, the empty one included; these
    // widths belong to m_measureFont alone.
    if (font != m_measureFont) {
        m_advances.clear();
        m_measureFont = font;
    }
    if (const auto it = m_advances.constFind(text); it != m_advances.constEnd())
        return *it;
    if (m_advances.size() >= MaxEntries)
        m_advances.clear();
    const int w = QFontMetrics(font).horizontalAdvance(text);
    m_advances.insert(text, w);
    return w;
}
