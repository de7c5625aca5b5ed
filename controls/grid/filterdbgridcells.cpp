// Cells, marks, column widths, header buttons and options of the list grid.
#include "controls/grid/filterdbgrid.h"

#include "controls/buttons/speedbtn.h"
#include "data/filter/filterquery.h"
#include "data/filter/filtertable.h"
#include "data/shell/appglobals.h"
#include "data/generalroutines.h"
#include "data/trace.h"
#include "platform/core/exception.h"
#include "platform/core/formatting.h"
#include "platform/core/registry.h"
#include "platform/db/datasource.h"
#include "platform/ui/imagelist.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <cmath>
#include <limits>

// ============================================================== rows

void TFilterDBGrid::BindRowSource(TDataSet* source)
{
    // An unset field name or a null source gives a null pointer here, and FillRow then leaves that
    // mark off, so all four mark fields are optional.
    auto find = [source](const QString& name) -> TField* {
        return name.isEmpty() || !source ? nullptr : source->FindField(name);
    };
    m_discussField = find(DiscussFieldName);
    m_overdueField = find(OverDueFieldName);
    m_flagField = find(FlagFieldName);
    m_inactiveField = find(InactiveFieldName);

    // Kinds and names are looked up by name in the schema: once here, not per cell.
    m_rowColumns.clear();
    TFilterTable* t = Table();
    // Without a table or source the column list stays empty, and FillRow then writes no cell
    // texts.
    if (!t || !source)
        return;
    for (int i = 0; i < t->FieldCount(); ++i) {
        TField* tf = t->Fields(i);
        if (!tf->Visible())
            continue;
        TRowColumn c;
        // The table decides which columns exist and in what order. A different source, such as a
        // query, only supplies the field of the same name, so its own field order does not matter.
        c.field = source == t ? tf : source->FindField(tf->FieldName());
        if (c.field) {
            c.kind = EffectiveFieldType(c.field);
            c.timeDate = c.kind == ftDateTime && IsTimeDateField(c.field->FieldName());
        }
        // A column whose field the source lacks is still added, with a null field. This keeps the
        // index in m_rowColumns equal to the grid column, and FillRow shows such a column empty.
        m_rowColumns.push_back(c);
    }
}

// Works out offsets from the top left corner of a column 0 cell, which DrawGridCell adds to the
// cell's position. With rows 20 high and 16 by 16 images, the discuss image lands at (3, 2), the
// clock starts at x = 16 + 10 = 26 and the flag at 16 + 26 + 5 = 47. A missing image list counts
// as height 0.
void TFilterDBGrid::LayoutMarkImages()
{
    const int rh = m_grid->DefaultRowHeight();
    auto h = [](const TImageList* l) { return l ? l->Height() : 0; };
    m_discussPos = QPoint(3, (rh - h(DiscussImageList)) / 2);
    const int clockX = DiscussImageList ? DiscussImageList->Width() + 10 : 1;
    m_clockPos = QPoint(clockX, (rh - h(ClockImageList) + 1) / 2);
    m_flagPos = QPoint(ClockImageList ? ClockImageList->Width() + clockX + 5 : 0, (rh - h(FlagImageList)) / 2 + 1);
    m_recMarkPos = QPoint(m_imageColumnsWidth + 2, (rh - h(RecMarkImageList) - 1) / 2);
    m_checkPos = QPoint(2, (rh - h(CheckImageList) - 1) / 2);
}

QString TFilterDBGrid::FormatFieldText(TField* field) const
{
    const TFieldType kind = EffectiveFieldType(field);
    return FormatFieldText(field, kind, kind == ftDateTime && IsTimeDateField(field->FieldName()));
}

// Turns a field into cell text. The kind and the timeDate flag are passed in so that FillRow can
// use the values BindRowSource looked up once, while the one-argument overload looks them up on
// each call.
QString TFilterDBGrid::FormatFieldText(TField* field, TFieldType kind, bool timeDate) const
{
    switch (kind) {
    case ftFloat: {
        if (field->IsNull())
            return QString();
        const double v = field->AsFloat();
        // Zero is shown as a bare "0" whatever FloatPrecision is, while a null field gives an
        // empty text.
        if (v == 0)
            return QStringLiteral("0");
        return Format(QStringLiteral("%*.*f"), {FloatDigits, FloatPrecision, v});
    }
    case ftDate: {
        const TDateTime v = field->AsDateTime();
        // The floor drops the time of day, so 45000.75 is formatted as day 45000. A value of 0
        // counts as no date.
        return v == 0 ? QString() : FormatDateTime(QStringLiteral("c"), std::floor(double(v)));
    }
    case ftTime:
        return FormatHoursMinutes(double(field->AsDateTime()));
    case ftDateTime: {
        if (field->IsNull())
            return QString();
        const TDateTime v = field->AsDateTime();
        if (v == 0)
            return QString();
        // Date and time are formatted apart and joined by a space: for 45000.75 the date comes
        // from 45000 and the time from the full value.
        if (timeDate)
            return FormatDateTime(QStringLiteral("c"), std::floor(double(v))) + QLatin1Char(' ')
                + FormatDateTime(QStringLiteral("t"), v);
        return FormatDateTime(QStringLiteral("c"), v);
    }
    default:
        return field->DisplayText();
    }
}

