// The set-up of datasets by the table they read, for the windows' lists and editors that are
// not requests: every Yes/No field shows "Yes"/"No"; the Rules table shows its codes as
// words under its own labels with the label in force; People gets the user type and the tab
// profile; Company hides its contact links. The request table's own set-up is the
// calculated fields' (workcalcfields.h).
#pragma once

#include "platform/db/dbtypes.h"

#include <QString>

class TDataSet;
class TZorvPermission;

// The table a dataset reads: a table's own name, the filtered table's of a scan query,
// else the name the schema registry knows it by.
QString WorkDataSetTableName(TDataSet* DataSet);

// Every Yes/No field (smallint by the schema registry) shows "Yes"/"No", left aligned.
void SetupYesNoFields(TDataSet* DataSet);
// The Rules table: its value lists, labels and current label.
void SetupRulesDataSet(TDataSet* DataSet);
// The People table: its user type and tab profile fields, the inner columns hidden;
// CalcFields becomes its calculated-fields handler.
void SetupPeopleDataSet(TDataSet* DataSet, TDataSetNotifyEvent CalcFields);
// The user type (0 Admin, 1 inactive, 3 in no group, 4 a user) and tab profile of the
// current People row. The groups of Permission decide, without one the program's fixed
// groups.
void PeopleCalcFields(TDataSet* DataSet, const TZorvPermission* Permission);
// The Company table: the contact links Contact1_ to Contact4_ hidden.
void SetupCompanyDataSet(TDataSet* DataSet);
