/*
 * Floats ordinary controls over the cells of a grid column. A TGridParent holds a control's
 * settings and hands a TFloater to the grid's TGridSource, which filters the events of the grid
 * and its viewport. Each paint first lets the grid draw, then draws copies of the controls, and
 * queues PlaceFloaters, which moves, shows or hides the live control on the current row. Keys and
 * mouse presses are passed on by the source itself, so that it can act before and after the grid
 * does. Detaching gives each control back its earlier parent and geometry.
 */
#include "controls/data/gridsource.h"

#include "controls/combos/custominccombo.h"
#include "controls/grid/customgrid.h"
#include "controls/grid/dbgrid.h"
#include "platform/db/dataset.h"
#include "platform/db/datasource.h"
#include "platform/db/field.h"
#include "platform/ui/application.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <qdrawutil.h>

namespace {
// Is widget the ancestor or the widget itself, following parents across windows (a
// combo's drop-down list is a window of its own but belongs to the combo)?
bool Within(const QWidget* ancestor, const QWidget* widget)
{
    for (const QWidget* w = widget; w; w = w->parentWidget())
        if (w == ancestor)
            return true;
    return false;
}

// The window whose sources serve the grids of a widget.
QWidget* OwnerOf(QWidget* widget)
{
    // AttachFloater creates sources as children of this window, and the lookups search the same
    // window's children, so both sides must use this function.
    return widget ? widget->window() : nullptr;
}
} // namespace

// ---------------------------------------------------------------- TGridPanel

TGridPanel::TGridPanel(QWidget* parent) : QFrame(parent)
{
    setFocusPolicy(Qt::NoFocus);
    // paintEvent fills the whole rectangle, so Qt need not erase the background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAutoFillBackground(false);
}

void TGridPanel::SetBevel(TPanelBevel bevel)
{
    m_bevel = bevel;
    update();
}

void TGridPanel::SetColor(TColor color)
{
    m_color = color;
    update();
}

// Kept apart from paintEvent so that PaintImage can draw the same face on another painter, for
// rows where no panel exists.
void TGridPanel::PaintFace(QPainter& painter, const QRect& rect) const
{
    painter.fillRect(rect, ColorToQColor(m_color, palette()));
    if (m_bevel != bvNone)
        qDrawShadePanel(&painter, rect, palette(), m_bevel == bvLowered, 1);
}

void TGridPanel::paintEvent(QPaintEvent*)
{
    // The children paint their own rectangles over the face.
    QPainter painter(this);
    PaintFace(painter, rect());
}

void TGridPanel::Forward(QMouseEvent* event)
{
    // The panel's first direct child is the floated control.
    QWidget* child = findChild<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
    if (!child) {
        event->ignore();
        return;
    }
    // The press hit the panel beside the control, so it is given a point just inside the control,
    // whatever the real position was.
    const QPointF local(1, 1);
    QMouseEvent copy(event->type(), local, child->mapToGlobal(local), event->button(), event->buttons(),
                     event->modifiers());
    QCoreApplication::sendEvent(child, &copy);
    event->accept();
}

void TGridPanel::mousePressEvent(QMouseEvent* event) { Forward(event); }
void TGridPanel::mouseReleaseEvent(QMouseEvent* event) { Forward(event); }
void TGridPanel::mouseDoubleClickEvent(QMouseEvent* event) { Forward(event); }
void TGridPanel::mouseMoveEvent(QMouseEvent* event) { Forward(event); }

// ---------------------------------------------------------------- TFloater

TFloater::TFloater(QWidget* control) : m_control(control) {}

TFloater::~TFloater()
{
    Restore();
}

void TFloater::Assign(const TFloater& other)
{
    // Only settings are copied; the control, the source, the panel and the saved parent belong to
    // each floater.
    FieldName = other.FieldName;
    AlwaysShowEditing = other.AlwaysShowEditing;
    PanelBevel = other.PanelBevel;
    PanelColor = other.PanelColor;
    SizeToCellOn = other.SizeToCellOn;
    ShowWhen = other.ShowWhen;
    InPanel = other.InPanel;
    Visible = other.Visible;
    OnMessage = other.OnMessage;
}

// The widget that is placed and hidden in the grid: the panel if there is one, otherwise the
// control itself.
QWidget* TFloater::Frame() const
{
    if (m_panel)
        return m_panel;
    return m_control;
}

bool TFloater::HasFocus() const
{
    // The window's focus widget, also while another window (the combo's list, a message
    // box) is active.
    const QWidget* focus = m_control ? m_control->window()->focusWidget() : nullptr;
    return focus && m_control && (Within(m_control, focus) || (m_panel && focus == m_panel));
}