// Stores everything DrawGridCell needs for one grid row: the mark bits, the row key and the texts.
// The source must already stand on the record to show, and BindRowSource must have run for it,
// because the cached field pointers are read here.
void TFilterDBGrid::FillRow(int row, TDataSet* source)
{
    int mark = 0;
    auto isOne = [](TField* f) { return f && !f->IsNull() && f->AsInteger() == 1; };
    if (isOne(m_discussField))
        mark |= rmDiscuss;
    if (isOne(m_overdueField))
        mark |= rmOverdue;
    if (isOne(m_flagField))
        mark |= rmFlag;
    // The low four bits of the inactive field share the mark integer with the three flags, so a
    // field value of 3 is stored as 3 and 17 as 1. DrawGridCell shifts them back out.
    if (m_inactiveField && !m_inactiveField->IsNull())
        mark |= (m_inactiveField->AsInteger() & 15) << rmInactiveShift;
    // The marks and keys grow to reach the row, so rows may be filled in any order. Rows skipped
    // on the way get mark 0 and an empty key.
    if (int(m_rowMarks.size()) <= row)
        m_rowMarks.resize(size_t(row) + 1, 0);
    m_rowMarks[size_t(row)] = mark;
    while (m_rowKeys.size() <= row)
        m_rowKeys.append(QString());
    m_rowKeys[row] = GetRowKeyText(source);
    LayoutMarkImages();

    const QFont& font = m_grid->font();
    // The queued texts belong to the font they were queued under, so they are measured before the
    // new font is taken over. isCopyOf is the cheap test that spares the full comparison on most
    // rows.
    if (!font.isCopyOf(m_unmeasuredFont) && font != m_unmeasuredFont) {
        MeasureAllTexts();
        m_unmeasuredFont = font;
    }
    const int columns = std::min(int(m_rowColumns.size()), m_grid->ColCount());
    for (int col = 0; col < columns; ++col) {
        const TRowColumn& c = m_rowColumns[size_t(col)];
        const QString text = c.field ? FormatFieldText(c.field, c.kind, c.timeDate) : QString();
        // SetCells repaints a visible cell, so an unchanged text is not set again.
        if (m_grid->Cells(col, row) != text)
            m_grid->SetCells(col, row, text);
        if (m_grid->Objects(col, row).isValid())
            m_grid->SetObjects(col, row, QVariant());
        // Column 0 is measured at once because ComputeColumnWidths reads its cached width
        // directly. A text 50 wide with a record mark 10 wide needs 50 + 6 + 10 + 2 = 68.
        if (col == 0 && !text.isEmpty()) {
            int w = m_cellText.Advance(font, text, m_grid->viewport()) + 6;
            if (RecMarkImageList)
                w += RecMarkImageList->Width() + 2;
            m_widthCache[0] = std::max(m_widthCache[0], w);
        } else if (col < 201 && !text.isEmpty()) {
            // Measured when the column's width is needed: most columns of a wide list are
            // out of view. A column shows the same text on many rows.
            std::vector<QString>& texts = m_unmeasured[size_t(col)];
            // Only the last queued text is compared, which catches runs of equal values cheaply. A
            // text that returns after a different one is queued again and merely measured twice.
            if (texts.empty() || texts.back() != text)
                texts.push_back(text);
        }
    }
}

// ============================================================== widths

