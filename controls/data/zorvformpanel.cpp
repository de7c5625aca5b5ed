/*
 * Builds and lays out a data entry form in columns. Each entry of m_currentFields names the fields
 * of one column, and m_pairedFields lets two fields share a row. LoadForm clears the old form, has
 * OnCreateField make a control for each field found, binds it and records it in m_controls and
 * m_fieldMap. ArrangeControls then places the recorded controls from the current width and font,
 * without creating anything. ClearForm hides the fields again and deletes the widgets, which are
 * held through QPointer so that one deleted elsewhere is simply skipped.
 */
#include "controls/data/zorvformpanel.h"
#include "controls/combos/listboxoptions.h"
#include "controls/data/veskcomboedit.h"
#include "data/schema/schemanames.h"

#include "controls/data/controlroutines.h"
#include "controls/data/veskdbcheckbox.h"
#include "controls/data/veskdbedit.h"
#include "controls/data/vesklabel.h"
#include "data/schema/zorvtables.h"
#include "platform/core/exception.h"
#include "platform/db/dataset.h"
#include "platform/db/datasource.h"
#include "platform/db/field.h"
#include "platform/ui/colors.h"

#include <QFontMetrics>
#include <QRegularExpression>
#include <algorithm>

namespace {

constexpr int Margin = 2;       // above the first and below the last row
// Space on either side of a dividing line, so it counts twice between two neighbouring columns.
constexpr int ColumnGap = 10;
constexpr int SideMargin = 16;  // left of the first and right of the last column
// Stands in for a column that has no weight of its own.
constexpr int DefaultWeight = 25;
// Fields the system itself keeps read-only carry this bit in their tag.
constexpr int SystemReadOnlyTag = 0x4000;

// Bind asks this once per control to set its read-only state and its background. A later change to
// the field shows only after the next LoadForm.
bool IsEditable(const TField* field)
{
    return !field->Calculated() && !field->ReadOnly() && (field->Tag() & SystemReadOnlyTag) == 0;
}

QLabel* DisplayLabelOf(QWidget* control)
{
    if (auto* edit = qobject_cast<TVeskDBEdit*>(control))
        return edit->DisplayLabel();
    if (auto* combo = qobject_cast<TVeskDBComboEdit*>(control))
        return combo->DisplayLabel();
    return nullptr;
}

// Tells whether the control is of a kind that can carry a label, even if none is set.
// DisplayLabelOf can't tell that, since it gives null in both cases.
bool HasDisplayLabel(QWidget* control)
{
    return qobject_cast<TVeskDBEdit*>(control) != nullptr ||
           qobject_cast<TVeskDBComboEdit*>(control) != nullptr;
}

} // namespace


TZorvFormPanel::TZorvFormPanel(QWidget* parent) : QFrame(parent)
{
    m_weights = {40, 10, 20, 30};
}

TZorvFormPanel::~TZorvFormPanel()
{
    // The fields outlive the panel: leave them as hidden as a cleared form leaves them.
    BeforeClearForm = nullptr;
    ClearForm();
}

// An index outside the list is no error and gives the default weight, so there may be more columns
// than weights.
int TZorvFormPanel::GetColumnWeight(int index) const
{
    if (index < 0 || index >= m_weights.size())
        return DefaultWeight;
    return m_weights.at(index);
}

void TZorvFormPanel::SetColumnWeight(int index, int weight)
{
    if (index < 0)
        return;
    // Fills the gap up to the index with default weights: setting index 6 on the four initial
    // weights appends 25 for 4, 5 and 6, then overwrites 6. The layout changes only with the next
    // LoadForm or ArrangeControls.
    while (m_weights.size() <= index)
        m_weights.append(DefaultWeight);
    m_weights[index] = weight;
}

// Answers from the last computed layout; a column that does not exist gives 0.
int TZorvFormPanel::ColumnLeft(int index) const
{
    return index >= 0 && index < m_columns.size() ? m_columns.at(index).left : 0;
}

int TZorvFormPanel::ColumnWidth(int index) const
{
    return index >= 0 && index < m_columns.size() ? m_columns.at(index).width : 0;
}