void TFloater::Reparent()
{
    // Also stops a second call from overwriting the saved parent and geometry with those of the
    // grid.
    if (m_reparented || !m_control || !m_source || !m_source->Grid())
        return;
    TCustomGrid* grid = m_source->Grid();
    // Restore needs both values to put the control back where it came from.
    m_prevParent = m_control->parentWidget();
    m_prevGeometry = m_control->geometry();
    m_control->hide();
    if (InPanel) {
        m_panel = new TGridPanel(grid->viewport());
        m_panel->setObjectName(m_control->objectName() + QStringLiteral("Panel"));
        m_panel->SetColor(PanelColor);
        m_panel->SetBevel(PanelBevel);
        m_panel->hide();
        m_control->setParent(m_panel);
    } else {
        m_control->setParent(grid->viewport());
    }
    // The control stays hidden until PaintCell has found its cell.
    m_control->hide();
    if (auto* combo = qobject_cast<TCustomIncCombo*>(m_control))
        combo->SetGridHost(grid);
    m_reparented = true;
}

void TFloater::Restore()
{
    if (!m_reparented)
        return;
    // Cleared first, so a nested call or the later destructor does not restore twice.
    m_reparented = false;
    if (m_control) {
        if (auto* combo = qobject_cast<TCustomIncCombo*>(m_control))
            combo->SetGridHost(nullptr);
        // Hidden while still inside the grid, so that Hide can notice its focus and pass it to the
        // grid.
        Hide();
        m_control->setParent(m_prevParent);
        m_control->setGeometry(m_prevGeometry);
        m_control->hide();
    }
    // Deleted last: a widget deletes its children, and the control was one until setParent above.
    delete m_panel;
}

void TFloater::Hide()
{
    QWidget* frame = Frame();
    if (!frame)
        return;
    // The focus is moved before hiding, because Qt would otherwise pass it on to the next widget
    // in the tab order.
    if (HasFocus() && m_source && m_source->Grid())
        m_source->Grid()->setFocus(Qt::OtherFocusReason);
    frame->hide();
    if (m_panel && m_control)
        m_control->hide();
}

void TFloater::SizeToCell(const QRect& cellRect)
{
    if (!m_control || !m_source || !m_source->Grid())
        return;
    const QRect target = ControlRect(cellRect);
    if (m_panel) {
        m_panel->setGeometry(PanelRect(cellRect));
        // The target is in viewport coordinates, the control's geometry in those of its panel:
        // with the panel at (100, 40), a target at (100, 40) becomes (0, 0).
        m_control->setGeometry(target.translated(-m_panel->pos()));
    } else {
        m_control->setGeometry(target);
    }
}

QRect TFloater::PanelRect(const QRect& cellRect) const
{
    return QRect(cellRect.topLeft(), QSize(m_source->Grid()->ColWidths(m_gridCol), cellRect.height()));
}

QRect TFloater::ControlRect(const QRect& cellRect) const
{
    // The area the control is fitted in: its panel, or the cell.
    const QRect area = m_panel ? PanelRect(cellRect) : cellRect;
    if (SizeToCellOn) {
        // A control shown on the focused cell takes the cell's width; one shown on every row takes
        // the column's full width.
        const int width = ShowWhen == swCellFocused ? cellRect.width() : m_source->Grid()->ColWidths(m_gridCol);
        return QRect(area.topLeft(), QSize(width, cellRect.height()));
    }
    // Without fitting, the control keeps its size and is centred: 60 by 20 in an area of 100 by 24
    // starts 20 to the right and 2 down.
    QRect r(QPoint(0, 0), m_control->size());
    r.moveCenter(area.center());
    return r;
}

// Works in two modes. With a painter it only draws, and leaves the current cell to the live
// control; with a null painter it draws nothing but places, shows or hides the live control. The
// result tells whether the floater takes care of the cell. Force, used by ShowFloater, brings up
// the live control even when the grid does not keep its editor open.
bool TFloater::PaintCell(QPainter* painter, const QRect& cellRect, int row, int col, bool force)
{
    if (!Visible || FieldName.isEmpty() || !m_control || !m_source || !m_source->Grid())
        return false;
    TCustomGrid* grid = m_source->Grid();
    // An empty cell, a fixed column or a column scrolled off to the left has no place for the
    // control.
    if (cellRect.isEmpty() || col < grid->FixedCols() || (col < grid->LeftCol())) {
        if (!painter)
            Hide();
        return false;
    }
    m_gridCol = col;
    const bool editingShown = m_source->GridAlwaysShowEditor() || AlwaysShowEditing == seTrue;
    const bool rowSelect = m_source->GridRowSelect();
    TField* selected = m_source->SelectedField();
    const bool fieldSelected = selected && selected->FieldName().compare(FieldName, Qt::CaseInsensitive) == 0;
    // With row selection no cell counts as current, so the live control is not placed and swAlways
    // draws copies on the current row too.
    const bool current = row == grid->Row() && fieldSelected && !rowSelect;
    const bool gridFocused = m_source->GridHasFocus();
    QWidget* frame = Frame();

    if (current && (force || (gridFocused && editingShown) || HasFocus())) {
        // The live control, with the focus. Its cell needs no painting.
        if (painter)
            return true;
        m_onCurrentRow = true;
        SizeToCell(cellRect);
        if (m_panel)
            m_panel->SetColor(clHighlight);
        // The grid's own editor must not sit under (or over) the control.
        m_source->GridLeaveEditorMode();
        // Hide hides the control as well as its panel, so both have to be shown again.
        if (m_panel)
            m_control->show();
        frame->show();
        frame->raise();
        // Setting the focus again on a control that has it is avoided.
        if (!HasFocus())
            m_control->setFocus(Qt::OtherFocusReason);
        if (m_source->ArrowKeyPending())
            m_control->update();
        return true;
    }
    if (current && (gridFocused || m_source->GridAlwaysShowSelection())) {
        // On the cell, without the focus (drawn as the grid's selected cell).
        if (painter)
            return true;
        m_onCurrentRow = true;
        SizeToCell(cellRect);
        if (m_panel) {
            m_panel->setGeometry(PanelRect(cellRect));
            m_control->show();
        } else {
            // Here the control fills the cell, even if SizeToCell had centred it at its own size.
            m_control->setGeometry(cellRect);
        }
        frame->show();
        return true;
    }
    if (ShowWhen == swCellFocused) {
        // The control stays while the grid or the control has the focus and its own column is
        // selected; otherwise it goes.
        if (!painter && ((!gridFocused && !HasFocus()) || !fieldSelected))
            Hide();
        return false;
    }
    // swAlways: the other rows show the control's copy for their record.
    if (!painter) {
        // The live control is not on this row now.
        if (frame->isVisible() && !HasFocus())
            Hide();
        return false;
    }
    PaintImage(*painter, cellRect, row);
    return true;
}