void TFilterDBGrid::ComputeColumnWidths(bool RowKinds)
{
    TDataSet* ds = DataSet();
    if (!ds)
        return;
    QFont bold = font();
    bold.setBold(true);
    // The captions are only measured here (the buttons draw their own): their widths are
    // kept, not their shaped layouts.
    m_recipeFont = QFont(bold, m_headerPanel);
    const QFontMetrics fm(font());
    const int charWidth = fm.horizontalAdvance(QLatin1Char('H'));
    m_recipeFilterWidth = FilterImage ? FilterImage->pixmap().width() : 0;
    m_recipeSqueeze = m_squeezeColumns;
    m_columnAlignments.clear();
    // A recipe holds what ColumnWidth needs to work out one width later: the least width, the
    // caption and the number of texts to measure. Nothing but column 0 and the header captions
    // needs measuring straight away when the widths are put off.
    std::vector<TWidthRecipe> recipes;
    int col = 0;
    for (int i = 0; i < ds->FieldCount(); ++i) {
        TField* f = ds->Fields(i);
        if (!f->Visible())
            continue;
        int count;
        // With RowKinds set, the kind cached by BindRowSource is used, but only if that column is
        // bound to this very field. Otherwise the kind is looked up again.
        const bool bound = RowKinds && size_t(col) < m_rowColumns.size() && m_rowColumns[size_t(col)].field == f;
        switch (bound ? m_rowColumns[size_t(col)].kind : EffectiveFieldType(f)) {
        case ftBoolean: count = 1; break;
        case ftDate: count = 8; break;
        case ftDateTime: count = 15; break;
        default: count = f->DisplayWidth(); break;
        }
        TWidthRecipe r;
        // The least width is a number of characters times the width of "H": a date column at 8
        // pixels a character gets 8 * 8 + 5 = 69.
        r.least = count * charWidth + 5;
        r.caption = f->DisplayLabel();
        // Fixes how many queued texts count for this recipe. Texts queued later stay out when the
        // width is worked out from it for the first time.
        r.texts = col < 201 ? m_unmeasured[size_t(col)].size() : 0;
        if (col == 0) {
            const int header = m_measuredCaptions.Advance(m_recipeFont, r.caption, nullptr) + 6 + m_recipeFilterWidth;
            const int cache = m_widthCache[0];
            // Squeezing takes the measured text width alone. SqueezeFirstColumn keeps a third of
            // the spare room instead: a least width of 125 and texts of 65 give 65 + 60 / 3 = 85.
            // The caption's width is the lower bound in both cases. BuildHeaderButtons later adds
            // the image columns and applies the result.
            int w = std::max(r.least, cache);
            if (m_squeezeColumns)
                w = cache;
            else if (SqueezeFirstColumn)
                w = w - cache >= 1 ? cache + (w - cache) / 3 : cache;
            m_firstColumnWidth = std::max(w, header);
        }
        recipes.push_back(std::move(r));
        m_columnAlignments.append(f->Alignment());
        ++col;
    }
    // Columns without a field keep their widths.
    for (int c = col; c < m_grid->ColCount(); ++c) {
        TWidthRecipe r;
        // A keep value of 0 or more makes ColumnWidth return it as it is, without measuring.
        r.keep = m_grid->ColWidths(c);
        recipes.push_back(std::move(r));
    }
    // The old recipes stay in place until the new list is whole, since ColumnWidth reads this
    // member.
    m_widthRecipes = std::move(recipes);
    // Unscrolled, the grid receives a function instead of widths, so it can ask for them when
    // needed. Both branches start at column 1 because BuildHeaderButtons sets column 0.
    if (m_grid->LeftCol() == m_grid->FixedCols()) {
        m_grid->SetColWidthsLater(1, [this](int c) { return ColumnWidth(c); });
    } else {
        // Scrolled to the right, the widths are set in order as ever (each may move the
        // first column shown back left).
        for (int c = 1; c < m_grid->ColCount(); ++c)
            m_grid->SetColWidths(c, ColumnWidth(c));
    }
}

// Takes the wider of the least width and the texts, then makes sure the caption fits. With least
// 69, texts 30 and header 40 the result is 69, or 40 when squeezed. The squeeze flag, font and
// filter width are those saved by ComputeColumnWidths, so a later change does not mix into pending
// widths.
int TFilterDBGrid::ColumnWidth(int col)
{
    if (col < 0 || size_t(col) >= m_widthRecipes.size())
        return m_grid->ColWidths(-1);
    const TWidthRecipe& r = m_widthRecipes[size_t(col)];
    if (r.keep >= 0)
        return r.keep;
    const int cache = col < 201 ? MeasureTexts(col, r.texts) : 0;
    const int w = m_recipeSqueeze ? cache : std::max(r.least, cache);
    const int header = m_measuredCaptions.Advance(m_recipeFont, r.caption, nullptr) + 6 + m_recipeFilterWidth;
    return std::max(w, header);
}

// Measures the first count queued texts, drops them from the queue and returns the widest seen
// since the last reset. Callers must pass a column that has a queue, hence the test against 201 in
// ColumnWidth.
int TFilterDBGrid::MeasureTexts(int col, size_t count)
{
    std::vector<QString>& texts = m_unmeasured[size_t(col)];
    // An earlier call may already have used up texts that a recipe counted, so the count is
    // limited to what is left.
    count = std::min(count, texts.size());
    int& widest = m_widthCache[size_t(col)];
    for (size_t i = 0; i < count; ++i)
        widest = std::max(widest, m_cellText.Advance(m_unmeasuredFont, texts[i], m_grid->viewport()) + 6);
    texts.erase(texts.begin(), texts.begin() + ptrdiff_t(count));
    return widest;
}

