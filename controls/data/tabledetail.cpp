/*
 * Shows the fields of a data source as a scrolling column of captions and editors, with room for
 * extra buttons and check boxes. Build creates one entry for each name in DisplayFields that the
 * dataset knows; CreateEntry picks and binds the editor, PlaceEntry sets its geometry and colours.
 * Relayout later places the same entries again without creating them, and builds when there are
 * none. Both passes share m_position, the running top edge within the content widget, and both
 * need ComputeMetrics first, because widths and heights come from its results. ClearControls ends
 * the life of the entries and of the pointers handed out for them.
 */
#include "controls/data/tabledetail.h"

#include "controls/data/veskcomboedit.h"
#include "controls/combos/listboxoptions.h"
#include "controls/data/veskdatacontrol.h"
#include "controls/data/veskdbcheckbox.h"
#include "controls/data/veskdbedit.h"
#include "controls/data/veskdbmemo.h"
#include "controls/data/vesklabel.h"
#include "controls/data/zorvdbrichedit.h"
#include "data/shell/appglobals.h"
#include "platform/db/dataset.h"
#include "platform/db/datasource.h"
#include "platform/db/field.h"

#include <QApplication>
#include <QCheckBox>
#include <QFontMetrics>
#include <QMenu>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollBar>
#include <QStyle>

namespace {

// Gives an editor the background it shows; a plain palette change, so that the control's
// own read-only handling keeps working.
void SetEditorColors(QWidget* control, const QColor& background, const QColor& text)
{
    QPalette palette = control->palette();
    palette.setColor(QPalette::Base, background);
    palette.setColor(QPalette::Window, background);
    // An invalid colour leaves the text colour as it is; PlaceEntry passes one for the combo edit.
    if (text.isValid())
        palette.setColor(QPalette::Text, text);
    control->setPalette(palette);
}

bool IsMemoType(TFieldType type)
{
    return type == ftMemo || type == ftOraClob;
}

bool IsDateType(TFieldType type)
{
    return type == ftDate || type == ftDateTime;
}

} // namespace

TTableDetail::TTableDetail(QWidget* parent) : QScrollArea(parent)
{
    m_content = new QWidget;
    m_content->setObjectName(QStringLiteral("TableDetailContent"));
    setWidget(m_content);
    // The area does not size its content itself; FinishContent has to do it after each change of
    // m_position.
    setWidgetResizable(false);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Font and colours are copied once here, so a later change of the widget's own font or palette
    // does not reach these three.
    m_labelFont = font();
    m_fieldColor = palette().color(QPalette::Base);
    m_fieldTextColor = palette().color(QPalette::Text);
}

TTableDetail::~TTableDetail()
{
    // Set before the first deletion, so that a resize caused by it cannot start Relayout over
    // entries that are going away.
    m_destroying = true;
    // One by one, so that an editor going away never meets a half-deleted sibling.
    const QList<QWidget*> children =
        m_content->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
    for (auto it = children.rbegin(); it != children.rend(); ++it)
        delete *it;
}

void TTableDetail::SetDatasource(TDataSource* source)
{
    const bool wasVisible = isVisible();
    // Runs while m_source is still the old source, so BeforeDelete sees the editors with the
    // binding they were built with.
    ClearControls();
    m_source = source;
    // The new source shows the box again (the clearing only knew the old one).
    if (wasVisible && m_source)
        show();
    // An inactive box stays empty here; SetActive(true) builds it later, as Relayout finds no
    // entries.
    if (m_active && m_source && m_source->DataSet())
        Build();
}

void TTableDetail::SetLabelFont(const QFont& font)
{
    m_labelFont = font;
    Relayout();
}

// The caller names the setting by reference; an unchanged value costs no layout pass.
void TTableDetail::SetMetric(int& member, int value)
{
    if (member == value)
        return;
    member = value;
    Relayout();
}

void TTableDetail::SetFieldColor(const QColor& color)
{
    m_fieldColor = color;
    Relayout();
}

