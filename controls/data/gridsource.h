// Floating editors: a data-aware control stands in for the cells of one field in a grid.
// While the user works in that column the live control floats over the current cell; in
// the other rows the grid shows a painted copy of the control for each record
// (ShowWhen swAlways) or its own cell text (swCellFocused).
//
// A control names its grid and field through its binding (TGridParent). Attaching the
// binding makes a TFloater and hands it to the grid's TGridSource (one per grid, owned by
// the grid's window and made on first need). The source watches the grid's events (an
// event filter on the grid and its viewport stands for the replaced window procedure):
// it paints the copies after the grid painted its cells, places the live control on the
// current cell, hides the floated controls on moves, and keeps the grid's own in-place
// editor away from the floated column. Floated controls live on the grid's viewport
// while attached and go back (hidden) to their previous parent when detached.
//
// The grids served are our grid base (TCustomGrid). The data grid (TDBGrid) gives the
// selected field and a record buffer per row, so the copies show each row's value. Other
// grids publish the Qt properties "DataSource" (a TDataSource), "Options" (an int whose
// bit 3 is the indicator column) and "ReadOnly"; their selected field is the n-th visible
// field of that dataset, and as they keep no rows of records only the current record is
// known: their other rows get no copies.
//
// Focus: leaving the grid (its exit) hides every floated control. The focus moving from
// the grid to a floated control on it, to a popup (the combo's own list) or to another
// window (a message box) is no exit.
#pragma once

#include "controls/buttons/zorvframe.h"
#include "platform/core/exception.h"
#include "platform/ui/colors.h"

#include <QFrame>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <functional>
#include <memory>
#include <vector>

class QPainter;
class TCustomGrid;
class TDataSource;
class TField;
class TGridSource;
struct TRecordBuffer;

enum TAlwaysShowEditing { seAuto, seTrue };
enum TShowWhen { swAlways, swCellFocused };

// The frame around a floated control in in-panel mode. It never takes the focus; a click
// on it goes to the control inside.
class TGridPanel : public QFrame
{
    Q_OBJECT
public:
    explicit TGridPanel(QWidget* parent = nullptr);
    TPanelBevel Bevel() const { return m_bevel; }
    void SetBevel(TPanelBevel bevel);
    TColor Color() const { return m_color; }
    void SetColor(TColor color);
    // The panel's face (colour and bevel) at a rectangle of any painter.
    void PaintFace(QPainter& painter, const QRect& rect) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    void Forward(QMouseEvent* event);
    TPanelBevel m_bevel = bvNone;
    TColor m_color = clBtnFace;
};

// One floated control.
class TFloater
{
public:
    explicit TFloater(QWidget* control);
    ~TFloater();
    TFloater(const TFloater&) = delete;
    TFloater& operator=(const TFloater&) = delete;
    // Takes over another floater's settings (not its source, panel or state).
    void Assign(const TFloater& other);

    TGridSource* GridSource() const { return m_source; }
    QWidget* Control() const { return m_control; }
    // The panel (in-panel mode while attached), else null.
    TGridPanel* Panel() const { return m_panel; }
    // The widget that sits on the grid: the panel or the control.
    QWidget* Frame() const;

    QString FieldName;
    TAlwaysShowEditing AlwaysShowEditing = seAuto;
    TPanelBevel PanelBevel = bvNone;
    TColor PanelColor = clSilver;
    bool SizeToCellOn = true;
    TShowWhen ShowWhen = swCellFocused;
    bool InPanel = false;
    bool Visible = true;
    // Called with the source and every grid event after it was handled.
    std::function<void(TGridSource* Source, QEvent* Event)> OnMessage;

    // The grid column of the field (-1 when the field is not shown).
    int GridCol() const { return m_gridCol; }
    // While painting a copy: the copy stands on the grid's selected cell (or row) and is
    // drawn as that selection.
    bool PaintingSelected() const { return m_paintingSelected; }

