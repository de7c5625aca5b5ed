// The work-request form layouts: four columns of fields, their widths and the pages under
// them, one layout as the default and others for request types, kept in the system INI.
//
// INI form (Table = "Log"):
//   [Log.Forms]   Count = n; Log.<i>.Form = display name; Log.<i>.Form.Type = request type
//   [Log.<i>.Form] Col0..Col3 (fields split at ";", blanks and line breaks), Autosize,
//                  ColSize0..ColSize3 (only when not autosized), Tab0..Tab10
// A system INI without [Log.Forms] Count has the older single section [LogForm], which the
// first load converts into [Log.1.Form] ("Default").
//
// Reloading: a load replaces the layouts that every lookup returns; the replaced layout
// objects stay alive (owned by the set) until the set is freed, so a window that still
// holds one keeps a valid layout until it asks again.
#pragma once

#include "data/formlayoutinfo.h"
#include "platform/core/readwritelock.h"

#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QStringList>
#include <functional>

class TDataSet;
class TIniMemo;
class TTable;
class TZorvFormDef;
class TZorvFormDefs;
class TZorvRevisionInfo;

// Four columns of field names (column form), as many rows as the longest column; shorter
// columns are filled with empty names.
struct TZorvFormGrid
{
    QList<QStringList> Columns{QStringList(), QStringList(), QStringList(), QStringList()};
    int RowCount = 0;
    QString Cell(int Column, int Row) const;
};

// Page kinds: 0 a memo field page, 1 a page that is no field, 2 "Time" or a user memo field.
constexpr int TabKindMemo = 0;
constexpr int TabKindPage = 1;
constexpr int TabKindTimeOrUserMemo = 2;

// One layout.
class TZorvFormDef : public QObject
{
    Q_OBJECT
public:
    // Calls the set's layout-created hook.
    TZorvFormDef(QObject* Owner, const QString& Name, TZorvFormDefs* Defs);
    ~TZorvFormDef() override;

    TZorvFormDefs* Defs() const { return m_defs; }
    TTable* Table() const;

    // Reads the layout from its section (Algorithm: default columns, Col keys, sizes,
    // tabs), marks the layout revision current, rebuilds the grid and the set's unions;
    // OnLoaded fires at the end, also when the load failed.
    void LoadDefinition(TIniMemo* Ini);
    // Tabs from Tab0..Tab<max-1>, the standard pages missing from them put in front.
    void LoadMemoDefinition(TIniMemo* Ini);
    // Only for exactly four columns: rewrites the section and stores a new layout revision.
    void SaveDefinition(TIniMemo* Ini);
    void SaveMemoDefinition(TIniMemo* Ini);

    int GetColSize(int Index) const;
    void SetColSize(int Index, int Value);
    // 2 for "Time"; 1 when the table has no such field; else FieldName := the field's
    // name and 2 for a user memo field, 0 otherwise.
    int GetTabKind(const QString& Name, QString& FieldName) const;
    bool IsActiveField(const QString& Name) const;
    // The memo (or page) behind the name is among the tabs: a memo's companions count.
    bool IsTabField(const QString& Name) const;
    // True while nothing is active, else for an active name, its alias, or a tab field.
    bool IsAnyActiveField(const QString& Name) const;
    void BuildGrid();

    QString Name;
    QString DisplayName;
    QString Type;
    // Exactly four lines: each a column's field list as stored.
    QStringList Columns{QString(), QString(), QString(), QString()};
    QStringList DefaultColumnText{QString(), QString(), QString(), QString()};
    bool Autosize = true;
    int ColSizes[4] = {25, 25, 25, 25};
    // Page names in order and their kinds.
    QStringList Tabs;
    QList<int> TabKinds;
    // Sorted, without duplicates, ignoring case.
    QStringList ColumnFields;
    QStringList TabFields;
    QStringList ActiveFields;
    TZorvFormGrid Grid;
    TZorvRevisionInfo* RevisionInfo = nullptr;
    std::function<void(TZorvFormDef* Sender)> OnLoaded;

private:
    friend class TZorvFormDefs;
    TZorvFormDefs* m_defs = nullptr;
};

