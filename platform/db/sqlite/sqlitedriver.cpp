#include "platform/db/sqlite/sqlitedriver.h"

#include "platform/core/datetime.h"
#include "platform/db/lockarea.h"
#include "platform/db/session.h"
#include "platform/db/dbtrace.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlDriver>
#include <QSqlField>
#include <QSqlResult>

#include <dlfcn.h>
#include <sys/vfs.h>

std::unique_ptr<TDbDriver> MakeSqliteDriver(TDatabase::Impl& impl)
{
    return std::make_unique<TSqliteDriver>(impl);
}

// --- declared types

TFieldType FieldTypeOfDeclared(const QString& declaredIn, int& size)
{
    size = 0;
    QString declared = declaredIn.trimmed().toUpper();
    QString args;
    const int paren = declared.indexOf(QLatin1Char('('));
    if (paren >= 0) {
        args = declared.mid(paren + 1);
        args.chop(args.endsWith(QLatin1Char(')')) ? 1 : 0);
        declared = declared.left(paren).trimmed();
    }
    const int firstArg = args.section(QLatin1Char(','), 0, 0).trimmed().toInt();
    if (declared == QLatin1String("VARCHAR") || declared == QLatin1String("NVARCHAR") || declared == QLatin1String("CHARACTER VARYING")
        || declared == QLatin1String("VARCHAR2")) {
        size = firstArg;
        return ftString;
    }
    if (declared == QLatin1String("CHAR") || declared == QLatin1String("NCHAR") || declared == QLatin1String("CHARACTER")) {
        size = firstArg;
        return ftFixedChar;
    }
    if (declared == QLatin1String("SMALLINT"))
        return ftSmallint;
    if (declared == QLatin1String("INTEGER") || declared == QLatin1String("INT"))
        return ftInteger;
    if (declared == QLatin1String("UNSIGNED SMALLINT") || declared == QLatin1String("WORD"))
        return ftWord;
    if (declared == QLatin1String("BIGINT"))
        return ftLargeint;
    if (declared == QLatin1String("BOOLEAN") || declared == QLatin1String("BIT"))
        return ftBoolean;
    if (declared == QLatin1String("FLOAT") || declared == QLatin1String("DOUBLE") || declared == QLatin1String("REAL")
        || declared == QLatin1String("DOUBLE PRECISION"))
        return ftFloat;
    if (declared == QLatin1String("MONEY") || declared == QLatin1String("CURRENCY"))
        return ftCurrency;
    if (declared == QLatin1String("DECIMAL") || declared == QLatin1String("NUMERIC") || declared == QLatin1String("NUMBER")) {
        size = args.section(QLatin1Char(','), 1, 1).trimmed().toInt();
        return ftBCD;
    }
    if (declared == QLatin1String("DATE"))
        return ftDate;
    if (declared == QLatin1String("TIME"))
        return ftTime;
    if (declared == QLatin1String("TIMESTAMP") || declared == QLatin1String("DATETIME"))
        return ftDateTime;
    if (declared == QLatin1String("BINARY")) {
        size = firstArg;
        return ftBytes;
    }
    if (declared == QLatin1String("VARBINARY")) {
        size = firstArg;
        return ftVarBytes;
    }
    if (declared == QLatin1String("TEXT") || declared == QLatin1String("MEMO TEXT") || declared == QLatin1String("LONG VARCHAR"))
        return ftMemo;
    if (declared == QLatin1String("FMTMEMO TEXT"))
        return ftFmtMemo;
    if (declared == QLatin1String("CLOB"))
        return ftOraClob;
    if (declared == QLatin1String("GRAPHIC BLOB"))
        return ftGraphic;
    if (declared == QLatin1String("TYPEDBINARY BLOB"))
        return ftTypedBinary;
    if (declared == QLatin1String("BLOB") || declared.isEmpty())
        return ftBlob;
    if (declared.contains(QLatin1String("INT")))
        return ftInteger;
    if (declared.contains(QLatin1String("CHAR")) || declared.contains(QLatin1String("TEXT")) || declared.contains(QLatin1String("CLOB")))
        return ftMemo;
    if (declared.contains(QLatin1String("BLOB")))
        return ftBlob;
    if (declared.contains(QLatin1String("REAL")) || declared.contains(QLatin1String("FLOA")) || declared.contains(QLatin1String("DOUB")))
        return ftFloat;
    return ftString;
}

