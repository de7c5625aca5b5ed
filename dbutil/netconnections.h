// The other users of the program's databases, as the utility counts them before a job
// that needs the databases to itself (compact, repair) and on its Shutdown page.
#pragma once

#include <QString>
#include <QStringList>

struct TUtilityPaths;

// One name per user, sorted, upper case; this program's own session never counts,
// whatever its user (the same user's Vesk does). A copy that has logged in is named by
// its Vesk user, as the lock messages name it; one still at its login by its network
// user. Local databases: the holders of the Log table's locks. SQL server (which keeps no
// lock list): the running copies of Vesk registered in the network control directory.
// Raises the engine's error when the list cannot be read.
QStringList OtherDatabaseUsers(const TUtilityPaths& Paths);

// "No network connections", "1 network connection: A" or "N network connections: A,B,...",
// at most five names and then "...", ending in a carriage return.
QString NetworkConnectionsText(const QStringList& Users);
