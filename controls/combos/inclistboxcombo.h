// The incremental combo with a list of entries: Items holds the display texts (several
// columns each, see GetColumnText; column 0 is what the edit shows), Values optionally
// the stored value of each entry (UseValues). The candidate search finds, for the typed
// text, the first entry with the longest common start (ignoring case); when the whole
// typed text is that start the entry is selected (ItemIndex, Value).
//
// Example: entries Alpha, Beta, Betamax and the typed text "Bex": the candidate is Beta
// (common start "Be"), nothing is selected, and an open list marks Beta with a focus
// frame.
//
// Changing the entries: SetItems/SetValues copy whole lists; AddItem and InsertItem add
// one entry and ClearItems empties the list. Every change of Items measures the list's
// columns again and, with DropDownOptions()->Sorted(), sorts the entries (Values in step
// when both lists have the same length).
//
// The drop-down list (TIncDropDownList) is made on each drop-down and freed on each close.
#pragma once

#include "controls/combos/custominccombo.h"

#include <QStringList>
#include <QVector>

class TIncDropDownList;
class TListBoxOptions;

class TCustomIncListBoxCombo : public TCustomIncCombo
{
    Q_OBJECT
public:
    explicit TCustomIncListBoxCombo(QWidget* parent = nullptr);
    ~TCustomIncListBoxCombo() override;

    // --- entries
    const QStringList& Items() const { return m_items; }
    void SetItems(const QStringList& items);
    void AddItem(const QString& item);
    void InsertItem(int index, const QString& item);
    void ClearItems();
    const QStringList& Values() const { return m_values; }
    void SetValues(const QStringList& values);
    bool UseValues() const { return m_useValues; }
    void SetUseValues(bool value);
    TListBoxOptions* DropDownOptions() const { return m_options; }

    // Refusing a text that is no entry: the handler raises an Exception.
    std::function<void(TCustomIncListBoxCombo* Sender)> OnNewItem;

    // --- selection
    int ItemIndex() const { return m_itemIndex; }
    // Selects an entry (-1: none, text and value emptied). Nothing happens for the
    // selected index or one past the entries. Fires OnChange when the text changed.
    void SetItemIndex(int Index);
    // With UseValues the entry whose Values line equals Value ignoring case, else the
    // first whose column 0 equals Value exactly; none selects -1. Value := Value anyway.
    void SelectByValue(const QString& Value);
    QString Value() const { return m_value; }
    // Sorts all entries now.
    void SortAll();
    // Measures the columns of the title text and the entries (stored in the options).
    void MeasureListColumns();
    // Used by the list: selects an entry picked with the mouse.
    void SelectFromList(int Index);
    // The open list, or null.
    TIncDropDownList* List() const { return m_list; }

    QWidget* GetDropDownControl() const override;
    TDropDownOptions* GetDropDownOptions() const override;
    bool HasDropDown() const override { return true; }
    void BeginEditText() override;
    void RestoreText() override;

protected:
    void SyncDropDown(bool Accept) override;
    void DoValueChanged() override;
    void Search(bool Initial) override;
    // The new-item step: true when the text is accepted (no handler, or a handler that
    // did not raise).
    virtual bool DoNewItem();
    void CreateDropDown() override;
    void FreeDropDown() override;
    void ShowDropDown(TDropDownState State) override;
    void HideDropDown() override;
    void ListKey(QKeyEvent* event) override;
    void AfterTypedKey() override;
    // After Items, Values or UseValues were set (nothing here).
    virtual void ListChanged() {}
    virtual void ItemsChange(bool itemsChanged);
    void SortItems(int First, int Last);
    void CenterSelection();
    // Column 0 of an entry.
    QString ItemText(int index) const;
    // The value of an entry: column 0, or its Values line with UseValues.
    QString ItemValue(int index) const;

private:
    void MoveListRow(int index);
    void RebuildKeys();

    QStringList m_items;
    QStringList m_values;
    QVector<QString> m_keys; // column 0 upper-cased character by character
    bool m_useValues = false;
    TListBoxOptions* m_options;
    int m_itemIndex = -1;
    int m_candidateIndex = 0;
    QString m_value;
    QString m_editStartValue;
    int m_visibleRows = 0;
    TIncDropDownList* m_list = nullptr;
    bool m_updating = false;
};