// Column types are chosen so that SQLite's type affinity keeps every value as written
// (texts as text, numbers as numbers) and the declared text tells the field type back.
QString DeclaredTypeOf(const TFieldDef& def)
{
    switch (def.DataType) {
    case ftString:
    case ftWideString:
        return def.Size > 0 ? QStringLiteral("VARCHAR(%1)").arg(def.Size) : QStringLiteral("VARCHAR(255)");
    case ftFixedChar:
        return QStringLiteral("CHAR(%1)").arg(def.Size > 0 ? def.Size : 1);
    case ftSmallint: return QStringLiteral("SMALLINT");
    case ftInteger: return QStringLiteral("INTEGER");
    case ftWord: return QStringLiteral("UNSIGNED SMALLINT");
    case ftLargeint: return QStringLiteral("BIGINT");
    case ftAutoInc: return QStringLiteral("INTEGER");
    case ftBoolean: return QStringLiteral("BOOLEAN");
    case ftFloat: return QStringLiteral("FLOAT");
    case ftCurrency: return QStringLiteral("MONEY");
    case ftBCD: return QStringLiteral("DECIMAL(18,%1)").arg(def.Size > 0 ? def.Size : 4);
    case ftDate: return QStringLiteral("DATE");
    case ftTime: return QStringLiteral("TIME");
    case ftDateTime: return QStringLiteral("TIMESTAMP");
    case ftBytes: return QStringLiteral("BINARY(%1)").arg(def.Size);
    case ftVarBytes: return QStringLiteral("VARBINARY(%1)").arg(def.Size);
    case ftMemo: return QStringLiteral("TEXT");
    case ftFmtMemo: return QStringLiteral("FMTMEMO TEXT");
    case ftOraClob: return QStringLiteral("CLOB");
    case ftGraphic: return QStringLiteral("GRAPHIC BLOB");
    case ftTypedBinary: return QStringLiteral("TYPEDBINARY BLOB");
    default: return QStringLiteral("BLOB");
    }
}

// --- structure