void TFloater::PaintImage(QPainter& painter, const QRect& cellRect, int row)
{
    if (!m_control || !m_source)
        return;
    const TRecordBuffer* buffer = nullptr;
    // Rows without a record get no copy. A null buffer with a true result stands for the current
    // record.
    if (!m_source->RowInBuffer(row, buffer))
        return;
    TDataSource* source = m_source->GridDataSource();
    TDataSet* ds = source ? source->DataSet() : nullptr;
    TCustomGrid* grid = m_source->Grid();
    // The copy on the grid's selected cell (or row) is drawn as that selection.
    const bool rowSelect = m_source->GridRowSelect();
    // The same test as the grid's selection: the whole row with row selection, otherwise the one
    // cell, and only while the selection is shown.
    m_paintingSelected = row == grid->Row()
                         && (rowSelect || m_gridCol == grid->Col())
                         && (m_source->GridHasFocus() || m_source->GridAlwaysShowSelection());
    m_painting = true;
    // Clears both flags on every way out. The combo asks for them when it picks its colours, so a
    // flag left set would colour the live control as a copy.
    struct PaintingOff
    {
        TFloater* f;
        ~PaintingOff() { f->m_painting = false; f->m_paintingSelected = false; }
    } paintingOff{this};
    // Holds the row's buffer until the method ends, so it covers the painting of the control
    // below.
    TReadBufferScope scope(ds, buffer);
    struct Saved
    {
        QPainter& p;
        explicit Saved(QPainter& p) : p(p) { p.save(); }
        ~Saved() { p.restore(); }
    } saved(painter);
    // A control larger than its cell must not draw over the neighbouring cells.
    painter.setClipRect(cellRect);
    QRect controlRect = ControlRect(cellRect);
    if (InPanel) {
        const QRect panelRect = PanelRect(cellRect);
        // A temporary panel without parent, used for its painting only; the real one belongs to
        // the live control and keeps its place and colour.
        TGridPanel face;
        face.setPalette(grid->palette());
        face.SetColor(m_paintingSelected ? clHighlight : PanelColor);
        // A selected row is drawn as one even bar, so the bevel is left out there.
        face.SetBevel(rowSelect ? (m_paintingSelected ? bvNone : PanelBevel) : PanelBevel);
        face.PaintFace(painter, panelRect);
    }
    if (auto* combo = qobject_cast<TCustomIncCombo*>(m_control)) {
        // The combo draws its copy itself and reads the value through GetItemText; other controls
        // are rendered as they stand.
        combo->PaintCopy(painter, controlRect);
    } else {
        // Moves the origin to the control's corner, since render is told to draw at (0, 0).
        painter.translate(controlRect.topLeft());
        m_control->render(&painter, QPoint(), QRegion(QRect(QPoint(), controlRect.size())),
                          QWidget::DrawChildren);
    }
}

// ---------------------------------------------------------------- TFloaters

void TFloaters::Remove(TFloater* floater)
{
    for (auto it = m_list.begin(); it != m_list.end(); ++it) {
        if (it->get() == floater) {
            // Out of the list first: restoring the control may send events that look
            // the floaters up.
            std::unique_ptr<TFloater> gone = std::move(*it);
            // The floater itself is destroyed on return, after the list is consistent again. The
            // return is also needed because erasing ends the validity of the iterator.
            m_list.erase(it);
            return;
        }
    }
}

void TFloaters::Assign(const TFloaters& other)
{
    m_list.clear();
    for (const auto& f : other.m_list) {
        // The copy refers to the same control but is not floated yet; AttachGrid gives it its
        // source and does that.
        auto copy = std::make_unique<TFloater>(f->Control());
        copy->Assign(*f);
        m_list.push_back(std::move(copy));
    }
}

// ---------------------------------------------------------------- TGridSource

TGridSource::TGridSource(QObject* owner) : QObject(owner) {}

