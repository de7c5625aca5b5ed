// Documents and shortcuts on the desktop: opening a document with the program the desktop
// associates with it, unique temporary files, icons by file type, and shortcut files
// (freedesktop ".desktop" link files).
#pragma once

#include <QIcon>
#include <QKeySequence>
#include <QObject>
#include <QString>
#include <functional>

class QWidget;

// Creates a new, empty file with a unique name in Directory whose name starts with
// Prefix, and returns its full name; the file stays. Raises Exception when the file
// cannot be created.
QString CreateTempFileIn(const QString& Directory, const QString& Prefix);

// The desktop's icon for the file's type (the file need not exist); for a ".desktop"
// shortcut the icon of its program file.
QIcon GetFileIconHandle(const QString& FileName);

// True when opening the file could start a program: an executable file, a script, a
// shared library, a shortcut, or a type the desktop would run (by its content type).
bool IsProgramFile(const QString& FileName);

// What OpenDocument hands a file to: the desktop's opener (QDesktopServices, which asks
// xdg-open or the portal). Returns false when no program could be found for it. Tests
// replace it to see what would be opened.
extern std::function<bool(const QString& FileName, const QString& Verb)> DesktopOpenHook;

// Opens the file with the program the desktop associates with it. The file itself is
// never run: a program file (IsProgramFile) is handed to the opener only after the user
// says Yes to "Open Program File", else nothing happens and the result is false.
//  - A missing file: "Document Not Found" ("The document is not found:" + two line
//    breaks + the name), false.
//  - The opener finds no program: "Cannot Open Attachment" ("There is no associated
//    application for the file:" + two line breaks + the name without folder), false.
// Verb is passed to the opener (the desktop knows only the default action, "open").
bool OpenDocument(QWidget* Form, const QString& FileName, const QString& Verb);

enum TShellLinkWindowState { swsNormal, swsMinimized, swsMaximized };

// A shortcut file: a freedesktop ".desktop" entry of type Application. Exec holds the
// program file and the arguments (quoted as the entry format requires), Path the working
// directory, Comment the description, Icon the icon file; the hot key, icon index and
// window state live in keys of our own (X-Vesk-HotKey, X-Vesk-IconIndex,
// X-Vesk-ShowCommand with 1 normal, 3 maximised, 6 minimised).
class TShellLink : public QObject
{
public:
    explicit TShellLink(QObject* Owner = nullptr) : QObject(Owner) {}

    QString LinkFile;
    QString ProgramFile;
    QString Arguments;
    QString WorkingDirectory;
    QString Description;
    QString IconFile;
    unsigned IconIndex = 0;
    QKeySequence HotKey;
    TShellLinkWindowState WindowState = swsNormal;

    // Reads LinkFile; strings are cut at 255 characters; a show command other than 1, 3
    // or 6 leaves WindowState. Raises Exception when the file cannot be read.
    void Read();
    // Writes LinkFile (the working directory is the program file's folder when empty; the
    // icon only with an icon file). Raises Exception when it cannot be written.
    void Write();
};
