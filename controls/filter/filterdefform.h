// The "Filter" dialog: one condition on one field, as a single value (simple mode), a list
// of values or a range, with its match options and its place among the other conditions of
// the list (AND or OR with an anchor condition). With ShowChanged it also asks whether the
// field must have changed (notification conditions).
//
// Use: create it, call EditItem; on a non-null result copy it into the caller's item, read
// the anchor (SelectedAnchor) and AndChecked, and place the item with InsertFilterItem.
#pragma once

#include "controls/filter/filterrules.h"

#include <QDialog>
#include <functional>
#include <memory>

class QCheckBox;
class QFrame;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QToolButton;
class TField;
class TFilterItem;
class TVeskDBList;
class TVeskLookupList;
class TZorvIncCombo;
class TZorvTableCache;

// Gives the lookup table cache of a field of a table, or null.
using TFilterTableCacheFinder = std::function<TZorvTableCache*(const QString& TableName, const QString& FieldName)>;
// Called with a lookup combo after a lookup table (or fixed choices) was bound to it.
using TLookupListLoaded = std::function<void(TVeskLookupList* List)>;

class TFilterDefForm : public QDialog
{
    Q_OBJECT
public:
    explicit TFilterDefForm(QWidget* parent = nullptr);
    ~TFilterDefForm() override;

    // Edits Item (null: a new condition on Field) among Items, the whole list it belongs to.
    // AnchorIndex picks the anchor of a new item (negative: the last one). Returns the
    // edited working copy (owned by the dialog) on OK, null on Cancel. A null Item is set
    // to a new item that the caller then owns.
    TFilterItem* EditItem(const TFilterItemList& Items, TField* Field, bool SimpleMode, int AnchorIndex,
                          TFilterItem*& Item);

    // " &AND with:" is selected.
    bool AndChecked() const;
    // The anchor chosen in the AND/OR box (null for the blank entry).
    TFilterItem* SelectedAnchor() const;

    // Checks the entries and stores them in the working copy; false (after the message)
    // keeps the dialog open. OK runs it.
    bool StoreItem();

    bool SimpleMode = false;
    bool ShowChanged = false;
    bool Editable = true;
    QString TitleSuffix;
    TFilterTableCacheFinder FindTableCache;
    TLookupListLoaded LookupListLoaded;
    // True when the database is a Microsoft SQL Server one (Match Case is off for memos).
    bool MemoCaseUnsupported = false;

    // The help context the Help button opens.
    int HelpContext() const;

    QFrame* ChangedPanel = nullptr;
    QRadioButton* MatchChangedBtn = nullptr;
    QRadioButton* MatchConditionBtn = nullptr;
    QRadioButton* MatchAnyBtn = nullptr;
    QRadioButton* UseListButton = nullptr;
    TVeskDBList* ValueList = nullptr;
    QLabel* ValLabel = nullptr;
    TVeskLookupList* ValueBox = nullptr;
    QRadioButton* RangeButton = nullptr;
    QLabel* StartLabel = nullptr;
    TVeskLookupList* StartEdit = nullptr;
    QCheckBox* StartExclude = nullptr;
    QLabel* EndLabel = nullptr;
    TVeskLookupList* EndEdit = nullptr;
    QCheckBox* EndExclude = nullptr;
    QToolButton* DateButton = nullptr;
    QFrame* AndOrPanel = nullptr;
    QRadioButton* ANDButton = nullptr;
    QRadioButton* ORButton = nullptr;
    TZorvIncCombo* FilterBox = nullptr;
    QCheckBox* MatchCaseBox = nullptr;
    QCheckBox* WholeWordBox = nullptr;
    QCheckBox* MatchNotEqualBox = nullptr;
    QPushButton* OKButton = nullptr;
    QPushButton* CancelButton = nullptr;
    QPushButton* SimpleButton = nullptr;
    QPushButton* HelpButton = nullptr;

    void EnableControls();
    void EnableFields();
    void ToggleSimple();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildLayout();
    void LayoutForMode();
    void ShowItem();
    bool ValueEntryAllowed() const;
    void Invalid(QWidget* control, const QString& message);
    void OKClick();

    TField* m_field = nullptr;
    TFieldType m_kind = ftUnknown;
    TFilterValueClass m_class = fvText;
    std::unique_ptr<TFilterItem> m_work;
    TFilterItemList m_anchors; // parallel to FilterBox's entries (first: null)
    QWidget* m_advancedBox = nullptr;
    QWidget* m_simpleBox = nullptr;
};

// Creates the dialog with its title suffix and callbacks; the caller frees it.
std::unique_ptr<TFilterDefForm> CreateFilterDefForm(const QString& TitleSuffix, TLookupListLoaded LookupListLoaded,
                                                    TFilterTableCacheFinder FindTableCache);
