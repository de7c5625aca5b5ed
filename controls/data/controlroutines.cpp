/*
 * Switches, colours, measures and reads controls, and counts, restricts and labels datasets, for
 * callers that hold only a base class pointer. The concrete kind is found by a chain of casts, so
 * the order of the tests matters wherever one class derives from another. The read-only routines
 * ask for the data-aware interface first, because a data control is an ordinary Qt widget as well
 * and would otherwise be handled as one. The dataset routines leave their changes on the object
 * passed in: a chosen index and range, a rewritten query, new field labels.
 */
#include "controls/data/controlroutines.h"

#include "controls/grid/customgrid.h"
#include "controls/data/fielddatalink.h"
#include "data/filter/filtertable.h"
#include "data/schema/tablecreate.h"
#include "data/shared/lookupcache.h"
#include "data/shell/appglobals.h"
#include "platform/db/field.h"
#include "platform/db/query.h"
#include "platform/db/table.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTextEdit>

TField* GetControlField(const QWidget* control)
{
    if (!control || qobject_cast<const QLabel*>(control))
        return nullptr;
    auto* data = dynamic_cast<const TDataAwareControl*>(control);
    if (!data)
        return nullptr;
    if (TField* field = data->Field())
        return field;
    // The link holds no field while it is inactive, so the dataset is then asked for the field by
    // name.
    TDataSet* ds = data->DataLink()->DataSet();
    return ds ? ds->FindField(data->DataField()) : nullptr;
}

void SetControlColor(QWidget* control, TColor color)
{
    // A control without the property yields an invalid variant, which reads as false, so it is
    // coloured.
    if (!control || control->property("ParentColor").toBool())
        return;
    const bool colourable = dynamic_cast<TDataAwareControl*>(control) || qobject_cast<QLineEdit*>(control)
        || qobject_cast<QPlainTextEdit*>(control) || qobject_cast<QTextEdit*>(control)
        || qobject_cast<QComboBox*>(control) || qobject_cast<QAbstractItemView*>(control)
        || qobject_cast<TCustomGrid*>(control);
    if (!colourable)
        return;
    // A grid takes the colour through its own setter too, in addition to the widget colour set for
    // every accepted control.
    if (auto* grid = qobject_cast<TCustomGrid*>(control))
        grid->SetColor(color);
    SetWidgetColor(control, color);
}

bool IsControlReadOnly(const QWidget* control)
{
    if (auto* data = dynamic_cast<const TDataAwareControl*>(control))
        return data->IsReadOnly();
    if (auto* edit = qobject_cast<const QLineEdit*>(control))
        return edit->isReadOnly();
    if (auto* memo = qobject_cast<const QPlainTextEdit*>(control))
        return memo->isReadOnly();
    // A combo that is not editable has no line edit and reports false here.
    if (auto* combo = qobject_cast<const QComboBox*>(control))
        return combo->isEditable() && combo->lineEdit() && combo->lineEdit()->isReadOnly();
    // The list widget must be tested before QAbstractItemView, its base class, because it is
    // judged by its enabled state and not by its edit triggers.
    if (qobject_cast<const QTextEdit*>(control) || qobject_cast<const QListWidget*>(control))
        return !control->isEnabled();
    if (auto* view = qobject_cast<const QAbstractItemView*>(control))
        return view->editTriggers() == QAbstractItemView::NoEditTriggers;
    if (qobject_cast<const QCheckBox*>(control))
        return !control->isEnabled();
    return false;
}

