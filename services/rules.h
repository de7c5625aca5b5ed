// Field rules: per-field labels, hints, defaults, lookup tables, protection levels, text
// case, calendar markers, hiding and required conditions, kept in the shared table Rules
// (one row per table and field) and applied to the fields of a dataset and to the
// data-aware controls of a window.
//
// The rule logic works on plain data: fields, labels, flags and a thin adapter per control
// (TRuleControlLink) and per page (TRulePageLink) that the data controls implement. A
// window hands its bound controls in component order through TRuleFormLink.
//
// Rules reload when the revision "<table>$rules" (lower case) changed; the rules-setup
// window stores a new revision after it saves.
#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class TDataSet;
class TField;
class TFilterList;
class TFilterTable;
class TIniMemo;
class TTable;
class TRuleControl;
class TZorvFormDef;
class TZorvPermission;
class TZorvTableCache;

// The classes of data controls that rules know; anything else is Other.
enum class TRuleControlKind {
    VeskDBEdit,
    VeskDBComboEdit,
    VeskComboEdit,
    VeskDBMemo,
    VeskDBCheckBox,
    ZorvDBText,
    DBEdit,
    DBMemo,
    DBCheckBox,
    DBComboBox,
    DBLookupCombo,
    Other
};

// Caption colours of the required marks.
enum class TRuleCaptionColor { Black, Maroon, Navy };

// A tab page that holds a memo control.
class TRulePageLink
{
public:
    virtual ~TRulePageLink() = default;
    virtual QString Caption() const = 0;
    virtual void SetCaption(const QString& Caption) = 0;
    virtual int Tag() const = 0;
    virtual void SetTag(int Tag) = 0;
    // Makes the page the active page of its page control.
    virtual void Activate() = 0;
    virtual void Repaint() = 0;
    // Repaints the page control that holds the page.
    virtual void RepaintPageControl() = 0;
    // Work-request tab sheets carry a required flag; other pages answer false.
    virtual bool HasRequiredFlag() const { return false; }
    virtual void SetRequired(bool Required) {}
};

// A data-aware control as the rules see it.
class TRuleControlLink
{
public:
    virtual ~TRuleControlLink() = default;
    virtual TRuleControlKind Kind() const = 0;
    virtual QString ControlName() const = 0;
    virtual QString ClassName() const = 0;
    // The field the control is bound to (null when not bound yet) and its DataField name.
    virtual TField* Field() const = 0;
    virtual QString DataField() const = 0;
    // The text the control shows now (what the user typed, before it reaches the field).
    virtual QString Text() const = 0;
    // True when the control has a display label (edits, combo edits, memos).
    virtual bool HasDisplayLabel() const = 0;
    // The caption of the control's display label, or of a check box.
    virtual QString Caption() const = 0;
    virtual void SetCaption(const QString& Caption) = 0;
    virtual TRuleCaptionColor CaptionColor() const = 0;
    virtual void SetCaptionColor(TRuleCaptionColor Color) = 0;
    // 0 normal, 1 upper case, 2 lower case.
    virtual int CharCase() const = 0;
    virtual void SetCharCase(int CharCase) = 0;
    // The long hint the status bar shows for the field, and the control's first hint.
    virtual QString RuleHint() const = 0;
    virtual void SetRuleHint(const QString& Hint) = 0;
    virtual QString FirstHint() const = 0;
    virtual void SetHint(const QString& Hint) = 0;
    // Read-only look (button face) or editable look (window colour).
    virtual void SetReadOnlyColor(bool ReadOnly) = 0;
    virtual void SetReadOnly(bool ReadOnly) = 0;
    virtual bool ReadOnlyLocked() const { return false; }
    // The nearest enclosing tab page, or null.
    virtual TRulePageLink* ParentTabSheet() const = 0;
};

// The bound controls of a window, in component order.
class TRuleFormLink
{
public:
    virtual ~TRuleFormLink() = default;
    virtual QList<TRuleControlLink*> RuleControls() const = 0;
};

// The field behind a control and the control's current text. Without a control: the
// dataset's field named FieldName and its text (the display text for date-time fields).
// Raises Exception "Invalid control<name> of <class>" for a control of another kind.
void GetControlValue(TRuleControlLink* Control, TDataSet* DataSet, const QString& FieldName,
                     QString& Text, TField*& Field);

// One field's rule.
class TZorvFieldRule : public QObject
{
    Q_OBJECT
public:
    explicit TZorvFieldRule(QObject* Owner = nullptr);
    ~TZorvFieldRule() override;

    QString FieldName;
    bool HasLabel = false;
    QString Label;
    QString Hint;
    QString Default;
    QString LookupTable;
    int Protected = 0;
    bool Calendar = false;
    int Flags = 0;
    bool Hidden = false;
    int CharCase = 0;
    int Required = 0;
    int FieldType = 0;
    std::unique_ptr<TFilterList> Condition;
    QStringList ConditionText;
    TRuleControlLink* Control = nullptr;
    TRulePageLink* TabSheet = nullptr;
};

