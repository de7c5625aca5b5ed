// A grid of texts with an object per cell, as the class library's string grid. The default
// painting draws each cell's text two pixels in from the left and top.
#pragma once

#include "controls/grid/customgrid.h"

#include <QHash>
#include <QStringList>
#include <QVariant>

class TStringGrid : public TCustomGrid
{
    Q_OBJECT
public:
    explicit TStringGrid(QWidget* parent = nullptr);

    // The cell's text ("" outside the grid or never set).
    QString Cells(int col, int row) const;
    void SetCells(int col, int row, const QString& text);
    // A value kept with the cell (null when none).
    QVariant Objects(int col, int row) const;
    void SetObjects(int col, int row, const QVariant& value);
    // A whole column / row of texts (RowCount / ColCount entries).
    QStringList Cols(int col) const;
    QStringList Rows(int row) const;
    void SetRows(int row, const QStringList& texts);
    // Removes every text and object.
    void ClearCells();

protected:
    void DrawCell(QPainter& painter, int col, int row, const QRect& rect, TGridDrawState state) override;

private:
    static quint64 Key(int col, int row) { return (quint64(quint32(col)) << 32) | quint32(row); }
    QHash<quint64, QString> m_cells;
    QHash<quint64, QVariant> m_objects;
};