// All layouts of one table.
class TZorvFormDefs : public QObject, public TFormLayoutInfo
{
    Q_OBJECT
public:
    TZorvFormDefs(QObject* Owner, TTable* Table);
    ~TZorvFormDefs() override;

    void LoadDefinitions(TIniMemo* Ini);
    // True when another desktop stored new layouts and they were loaded again.
    bool UpdateDefinition(TIniMemo* Ini);
    void SaveDefinitions(TIniMemo* Ini);

    int Count();
    TZorvFormDef* GetFormDef(int Index);
    TZorvFormDef* DefaultFormDef();
    TZorvFormDef* AddFormDef(const QString& Name);
    // The layout assigned to the request type; the default for an empty or unknown type.
    TZorvFormDef* GetFormDefForType(const QString& Type);
    // Copies the layout of the type into Target; false when there is no layout at all.
    bool CopyFormDefForType(TZorvFormDef* Target, const QString& Type);

    bool IsUserMemoField(const QString& Name) const;
    bool IsMemoSubField(const QString& Name, QString& Base) override;
    bool IsMemoField(const QString& Name);
    bool IsFieldOnAnyTab(const QString& Name) override;
    bool IsFieldInLayouts(const QString& Name) override;
    bool IsInLayoutFields(const QString& Name);
    bool IsInTabFields(const QString& Name) override;
    bool IsStandardField(const QString& Name) override;
    // The alias of a name from the alias map, empty when it has none.
    QString AliasOf(const QString& Name) const;

    TTable* Table = nullptr;
    QString TableTitle;           // "Log"
    QString FormsSection;         // "Log.Forms"
    QString DefaultName = QStringLiteral("Default");
    QString LayoutRevisionKey;    // "Log$form"
    QString RulesRevisionKey;     // "Log$rules"
    int MaxTabs = 11;
    // Standard pages in their order, with their kinds.
    QList<QPair<QString, int>> StandardPages;
    QStringList UserMemoFields;
    // name=value lines: fields that stand for each other on a layout.
    QStringList AliasMap;
    QStringList AlwaysActiveFields;
    // The standard field list of the form (one name per entry).
    QStringList StandardFields;
    QStringList ActiveUnion;
    QStringList TabUnion;
    std::function<void(TZorvFormDef* FormDef)> OnFormDefCreated;
    TReadWriteLock& Lock() { return m_lock; }

    // Rebuilds the unions of active and tab fields (under the write lock).
    void RebuildUnions();

private:
    friend class TZorvFormDef;
    void RetireLayouts();

    QList<TZorvFormDef*> m_layouts;
    TZorvFormDef* m_default = nullptr;
    QList<QPair<QString, TZorvFormDef*>> m_typeMap;
    TReadWriteLock m_lock;
};

// The table name with its first letter upper-case and the rest lower-case ("Log").
QString FormTableTitle(const QString& TableName);
bool IsTimePage(const QString& Name);
// The info's stamp := the cached rules id, followed by the cached form id when the info
// has a form name.
void StoreRevisionStamp(TZorvRevisionInfo* Info);

// The program's layouts of Log, or null before the main window opened Log.
extern TZorvFormDefs* FormDefs;

// Creates FormDefs for the table (owned by Owner), sets its standard names from the schema
// name lists, loads the layouts from the system INI, registers it as the program's layout
// information.
TZorvFormDefs* CreateFormDefs(QObject* Owner, TTable* LogTable, TIniMemo* SystemIni);
// Frees FormDefs and clears the registrations (end of program, tests).
void FreeFormDefs();
// For a Log dataset: copies the layout of the row's request type into FormDef, or into a
// new layout owned by the dataset's owner when FormDef is null, and returns it; null when
// nothing was copied or for other datasets.
TZorvFormDef* ChooseFormDef(TDataSet* DataSet, TZorvFormDef* FormDef);
