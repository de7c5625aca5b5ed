// The SQLite driver's row reader: a statement of its own on the connection the Qt driver
// opened, stepped with the C API, so a scan pays for the engine's work and little else.
#include "platform/db/sqlite/sqlitedriver.h"

#include "platform/db/dbtrace.h"
#include "platform/db/rowreader.h"
#include "platform/db/tablecursor.h"

#include <QDir>
#include <QFileInfo>

#include <QSqlDriver>
#include <QSqlError>
#include <algorithm>

#include <sqlite3.h>

namespace {

class TSqliteRowReader final : public TRowReader
{
public:
    TSqliteRowReader(TSqliteDriver& driver, sqlite3* db, sqlite3_stmt* stmt, QByteArray sql, const QString& context)
        : m_driver(driver), m_db(db), m_stmt(stmt), m_sql(std::move(sql)), m_context(context)
    {
        m_columns = sqlite3_column_count(stmt);
        // Values of a column may be read through its value object only where no other
        // thread can hold the connection (no connection mutex).
        m_plainValues = sqlite3_db_mutex(db) == nullptr;
    }
    ~TSqliteRowReader() override { m_driver.ReturnStatement(m_sql, m_stmt, !m_failed); }

    bool Next(TRawValue* values) override
    {
        if (!Step())
            return false;
        if (values)
            ReadColumns(values, 0, m_columns);
        return true;
    }

    bool NextLeading(TRawValue* values, int count) override
    {
        if (!Step())
            return false;
        ReadColumns(values, 0, std::min(count, m_columns));
        return true;
    }

    void ReadRest(TRawValue* values, int from) const override { ReadColumns(values, from, m_columns); }

    // The engine's values straight into the rows' slots.
    bool NextInto(tablecursor::CompactRows& rows) override
    {
        if (!m_plainValues)
            return TRowReader::NextInto(rows);
        if (!Step())
            return false;
        const int width = std::min(rows.Width, m_columns);
        tablecursor::CompactRows::Slot* slot = rows.NewRow();
        for (int k = 0; k < width; ++k, ++slot) {
            sqlite3_value* v = sqlite3_column_value(m_stmt, k);
            switch (sqlite3_value_type(v)) {
            case SQLITE_INTEGER:
                slot->Storage = TRawValue::Integer;
                slot->Int = sqlite3_value_int64(v);
                break;
            case SQLITE_FLOAT:
                slot->Storage = TRawValue::Float;
                slot->Real = sqlite3_value_double(v);
                break;
            case SQLITE_TEXT: {
                const char* text = reinterpret_cast<const char*>(sqlite3_value_text(v));
                rows.PutText(*slot, text, sqlite3_value_bytes(v), *this, k);
                break;
            }
            case SQLITE_BLOB: {
                const char* data = static_cast<const char*>(sqlite3_value_blob(v));
                const int length = sqlite3_value_bytes(v);
                slot->Storage = TRawValue::Blob;
                slot->Offset = rows.Bytes.size();
                slot->Length = length;
                rows.Bytes.insert(rows.Bytes.end(), data, data + length);
                break;
            }
            default:
                break;
            }
        }
        return true;
    }

    // As the Qt driver reads a column: 64-bit integers, doubles, texts through the
    // engine's UTF-16 conversion, bytes for blobs, and a null text for NULL.
    QVariant Value(int column) const override
    {
        switch (sqlite3_column_type(m_stmt, column)) {
        case SQLITE_INTEGER:
            return QVariant(qint64(sqlite3_column_int64(m_stmt, column)));
        case SQLITE_FLOAT:
            return QVariant(sqlite3_column_double(m_stmt, column));
        case SQLITE_BLOB:
            return QVariant(QByteArray(static_cast<const char*>(sqlite3_column_blob(m_stmt, column)),
                                       sqlite3_column_bytes(m_stmt, column)));
        case SQLITE_NULL:
            return QVariant(QMetaType::fromType<QString>());
        default: {
            // Plain ASCII (nearly every text) is taken as it is stored; anything else goes
            // through the engine's UTF-16 conversion, as the Qt driver reads it.
            const char* utf8 = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, column));
            const int length = sqlite3_column_bytes(m_stmt, column);
            if (PlainAscii(utf8, length))
                return QString::fromLatin1(utf8, length);
            const void* text = sqlite3_column_text16(m_stmt, column);
            const int bytes = sqlite3_column_bytes16(m_stmt, column);
            return QString(static_cast<const QChar*>(text), bytes / int(sizeof(QChar)));
        }
        }
    }

