// The record deleter: a master table and child tables that share one key field; it counts
// the rows of one key value for the confirmation text and deletes them.
//
// A delete is all or nothing: the child rows and the master row go in one transaction on
// the database, and any error rolls it back before it propagates. A transaction the
// caller already holds is joined instead (the caller then commits or rolls back the whole).
// The key value always reaches the SQL as a bound parameter.
#pragma once

#include <QObject>
#include <QString>
#include <vector>

class TDatabase;

// Flags of a table of the deleter.
constexpr unsigned char rdfNoDelete = 1; // the deleter leaves its rows alone
constexpr unsigned char rdfCount = 2;    // its rows are counted for the confirmation

class TZorvRecordTableInfo : public QObject
{
public:
    explicit TZorvRecordTableInfo(QObject* Owner = nullptr) : QObject(Owner) {}
    QString TableName;
    QString Caption;
    unsigned char Flags = 0;
    // Rows of the key value at the last count; 0 for tables not counted.
    int Count = 0;
};

class TZorvRecordDeleter : public QObject
{
public:
    TZorvRecordDeleter(QObject* Owner, TDatabase* Database, const QString& KeyField);

    // The first table added is the master. The name is upper-cased on ORACLE.
    void AddTable(const QString& TableName, const QString& Caption, unsigned char Flags);
    int TableCount() const { return int(m_tables.size()); }
    TZorvRecordTableInfo* Table(int Index) const { return m_tables.at(size_t(Index)); }

    // Counts the rows of every counted table for the key; returns their total.
    int CountRecords(int KeyValue);
    // "Are you sure you want to delete: ..." with a line per child table that has rows.
    QString GetConfirmText(int KeyValue, const QString& Description);
    // Deletes the rows of every child table without rdfNoDelete, then the master row.
    void DeleteRecord(int KeyValue);

    TDatabase* Database() const { return m_database; }
    QString KeyField() const { return m_keyField; }

private:
    TDatabase* m_database;
    QString m_keyField;
    std::vector<TZorvRecordTableInfo*> m_tables;
};
