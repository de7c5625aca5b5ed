/*
 * Gives the window layer access to the main window's tabs, the user session and the lookup caches
 * a form needs. Calls that concern tabs go to TimForm and, while there is none, do nothing or
 * return 0, false or null. TabSettingsChangedFlag is shared with other code: MarkTabsModified sets
 * it and ReloadTabs clears it.
 */
#include "app/program/maintabsaccess.h"

#include "app/main/timform.h"
#include "app/startup/loginform.h"
#include "controls/shell/lookupcheck.h"
#include "controls/shell/mainwindowtabs.h"
#include "data/filter/filtertable.h"
#include "data/schema/schemanames.h"
#include "data/shared/lookupcache.h"
#include "services/rules.h"

namespace {

class TProgramMainWindowTabs final : public IMainWindowTabs
{
public:
    int AskSaveTabSettings() override { return TimForm ? TimForm->AskSaveTabSettings() : 0; }
    bool SaveTabSettings(const QString& FileName) override { return TimForm && TimForm->SaveTabSettings(FileName, false); }
    void SaveTabProfile() override
    {
        if (TimForm)
            TimForm->SaveTabProfile();
    }
    void MarkTabsModified() override { TabSettingsChangedFlag = true; }
    TZorvTabList* TabList() override { return TimForm ? TimForm->TabList : nullptr; }
    void ReloadTabs() override
    {
        TabSettingsChangedFlag = false;
        if (TimForm)
            TimForm->ReloadTabs();
    }
    void ReloadUserSession() override { ::ReloadUserSession(); }
    // Works without an open form too: with no TimForm or no Log, rules stays null and fields stays
    // empty. The labels that ListFormLookupTables fills are dropped, as callers get only the
    // caches.
    QList<TZorvTableCache*> FormLookupTables() override
    {
        QStringList labels;
        QList<TZorvTableCache*> caches;
        TZorvLookupCache* lookups = ZorvLookupCache();
        if (!lookups)
            return caches;
        TRules* rules = nullptr;
        QStringList fields;
        if (TimForm && TimForm->Log) {
            if (TRuleControl* control = ProgramRuleControl())
                rules = control->GetRules(TimForm->Log);
            TimForm->Log->GetFieldNames(fields);
        }
        // Every table the form can use gets its cache, so the list does not depend on what
        // was read before.
        QStringList names = LookupTables;
        if (rules)
            rules->ListLookupTables(names, fields);
        for (const QString& name : names)
            lookups->GetTableCache(name);
        ListFormLookupTables(rules, fields, labels, caches);
        // Without rules, what ListFormLookupTables gave is thrown away and the answer is one cache
        // for each name in LookupTables, in that order.
        if (!rules) {
            caches.clear();
            for (const QString& name : names)
                caches << lookups->GetTableCache(name);
        }
        return caches;
    }
    // The header menu of list and crosstab windows is the main window's.
    void ShowQuickSortFilter(TFilterDBGrid* Grid, Qt::MouseButton Button, TField* Field, const QPoint& Pos) override
    {
        if (TimForm)
            TimForm->ShowQuickSortFilter(Grid, Button, Field, Pos);
    }
};

} // namespace

void InstallMainWindowTabs()
{
    // Static, because SetMainWindowTabs is given its address.
    static TProgramMainWindowTabs tabs;
    SetMainWindowTabs(&tabs);
}
