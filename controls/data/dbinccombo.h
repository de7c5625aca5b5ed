// The list-box combo bound to one field: it shows the field's display text (or, with
// UseValues, the entry whose Values line equals the stored value), puts the dataset into
// edit state as soon as the user changes the value, and writes the text (or the selected
// entry's value) into the field when the record is updated: on leaving the combo and
// before a post.
//
// A value the field refuses (a conversion error, a set-text handler or validation that
// raises) is never replaced by the old value without a word: the error propagates (the
// post stops), the typed text stays and the combo keeps the focus with its text selected.
// Leaving the combo hands such an error to the application's exception handler.
//
// A change on a field that cannot be edited (read-only link or field, or a data source
// without AutoEdit while browsing) is undone and ends in the silent abort.
#pragma once

#include "controls/data/fielddatalink.h"
#include "controls/combos/inclistboxcombo.h"

#include <memory>

class TIncGridParent;

class TDBIncCombo : public TCustomIncListBoxCombo, public TDataAwareControl
{
    Q_OBJECT
public:
    explicit TDBIncCombo(QWidget* parent = nullptr);
    ~TDBIncCombo() override;

    TFieldDataLink* DataLink() const override { return const_cast<TFieldDataLink*>(&m_link); }
    void SetDataSource(TDataSource* source);
    // Setting the field name reads the value again.
    void SetDataField(const QString& name);
    // The binding that floats the combo over a grid column (see controls/gridsource.h).
    TIncGridParent* GridParent() const { return m_gridParent.get(); }
    // After the window set the combo up: attaches the grid binding when it names a grid
    // and a field.
    void Loaded();

    // The combo's own read-only flag (also what the field routines switch).
    bool IsReadOnly() const override { return ReadOnly(); }
    void SetReadOnly(bool readOnly) override { TCustomIncCombo::SetReadOnly(readOnly); }

    bool CanEdit() const override;
    void RestoreText() override;
    QString GetItemText(bool PaintingCopy) const override;

protected:
    void DoValueChanged() override;
    void Search(bool Initial) override;
    void ShowDropDown(TDropDownState State) override;
    void ListChanged() override;
    void DoExit() override;
    void SetPaintColors(QColor& background, QColor& text) const override;

private:
    void ActiveChange();
    void DataChange();
    void UpdateData();
    void LoadFromField();

    TFieldDataLink m_link;
    std::unique_ptr<TIncGridParent> m_gridParent;
    bool m_marking = true;
    bool m_destroying = false;
};
