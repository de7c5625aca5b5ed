// The data grid: the records of a data source's dataset, one row per record and one column
// per visible field, with a title row, an indicator column marking the current record, and
// an in-place editor for the current cell. The current row is the dataset's current
// record: moving in the grid moves the dataset (posting a pending edit first) and moving
// the dataset moves the grid.
//
// The grid keeps one record buffer per row (TRecordBuffer) and paints the other rows from
// them; it reads every record of the dataset, so it is meant for the short tables a form
// shows whole (lookup tables, detail lists), not for the work-request list.
//
// Editing (dgEditing, not ReadOnly): F2, Enter on a closed editor, a typed character or a
// click on the current cell opens the editor on the current cell; Enter writes its text
// into the field (the dataset goes into edit state), Escape closes it and cancels the
// dataset's edit. With dgAlwaysShowEditor the editor stays open while the grid has the
// focus.
#pragma once

#include "controls/grid/customgrid.h"
#include "platform/db/dataset.h"

#include <QPointer>
#include <memory>
#include <vector>

class QLineEdit;
class TDataSource;
class TField;

// The bit positions are the class library's (dgIndicator is bit 3).
enum TDBGridOption {
    dgEditing = 0x1, dgAlwaysShowEditor = 0x2, dgTitles = 0x4, dgIndicator = 0x8,
    dgColumnResize = 0x10, dgColLines = 0x20, dgRowLines = 0x40, dgTabs = 0x80,
    dgRowSelect = 0x100, dgAlwaysShowSelection = 0x200, dgConfirmDelete = 0x400,
    dgCancelOnExit = 0x800, dgMultiSelect = 0x1000
};
Q_DECLARE_FLAGS(TDBGridOptions, TDBGridOption)
Q_DECLARE_OPERATORS_FOR_FLAGS(TDBGridOptions)

class TDBGrid : public TCustomGrid
{
    Q_OBJECT
    // What controls placed on the grid read (the floating editors' edit rights).
    Q_PROPERTY(bool ReadOnly READ ReadOnly)
    Q_PROPERTY(bool Editing READ Editing)
public:
    explicit TDBGrid(QWidget* parent = nullptr);
    ~TDBGrid() override;

    TDataSource* DataSource() const { return m_dataSource; }
    void SetDataSource(TDataSource* source);
    TDBGridOptions DBOptions() const { return m_dbOptions; }
    void SetDBOptions(TDBGridOptions options);
    bool ReadOnly() const { return m_readOnly; }
    void SetReadOnly(bool value) { m_readOnly = value; }
    // dgEditing is set.
    bool Editing() const { return m_dbOptions & dgEditing; }
    // Switches dgEditing alone (no new layout; an open editor stays).
    void SetEditingOption(bool value);

    // The visible fields in column order, and the field of the current column.
    QList<TField*> Columns() const { return m_columns; }
    TField* SelectedField() const;
    // Index of the current column among the data columns.
    int SelectedIndex() const { return Col() - IndicatorOffset(); }
    void SetSelectedIndex(int index);
    // 1 with the indicator column, else 0: the grid column of data column 0.
    int IndicatorOffset() const { return (m_dbOptions & dgIndicator) ? 1 : 0; }
    // The grid row of the current record, and the buffer of a grid row (null for rows
    // that show no record).
    int CurrentDataRow() const { return m_current; }
    const TRecordBuffer* RowBuffer(int row) const;

    // The in-place editor (created on first use) and whether it is open.
    QLineEdit* InplaceEditor() const { return m_editor; }
    bool EditorMode() const;
    void SetEditorMode(bool value);

    // Reads the records again.
    void Reload();

protected:
    bool SelectCell(int col, int row) override;
    void CurrentCellChanged() override;
    void DrawCell(QPainter& painter, int col, int row, const QRect& rect, TGridDrawState state) override;
    void TopLeftChanged() override;
    bool IsCellSelected(int col, int row) const override;
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class Link;
    friend class Link;
    void LayoutColumns();
    void SyncCurrent();
    void RecordChanged();
    bool CanEditCell() const;
    void ShowEditor(const QString& typed = QString(), bool typedText = false);
    void HideEditor();
    void PlaceEditor();
    void ApplyEditor();
    void CancelEditor();

    QPointer<TDataSource> m_dataSource;
    std::unique_ptr<Link> m_link;
    TDBGridOptions m_dbOptions = TDBGridOptions(dgEditing | dgTitles | dgIndicator | dgColumnResize | dgColLines
                                                | dgRowLines | dgTabs | dgConfirmDelete | dgCancelOnExit);
    bool m_readOnly = false;
    QList<TField*> m_columns;
    std::vector<TRecordBuffer> m_buffers;
    std::vector<TBookmark> m_bookmarks;
    int m_current = -1;  // grid row of the current record, -1 when none
    bool m_syncing = false;
    bool m_hidingEditor = false;
    QLineEdit* m_editor = nullptr;
};