void TFilterDBGrid::MeasureAllTexts()
{
    // Pending widths must be settled first: they rely on the count of texts saved in their
    // recipes, and emptying the queues would let later texts widen them. Column 0 is skipped below
    // because FillRow measures it directly.
    m_grid->ResolveColWidths();
    for (size_t col = 1; col < m_unmeasured.size(); ++col)
        if (!m_unmeasured[col].empty())
            MeasureTexts(int(col), m_unmeasured[col].size());
}

void TFilterDBGrid::ResetColumnWidths()
{
    // The widths the grid still has to work out are the ones of before the reset.
    m_grid->ResolveColWidths();
    // FillRow and MeasureTexts only ever raise these values, so zeroing them is what allows a
    // column to become narrower again.
    std::fill(m_widthCache.begin(), m_widthCache.end(), 0);
    for (auto& texts : m_unmeasured)
        texts.clear();
}

void TFilterDBGrid::RefreshColumns()
{
    // The widths come first, since the header takes its button sizes from them and from
    // m_firstColumnWidth.
    ComputeColumnWidths();
    BuildHeaderButtons();
}

void TFilterDBGrid::SetSqueezeColumns(bool value)
{
    // The flag is kept even without a dataset and takes effect at the next ComputeColumnWidths.
    m_squeezeColumns = value;
    if (!DataSet() || DataSet()->FieldCount() == 0)
        return;
    ResetColumnWidths();
    ComputeColumnWidths();
    BuildHeaderButtons();
}

// ============================================================== header

QList<TSpeedBtn*> TFilterDBGrid::HeaderButtons()
{
    // BuildHeaderButtons may have stopped at the right edge. The caller wants the whole header, so
    // the remaining columns are built without a limit. Slots that hold no button appear as null
    // entries in the list.
    if (m_headerNextCol >= 0)
        AddColumnButtons(std::numeric_limits<int>::max());
    QList<TSpeedBtn*> list;
    for (const auto& b : m_buttons)
        list.append(b.data());
    return list;
}

TField* TFilterDBGrid::HeaderButtonField(TSpeedBtn* button) const
{
    // m_buttons and m_buttonFields run in step, so the position of the button gives its field.
    for (size_t i = 0; i < m_buttons.size(); ++i)
        if (m_buttons[i] == button)
            return m_buttonFields[i];
    return nullptr;
}

void TFilterDBGrid::BuildHeaderButtons()
{
    // A value of -1 means that no column is waiting for a button.
    m_headerNextCol = -1;
    TDataSet* ds = DataSet();
    if (!ds || ds->FieldCount() == 0)
        return;
    // Both counters are cleared before BeforeDisplay runs, because AddImageColumnButton calls made
    // in that handler count them up again. The width of column 0 and the first free button slot
    // depend on the result.
    m_imageColumnCount = 0;
    m_imageColumnsWidth = 0;
    if (BeforeDisplay)
        BeforeDisplay(this);
    const int lw = m_grid->GridLineWidth();
    const int fixed = m_grid->FixedCols();
    m_grid->SetColWidths(0, m_firstColumnWidth + m_imageColumnsWidth + 6);
    int next = m_imageColumnCount;
    // The fixed column does not scroll, so its button is made here from the first visible field,
    // and AddColumnButtons passes over it.
    if (fixed > 0) {
        TField* first = nullptr;
        for (int i = 0; i < ds->FieldCount() && !first; ++i)
            if (ds->Fields(i)->Visible())
                first = ds->Fields(i);
        if (!AddColumnButton(next, m_grid->ColWidths(0) + lw - m_imageColumnsWidth - 1, nullptr, first))
            return;
        ++next;
    }
    // The left column is remembered so that a later AddColumnButtons call, continuing where this
    // one stops, numbers its buttons from the same start.
    m_headerLeftCol = m_grid->LeftCol();
    m_headerNextCol = m_headerLeftCol;
    const int after = AddColumnButtons(HeaderLimit());
    if (after < 0)
        return;
    next = std::max(next, after);
    // Buttons left over from a wider layout are hidden rather than deleted, and AddColumnButton
    // takes them up again when their slot is needed.
    for (size_t i = size_t(next); i < m_buttons.size(); ++i) {
        if (!m_buttons[i])
            continue;
        m_buttons[i]->hide();
        if (m_buttons[i]->RightBevel())
            m_buttons[i]->RightBevel()->hide();
    }
}

