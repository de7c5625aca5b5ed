// The compact and repair page's job: every table verified in the repair window (and rebuilt
// when its rows still read), then each database file compacted once, after the last of its
// tables, when all its tables verified sound. Refused while other users work with the
// database. It runs in the job frame (utilityjob.h).
#pragma once

#include "platform/db/table.h"

#include <QList>
#include <QString>

class TDatabase;
class TUtilityJobFrame;

class TCompactJob
{
public:
    explicit TCompactJob(TUtilityJobFrame& Frame);

    // Verifies the window's tables, and with Compact compacts their files; Verb is the
    // job's name in its texts ("Compact/Repair", "Repair"). True when completed.
    bool Run(const QString& Verb, bool Compact);
    // The last run was refused before it began (other users were connected).
    bool Refused() const { return m_refused; }

private:
    void PackOneTable(int Row, bool Compact);

    TUtilityJobFrame& m_frame;
    TTable m_source;
    bool m_refused = false;
    // Databases with a table that had errors in this run; they are not packed.
    QList<TDatabase*> m_unsound;
};
