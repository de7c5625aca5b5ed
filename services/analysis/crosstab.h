// TCrosstab: a two-dimensional summary of a list. One result row per distinct value of
// the row field, one result column per distinct value of the column field, and in each
// cell the count, sum, average, minimum or maximum of the summary field over the source
// records with that row and column value.
//
// The result is itself a filtered table over a temporary local table ("Xtb...") in the
// directory named by DatabaseName, so every list feature (grid, sorts, filters of the
// result, view files, printing, charts, CSV) works on a crosstab as on any list.
//
// Example: RowFieldName "_OWNER_", ColumnFieldName "_STATUS_", SummaryType xtCount over
// requests (ANN, Open), (ANN, Closed), (BOB, Open) gives the table
//     _OWNER_  C0__Closed_  C1__Open_  Totals_
//     ANN      1            1          2
//     BOB                   1          1
// whose column labels are "Closed" and "Open".
//
// A build reads the source once, in table order, testing the source's record filter on
// each record; on an SQL server it reads a query narrowed to the fields it needs, with the
// range and the filter in its WHERE clause.
#pragma once

#include "data/filter/filtertable.h"
#include "platform/core/exception.h"

#include <QHash>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

class TFilterQuery;
class TIniMemo;
class TZorvTableCache;

enum XTabSummaryType { xtCount = 0, xtSum = 1, xtAverage = 2, xtMin = 3, xtMax = 4 };

enum XTabOption : unsigned { MakeAllColumns = 1, RowTotals = 2, ColumnTotals = 4 };
using XTabOptions = unsigned;

// Raised by a build that would need more than 255 result columns.
class ETooManyColumns : public Exception
{
public:
    using Exception::Exception;
};

// Hands the engine the lookup table of a field of a table, or null.
using TFindLookupTableCache = std::function<TZorvTableCache*(const QString& TableName, const QString& FieldName)>;

// Expands the current source record into several entries (time records of a request):
// Entries[0] column values, Entries[1] row values, Entries[2] summary values, each of the
// same length. False leaves the record to the normal path.
using TGetRecordEntries = std::function<bool(void* UserData, TField* ColumnField, TField* RowField,
                                             TField* SummaryField, std::vector<QVariantList>& Entries)>;

// The text used in cell keys for a value of a field kind: blank values give "0" for
// integer and float kinds and "" otherwise; dates and date-times give their date in the
// short date format, durations "h:mm"; anything else its own text.
QString CrosstabValueText(const QVariant& Value, int Kind);
// CrosstabValueText of the field's value; for a string field that is neither blank nor
// "0" the field's display text.
QString CrosstabFieldText(TField* Field, int Kind);

// Deletes every file in the directory of Path whose name is Path's base name with any
// extension; failures are ignored file by file (traced).
void DeleteTableFiles(const QString& Path);

class TCrosstab : public TFilterTable
{
public:
    explicit TCrosstab(QObject* owner = nullptr);
    ~TCrosstab() override;
    QString ClassName() const override { return QStringLiteral("TCrosstab"); }

    // ------------------------------------------------------------ published

    // The list that is summarised; an internal one until another is assigned.
    TFilterTable* SourceDataSet() const { return m_source; }
    void SetSourceDataSet(TFilterTable* Source);
    QString RowFieldName;
    QString ColumnFieldName() const { return m_columnFieldName; }
    void SetColumnFieldName(const QString& Name);
    QString SummaryFieldName;
    XTabSummaryType SummaryType = xtCount;
    XTabOptions Options() const { return m_options; }
    void SetOptions(XTabOptions Value);
    QString TotalsColumn;
    QString TotalsRow() const { return m_totalsRow; }
    void SetTotalsRow(const QString& Value);
    QString BlankString = QStringLiteral("Blank");
    bool BlankAsZero = false;
    TFindLookupTableCache FindTableCache;
    TNotifyEvent onOptionsChange;
    // Called after the engine's own totals calculation.
    TDataSetNotifyEvent OnCalcFields;

    TGetRecordEntries GetRecordEntries;
    void* GetRecordEntriesData = nullptr;

    // ------------------------------------------------------------ state

    QStringList ColumnValues;
    QStringList ColumnNames;
    QString BlankColumnName;
    TFieldType CellType = ftInteger;
    int CellDecimals = 0;
    int ColumnWidth = 0;
    int MaxColumn = -1;
    int CountedRecords = 0;
    QString BuildError;
    bool NeedsBuild = false;

    // ------------------------------------------------------------ operations

    // Computes the crosstab. True on success; false with BuildError set when an
    // exception of the program's own kind ended it. Raises "Inactive source table"
    // (before changing anything) when the source is not open.
    bool Build();
    // The result view of a build never scans while the build fills the table: a scan
    // asked for then runs once when the table is complete.
    void ScanTable() override;

    // Writes [Crosstab], the source under "Crosstab_Source" and the result view. True when
    // all was written; on failure "Cannot Save Crosstab" is shown and the answer is false.
    bool SaveToIni(TIniMemo* Memo);
    bool LoadFromIni(TIniMemo* Memo, TDataSet* LayoutTable);
    void AssignCrosstab(TCrosstab* Other);
    bool CopySettings(TCrosstab* Other, bool WithSource);
    QString SummaryCaption();
    QString Description();
    void SetTitleSuffix(const QString& Name);
    void LoadColumnNames();
    void ClearColumnNames();
    static void DropResultTable(TCrosstab* Crosstab);

