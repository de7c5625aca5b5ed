/*
 * Keeps a cached field pointer and two flags, editing and modified, in step with the dataset and
 * tells the control through callbacks. Dataset events end in UpdateField, UpdateEditing, Reset or
 * UpdateRecord. A control must call Edit before Modified, because a change of the editing state
 * clears the modified mark.
 */
#include "controls/data/fielddatalink.h"

#include "platform/db/dataset.h"
#include "platform/db/field.h"

void TFieldDataLink::SetFieldName(const QString& name)
{
    if (name == m_fieldName)
        return;
    m_fieldName = name;
    UpdateField();
}

void TFieldDataLink::SetReadOnly(bool readOnly)
{
    if (readOnly == m_readOnly)
        return;
    m_readOnly = readOnly;
    UpdateEditing();
}

bool TFieldDataLink::CanModify() const
{
    return !m_readOnly && m_field && m_field->CanModify();
}

bool TFieldDataLink::Edit()
{
    if (CanModify() && DataSource() && !m_readOnly)
        DataSource()->Edit();
    UpdateEditing();
    return m_editing;
}

void TFieldDataLink::Reset()
{
    m_modified = false;
    if (OnDataChange)
        OnDataChange();
}

void TFieldDataLink::UpdateRecord()
{
    if (!m_modified)
        return;
    if (m_field && OnUpdateData)
        OnUpdateData();
    // Not reached when OnUpdateData throws, so the change stays pending and is written on the next
    // attempt.
    m_modified = false;
}

void TFieldDataLink::UpdateField()
{
    TDataSet* ds = DataSet();
    TField* field = Active() && ds && !m_fieldName.isEmpty() ? ds->FindField(m_fieldName) : nullptr;
    m_field = field;
    UpdateEditing();
    // The control reloads even if the same field was found, which also drops a pending change.
    Reset();
}

void TFieldDataLink::UpdateEditing()
{
    const bool editing = TDataLink::Editing() && CanModify();
    if (editing == m_editing)
        return;
    m_editing = editing;
    m_modified = false;
    if (OnEditingChange)
        OnEditingChange();
}

void TFieldDataLink::ActiveChanged()
{
    UpdateField();
    if (OnActiveChange)
        OnActiveChange();
}

void TFieldDataLink::DataSetChanged()
{
    Reset();
}

void TFieldDataLink::RecordChanged(TField* field)
{
    // A null field means that any field may have changed.
    if (!field || field == m_field)
        Reset();
}

void TFieldDataLink::EditingChanged()
{
    UpdateEditing();
}

void TFieldDataLink::UpdateData()
{
    UpdateRecord();
}

void TFieldDataLink::LayoutChanged()
{
    UpdateField();
}
