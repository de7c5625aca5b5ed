// Fields of a query that reads every column of one table ("Select * from T ..."), made
// before the query opens so that calculated fields can be added beside them.
#pragma once

#include <QString>

class TDataSet;

// Creates one data field per column of the table TableName (session and database as
// given), in column order, on the closed dataset DataSet. Engine errors propagate.
void CreateTableFields(TDataSet& DataSet, const QString& SessionName, const QString& DatabaseName,
                       const QString& TableName);