int TFilterDBGrid::HeaderLimit() const { return std::max(width(), m_headerPanel->width()); }

// Lays out buttons from m_headerNextCol up to the limit and returns the index after the last one,
// or -1 if a button failed. When it stops at the limit, m_headerNextCol keeps the column to
// continue with; otherwise it becomes -1.
int TFilterDBGrid::AddColumnButtons(int limit)
{
    TDataSet* ds = DataSet();
    if (m_headerNextCol < 0 || !ds)
        return m_imageColumnCount;
    // Only visible fields are collected, so the position in this list matches the grid column.
    std::vector<TField*> fields;
    for (int i = 0; i < ds->FieldCount(); ++i)
        if (ds->Fields(i)->Visible())
            fields.push_back(ds->Fields(i));
    const int lw = m_grid->GridLineWidth();
    const int fixed = m_grid->FixedCols();
    int next = m_imageColumnCount;
    for (int col = m_headerNextCol; col < m_grid->ColCount(); ++col) {
        if (col < fixed)
            continue;
        // Image buttons come first, then the fixed column, then the scrolled ones. With 2 image
        // columns, 1 fixed column and left column 1, column 1 gets index 2 + 1 + 1 - 1 = 3.
        const int index = m_imageColumnCount + col + fixed - m_headerLeftCol;
        // A column starting right of the edge gets no new button until it comes into view
        // (the buttons already made are laid out as ever).
        const TSpeedBtn* prev = index > 0 && index <= int(m_buttons.size()) ? m_buttons[size_t(index - 1)].data() : nullptr;
        const bool made = index < int(m_buttons.size()) && m_buttons[size_t(index)];
        if (!made && prev) {
            const QFrame* bevel = prev->RightBevel();
            const int left = bevel && bevel->isVisibleTo(m_headerPanel) ? bevel->x() + bevel->width() + 1
                                                                          : prev->x() + prev->width();
            if (left >= limit) {
                m_headerNextCol = col;
                return next;
            }
        }
        int w = m_grid->ColWidths(col) + lw;
        // Column 0 shares its cell with the image columns, so their buttons' room is taken off.
        // With a cell of 126, a grid line of 1 and images of 20 this leaves 127 + 1 - 22 = 106,
        // the same as for a fixed column 0.
        if (col == 0 && fixed == 0)
            w += 1 - (m_imageColumnsWidth + 2);
        if (!AddColumnButton(index, w, nullptr, col < int(fields.size()) ? fields[size_t(col)] : nullptr)) {
            m_headerNextCol = -1;
            return -1;
        }
        next = index + 1;
    }
    m_headerNextCol = -1;
    return next;
}

TSpeedBtn* TFilterDBGrid::AddImageColumnButton(QLabel* image, const QString& fieldName)
{
    // The images are part of column 0, so once that column has scrolled out of view they get no
    // buttons.
    if (m_grid->LeftCol() != 0 && m_grid->FixedCols() == 0)
        return nullptr;
    TDataSet* ds = DataSet();
    TField* field = ds->FieldByName(fieldName);
    const int iw = image ? image->pixmap().width() : 0;
    // Without an image, or with one narrower than 10, the column is 12 wide; a 16 pixel image
    // gives 18.
    const int width = iw < 10 ? 12 : iw + 2;
    TSpeedBtn* b = AddColumnButton(m_imageColumnCount, width, image, field);
    ++m_imageColumnCount;
    m_imageColumnsWidth += width;
    return b;
}

