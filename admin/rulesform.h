// The rules window: the field rules of one table (the work-request table or a lookup
// table) kept in the table Rules, one row per field. The left side lists the table's
// fields by label; the right side edits the selected field's row: label, default, lookup
// table, hint, usage notes, access level, text case and whether the field is required
// never, always or under a condition (the condition tree, stored in [Required] of Data_).
//
// One window, made on first use (ShowRulesForm) and freed when closed. Saving stores a
// new rules revision for the table and tells the table's open windows to reload their
// rules (refresh code 4); a 30-second timer reloads when another desktop saved.
//
// Editing needs right 4. A field without a row shows its controls disabled until New
// (or a key typed outside the list) starts a row for it.
#pragma once

#include "controls/shell/commandactions.h"
#include "controls/window/zorvform.h"

#include <QList>
#include <QMap>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <memory>

class QAction;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenuBar;
class QPushButton;
class QScrollArea;
class QTimer;
class TButtonPanel;
class TDBIncCombo;
class TDataSource;
class TFilterList;
class TFilterTable;
class TIniMemo;
class TMyAppUtils;
class TSpeedBtn;
class TVeskDBEdit;
class TVeskDBMemo;
class TViewMemoForm;
class TZorvCondition;
class TZorvRevisionInfo;
class TZorvStatus;
class TZorvTableCache;

class TRulesForm : public TZorvForm, public ICommandTarget
{
    Q_OBJECT
public:
    explicit TRulesForm(QWidget* owner = nullptr);
    ~TRulesForm() override;

    // Loads the rules of Table (a work-request table or a lookup table) and shows the
    // window with FieldName selected (ignoring case; the first field when not listed).
    void LoadTable(TDataSet* Table, const QString& Title, const QString& FieldName);

    // --- handlers (public for the shell and for tests)
    void FldListClick();
    // New and Edit: a row for the field, or editing the existing one.
    void EditButtonClick();
    // Confirmed: the tool button (no question); the menu's "&Save" asks first.
    void SaveButtonClick(bool Confirmed);
    void cancelButtonClick();
    void DeleteClick();
    void RequiredChanged();
    void MandNewButtonClick();
    void mandDeleteButtonClick();
    void ZorvConditionChanged();
    // Reloads the rules, rebuilds the list and, WithTable, commits and tells the windows.
    void RefreshForm(bool WithTable);
    // The 30-second revision check.
    void RefreshTimerTick();
    void ShowNotesButtonClick();
    void BoldFont1Click();
    // Table Properties of the edited lookup table ("Props"), and of the table chosen in
    // the lookup combo (the button beside it).
    void TableProp1Click();
    void TablePropBtnClick();
    // The rules of the table as a grid report: previewed, or printed after the print
    // dialog (Print).
    void ReportClick(bool Print);

    // --- state
    QString TableName() const { return m_tableName; }
    bool CanEdit() const { return m_canEdit; }
    // The field shown on the right (upper case), empty when none.
    QString CurrentField() const { return m_currentField; }
    // The listed fields in list order, and the list labels.
    QStringList ListedFields() const;
    QStringList ListedLabels() const;
    // Selects the listed field (ignoring case) and shows it; false when not listed.
    bool SelectField(const QString& FieldName);
    bool HasRuleRow() const { return m_hasRow; }
    bool Editing() const;
    TFilterTable* RuleTable() const { return RuleTab; }
    QTimer* Timer() const { return RefreshTimer; }
    // The raw lines of [Required] of the shown field (the message of the condition).
    QStringList RequiredLines() const { return m_requiredLines; }
    // The rules reloaded by the refresh code or the timer, counted for tests.
    int ReloadCount() const { return m_reloads; }

