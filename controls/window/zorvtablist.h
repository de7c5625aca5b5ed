// The saved views of the main window ("tabs"): tab names in order, each with the
// TFilterTable that carries its table, record set, filters, sorts, range and, when wanted,
// its own columns. The whole set is read and written as INI text:
//   [Tabs] Count=n, Tab1=<name>, Tab1.Position=0, ... and each tab's view under the view
//   name "Tab<i>" (sections "Tab<i>:Table", "Tab<i>:Fields", ...).
#pragma once

#include <QObject>
#include <QStringList>
#include <functional>
#include <vector>

class TDataSet;
class TFilterTable;
class TIniMemo;

class TZorvTabList : public QObject
{
public:
    explicit TZorvTabList(QObject* owner = nullptr);
    ~TZorvTabList() override;

    QString Databasename;
    std::function<void(TDataSet* DataSet)> OnCreateTable;
    std::function<void(TDataSet* DataSet)> OnTableChange;

    void ClearTabs();
    void SetDefaultColumns(const QStringList& list) { m_defaultColumns = list; }
    QStringList DefaultColumns() const { return m_defaultColumns; }
    int Count() const { return int(m_tables.size()); }
    TFilterTable* GetTable(int index) const;
    QString TabName(int index) const;
    TFilterTable* AddTab(const QString& name, int index);
    void DeleteTab(int index);
    // The most tabs one set of tab settings holds.
    static constexpr int MaxTabs = 1000;

    // True when at least one tab was read. The tabs are read in order up to the stored
    // count. A text that promises more than it holds (a count above MaxTabs or above the
    // tab views it holds, tabs without their count, a tab's view that lost its filters or
    // title lines, a file cut in the middle of a line) is damaged: no tab is kept and
    // EDamagedIni says so.
    bool LoadFromIniMemo(TIniMemo* memo);
    // Rewrites the tab settings. A memo-field text whose row is not being edited is put
    // into edit and posted, so the settings are stored (never only changed in memory).
    void SaveToIniMemo(TIniMemo* memo);
    void SelectTab(int index);
    int CurrentIndex() const { return m_currentIndex; }
    TFilterTable* GetCurrentTable() const { return GetTable(m_currentIndex); }
    bool PerTabColumns() const { return m_perTabColumns; }
    void SetPerTabColumns(bool flag);
    bool IsModified() const;
    void MarkColumnModeChanged(bool flag);
    void ClearModified();
    void CloseInactiveTables();

private:
    QStringList m_names;
    std::vector<TFilterTable*> m_tables;
    QStringList m_defaultColumns;
    bool m_perTabColumns = false;
    bool m_perTabColumnsAtLoad = false;
    int m_currentIndex = -1;
};