void TSqliteDriver::ReadIndexes(TDatabase::Impl& impl, TTableInfo& info)
{
    QSqlQuery list(impl.Db());
    if (!list.exec(QStringLiteral("PRAGMA index_list(%1)").arg(info.Quoted)))
        throw impl.Error(list.lastError(), info.Name);
    struct Idx { QString name; bool unique; QString origin; };
    QList<Idx> idxs;
    while (impl.Next(list, info.Name))
        idxs.append({list.value(1).toString(), list.value(2).toInt() != 0, list.value(3).toString()});
    list.finish();
    const QString prefix = info.Name + QLatin1Char('$');
    bool primaryFromIndex = false;
    for (const Idx& idx : idxs) {
        QSqlQuery cols(impl.Db());
        if (!cols.exec(QStringLiteral("PRAGMA index_xinfo(%1)").arg(impl.Quote(idx.name))))
            throw impl.Error(cols.lastError(), info.Name);
        QStringList names, desc, nocase;
        while (impl.Next(cols, info.Name)) {
            if (cols.value(5).toInt() == 0)
                continue;   // not a key column (the rowid)
            const QString col = cols.value(2).toString();
            names.append(col);
            if (cols.value(3).toInt() != 0)
                desc.append(col);
            if (cols.value(4).toString().compare(QLatin1String("NOCASE"), Qt::CaseInsensitive) == 0)
                nocase.append(col);
        }
        if (names.isEmpty())
            continue;
        TIndexOptions options = idx.unique ? TIndexOptions(ixUnique) : 0u;
        QString name = idx.name;
        if (idx.origin == QLatin1String("pk")) {
            options |= ixPrimary | ixUnique;
            name.clear();
            primaryFromIndex = true;
        } else if (name.startsWith(prefix, Qt::CaseInsensitive)) {
            name = name.mid(prefix.size());
        } else if (name.startsWith(QLatin1String("sqlite_autoindex_"))) {
            continue;   // a UNIQUE column constraint, not an index of the table's definition
        }
        if (!desc.isEmpty() && desc.size() == names.size())
            options |= ixDescending;
        if (!nocase.isEmpty() && nocase.size() == names.size())
            options |= ixCaseInsensitive;
        TIndexDef* def = info.IndexDefs.Add(name, names.join(QLatin1Char(';')), options);
        if (!(options & ixDescending) && !desc.isEmpty())
            def->DescFields = desc.join(QLatin1Char(';'));
        if (!(options & ixCaseInsensitive) && !nocase.isEmpty())
            def->CaseInsFields = nocase.join(QLatin1Char(';'));
        if (options & ixPrimary) {
            info.PrimaryColumns.clear();
            for (const QString& n : names)
                info.PrimaryColumns.append(info.FieldDefs.IndexOf(n));
        }
    }
    if (!primaryFromIndex && !info.PrimaryColumns.isEmpty()) {
        // An INTEGER PRIMARY KEY is the rowid itself and has no index of its own.
        QStringList names;
        for (int c : info.PrimaryColumns)
            names.append(info.FieldDefs[c]->Name);
        TIndexDefs reordered;
        reordered.Add(QString(), names.join(QLatin1Char(';')), ixPrimary | ixUnique);
        for (int i = 0; i < info.IndexDefs.Count(); ++i)
            *reordered.AddIndexDef() = *info.IndexDefs[i];
        info.IndexDefs.Assign(reordered);
    } else if (primaryFromIndex) {
        // Report the primary index first.
        TIndexDefs reordered;
        for (int i = 0; i < info.IndexDefs.Count(); ++i)
            if (info.IndexDefs[i]->Options & ixPrimary)
                *reordered.AddIndexDef() = *info.IndexDefs[i];
        for (int i = 0; i < info.IndexDefs.Count(); ++i)
            if (!(info.IndexDefs[i]->Options & ixPrimary))
                *reordered.AddIndexDef() = *info.IndexDefs[i];
        info.IndexDefs.Assign(reordered);
    }
}

static std::shared_ptr<TTableInfo> ReadLocalTable(TDatabase::Impl& impl, const QString& bare)
{
    QSqlQuery q(impl.Db());
    q.prepare(QStringLiteral("SELECT name, sql FROM sqlite_master WHERE type = 'table' AND name = ? COLLATE NOCASE"));
    q.addBindValue(bare);
    if (!q.exec())
        throw impl.Error(q.lastError(), bare);
    if (!impl.Next(q, bare))
        return nullptr;
    auto info = std::make_shared<TTableInfo>();
    info->Name = q.value(0).toString();
    const QString createSql = q.value(1).toString();
    q.finish();
    info->Quoted = impl.Quote(info->Name);
    info->HasRowid = !createSql.contains(QLatin1String("WITHOUT ROWID"), Qt::CaseInsensitive);
    const bool autoinc = createSql.contains(QLatin1String("AUTOINCREMENT"), Qt::CaseInsensitive);
    QSqlQuery cols(impl.Db());
    if (!cols.exec(QStringLiteral("PRAGMA table_info(%1)").arg(info->Quoted)))
        throw impl.Error(cols.lastError(), bare);
    QList<QPair<int, int>> pk;
    while (impl.Next(cols, bare)) {
        int size = 0;
        TFieldType type = FieldTypeOfDeclared(cols.value(2).toString(), size);
        const int pkPos = cols.value(5).toInt();
        TFieldDef* def = info->FieldDefs.Add(cols.value(1).toString(), type, size, cols.value(3).toInt() != 0);
        if (pkPos > 0)
            pk.append(qMakePair(pkPos, info->FieldDefs.Count() - 1));
        info->NoCase.append(false);
        Q_UNUSED(def);
    }
    std::sort(pk.begin(), pk.end());
    for (const auto& p : pk)
        info->PrimaryColumns.append(p.second);
    if (autoinc && info->PrimaryColumns.size() == 1) {
        TFieldDef* def = info->FieldDefs[info->PrimaryColumns.first()];
        if (def->DataType == ftInteger) {
            def->DataType = ftAutoInc;
            def->Required = false;
            info->AutoIncColumn = info->PrimaryColumns.first();
        }
    }
    TSqliteDriver::ReadIndexes(impl, *info);
    for (int i = 0; i < info->IndexDefs.Count(); ++i) {
        const TIndexDef* d = info->IndexDefs[i];
        for (const QString& f : (d->Options & ixCaseInsensitive) ? d->FieldList() : d->CaseInsFields.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
            const int c = info->FieldDefs.IndexOf(f);
            if (c >= 0)
                info->NoCase[c] = true;
        }
    }
    return info;
}