// Creates or reuses the button in a slot and places it right after the button before it. Slots
// must therefore be laid out from left to right. Returns null if an Exception was raised on the
// way.
TSpeedBtn* TFilterDBGrid::AddColumnButton(int index, int width, QLabel* image, TField* field)
{
    try {
        const int clientH = m_headerPanel->contentsRect().height();
        const int top = (m_headerPanel->height() - clientH) / 2 + 1;
        const int height = clientH - top - 1 + 2;
        while (int(m_buttons.size()) <= index) {
            m_buttons.emplace_back();
            m_buttonFields.push_back(nullptr);
        }
        TSpeedBtn* b = m_buttons[size_t(index)];
        if (!b) {
            b = new TSpeedBtn(m_headerPanel);
            if (!image)
                b->SetBevelOptions(bvoRightBevel);
            // Each button has a group of its own and may be up, so several can be down at once
            // when the table is sorted by several fields.
            b->SetGroupIndex(1000 + index);
            b->SetAllowAllUp(true);
            b->SetSpacing(0);
            b->SetLayout(blGlyphLeft);
            b->SetMargin(-1);
            b->setFont(m_headerPanel->font());
            b->installEventFilter(this);
            b->OnClick = [this](TWin97Button* sender) { HeaderButtonClick(sender); };
            m_buttons[size_t(index)] = b;
        }
        // The enabled state is set once, below: a button that changes it looks for the
        // widget under the mouse and repaints at once, on every page.
        m_buttonFields[size_t(index)] = nullptr;

        int left = 0;
        TSpeedBtn* prev = index > 0 ? m_buttons[size_t(index - 1)].data() : nullptr;
        if (prev) {
            // An image button is made without a bevel. When a text button follows it, it gets one
            // here as the dividing line.
            if (!image && !prev->Glyph().isNull() && !prev->RightBevel()) {
                prev->SetBevelOptions(bvoRightBevel);
                prev->RightBevel()->setGeometry(prev->x() + prev->width(), 0, 1, clientH - 1);
            }
            if (prev->RightBevel() && prev->RightBevel()->isVisibleTo(m_headerPanel))
                left = prev->RightBevel()->x() + prev->RightBevel()->width() + 1;
            else
                left = prev->x() + prev->width();
        }
        if (m_grid->ColCount() == 1) {
            b->SetBevelOptions({});
        } else if (!image && !b->RightBevel()) {
            b->SetBevelOptions(bvoRightBevel);
        }
        int w = width;
        if (!image && b->RightBevel()) {
            // Two pixels go to the bevel and the gap after it, so the total stays as asked: at
            // left 100 and width 80 the button is 78 wide, the bevel stands at 178 and the next
            // button starts at 180.
            if (index > 0)
                w -= 2;
            b->RightBevel()->setGeometry(left + w, 0, 1, clientH - 1);
            if (b->RightBevel()->frameShape() != QFrame::VLine)
                b->RightBevel()->setFrameShape(QFrame::VLine);
            b->RightBevel()->show();
        }
        b->setEnabled(bool(m_options & gridButtonsActive));
        b->setGeometry(left, top, std::max(w, 0), std::max(height, 1));
        b->show();

        TFilterTable* t = Table();
        const bool sorted = t && t->SortOrFilter() && field && t->IsSortField(field->FieldName());
        QString caption;
        if (image) {
            if (b->Glyph().isNull())
                b->SetGlyph(image->pixmap());
            b->SetLayout(blGlyphBottom);
        } else if (field) {
            caption = field->DisplayLabel();
            if (t && t->HasFieldFilter(field->FieldName())) {
                if (FilterImage) {
                    b->SetLayout(blGlyphRight);
                    if (b->Glyph().isNull())
                        b->SetGlyph(FilterImage->pixmap());
                } else {
                    b->SetGlyph(QPixmap());
                }
            } else {
                b->SetLayout(blGlyphLeft);
                if (!b->Glyph().isNull())
                    b->SetGlyph(QPixmap());
            }
        }
        if (field)
            m_buttonFields[size_t(index)] = field;
        // Caption, down state and hint are compared before they are set, so an unchanged button is
        // not updated for nothing.
        if (b->Caption() != caption)
            b->SetCaption(caption);
        if (b->Down() != sorted)
            b->SetDown(sorted);
        const QString hint = (field ? field->DisplayLabel() : caption) + QLatin1Char('|') + HeaderButtonHint;
        if (b->toolTip() != hint)
            b->setToolTip(hint);
        return b;
    } catch (const Exception& e) {
        // A button that cannot be built stops the header; the buttons before it stay.
        TraceIgnored(QStringLiteral("Header Buttons"), e);
        return nullptr;
    }
}

// A left click with Shift adds the field to the sort list or takes it out, but only while a sorted
// or filtered view is shown. From sorts A, shift-clicking B gives A, B, and then A gives B.
// m_shiftClick tells the HeaderButtonClick that follows to keep this list.
void TFilterDBGrid::HeaderMouseDown(TSpeedBtn* button, QMouseEvent* event)
{
    m_clickedButton = button;
    TField* field = HeaderButtonField(button);
    TFilterTable* t = Table();
    if (m_sortedView && t && field && event->button() == Qt::LeftButton && (event->modifiers() & Qt::ShiftModifier)) {
        m_shiftClick = true;
        const int at = t->Sorts.indexOf(field->FieldName());
        if (at < 0)
            t->Sorts.append(field->FieldName());
        else
            t->Sorts.removeAt(at);
    }
    if (OnHeaderMouseDown)
        OnHeaderMouseDown(button, event->button(), event->modifiers(), int(event->position().x()),
                          int(event->position().y()), field);
}

