// Dataset services for a test (data/filter/datasetservices.h): each answer is a function,
// unset ones answer nothing. While the object lives it is the program's dataset services
// (for datasets whose owner registered none); the previous ones come back after.
#pragma once

#include "data/filter/datasetservices.h"

#include <QStringList>
#include <functional>

namespace vesktest {

class TestDataSetServices final : public IDataSetServices
{
public:
    TestDataSetServices() : m_previous(ProgramDataSetServices()) { SetProgramDataSetServices(this); }
    ~TestDataSetServices() override { SetProgramDataSetServices(m_previous); }
    TestDataSetServices(const TestDataSetServices&) = delete;
    TestDataSetServices& operator=(const TestDataSetServices&) = delete;

    std::function<TFilterList*(TDataSet* DataSet)> OnExtraFilters;
    std::function<TZorvVariable*()> OnVariables;
    std::function<void(TFilterItem* Item, TDataSet* DataSet, QString& SQL)> OnCalcFieldSQL;
    std::function<void(TDataSet* DataSet, QStringList& Columns, int Mode)> OnCalcColumns;
    std::function<void(const QString& TableName, TQuery* Query)> OnQueryOpening;
    std::function<void(TFilterTable* Table)> OnSetIndexRange;

    TFilterList* ExtraFilters(TDataSet* DataSet) override { return OnExtraFilters ? OnExtraFilters(DataSet) : nullptr; }
    TZorvVariable* Variables() override { return OnVariables ? OnVariables() : nullptr; }
    void CalcFieldSQL(TFilterItem* Item, TDataSet* DataSet, QString& SQL) override
    {
        if (OnCalcFieldSQL)
            OnCalcFieldSQL(Item, DataSet, SQL);
    }
    void CalcColumns(TDataSet* DataSet, QStringList& Columns, int Mode) override
    {
        if (OnCalcColumns)
            OnCalcColumns(DataSet, Columns, Mode);
    }
    void QueryOpening(const QString& TableName, TQuery* Query) override
    {
        if (OnQueryOpening)
            OnQueryOpening(TableName, Query);
    }
    bool SetIndexRange(TFilterTable* Table) override
    {
        if (!OnSetIndexRange)
            return false;
        OnSetIndexRange(Table);
        return true;
    }

private:
    IDataSetServices* m_previous;
};

} // namespace vesktest