void TTableDetail::SetActive(bool value)
{
    if (m_active == value)
        return;
    // Switching off leaves the present entries as they stand, because Relayout returns at once for
    // an inactive box.
    m_active = value;
    Relayout();
}

void TTableDetail::SetOptions(detailOptionSet value)
{
    if (m_options == value)
        return;
    // The size options act in the next layout pass. UseMemoforEdit is read only in CreateEntry, so
    // editors that already exist keep their kind.
    m_options = value;
    Relayout();
}

void TTableDetail::ClearControls()
{
    const bool wasVisible = isVisible();
    hide();
    // The cursor image is shared by the editors and may sit in the content widget; without a
    // parent it escapes the deletion of the children below.
    if (m_cursorImage && m_cursorImage->parentWidget() == m_content)
        m_cursorImage->setParent(nullptr);
    // The handler still finds every control alive; the entries are emptied only after the
    // deletion.
    if (BeforeDelete)
        BeforeDelete(this);
    // Last first: editors before the labels that name them.
    const QList<QWidget*> children =
        m_content->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
    for (auto it = children.rbegin(); it != children.rend(); ++it)
        delete *it;
    m_entries.clear();
    m_dataSet = nullptr;
    m_position = 0;
    m_content->resize(0, 0);
    if (wasVisible && m_source)
        show();
}

int TTableDetail::ShownEntryCount() const
{
    return m_content->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly).isEmpty()
               ? 0
               : EntryCount();
}

// For a field this is the caption label, not the editor; GetEntryControl gives the editor.
QWidget* TTableDetail::GetEntry(int index) const
{
    return m_entries.at(size_t(index)).Widget;
}

// Null for added buttons and check boxes, which are their own widget and have no separate control.
QWidget* TTableDetail::GetEntryControl(int index) const
{
    const Entry& entry = m_entries.at(size_t(index));
    return entry.Kind == ekLabel ? entry.Control.data() : nullptr;
}

// Labels, added buttons and added check boxes fail the cast and are passed over. The first control
// bound to the name wins, in order of creation, and case does not matter.
QWidget* TTableDetail::FindFieldControl(const QString& fieldName) const
{
    const QList<QWidget*> children =
        m_content->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
    for (QWidget* child : children) {
        auto* data = dynamic_cast<TDataAwareControl*>(child);
        if (data && data->DataField().compare(fieldName, Qt::CaseInsensitive) == 0)
            return child;
    }
    return nullptr;
}

// Fields of these types get a check box that carries the caption itself, so ComputeMetrics leaves
// them out of the label column and PlaceEntry does not shorten their caption.
bool TTableDetail::IsYesNoField(const TField* field) const
{
    const TFieldType type = EffectiveFieldType(field);
    return type == ftSmallint || type == ftBoolean;
}

void TTableDetail::ComputeMetrics()
{
    const QFontMetrics boxMetrics(font());
    const QFontMetrics labelMetrics(m_labelFont);
    m_lineHeight = boxMetrics.height() + 2;
    m_charWidth = boxMetrics.horizontalAdvance(QLatin1Char('W'));
    m_memoHeight = 5 * m_lineHeight;
    m_labelCharWidth = labelMetrics.horizontalAdvance(QLatin1Char('W'));
    m_scrollBarWidth = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    // Without SizeLabels the column is measured once and then kept. A result of 0, as when there
    // is no dataset yet, is measured again next time.
    if ((m_options & SizeLabels) || m_maxLabelWidth == 0) {
        int widest = 0;
        if (m_dataSet) {
            for (const QString& name : DisplayFields) {
                TField* field = m_dataSet->FindField(name);
                if (!field || IsYesNoField(field))
                    continue;
                // The asterisk keeps room for one character more than the caption needs.
                widest = std::max(widest, labelMetrics.horizontalAdvance(
                                              field->DisplayLabel() + QLatin1Char('*')));
            }
        }
        m_maxLabelWidth = widest;
    }
    m_fieldLeft = m_leftMargin + m_maxLabelWidth + m_labelOffset;
    // The scroll bar's width is taken off whether or not the bar shows, so its appearance does not
    // change the field width. With a width of 400, a bar of 16, fields starting at 120 and a right
    // margin of 10, 254 remain.
    if ((m_options & SizeFields) || m_maxFieldWidth == 0)
        m_maxFieldWidth = std::max(0, width() - m_scrollBarWidth - m_fieldLeft - m_rightMargin);
}

