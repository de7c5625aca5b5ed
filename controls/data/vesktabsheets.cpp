/*
 * Builds the pages of a tab control: the base page inserts itself as a tab and makes an inner
 * panel, and the derived pages fill that panel with a data-bound memo or a grid of time records.
 * Each derived constructor fires the created callback as its last step, so the receiver gets a
 * finished page. ActivatePage moves the window's shared panel onto the page, if SetSharedPanel has
 * named one. On the time page LoadTimeRecords fills the grid, and AutoSizeColumns lines the header
 * labels and bevels up with the columns.
 */
#include "controls/data/vesktabsheets.h"

#include "controls/data/controlroutines.h"
#include "controls/grid/stringgrid.h"
#include "controls/data/veskdbedit.h"
#include "controls/data/veskdbmemo.h"
#include "data/generalroutines.h"
#include "platform/db/dataset.h"
#include "platform/db/datasource.h"
#include "platform/db/field.h"
#include "platform/ui/colors.h"
#include "services/timerecords.h"

#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QRegularExpression>
#include <QScopedValueRollback>
#include <QTabBar>
#include <QTabWidget>
#include <algorithm>

namespace {

// The class library's default panel width: the room left on the right for the shared panel.
constexpr int DefaultPanelWidth = 185;

QFrame* MakeBevel(QWidget* parent, int x, int y)
{
    auto* bevel = new QFrame(parent);
    bevel->setFrameShape(QFrame::VLine);
    bevel->setFrameShadow(QFrame::Sunken);
    bevel->setGeometry(x, y, 2, 17);
    return bevel;
}

// Children follow all four sides of their parent, as anchored controls do.
class AnchorFilter : public QObject
{
public:
    // The child owns the filter, so the two go together. The distances are taken here, so the
    // child needs its intended geometry before this runs.
    AnchorFilter(QWidget* child, QWidget* parent) : QObject(child), m_child(child)
    {
        m_right = parent->width() - child->geometry().right();
        m_bottom = parent->height() - child->geometry().bottom();
        parent->installEventFilter(this);
    }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Resize && m_child) {
            auto* parent = static_cast<QWidget*>(watched);
            const QRect r = m_child->geometry();
            // The + 1 balances QRect::right(), which is x + width - 1. Example: a child at x 8,
            // 195 wide, in a parent 400 wide gives m_right = 400 - 202 = 198; at a parent width of
            // 500 the child becomes 500 - 198 - 8 + 1 = 295 wide, so the gap stays 197.
            m_child->setGeometry(r.x(), r.y(), std::max(0, parent->width() - m_right - r.x() + 1),
                                 std::max(0, parent->height() - m_bottom - r.y() + 1));
        }
        return false;
    }

private:
    QPointer<QWidget> m_child;
    int m_right = 0;
    int m_bottom = 0;
};

void Anchor(QWidget* child)
{
    new AnchorFilter(child, child->parentWidget());
}

} // namespace

TVeskBaseTabSheet::TVeskBaseTabSheet(QObject* owner, TCreatedEvent created, int pageIndex,
                                     QTabWidget* pageControl)
    : m_owner(owner), m_created(std::move(created)), m_pageControl(pageControl)
{
    if (pageControl) {
        pageControl->insertTab(pageIndex, this, QString());
        // The page takes the size the control gives its pages now, before a layout pass
        // has sized it, so that the inner controls start at their places.
        resize(std::max(0, pageControl->width() - 4),
               std::max(0, pageControl->height() - pageControl->tabBar()->sizeHint().height() - 4));
    }
    m_innerPanel = new QFrame(this);
    m_innerPanel->setFrameShape(QFrame::Panel);
    m_innerPanel->setFrameShadow(QFrame::Raised);
    m_innerPanel->setLineWidth(1);
    // Example: a page 600 wide gets a panel of 600 - 20 - 185 = 395 from x 8, which leaves 197
    // free on the right.
    m_innerPanel->setGeometry(8, 8, std::max(0, width() - 20 - DefaultPanelWidth),
                              std::max(0, height() - 16));
    Anchor(m_innerPanel);
}

TVeskBaseTabSheet::~TVeskBaseTabSheet()
{
    // A panel still on this page would be deleted with it as a child widget. One that has already
    // moved to another page is left alone.
    if (m_sharedPanel && m_sharedPanel->parentWidget() == this) {
        m_sharedPanel->hide();
        m_sharedPanel->setParent(nullptr);
    }
}

