// The services a dataset works through. The filter layer knows the fields it reads, but
// the calculated fields of a request list, the extra filters and variables of its window,
// the set-up of a scan query as it opens and the index ranges of a list are the
// work-request services'. A window registers its services for the datasets it owns; a
// dataset finds them through its owner, and a dataset whose owner registered none gets
// the program's.
#pragma once

#include <QStringList>
#include <memory>

class QObject;
class TDataSet;
class TFilterItem;
class TFilterList;
class TFilterTable;
class TQuery;
class TZorvVariable;

class IDataSetServices
{
public:
    virtual ~IDataSetServices() = default;
    // The filter list merged into DataSet's own filters (the window's, or the program's),
    // null for none.
    virtual TFilterList* ExtraFilters(TDataSet* DataSet) = 0;
    // The variables the filter values and rule defaults of the datasets resolve
    // ("[Today]", "[User]"); null for none.
    virtual TZorvVariable* Variables() = 0;
    // The SQL condition of a filter item on a calculated field of DataSet; SQL is left
    // empty when it has none.
    virtual void CalcFieldSQL(TFilterItem* Item, TDataSet* DataSet, QString& SQL) = 0;
    // Adds to Columns the source fields of the calculated fields among them (Mode 0: a
    // scan or record query; 1: a browse query, with the fields its colours need).
    virtual void CalcColumns(TDataSet* DataSet, QStringList& Columns, int Mode) = 0;
    // A scan or browse query of TableName opens: its calculated fields are set up.
    virtual void QueryOpening(const QString& TableName, TQuery* Query) = 0;
    // Sets the index range of a table whose range is switched on; false when there is none
    // to set here (the range list stands as it is).
    virtual bool SetIndexRange(TFilterTable* Table) = 0;
};

// Registers the services of the datasets Owner owns; they go with Owner. Registering
// again replaces them.
void RegisterDataSetServices(QObject* Owner, std::unique_ptr<IDataSetServices> Services);
// The services of the datasets Owner owns: those registered for it, else the program's
// (null when neither).
IDataSetServices* OwnerDataSetServices(QObject* Owner);
// The services of a dataset: its owner's; a filtered table's query twin without an owner
// works through its table's.
IDataSetServices* DataSetServices(const TDataSet* DataSet);

// The program's services, for datasets whose owner registered none; null (the default):
// none, the filter layer works alone.
IDataSetServices* ProgramDataSetServices();
void SetProgramDataSetServices(IDataSetServices* Services);
