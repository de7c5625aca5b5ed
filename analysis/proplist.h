// A list of the Data Properties window whose entries are dragged to other lists of the
// window or within itself. A drag carries kPropListMime: the source list's object name and
// the row ("FldList\n3"), and the item-model format, so that the condition tree takes
// fields from it. The target outlines the row under the cursor and hands the drop on.
#pragma once

#include "controls/data/zorvcontrols.h"

#include <QStringList>
#include <functional>

extern const QString kPropListMime;

class TPropList : public TZorvListBox
{
    Q_OBJECT
public:
    explicit TPropList(QWidget* parent = nullptr);

    // Object names of the lists whose entries this one takes (its own name for moves within).
    QStringList AcceptFrom;
    // Target row -1: below the entries.
    std::function<void(TPropList* Target, const QString& SourceName, int SourceRow, int TargetRow)> OnListDrop;

    int DropRow() const { return m_dropRow; }
    // The row at a point of the viewport, -1 below the entries.
    int RowAt(const QPoint& ViewportPos) const;

protected:
    void startDrag(Qt::DropActions supportedActions) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    bool Accepts(const QMimeData* Mime, QString* Source = nullptr, int* Row = nullptr) const;
    int m_dropRow = -1;
};