    // Paints the control's copy into a cell, or (painter null) places the live control on
    // the current cell. True when it painted or placed the control.
    bool PaintCell(QPainter* painter, const QRect& cellRect, int row, int col, bool force);
    // Sizes the control (and its panel) to a cell.
    void SizeToCell(const QRect& cellRect);
    // Paints the control's copy for a grid row into the cell.
    void PaintImage(QPainter& painter, const QRect& cellRect, int row);
    // Hides the control; a focused control hands the focus back to the grid.
    void Hide();
    // The control or its panel has the focus.
    bool HasFocus() const;

private:
    friend class TGridSource;
    friend class TGridParent;
    void Reparent();
    void Restore();
    // Where the panel and the control go for a cell.
    QRect PanelRect(const QRect& cellRect) const;
    QRect ControlRect(const QRect& cellRect) const;

    TGridSource* m_source = nullptr;
    QPointer<QWidget> m_control;
    QPointer<TGridPanel> m_panel;
    QPointer<QWidget> m_prevParent;
    QRect m_prevGeometry;
    int m_gridCol = -1;
    bool m_onCurrentRow = false;
    bool m_painting = false;
    bool m_paintingSelected = false;
    bool m_reparented = false;
};

// The floaters of one source; freeing the list frees them.
class TFloaters
{
public:
    int Count() const { return int(m_list.size()); }
    TFloater* Items(int index) const { return m_list[size_t(index)].get(); }
    void Add(std::unique_ptr<TFloater> floater) { m_list.push_back(std::move(floater)); }
    // Takes the floater out of the list and frees it.
    void Remove(TFloater* floater);
    void Clear() { m_list.clear(); }
    // Makes copies of the other list's floaters (settings only).
    void Assign(const TFloaters& other);
    auto begin() const { return m_list.begin(); }
    auto end() const { return m_list.end(); }

private:
    std::vector<std::unique_ptr<TFloater>> m_list;
};

class TGridSource : public QObject
{
    Q_OBJECT
public:
    // Owner: the grid's window (the component that owns the grid).
    explicit TGridSource(QObject* owner = nullptr);
    ~TGridSource() override;

    TCustomGrid* Grid() const { return m_grid; }
    // Raises Exception "There is already a GridSource attached to this grid. <name>" when
    // another source of the same owner serves the grid.
    void SetGrid(TCustomGrid* grid);
    TFloaters& Floaters() { return m_floaters; }
    bool Active() const { return m_attached; }
    void SetActive(bool value);
    void Attach() { SetActive(true); }
    void Detach() { SetActive(false); }
    // After the owner finished building (attaches).
    void Loaded() { SetActive(true); }

    // The selected field of the grid, its grid column of data column 0, the data source.
    TField* SelectedField() const;
    int IndicatorOffset() const;
    TDataSource* GridDataSource() const;
    // The visible floater of the selected field.
    TFloater* FloaterAtSelection() const;
    // The grid column showing a field (-1 when none).
    int ColumnOfField(const QString& fieldName) const;
    void HideAll();
    bool ArrowKeyPending() const { return m_arrowKeyPending; }

    // The grid's state as the floaters read it.
    bool GridRowSelect() const;
    bool GridAlwaysShowEditor() const;
    bool GridAlwaysShowSelection() const;
    bool GridHasFocus() const;
    // The grid's editing option (taken off for a moment during a press).
    bool GridEditing() const;
    void SetGridEditing(bool value);
    void GridLeaveEditorMode();
    // The data grid's buffer of a row, null when the row shows no known record.
    // Whether the copy of a row can be painted: the current record (buffer null: the
    // dataset itself) or a row the data grid keeps a buffer for.
    bool RowInBuffer(int row, const TRecordBuffer*& buffer) const;

