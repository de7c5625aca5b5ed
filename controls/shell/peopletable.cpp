/*
 * Opens the shared People table, finds the logged-in user's row in it and reads or writes the
 * settings kept in that row. SeekUserRow opens the table when needed and moves its cursor; the
 * settings functions call it before loading, because the settings come from the row the table
 * stands on. The administrator's tab settings are kept apart, in a file of the server directory.
 * ShowFieldRange works on whichever dataset it is given and needs none of this.
 */
#include "controls/shell/peopletable.h"

#include "controls/data/controlroutines.h"
#include "data/filter/filtertable.h"
#include "data/inimemo.h"
#include "data/replacefile.h"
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
#include "services/windowservices.h"
#include "platform/ui/hostservices.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

bool LoggedInWithoutPeopleRow = false;

bool OpenPeopleTable()
{
    TFilterTable* people = loginInformation.People;
    if (!people)
        return false;
    if (people->Active())
        return true;
    if (ChangePollTable)
        ChangePollTable->SetDatabaseName(DataDatabaseName);
    // An older database is brought up to date before People is opened for use; a database already
    // at the current level skips the whole block.
    if (StartupValues.DatabaseLevel < CurrentDatabaseLevel && SystemIniMemo) {
        people->SetDatabaseName(DataDatabaseName);
        // A result of 1 means the upgrade was not completed, so the program is asked to halt and
        // the table is reported as not open.
        if (CheckDatabaseUpgrade(people, SystemIniMemo) == 1) {
            WriteTrace(QStringLiteral("Open People"), QStringLiteral("Database upgrade not completed"));
            HaltUnlessTerminating();
            return false;
        }
        // People is closed here because its database name is set again below and the table is
        // opened afresh at the end.
        people->Close();
        // The level is read back after the upgrade, with the old one as default: if the entry is
        // missing, a level of 5 stays 5.
        StartupValues.DatabaseLevel = SystemIniMemo->ReadInteger(QStringLiteral("Settings"),
                                                                 QStringLiteral("DatabaseLevel"),
                                                                 StartupValues.DatabaseLevel);
        if (StartupValues.DatabaseLevel > 0) {
            // The upgrade changed the database's directories: the host opens them again.
            if (IProgramHost* host = HostServices())
                host->RecreateDatabases();
            people->SetDatabaseName(DataDatabaseName);
            if (ChangePollTable)
                ChangePollTable->SetDatabaseName(DataDatabaseName);
            // The old directories' sections no longer apply.
            try {
                SystemIniMemo->EraseSection(QStringLiteral("Log"));
                SystemIniMemo->EraseSection(QStringLiteral("Lookups"));
            } catch (const Exception& e) {
                // A failure to erase the old sections is traced and does not stop the table from
                // opening.
                TraceIgnored(QStringLiteral("Open People"), e);
            }
        }
    }
    // The hook has to be set before the open below, so that the services can prepare the dataset
    // first.
    if (TMyAppUtils* services = GetOwnerAppUtils(people))
        people->BeforeOpen = [services](TDataSet* d) { services->PrepareDataSet(d); };
    const bool open = OpenTableWithRepair(people);
    // The range needs an open table. It limits People to active users, which is why PeopleRowCount
    // opens a table of its own.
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

TFilterTable* SeekUserRow()
{
    TFilterTable* people = loginInformation.People;
    const QString id = loginInformation.LoginID;
    if (!people || id.isEmpty())
        return nullptr;
    try {
        if (!people->Active() && !OpenPeopleTable())
            return nullptr;
        // The first field holds the login name, compared without regard to case, so "ann" matches
        // "ANN".
        const auto onUser = [&] {
            return !people->IsEmpty() && people->FieldCount() > 0
                   && people->Fields(0)->AsString().compare(id, Qt::CaseInsensitive) == 0;
        };
        // A row being edited stays where it is: it is the user's or no row is.
        if (people->State() == dsEdit || people->State() == dsInsert)
            return onUser() ? people : nullptr;
        UseInactiveKeyIndex(people);
        // The key is the inactive flag followed by the login name. An active row may hold 0 or
        // null in the flag, so both are tried; a user marked inactive is not found.
        if (people->FindKey({0, id}) || people->FindKey({QVariant(), id}))
            return people;
    } catch (const Exception& e) {
        TraceIgnored(QStringLiteral("People"), e);
    }
    return nullptr;
}

QString AdminTabSettingsFile()
{
    return StartupValues.ServerDir.isEmpty() ? QString() : QDir(StartupValues.ServerDir).filePath(QStringLiteral("Admin.zvp"));
}

QString ReadAdminTabSettings()
{
    // A missing server directory, a missing file and an unreadable one all give an empty text,
    // without an error.
    QFile file(AdminTabSettingsFile());
    if (file.fileName().isEmpty() || !file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.readAll());
}

void WriteAdminTabSettings(const QString& Text)
{
    const QString name = AdminTabSettingsFile();
    if (name.isEmpty())
        throw Exception(QStringLiteral("There is no server directory for the tab settings."));
    // A failed write keeps the old tabs.
    ReplaceFileContents(name, Text.toUtf8());
}

void ReadSettingsList(QStringList& List, const QString& Section)
{
    // The list is cleared first, so that a caller without settings or without a row gets an empty
    // list and not its old contents.
    List.clear();
    if (!UserSettings || !SeekUserRow())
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
    if (!UserSettings || !Table)
        return;
    // Only into the user's own row: People may stand on anyone's.
    TFilterTable* people = SeekUserRow();
    if (!people)
        return;
    // The settings are loaded first so that saving keeps the other sections. Erasing this section
    // then drops the widths of columns that are no longer visible.
    UserSettings->Load();
    UserSettings->EraseSection(Section);
    for (int i = 0; i < Table->FieldCount(); ++i) {
        TField* field = Table->Fields(i);
        if (field->Visible())
            UserSettings->WriteInteger(Section, field->FieldName(), field->DisplayWidth());
    }
    // When the row is already being edited, the widths join that edit and posting is left to
    // whoever began it; otherwise the row is edited and posted here.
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
    // A negative Last means up to the last field. With 10 fields, First 2, Last -1 and Visible
    // true, fields 2 to 9 are shown and 0 and 1 hidden; Visible false reverses this.
    if (Last < 0)
        Last = Table->FieldCount() - 1;
    First = qMax(First, 0);
    Table->DisableControls();
    for (int i = 0; i < Table->FieldCount(); ++i) {
        TField* field = Table->Fields(i);
        // Fields with this tag bit keep the visibility they have, inside the range or outside it.
        if (field->Tag() & 0x8000)
            continue;
        switch (field->DataType()) {
        case ftString: case ftSmallint: case ftInteger: case ftWord: case ftBoolean: case ftFloat:
        case ftCurrency: case ftBCD: case ftDate: case ftTime: case ftDateTime: case ftAutoInc:
            field->SetVisible((i >= First && i <= Last) ? Visible : !Visible);
            break;
        default:
            // Other field types, such as memos and blobs, are hidden whatever the range and
            // Visible say.
            field->SetVisible(false);
        }
    }
    Table->EnableControls();
}