void TFilterDBGrid::HeaderButtonClick(TWin97Button* sender)
{
    auto* button = qobject_cast<TSpeedBtn*>(sender);
    SetFocus();
    // With inactive buttons a click must not leave the button down.
    if (!(m_options & gridButtonsActive)) {
        if (button)
            button->SetDown(false);
        return;
    }
    TFilterTable* t = Table();
    TField* field = HeaderButtonField(button);
    if (!t || !field)
        return;
    if (BeforeScan)
        BeforeScan(this);
    BeginBusy();
    m_clickedButton = button;
    // A plain click replaces the whole list. With sorts A and B, clicking C leaves only C, and
    // clicking A leaves none.
    if (!m_shiftClick) {
        const bool wasSort = t->IsSortField(field->FieldName());
        t->Sorts.clear();
        if (!wasSort)
            t->Sorts.append(field->FieldName());
    }
    m_shiftClick = false;
    try {
        // A filter alone keeps the sorted or filtered view on after the last sort field is gone.
        t->SetSortOrFilter(!t->Sorts.isEmpty() || t->Filters->HasFilters());
        t->SortsChanged = true;
        m_sortedView = t->SortOrFilter();
    } catch (const Exception&) {
        // On failure the busy state still ends and the first page is shown before the exception
        // goes on to the caller. AfterScan does not run then.
        EndBusy();
        FirstPage();
        throw;
    }
    EndBusy();
    FirstPage();
    if (m_clickedButton)
        m_clickedButton->SetDown(t->IsSortField(field->FieldName()));
    if (AfterScan)
        AfterScan(this);
}

// ============================================================== options

void TFilterDBGrid::ApplyGridOptions()
{
    // Only the line and row selection options are rebuilt from m_options; the grid's other options
    // stay as they are.
    TGridOptions o = m_grid->Options() & ~(goVertLine | goHorzLine | goRowSelect);
    o |= goFixedVertLine;
    if (m_options & gridColLines)
        o |= goVertLine;
    if (m_options & gridRowLines)
        o |= goHorzLine;
    if (m_options & RowSelect)
        o |= goRowSelect;
    if (o != m_grid->Options())
        m_grid->SetOptions(o);
    int fixed = (m_options & gridFixedCol) ? 1 : 0;
    // At least one column must stay free to scroll, so a grid with a single column gets no fixed
    // one. The option bit remains set and applies on a later call once there are more columns.
    fixed = std::min(fixed, std::max(m_grid->ColCount() - 1, 0));
    if (fixed != m_grid->FixedCols()) {
        m_grid->SetFixedCols(fixed);
        // Fixing a column shifts the button slots, so the header is laid out anew.
        BuildHeaderButtons();
    }
}

void TFilterDBGrid::SetOptions(TFDBGridOptions options)
{
    m_options = options;
    ApplyGridOptions();
    for (const auto& b : m_buttons)
        if (b)
            b->setEnabled(bool(m_options & gridButtonsActive));
    m_grid->viewport()->update();
}

void TFilterDBGrid::IniSave(TRegIniFile* file, const QString& section)
{
    if (!file)
        return;
    file->WriteBool(section, QStringLiteral("RowLines"), bool(m_options & gridRowLines));
    file->WriteBool(section, QStringLiteral("ColLines"), bool(m_options & gridColLines));
    file->WriteBool(section, QStringLiteral("FixedCol"), bool(m_options & gridFixedCol));
    file->WriteBool(section, QStringLiteral("SizeColumns"), m_squeezeColumns);
}

void TFilterDBGrid::IniOpen(TRegIniFile* file, const QString& section)
{
    if (!file)
        return;
    // Only the four options that are not stored survive from the current set. The three stored
    // ones are added back from the file, with their present state as the default for a missing
    // entry.
    TFDBGridOptions o = m_options & (gridButtonsActive | gridMoveTableOnSelect | RowSelect | GridUseMarker);
    if (file->ReadBool(section, QStringLiteral("RowLines"), bool(m_options & gridRowLines)))
        o |= gridRowLines;
    if (file->ReadBool(section, QStringLiteral("ColLines"), bool(m_options & gridColLines)))
        o |= gridColLines;
    if (file->ReadBool(section, QStringLiteral("FixedCol"), bool(m_options & gridFixedCol)))
        o |= gridFixedCol;
    m_squeezeColumns = file->ReadBool(section, QStringLiteral("SizeColumns"), m_squeezeColumns);
    SetOptions(o);
}

// ============================================================== painting