QString TVeskBaseTabSheet::Caption() const
{
    return m_caption;
}

void TVeskBaseTabSheet::SetCaption(const QString& caption)
{
    m_caption = caption;
    if (m_pageControl) {
        const int index = m_pageControl->indexOf(this);
        if (index >= 0)
            m_pageControl->setTabText(index, caption);
    }
}

void TVeskBaseTabSheet::AttachSharedPanel()
{
    if (!m_sharedPanel || m_sharedPanel->parentWidget() == this)
        return;
    // Changing the parent takes the panel off the page that had it and hides it, hence the show().
    m_sharedPanel->setParent(this);
    m_sharedPanel->show();
}

void TVeskBaseTabSheet::FireCreated()
{
    if (m_created)
        m_created(this);
}

TVeskTabSheet::TVeskTabSheet(QObject* owner, TCreatedEvent created, int pageIndex,
                             QTabWidget* pageControl, const QString& dateField,
                             const QString& authorField, const QString& memoField,
                             TDataSource* dataSource)
    : TVeskBaseTabSheet(owner, std::move(created), pageIndex, pageControl), m_memoField(memoField)
{
    // The field's display label is used when the dataset is open and the label is not empty;
    // otherwise the tab shows the memo's field name.
    TDataSet* dataSet = dataSource ? dataSource->DataSet() : nullptr;
    QString caption;
    if (dataSet && dataSet->Active())
        if (TField* field = dataSet->FindField(memoField))
            caption = field->DisplayLabel();
    SetCaption(caption.isEmpty() ? memoField : caption);

    QFrame* panel = InnerPanel();
    // Makes one flat, read-only edit for the strip above the memo. ClickFocus keeps it out of the
    // Tab order while it can still be clicked into.
    const auto companion = [&](const QString& field, int x, int width) {
        auto* edit = new TVeskDBEdit(panel);
        edit->setGeometry(x, 3, width, 17);
        edit->setFocusPolicy(Qt::ClickFocus);
        edit->SetBorderNone(true);
        SetControlColor(edit, clBtnFace);
        edit->SetReadOnlyLocked(true);
        edit->ApplyReadOnly(true);
        QFont small = edit->font();
        small.setPointSize(8);
        edit->setFont(small);
        edit->SetDataField(field);
        edit->SetDataSource(dataSource);
        return edit;
    };
    if (!authorField.isEmpty())
        m_authorEdit = companion(authorField, 10, 170);
    if (!dateField.isEmpty())
        m_dateEdit = companion(dateField, 190, 200);
    m_bevel = MakeBevel(panel, 185, 2);

    m_memo = new TVeskDBMemo(panel);
    m_memo->setFrameShape(QFrame::NoFrame);
    // Tab moves on as in every other field; Ctrl+I (the tab character's own key) types a tab.
    m_memo->setTabChangesFocus(true);
    m_memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Starts below the companions, which end at y 20, and is set before Anchor, which measures
    // from this geometry.
    m_memo->setGeometry(10, 20, std::max(0, panel->contentsRect().width() - 20),
                        std::max(0, panel->contentsRect().height() - 30));
    m_memo->SetDataField(memoField);
    m_memo->SetDataSource(dataSource);
    Anchor(m_memo);
    FireCreated();
}

TVeskTabSheet::~TVeskTabSheet() = default;

void TVeskTabSheet::ActivatePage(bool afterClick)
{
    if (afterClick && m_memo)
        m_memo->setFocus(Qt::MouseFocusReason);
    AttachSharedPanel();
}

// Overrides the rules' method; the base page's SetCaption is not virtual and is called by name.
// Setting the colour again also picks up a Required flag that was written directly.
void TVeskTabSheet::SetCaption(const QString& caption)
{
    TVeskBaseTabSheet::SetCaption(caption);
    ShowRequiredColor();
}

void TVeskTabSheet::Activate()
{
    if (QTabWidget* pages = PageControl())
        pages->setCurrentWidget(this);
}

void TVeskTabSheet::Repaint()
{
    update();
    RepaintPageControl();
}

void TVeskTabSheet::RepaintPageControl()
{
    if (QTabWidget* pages = PageControl()) {
        pages->tabBar()->update();
        pages->update();
    }
}

void TVeskTabSheet::SetRequired(bool required)
{
    Required = required;
    ShowRequiredColor();
}