std::shared_ptr<TTableInfo> TSqliteDriver::ReadTable(const QString& bare)
{
    TDatabase::Impl& impl = m_impl;
    return ReadLocalTable(impl, bare);
}

// --- result columns of queries

TFieldType FieldTypeOfSample(const QSqlField& f, const QVariant& sample, int& size)
{
    size = 0;
    const int id = sample.isValid() && !sample.isNull() ? sample.typeId() : f.metaType().id();
    switch (id) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
        return ftInteger;
    case QMetaType::Double:
        return ftFloat;
    case QMetaType::Bool:
        return ftBoolean;
    case QMetaType::QByteArray:
        return ftBlob;
    case QMetaType::QDate:
        return ftDate;
    case QMetaType::QTime:
        return ftTime;
    case QMetaType::QDateTime:
        return ftDateTime;
    default:
        size = 255;
        return ftString;
    }
}


QStringList TSqliteDriver::ResultDeclaredTypes(const QSqlQuery& q, int columns) const
{
    // Through the SQLite library the Qt driver already loaded.
    using DeclType = const char* (*)(void*, int);
    static DeclType fn = [] () -> DeclType {
        void* lib = ::dlopen("libsqlite3.so.0", RTLD_NOW | RTLD_NOLOAD);
        if (!lib)
            return nullptr;
        return reinterpret_cast<DeclType>(::dlsym(lib, "sqlite3_column_decltype"));
    }();
    QStringList out;
    const QVariant h = q.result() ? q.result()->handle() : QVariant();
    void* stmt = nullptr;
    if (fn && h.isValid() && qstrcmp(h.typeName(), "sqlite3_stmt*") == 0)
        stmt = *static_cast<void* const*>(h.data());
    for (int i = 0; i < columns; ++i) {
        const char* t = stmt ? fn(stmt, i) : nullptr;
        out.append(t ? QString::fromUtf8(t) : QString());
    }
    return out;
}

TFieldType TSqliteDriver::ResultFieldType(const QSqlField& f, const QString& declared, const QVariant& sample,
                                          int& size) const
{
    if (!declared.isEmpty())
        return FieldTypeOfDeclared(declared, size);
    return FieldTypeOfSample(f, sample, size);
}

// --- errors

QStringList SqliteKeyColumnsInText(const QString& text)
{
    static const QRegularExpression failed(QStringLiteral("UNIQUE constraint failed: ([^\\n]*)"));
    const QRegularExpressionMatch m = failed.match(text);
    if (!m.hasMatch())
        return {};
    QString list = m.captured(1);
    list.remove(QRegularExpression(QStringLiteral("\\s*\\(\\d+\\)\\s*$")));   // the ODBC driver's "(19)"
    QStringList columns;
    for (const QString& item : list.split(QLatin1Char(','))) {
        QString column = item.trimmed().section(QLatin1Char(' '), 0, 0).section(QLatin1Char('.'), -1);
        if (column.size() >= 2 && (column.front() == QLatin1Char('"') || column.front() == QLatin1Char('`')))
            column = column.mid(1, column.size() - 2);
        columns.append(column);
    }
    return columns;
}