QList<QFrame*> TZorvFormPanel::Bevels() const
{
    // Lines deleted elsewhere are left out, so an index into the result need not match the column
    // it belongs to.
    QList<QFrame*> result;
    for (const QPointer<QFrame>& bevel : m_bevels)
        if (bevel)
            result << bevel;
    return result;
}

QList<QWidget*> TZorvFormPanel::Controls() const
{
    QList<QWidget*> result;
    for (const QPointer<QWidget>& control : m_controls)
        if (control)
            result << control;
    return result;
}

QList<TVeskLabel*> TZorvFormPanel::Labels() const
{
    QList<TVeskLabel*> result;
    for (const QPointer<TVeskLabel>& label : m_labels)
        if (label)
            result << label;
    return result;
}

QWidget* TZorvFormPanel::FindFieldControl(const QString& fieldName) const
{
    // The map's keys are lower-case field names, which makes the search ignore case; an unknown
    // name gives null.
    return m_fieldMap.value(fieldName.toLower());
}

void TZorvFormPanel::MeasureRowHeight()
{
    // For example, a font height of 13 gives 15 and is raised to 18, while a height of 20 gives
    // 22.
    m_rowHeight = std::max(18, QFontMetrics(font()).height() + 2);
}

QList<TZorvFormPanel::Column> TZorvFormPanel::ComputeColumns() const
{
    const int n = int(m_currentFields.size());
    QList<Column> columns;
    if (n == 0)
        return columns;
    // Takes off two gaps for each space between columns and the two side margins. With a width of
    // 500 and two columns, 500 - 20 - 32 leaves 448.
    const int usable = contentsRect().width() - (n - 1) * 2 * ColumnGap - 2 * SideMargin;
    int total = 0;
    for (int i = 0; i < n; ++i) {
        const int weight = GetColumnWeight(i);
        total += weight == 0 ? 10 : weight;
    }
    int bevelSum = SideMargin;
    for (int i = 0; i < n; ++i) {
        Column column;
        // With weights 40 and 10 the 448 pixels split into 358 and 89, rounded down. The product
        // is formed in 64 bits so that it can't overflow before the division, and the divisor is
        // kept at 1 or more.
        column.width = Autosize ? usable / n
                                : int(qint64(usable) * GetColumnWeight(i) / std::max(total, 1));
        if (i == 0)
            column.left = SideMargin;
        else
            column.left = bevelSum + (i - 1) * ColumnGap + 11;
        // In the same example the sum is 16 + 358 + 10 = 384, so the second column starts at 384 +
        // 11 = 395. Its dividing line is drawn 11 pixels to the left, at 384.
        bevelSum += column.width + ColumnGap;
        columns << column;
    }
    return columns;
}

QStringList TZorvFormPanel::ColumnNames(int index) const
{
    // Semicolons and white space both separate, in runs of any length: "A; B  C" gives three
    // names. An index past the last column gives an empty list.
    static const QRegularExpression separators(QStringLiteral("[;\\s]+"));
    return m_currentFields.value(index).split(separators, Qt::SkipEmptyParts);
}

QString TZorvFormPanel::MappedName(const QString& name) const
{
    // MapLegacyFieldName changes its argument in place, hence the copy.
    QString mapped = name.trimmed();
    MapLegacyFieldName(mapped);
    return mapped;
}

QString TZorvFormPanel::PartnerOf(const QString& name) const
{
    // Lines have the form "first=partner", and the first match wins. The left side is compared as
    // written, without mapping, while callers pass a mapped name; so the left side must hold the
    // mapped name. Only the partner's name is mapped here. Lines with no "=" or nothing before it
    // are skipped.
    for (const QString& line : m_pairedFields) {
        const int eq = int(line.indexOf(QLatin1Char('=')));
        if (eq > 0 && line.left(eq).trimmed().compare(name, Qt::CaseInsensitive) == 0)
            return MappedName(line.mid(eq + 1));
    }
    return QString();
}