// The index is looked up on each call, because tabs can be inserted or moved. A page outside a tab
// control has no tab to colour.
void TVeskTabSheet::ShowRequiredColor()
{
    QTabWidget* pages = PageControl();
    const int index = pages ? pages->indexOf(this) : -1;
    if (index < 0)
        return;
    // An invalid colour gives the tab bar's own text colour back.
    pages->tabBar()->setTabTextColor(index, Required ? QColor(0x80, 0, 0) : QColor());
}

TVeskTimeTabSheet::TVeskTimeTabSheet(QObject* owner, TCreatedEvent created, int pageIndex,
                                     QTabWidget* pageControl, const QString& columns)
    : TVeskBaseTabSheet(owner, std::move(created), pageIndex, pageControl)
{
    QFrame* panel = InnerPanel();
    // Runs of line breaks count as one separator, so "A\r\n\r\nB" gives two columns.
    for (const QString& line : columns.split(QRegularExpression(QStringLiteral("[\r\n]+")),
                                             Qt::SkipEmptyParts))
        m_columns << line.trimmed();
    // The lists run parallel, one entry per column, except m_bevels: there is no line before the
    // first column, so the one in front of column i is entry i - 1. Labels and lines get their x
    // positions in AutoSizeColumns.
    for (int i = 0; i < m_columns.size(); ++i) {
        auto* label = new QLabel(panel);
        label->move(4, 2);
        label->adjustSize();
        m_labels << label;
        if (i > 0)
            m_bevels << MakeBevel(panel, 2, 2);
        m_minWidths << 0;
        m_widths << 0;
    }
    m_grid = new TStringGrid(panel);
    m_grid->SetFixedRows(0);
    m_grid->SetFixedCols(0);
    m_grid->SetOptions(TGridOptions(goFixedVertLine | goFixedHorzLine | goVertLine | goHorzLine |
                                    goDrawFocusSelected | goRowSelect));
    m_grid->setFrameShape(QFrame::NoFrame);
    m_grid->SetRowCount(1);
    m_grid->SetColCount(int(std::max<qsizetype>(1, m_columns.size())));
    m_grid->setGeometry(10, 20, std::max(0, panel->contentsRect().width() - 20),
                        std::max(0, panel->contentsRect().height() - 30));
    Anchor(m_grid);
    // The middle columns share the grid's width: size them again when it changes.
    m_grid->viewport()->installEventFilter(this);
    SetCaption(QStringLiteral("Time"));
    FireCreated();
}

TVeskTimeTabSheet::~TVeskTimeTabSheet() = default;

bool TVeskTimeTabSheet::eventFilter(QObject* watched, QEvent* event)
{
    // Watches the viewport rather than the grid, because a scroll bar can change the viewport's
    // width while the grid's stays the same. m_sizing stops AutoSizeColumns from being entered
    // again through the resizes it causes.
    if (event->type() == QEvent::Resize && m_grid && watched == m_grid->viewport() && !m_sizing)
        AutoSizeColumns();
    return TVeskBaseTabSheet::eventFilter(watched, event);
}

QList<QLabel*> TVeskTimeTabSheet::HeaderLabels() const
{
    QList<QLabel*> result;
    for (const QPointer<QLabel>& label : m_labels)
        result << label.data();
    return result;
}

QList<QFrame*> TVeskTimeTabSheet::HeaderBevels() const
{
    QList<QFrame*> result;
    for (const QPointer<QFrame>& bevel : m_bevels)
        result << bevel.data();
    return result;
}

void TVeskTimeTabSheet::ActivatePage(bool afterClick)
{
    if (m_grid) {
        // After a click the grid takes the focus at once; otherwise it becomes the
        // window's focus widget, which it holds when the window is next active.
        m_grid->setFocus(afterClick ? Qt::MouseFocusReason : Qt::OtherFocusReason);
        SetControlColor(m_grid, clWindow);
    }
    AttachSharedPanel();
}