TGridSource::~TGridSource()
{
    // The controls go back to their parents before the floaters are destroyed.
    DetachGrid();
    m_floaters.Clear();
}

void TGridSource::SetGrid(TCustomGrid* grid)
{
    if (grid == m_grid)
        return;
    if (grid) {
        if (QWidget* owner = OwnerOf(grid)) {
            // One source per grid: FindGridSource returns the first match, and two filters would
            // each deliver the same events.
            for (TGridSource* other : owner->findChildren<TGridSource*>())
                if (other != this && other->Grid() == grid)
                    throw Exception(QStringLiteral("There is already a GridSource attached to this grid. <%1>")
                                        .arg(other->objectName()));
        }
    }
    // Remembered here because DetachGrid clears the flag.
    const bool wasAttached = m_attached;
    DetachGrid();
    m_grid = grid;
    m_viewport = grid ? grid->viewport() : nullptr;
    if (wasAttached)
        AttachGrid();
}

void TGridSource::SetActive(bool value)
{
    if (value)
        AttachGrid();
    else
        DetachGrid();
}

void TGridSource::AttachGrid()
{
    if (m_attached || !m_grid)
        return;
    m_attached = true;
    m_viewport = m_grid->viewport();
    m_grid->installEventFilter(this);
    m_viewport->installEventFilter(this);
    m_focusConnection = connect(qApp, &QApplication::focusChanged, this,
                                GuardedSlot([this](QWidget* old, QWidget* now) { FocusChanged(old, now); }));
    // Detaches while the grid still exists. The floated controls are children of its viewport by
    // then and would be deleted along with it.
    m_destroyConnection = connect(m_grid, &TCustomGrid::Destroying, this, [this] {
        m_attachedBeforeDestroy = true;
        DetachGrid();
    });
    // Scrolling moves the cells from under the controls, so they are hidden; the next paint queues
    // their placement again.
    m_scrollConnection = connect(m_grid->horizontalScrollBar(), &QScrollBar::valueChanged, this, [this] {
        HideAll();
        HideOutOfView();
    });
    for (const auto& f : m_floaters) {
        // The source has to be set first, because Reparent finds the grid through it.
        f->m_source = this;
        f->Reparent();
    }
    // The repaint leads to PaintFloaters, which queues the first placement.
    m_viewport->update();
}

void TGridSource::DetachGrid()
{
    if (!m_attached)
        return;
    // Cleared first, so events raised while the controls are handed back pass the filter
    // untouched.
    m_attached = false;
    disconnect(m_focusConnection);
    disconnect(m_destroyConnection);
    disconnect(m_scrollConnection);
    if (m_grid)
        m_grid->removeEventFilter(this);
    if (m_viewport)
        m_viewport->removeEventFilter(this);
    for (const auto& f : m_floaters)
        f->Restore();
    if (m_viewport)
        m_viewport->update();
}

TDataSource* TGridSource::GridDataSource() const
{
    if (!m_grid)
        return nullptr;
    if (auto* dbGrid = qobject_cast<TDBGrid*>(m_grid))
        return dbGrid->DataSource();
    // Grids other than TDBGrid offer their data source as a dynamic or declared property; without
    // one the result is null.
    return dynamic_cast<TDataSource*>(m_grid->property("DataSource").value<QObject*>());
}

// The number of columns before the first field, 0 or 1, used to convert between field positions
// and grid columns.
int TGridSource::IndicatorOffset() const
{
    if (!m_grid)
        return 0;
    if (auto* dbGrid = qobject_cast<TDBGrid*>(m_grid))
        return dbGrid->IndicatorOffset();
    return (m_grid->property("Options").toInt() & (1 << 3)) ? 1 : 0;
}

namespace {
// The n-th visible field of a dataset, null when there is none.
TField* VisibleField(TDataSet* ds, int n)
{
    if (!ds || n < 0)
        return nullptr;
    for (int i = 0; i < ds->FieldCount(); ++i)
        if (ds->Fields(i)->Visible() && n-- == 0)
            return ds->Fields(i);
    return nullptr;
}
} // namespace

TField* TGridSource::SelectedField() const
{
    if (!m_grid)
        return nullptr;
    if (auto* dbGrid = qobject_cast<TDBGrid*>(m_grid))
        return dbGrid->SelectedField();
    TDataSource* source = GridDataSource();
    // With an offset of 1, grid column 3 is the visible field at position 2, the third one.
    return VisibleField(source ? source->DataSet() : nullptr, m_grid->Col() - IndicatorOffset());
}

// The reverse of SelectedField: with an offset of 1 and visible fields A and C, C is in column 2.
// Returns -1 for an empty name or a field the grid does not show.
int TGridSource::ColumnOfField(const QString& fieldName) const
{
    if (!m_grid || fieldName.isEmpty())
        return -1;
    QList<TField*> fields;
    if (auto* dbGrid = qobject_cast<TDBGrid*>(m_grid)) {
        fields = dbGrid->Columns();
    } else if (TDataSource* source = GridDataSource(); source && source->DataSet()) {
        TDataSet* ds = source->DataSet();
        for (int i = 0; i < ds->FieldCount(); ++i)
            if (ds->Fields(i)->Visible())
                fields.append(ds->Fields(i));
    }
    for (int i = 0; i < fields.size(); ++i)
        if (fields[i]->FieldName().compare(fieldName, Qt::CaseInsensitive) == 0)
            return i + IndicatorOffset();
    return -1;
}