    // Building blocks, public for the windows and tests.
    void AddColumnValue(const QString& Text);
    void AddToCell(const QString& ColumnText, const QString& RowText, double X);
    // Whether the value counts, and the value as a number.
    bool SummaryValue(const QVariant& Value, double& X) const;
    void PrepareCellType();
    QString ResultColumnName(const QString& Value);
    void AddTotalsColumn();
    void RegisterDurationFields();

private:
    struct Cell
    {
        int count = 0;
        double total = 0, minimum = 0, maximum = 0;
        bool hasData = false;
    };
    // The cells by their key (column ID in the high half, row ID in the low half): open
    // addressing, as the scan finds or adds a cell for every record it counts.
    class CellTable
    {
    public:
        struct Slot
        {
            quint64 key = Empty;
            Cell value;
        };
        static constexpr quint64 Empty = ~quint64(0);

        Cell& operator[](quint64 Key)
        {
            if (m_slots.empty())
                Rehash(64);
            size_t i = Home(Key);
            for (;;) {
                Slot& s = m_slots[i];
                if (s.key == Key)
                    return s.value;
                if (s.key == Empty)
                    break;
                i = (i + 1) & m_mask;
            }
            if ((m_count + 1) * 2 > m_slots.size()) {
                Rehash(m_slots.size() * 2);
                return (*this)[Key];
            }
            ++m_count;
            m_slots[i].key = Key;
            return m_slots[i].value;
        }
        bool contains(quint64 Key) const
        {
            if (m_slots.empty())
                return false;
            for (size_t i = Home(Key);; i = (i + 1) & m_mask) {
                if (m_slots[i].key == Key)
                    return true;
                if (m_slots[i].key == Empty)
                    return false;
            }
        }
        size_t size() const { return m_count; }
        void clear()
        {
            m_slots.clear();
            m_mask = 0;
            m_count = 0;
        }
        // Calls F(key, cell) for every cell, in no particular order.
        template <class F>
        void ForEach(F&& Fn) const
        {
            for (const Slot& s : m_slots)
                if (s.key != Empty)
                    Fn(s.key, s.value);
        }

    private:
        size_t Home(quint64 Key) const { return size_t((Key * 0x9E3779B97F4A7C15ull) >> 32) & m_mask; }
        void Rehash(size_t Size)
        {
            std::vector<Slot> old(Size);
            old.swap(m_slots);
            m_mask = Size - 1;
            for (const Slot& s : old)
                if (s.key != Empty) {
                    size_t i = Home(s.key);
                    while (m_slots[i].key != Empty)
                        i = (i + 1) & m_mask;
                    m_slots[i] = s;
                }
        }

        std::vector<Slot> m_slots;
        size_t m_mask = 0;
        size_t m_count = 0;
    };

    void CalcTotals(TDataSet* DataSet);
    void InstallCalcTotals();
    double CellValue(const Cell& C) const;
    int ColumnKindValueCompare(const QString& A, const QString& B) const;
    int FindColumnID(const QString& Text);
    int FindRowID(const QString& Text);
    void EnsureColumn(const QString& Value);
    void FreeCells();
    void ScanSource(TDataSet* Read, TField* SummaryField, TField* ColumnField, TField* RowField);
    struct ReaderPlan;
    bool PrepareReader();
    void ScanByReader();
    void AddToCellIDs(int Column, int Row, double X);
    TFilterQuery* OpenSourceQuery();
    bool CanReadByQuery();
    TFilterQuery* OpenLocalQuery();
    void CreateResultTable(TField* SourceRow, int RowType);
    void FillResultTable(int RowKind);
    void FinishResultFields(TField* SourceRow);
    QString NewTempTableName();

    TFilterTable* m_source = nullptr;
    std::unique_ptr<TFilterTable> m_ownSource;
    std::unique_ptr<TFilterQuery> m_readQuery;
    std::unique_ptr<ReaderPlan> m_plan;   // the source read straight from the engine
    QString m_columnFieldName;
    XTabOptions m_options = MakeAllColumns;
    QString m_totalsRow;

    int m_columnKind = 0;
    int m_rowKind = 0;
    int m_summaryKind = 0;
    TFieldType m_rowResultType = ftString;
    TField* m_summaryField = nullptr;

    // Column IDs are stable while ColumnValues keeps typed order: m_columnOfPosition maps
    // a position in ColumnValues to its ID.
    std::vector<int> m_columnOfPosition;
    QStringList m_columnTexts;             // by ID
    QHash<QString, int> m_columnExact;     // text as seen -> ID
    QStringList m_rowTexts;                // by ID, the first text seen
    QHash<QString, int> m_rowExact;        // text as seen -> ID
    QHash<QString, int> m_rowFolded;       // case-folded text -> ID
    CellTable m_cells;

    bool m_building = false;
    bool m_scanPending = false;
};
