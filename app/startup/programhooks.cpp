#include "app/startup/programhooks.h"

#include "admin/updatedbform.h"
#include "controls/data/zorvformpanel.h"
#include "controls/shell/ownerbusy.h"
#include "data/filter/filterlist.h"
#include "data/filter/filterquery.h"
#include "data/filter/filtertable.h"
#include "data/schema/schemanames.h"
#include "data/shell/appglobals.h"
#include "data/trace.h"
#include "platform/core/busyscope.h"
#include "platform/db/dbtrace.h"
#include "services/myapputils.h"

void InstallProgramHooks()
{
    // The dataset layer traces through the program's trace; query twins name their table.
    DbTraceHook = [](const QString& category, const QString& text) { WriteTrace(category, text); };
    InstallTableNameHook();
    InstallExtraFilterHook();

    // Saved views and filters written by older versions or under another dialect.
    SetDatabaseHook = [](TFilterTable* Table) { UseDataDatabase(Table); };
    IndexNameMapHook = [](TFilterTable* Table, QString& Name) { MapIndexName(Table->TableName(), Name); };
    SortNamesMapHook = MapLegacyFieldNames;
    FieldLinesMapHook = MapNameValueList;
    FieldNameMapHook = MapLegacyFieldName;
    FieldTypeHook = RegisteredFieldType;
    TZorvFormPanel::FieldNameHook = MapLegacyFieldName;

    // Long scans, builds and exports keep their window from input.
    BeginBusyHook = BeginOwnerBusy;

    // Work-request filters, variables and calculated columns; the database upgrade window.
    InstallWorkRequestHooks();
    InstallUpgradeWindow();
}
