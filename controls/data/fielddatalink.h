// The link between one data control and one field of a data source's dataset, as the
// class library's field data link: the control hears when the field's value changes
// (OnDataChange), when it must write its pending value into the field (OnUpdateData,
// before a post or on UpdateRecord), when the dataset opens or closes (OnActiveChange) and
// when the control may now edit (OnEditingChange).
//
// Typical control:
//   link.SetDataSource(source); link.SetFieldName("_Title");
//   link.OnDataChange = [&] { setText(link.Field() ? link.Field()->AsString() : ""); };
//   link.OnUpdateData = [&] { link.Field()->SetAsString(text()); };
//   on typing:  if (link.Edit()) link.Modified();     // puts the dataset into edit state
//   on leaving: link.UpdateRecord();                   // writes a modified value only
//   on Escape:  link.Reset();                          // shows the field's value again
#pragma once

#include "platform/db/datasource.h"

#include <QPointer>
#include <QString>
#include <functional>

class QWidget;
class TField;

class TFieldDataLink : public TDataLink
{
public:
    TFieldDataLink() = default;
    ~TFieldDataLink() override = default;

    // The control served (for focus requests and the routines that look controls up).
    QWidget* Control() const { return m_control; }
    void SetControl(QWidget* control) { m_control = control; }

    // The field's name; the field itself is looked up whenever the dataset opens or its
    // field list changes. Null while inactive or when the dataset has no such field.
    QString FieldName() const { return m_fieldName; }
    void SetFieldName(const QString& name);
    TField* Field() const { return m_field; }

    // A read-only link never puts the dataset into edit state.
    bool ReadOnly() const { return m_readOnly; }
    void SetReadOnly(bool readOnly);

    // True when the control may change the field: a field exists, the link is not
    // read-only and the field can be modified.
    bool CanModify() const;
    // True while the dataset is in edit or insert state and the field can be modified.
    bool Editing() const { return m_editing; }
    // Puts the dataset into edit state when allowed (the data source's AutoEdit, browse
    // state, CanModify); returns Editing() afterwards.
    bool Edit();

    // Marks the control's value as changed: UpdateRecord then writes it.
    void Modified() { m_modified = true; }
    bool IsModified() const { return m_modified; }
    // Forgets a pending change and shows the field's value again (OnDataChange).
    void Reset();
    // Writes a pending change into the field (OnUpdateData) and clears the mark. Nothing
    // happens without a change.
    void UpdateRecord();

    // Events.
    std::function<void()> OnDataChange;
    std::function<void()> OnUpdateData;
    std::function<void()> OnActiveChange;
    std::function<void()> OnEditingChange;

protected:
    void ActiveChanged() override;
    void DataSetChanged() override;
    void RecordChanged(TField* field) override;
    void EditingChanged() override;
    void UpdateData() override;
    void LayoutChanged() override;

private:
    void UpdateField();
    void UpdateEditing();

    QPointer<QWidget> m_control;
    QString m_fieldName;
    TField* m_field = nullptr;
    bool m_readOnly = false;
    bool m_editing = false;
    bool m_modified = false;
};

// What the system's data-aware controls have in common, so that routines can find the
// field behind any of them (GetControlField) and switch them read-only. A data control
// derives from its Qt widget and from this interface.
class TDataAwareControl
{
public:
    virtual ~TDataAwareControl() = default;
    // The control's link.
    virtual TFieldDataLink* DataLink() const = 0;
    // The control's own read-only state; by default the link's.
    virtual bool IsReadOnly() const { return DataLink()->ReadOnly(); }
    virtual void SetReadOnly(bool readOnly) { DataLink()->SetReadOnly(readOnly); }

    TDataSource* DataSource() const { return DataLink()->DataSource(); }
    QString DataField() const { return DataLink()->FieldName(); }
    TField* Field() const { return DataLink()->Field(); }
};
