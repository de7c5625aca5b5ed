/*
 * Ties a check box to a dataset field through m_link. Data and active changes on the link run
 * ShowFieldValue, which sets the box from the field. A click runs the other way: nextCheckState
 * starts the edit, flips the box and has the link write the new state at once.
 */
#include "controls/data/veskdbcheckbox.h"

#include "platform/db/field.h"
#include "platform/ui/focusexit.h"

#include <QApplication>

namespace {
bool InList(const QString& values, const QString& text)
{
    // Items are compared untrimmed, and an empty list still holds one empty item, so it matches an
    // empty text.
    const QStringList items = values.split(QLatin1Char(';'));
    for (const QString& item : items)
        if (item.compare(text, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}
} // namespace

TVeskDBCheckBox::TVeskDBCheckBox(QWidget* parent) : QCheckBox(parent)
{
    m_link.SetControl(this);
    m_link.OnDataChange = [this] { ShowFieldValue(); };
    m_link.OnActiveChange = [this] { ShowFieldValue(); };
    m_link.OnUpdateData = [this] {
        TField* field = m_link.Field();
        if (!field)
            return;
        if (field->DataType() == ftBoolean) {
            field->SetAsBoolean(isChecked());
            return;
        }
        // Only the first listed value is written: "1;Yes" stores 1. An empty first value clears
        // the field instead.
        const QString values = isChecked() ? m_valueChecked : m_valueUnchecked;
        const QString first = values.section(QLatin1Char(';'), 0, 0);
        if (first.isEmpty())
            field->Clear();
        else
            field->SetText(first);
    };
}

TVeskDBCheckBox::~TVeskDBCheckBox()
{
    m_link.SetDataSource(nullptr);
}

void TVeskDBCheckBox::SetValueChecked(const QString& values)
{
    m_valueChecked = values;
    ShowFieldValue();
}

void TVeskDBCheckBox::SetValueUnchecked(const QString& values)
{
    m_valueUnchecked = values;
    ShowFieldValue();
}

void TVeskDBCheckBox::ApplyReadOnly(bool readOnly)
{
    m_ownReadOnly = readOnly;
    m_link.SetReadOnly(readOnly);
    setEnabled(!readOnly);
}

void TVeskDBCheckBox::ShowFieldValue()
{
    TField* field = m_link.Field();
    bool checked = false;
    // A missing or null field shows as unchecked, as does a value missing from m_valueChecked.
    if (field && !field->IsNull()) {
        if (field->DataType() == ftBoolean)
            checked = field->AsBoolean();
        else
            checked = InList(m_valueChecked, field->AsString());
    }
    m_settingText = true;
    setChecked(checked);
    m_settingText = false;
}

void TVeskDBCheckBox::nextCheckState()
{
    // The edit comes before the flip, so a refused edit leaves the box as it was.
    if (!StartEdit()) {
        QApplication::beep();
        return;
    }
    QCheckBox::nextCheckState();
    m_link.Modified();
    // The value goes into the record at once so that the rules and labels see it.
    m_link.UpdateRecord();
}

void TVeskDBCheckBox::focusOutEvent(QFocusEvent* event)
{
    if (IsControlExit(event))
        m_link.UpdateRecord();
    QCheckBox::focusOutEvent(event);
}