bool SqliteErrorIs(int code, const QString& all, const QString& native)
{
    auto has = [&](const char* s) { return all.contains(QLatin1String(s)); };
    auto result = [&](std::initializer_list<const char*> codes) {
        for (const char* c : codes)
            if (native == QLatin1String(c))
                return true;
        return false;
    };
    switch (code) {
    case DBIERR_KEYVIOL: return has("unique constraint") || has("primary key must be unique") || has("is not unique");
    case DBIERR_REQDERR: return has("not null constraint") || has("may not be null");
    case DBIERR_MINVALERR: return has("check constraint");
    case DBIERR_FORIEGNKEYERR: return has("foreign key");
    case DBIERR_NOSUCHTABLE: return has("no such table");
    case DBIERR_TABLEEXISTS: return has("already exists");
    case DBIERR_LOCKTIMEOUT: return has("database is locked") || has("database table is locked") || result({"5", "6"});
    case DBIERR_DEADLOCK: return has("deadlock");
    case DBIERR_TABLEREADONLY: return has("readonly database") || has("read-only") || result({"8"});
    case DBIERR_FILECORRUPT: return has("malformed") || has("not a database") || result({"11", "26"});
    case DBIERR_DISKFULL: return has("disk is full") || has("disk i/o") || result({"13", "10"});
    case DBIERR_CANTLOADLIBRARY: return has("driver not loaded");
    case DBIERR_OPENFAILED: return has("unable to open database") || result({"14"});
    case DBIERR_SQLSYNTAX: return has("syntax error");
    case DBIERR_INVALIDFIELDNAME: return has("no such column");
    default: return false;
    }
}

EDBEngineError TSqliteDriver::MapError(const QSqlError& error, const QString& context, const QString& tableName) const
{
    Q_UNUSED(tableName);
    const QString all = (error.databaseText() + QLatin1Char(' ') + error.driverText()).toLower();
    int code = DBIERR_UNKNOWNSQL;
    QString message = QStringLiteral("General SQL error.");
    for (const TEngineErrorKind& kind : EngineErrorKinds()) {
        if (SqliteErrorIs(kind.Code, all, error.nativeErrorCode())) {
            code = kind.Code;
            message = QString::fromLatin1(kind.Message);
            break;
        }
    }
    EDBEngineError e = BuildEngineError(code, message, error, context);
    if (code == DBIERR_KEYVIOL)
        e.SetKeyColumns(SqliteKeyColumnsInText(error.databaseText() + QLatin1Char('\n') + error.driverText()));
    return e;
}

// --- connecting

namespace {

// Whether the directory lies on a disk of this machine (or in its memory). Only there are
// the database's pages read through a memory map: on a network share a lost server makes
// a mapped read end the program instead of failing, and the share's cache need not show
// another computer's writes in the map.
bool OnLocalFileSystem(const QString& dir)
{
    struct statfs fs{};
    if (statfs(QFile::encodeName(dir).constData(), &fs) != 0)
        return false;
    switch (static_cast<unsigned long>(fs.f_type)) {
    case 0xEF53UL:     // ext2, ext3, ext4
    case 0x58465342UL: // xfs
    case 0x9123683EUL: // btrfs
    case 0xF2F52010UL: // f2fs
    case 0x2FC12FC1UL: // zfs
    case 0xCA451A4EUL: // bcachefs
    case 0x01021994UL: // tmpfs
    case 0x858458F6UL: // ramfs
    case 0x794C7630UL: // overlayfs
        return true;
    default:
        return false;
    }
}

} // namespace

