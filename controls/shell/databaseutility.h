// Starting the database utility "VeskAdm" beside the program, on the program's server
// directory, at one of its pages.
#pragma once

#include <QString>

// The parameter text of a start of the utility:
//   /P "<server dir>" /F "<system INI>" /T <page> <extra>
// The blank before the extra text is written also when it is empty ("... /T 2 ").
QString DatabaseUtilityParameters(int Page, const QString& Extra);
// Starts "VeskAdm" from the program directory, detached, in the server directory, with
// the arguments of the parameter text (split as a command line; no shell). Whether it
// started is not checked. The program's host starts the utility with it.
void RunDatabaseUtility(int Page, const QString& Extra);