private:
    bool Step()
    {
        // After the last row the statement is reset (its read lock goes), and a step would
        // run it again from the first row.
        if (m_done)
            return false;
        const int rc = sqlite3_step(m_stmt);
        if (rc == SQLITE_DONE) {
            sqlite3_reset(m_stmt);
            m_done = true;
            return false;
        }
        if (rc != SQLITE_ROW) {
            m_failed = true;
            throw m_driver.EngineError(m_db, rc, QStringLiteral("Unable to fetch row"), m_context);
        }
        // A kept statement is prepared again by the engine after a change of structure (at
        // its first step); one that now gives other columns than its reader was made for is
        // not read on.
        if (!m_stepped && sqlite3_column_count(m_stmt) != m_columns) {
            m_failed = true;
            throw m_driver.EngineError(m_db, SQLITE_SCHEMA, QStringLiteral("Unable to fetch row"), m_context);
        }
        m_stepped = true;
        return true;
    }

    void ReadColumns(TRawValue* values, int from, int to) const
    {
        // On a connection without its own mutex (as the Qt driver opens it) a column's value
        // object is read directly: one engine call per column instead of one per property.
        if (m_plainValues) {
            for (int i = from; i < to; ++i)
                Decode(TValueAccess{sqlite3_column_value(m_stmt, i)}, values[i]);
        } else {
            for (int i = from; i < to; ++i)
                Decode(TColumnAccess{m_stmt, i}, values[i]);
        }
    }

    // The two ways to a column of the current row, with the same properties.
    struct TValueAccess {
        sqlite3_value* Value;
        int Type() const { return sqlite3_value_type(Value); }
        sqlite3_int64 Int64() const { return sqlite3_value_int64(Value); }
        double Double() const { return sqlite3_value_double(Value); }
        const unsigned char* Text() const { return sqlite3_value_text(Value); }
        const void* Blob() const { return sqlite3_value_blob(Value); }
        int Bytes() const { return sqlite3_value_bytes(Value); }
    };
    struct TColumnAccess {
        sqlite3_stmt* Stmt;
        int Column;
        int Type() const { return sqlite3_column_type(Stmt, Column); }
        sqlite3_int64 Int64() const { return sqlite3_column_int64(Stmt, Column); }
        double Double() const { return sqlite3_column_double(Stmt, Column); }
        const unsigned char* Text() const { return sqlite3_column_text(Stmt, Column); }
        const void* Blob() const { return sqlite3_column_blob(Stmt, Column); }
        int Bytes() const { return sqlite3_column_bytes(Stmt, Column); }
    };

    template <class TAccess>
    static void Decode(const TAccess& a, TRawValue& v)
    {
        switch (a.Type()) {
        case SQLITE_INTEGER:
            v.Storage = TRawValue::Integer;
            v.Int = a.Int64();
            break;
        case SQLITE_FLOAT:
            v.Storage = TRawValue::Float;
            v.Real = a.Double();
            break;
        case SQLITE_TEXT:
            v.Storage = TRawValue::Text;
            v.Data = reinterpret_cast<const char*>(a.Text());
            v.Length = a.Bytes();
            break;
        case SQLITE_BLOB:
            v.Storage = TRawValue::Blob;
            v.Data = static_cast<const char*>(a.Blob());
            v.Length = a.Bytes();
            break;
        default:
            v.Storage = TRawValue::Null;
            break;
        }
    }

    TSqliteDriver& m_driver;
    sqlite3* m_db;
    sqlite3_stmt* m_stmt;
    QByteArray m_sql;
    QString m_context;
    bool m_failed = false;
    bool m_done = false;
    bool m_stepped = false;
    bool m_plainValues = false;
};

// Statements kept per connection: enough for the texts a few open views run in turn.
constexpr int MaxKeptStatements = 32;

} // namespace

EDBEngineError TSqliteDriver::EngineError(sqlite3* db, int rc, const QString& what, const QString& context) const
{
    const QSqlError error(what, QString::fromUtf8(sqlite3_errmsg(db)), QSqlError::StatementError, QString::number(rc));
    return MapError(error, context, QString());
}

TSqliteDriver::~TSqliteDriver()
{
    ForgetStatements();
}

void TSqliteDriver::ForgetStatements()
{
    for (sqlite3_stmt* stmt : std::as_const(m_statements))
        sqlite3_finalize(stmt);
    m_statements.clear();
    m_handle = nullptr;
}

void TSqliteDriver::ReturnStatement(const QByteArray& sql, sqlite3_stmt* stmt, bool reusable)
{
    // A reader that stopped before the last row leaves its statement running: the reset
    // ends it (and the read transaction it holds) either way.
    sqlite3_reset(stmt);
    if (!reusable || m_statements.contains(sql)) {
        sqlite3_finalize(stmt);
        return;
    }
    sqlite3_clear_bindings(stmt);
    if (m_statements.size() >= MaxKeptStatements) {
        // Rarely reached (texts of many different filters): start over rather than track
        // which text was used last.
        for (sqlite3_stmt* kept : std::as_const(m_statements))
            sqlite3_finalize(kept);
        m_statements.clear();
    }
    m_statements.insert(sql, stmt);
}

