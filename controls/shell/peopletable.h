// The user table of the main program and the user's own column lists.
//
// OpenPeopleTable opens loginInformation.People (running the database upgrade first when
// the database is older than the program), restricted to active users. The column lists
// are sections of the user's settings memo ("Log:DefaultColumns" for the main window,
// "List:DefaultColumns" for list windows): key names are field names in order, values
// display widths in characters.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>

class TDataSet;
class TTable;

// Recreates the program's database objects after an upgrade changed the database's
// directories (set by the start-up host).
extern std::function<void()> RecreateDatabasesHook;

// True when People is open (at once when it already is); false without a People table
// object or when its open failed and was handled. At a database level below the current
// one the upgrade runs first; when it does not complete the program stops.
bool OpenPeopleTable();
// The number of rows of the whole People table, active or not (0 when it has none or no
// People table object exists).
int PeopleRowCount();

// List := the key names of Section of the user's settings memo (reloaded first).
void ReadSettingsList(QStringList& List, const QString& Section);
// Shows the fields of List in order, falling back to the shared default list; FirstField
// is shown first.
void ApplyColumnList(QStringList& List, TDataSet* DataSet, const QString& FirstField);
// Stores the visible fields of Table with their display widths as Section of the user's
// settings memo and posts the user's People row.
void SaveColumnWidths(TDataSet* Table, const QString& Section);
// Fields of the plain kinds whose tag lacks bit 15: Visible inside [max(First, 0), Last]
// (Last < 0: the last field), the opposite outside; fields of other kinds hidden.
void ShowFieldRange(TDataSet* Table, int First, int Last, bool Visible);