// The label is a child of the panel and is recorded in m_labels, through which ClearForm deletes
// it. Its link to the control is made later, in Bind.
TVeskLabel* TZorvFormPanel::MakeLabel(TField* field, int left, int top, int width)
{
    auto* label = new TVeskLabel(this);
    label->setObjectName(field->FieldName() + QStringLiteral("Label"));
    label->SetShowAccelChar(false);
    label->SetShowElipsis(false);
    label->setText(field->DisplayLabel());
    label->setFont(font());
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, ColorToQColor(clWindowText, palette));
    label->setPalette(palette);
    label->setGeometry(left, top, width, QFontMetrics(font()).height());
    label->show();
    m_labels << label;
    return label;
}

// Ties a control from OnCreateField to its field. The control's class decides the branch; a
// control of another class is only shown, joined to its label and announced.
void TZorvFormPanel::Bind(QWidget* control, TField* field, TVeskLabel* label)
{
    // Shown fields are visible fields; ClearForm takes this back.
    field->SetVisible(true);
    const bool editable = IsEditable(field);
    if (auto* box = qobject_cast<TVeskDBCheckBox*>(control)) {
        box->setText(field->DisplayLabel());
        box->setParent(this);
        box->SetDataField(field->FieldName());
        // In design mode the box knows its field name but is given no data source, so it shows no
        // data.
        if (!DesignMode)
            box->SetDataSource(Datasource);
        setFrameShape(QFrame::NoFrame);
        box->SetValueChecked(QStringLiteral("1;Yes"));
        box->SetValueUnchecked(QStringLiteral("0;No;"));
        box->setEnabled(editable);
    } else if (auto* combo = qobject_cast<TVeskDBComboEdit*>(control)) {
        combo->SetStaticEdge(false);
        combo->SetDisplayLabel(label);
        // The options may be null, so they are set only when present.
        if (combo->DropDownOptions()) {
            combo->DropDownOptions()->SetCtl3D(false);
            combo->DropDownOptions()->SetMaxRows(20);
        }
        combo->SetShowComboButton(scFocused);
        combo->setParent(this);
        combo->SetDataField(field->FieldName());
        if (!DesignMode)
            combo->SetDataSource(Datasource);
        combo->SetReadOnly(!editable);
        // The grey face tells the user that the field can't be edited.
        SetControlColor(combo, editable ? clWindow : clBtnFace);
    } else if (auto* edit = qobject_cast<TVeskDBEdit*>(control)) {
        edit->SetBorderNone(true);
        edit->SetDisplayLabel(label);
        edit->setParent(this);
        edit->SetDataField(field->FieldName());
        edit->SetDataSource(Datasource);
        edit->ApplyReadOnly(!editable);
        SetControlColor(edit, editable ? clWindow : clBtnFace);
    }
    // Qt hides a widget when setParent is called, so it has to be shown again here.
    control->show();
    if (label) {
        label->setBuddy(control);
        label->SetControl(control);
        label->raise();
    }
    // By now LoadForm has recorded the control and Bind has finished with it. The handler gets a
    // separate pointer variable, so assigning to it does not replace the control here.
    if (AfterCreateControl) {
        QWidget* same = control;
        AfterCreateControl(field, same, label);
    }
}

