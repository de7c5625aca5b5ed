/*
 * Connects the list combo to a field link in both directions. Link events lead to DataChange and
 * LoadFromField, which show the field's value; a change by the user arrives in DoValueChanged,
 * which puts the dataset into edit state and marks the link, and UpdateData later writes the
 * value. The search guard, the changed flag and m_marking are shared by these paths and keep a
 * load from being taken for typing.
 */
#include "controls/data/dbinccombo.h"

#include "platform/db/dataset.h"
#include "platform/db/field.h"
#include "controls/data/gridsource.h"
#include "controls/combos/incdropdownlist.h"
#include "platform/ui/application.h"

#include <QTimer>

TDBIncCombo::TDBIncCombo(QWidget* parent)
    : TCustomIncListBoxCombo(parent), m_gridParent(std::make_unique<TIncGridParent>(this))
{
    m_link.SetControl(this);
    m_link.OnDataChange = [this] { DataChange(); };
    m_link.OnUpdateData = [this] { UpdateData(); };
    m_link.OnActiveChange = [this] { ActiveChange(); };
}

TDBIncCombo::~TDBIncCombo()
{
    // Set first, because detaching from the grid can still raise data events, and DataChange
    // returns at once on this flag.
    m_destroying = true;
    // Off the grid while still whole.
    m_gridParent->SetDestroying();
    m_gridParent->Detach();
    // The handlers capture this, so they are dropped before the link lets go of its source.
    m_link.OnDataChange = nullptr;
    m_link.OnUpdateData = nullptr;
    m_link.OnActiveChange = nullptr;
    m_link.SetDataSource(nullptr);
}

void TDBIncCombo::SetDataSource(TDataSource* source)
{
    m_link.SetDataSource(source);
    ActiveChange();
}

void TDBIncCombo::Loaded()
{
    if (m_gridParent->Grid() && !m_gridParent->Field().isEmpty())
        m_gridParent->Attach();
}

void TDBIncCombo::SetDataField(const QString& name)
{
    m_link.SetFieldName(name);
    // SetFieldName does nothing for an unchanged name, so the value is read again here in any
    // case.
    ActiveChange();
}

void TDBIncCombo::ActiveChange()
{
    if (m_link.Field() && m_link.Active()) {
        DataChange();
        return;
    }
    SetTextQuiet(QString());
}

void TDBIncCombo::DataChange()
{
    if (m_destroying)
        return;
    TDataSet* ds = m_link.DataSet();
    if (!ds) {
        TCustomIncListBoxCombo::Search(true);
        return;
    }
    // The guard is down while LoadFromField runs, so a data change raised by the load itself ends
    // here.
    if (!SearchGuard())
        return;
    // LoadFromField keeps the text of a changed combo, so the flag must be cleared before the
    // field's value can replace it.
    SetChangedFlag(false);
    CloseUp();
    LoadFromField();
    SetEditStartText(text());
    if (ds->State() == dsBrowse && hasFocus())
        selectAll();
}

void TDBIncCombo::LoadFromField()
{
    TField* field = m_link.Field();
    if (!field) {
        TCustomIncListBoxCombo::Search(true);
        return;
    }
    if (!SearchGuard())
        return;
    const bool marking = m_marking;
    const TComboStyle style = Style();
    // With marking off, DoValueChanged does not put the dataset into edit state for a value that
    // comes from the field.
    m_marking = false;
    SetGuard(false);
    SetStyle(csIncSearchEdit);
    // Restores the three settings if the load throws; on the normal path they are put back below,
    // before NotifyIfChanged, and setting them again does no harm.
    struct Back
    {
        TDBIncCombo* combo;
        bool marking;
        TComboStyle style;
        ~Back()
        {
            combo->m_marking = marking;
            combo->SetGuard(true);
            combo->SetStyle(style);
        }
    } back{this, marking, style};
    if (!UseValues()) {
        // A string field shown 30 wide passes 30; other types pass 0.
        SetMaxLength(field->DataType() == ftString ? field->DisplayWidth() : 0);
        SetSearchText(QString());
        if (!Changed())
            SetTextQuiet(field->DisplayText());
        SearchStep(true);
        DoValueChanged();
    } else if (!Changed()) {
        SelectByValue(field->AsString());
    }
    SetChangedFlag(false);
    m_marking = marking;
    SetGuard(true);
    SetStyle(style);
    NotifyIfChanged();
}

