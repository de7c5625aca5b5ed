/*
 * Passes a dataset's notices on to its observers. A data source hangs one private link of its own
 * on the dataset; each event arriving there goes through NotifyDataEvent to the links attached to
 * the source, whose DataEvent turns it into the virtual notices. Links remember whether they were
 * last active and editing, so a state event becomes a notice only on a real change, and it must
 * come before the data event that relies on it.
 */
#include "platform/db/datasource.h"

#include "platform/db/dataset.h"

#include <algorithm>

TDataLink::~TDataLink()
{
    // The derived part is already gone here, so notices raised by detaching reach only the empty
    // base versions.
    SetDataSource(nullptr);
}

void TDataLink::SetDataSource(TDataSource* source)
{
    if (source == m_dataSource)
        return;
    if (m_dataSource)
        m_dataSource->RemoveLink(this);
    m_dataSource = source;
    if (m_dataSource)
        m_dataSource->AddLink(this);
    const bool active = Active();
    // Stored without a call to EditingChanged: a link moved to a source in edit state hears only
    // of the activation or the new data.
    m_editing = Editing();
    if (active != m_active) {
        m_active = active;
        ActiveChanged();
    } else if (active) {
        // Going from one open dataset to another leaves the active flag as it was, so the link is
        // told to reload instead.
        DataSetChanged();
    }
}

TDataSet* TDataLink::DataSet() const
{
    return m_dataSource ? m_dataSource->DataSet() : nullptr;
}

bool TDataLink::Active() const
{
    TDataSet* ds = DataSet();
    return ds && ds->Active() && (!m_dataSource || m_dataSource->Enabled());
}

bool TDataLink::Editing() const
{
    TDataSet* ds = DataSet();
    return ds && (ds->State() == dsEdit || ds->State() == dsInsert);
}

void TDataLink::DataEvent(TDataEvent event, TField* field)
{
    switch (event) {
    case deUpdateState: {
        const bool active = Active();
        if (active != m_active) {
            m_active = active;
            ActiveChanged();
        }
        const bool editing = Editing();
        if (editing != m_editing) {
            m_editing = editing;
            EditingChanged();
        }
        break;
    }
    case deFieldChange:
        RecordChanged(field);
        break;
    case deRecordChange:
        RecordChanged(nullptr);
        break;
    case deDataSetChange:
        if (m_active)
            DataSetChanged();
        break;
    case deDataSetScroll:
        if (m_active)
            DataSetScrolled(1);
        break;
    case deLayoutChange:
    case deFieldListChange:
        if (m_active)
            LayoutChanged();
        break;
    case deUpdateRecord:
        UpdateData();
        break;
    default:
        break;
    }
}

// The data source's own link on its dataset: forwards every notice to the data source.
class TDataSource::Link : public TDataLink
{
public:
    explicit Link(TDataSource* owner) : m_owner(owner) {}
    void DataEvent(TDataEvent event, TField* field) override { m_owner->NotifyDataEvent(event, field); }
    void DataSetDestroyed() override
    {
        // Cleared before notifying, so that State() gives dsInactive and the links find no dataset
        // when they ask.
        m_owner->m_dataSet = nullptr;
        m_owner->NotifyDataEvent(deUpdateState, nullptr);
    }

private:
    TDataSource* m_owner;
};

TDataSource::TDataSource(QObject* owner)
    : QObject(owner)
{
    m_ownLink = new Link(this);
}

TDataSource::~TDataSource()
{
    SetDataSet(nullptr);
    // Walks a copy, since each SetDataSource(nullptr) calls RemoveLink, which erases from m_links.
    for (TDataLink* link : std::vector<TDataLink*>(m_links))
        link->SetDataSource(nullptr);
    delete m_ownLink;
}

void TDataSource::SetDataSet(TDataSet* dataSet)
{
    if (dataSet == m_dataSet)
        return;
    if (m_dataSet)
        m_dataSet->DetachDataLink(m_ownLink);
    m_dataSet = dataSet;
    if (m_dataSet)
        m_dataSet->AttachDataLink(m_ownLink);
    // The state goes first: a link drops deDataSetChange while its active flag is false. Between
    // two open datasets the flag stays true, and the second notice makes the link reload.
    NotifyDataEvent(deUpdateState, nullptr);
    NotifyDataEvent(deDataSetChange, nullptr);
}

void TDataSource::SetEnabled(bool enabled)
{
    if (enabled == m_enabled)
        return;
    m_enabled = enabled;
    NotifyDataEvent(deUpdateState, nullptr);
    NotifyDataEvent(deDataSetChange, nullptr);
}

TDataSetState TDataSource::State() const
{
    if (!m_dataSet || !m_enabled)
        return dsInactive;
    return m_dataSet->State();
}

void TDataSource::Edit()
{
    // dsBrowse also implies that a dataset is set and the source is enabled, because State() gives
    // dsInactive otherwise.
    if (m_autoEdit && State() == dsBrowse)
        m_dataSet->Edit();
}

void TDataSource::AddLink(TDataLink* link)
{
    if (std::find(m_links.begin(), m_links.end(), link) == m_links.end())
        m_links.push_back(link);
}

void TDataSource::RemoveLink(TDataLink* link)
{
    m_links.erase(std::remove(m_links.begin(), m_links.end(), link), m_links.end());
}

void TDataSource::NotifyDataEvent(TDataEvent event, TField* field)
{
    if (event == deUpdateState) {
        const TDataSetState s = State();
        // Compares the state as seen through the source, so disabling it over a browsing dataset
        // counts as a change to dsInactive.
        if (s != m_lastState) {
            m_lastState = s;
            if (OnStateChange)
                OnStateChange(this);
        }
    } else if (event == deUpdateRecord) {
        if (OnUpdateData)
            OnUpdateData(this);
    }
    // Iterates over a copy because a link's handler may attach or detach links.
    for (TDataLink* link : std::vector<TDataLink*>(m_links))
        link->DataEvent(event, field);
    // The data-change handler runs after the links: the controls show the record and the
    // detail tables have moved to it by then, so the handler sees them on the new record.
    if (event == deDataSetChange || event == deDataSetScroll || event == deRecordChange) {
        if (OnDataChange && m_enabled)
            OnDataChange(this, nullptr);
    } else if (event == deFieldChange) {
        if (OnDataChange && m_enabled)
            OnDataChange(this, field);
    }
}
