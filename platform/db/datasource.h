// Observers of a dataset: TDataLink (the base that data-aware controls derive from) and
// TDataSource (the component that connects controls and detail tables to a dataset).
#pragma once

#include "platform/db/dbtypes.h"

#include <QObject>
#include <functional>
#include <vector>

class TDataSet;
class TDataSource;
class TField;

// Hears of everything that happens to the dataset of its data source. Override the
// virtual notices; all are called on the GUI thread, never while controls are disabled.
class TDataLink
{
public:
    TDataLink() = default;
    virtual ~TDataLink();
    TDataLink(const TDataLink&) = delete;
    TDataLink& operator=(const TDataLink&) = delete;

    TDataSource* DataSource() const { return m_dataSource; }
    // Attaches to a data source (nullptr detaches).
    void SetDataSource(TDataSource* source);
    // The data source's dataset, nullptr when none.
    TDataSet* DataSet() const;
    // True when there is an open dataset.
    bool Active() const;
    // True while the dataset is in edit or insert state.
    bool Editing() const;

protected:
    friend class TDataSource;
    friend class TDataSet;
    // The dataset was opened or closed (or the data source changed dataset).
    virtual void ActiveChanged() {}
    // Records changed as a whole (navigation to another place, refresh, insert, delete).
    virtual void DataSetChanged() {}
    // Moved by some records (next, prior).
    virtual void DataSetScrolled(int distance) { DataSetChanged(); }
    // A field of the current record changed (field set), or the record as a whole (nullptr).
    virtual void RecordChanged(TField* field) {}
    // The dataset entered or left edit/insert.
    virtual void EditingChanged() {}
    // The dataset is about to post: write the control's value into the field now.
    virtual void UpdateData() {}
    // The field list or field properties changed.
    virtual void LayoutChanged() { DataSetChanged(); }
    // Called by the dataset; dispatches to the notices above.
    virtual void DataEvent(TDataEvent event, TField* field);
    // The dataset this link listens to is being destroyed.
    virtual void DataSetDestroyed() {}

private:
    TDataSource* m_dataSource = nullptr;
    bool m_editing = false;
    bool m_active = false;
};

// Connects observers to a dataset. OnDataChange fires when the current record or a field
// of it changed (field nullptr for the whole record), OnStateChange when the state
// changed, OnUpdateData before a post.
class TDataSource : public QObject
{
public:
    explicit TDataSource(QObject* owner = nullptr);
    ~TDataSource() override;

    TDataSet* DataSet() const { return m_dataSet; }
    // Switches to another dataset; the links hear ActiveChanged.
    void SetDataSet(TDataSet* dataSet);
    bool Enabled() const { return m_enabled; }
    void SetEnabled(bool enabled);
    // The dataset's state; dsInactive without a dataset or while disabled.
    TDataSetState State() const;
    // Puts the dataset into edit state when it is in browse (used by controls on typing).
    void Edit();
    // True when the dataset is open and can be modified.
    bool AutoEdit() const { return m_autoEdit; }
    void SetAutoEdit(bool value) { m_autoEdit = value; }

    std::function<void(TDataSource* Sender, TField* Field)> OnDataChange;
    std::function<void(TDataSource* Sender)> OnStateChange;
    std::function<void(TDataSource* Sender)> OnUpdateData;

    // Used by TDataLink and TDataSet.
    void AddLink(TDataLink* link);
    void RemoveLink(TDataLink* link);
    void NotifyDataEvent(TDataEvent event, TField* field);

private:
    class Link;
    TDataSet* m_dataSet = nullptr;
    bool m_enabled = true;
    bool m_autoEdit = true;
    TDataSetState m_lastState = dsInactive;
    std::vector<TDataLink*> m_links;
    Link* m_ownLink = nullptr;
};
