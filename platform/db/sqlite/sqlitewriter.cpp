// The SQLite driver's row writer: rows go in by one prepared INSERT of many rows, bound
// and stepped with the C API on the connection the Qt driver opened.
#include "platform/db/sqlite/sqlitedriver.h"

#include "platform/db/dbtrace.h"
#include "platform/db/rowwriter.h"

#include <sqlite3.h>
#include <string>
#include <vector>

namespace {

class TSqliteRowWriter final : public TRowWriter
{
public:
    TSqliteRowWriter(TSqliteDriver& driver, TDatabase::Impl& impl, sqlite3* db, const TTableInfo& info,
                     const QStringList& columns, const QString& context)
        : m_driver(driver), m_impl(impl), m_db(db), m_table(info.Name), m_context(context.isEmpty() ? info.Name : context)
    {
        m_columns = int(columns.size());
        QStringList quoted;
        for (const QString& c : columns)
            quoted.append(impl.Quote(c));
        m_insert = (QStringLiteral("INSERT INTO ") + info.Quoted + QStringLiteral(" (") + quoted.join(QStringLiteral(", "))
                    + QStringLiteral(") VALUES "))
                       .toUtf8();
        // A statement's parameters stay within the engine's oldest limit (999).
        m_groupRows = qBound(1, 999 / qMax(1, m_columns), 64);
        m_values.reserve(size_t(m_groupRows * m_columns));
        m_offsets.reserve(size_t(m_groupRows * m_columns));
    }

    ~TSqliteRowWriter() override
    {
        // The statements go back to the driver for the next writer of the table (an
        // article saved after another writes the same few texts).
        for (TKept& kept : m_kept)
            m_driver.ReturnStatement(kept.Sql, kept.Stmt, true);
        if (!m_finished)
            RestoreIndexes();
    }

    // Drops the table's secondary indexes (those with a declaration of their own) and
    // keeps their declarations for Finish.
    void DeferIndexes()
    {
        const QByteArray sql = "SELECT name, sql FROM sqlite_master WHERE type = 'index' AND sql IS NOT NULL "
                               "AND tbl_name = ? COLLATE NOCASE";
        sqlite3_stmt* list = Prepare(sql);
        const QByteArray table = m_table.toUtf8();
        sqlite3_bind_text(list, 1, table.constData(), int(table.size()), SQLITE_TRANSIENT);
        int rc;
        while ((rc = sqlite3_step(list)) == SQLITE_ROW) {
            m_deferred.append({QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(list, 0))),
                               QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(list, 1)))});
        }
        sqlite3_finalize(list);
        if (rc != SQLITE_DONE)
            throw m_driver.EngineError(m_db, rc, QStringLiteral("Unable to read the indexes"), m_context);
        for (int i = 0; i < m_deferred.size(); ++i) {
            m_impl.ExecDirect(QStringLiteral("DROP INDEX ") + m_impl.Quote(m_deferred[i].Name), m_table);
            m_dropped = i + 1;
        }
        m_impl.Forget(m_table);
    }

    void Add(const TRawValue* values) override
    {
        for (int i = 0; i < m_columns; ++i) {
            const TRawValue& v = values[i];
            m_values.push_back(v);
            if (v.Storage == TRawValue::Text || v.Storage == TRawValue::Blob) {
                m_offsets.push_back(m_text.size());
                m_text.append(v.Data ? v.Data : "", size_t(v.Length));
            } else {
                m_offsets.push_back(0);
            }
        }
        if (int(m_values.size()) == m_groupRows * m_columns)
            WriteHeld();
    }

    void Finish() override
    {
        if (m_finished)
            return;
        if (!m_values.empty())
            WriteHeld();
        // Each index is made again by its own declaration: the same index, built by one
        // sort of the rows.
        if (!m_deferred.isEmpty()) {
            const TSortInPages sort(*this);
            for (const TDeferred& index : m_deferred)
                m_impl.ExecDirect(index.Sql, m_table);
        }
        m_finished = true;
        if (!m_deferred.isEmpty())
            m_impl.Forget(m_table);
    }