void TVeskTimeTabSheet::LoadTimeRecords(int requestID)
{
    if (!Recorder || !m_grid)
        return;
    Recorder->LoadRecords(requestID);
    const QStringList& captions = TimeRecordDisplayLabels();
    for (int i = 0; i < m_columns.size(); ++i) {
        QString caption = m_columns.at(i);
        // Each entry reads name=caption. The name is matched without regard to case, and the
        // caption is everything after the first "=", so "A=b=c" captions column A as "b=c". A
        // column without an entry shows its own name.
        for (const QString& line : captions)
            if (line.section(QLatin1Char('='), 0, 0).compare(m_columns.at(i), Qt::CaseInsensitive) == 0)
                caption = line.section(QLatin1Char('='), 1);
        if (QLabel* label = m_labels.at(i)) {
            label->setText(caption);
            label->adjustSize();
            // The caption's width plus 10 is the floor that AutoSizeColumns holds the column to.
            m_minWidths[i] = label->width() + 10;
        }
    }
    m_loadedTimeIDs.clear();
    if (Recorder->Count() == 0) {
        ClearGrid();
        SetCaption(QStringLiteral("Time - 0"));
        return;
    }
    m_grid->SetRowCount(Recorder->Count());
    for (int row = 0; row < Recorder->Count(); ++row) {
        const TZorvTimeRecord* record = Recorder->GetRecord(row);
        // The position in this list equals the grid row, which SelectTimeRecord relies on.
        m_loadedTimeIDs << record->TimeID;
        for (int col = 0; col < m_columns.size(); ++col)
            m_grid->SetCells(col, row, GetTimeRecordFieldText(record, m_columns.at(col)));
    }
    AutoSizeColumns();
    SetCaption(QStringLiteral("Time - ") + FormatHoursMinutes(Recorder->TotalWorked));
}

void TVeskTimeTabSheet::SelectTimeRecord(int timeID)
{
    // indexOf gives -1 for an id that was not loaded, and the selection then stays where it is.
    const int row = int(m_loadedTimeIDs.indexOf(timeID));
    if (row >= 0 && m_grid && row < m_grid->RowCount())
        m_grid->SetRow(row);
}

// Leaves one blank row rather than none and keeps the header captions; the tab caption is the
// caller's to set.
void TVeskTimeTabSheet::ClearGrid()
{
    if (!m_grid)
        return;
    m_loadedTimeIDs.clear();
    m_grid->SetRowCount(1);
    for (int col = 0; col < m_grid->ColCount(); ++col)
        m_grid->SetCells(col, 0, QString());
    AutoSizeColumns();
}

// Measures each column, sets the outer ones to their widest text, shares the rest among the middle
// ones and last moves the header labels and bevels to match.
void TVeskTimeTabSheet::AutoSizeColumns()
{
    const int count = int(m_columns.size());
    if (!m_grid || count == 0)
        return;
    // Column widths can show or hide a scroll bar, which resizes the viewport again.
    QScopedValueRollback<bool> sizing(m_sizing, true);
    const QFontMetrics metrics(m_grid->font());
    for (int col = 0; col < count; ++col) {
        int width = m_minWidths.at(col);
        for (int row = 0; row < m_grid->RowCount(); ++row)
            width = std::max(width, metrics.horizontalAdvance(m_grid->Cells(col, row)) + 6);
        m_widths[col] = width;
    }
    m_grid->SetColWidths(0, m_widths.at(0));
    if (count > 1)
        m_grid->SetColWidths(count - 1, m_widths.at(count - 1));
    // The columns between share what the first and last leave; with fewer than three
    // columns there is nothing between to share.
    if (count > 2) {
        const int client = m_grid->viewport()->width();
        // Example: a viewport of 400 with outer widths 60 and 80 and five columns gives (400 - 60
        // - 80 - 2) / 3 = 86 for each middle one.
        const int share = (client - m_widths.at(0) - m_widths.at(count - 1) - 2) / (count - 2);
        // A narrow grid never squeezes a column below its header caption.
        for (int col = 1; col < count - 1; ++col) {
            m_widths[col] = std::max(share, m_minWidths.at(col));
            m_grid->SetColWidths(col, m_widths.at(col));
        }
    }
    const int gridLeft = m_grid->x();
    if (m_labels.at(0))
        m_labels.at(0)->move(gridLeft, m_labels.at(0)->y());
    // offset is where the next column starts, with 1 pixel for each grid line. Example: the grid
    // at x 10 and a first width of 60 give offset 61, so the second label goes to 61 + 10 + 2 = 73
    // and its bevel to 61 + 10 - 2 = 69.
    int offset = m_widths.at(0) + 1;
    for (int col = 1; col < count; ++col) {
        if (m_labels.at(col))
            m_labels.at(col)->move(offset + gridLeft + 2, m_labels.at(col)->y());
        if (m_bevels.at(col - 1))
            m_bevels.at(col - 1)->move(offset + gridLeft - 2, m_bevels.at(col - 1)->y());
        offset += m_widths.at(col) + 1;
    }
}
