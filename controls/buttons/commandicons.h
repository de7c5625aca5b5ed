// The pictures of the program's commands: one table from each command to the name of its
// picture in a freedesktop icon theme, looked up through Qt's theme lookup. The user's own
// icon theme gives the picture where it has the name; the program's fallback theme, set at
// start-up, gives it everywhere else, so every desktop shows a picture for every command.
#pragma once

#include <QIcon>
#include <QPixmap>
#include <QString>
#include <QStringList>

// The icon theme the program's pictures fall back to, installed with the program's packages.
extern const char* const ProgramIconTheme;

// Makes the program's fallback theme the one the theme lookup turns to when the user's theme
// has no picture of a name (and the user's theme when the desktop names none). Both programs
// call it at start-up; the program's own icon becomes the window icon of every window.
void UseProgramIcons();

// The program's own icon (a picture drawn for it), as kept in the program's resources.
QIcon ProgramIcon();

// The icon name of a command ("new", "save", "first", ...; see the table), empty for a
// command the table does not know.
QString CommandIconName(const QString& Command);

// Every command of the table.
QStringList IconCommands();

// The command's picture from the icon theme; a null icon when the command is unknown or no
// theme has its picture.
QIcon CommandIcon(const QString& Command);

// The command's picture for a tool button, Size pixels square at the screen's scale, as a
// strip: the picture, then the theme's disabled picture of it (Count 2). An empty pixmap
// (Count 1) when there is no picture.
QPixmap CommandGlyphs(const QString& Command, int& Count, int Size = 16);