private:
    // The connection keeps its temporary data in memory (see the driver's Open), and the
    // engine then sorts the rows of an index with a memory allocation per row; with
    // temporary files allowed it packs them into large blocks and sorts them there, which
    // takes half the time, and still writes no file while the rows fit in the page cache.
    // The setting is put back afterwards. Either change may be refused (the engine keeps
    // the setting while temporary tables are in use): the sort is then slower, the index
    // the same.
    struct TSortInPages {
        const TSqliteRowWriter& Writer;
        bool Changed = false;
        explicit TSortInPages(const TSqliteRowWriter& writer) : Writer(writer)
        {
            Changed = Writer.Pragma("temp_store") == 2 && Writer.SetPragma("PRAGMA temp_store=FILE");
        }
        ~TSortInPages()
        {
            if (Changed)
                Writer.SetPragma("PRAGMA temp_store=MEMORY");
        }
    };

    int Pragma(const char* name) const
    {
        sqlite3_stmt* stmt = nullptr;
        const QByteArray sql = QByteArray("PRAGMA ") + name;
        int value = -1;
        if (sqlite3_prepare_v2(m_db, sql.constData(), int(sql.size()), &stmt, nullptr) == SQLITE_OK
            && sqlite3_step(stmt) == SQLITE_ROW)
            value = sqlite3_column_int(stmt, 0);
        sqlite3_finalize(stmt);
        return value;
    }

    bool SetPragma(const char* sql) const
    {
        char* message = nullptr;
        const int rc = sqlite3_exec(m_db, sql, nullptr, nullptr, &message);
        if (rc != SQLITE_OK) {
            // Only the speed of the sort depends on it (see TSortInPages).
            DbTraceIgnored(QString::fromUtf8(sql), EDBEngineError(DBIERR_INVALIDPARAM, QString::fromUtf8(message ? message : "")));
        }
        sqlite3_free(message);
        return rc == SQLITE_OK;
    }

    struct TDeferred {
        QString Name, Sql;
    };

    QByteArray InsertText(int rows) const
    {
        QByteArray one = "(";
        for (int c = 0; c < m_columns; ++c)
            one += c ? ", ?" : "?";
        one += ')';
        QByteArray text = m_insert;
        for (int r = 0; r < rows; ++r) {
            if (r)
                text += ", ";
            text += one;
        }
        return text;
    }

    sqlite3_stmt* Prepare(const QByteArray& sql) const
    {
        sqlite3_stmt* stmt = nullptr;
        const int rc = sqlite3_prepare_v2(m_db, sql.constData(), int(sql.size()), &stmt, nullptr);
        if (rc != SQLITE_OK) {
            sqlite3_finalize(stmt);
            throw m_driver.EngineError(m_db, rc, QStringLiteral("Unable to execute statement"), m_context);
        }
        return stmt;
    }

    // The statement that inserts the number of rows: kept by this writer, else taken
    // from the driver's kept statements, else prepared.
    sqlite3_stmt* Statement(int rows)
    {
        for (const TKept& kept : m_kept) {
            if (kept.Rows == rows)
                return kept.Stmt;
        }
        QByteArray sql = InsertText(rows);
        sqlite3_stmt* stmt = m_driver.TakeStatement(sql);
        if (!stmt)
            stmt = Prepare(sql);
        m_kept.append({rows, std::move(sql), stmt});
        return stmt;
    }

    // Writes the rows held: a full group by the group's statement, fewer by statements
    // of 32, 16, ... 1 rows, so that a few statement texts serve any number of rows.
    void WriteHeld()
    {
        const int rows = int(m_values.size()) / m_columns;
        int done = 0;
        try {
            for (int chunk = m_groupRows; done < rows; chunk = chunk == m_groupRows ? PowerBelow(m_groupRows) : chunk / 2) {
                while (rows - done >= chunk) {
                    Write(Statement(chunk), done, chunk);
                    done += chunk;
                }
            }
        } catch (...) {
            Clear();
            throw;
        }
        Clear();
    }

    // The largest power of two below n (1 for n <= 1).
    static int PowerBelow(int n)
    {
        int p = 1;
        while (p * 2 < n)
            p *= 2;
        return p;
    }

    void Clear()
    {
        m_values.clear();
        m_offsets.clear();
        m_text.clear();
    }

    // Binds `rows` held rows from `first` on to the statement (made for exactly that
    // many) and runs it.
    void Write(sqlite3_stmt* stmt, int first, int rows)
    {
        int rc = SQLITE_OK;
        const size_t from = size_t(first) * size_t(m_columns), to = from + size_t(rows) * size_t(m_columns);
        for (size_t i = from; i < to && rc == SQLITE_OK; ++i) {
            const TRawValue& v = m_values[i];
            const int at = int(i - from) + 1;
            switch (v.Storage) {
            case TRawValue::Integer: rc = sqlite3_bind_int64(stmt, at, v.Int); break;
            case TRawValue::Float: rc = sqlite3_bind_double(stmt, at, v.Real); break;
            case TRawValue::Text:
                rc = sqlite3_bind_text(stmt, at, m_text.data() + m_offsets[i], v.Length, SQLITE_STATIC);
                break;
            case TRawValue::Blob:
                rc = sqlite3_bind_blob(stmt, at, m_text.data() + m_offsets[i], v.Length, SQLITE_STATIC);
                break;
            default: rc = sqlite3_bind_null(stmt, at); break;
            }
        }
        if (rc == SQLITE_OK)
            rc = sqlite3_step(stmt);
        if (rc != SQLITE_DONE) {
            const EDBEngineError e = m_driver.EngineError(m_db, rc, QStringLiteral("Unable to execute statement"), m_context);
            sqlite3_reset(stmt);
            sqlite3_clear_bindings(stmt);
            throw e;
        }
        sqlite3_reset(stmt);
        sqlite3_clear_bindings(stmt);
    }

    // A writer given up (an error under way) never leaves the table without the indexes
    // it dropped, whether the caller then rolls back or not.
    void RestoreIndexes() noexcept
    {
        for (int i = 0; i < m_dropped; ++i) {
            try {
                sqlite3_stmt* exists = Prepare("SELECT 1 FROM sqlite_master WHERE type = 'index' AND name = ?");
                const QByteArray name = m_deferred[i].Name.toUtf8();
                sqlite3_bind_text(exists, 1, name.constData(), int(name.size()), SQLITE_TRANSIENT);
                const bool present = sqlite3_step(exists) == SQLITE_ROW;
                sqlite3_finalize(exists);
                if (!present)
                    m_impl.ExecDirect(m_deferred[i].Sql, m_table);
            } catch (const Exception& e) {
                // The error that gave up the writer is the one the caller sees; the
                // rollback that follows it restores the index anyway.
                DbTraceIgnored(QStringLiteral("Restoring index %1").arg(m_deferred[i].Name), e);
            }
        }
        if (m_dropped > 0)
            m_impl.Forget(m_table);
    }

    struct TKept {
        int Rows;
        QByteArray Sql;
        sqlite3_stmt* Stmt;
    };

    TSqliteDriver& m_driver;
    TDatabase::Impl& m_impl;
    sqlite3* m_db;
    QString m_table;
    QString m_context;
    QByteArray m_insert;
    int m_groupRows = 1;
    QList<TKept> m_kept;   // the statements used, by the rows they insert
    std::vector<TRawValue> m_values;
    std::vector<size_t> m_offsets;
    std::string m_text;
    QList<TDeferred> m_deferred;
    int m_dropped = 0;
    bool m_finished = false;
};

} // namespace

std::unique_ptr<TRowWriter> TSqliteDriver::OpenRowWriter(const TTableInfo& info, const QStringList& columns,
                                                         bool deferIndexes, const QString& context)
{
    sqlite3* db = Handle();
    if (!db)
        return nullptr;
    for (const QString& c : columns) {
        if (info.FieldDefs.IndexOf(c) < 0)
            throw EDBEngineError(DBIERR_INVALIDFIELDNAME,
                                 QStringLiteral("Field '%1' not found.\nTable: %2").arg(c, info.Name));
    }
    if (columns.isEmpty())
        throw EDBEngineError(DBIERR_INVALIDPARAM, QStringLiteral("No columns to write.\nTable: %1").arg(info.Name));
    auto writer = std::make_unique<TSqliteRowWriter>(*this, m_impl, db, info, columns, context);
    if (deferIndexes)
        writer->DeferIndexes();
    return writer;
}
