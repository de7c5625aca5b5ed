// TBatchMove: copies rows from one dataset into a table.
#pragma once

#include <QObject>
#include <QStringList>

class TDataSet;
class TTable;

enum TBatchMode { batAppend, batUpdate, batAppendUpdate, batDelete, batCopy };

// Copies the rows of Source, from its first record, into Destination.
//  batAppend       appends every source row;
//  batUpdate       updates destination rows whose key (Destination's current index, by
//                  default its primary key) matches; others are skipped;
//  batAppendUpdate updates matching rows and appends the rest;
//  batDelete       deletes destination rows whose key matches a source row;
//  batCopy         replaces the destination's rows with the source's (the destination
//                  table must exist; its structure is kept).
// Mappings: "dest=source" lines naming the fields to copy; empty copies fields of equal
// names. A row that violates a key is counted in KeyViolCount and skipped unless
// AbortOnKeyViol (then the EDBEngineError is raised); a value that cannot be stored is
// counted in ProblemCount and the row skipped unless AbortOnProblem. RecordCount > 0 moves
// at most that many rows. CommitCount > 0 commits every that many rows inside one
// transaction per chunk (faster on local databases).
class TBatchMove : public QObject
{
public:
    explicit TBatchMove(QObject* owner = nullptr);

    TDataSet* Source = nullptr;
    TTable* Destination = nullptr;
    TBatchMode Mode = batAppend;
    QStringList Mappings;
    bool AbortOnKeyViol = true;
    bool AbortOnProblem = true;
    // Kept for compatibility; texts are always moved unchanged.
    bool Transliterate = true;
    int RecordCount = 0;
    int CommitCount = 0;

    // Runs the move; the counts below are set afterwards. Source is opened when closed;
    // Destination is opened when closed and closed again at the end.
    void Execute();
    int MovedCount() const { return m_moved; }
    int KeyViolCount() const { return m_keyViol; }
    int ChangedCount() const { return m_changed; }

private:
    int m_moved = 0;
    int m_keyViol = 0;
    int m_problem = 0;
    int m_changed = 0;
};
