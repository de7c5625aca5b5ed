// Moving linked attachments to a new folder: the links (LogAtt rows of type 0 that hold a
// file's full path) under a current folder are counted, and each one whose file exists
// under the new folder is rewritten to point there.
//
//   current  /srv/share/att/        link /srv/share/att/Team A/Plan.ODT
//   new      /mnt/files/attach/     -> /mnt/files/attach/Team A/Plan.ODT   (when it exists)
//
// File names are case-sensitive here: the current folder must match the start of a stored
// path exactly, and the rest of the path keeps its own letter case. The statistics start
// from zero on each Find Links and each Change Links.
#pragma once

#include <QString>
#include <functional>

class TTable;

class TAttachPathChanger
{
public:
    // The attachment table LogAtt of the database DatabaseName (name or directory).
    explicit TAttachPathChanger(const QString& DatabaseName);
    ~TAttachPathChanger();

    int FoundCount = 0;
    int ChangedCount = 0;
    int SkippedCount = 0;
    // Called after each counted row (the window shows the numbers).
    std::function<void()> OnCountsChanged;
    // Whether a directory is a shared one; the program's rule (a path on a network file
    // system) unless replaced.
    std::function<bool(const QString& Path)> IsSharedDirectory;

    // The text trimmed and ending in a separator.
    static QString NormalizePath(const QString& Path);
    // True when the trimmed Path begins with CurrentPath (normalized), letter case kept.
    static bool IsUnderPath(const QString& Path, const QString& CurrentPath);

    // Counts the links under CurrentPath. False when the table cannot be opened
    // ("Cannot Open AttachTable" is shown).
    bool FindLinks(const QString& CurrentPath);
    // Checks the new folder: an existing directory ("Cannot Find Directory") on a shared
    // file system ("Invalid Directory"). Messages are shown; false when refused.
    bool ValidateNewPath(const QString& NewPath);
    // Rewrites every link under CurrentPath whose file exists under NewPath; the others
    // count as skipped. False when the new folder is refused or the table cannot be
    // opened; nothing is changed then.
    bool ChangeLinks(const QString& CurrentPath, const QString& NewPath);

private:
    bool OpenAttachTable();
    void ShowCounts();
    TTable* m_table;
};