void SetControlReadOnly(QWidget* control, bool readOnly)
{
    if (!control)
        return;
    if (auto* data = dynamic_cast<TDataAwareControl*>(control)) {
        data->SetReadOnly(readOnly);
        return;
    }
    if (auto* edit = qobject_cast<QLineEdit*>(control)) {
        edit->setReadOnly(readOnly);
    } else if (auto* memo = qobject_cast<QPlainTextEdit*>(control)) {
        memo->setReadOnly(readOnly);
    } else if (auto* rich = qobject_cast<QTextEdit*>(control)) {
        rich->setReadOnly(readOnly);
    } else if (auto* combo = qobject_cast<QComboBox*>(control)) {
        // Only an editable combo has a line edit; on others nothing changes.
        if (combo->lineEdit())
            combo->lineEdit()->setReadOnly(readOnly);
    } else if (auto* grid = qobject_cast<TCustomGrid*>(control)) {
        // Only the editing bit is switched; the grid's other options are kept.
        grid->SetOptions(readOnly ? grid->Options() & ~TGridOptions(goEditing) : grid->Options() | goEditing);
    } else if (auto* list = qobject_cast<QListWidget*>(control)) {
        // This has to come before the QAbstractItemView branch below, which would also match a
        // list but would not grey its text.
        list->setEnabled(!readOnly);
        SetWidgetFontColor(list, readOnly ? clGrayText : clWindowText);
    } else if (qobject_cast<QRadioButton*>(control)) {
        control->setEnabled(!readOnly);
        SetWidgetFontColor(control, readOnly ? clInactiveCaption : clWindowText);
    } else if (qobject_cast<QCheckBox*>(control) || qobject_cast<QLabel*>(control)
               || qobject_cast<QAbstractItemView*>(control)) {
        control->setEnabled(!readOnly);
    }
}

void SetControlEditable(QWidget* control, bool editable)
{
    if (!control)
        return;
    // Each call decides for itself what it supports: a plain label keeps its colour but is still
    // enabled or disabled.
    SetControlColor(control, editable ? clWindow : clBtnFace);
    SetControlReadOnly(control, !editable);
}

void CopyRichText(QTextEdit* destination, const QTextEdit* source)
{
    if (!destination || !source)
        return;
    // The copy keeps every format; what the box accepts from the clipboard stays its own.
    destination->setDocument(source->document()->clone(destination));
}

int CountDataSetRecords(TDataSet* dataSet, const QString& tableName, const QString& fieldName, const QString& value)
{
    if (auto* filter = dynamic_cast<TFilterTable*>(dataSet))
        return filter->RecNum();
    if (auto* table = dynamic_cast<TTable*>(dataSet))
        return table->RecordCount();
    auto* query = dynamic_cast<TQuery*>(dataSet);
    if (!query || value.isEmpty())
        return 0;
    // The caller's query is reused: its statement is replaced and it stays open on the count.
    query->Close();
    // Field "F" and table "T" give "Select Count(F) from T where F = :Value"; %1 is filled in at
    // both places.
    query->SetSQLText(QStringLiteral("Select Count(%1) from %2 where %1 = :Value").arg(fieldName, tableName));
    query->ParamByName(QStringLiteral("Value"))->SetAsString(value);
    query->Open();
    return query->Fields(0)->AsInteger();
}

void SetActiveRange(TTable* table, TZorvTableCache* tableCache, int inactiveValue)
{
    if (!table)
        return;
    // The index is selected even when the field test below then ends the method without a range.
    if (!UsesInactiveKeyIndex(table))
        UseInactiveKeyIndex(table);
    if (!table->FindField(fn_Inactive))
        return;
    // Equal lower and upper bounds select one value: with inactiveValue 0 the range runs from 0 to
    // 0.
    if (tableCache && IsLookupsTable(table))
        table->SetRange({inactiveValue, tableCache->LookupName()}, {inactiveValue, tableCache->LookupName()});
    else
        table->SetRange({inactiveValue}, {inactiveValue});
}

bool SetDisplayLabels(TDataSet* dataSet)
{
    if (!dataSet)
        return true;
    // Keeps linked controls from refreshing after each label; EnableControls must follow to
    // balance it.
    dataSet->DisableControls();
    for (int i = 0; i < dataSet->FieldCount(); ++i)
        dataSet->Fields(i)->SetDisplayLabel(GetFieldCaption(dataSet->Fields(i)));
    dataSet->EnableControls();
    return true;
}

int DockedChildrenWidth(const QWidget* control, const QWidget* docked)
{
    int total = 0;
    for (QObject* child : control->children()) {
        // Children can be plain objects such as layouts, for which the cast gives null.
        auto* widget = qobject_cast<QWidget*>(child);
        // The line edit's own parts (its icon buttons) and drop-down windows are none.
        if (!widget || widget == docked || widget->isWindow() || widget->isHidden()
            || QByteArray(widget->metaObject()->className()).startsWith("QLineEdit"))
            continue;
        // Visible children 16 and 20 wide beside the docked one give 36.
        total += widget->width();
    }
    return total;
}
