// Path rules by which the system writes directory names and records the server directory
// in the system INI file.
//
// Paths are "/" paths. Text that came from INI or view files written on other desktops
// may still use "\" separators; the routines below accept either and produce "/".
// A "UNC" text is one starting with two separators ("//server/share", "\\server\share"):
// such a text is kept as it stands.
// Letter case: Linux file names are case-sensitive, so no routine here changes the case
// of a path that will be opened. NormalizePathCase exists for display and comparison only.
#pragma once

#include <QString>
#include <functional>

class TIniMemo;

// Trims blanks; a non-empty path that does not end with a separator gets a "/".
void EnsureTrailingBackslash(QString& Path);
// Drops one final separator ("/" or "\"), if any.
QString RemoveTrailingBackslash(const QString& Path);
// True for a text that starts with two separators (a UNC name).
bool IsUNCPath(const QString& Path);
// The empty text stays empty; a UNC text comes back with "\" made "/"; any other path
// comes back absolute (relative to the current directory), "." and ".." resolved, "\"
// made "/", a final separator kept. Symbolic links are not resolved and nothing is
// required to exist.
QString ExpandPath(const QString& Path);
// A UNC text is returned as it stands; an absolute path is expanded; any other path is
// appended to BaseDir and expanded. The case of the result is never changed: it is a
// path the caller opens.
QString ResolvePath(const QString& BaseDir, const QString& Path);
// Display form of a path in one case style: the file-name part keeps its first character
// and is lower-cased after it; then the first character and every character after a
// separator become upper case and all others lower case, except the last character,
// which keeps the case of the first step ("C:\PROGRAM FILES\DATA\MAIN.EXE" gives
// "C:\Program files\Data\Main.exe"). For display and comparison only: never open the
// result.
QString NormalizePathCase(const QString& Path);
// True for a UNC text, or when the path (or, when it does not exist, its nearest existing
// parent directory) lies on a network file system (NFS, SMB/CIFS, AFS, Coda, Ceph, 9P).
bool IsNetworkPath(const QString& Path);
// The file system type (statfs's f_type) of an existing directory, for IsNetworkPath; false
// when it cannot be read. Unset: statfs. Tests answer with a network type here, not a mount.
extern std::function<bool(const QString& Directory, unsigned long& Type)> FileSystemTypeHook;
// Records the server directory: Path := ExpandPath(Path); then
//  - a network path is written to Ini [Section] Key when the stored value is empty or
//    differs from it;
//  - any other path, unless SkipTest: when the stored value names an existing directory
//    that is the same place as Path (a file created in Path is seen there), Path becomes
//    the stored value. Nothing is written; errors are ignored.
void StoreIniPath(QString& Path, TIniMemo& Ini, const QString& Section, bool SkipTest,
                  const QString& Key);
// The program's settings file "Vesk.ini" (its [Settings] ServerPath names the server
// directory): the one beside the program file when there is one (a tree installed by
// hand, as it always was), else the site's, "Vesk.ini" in SiteDir (the administrator's
// /etc/vesk on an installed system). The file returned need not exist.
QString ProgramSettingsFile(const QString& ProgramDir, const QString& SiteDir = QStringLiteral("/etc/vesk"));
