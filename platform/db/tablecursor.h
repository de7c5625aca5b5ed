// The cursor of a TTable and the SQL it is built of: the current order, the restriction
// (range and master values) and a window of rows fetched by keyset on the order columns.
// Private to platform/db.
#pragma once

#include "platform/db/compactrows.h"
#include "platform/db/dbdriver.h"
#include "platform/db/dbimpl.h"
#include "platform/db/table.h"

#include <QSqlQuery>

namespace tablecursor {

struct OrderCol
{
    int Col = 0;
    bool Desc = false;
    bool NoCase = false;
};

struct WRow
{
    TRecordValues Values;
    QVariant Rowid;
    // A compact row: its rows' store and its place there (Values and Rowid unused).
    std::shared_ptr<const CompactRows> Store;
    int Index = -1;
    bool Compact() const { return Index >= 0; }
};

// The rows of a fetch, and the cursor's window. Compact rows have no entry each: they are
// the rows of Store, in the order of the statements (read backwards: from the last). Other
// rows, and compact ones once something needs a row itself, are entries of Rows.
struct Window
{
    std::vector<WRow> Rows;
    std::shared_ptr<CompactRows> Store;   // set while the rows are only in the store
    bool Reversed = false;

    int size() const { return Store ? Store->Rows : int(Rows.size()); }
    bool empty() const { return size() == 0; }
    // The store's row of row i of a compact window.
    int StoreRow(int i) const { return Reversed ? Store->Rows - 1 - i : i; }
    // Row i as an entry (a compact one refers to its place in the store).
    WRow At(int i) const;
    // Row i as an entry of Rows, to change or expand (the compact rows get their entries).
    WRow& Entry(int i);
    void clear();
};

enum class Cmp { After, AtOrAfter, Before, AtOrBefore };

constexpr int FirstPageSize = 64;
constexpr int OpenPageSize = 8;   // the rows an open reads
constexpr int MaxPageSize = 2048;

} // namespace tablecursor

using namespace tablecursor;

// The table's cursor: the current order, the restriction (range and master values) and a
// window of rows fetched by keyset on the order columns. Rows hold values as stored; the
// dataset converts on access.
class TTable::Cursor
{
public:
    TTable* T = nullptr;
    TDatabase* Db = nullptr;
    TDatabase::Impl* Impl = nullptr;
    std::shared_ptr<TTableInfo> Info;
    QString LockTable;
    char OpenLock = 0;

    QList<OrderCol> Order;      // index columns then unique tie-breakers
    int IndexCols = 0;          // leading columns of Order that are the index key
    bool Indexed = false;       // an index of the table leads with the index columns
    bool UseRowid = false;
    QList<int> UniqueCols;      // primary key columns (when not UseRowid)
    bool Pageable = true;
    QString SelectList;

    bool RangeOn = false;
    QVariantList RangeStart, RangeEnd;   // canonical values
    bool StartExclusive = false, EndExclusive = false;
    bool MasterOn = false;
    QVariantList MasterValues;

    Window Win;
    std::vector<WRow> SpareWin;   // the entries of a window before, emptied, for their room
    // The compact stores of the last two fetches of some columns: a walk fills the older
    // one again once no row of it is held (SpareCols: the columns of the last fetch).
    std::shared_ptr<CompactRows> CurrentStore, SpareStore;
    QList<int> SpareCols;
    int Pos = -1;
    bool WinAtStart = false, WinAtEnd = false;
    int PageSize = FirstPageSize;
    // The change stamp taken before the window was read, when an open, a refresh or the
    // re-read of a stamped window for missing columns read it outside a transaction; empty
    // otherwise. A refresh that finds the stamp unchanged keeps
    // the window: nothing was written since, so a read would give the same rows.
    QString WinStamp;
    bool StampFirst = false;   // the open's first read takes a stamp
    int CachedCount = -1;
    QString CountStamp;
    QString LockedKey;

    // --- SQL pieces

    QString ColName(int c) const;
    QString ColExpr(int c, bool noCase) const;
    // The parameter marker for a value of column c (binary values: the driver's marker).
    QString Placeholder(int c) const;
    QVariant Store(int c, const QVariant& canonical) const;

    void BuildOrder();

    int OrderCount() const { return Order.size() + (UseRowid ? 1 : 0); }
    QString OrderColExpr(int j) const;
    bool OrderDesc(int j) const;
    bool OrderNullable(int j) const;

    QString OrderBy(bool reverse) const;

    // One column's comparison with a value, in the column's order direction; NULL is the
    // smallest value.
    QString ColCmp(int j, const QVariant& v, bool after, QVariantList& binds) const;
    QString ColEq(int j, const QVariant& v, QVariantList& binds) const;

    // The condition "row's first n order columns compare cmp to key" (key in stored form).
    QString TupleCond(const QVariantList& key, Cmp cmp, QVariantList& binds) const;