// Pixels for the field's characters at the width of "W", limited to the field column; cut reports
// that the limit applied. Sixty characters of 9 pixels need 540, so a column of 300 returns 300
// and sets cut.
int TTableDetail::FieldWidth(const TField* field, bool* cut) const
{
    int chars = field->DataType() == ftBCD ? 10 : field->DisplayWidth();
    if (chars == 1)
        chars = 2;
    const int full = chars * m_charWidth;
    if (cut)
        *cut = full > m_maxFieldWidth;
    return std::min(full, m_maxFieldWidth);
}

// A caption that fits comes back unchanged; otherwise characters go from its end until the rest
// and the dots fit together.
QString TTableDetail::ShortenLabel(const QString& caption, const QFontMetrics& metrics, int width)
{
    if (metrics.horizontalAdvance(caption) <= width)
        return caption;
    const QString dots = QStringLiteral("...");
    QString rest = caption;
    // The loop ends at an empty rest too: a column narrower than "..." shows "..." alone.
    while (!rest.isEmpty() && metrics.horizontalAdvance(rest + dots) > width)
        rest.chop(1);
    return rest + dots;
}

void TTableDetail::Build()
{
    if (!m_active || !m_source || !m_source->DataSet())
        return;
    m_dataSet = m_source->DataSet();
    const bool wasVisible = isVisible();
    hide();
    m_position = m_topMargin;
    // Raised before DisplayFields is read, so a list changed by the handler counts for this build.
    if (BeforeCreate)
        BeforeCreate(this, m_dataSet);
    // An empty list is filled with the dataset's field names and stays filled: ClearControls does
    // not empty it, and a later build uses the same names.
    if (DisplayFields.isEmpty()) {
        for (int i = 0; i < m_dataSet->FieldCount(); ++i)
            DisplayFields << m_dataSet->Fields(i)->FieldName();
    }
    ComputeMetrics();
    bool first = true;
    for (const QString& name : DisplayFields) {
        TField* field = m_dataSet->FindField(name);
        if (!field)
            continue;
        // Spacing goes between entries only; a name without a field adds none.
        if (!first)
            m_position += m_lineSpacing;
        first = false;
        CreateEntry(field);
    }
    // Raised before the bottom margin is added, so buttons and boxes added by the handler still
    // get the margin below them.
    if (AfterCreate)
        AfterCreate(this, m_dataSet);
    m_position += m_bottomMargin;
    FinishContent();
    // Remembered so that a resize event with this same size does not lay out everything again.
    m_lastSize = size();
    if (wasVisible)
        show();
}

