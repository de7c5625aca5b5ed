// What a request's merged document reads beside the request itself: its notes,
// attachments, relations and time records, the sections of its tabs and the lookup lists
// of its fields, all through a services object of its own, so that a document can be made
// (and mailed) without a window.
#pragma once

#include <QObject>
#include <QString>

class TDataSet;
class TFilterQuery;
class TMyAppUtils;
class TPrintDetail;
class TQuery;
class TRules;
class TZorvTabDetail;

class TRequestPrintTables : public QObject
{
public:
    // Rules: the request table's rules (not owned; may be null).
    TRequestPrintTables(QObject* Owner, TRules* Rules);

    // The services object (calculated fields computed during scans too), made when it is
    // first needed.
    TMyAppUtils* Services();
    // The detail table a template names ("logcmt", "logatt", "logrel", "logtime"); null
    // for any other name. On SQL databases the notes and attachments are queries.
    TDataSet* RelatedTable(const QString& TableName);
    // Printer finds its detail tables, tab sections and lookup lists here.
    void Attach(TPrintDetail& Printer);

private:
    TRules* m_rules = nullptr;
    TMyAppUtils* m_services = nullptr;
    TFilterQuery* m_notesQuery = nullptr;
    TQuery* m_attachQuery = nullptr;
    TZorvTabDetail* m_tabs = nullptr;
};
