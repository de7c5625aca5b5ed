// The list window of an incremental combo: a grid of text rows in one or more columns
// with an optional raised title row, at most MaxRows data rows high, as wide as its
// columns or the combo. It belongs to its combo (a Qt child, deleted with it) but is shown
// as a frameless top-level window under or above the combo. It never takes the keyboard
// focus: the combo keeps it, so typing goes on while the list is open.
//
// Sizes: row height = text height of "WX" in the row font (+1 with row lines), every row
// followed by a 1-pixel gap; title row = text height of "W" in the title font + 4; the
// window is n * (row height + 1) + (title height + 5 with titles, else 4) pixels high for
// n = min(MaxRows, data rows).
#pragma once

#include "controls/grid/stringgrid.h"
#include "platform/core/exception.h"
#include "platform/ui/colors.h"

#include <QFont>

class TCustomIncCombo;

// An operation that is not allowed in the object's state (a bad column width text).
class EInvalidOperation : public Exception
{
public:
    using Exception::Exception;
};

class TIncDropDown : public TStringGrid
{
    Q_OBJECT
public:
    explicit TIncDropDown(TCustomIncCombo* combo);

    TCustomIncCombo* Combo() const { return m_combo; }

    // Settings copied from the combo's drop-down options.
    void SetColLines(bool value);
    bool ColLines() const { return m_colLines; }
    void SetRowLines(bool value);
    bool RowLines() const { return m_rowLines; }
    void SetMaxRows(int value);
    int MaxRows() const { return m_maxRows; }
    void SetThumbTracking(bool value);
    void SetTitleColor(TColor value);
    TColor TitleColor() const { return m_titleColor; }
    void SetTitleFont(const QFont& font);
    QFont TitleFont() const { return m_titleFont; }
    void SetTitles(bool value);
    // 1 with a title row, else 0.
    int TitleRow() const { return m_titleRow; }
    void SetTitleText(const QString& text);
    QString TitleText() const { return m_titleText; }
    void SetListWidth(int value);
    void SetRowColor(TColor value);
    TColor RowColor() const { return m_rowColor; }
    void SetRowFont(const QFont& font);

    // Widths of a column text ("10;x" form, Part of the options); raises
    // EInvalidOperation "Invalid integer value for a column width." for a non-empty column
    // that is no non-negative integer (nothing changes then).
    virtual void SetColWidthsText(const QString& text);
    QString ColWidthsText() const { return m_colWidthsText; }

    // Row count and fixed rows (nothing here).
    virtual void SetupRows() {}
    // Width from the columns: the sum of the column widths (+1 per gap with column lines,
    // + the scroll bar width + 2 when it is needed); ListWidth 0: at least the combo's
    // drop-down width, -1: the combo's width, other: that width. The last column takes
    // what is left.
    virtual void UpdateWidth();
    // Row heights and window height, then UpdateWidth. Nothing while suspended.
    virtual void UpdateSize();
    void SetSuspended(bool value) { m_suspended = value; }
    // Dotted focus frame across all columns of a row.
    virtual void DrawFocusRow(QPainter& painter, int row);
    // The number of data rows (rows below the title row).
    int DataRowCount() const { return RowCount() - m_titleRow; }
    // Whether the vertical scroll bar is needed (more data rows than are shown).
    virtual bool NeedsScrollBar() const;

protected:
    // Raises nothing: numbers of a column text, -1 for an empty column; false when one is
    // bad.
    static bool ParseColWidths(const QString& text, QList<int>& widths);
    void focusInEvent(QFocusEvent* event) override;

    TCustomIncCombo* m_combo;
    bool m_colLines = false;
    bool m_rowLines = false;
    int m_maxRows = 7;
    TColor m_titleColor = clBtnFace;
    QFont m_titleFont;
    int m_titleRow = 0;
    QString m_titleText;
    int m_width = 0;
    QString m_colWidthsText;
    TColor m_rowColor = clWindow;
    bool m_suspended = false;
};
