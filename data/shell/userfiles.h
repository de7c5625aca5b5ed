// The files a user picks on this system, and the private copies of documents the program
// hands to the desktop to open.
#pragma once

#include <QFile>
#include <QString>

#include <memory>

// A file name the user picked or typed: made absolute (relative to the current directory),
// "." and ".." resolved. A "\" is part of a name on this system and stays as it is (unlike
// the paths read from settings and view files, where it may be a separator).
QString ExpandFileName(const QString& Path);
// The file name part of a path a user picked or a row holds: after the last "/", else (a
// name written elsewhere with "\" as its separator) after the last "\".
QString SourceFileName(const QString& Path);
// A name for a user's private copy of a document, made from the document's own name: every
// "/" and "\" (a separator on one system or another) and every control character becomes
// "_". Empty when no safe name is left: an empty name, "." or "..", or one longer than a
// file name may be here. "budget\2026.txt" gives "budget_2026.txt".
QString SafeCopyName(const QString& Name);
// Creates Name in Folder, a folder of the user's own that no one else may enter, for a
// copy the user opens from there, and hands it back open for writing. The folder is opened
// without following a symbolic link and must be the user's with no rights for others; the
// file is created exclusively (mode 0600) without following a link: an earlier copy or a
// link under the name is removed itself (never what a link names) and the file made anew.
// Raises naming the file when it cannot be made.
std::unique_ptr<QFile> CreatePrivateFile(const QString& Folder, const QString& Name);