void TSqliteDriver::Open(TDatabase& database)
{
    const QString dir = database.Directory();
    if (dir.isEmpty() || !QFileInfo(dir).isDir())
        throw EDBEngineError(DBIERR_OPENFAILED, QStringLiteral("Unable to open database.\nDirectory is not accessible: %1").arg(dir));
    m_impl.Directory = QDir(dir).absolutePath();
    m_impl.Kind = TDatabaseKind::Local;
    m_schemaVersion = -1;
    // A directory nobody may write to (a read-only copy) is opened read-only and without a
    // lock area: nothing can be changed there, so nothing is locked.
    const bool readOnlyDir = !QFileInfo(m_impl.Directory).isWritable();
    const QString name = m_impl.ConnectionName;
    auto drop = [&name] {
        QSqlDatabase::database(name, false).close();
        QSqlDatabase::removeDatabase(name);
    };
    // The session's private folder holds scratch tables only (crosstab results, made again
    // by every build and never shared). They live in a database of the connection's own,
    // which the engine makes empty in a file nobody else can name, and which goes with the
    // connection: each session starts with an empty one, and no file that an earlier
    // session, another copy of the program or a power loss left damaged is ever opened
    // for them.
    const TSession* session = database.Session();
    const bool scratch = !readOnlyDir && session
                         && QDir::cleanPath(QFileInfo(session->PrivateDir()).absoluteFilePath())
                                == QDir::cleanPath(m_impl.Directory);
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(scratch ? QString() : QDir(m_impl.Directory).filePath(QLatin1String(LocalDatabaseFileName)));
        // A rollback journal and a generous busy time-out: WAL needs shared memory, which a
        // network share does not give.
        db.setConnectOptions(readOnlyDir ? QStringLiteral("QSQLITE_BUSY_TIMEOUT=15000;QSQLITE_OPEN_READONLY")
                                         : QStringLiteral("QSQLITE_BUSY_TIMEOUT=15000"));
        if (!db.open()) {
            const QSqlError err = db.lastError();
            db = QSqlDatabase();
            QSqlDatabase::removeDatabase(name);
            throw MapError(err, m_impl.Directory, QString());
        }
        // Every setting the layer relies on is checked: a journal mode the engine refused
        // (another program holds the file in WAL mode) would break the sharing of the file
        // over a network; a weaker synchronous setting could lose committed rows.
        auto setting = [&](const QString& sql, const QString& expected) {
            QSqlQuery q(db);
            if (!q.exec(sql)) {
                const QSqlError err = q.lastError();
                q = QSqlQuery();
                db = QSqlDatabase();
                drop();
                throw MapError(err, sql + QLatin1Char('\n') + m_impl.Directory, QString());
            }
            const QString got = q.next() ? q.value(0).toString() : QString();
            if (!expected.isEmpty() && got.compare(expected, Qt::CaseInsensitive) != 0) {
                q = QSqlQuery();
                db = QSqlDatabase();
                drop();
                throw EDBEngineError(DBIERR_OPENFAILED,
                                     QStringLiteral("Unable to open database.\n%1 gave \"%2\", not \"%3\".\n%4")
                                         .arg(sql, got, expected, m_impl.Directory));
            }
        };
        // The scratch tables' commits need not wait for the disk. The journal stays, so
        // that a rollback there still undoes.
        if (!readOnlyDir) {
            setting(QStringLiteral("PRAGMA journal_mode=DELETE"), QStringLiteral("delete"));
            if (scratch) {
                setting(QStringLiteral("PRAGMA synchronous=OFF"), QString());
                setting(QStringLiteral("PRAGMA synchronous"), QStringLiteral("0"));
            } else {
                setting(QStringLiteral("PRAGMA synchronous=FULL"), QString());
                setting(QStringLiteral("PRAGMA synchronous"), QStringLiteral("2"));
            }
        }
        // Room for the pages of a large transaction (a word index of thousands of articles
        // written in one go): the engine's default of 2 MB spills changed pages to the file
        // long before the commit, and then reads them back. Memory is taken only as pages
        // are used. A statement of several rows inside a transaction keeps the pages it
        // changes in a statement journal, a temporary file by default: one write call per
        // page and statement, which costs more than the insert itself.
        setting(QStringLiteral("PRAGMA cache_size=-%1").arg(SqlitePageCacheKiB), QString());
        // On a local disk the pages are read through a memory map of the file: a read
        // takes the page the system already holds for the file instead of copying it into
        // a cache slot of its own, which the first list of a session would otherwise fill
        // from nothing (tens of megabytes taken, touched and copied). Changed pages still
        // go through the cache above. Pages past the map are read as before.
        m_mapped = OnLocalFileSystem(m_impl.Directory);
        if (m_mapped)
            setting(QStringLiteral("PRAGMA mmap_size=%1").arg(SqliteMapBytes), QString());
        setting(QStringLiteral("PRAGMA temp_store=MEMORY"), QString());
        setting(QStringLiteral("PRAGMA foreign_keys=OFF"), QString());
        setting(QStringLiteral("PRAGMA case_sensitive_like=OFF"), QString());
        setting(QStringLiteral("SELECT count(*) FROM sqlite_master"), QString());
    }
    if (!readOnlyDir) {
        try {
            m_impl.Locks = SessionLockArea(database.Session(), m_impl.Directory);
        } catch (const Exception&) {
            drop();
            throw;
        }
    }
}