// The rules of one table.
class TRules : public QObject
{
    Q_OBJECT
public:
    explicit TRules(TRuleControl* Owner);
    ~TRules() override;

    // Binds the form, reloads the rules when their revision changed, applies them.
    void LoadRules(TDataSet* DataSet, TRuleFormLink* Form);
    // Reads the current Rules row into the rule of its field.
    void LoadRuleInfo(TDataSet* DataSet);
    bool IsUpToDate();
    // Labels the dataset's fields; with BindControls the form's controls also take their
    // rules (caption, hint, case, read-only state).
    void ApplyToControls(TDataSet* DataSet, bool BindControls = true);
    // Forgets the controls of a form that goes away.
    void DetachForm(TRuleFormLink* Form);
    void ReapplyToForm(TDataSet* DataSet);
    void ClearControls();

    QString GetFieldLabel(const QString& FieldName) const;
    QString GetLookupTable(const QString& FieldName) const;
    bool IsCalendarField(const QString& FieldName) const;
    // The user's level is below the rule's Protected level, or the user has no rights.
    bool IsProtected(const QString& FieldName) const;
    // Required 1, or 2 with a condition.
    bool IsRequiredField(const QString& FieldName) const;
    void ListLookupTables(QStringList& Result, const QStringList& Fields) const;
    void ApplyDefaults(TDataSet* DataSet);
    void SplitPeopleFields(TFilterTable* FilterTable);

    // Required fields.
    TRuleControlLink* FindMissingRequired(TDataSet* DataSet);
    QString GetRequiredMessage() const { return RequiredMessage; }
    void MarkRequiredLabels(TDataSet* DataSet);

    int Count() const { return int(m_rules.size()); }
    TZorvFieldRule* Rule(int Index) const { return m_rules.value(Index); }
    TZorvFieldRule* FindRule(const QString& FieldName) const;

    QString TableName;
    QString RevisionKey;
    TZorvTableCache* TableCache = nullptr;
    TRuleFormLink* Form = nullptr;
    QString RequiredMessage;
    bool MarksShown = false;
    TZorvFormDef* FormDef = nullptr;
    // Bit 1: leave the captions of check boxes alone.
    int Options = 0;
    bool Loaded = false;

private:
    TZorvFieldRule* FindOrCreateRule(const QString& FieldName);
    void FreeRules();
    void CollectControls();
    void ApplyProtection(TZorvFieldRule* Rule, TField* Field, TDataSet* DataSet);
    bool IsLocked(const TZorvFieldRule* Rule) const;
    bool IsRequiredNow(TZorvFieldRule* Rule, TField* Field);
    void LabelMemoCompanions(TDataSet* DataSet, TField* Field);

    TRuleControl* m_owner = nullptr;
    QList<TZorvFieldRule*> m_rules;
    // Lower-case plain (ASCII) field name -> its rule, while every rule's name is plain.
    QHash<QString, TZorvFieldRule*> m_plainRules;
    bool m_otherNames = false;
    // Upper-case field name -> control of the current form.
    QList<QPair<QString, TRuleControlLink*>> m_controls;
    // The dataset the controls of Form are bound to.
    QPointer<TDataSet> m_formDataSet;
    std::unique_ptr<TIniMemo> m_memo;
};

// The owner of all rule sets: reads Rules (read-only) and hands out one TRules per table.
class TRuleControl : public QObject
{
    Q_OBJECT
public:
    // Sets up the Rules table on the session and database and opens it at once.
    TRuleControl(QObject* Owner, const QString& SessionName, const QString& DatabaseName);
    ~TRuleControl() override;

    TRules* GetRules(TDataSet* DataSet);
    void LoadDataSetRules(TDataSet* DataSet);
    // Opens the Rules table through the open hook, else directly.
    void OpenTable();

    TTable* Table() const { return m_table.get(); }
    QString SessionName;
    QString DatabaseName;
    TZorvPermission* Permission = nullptr;
    std::function<bool(TDataSet* DataSet)> OpenHook;

private:
    std::unique_ptr<TTable> m_table;
    QList<TRules*> m_rules;
    friend void DetachRuleForm(TRules* Rules, TRuleFormLink* Form);
};

// "<table>$rules" in lower case.
QString RulesRevisionKey(const QString& TableName);
// True when the lookup table's rows are people (ignoring case).
bool IsPeopleLookupField(const QString& LookupName);

// Program-wide lists that SplitPeopleFields fills: the fields that hold mail addresses
// and the fields that hold people (both sorted, duplicates ignored).
extern QStringList AddressFieldList;
extern QStringList PeopleFieldList;
// The program's rule control (made by the start-up host), or null.
TRuleControl* ProgramRuleControl();
void SetProgramRuleControl(TRuleControl* Control);
// A window that goes away detaches its controls from the program's rules of its table (when
// those rules still exist).
void DetachRuleForm(TRules* Rules, TRuleFormLink* Form);
