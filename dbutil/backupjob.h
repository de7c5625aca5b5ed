// The backup page's job: every database file copied with the engine's online backup into
// the backup directory (once per file, all its tables in one image), the field definitions
// of every table in "VeskDB.def" beside them. It runs in the job frame (utilityjob.h).
#pragma once

#include "platform/core/datetime.h"
#include "platform/db/table.h"

#include <QHash>
#include <QString>
#include <memory>

class TIniMemo;
class TUtilityJobFrame;

class TBackupJob
{
public:
    explicit TBackupJob(TUtilityJobFrame& Frame);
    ~TBackupJob();

    // Backs the window's tables up into BackupDir (ending in "/"); true when completed.
    bool Run(const QString& BackupDir);

    // Directory less a day suffix: a last segment of "Day" and one more character (a
    // final "/" allowed) is dropped; any other directory is returned as it is.
    static QString StripDaySuffix(const QString& Directory);
    // The day suffix of When: "/Day" and its day of the week, 1 Sunday to 7 Saturday.
    static QString DaySuffix(TDateTime When);
    // The backup directory of a day: Directory less its day suffix and trailing "/", with
    // When's day suffix when Daily; an empty directory stays empty.
    static QString DailyDirectory(const QString& Directory, bool Daily, TDateTime When);
    // The destination directory of a table under BackupDir (ending in "/"): "Database",
    // or on the two-directory layout (level 0) "Lookups" or "Log".
    static QString TableDirectory(const QString& BackupDir, int DatabaseLevel, bool Lookups);
    // Pages the backup copies per step (between steps events are pumped and Cancel seen).
    static int BackupStepPages;

private:
    void BackupTable(int Row, const QString& BackupDir);

    TUtilityJobFrame& m_frame;
    TTable m_source;
    // The database files copied in this run, by destination (error text when the copy
    // failed), and the field-definition file.
    QHash<QString, QString> m_copied;
    std::unique_ptr<TIniMemo> m_fieldDefs;
};