TFloater* TGridSource::FloaterAtSelection() const
{
    TField* selected = SelectedField();
    if (!selected)
        return nullptr;
    // The first visible floater for the field wins; names are compared without regard to case.
    for (const auto& f : m_floaters)
        if (f->Visible && f->FieldName.compare(selected->FieldName(), Qt::CaseInsensitive) == 0)
            return f.get();
    return nullptr;
}

void TGridSource::HideAll()
{
    for (const auto& f : m_floaters)
        f->Hide();
}

void TGridSource::HideOutOfView()
{
    if (!m_grid)
        return;
    for (const auto& f : m_floaters) {
        const int col = ColumnOfField(f->FieldName);
        // Covers a field the grid does not show, a column scrolled off to the left and a cell
        // outside the view.
        if (col < 0 || (col >= m_grid->FixedCols() && col < m_grid->LeftCol())
            || m_grid->CellRect(col, m_grid->Row()).isEmpty())
            f->Hide();
    }
}

// TDBGrid keeps these switches in DBOptions, other grids in Options, so this query and those below
// ask the two kinds separately.
bool TGridSource::GridRowSelect() const
{
    if (auto* dbGrid = qobject_cast<TDBGrid*>(m_grid))
        return dbGrid->DBOptions() & dgRowSelect;
    return m_grid && (m_grid->Options() & goRowSelect);
}

bool TGridSource::GridAlwaysShowEditor() const
{
    if (auto* dbGrid = qobject_cast<TDBGrid*>(m_grid))
        return dbGrid->DBOptions() & dgAlwaysShowEditor;
    return m_grid && (m_grid->Options() & goAlwaysShowEditor);
}

bool TGridSource::GridAlwaysShowSelection() const
{
    if (auto* dbGrid = qobject_cast<TDBGrid*>(m_grid))
        return dbGrid->DBOptions() & dgAlwaysShowSelection;
    // Other grids have no such option here, so PaintCell treats their cell as selected only while
    // they have the focus.
    return false;
}

bool TGridSource::GridHasFocus() const
{
    // As for the floaters: the grid (or its own in-place editor) is its window's focus
    // widget, active or not.
    if (!m_grid)
        return false;
    QWidget* focus = m_grid->window()->focusWidget();
    if (focus == m_grid)
        return true;
    auto* dbGrid = qobject_cast<TDBGrid*>(m_grid);
    return dbGrid && focus && focus == dbGrid->InplaceEditor();
}

bool TGridSource::GridEditing() const
{
    if (auto* dbGrid = qobject_cast<TDBGrid*>(m_grid))
        return dbGrid->Editing();
    return m_grid && (m_grid->Options() & goEditing);
}

// Also used by GridKey and GridMouse to hold back the grid's own editor while it handles one
// event.
void TGridSource::SetGridEditing(bool value)
{
    if (auto* dbGrid = qobject_cast<TDBGrid*>(m_grid))
        dbGrid->SetEditingOption(value);
    else if (m_grid)
        m_grid->SetOptions(value ? m_grid->Options() | goEditing : m_grid->Options() & ~TGridOptions(goEditing));
}

void TGridSource::GridLeaveEditorMode()
{
    if (auto* dbGrid = qobject_cast<TDBGrid*>(m_grid))
        dbGrid->SetEditorMode(false);
}

// Gives three answers: true with a null buffer for the current record, true with a buffer for
// another loaded row, and false for a row without a record. A grid that is not a TDBGrid has no
// row buffers, so only its current row succeeds.
bool TGridSource::RowInBuffer(int row, const TRecordBuffer*& buffer) const
{
    buffer = nullptr;
    if (!m_grid)
        return false;
    if (auto* dbGrid = qobject_cast<TDBGrid*>(m_grid)) {
        if (row == dbGrid->CurrentDataRow())
            return true;
        buffer = dbGrid->RowBuffer(row);
        return buffer != nullptr;
    }
    return row == m_grid->Row();
}

TGridSource* TGridSource::FindGridSource(TCustomGrid* grid)
{
    QWidget* owner = OwnerOf(grid);
    if (!owner)
        return nullptr;
    for (TGridSource* source : owner->findChildren<TGridSource*>())
        if (source->Grid() == grid)
            return source;
    return nullptr;
}

TFloater* TGridSource::FloaterOf(QWidget* control) const
{
    for (const auto& f : m_floaters)
        if (control && f->Control() == control)
            return f.get();
    return nullptr;
}

TGridSource* TGridSource::AttachFloater(std::unique_ptr<TFloater> floater, TCustomGrid* grid)
{
    TGridSource* source = FindGridSource(grid);
    if (!source) {
        source = new TGridSource(OwnerOf(grid));
        source->SetGrid(grid);
    }
    // The plain pointer stays valid after the move below, since the list takes over the same
    // object.
    TFloater* f = floater.get();
    f->m_source = source;
    source->m_floaters.Add(std::move(floater));
    // An attached source floats just the new control; otherwise AttachGrid floats the whole list,
    // with the new one in it.
    if (source->m_attached)
        f->Reparent();
    else if (source->m_floaters.Count() > 0)
        source->AttachGrid();
    if (source->m_viewport)
        source->m_viewport->update();
    return source;
}

