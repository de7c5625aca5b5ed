// Field and index definitions: the structure of a table as the engine reports it, or as a
// caller describes it before creating a table.
#pragma once

#include "platform/db/dbtypes.h"

#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

class TDataSet;

// One column of a dataset: name, type, size (characters for strings, 0 otherwise),
// required flag, position (FieldNo, from 1) and precision (digits of BCD values).
class TFieldDef
{
public:
    TFieldDef() = default;
    TFieldDef(const QString& name, TFieldType type, int size = 0, bool required = false)
        : Name(name), DataType(type), Size(size), Required(required) {}

    QString Name;
    TFieldType DataType = ftUnknown;
    int Size = 0;
    bool Required = false;
    int FieldNo = 0;
    int Precision = 0;
    // True for a column the engine fills itself (auto-increment) or reports as read-only.
    bool ReadOnly = false;
};

// The field definitions of a dataset, in column order. Names compare ignoring case.
// Owned by the dataset; a table opened with no definitions reads them from the engine.
class TFieldDefs
{
public:
    explicit TFieldDefs(TDataSet* dataSet = nullptr) : m_dataSet(dataSet) {}
    TFieldDefs(const TFieldDefs& other);
    TFieldDefs& operator=(const TFieldDefs& other);

    int Count() const { return int(m_items.size()); }
    TFieldDef* Items(int index) const { return m_items.at(size_t(index)).get(); }
    TFieldDef* operator[](int index) const { return Items(index); }
    // Appends a definition and returns it; its FieldNo is its position from 1.
    TFieldDef* Add(const QString& name, TFieldType type, int size = 0, bool required = false);
    TFieldDef* AddFieldDef();
    // Index of the definition of that name (ignoring case), -1 when absent.
    int IndexOf(const QString& name) const;
    // The definition of that name, nullptr when absent.
    TFieldDef* Find(const QString& name) const;
    void Delete(int index);
    void Clear();
    // Copies all definitions of another list.
    void Assign(const TFieldDefs& other);
    // Re-reads the definitions of the owning dataset from the engine (table structure or
    // query result). Nothing happens without an owning dataset.
    void Update();
    TDataSet* DataSet() const { return m_dataSet; }

private:
    friend class TDataSet;
    TDataSet* m_dataSet = nullptr;
    std::vector<std::unique_ptr<TFieldDef>> m_items;
};

// One index: name, its fields joined by ";", options (TIndexOption bits), and optionally
// the fields that sort descending / ignore case when not all do.
class TIndexDef
{
public:
    TIndexDef() = default;
    TIndexDef(const QString& name, const QString& fields, TIndexOptions options)
        : Name(name), Fields(fields), Options(options) {}

    QString Name;
    QString Fields;
    TIndexOptions Options = 0;
    QString DescFields;
    QString CaseInsFields;
    QString Expression;
    // The field names of Fields, split at ";" and trimmed.
    QStringList FieldList() const;
};

// The index definitions of a table. The primary index (if any) is reported first by the
// engine; names compare ignoring case.
class TIndexDefs
{
public:
    explicit TIndexDefs(TDataSet* dataSet = nullptr) : m_dataSet(dataSet) {}
    TIndexDefs(const TIndexDefs& other);
    TIndexDefs& operator=(const TIndexDefs& other);

    int Count() const { return int(m_items.size()); }
    TIndexDef* Items(int index) const { return m_items.at(size_t(index)).get(); }
    TIndexDef* operator[](int index) const { return Items(index); }
    TIndexDef* Add(const QString& name, const QString& fields, TIndexOptions options);
    TIndexDef* AddIndexDef();
    int IndexOf(const QString& name) const;
    TIndexDef* Find(const QString& name) const;
    // The first index whose fields begin with the given ";"-list (all of them when
    // caseInsensitive is ignored); nullptr when none. Used to pick an index for
    // IndexFieldNames.
    TIndexDef* GetIndexForFields(const QString& fields, bool caseInsensitive) const;
    // The index marked primary, nullptr when none.
    TIndexDef* Primary() const;
    void Delete(int index);
    void Clear();
    void Assign(const TIndexDefs& other);
    // Re-reads the definitions of the owning table from the engine; nothing happens
    // without an owning table or when it does not exist.
    void Update();

private:
    TDataSet* m_dataSet = nullptr;
    std::vector<std::unique_ptr<TIndexDef>> m_items;
};