    // Finds the source of a grid among the owner's sources (null when none).
    static TGridSource* FindGridSource(TCustomGrid* grid);
    // Adds a floater to the grid's source (made when needed) and returns that source;
    // attaches a source with floaters that is not attached.
    static TGridSource* AttachFloater(std::unique_ptr<TFloater> floater, TCustomGrid* grid);
    // This source's floater of a control, null when none.
    TFloater* FloaterOf(QWidget* control) const;
    // The floater of a control (searched through the sources of the control's window).
    static TFloater* FindFloater(QWidget* control);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void AttachGrid();
    void DetachGrid();
    void PaintFloaters(QPaintEvent* event);
    // Puts every floater on the current row (after a paint).
    void PlaceFloaters();
    void ShowFloater(TFloater* floater);
    void HideOutOfView();
    void GridKey(QKeyEvent* event);
    void GridMouse(QMouseEvent* event);
    void FocusChanged(QWidget* old, QWidget* now);
    bool InsideGrid(QWidget* widget) const;
    // Passes an event on to the grid (or its viewport) past this filter.
    void Deliver(QObject* target, QEvent* event);
    void Notify(QEvent* event);

    QPointer<TCustomGrid> m_grid;
    QPointer<QWidget> m_viewport;
    TFloaters m_floaters;
    bool m_attached = false;
    bool m_attachedBeforeDestroy = false;
    bool m_arrowKeyPending = false;
    bool m_delivering = false;
    bool m_placePending = false;
    QMetaObject::Connection m_focusConnection, m_destroyConnection, m_scrollConnection;
};

// The binding through which a control names its grid and field. Owned by its control;
// every setter passes its value on to the control's floater when there is one.
class TGridParent
{
public:
    explicit TGridParent(QWidget* control);
    virtual ~TGridParent();
    TGridParent(const TGridParent&) = delete;
    TGridParent& operator=(const TGridParent&) = delete;

    QWidget* Control() const { return m_control; }
    // Stored with the form; setting it changes nothing.
    QString Version() const { return QStringLiteral("4.2.6"); }
    TAlwaysShowEditing AlwaysShowEditing() const { return m_alwaysShowEditing; }
    void SetAlwaysShowEditing(TAlwaysShowEditing value);
    TCustomGrid* Grid() const { return m_grid; }
    virtual void SetGrid(TCustomGrid* grid);
    QString Field() const { return m_field; }
    void SetField(const QString& name);
    TShowWhen ShowWhen() const { return m_showWhen; }
    void SetShowWhen(TShowWhen value);
    bool Visible() const { return m_visible; }
    void SetVisible(bool value);
    TPanelBevel PanelBevel() const { return m_panelBevel; }
    void SetPanelBevel(TPanelBevel value);
    TColor PanelColor() const { return m_panelColor; }
    void SetPanelColor(TColor value);
    bool SizeToCell() const { return m_sizeToCell; }
    void SetSizeToCell(bool value);
    bool InPanel() const { return m_inPanel; }
    void SetInPanel(bool value);

    // Makes the floater from these settings and hands it to the grid's source (nothing
    // while the control is being destroyed, or without a grid).
    virtual void Attach();
    // Frees the control's floater.
    virtual void Detach();
    // The control's floater, looked up in the source it was handed to (no search through
    // the window: the binding is also asked while the window deletes its children).
    TFloater* Floater() const;
    bool Attached() const { return Floater() != nullptr; }
    // The control is going away: no more attaching.
    void SetDestroying() { m_destroying = true; }

protected:
    QPointer<QWidget> m_control;
    QPointer<TCustomGrid> m_grid;
    QPointer<TGridSource> m_source;
    QString m_field;
    TAlwaysShowEditing m_alwaysShowEditing = seAuto;
    TShowWhen m_showWhen = swAlways;
    bool m_visible = true;
    TPanelBevel m_panelBevel = bvRaised;
    TColor m_panelColor = clBtnFace;
    bool m_sizeToCell = true;
    bool m_inPanel = false;
    bool m_destroying = false;
};

// The data-aware combo's binding: floats only over the focused cell by default; a new grid
// re-attaches a binding that was attached.
class TIncGridParent : public TGridParent
{
public:
    explicit TIncGridParent(QWidget* control);
    void SetGrid(TCustomGrid* grid) override;
};