// --- SQL forms and structure

QVariant TSqliteDriver::DateTimeToStorage(TFieldType type, double value) const
{
    return IsoDateTimeText(value, type);
}

bool TSqliteDriver::StructureUnchanged()
{
    QSqlQuery& q = m_impl.Prepared(QStringLiteral("PRAGMA schema_version"));
    m_impl.Exec(q, {}, QString());
    const qint64 version = m_impl.Next(q) ? q.value(0).toLongLong() : -1;
    q.finish();
    const bool same = version == m_schemaVersion && version >= 0;
    m_schemaVersion = version;
    return same;
}

QStringList TSqliteDriver::TableNames(bool)
{
    QStringList list;
    QSqlQuery q(m_impl.Db());
    if (!q.exec(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table'")))
        throw m_impl.Error(q.lastError(), QString());
    while (m_impl.Next(q)) {
        const QString n = q.value(0).toString();
        if (n.startsWith(QLatin1String("sqlite_")) || n.startsWith(QLatin1String(InternalTablePrefix), Qt::CaseInsensitive))
            continue;
        list.append(n);
    }
    return list;
}

QString TSqliteDriver::ColumnType(const TFieldDef& def) const
{
    return DeclaredTypeOf(def);
}

void TSqliteDriver::AddPrimaryKey(const TTableInfo& info, TIndexDef& def)
{
    // SQLite cannot add a primary key to a table: a unique index stands in for it.
    def.Options |= ixUnique;
    if (def.Name.isEmpty())
        def.Name = QStringLiteral("PRIMARY");
    m_impl.CreateIndex(info.Name, def);
}

void TSqliteDriver::RenameTable(TDatabase& db, const TTableInfo& info, const QString& newName)
{
    // The layer names indexes after their table: they are made again under the new name,
    // in one transaction with the rename.
    const TIndexDefs indexes = info.IndexDefs;
    const bool own = !db.InTransaction();
    if (own)
        db.StartTransaction();
    try {
        for (int i = 0; i < indexes.Count(); ++i) {
            if (!(indexes[i]->Options & ixPrimary))
                m_impl.ExecDirect(QStringLiteral("DROP INDEX ") + DdlName(PhysicalIndexName(info.Name, indexes[i]->Name)));
        }
        m_impl.ExecDirect(QStringLiteral("ALTER TABLE ") + info.Quoted + QStringLiteral(" RENAME TO ") + DdlName(newName));
        for (int i = 0; i < indexes.Count(); ++i) {
            if (!(indexes[i]->Options & ixPrimary))
                m_impl.CreateIndex(newName, *indexes[i]);
        }
        if (own)
            db.Commit();
    } catch (const Exception&) {
        if (own)
            db.Rollback();
        throw;
    }
}

// --- rows

QVariant TSqliteDriver::LastInsertId()
{
    QSqlQuery& id = m_impl.Prepared(QStringLiteral("SELECT last_insert_rowid()"));
    m_impl.Exec(id, {}, QString());
    QVariant v;
    if (m_impl.Next(id))
        v = id.value(0);
    id.finish();
    return v;
}

QString TSqliteDriver::ChangeStamp()
{
    // No change of rows on this connection (total_changes), none committed by other
    // programs (data_version) and no change of structure (schema_version).
    QSqlQuery& v = m_impl.Prepared(
        QStringLiteral("SELECT total_changes(), data_version, schema_version FROM pragma_data_version, pragma_schema_version"));
    m_impl.Exec(v, {}, QString());
    QString stamp;
    if (m_impl.Next(v))
        stamp = v.value(0).toString() + QLatin1Char('/') + v.value(1).toString() + QLatin1Char('/') + v.value(2).toString();
    v.finish();
    return stamp;
}

qint64 TSqliteDriver::DataVersion()
{
    QSqlQuery& q = m_impl.Prepared(QStringLiteral("PRAGMA data_version"));
    m_impl.Exec(q, {}, QString());
    const qint64 v = m_impl.Next(q) ? q.value(0).toLongLong() : 0;
    q.finish();
    return v;
}

// --- transactions

void TSqliteDriver::FinishStatements()
{
    // Reset, still prepared: no kept statement holds the read of an older state.
    for (auto& q : m_impl.Statements)
        q->finish();
}

void TSqliteDriver::Begin()
{
    // A transaction's changed pages need the large cache, also in the middle of a scan.
    if (m_scanCache)
        EndLargeScan();
    // IMMEDIATE takes the write lock at once, so two writers never deadlock by upgrading
    // their read locks at the same time.
    FinishStatements();
    m_impl.ExecDirect(QStringLiteral("BEGIN IMMEDIATE"));
}

void TSqliteDriver::Commit()
{
    FinishStatements();
    m_impl.ExecDirect(QStringLiteral("COMMIT"));
}

void TSqliteDriver::Rollback()
{
    FinishStatements();
    m_impl.ExecDirect(QStringLiteral("ROLLBACK"));
}

// --- maintenance

void TSqliteDriver::CheckNoOtherUsers(const TTableInfo& info) const
{
    if (m_impl.Locks && m_impl.Locks->OthersHold(info.Name))
        throw EDBEngineError(DBIERR_FILEBUSY, QStringLiteral("Table is busy.\nTable: %1").arg(info.Name));
}

// Pack and Verify: see sqlitemaint.cpp.

void TSqliteDriver::RebuildIndexes(const TTableInfo& info)
{
    CheckNoOtherUsers(info);
    m_impl.Statements.clear();
    m_impl.ExecDirect(QStringLiteral("REINDEX %1").arg(info.Quoted));
}

int TSqliteDriver::RebuildTable(TDatabase& db, const TTableInfo& info)
{
    CheckNoOtherUsers(info);
    m_impl.Statements.clear();
    const QString quotedName = QString(info.Name).replace(QLatin1Char('\''), QLatin1String("''"));
    QSqlQuery q(m_impl.Db());
    if (!q.exec(QStringLiteral("SELECT sql FROM sqlite_master WHERE type = 'table' AND name = '%1'").arg(quotedName)))
        throw m_impl.Error(q.lastError(), info.Name);
    if (!m_impl.Next(q, info.Name))
        throw EDBEngineError(DBIERR_NOSUCHTABLE, QStringLiteral("Table does not exist.\nTable: %1").arg(info.Name));
    const QString createSql = q.value(0).toString();
    QStringList indexSql;
    if (!q.exec(QStringLiteral("SELECT sql FROM sqlite_master WHERE type = 'index' AND sql IS NOT NULL AND tbl_name = '%1'")
                    .arg(quotedName)))
        throw m_impl.Error(q.lastError(), info.Name);
    while (m_impl.Next(q, info.Name))
        indexSql.append(q.value(0).toString());
    q.finish();
    const QString tmp = m_impl.Quote(QStringLiteral("vesk$rebuild$") + info.Name);
    const bool own = !db.InTransaction();
    if (own)
        db.StartTransaction();
    int rows = 0;
    try {
        m_impl.ExecDirect(QStringLiteral("DROP TABLE IF EXISTS %1").arg(tmp));
        m_impl.ExecDirect(QStringLiteral("ALTER TABLE %1 RENAME TO %2").arg(info.Quoted, tmp));
        m_impl.ExecDirect(createSql);
        QSqlQuery copy(m_impl.Db());
        if (!copy.exec(QStringLiteral("INSERT OR IGNORE INTO %1 SELECT * FROM %2").arg(info.Quoted, tmp)))
            throw m_impl.Error(copy.lastError(), info.Name);
        rows = copy.numRowsAffected();
        // Dropping the old copy drops its indexes: every one is made again on the new
        // table, and a failure undoes the rebuild rather than leave the table without them.
        m_impl.ExecDirect(QStringLiteral("DROP TABLE %1").arg(tmp));
        for (const QString& s : indexSql)
            m_impl.ExecDirect(s, info.Name);
        if (own)
            db.Commit();
    } catch (const Exception&) {
        if (own)
            db.Rollback();
        m_impl.ForgetAll();
        throw;
    }
    m_impl.ForgetAll();
    return rows;
}
