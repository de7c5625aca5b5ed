/*
 * Supplies a print run with datasets, custom tab sections and lookup caches through callbacks.
 * Attach installs them; a request for a table then reaches RelatedTable, which builds the services
 * object on first use and picks a dataset by lower-cased name. On an SQL server, notes and
 * attachments come from two detail queries; otherwise attachments come from a read-only table made
 * here.
 */
#include "services/requestprinttables.h"

#include "data/filter/filterquery.h"
#include "data/schema/schemanames.h"
#include "data/schema/zorvtables.h"
#include "data/shell/shellservices.h"
#include "platform/db/query.h"
#include "platform/db/table.h"
#include "services/fieldchoices.h"
#include "services/myapputils.h"
#include "services/printdetail.h"
#include "services/tabdetail.h"

TRequestPrintTables::TRequestPrintTables(QObject* Owner, TRules* Rules) : QObject(Owner), m_rules(Rules)
{
    m_tabs = new TZorvTabDetail(this);
}

TMyAppUtils* TRequestPrintTables::Services()
{
    if (!m_services) {
        m_services = new TMyAppUtils(this, m_rules, ProgramPermission, QString());
        m_services->CalculateAll = true;
        if (IsSQL)
            TMyAppUtils::CreateDetailQueries(m_services, m_notesQuery, m_attachQuery);
    }
    return m_services;
}

TDataSet* TRequestPrintTables::RelatedTable(const QString& TableName)
{
    const QString name = TableName.toLower();
    // Must run before the branches: on SQL the first call is what fills m_attachQuery and
    // m_notesQuery.
    TMyAppUtils* services = Services();
    if (name == QLatin1String("logatt")) {
        if (IsSQL)
            return m_attachQuery;
        // The object name serves as the cache key: the first request creates and binds the table
        // as a child of this object, and later ones find it again.
        auto* attach = findChild<TTable*>(QStringLiteral("TabAttach"));
        if (!attach) {
            attach = new TTable(this);
            attach->setObjectName(QStringLiteral("TabAttach"));
            attach->SetDatabaseName(services->DatabaseName());
            attach->SetTableName(tnLogAtt);
            attach->SetReadOnly(true);
            services->BindDataSet(attach);
        }
        return attach;
    }
    if (IsSQL && name == QLatin1String("logcmt"))
        return m_notesQuery;
    return services->FindTableByName(name);
}

void TRequestPrintTables::Attach(TPrintDetail& Printer)
{
    // The callbacks capture a bare this, so this object must outlive their use by Printer.
    Printer.OnFindTable = [this](TPrintDetail*, const QString& Name) { return RelatedTable(Name); };
    Printer.OnCustomTabs = [this](TPrintDetail* Sender, TZorvFormDef* Layout, QString& Replace,
                                  const QStringList& Params, TZorvFormDetail* Block) {
        m_tabs->BuildTabSections(Sender, Layout, Replace, Params, Block);
    };
    Printer.OnFindTableCache = [this](TPrintDetail*, const QString& Table, const QString& Field) {
        return WorkFieldLookupCache(m_rules, Table, Field);
    };
}