void TDBIncCombo::Search(bool Initial)
{
    if (Initial && m_link.Field()) {
        LoadFromField();
        return;
    }
    TCustomIncListBoxCombo::Search(Initial);
}

void TDBIncCombo::DoValueChanged()
{
    TCustomIncListBoxCombo::DoValueChanged();
    if (!m_link.Field() || !m_marking)
        return;
    try {
        // Edit returns false when the field cannot be edited, and Abort then leads into the
        // handler below.
        if (!m_link.Edit())
            Abort();
        m_link.Modified();
        SetChangedFlag(true);
    } catch (const Exception&) {
        // The guard has to be up again before Reset, or the DataChange it raises would return
        // without restoring the field's value.
        SetGuard(true);
        SetChangedFlag(false);
        m_link.Reset();
        throw;
    }
}

void TDBIncCombo::UpdateData()
{
    SetChangedFlag(false);
    TField* field = m_link.Field();
    if (!field || !m_link.Editing())
        return;
    try {
        // An empty text goes to the field's own handler if it has one; otherwise the field is
        // cleared.
        if (CanBeBlank() && text().isEmpty()) {
            if (field->OnSetText)
                field->SetText(QString());
            else
                field->Clear();
            return;
        }
        // A text that matches no entry and is not accepted as a new item is dropped, and the
        // field's value is shown again.
        if (!Matched() && !DoNewItem()) {
            m_link.Reset();
            return;
        }
        const QString store = UseValues() ? Value() : text();
        if (field->OnSetText)
            field->SetText(store);
        else
            field->SetAsString(store);
    } catch (const Exception&) {
        // The field refused the text: keep what the user typed and the focus here, and
        // let the error stop the post (the caller shows it).
        SetChangedFlag(true);
        CancelLeave();
        selectAll();
        if (isVisible() && !hasFocus())
            QTimer::singleShot(0, this, [this] {
                setFocus(Qt::OtherFocusReason);
                selectAll();
            });
        throw;
    }
}

void TDBIncCombo::DoExit()
{
    try {
        m_link.UpdateRecord();
    } catch (const Exception& error) {
        // UpdateData has queued the focus back into the combo.
        HandleApplicationException(error);
        return;
    }
    TCustomIncListBoxCombo::DoExit();
}

void TDBIncCombo::RestoreText()
{
    // The base class acts first; Reset then forgets the pending change and reloads from the field.
    TCustomIncListBoxCombo::RestoreText();
    m_link.Reset();
    selectAll();
}

bool TDBIncCombo::CanEdit() const
{
    if (!TCustomIncListBoxCombo::CanEdit() || !m_link.CanModify())
        return false;
    return m_link.Editing() || (m_link.DataSource() && m_link.DataSource()->AutoEdit());
}

QString TDBIncCombo::GetItemText(bool PaintingCopy) const
{
    TField* field = m_link.Field();
    if (!PaintingCopy || !field)
        return text();
    if (!UseValues())
        return field->DisplayText();
    // With values 1 and 2 for items Open and Closed, a field holding 2 gives Closed; a value
    // without an entry gives an empty text.
    const QString value = field->AsString();
    for (int i = 0; i < Values().size() && i < Items().size(); ++i)
        if (QString::compare(Values().at(i), value, Qt::CaseInsensitive) == 0)
            return ItemText(i);
    return QString();
}

void TDBIncCombo::ShowDropDown(TDropDownState State)
{
    // Dropping down never changes the shown value.
    const QString saved = text();
    TCustomIncListBoxCombo::ShowDropDown(State);
    SetTextQuiet(saved);
    SetSearchText(text());
    SyncDropDown(true);
    if (List())
        List()->viewport()->update();
}

void TDBIncCombo::ListChanged()
{
    // The same field value may belong to another entry in the new list, so it is loaded afresh.
    DataChange();
}

void TDBIncCombo::SetPaintColors(QColor& background, QColor& text) const
{
    // A copy painted on the grid's selected cell looks like the unfocused grid editor.
    if (PaintingCopy()) {
        if (TFloater* f = m_gridParent->Floater(); f && f->PaintingSelected()) {
            background = palette().color(QPalette::Active, QPalette::Highlight);
            text = palette().color(QPalette::Active, QPalette::HighlightedText);
            return;
        }
    }
    TCustomIncListBoxCombo::SetPaintColors(background, text);
}