TFloater* TGridSource::FindFloater(QWidget* control)
{
    // A floated control lives inside the grid's viewport, so its window is the one that holds the
    // grid's source.
    QWidget* owner = OwnerOf(control);
    if (!owner)
        return nullptr;
    for (TGridSource* source : owner->findChildren<TGridSource*>())
        for (const auto& f : source->m_floaters)
            if (f->Control() == control)
                return f.get();
    return nullptr;
}

bool TGridSource::InsideGrid(QWidget* widget) const
{
    return m_grid && widget && Within(m_grid, widget);
}

void TGridSource::FocusChanged(QWidget* old, QWidget* now)
{
    // The grid's exit: the focus went from the grid (or a floated control on it) to another
    // control of the same window. A popup or another window taking the focus is no exit.
    if (!m_grid || !InsideGrid(old) || !now || InsideGrid(now) || now->window() != m_grid->window())
        return;
    HideAll();
}

// Sends the event to its target at once, so the caller can go on after it has been handled. The
// flag lets it through eventFilter, which would otherwise catch it again. The former value is
// restored, not simply false, so that nested deliveries work, also after an exception.
void TGridSource::Deliver(QObject* target, QEvent* event)
{
    const bool delivering = m_delivering;
    m_delivering = true;
    struct Reset
    {
        bool& flag;
        bool value;
        ~Reset() { flag = value; }
    } reset{m_delivering, delivering};
    QCoreApplication::sendEvent(target, event);
}

void TGridSource::Notify(QEvent* event)
{
    for (const auto& f : m_floaters)
        if (f->OnMessage)
            f->OnMessage(this, event);
}

bool TGridSource::eventFilter(QObject* watched, QEvent* event)
{
    // While an event is being delivered, events for the grid and the viewport pass, including
    // those raised by handling it.
    if (m_delivering || !m_attached || !m_grid)
        return false;
    if (watched == m_grid) {
        switch (event->type()) {
        case QEvent::KeyPress:
            GridKey(static_cast<QKeyEvent*>(event));
            Notify(event);
            // True keeps Qt from delivering the event a second time, as GridKey has already dealt
            // with it.
            return true;
        case QEvent::Resize:
            Deliver(watched, event);
            m_viewport->update();
            Notify(event);
            return true;
        default:
            return false;
        }
    }
    if (watched == m_viewport) {
        switch (event->type()) {
        case QEvent::Paint:
            PaintFloaters(static_cast<QPaintEvent*>(event));
            Notify(event);
            return true;
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
            GridMouse(static_cast<QMouseEvent*>(event));
            Notify(event);
            return true;
        default:
            return false;
        }
    }
    return false;
}

void TGridSource::PaintFloaters(QPaintEvent* event)
{
    // The grid paints its cells first; the copies go over the cells of their columns.
    Deliver(m_viewport, event);
    // Columns can be moved or hidden between paints, so the positions are looked up each time.
    for (const auto& f : m_floaters)
        f->m_gridCol = ColumnOfField(f->FieldName);
    {
        QPainter painter(m_viewport);
        const QRect area = event->rect();
        for (int row = m_grid->TopRow(); row < m_grid->RowCount(); ++row) {
            // Any unfixed column will do to find the row's position; column 0 serves when the grid
            // has fixed columns only.
            const QRect rowRect = m_grid->CellRect(m_grid->FixedCols() < m_grid->ColCount() ? m_grid->LeftCol() : 0, row);
            // Rows run downwards, so the first one out of view ends the loop.
            if (rowRect.isEmpty() || rowRect.top() >= m_viewport->height())
                break;
            for (const auto& f : m_floaters) {
                if (!f->Visible || f->m_gridCol < 0 || f->m_gridCol < m_grid->LeftCol())
                    continue;
                const QRect cell = m_grid->CellRect(f->m_gridCol, row);
                // Copies outside the repainted area are skipped.
                if (cell.isEmpty() || !area.intersects(cell))
                    continue;
                f->PaintCell(&painter, cell, row, f->m_gridCol, false);
            }
        }
    }
    // Moving and showing the live control waits until the paint is over.
    if (!m_placePending) {
        m_placePending = true;
        QMetaObject::invokeMethod(this, [this] { PlaceFloaters(); }, Qt::QueuedConnection);
    }
}

void TGridSource::PlaceFloaters()
{
    m_placePending = false;
    // The grid may have been detached since the call was queued.
    if (!m_attached || !m_grid)
        return;
    const int row = m_grid->Row();
    for (const auto& f : m_floaters) {
        f->m_gridCol = ColumnOfField(f->FieldName);
        if (f->m_gridCol < 0) {
            f->Hide();
            continue;
        }
        // Without a painter PaintCell places the live control, and only the current row matters
        // for that.
        f->PaintCell(nullptr, m_grid->CellRect(f->m_gridCol, row), row, f->m_gridCol, false);
    }
    // The flag has served for one placement, in which PaintCell repaints the control after an
    // arrow key.
    m_arrowKeyPending = false;
}