void TFilterDBGrid::DrawGridCell(QPainter& painter, int col, int row, const QRect& rect, TGridDrawState state)
{
    // Column 0 shows the record mark, so when the current row moves, that cell is repainted in
    // both the old and the new row. Saving the row makes this happen once per move.
    if (m_grid->FixedCols() > 0 && m_grid->Row() != m_lastCurrentRow) {
        if (m_lastCurrentRow >= 0)
            m_grid->InvalidateCell(0, m_lastCurrentRow);
        m_grid->InvalidateCell(0, m_grid->Row());
        m_lastCurrentRow = m_grid->Row();
    }
    // A row that FillRow has not reached has no mark entry and is left unpainted here.
    if (row < 0 || row >= int(m_rowMarks.size()))
        return;
    const int mark = m_rowMarks[size_t(row)];
    const bool attention = (mark & (rmDiscuss | rmOverdue | rmFlag)) != 0;
    const int inactive = (mark & rmInactiveMask) >> rmInactiveShift;
    const QPalette& pal = m_grid->palette();
    QFont f = m_grid->font();
    QColor brush, pen;
    if (attention) {
        brush = ColorToQColor(AttentionColor);
        pen = ColorToQColor(clMaroon);
    } else {
        brush = ColorToQColor(clWindow, pal);
        pen = pal.color(QPalette::Text);
    }
    const bool selected = (state & gdSelected) || (m_grid->Row() == row && (m_options & RowSelect));
    // With GridUseMarker the cell keeps its normal colours, and the current row is shown by the
    // two lines drawn at the end.
    if (selected && !(m_options & GridUseMarker)) {
        brush = ColorToQColor(clHighlight, pal);
        pen = ColorToQColor(clHighlightText, pal);
    }
    painter.fillRect(rect, brush);

    QRect tr = rect;
    if (col == 0 && CheckImageList)
        tr.setLeft(tr.left() + CheckImageList->Width() + 2);
    const TAlignment align = col < m_columnAlignments.size() ? m_columnAlignments[col] : taLeftJustify;
    int flags = Qt::AlignVCenter | Qt::TextSingleLine;
    if (align == taRightJustify) {
        tr.setRight(tr.right() - 3);
        flags |= Qt::AlignRight;
    } else if (align == taCenter) {
        flags |= Qt::AlignHCenter;
    } else {
        tr.setLeft(tr.left() + 3);
        flags |= Qt::AlignLeft;
    }
    // An inactive value of 1 strikes the text through, and m_struckText draws it so that
    // m_cellText keeps to the plain font. Higher values only change the check image.
    if (inactive == 1) {
        f.setStrikeOut(true);
        if (!selected)
            pen = ColorToQColor(clMaroon);
    }
    painter.setFont(f);
    painter.setPen(pen);
    (inactive == 1 ? m_struckText : m_cellText).Draw(painter, tr, flags, m_grid->Cells(col, row));

    if (col == 0) {
        const QPoint o = rect.topLeft();
        if ((mark & rmOverdue) && ClockImageList)
            ClockImageList->Draw(painter, o.x() + m_clockPos.x(), o.y() + m_clockPos.y(), 0);
        if ((mark & rmDiscuss) && DiscussImageList) {
            painter.fillRect(QRect(o + m_discussPos, QSize(DiscussImageList->Width(), DiscussImageList->Height())),
                             ColorToQColor(AttentionColor));
            DiscussImageList->Draw(painter, o.x() + m_discussPos.x(), o.y() + m_discussPos.y(), 0);
        }
        if ((mark & rmFlag) && FlagImageList)
            FlagImageList->Draw(painter, o.x() + m_flagPos.x(), o.y() + m_flagPos.y(), 0);
        if (FlagImageList && (m_options & gridColLines)) {
            painter.setPen(ColorToQColor(clSilver));
            painter.drawLine(rect.left() + m_imageColumnsWidth, rect.top(), rect.left() + m_imageColumnsWidth,
                             rect.bottom());
        }
        // The images count from 0 and the inactive values from 1, so value 1 draws image 0.
        if (inactive > 0 && CheckImageList)
            CheckImageList->Draw(painter, o.x() + m_checkPos.x(), o.y() + m_checkPos.y(), inactive - 1);
    }
    if (row == m_grid->Row()) {
        if (col == 0 && RecMarkImageList)
            RecMarkImageList->Draw(painter, rect.left() + m_recMarkPos.x(), rect.top() + m_recMarkPos.y(), 0);
        if (m_options & GridUseMarker) {
            // XOR with white inverts the attention background, which keeps the lines visible on
            // it. The normal mode is put back because the painter goes on to be used after this
            // cell.
            if (attention)
                painter.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
            painter.setPen(attention ? QColor(Qt::white) : QColor(Qt::black));
            painter.drawLine(rect.left(), rect.top(), rect.right() + 1, rect.top());
            painter.drawLine(rect.right() + 1, rect.bottom(), rect.left(), rect.bottom());
            painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        }
    }
}
