// Single-line cell texts drawn and measured with their shaped layouts kept. A list shows
// the same few texts (names, states, dates, flags) on every page, and shaping a text is
// most of what drawing or measuring it costs; a kept layout is drawn again without it.
//
// Draw paints exactly what QPainter::drawText(rect, flags, text) paints for one line
// (same position, same clipping); texts the kept layouts do not cover the same way
// (control characters, right-to-left scripts, leading or trailing spaces, word wrap,
// mnemonics, tabs) are handed to drawText itself. Advance is
// QFontMetrics::horizontalAdvance, and keeps the layout it measured for a later Draw in
// the same font. Example: a grid measuring and drawing "Open" in 400 cells of one font
// shapes it once.
//
// The kept layouts belong to one font at one resolution; another font (or a strike-out,
// or another resolution) starts again, so a painter that switches fonts wants one cache
// per font. At most MaxEntries texts are kept.
#pragma once

#include <QFont>
#include <QHash>
#include <QString>
#include <memory>

class QPaintDevice;
class QPainter;
class QRect;
class QTextLayout;

class TCellTextCache
{
public:
    TCellTextCache();
    ~TCellTextCache();
    TCellTextCache(const TCellTextCache&) = delete;
    TCellTextCache& operator=(const TCellTextCache&) = delete;

    static constexpr int MaxEntries = 1024;

    // The painter's font and pen are used as drawText would use them.
    void Draw(QPainter& painter, const QRect& rect, int flags, const QString& text);
    // The width of the text in the font, in whole pixels; device is where it will be
    // drawn (its resolution).
    int Advance(const QFont& font, const QString& text, const QPaintDevice* device);
    // Forgets every kept layout and width.
    void Clear();

    // Whether Draw keeps a layout for the text with the flags (else drawText draws it).
    static bool Keepable(const QString& text, int flags);

private:
    struct Entry;
    // The kept layout of the text in the font resolved for a device of the resolution.
    Entry* Layout(const QFont& font, int dpi, const QString& text);

    QFont m_drawFont;
    int m_drawDpi = -1;
    QHash<QString, std::shared_ptr<Entry>> m_layouts;
    QFont m_measureFont;
    QHash<QString, int> m_advances;
    // The last font Advance was given and that font resolved for its device's resolution.
    QFont m_advanceFont;
    int m_advanceDpi = -1;
    QFont m_advanceResolved;
};
