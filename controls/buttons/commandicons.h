// The pictures of the program's commands, looked up by their freedesktop icon names through
// Qt's theme lookup. The user's own icon theme gives the picture where it has the name; the
// program's fallback theme, set at start-up, gives it everywhere else, so every desktop
// shows a picture for every command.
#pragma once

#include <QIcon>
#include <QPixmap>
#include <QString>

// The icon theme the program's pictures fall back to, installed with the program's packages.
extern const char* const ProgramIconTheme;

// Makes the program's fallback theme the one the theme lookup turns to when the user's theme
// has no picture of a name (and the user's theme when the desktop names none). Both programs
// call it at start-up; the program's own icon becomes the window icon of every window (read
// from the resources when a window first needs its pixels).
void UseProgramIcons();

// The program's own icon (a picture drawn for it), as kept in the program's resources.
QIcon ProgramIcon();

// The picture of a freedesktop icon name from the icon theme; a null icon for an empty name
// or when no theme has the picture. (Which command shows which picture is a column of the
// command catalogue, controls/buttons/commandcatalog.h.)
QIcon ThemeIcon(const QString& IconName);

// The picture for a tool button, Size pixels square at the screen's scale, as a strip: the
// picture, then the theme's disabled picture of it (Count 2). An empty pixmap (Count 1) when
// there is no picture. A strip drawn once is kept in the user's cache folder and shown from
// there by later starts for as long as the theme's files stay as they were.
QPixmap ThemeGlyphs(const QString& IconName, int& Count, int Size = 16);