    // --- controls
    QLabel* FieldPanel = nullptr;
    QListWidget* FldList = nullptr;
    QLineEdit* DatabaseColumn = nullptr;
    QLabel* LabelCaption = nullptr;
    TVeskDBEdit* Rules_Label = nullptr;
    QLineEdit* LookupFieldName = nullptr;
    TDBIncCombo* Rules_Default = nullptr;
    TDBIncCombo* Rules_Lookup = nullptr;
    QPushButton* TablePropBtn = nullptr;
    TVeskDBEdit* Rules_Hint = nullptr;
    QLabel* HelpCaption = nullptr;
    TVeskDBMemo* Rules_Help = nullptr;
    QPushButton* ShowNotesButton = nullptr;
    TDBIncCombo* AccessEdit = nullptr;
    TDBIncCombo* CaseEdit = nullptr;
    TDBIncCombo* RequireEdit = nullptr;
    QWidget* RulesPanel = nullptr;
    QLabel* MandHeader = nullptr;
    TZorvCondition* ZorvCondition = nullptr;
    QPushButton* MandEditButton = nullptr;
    QPushButton* mandDeleteButton = nullptr;
    TSpeedBtn* NewButton = nullptr;
    TSpeedBtn* EditButton = nullptr;
    TSpeedBtn* SaveButton = nullptr;
    TSpeedBtn* CancelButton = nullptr;
    TSpeedBtn* DeleteButton = nullptr;
    TSpeedBtn* ReportButton = nullptr;
    TSpeedBtn* PropsButton = nullptr;
    TZorvStatus* StatusPanel = nullptr;
    // A menu or item by its object name.
    QAction* Item(const QString& Name) const
    {
        QAction* item = m_items.value(Name);
        return item ? item : findChild<QAction*>(Name);
    }

    // The menu items' and tool buttons' commands.
    bool RunCommand(TCommandId Id) override;
    std::optional<bool> CommandEnabled(TCommandId Id) const override;

protected:
    bool RefreshMessage(int code) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void ShowEditRight();
    void BuildWindow();
    QWidget* BuildFieldPage();
    void BuildTables();
    void BuildFieldList();
    void ShowControlState();
    void SetEditable(QWidget* Control, bool Editable);
    void FillLookupCombo();
    void UpdateCaption();
    void UpdateButtons();
    void UpdateHeader(bool Conditional);
    void StoreCondition();
    bool LocateRow(const QString& FieldName);
    // The code field of the edited lookup table; empty for other tables.
    QString KeyFieldName() const;
    void StartRow();
    void RuleTabBeforePost();
    void RuleTabAfterPost();
    void RuleTabAfterCancel();
    void RuleTabBeforeDelete();
    void CheckRevision();
    void SendUpdateMessage();
    // Runs Action; a refused post (silent abort) ends it quietly.
    template <class F> void Quiet(F Action);

    QHash<QString, QAction*> m_items;
    QMenuBar* MainMenu = nullptr;
    TButtonPanel* ToolPanelWidget = nullptr;
    TFilterTable* RuleTab = nullptr;
    TFilterTable* InTab = nullptr;
    TDataSource* DataRule = nullptr;
    QTimer* RefreshTimer = nullptr;
    TMyAppUtils* m_services = nullptr;
    TRules* m_rules = nullptr;
    TZorvRevisionInfo* m_revision = nullptr;
    std::unique_ptr<TFilterList> m_conditions;
    std::unique_ptr<TIniMemo> m_memo;
    QPointer<TViewMemoForm> m_viewer;
    TZorvTableCache* m_cache = nullptr;

    QString m_tableName;
    QString m_title;
    QString m_currentField;
    bool m_isWork = false;
    bool m_canEdit = false;
    bool m_hasRow = false;
    bool m_confirmed = false;
    bool m_loading = false;
    bool m_inRequired = false;
    int m_reloads = 0;
    // Upper-case names of the listed fields that have a row not flagged Hidden.
    QStringList m_ruleFields;
    QStringList m_requiredLines;
};

// The single rules window, made on first use; loads Table's rules and shows the window.
// Button (may be null) stays pressed while it loads.
TRulesForm* ShowRulesForm(TDataSet* Table, const QString& Title, const QString& FieldName, QWidget* Button = nullptr);
// The open rules window, or null.
TRulesForm* RulesForm();
