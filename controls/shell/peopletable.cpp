#include "controls/shell/peopletable.h"

#include "controls/controlroutines.h"
#include "data/filter/filtertable.h"
#include "data/inimemo.h"
#include "data/shared/lookupcache.h"
#include "data/schema/newserverdir.h"
#include "data/schema/schemanames.h"
#include "data/shell/appglobals.h"
#include "data/shell/recordlists.h"
#include "data/shell/shellservices.h"
#include "data/trace.h"
#include "platform/core/exception.h"
#include "platform/db/table.h"
#include "services/admin/dbupgrade.h"
#include "services/myapputils.h"

#include <QCoreApplication>

std::function<void()> RecreateDatabasesHook;

bool OpenPeopleTable()
{
    TFilterTable* people = loginInformation.People;
    if (!people)
        return false;
    if (people->Active())
        return true;
    if (ChangePollTable)
        ChangePollTable->SetDatabaseName(DataDatabaseName);
    if (StartupValues.DatabaseLevel < CurrentDatabaseLevel && SystemIniMemo) {
        people->SetDatabaseName(DataDatabaseName);
        if (CheckDatabaseUpgrade(people, SystemIniMemo) == 1) {
            WriteTrace(QStringLiteral("Open People"), QStringLiteral("Database upgrade not completed"));
            HaltUnlessTerminating();
            return false;
        }
        people->Close();
        StartupValues.DatabaseLevel = SystemIniMemo->ReadInteger(QStringLiteral("Settings"),
                                                                 QStringLiteral("DatabaseLevel"),
                                                                 StartupValues.DatabaseLevel);
        if (StartupValues.DatabaseLevel > 0) {
            if (RecreateDatabasesHook)
                RecreateDatabasesHook();
            people->SetDatabaseName(DataDatabaseName);
            if (ChangePollTable)
                ChangePollTable->SetDatabaseName(DataDatabaseName);
            // The old directories' sections no longer apply.
            try {
                SystemIniMemo->EraseSection(QStringLiteral("Log"));
                SystemIniMemo->EraseSection(QStringLiteral("Lookups"));
            } catch (const Exception& e) {
                TraceIgnored(QStringLiteral("Open People"), e);
            }
        }
    }
    if (TMyAppUtils* services = GetOwnerAppUtils(people))
        people->BeforeOpen = [services](TDataSet* d) { services->PrepareDataSet(d); };
    const bool open = OpenTableWithRepair(people);
    if (open)
        SetActiveRange(people, nullptr, 0);
    return open;
}

int PeopleRowCount()
{
    TFilterTable* people = loginInformation.People;
    if (!people)
        return 0;
    // The whole table: the People object itself shows active users only.
    TTable all;
    all.SetSessionName(people->SessionName());
    all.SetDatabaseName(people->DatabaseName());
    all.SetTableName(people->TableName());
    all.Open();
    return all.RecordCount();
}

void ReadSettingsList(QStringList& List, const QString& Section)
{
    List.clear();
    if (!UserSettings)
        return;
    UserSettings->Load();
    UserSettings->ReadSection(Section, List);
}

void ApplyColumnList(QStringList& List, TDataSet* DataSet, const QString& FirstField)
{
    ApplyFieldNameList(List, DefaultColumnList ? *DefaultColumnList : QStringList(), DataSet, FirstField);
}

void SaveColumnWidths(TDataSet* Table, const QString& Section)
{
    TFilterTable* people = loginInformation.People;
    if (!UserSettings || !Table || !people)
        return;
    UserSettings->Load();
    UserSettings->EraseSection(Section);
    for (int i = 0; i < Table->FieldCount(); ++i) {
        TField* field = Table->Fields(i);
        if (field->Visible())
            UserSettings->WriteInteger(Section, field->FieldName(), field->DisplayWidth());
    }
    const bool wasEditing = people->State() == dsEdit || people->State() == dsInsert;
    if (!wasEditing)
        people->Edit();
    UserSettings->Save();
    if (!wasEditing)
        people->Post();
}

void ShowFieldRange(TDataSet* Table, int First, int Last, bool Visible)
{
    if (!Table)
        return;
    if (Last < 0)
        Last = Table->FieldCount() - 1;
    First = qMax(First, 0);
    Table->DisableControls();
    for (int i = 0; i < Table->FieldCount(); ++i) {
        TField* field = Table->Fields(i);
        if (field->Tag() & 0x8000)
            continue;
        switch (field->DataType()) {
        case ftString: case ftSmallint: case ftInteger: case ftWord: case ftBoolean: case ftFloat:
        case ftCurrency: case ftBCD: case ftDate: case ftTime: case ftDateTime: case ftAutoInc:
            field->SetVisible((i >= First && i <= Last) ? Visible : !Visible);
            break;
        default:
            field->SetVisible(false);
        }
    }
    Table->EnableControls();
}