    // The rows TupleCond picks, as parts in the order a walk away from the key meets them:
    // the rows equal to the key (when inclusive), then for each key column from the last
    // to the first, the rows equal to the key in the columns before it and beyond the key
    // in it (then those where it is NULL, when NULL lies beyond). Each part is one range of
    // an index on the order columns, where the one condition of TupleCond bounds only the
    // first column: a window around a row of a long run of equal first values (the active
    // rows of an inactive-flag index) is read without walking the run.
    struct KeyPart
    {
        QString Cond;
        QVariantList Binds;
    };
    std::vector<KeyPart> KeyParts(const QVariantList& key, Cmp cmp) const;
    // True when rows beyond a key are read part by part (see KeyParts).
    bool ReadsKeyParts(const QVariantList& key) const;

    QVariantList StoredPrefix(const QVariantList& canonical) const;

    // The restriction of range and master values.
    QString BaseWhere(QVariantList& binds) const;

    // A column of a row as stored (null when the row lacks it).
    static QVariant Stored(const WRow& r, int c);
    static QVariant RowidOf(const WRow& r);
    // A compact row turned into the partial row form.
    void Expand(WRow& r) const;
    // Hands a row to the dataset: a compact row stays in the window, read from there.
    void Hand(const WRow& r, TRecordValues& out) const;
    void HandCurrent(TRecordValues& out) const;

    QVariantList RowKey(const WRow& r) const;

    // The driver's change stamp now; empty inside a transaction (a write of this connection
    // may still be undone) or when the driver has none.
    QString TakeStamp() const;

    // --- fetching

    void ReadRow(QSqlQuery& q, WRow& r) const;

    // The columns to fetch for windows and seeks: once fields have been read, only the
    // columns read so far plus the order and unique-key columns (a walk that reads three
    // fields of a wide table fetches three columns); every column before that, or when
    // most of them are read anyway, or when a row cannot be read again by a key (the
    // missing columns of a partial row could not be fetched later). Empty: all columns.
    QList<int> Projection() const;

    QString SelectFor(const QList<int>& cols) const;

    // The marker of the columns a partial row holds (shared by the rows of one fetch).
    QByteArray PresentMarker(const QList<int>& cols) const;

    void ReadRow(QSqlQuery& q, WRow& r, const QList<int>& cols) const;

    // A row from the engine's row reader, values as the Qt driver gives them.
    void ReadRow(const TRowReader& reader, WRow& r, const QList<int>& cols, const QVariant& present) const;

    // Rows in order (reverse: backwards) starting after/at the key; at most limit rows.
    Window Fetch(const QVariantList* key, Cmp cmp, bool reverse, int limit, int offset = 0);
    // The rows of one statement appended to rows, until rows holds limit (0: all); compact
    // rows go to the store of the fetch, made by the first statement that fills one.
    void ReadRows(const QString& sql, const QVariantList& binds, const QList<int>& cols, int limit, int offset,
                  Window& rows);

    // Gives rows that are to get entries the room of a window before.
    void TakeRoom(Window& rows, int limit);

    bool SetWindow(Window&& rows, int pos, bool atStart, bool atEnd, TRecordValues& out);

    bool HasCurrent() const { return Pos >= 0 && Pos < int(Win.size()); }
    // The current row, in the ordinary form (a compact one is expanded in place).
    const WRow& Current();
    // The current row as it is (compact or not).
    WRow Peek() const { return Win.At(Pos); }

    // The first rows (limit: how many, 0 for a window's worth).
    bool First(TRecordValues& out, int limit = 0);
    bool Last(TRecordValues& out);
    bool Next(TRecordValues& out);
    bool Prior(TRecordValues& out);

    // The row with the given unique key, as stored; false when gone. With LockRow the row is
    // read with the driver's row lock (RowLockingSelect), which must have one.
    bool FetchByUnique(const QVariantList& unique, WRow& row, bool LockRow = false);
    // The same with LockRow, in a savepoint of its own (Writes as TWriteSavepoint takes it),
    // so that a refusal leaves the transaction as it was. A refusal (DBIERR_LOCKED) names
    // the table and, where the server tells, the user of the desktop that holds the row, as
    // a local record lock does.
    bool FetchLocked(const QVariantList& unique, WRow& row, bool Writes = true);

    // The first row the statement gives, read into row with the given columns.
    bool FetchFirst(const QString& sql, const QVariantList& binds, const QList<int>& cols, WRow& row);

    // Conditions that pick the one row with this unique key (a null key column is
    // matched with IS NULL), appended to conds with their values to binds.
    void AppendUniqueConditions(const QVariantList& unique, QStringList& conds, QVariantList& binds) const;

    QVariantList UniqueKey(const WRow& r) const;

    // Canonical row values (edit buffer) to the unique key in stored form.
    QVariantList UniqueKeyOfValues(const TRecordValues& values, const QVariant& rowid) const;

    static QByteArray EncodeKey(const QVariantList& key);
    static QVariantList DecodeKey(const QByteArray& bytes);
    static QString KeyText(const QVariantList& key);

    // Puts the window on one row (neighbours fetched on demand).
    void SetSingle(const WRow& row, TRecordValues& out);

    // After the current row vanished or a seek: the first row at or after key, else the last
    // row before it.
    bool SettleAt(const QVariantList& key, TRecordValues& out);

    TLockArea* Locks() const
    {
        return Impl->Locks.get();   // local databases only
    }
};