// Rebuilds the form from nothing. The positions given while building are provisional, since
// ArrangeControls sets them again at the end, with labels as tall as a row.
void TZorvFormPanel::LoadForm()
{
    MeasureRowHeight();
    ClearForm();
    TDataSet* dataSet = Datasource ? Datasource->DataSet() : nullptr;
    // Shared by the normal and the failing path. The lines are sized here too because
    // ArrangeControls returns early when the form has no controls.
    const auto finish = [this] {
        for (const QPointer<QFrame>& bevel : m_bevels)
            if (bevel)
                bevel->resize(bevel->width(), std::max(0, m_lowest - 2 * Margin));
        ArrangeControls();
        if (AfterLoadForm)
            AfterLoadForm(this);
    };
    try {
        m_columns = ComputeColumns();
        m_lowest = 0;
        const int labelHeight = QFontMetrics(font()).height();
        for (int i = 0; i < m_columns.size(); ++i) {
            // Each column starts again at the top; m_lowest collects the deepest point over the
            // columns.
            int y = Margin;
            if (i > 0) {
                auto* bevel = new QFrame(this);
                bevel->setFrameShape(QFrame::VLine);
                bevel->setFrameShadow(QFrame::Sunken);
                // The height is provisional, because the lowest row is known only after the last
                // column.
                bevel->setGeometry(m_columns.at(i).left - 11, Margin + 2, 2,
                                   contentsRect().height() - 2 * Margin - 4);
                bevel->show();
                m_bevels << bevel;
            }
            const int left = m_columns.at(i).left;
            const int columnWidth = m_columns.at(i).width;
            m_rightEdge = left + columnWidth + SideMargin;
            for (const QString& rawName : ColumnNames(i)) {
                const QString name = MappedName(rawName);
                // Without a data set or OnCreateField no field can be made, but the columns and
                // their dividing lines still are.
                if (name.isEmpty() || !dataSet || !OnCreateField)
                    continue;
                TField* field = dataSet->FindField(name);
                if (!field)
                    continue;
                TVeskLabel* label = nullptr;
                int controlTop = y;
                // A flag field gets no separate label, so its control starts at the top of the
                // row.
                if (!IsFlagField(field)) {
                    label = MakeLabel(field, left, y, columnWidth);
                    m_lowest = std::max(m_lowest, label->geometry().bottom() + 1);
                    controlTop = y + labelHeight + 1;
                }
                QWidget* control = nullptr;
                // OnCreateField hands back the control through its second argument; leaving it
                // null skips the field.
                OnCreateField(field, control, label);
                if (!control)
                    continue;
                // Recorded before Bind, so that ClearForm can still delete the control if binding
                // throws.
                m_controls << control;
                m_fieldMap.insert(field->FieldName().toLower(), control);
                const QString partnerName = PartnerOf(name);
                TField* partner = partnerName.isEmpty() ? nullptr : dataSet->FindField(partnerName);
                // A pair shares the column: 200 pixels give each control 200 / 2 - 5 = 95, and
                // with the gap of 10 between them they fill 95 + 10 + 95 = 200.
                const int width = partner ? columnWidth / 2 - 5 : columnWidth;
                control->setGeometry(left, controlTop, width, m_rowHeight);
                Bind(control, field, label);
                // QRect's bottom is the last row inside the rectangle, so 1 is added to get the
                // first free pixel.
                int bottom = control->geometry().bottom() + 1;
                if (partner) {
                    const int partnerLeft = left + width + ColumnGap;
                    TVeskLabel* partnerLabel = nullptr;
                    if (!IsFlagField(partner))
                        partnerLabel = MakeLabel(partner, partnerLeft, y, width + 5);
                    // A first field without a label (a flag) has nothing to narrow.
                    if (label)
                        label->resize(width, label->height());
                    QWidget* partnerControl = nullptr;
                    OnCreateField(partner, partnerControl, partnerLabel);
                    if (partnerControl) {
                        m_controls << partnerControl;
                        m_fieldMap.insert(partner->FieldName().toLower(), partnerControl);
                        // Both controls of a pair measure from the same y, so a labelled partner
                        // sits below its label even when the first field has none.
                        partnerControl->setGeometry(partnerLeft, partnerLabel ? y + labelHeight + 1 : y,
                                                    width, m_rowHeight);
                        Bind(partnerControl, partner, partnerLabel);
                        bottom = std::max(bottom, partnerControl->geometry().bottom() + 1);
                    }
                }
                m_lowest = std::max(m_lowest, bottom);
                // Three pixels separate the rows. With a font height of 13, the first label starts
                // at 2, its control at 16 and ends at 34, so the next row starts at 37.
                y = bottom + 3;
            }
        }
    } catch (const Exception&) {
        // The controls made so far still get their places and the window its event.
        finish();
        // The caller still gets the error. Exceptions of other types pass through without running
        // finish.
        throw;
    }
    finish();
}