sqlite3* TSqliteDriver::Handle() const
{
    if (m_handle)
        return m_handle;
    // The connection the Qt driver opened: one engine instance (the system library that
    // both the driver plugin and this library use), so locks and transactions are shared.
    const QSqlDatabase db = m_impl.Db();
    const QVariant h = db.driver() ? db.driver()->handle() : QVariant();
    if (!h.isValid() || qstrcmp(h.typeName(), "sqlite3*") != 0)
        return nullptr;
    m_handle = *static_cast<sqlite3* const*>(h.data());
    return m_handle;
}

std::unique_ptr<TRowReader> TSqliteDriver::OpenRowReader(const QString& sql, const QVariantList& values,
                                                         const QString& context)
{
    sqlite3* db = Handle();
    if (!db)
        return nullptr;
    QByteArray text = sql.toUtf8();
    sqlite3_stmt* stmt = m_statements.take(text);
    int rc = SQLITE_OK;
    if (!stmt) {
        rc = sqlite3_prepare_v2(db, text.constData(), int(text.size()), &stmt, nullptr);
        if (rc != SQLITE_OK) {
            sqlite3_finalize(stmt);
            throw EngineError(db, rc, QStringLiteral("Unable to execute statement"), context.isEmpty() ? sql : context);
        }
    }
    for (int i = 0; i < values.size() && rc == SQLITE_OK; ++i) {
        const QVariant& v = values[i];
        if (v.isNull()) {
            rc = sqlite3_bind_null(stmt, i + 1);
            continue;
        }
        switch (v.typeId()) {
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::Bool:
            rc = sqlite3_bind_int64(stmt, i + 1, v.toLongLong());
            break;
        case QMetaType::Double:
        case QMetaType::Float:
            rc = sqlite3_bind_double(stmt, i + 1, v.toDouble());
            break;
        case QMetaType::QByteArray: {
            const QByteArray b = v.toByteArray();
            rc = sqlite3_bind_blob(stmt, i + 1, b.constData(), int(b.size()), SQLITE_TRANSIENT);
            break;
        }
        default: {
            const QString s = v.toString();
            rc = sqlite3_bind_text16(stmt, i + 1, s.utf16(), int(s.size() * sizeof(QChar)), SQLITE_TRANSIENT);
            break;
        }
        }
    }
    if (rc != SQLITE_OK) {
        const EDBEngineError e = EngineError(db, rc, QStringLiteral("Unable to bind value"), context.isEmpty() ? sql : context);
        sqlite3_finalize(stmt);
        throw e;
    }
    return std::make_unique<TSqliteRowReader>(*this, db, stmt, std::move(text), context);
}

// A scan of a table larger than the page cache replaces every page in it: 16,000 slots
// spread over 64 MB, cold in the processor's caches, where the engine's default of 2 MB
// keeps its 500 slots warm (a scan of a million requests takes about 8% less). Such a scan
// also reads past the memory map: mapping hundreds of megabytes page by page costs more
// than the copies into the few warm slots. A table that fits keeps the large cache and the
// map, and with them the pages for the next scan. Only outside transactions: the changed
// pages of one stay in the cache until the commit.
bool TSqliteDriver::BeginLargeScan()
{
    sqlite3* db = Handle();
    if (!db || m_scanCache || !sqlite3_get_autocommit(db))
        return false;
    // The file's size stands for the table's: the requests are most of a database.
    const QString file = QDir(m_impl.Directory).filePath(QLatin1String(LocalDatabaseFileName));
    if (QFileInfo(file).size() <= qint64(SqlitePageCacheKiB) * 1024)
        return false;
    m_scanCache = Pragma("cache_size", -2000);
    if (m_scanCache && m_mapped)
        Pragma("mmap_size", 0);
    return m_scanCache;
}

void TSqliteDriver::EndLargeScan()
{
    if (!m_scanCache)
        return;
    m_scanCache = false;
    Pragma("cache_size", -qint64(SqlitePageCacheKiB));
    if (m_mapped)
        Pragma("mmap_size", SqliteMapBytes);
}

bool TSqliteDriver::Pragma(const char* name, qint64 value) const
{
    sqlite3* db = Handle();
    const QByteArray sql = QByteArray("PRAGMA ") + name + '=' + QByteArray::number(value);
    const int rc = db ? sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr) : SQLITE_MISUSE;
    // The settings only change how fast pages are read; the scan reads the same rows
    // without them.
    if (rc != SQLITE_OK)
        DbTraceLine(QStringLiteral("SQLite"),
                    QStringLiteral("%1: %2").arg(QString::fromLatin1(sql), QString::fromUtf8(sqlite3_errstr(rc))));
    return rc == SQLITE_OK;
}