void TTableDetail::CreateEntry(TField* field)
{
    bool cut = false;
    // Only the cut flag is wanted here; PlaceEntry works out the width itself.
    FieldWidth(field, &cut);
    int type = detDataEdit;
    const TFieldType fieldType = EffectiveFieldType(field);
    if (fieldType == ftString) {
        const int chars = field->DisplayWidth() == 1 ? 2 : field->DisplayWidth();
        // The whole-number division keeps text of less than two column widths in a single-line
        // edit. With a column of 300 and characters of 9 pixels, 50 characters give 450 / 300 = 1
        // and stay an edit, while 80 give 720 / 300 = 2 and become a memo. The test for a positive
        // column width guards the division.
        if ((m_options & UseMemoforEdit) && cut && m_maxFieldWidth > 0 &&
            chars * m_charWidth / m_maxFieldWidth != 1)
            type = detDataMemo;
    } else if (fieldType == ftSmallint || fieldType == ftBoolean) {
        type = detDataCheckBox;
    } else if (IsMemoType(fieldType)) {
        type = detDataMemo;
    }
    // The choice above yields only edit, memo or check box; the combo and rich edit cases below
    // are reached only when the handler changes type.
    if (BeforeFieldCreate)
        BeforeFieldCreate(this, field, type, m_position);

    // Created before its editor, so that the deletion from last to first in ClearControls removes
    // the editor first.
    auto* label = new TVeskLabel(m_content);
    label->SetShowAccelChar(false);
    label->setFont(m_labelFont);
    label->setAlignment(Qt::AlignRight | Qt::AlignTop);
    label->show();

    QWidget* control = nullptr;
    TVeskDataControl* data = nullptr;
    switch (type) {
    case detDataLookupCombo:
    case detLookupComboEdit: {
        // The combos are bound right here; data stays null for them, so the common binding after
        // the switch passes them by.
        TVeskComboEdit* combo = type == detLookupComboEdit ? new TVeskComboEdit(m_content)
                                                           : new TVeskDBComboEdit(m_content);
        combo->SetDisplayLabel(label);
        combo->SetCursorImage(m_cursorImage);
        combo->SetDataSource(m_source);
        combo->SetDataField(field->FieldName());
        combo->SetStaticEdge(false);
        combo->SetShowComboButton(type == detLookupComboEdit ? scAlways : scFocused);
        if (combo->DropDownOptions()) {
            combo->DropDownOptions()->SetMaxRows(20);
            combo->DropDownOptions()->SetCtl3D(false);
        }
        control = combo;
        break;
    }
    case detDataMemo: {
        auto* memo = new TVeskDBMemo(m_content);
        memo->setFrameShape(QFrame::NoFrame);
        data = memo;
        control = memo;
        break;
    }
    case detDataRichEdit: {
        auto* rich = new TZorvDBRichEdit(m_content);
        rich->setFrameShape(QFrame::NoFrame);
        data = rich;
        control = rich;
        break;
    }
    case detDataCheckBox: {
        auto* box = new TVeskDBCheckBox(m_content);
        box->SetValueChecked(QStringLiteral("1;Yes"));
        box->SetValueUnchecked(QStringLiteral("0;No;"));
        data = box;
        control = box;
        break;
    }
    default: {
        auto* edit = new TVeskDBEdit(m_content);
        edit->SetBorderNone(true);
        if (IsDateType(fieldType)) {
            // The handler is looked up at the click, so one assigned after the build is used too.
            edit->OnDblClick = [this](TVeskDBEdit* sender) {
                if (OnDateDblClick)
                    OnDateDblClick(sender);
            };
        }
        data = edit;
        control = edit;
        // A type the switch does not know ends as an edit, and the entry must record that, since
        // PlaceEntry chooses by the recorded type.
        type = detDataEdit;
        break;
    }
    }
    if (data) {
        data->SetDataSource(m_source);
        data->SetDataField(field->FieldName());
        data->SetCursorImage(m_cursorImage);
        if (type != detDataCheckBox)
            data->SetDisplayLabel(label);
    }
    label->SetControl(control);
    control->setFont(font());
    if (m_popupMenu) {
        control->setContextMenuPolicy(Qt::CustomContextMenu);
        // The guarded pointer lets the menu be deleted before the control. The menu is read once
        // per entry, so a menu set later reaches only entries created after that.
        QPointer<QMenu> menu = m_popupMenu;
        connect(control, &QWidget::customContextMenuRequested, control, [menu, control](QPoint at) {
            if (menu)
                menu->popup(control->mapToGlobal(at));
        });
    }
    control->show();

    Entry entry{ekLabel, label, control, field, type};
    m_entries.push_back(entry);
    // Leaves m_position at the entry's top, which is what AfterFieldCreate then receives.
    PlaceEntry(m_entries.back());
    if (AfterFieldCreate)
        AfterFieldCreate(this, field, control, m_position);
    // The position moves below the editor (the event may have moved it).
    m_position = std::max(m_position, control->geometry().bottom() + 1);
}

