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
class TFilterTable;
class TTable;

// True when People is open (at once when it already is); false without a People table
// object or when its open failed and was handled. At a database level below the current
// one the upgrade runs first; when it does not complete the program stops.
bool OpenPeopleTable();
// The number of rows of the whole People table, active or not (0 when it has none or no
// People table object exists).
int PeopleRowCount();

// The logged-in user's People row, sought among the active rows with People positioned
// on it; null when the user has none (the built-in ADMIN of an empty People table) or
// People stands in an edit of another row. The settings memo reads and writes the row
// People stands on, so every writer of the user's settings seeks it first.
TFilterTable* SeekUserRow();
// Logged in as the built-in ADMIN of an empty People table: no People row is his, so
// nothing of his goes into a row (set by the login, cleared by every other login).
extern bool LoggedInWithoutPeopleRow;
// The private tab settings of the built-in ADMIN without a People row: the tab-settings
// text a People row keeps in "_Profile_Info", kept in the file "Admin.zvp" of the server
// directory instead (empty when none were saved). Writing raises Exception on failure and
// keeps the old file.
QString AdminTabSettingsFile();
QString ReadAdminTabSettings();
void WriteAdminTabSettings(const QString& Text);

// List := the key names of Section of the user's settings memo (reloaded first); empty
// when the user has no People row.
void ReadSettingsList(QStringList& List, const QString& Section);
// Shows the fields of List in order, falling back to the shared default list; FirstField
// is shown first.
void ApplyColumnList(QStringList& List, TDataSet* DataSet, const QString& FirstField);
// Stores the visible fields of Table with their display widths as Section of the user's
// settings memo and posts the user's People row; nothing when the user has no row.
void SaveColumnWidths(TDataSet* Table, const QString& Section);
// Fields of the plain kinds whose tag lacks bit 15: Visible inside [max(First, 0), Last]
// (Last < 0: the last field), the opposite outside; fields of other kinds hidden.
void ShowFieldRange(TDataSet* Table, int First, int Last, bool Visible);