// Places the floater immediately and by force, not through the queue, because GridKey sends the
// typed character to the control right after this.
void TGridSource::ShowFloater(TFloater* floater)
{
    floater->m_gridCol = ColumnOfField(floater->FieldName);
    const int row = m_grid->Row();
    floater->PaintCell(nullptr, m_grid->CellRect(floater->m_gridCol, row), row, floater->m_gridCol, true);
}

void TGridSource::GridKey(QKeyEvent* event)
{
    const int key = event->key();
    const bool moveKey = key == Qt::Key_Tab || key == Qt::Key_Backtab || key == Qt::Key_End || key == Qt::Key_Home
                         || key == Qt::Key_Left || key == Qt::Key_Right || key == Qt::Key_PageUp
                         || key == Qt::Key_PageDown || key == Qt::Key_Up || key == Qt::Key_Down;
    // The control leaves the old cell before the grid moves; the following placement shows it
    // again if its column is still selected.
    if (moveKey)
        HideAll();
    if (key == Qt::Key_F2) {
        if (TFloater* f = FloaterAtSelection()) {
            // The floater is the column's editor: the grid opens none of its own.
            ShowFloater(f);
            event->accept();
            return;
        }
    }
    const QString text = event->text();
    // A printable key without Ctrl or Alt counts as typing: "a" goes to the floated control,
    // Ctrl+C to the grid.
    const bool character = !text.isEmpty() && text[0].isPrint() && key != Qt::Key_Tab && key != Qt::Key_Escape
                           && !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
    TFloater* atSelection = character ? FloaterAtSelection() : nullptr;
    if (atSelection) {
        // The grid hears the character without opening its editor; the control gets it.
        const bool editing = GridEditing();
        SetGridEditing(false);
        Deliver(m_grid, event);
        // Puts back the former setting, so a grid that was not editing before does not start to.
        SetGridEditing(editing);
        // Shown after the grid has handled the key and before the control gets it, since the
        // control must be visible and focused to take the character.
        ShowFloater(atSelection);
        if (atSelection->Control() && atSelection->Control()->isVisible()) {
            // The control gets an event of its own, as the original has already been through the
            // grid.
            QKeyEvent copy(QEvent::KeyPress, key, event->modifiers(), text, event->isAutoRepeat(), event->count());
            QCoreApplication::sendEvent(atSelection->Control(), &copy);
        }
        event->accept();
        return;
    }
    Deliver(m_grid, event);
    const bool arrowKey = key == Qt::Key_Left || key == Qt::Key_Right || key == Qt::Key_Up || key == Qt::Key_Down
                          || key == Qt::Key_PageUp || key == Qt::Key_PageDown;
    // Set for grid classes other than twwDBGrid, and used up by the next PlaceFloaters.
    if (arrowKey && QString::fromLatin1(m_grid->metaObject()->className()).compare(QStringLiteral("twwDBGrid"),
                                                                                   Qt::CaseInsensitive) != 0)
        m_arrowKeyPending = true;
    if ((key == Qt::Key_Tab || key == Qt::Key_Backtab) && !FloaterAtSelection()) {
        if (auto* dbGrid = qobject_cast<TDBGrid*>(m_grid)) {
            // PaintCell closes the grid's editor when it shows a floater, so after tabbing to a
            // column without one the editor is opened again if the grid keeps it open by option.
            dbGrid->SetEditorMode(dbGrid->DBOptions() & dgAlwaysShowEditor);
            if (dbGrid->EditorMode() && dbGrid->InplaceEditor())
                dbGrid->InplaceEditor()->selectAll();
        }
    }
}

void TGridSource::GridMouse(QMouseEvent* event)
{
    // An editor still open on a floater's column is closed before the grid handles the mouse.
    if (FloaterAtSelection() && GridEditing())
        GridLeaveEditorMode();
    int col = -1, row = -1;
    // MouseToCell is asked only for a left press and fills in the row; fixed rows such as titles
    // do not count. Moves, releases and other buttons are passed on below without hiding anything
    // first.
    const bool onDataRow = event->type() == QEvent::MouseButtonPress && event->button() == Qt::LeftButton
                           && m_grid->MouseToCell(event->position().toPoint(), col, row) && row >= m_grid->FixedRows();
    if (onDataRow) {
        HideAll();
        if (GridEditing() && !GridRowSelect()) {
            // The grid moves to the cell but opens no editor of its own there.
            SetGridEditing(false);
            // Editing was on when this block was entered, so it is switched back on when the block
            // ends, also after an exception.
            struct EditingBack
            {
                TGridSource* source;
                ~EditingBack() { source->SetGridEditing(true); }
            } back{this};
            Deliver(m_viewport, event);
            // Still inside the block, so the editor is closed before editing is allowed again.
            GridLeaveEditorMode();
        } else {
            Deliver(m_viewport, event);
        }
    } else {
        Deliver(m_viewport, event);
    }
    // The click may have changed the row or scrolled the grid, leaving a control without a visible
    // cell.
    HideOutOfView();
}