void TTableDetail::PlaceEntry(Entry& entry)
{
    auto* label = static_cast<TVeskLabel*>(entry.Widget.data());
    QWidget* control = entry.Control;
    TField* field = entry.Field;
    // An entry that lacks one of its parts is passed over and takes no height.
    if (!label || !control || !field)
        return;
    const QString caption = field->DisplayLabel();
    label->setGeometry(m_leftMargin, m_position, m_maxLabelWidth, m_lineHeight);
    label->setText(IsYesNoField(field)
                       ? caption
                       : ShortenLabel(caption, QFontMetrics(m_labelFont), m_maxLabelWidth));

    bool cut = false;
    const int fieldWidth = FieldWidth(field, &cut);
    int width = fieldWidth;
    int height = m_lineHeight;
    switch (entry.EditorType) {
    case detDataLookupCombo:
    case detLookupComboEdit:
        // Combos go by the field's size, not by its display width as FieldWidth does.
        width = std::min(field->Size() * m_charWidth, m_maxFieldWidth);
        if (entry.EditorType == detLookupComboEdit) {
            height = m_lineHeight + 3;
            // The combo edit blends into the content's background; the colouring at the end leaves
            // it out for that reason.
            if (control->parentWidget())
                SetEditorColors(control, control->parentWidget()->palette().color(QPalette::Window),
                                QColor());
        }
        break;
    case detDataMemo:
    case detDataRichEdit: {
        width = m_maxFieldWidth;
        if (IsMemoType(EffectiveFieldType(field))) {
            height = m_memoHeight;
            if (auto* area = qobject_cast<QAbstractScrollArea*>(control))
                area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        } else {
            // As many lines as the field's display width needs at the editor's width.
            const int present = std::max(1, control->width());
            const int needed = std::max(1, field->DisplayWidth()) * m_charWidth;
            // Rounded up: 720 pixels of text in an editor 300 wide give (720 + 299) / 300 = 3
            // lines.
            height = std::max(1, (needed + present - 1) / present) * m_lineHeight;
        }
        // Comes before setGeometry, so a height changed by the handler is the one applied; it is
        // raised again in each layout pass.
        if (OnSetControlHeight)
            OnSetControlHeight(this, field, control, height);
        // Must come before the colours are chosen below, which ask the control whether it is
        // read-only.
        if (auto* data = dynamic_cast<TVeskDataControl*>(control))
            data->ApplyReadOnly(field->ReadOnly());
        break;
    }
    case detDataCheckBox: {
        auto* box = static_cast<QCheckBox*>(control);
        box->setText(QLatin1Char(' ') + label->text());
        // Counts characters, the leading space included, at the label font's "W": " Active" has 7,
        // which at 11 pixels gives 77.
        width = int(box->text().length()) * m_labelCharWidth;
        // Hidden rather than deleted: each later pass writes the caption into the label and copies
        // it to the box from there.
        label->hide();
        setFrameShape(QFrame::NoFrame);
        break;
    }
    default:
        if (m_options & FixedSizedFields)
            width = m_maxFieldWidth;
        break;
    }
    control->setGeometry(m_fieldLeft, m_position, width, height);

    if (entry.EditorType != detDataCheckBox) {
        auto* data = dynamic_cast<TDataAwareControl*>(control);
        // The control, the field or the dataset can each forbid editing; any one of them gives the
        // editor the button colour.
        const bool readOnly = (data && data->IsReadOnly()) || field->ReadOnly() ||
                              (m_dataSet && !m_dataSet->CanModify());
        if (entry.EditorType != detLookupComboEdit)
            SetEditorColors(control,
                            readOnly ? palette().color(QPalette::Button) : m_fieldColor,
                            m_fieldTextColor);
    }
}

// Reads its top from m_position, so callers set that first. The added 40 and 20 pixels leave room
// around the text.
void TTableDetail::PlaceExtra(Entry& entry)
{
    QWidget* widget = entry.Widget;
    if (!widget)
        return;
    if (entry.Kind == ekButton) {
        const int width = QFontMetrics(widget->font()).horizontalAdvance(
                              static_cast<QPushButton*>(widget)->text()) + 40;
        widget->setGeometry(m_fieldLeft, m_position, width, m_lineHeight + 8);
    } else {
        const auto* box = static_cast<QCheckBox*>(widget);
        widget->setGeometry(m_fieldLeft, m_position,
                            int(box->text().length()) * m_labelCharWidth + 20, m_lineHeight);
    }
}