// Can be called again whenever the width or the font changes. It goes through the same names as
// LoadForm, but looks the controls up in the map, so a field without a control takes no room.
void TZorvFormPanel::ArrangeControls()
{
    if (m_currentFields.isEmpty() || m_fieldMap.isEmpty())
        return;
    MeasureRowHeight();
    m_columns = ComputeColumns();
    m_lowest = 0;
    for (int i = 0; i < m_columns.size(); ++i) {
        int y = Margin;
        const int left = m_columns.at(i).left;
        const int columnWidth = m_columns.at(i).width;
        // Line i - 1 stands to the left of column i, as the first column has none.
        if (i > 0 && i - 1 < m_bevels.size() && m_bevels.at(i - 1))
            m_bevels.at(i - 1)->move(left - 11, Margin + 2);
        m_rightEdge = left + columnWidth + SideMargin;
        for (const QString& rawName : ColumnNames(i)) {
            const QString name = MappedName(rawName);
            QWidget* control = name.isEmpty() ? nullptr : FindFieldControl(name);
            if (!control)
                continue;
            const QString partnerName = PartnerOf(name);
            QWidget* partner = partnerName.isEmpty() ? nullptr : FindFieldControl(partnerName);
            const int width = partner ? columnWidth / 2 - 5 : columnWidth;
            // y moves on below the label, but the partner's label has to start at the top of the
            // row.
            const int rowTop = y;
            QLabel* label = DisplayLabelOf(control);
            if (label) {
                // The label is as tall as a row here: with a row height of 18, a label at 2 puts
                // its control at 2 + 18 + 1 = 21.
                label->setGeometry(left, y, width, m_rowHeight);
                m_lowest = std::max(m_lowest, label->geometry().bottom() + 1);
                y += label->height() + 1;
            }
            control->setGeometry(left, y, width, m_rowHeight);
            int bottom = control->geometry().bottom() + 1;
            if (partner) {
                const int partnerLeft = left + width + ColumnGap;
                if (QLabel* partnerLabel = DisplayLabelOf(partner)) {
                    partnerLabel->setGeometry(partnerLeft, rowTop, width + 5, m_rowHeight);
                    partner->setGeometry(partnerLeft, rowTop + partnerLabel->height() + 1, width,
                                         m_rowHeight);
                } else {
                    // A partner without a label lines up with the first control, not with the
                    // first label.
                    partner->setGeometry(partnerLeft, y, width, m_rowHeight);
                }
                bottom = std::max(bottom, partner->geometry().bottom() + 1);
            }
            m_lowest = std::max(m_lowest, bottom);
            y = bottom + 3;
        }
    }
    // Done after the last column, since each line reaches down to the lowest row of the whole
    // form. A lowest point of 39 gives a height of 35; max keeps an empty form from giving a
    // negative one.
    for (const QPointer<QFrame>& bevel : m_bevels)
        if (bevel)
            bevel->resize(bevel->width(), std::max(0, m_lowest - 2 * Margin));
}

void TZorvFormPanel::ClearForm()
{
    // The handler runs first, while the controls and their bindings still exist.
    if (BeforeClearForm)
        BeforeClearForm(this);
    // The fields are reached through their controls, so they have to be hidden before the controls
    // are deleted.
    for (const QPointer<QWidget>& control : m_controls) {
        if (!control)
            continue;
        // TVeskDataControl is a separate base class beside the widget, so a dynamic_cast is needed
        // to cross over to it.
        if (auto* data = dynamic_cast<TVeskDataControl*>(control.data());
            data && (qobject_cast<TVeskDBCheckBox*>(control) || HasDisplayLabel(control)))
            if (TField* field = data->Field())
                field->SetVisible(false);
    }
    for (const QPointer<QWidget>& control : m_controls) {
        if (auto* combo = qobject_cast<TVeskDBComboEdit*>(control.data()))
            if (TField* field = combo->Field())
                field->SetVisible(false);
    }
    // Deleting a child also takes it out of the panel's list of children, so Qt won't delete it
    // again. A pointer already null is harmless to delete.
    for (const QPointer<QWidget>& control : m_controls)
        delete control.data();
    m_controls.clear();
    update();
    for (const QPointer<QFrame>& bevel : m_bevels)
        delete bevel.data();
    m_bevels.clear();
    update();
    // Labels go after the controls that refer to them.
    for (const QPointer<TVeskLabel>& label : m_labels)
        delete label.data();
    m_labels.clear();
    update();
    // With the map empty, ArrangeControls returns at once until LoadForm has filled it again. The
    // field and weight settings stay as they are.
    m_fieldMap.clear();
}