// ---------------------------------------------------------------- TGridParent

TGridParent::TGridParent(QWidget* control) : m_control(control) {}

TGridParent::~TGridParent()
{
    // Must be set before Detach, which then lets go of the control instead of handing it back.
    m_destroying = true;
    Detach();
}

// Like the setters below, stores the value for the next Attach and passes it to a floater that
// already exists.
void TGridParent::SetAlwaysShowEditing(TAlwaysShowEditing value)
{
    m_alwaysShowEditing = value;
    if (TFloater* f = Floater())
        f->AlwaysShowEditing = value;
}

void TGridParent::SetGrid(TCustomGrid* grid)
{
    // Only stored here; it takes effect at the next Attach.
    m_grid = grid;
}

void TGridParent::SetField(const QString& name)
{
    m_field = name;
    if (TFloater* f = Floater()) {
        f->FieldName = name;
        // The repaint looks up the column of the new field and queues the placement.
        if (f->GridSource() && f->GridSource()->Grid())
            f->GridSource()->Grid()->viewport()->update();
    }
}

void TGridParent::SetShowWhen(TShowWhen value)
{
    m_showWhen = value;
    if (TFloater* f = Floater()) {
        f->ShowWhen = value;
        if (f->GridSource() && f->GridSource()->Grid())
            f->GridSource()->Grid()->viewport()->update();
    }
}

void TGridParent::SetVisible(bool value)
{
    m_visible = value;
    if (TFloater* f = Floater()) {
        f->Visible = value;
        // Hidden at once, because PaintCell returns early for an invisible floater and would leave
        // the control standing.
        if (!value)
            f->Hide();
        if (f->GridSource() && f->GridSource()->Grid())
            f->GridSource()->Grid()->viewport()->update();
    }
}

void TGridParent::SetPanelBevel(TPanelBevel value)
{
    m_panelBevel = value;
    if (TFloater* f = Floater()) {
        f->PanelBevel = value;
        if (f->Panel())
            f->Panel()->SetBevel(value);
    }
}

void TGridParent::SetPanelColor(TColor value)
{
    m_panelColor = value;
    if (TFloater* f = Floater()) {
        f->PanelColor = value;
        if (f->Panel())
            f->Panel()->SetColor(value);
    }
}

void TGridParent::SetSizeToCell(bool value)
{
    m_sizeToCell = value;
    if (TFloater* f = Floater())
        f->SizeToCellOn = value;
}

void TGridParent::SetInPanel(bool value)
{
    m_inPanel = value;
    // The panel is made when the control floats: a floating control is floated again.
    if (TFloater* f = Floater(); f && f->InPanel != value) {
        Attach();
    }
}

TFloater* TGridParent::Floater() const
{
    // Looked up each time instead of being stored, so a floater that was removed from the source
    // is not found any more.
    return m_source ? m_source->FloaterOf(m_control) : nullptr;
}

void TGridParent::Attach()
{
    if (m_destroying)
        return;
    // Repeated calls are allowed: the old floater goes first, so a control does not get two.
    Detach();
    if (!m_grid || !m_control || Floater())
        return;
    auto floater = std::make_unique<TFloater>(m_control);
    // The settings must be complete before AttachFloater, because floating the control already
    // reads InPanel, PanelColor and PanelBevel.
    floater->FieldName = m_field;
    floater->AlwaysShowEditing = m_alwaysShowEditing;
    floater->PanelBevel = m_panelBevel;
    floater->PanelColor = m_panelColor;
    floater->SizeToCellOn = m_sizeToCell;
    floater->ShowWhen = m_showWhen;
    floater->InPanel = m_inPanel;
    floater->Visible = m_visible;
    m_source = TGridSource::AttachFloater(std::move(floater), m_grid);
}

void TGridParent::Detach()
{
    TFloater* f = Floater();
    if (!f)
        return;
    // A control being destroyed is not handed back to its previous parent (and leaves its
    // panel before the panel goes).
    if (m_destroying && f->m_control) {
        if (f->m_panel && f->m_control->parentWidget() == f->m_panel)
            f->m_control->setParent(nullptr);
        // With a null control the floater's Restore skips the hand-over and only deletes the
        // panel.
        f->m_control = nullptr;
    }
    // Removing destroys the floater, and its destructor gives the control back.
    f->GridSource()->Floaters().Remove(f);
}

TIncGridParent::TIncGridParent(QWidget* control) : TGridParent(control)
{
    // The list combo fills its cell, appears on the focused cell only and needs no panel, so other
    // rows show the grid's own text.
    m_sizeToCell = true;
    m_showWhen = swCellFocused;
    m_inPanel = false;
}

void TIncGridParent::SetGrid(TCustomGrid* grid)
{
    if (grid == m_grid)
        return;
    const bool wasAttached = Attached();
    // The old floater goes before the grid is replaced, and Attach then reads the new one; a null
    // grid leaves the control detached.
    if (wasAttached)
        Detach();
    m_grid = grid;
    if (wasAttached)
        Attach();
}