// Position comes in as the button's top and goes out as the first free pixel below it. The content
// widget owns the button, so the returned pointer is valid only until ClearControls.
QPushButton* TTableDetail::AddButton(const QString& caption, int& Position)
{
    auto* button = new QPushButton(caption, m_content);
    // A line height of 0 means that no layout has run yet, as when a button is added before the
    // first build.
    if (m_lineHeight == 0)
        ComputeMetrics();
    Entry entry{ekButton, button, nullptr, nullptr, 0};
    m_entries.push_back(entry);
    const int saved = m_position;
    m_position = Position;
    PlaceExtra(m_entries.back());
    Position = button->geometry().bottom() + 1;
    // A button placed beside or above existing entries must not shrink the content. With 200
    // saved, a top of 50 and a height of 26, Position becomes 76 and m_position stays 200.
    m_position = std::max(saved, Position);
    // Tab order follows the entries.
    setTabOrder(m_entries.size() > 1 && m_entries[m_entries.size() - 2].Widget
                    ? m_entries[m_entries.size() - 2].Widget.data()
                    : button,
                button);
    button->show();
    FinishContent();
    return button;
}

// Handles Position and ownership as AddButton does. The box is bound to no field; the caller reads
// its state through the returned pointer.
QCheckBox* TTableDetail::AddCheckBox(const QString& caption, int& Position)
{
    auto* box = new QCheckBox(caption, m_content);
    box->setTristate(false);
    box->setChecked(false);
    if (m_lineHeight == 0)
        ComputeMetrics();
    Entry entry{ekCheckBox, box, nullptr, nullptr, 0};
    m_entries.push_back(entry);
    const int saved = m_position;
    m_position = Position;
    PlaceExtra(m_entries.back());
    Position = box->geometry().bottom() + 1;
    m_position = std::max(saved, Position);
    box->show();
    FinishContent();
    return box;
}

// Places the entries in their order from the top margin down. The creation events are not raised
// again, so positions chosen by their handlers, or passed to AddButton and AddCheckBox, give way
// to the plain column.
void TTableDetail::Relayout()
{
    if (!m_active || m_destroying)
        return;
    if (m_entries.empty()) {
        Build();
        return;
    }
    // Entries of a hidden box are left where they are.
    if (!isVisible())
        return;
    // Hiding, resizing and showing can deliver resize events; the flag keeps resizeEvent from
    // entering this method again.
    m_relayouting = true;
    hide();
    ComputeMetrics();
    m_position = m_topMargin;
    bool first = true;
    for (Entry& entry : m_entries) {
        if (!first)
            m_position += m_lineSpacing;
        first = false;
        if (entry.Kind == ekLabel) {
            PlaceEntry(entry);
            // bottom() is the last pixel row inside the control: a top of 40 and a height of 18
            // give 57, so the next free row is 58.
            if (entry.Control)
                m_position = entry.Control->geometry().bottom() + 1;
        } else {
            PlaceExtra(entry);
            if (entry.Widget)
                m_position = entry.Widget->geometry().bottom() + 1;
        }
    }
    m_position += m_bottomMargin;
    FinishContent();
    m_lastSize = size();
    show();
    m_relayouting = false;
}

void TTableDetail::FinishContent()
{
    // The width follows the viewport, as there is no horizontal scrolling; the height is whatever
    // the running position has reached.
    m_content->resize(std::max(0, viewport()->width()), m_position);
}

void TTableDetail::resizeEvent(QResizeEvent* event)
{
    // The base class goes first, so that the viewport has its new width when FinishContent reads
    // it.
    QScrollArea::resizeEvent(event);
    if (m_destroying || m_relayouting || size() == m_lastSize)
        return;
    Relayout();
}
