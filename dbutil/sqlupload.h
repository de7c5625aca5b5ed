// The SQL page's upload: every local table made again on the SQL server (its columns, its
// rows in batches, then its indexes), after which the system INI file records that the SQL
// database is loaded. Its lines show on the work line only, not in the run log. It runs in
// the job frame (utilityjob.h).
#pragma once

#include "platform/db/table.h"

#include <QString>

class TDatabase;
class TUtilityJobFrame;

class TSQLUploadJob
{
public:
    // Destination: the connected SQL server's database.
    TSQLUploadJob(TUtilityJobFrame& Frame, TDatabase* Destination);

    // Whether the upload may go on: a database loaded before (Loaded) is replaced only when
    // the user says so.
    bool ReplaceConfirmed(bool Loaded);
    // Uploads the window's tables; true when completed, and the SQL database is then
    // recorded as loaded (the system INI file and the program's SQLLoaded).
    bool Run();

    // Whether the upload puts a table's primary key into its CREATE TABLE (else it is
    // added after the rows): always on ORACLE; on MS-SQL for all but Log and LogChg.
    static bool UploadKeyInCreate(const QString& Table);

private:
    void MakeTextFunctions();
    void UploadTable(int Row);

    TUtilityJobFrame& m_frame;
    TDatabase* m_destination;
    TTable m_source;
};
