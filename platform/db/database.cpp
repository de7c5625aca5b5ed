#include "platform/db/database.h"

#include "platform/core/datetime.h"

#include "platform/db/dataset.h"
#include "platform/db/dbimpl.h"
#include "platform/db/lockarea.h"
#include "platform/db/session.h"

#include <QAtomicInt>
#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlDriver>
#include <QSqlField>
#include <QSqlIndex>
#include <QSqlRecord>
#include <QTime>

#include <cmath>

const char* const LocalDatabaseFileName = "VeskTables.sqlite";
const char* const LockAreaFolderName = ".vesklock";

// The layer's own bookkeeping tables start with this and are never listed.
static const char* const InternalTablePrefix = "vesk$";

QString BareTableName(const QString& tableName)
{
    QString name = tableName.trimmed();
    const int slash = std::max(name.lastIndexOf(QLatin1Char('/')), name.lastIndexOf(QLatin1Char('\\')));
    if (slash >= 0)
        name = name.mid(slash + 1);
    for (const char* ext : {".db", ".dbf", ".DB", ".DBF"}) {
        if (name.endsWith(QLatin1String(ext), Qt::CaseInsensitive)) {
            name.chop(int(qstrlen(ext)));
            break;
        }
    }
    return name;
}

// --- value conversion

static int ParseDigits(const QChar* p, int n, bool& ok)
{
    int v = 0;
    for (int i = 0; i < n; ++i) {
        const ushort c = p[i].unicode();
        if (c < '0' || c > '9') {
            ok = false;
            return 0;
        }
        v = v * 10 + (c - '0');
    }
    return v;
}

bool ParseIsoDateTime(const QString& text, double& value)
{
    const int len = int(text.size());
    const QChar* p = text.constData();
    bool ok = true;
    double date = 0;
    int pos = 0;
    if (len >= 10 && p[4] == QLatin1Char('-') && p[7] == QLatin1Char('-')) {
        const int y = ParseDigits(p, 4, ok);
        const int m = ParseDigits(p + 5, 2, ok);
        const int d = ParseDigits(p + 8, 2, ok);
        if (!ok || !TryEncodeDate(y, m, d, date))
            return false;
        pos = 10;
        if (pos < len && (p[pos] == QLatin1Char(' ') || p[pos] == QLatin1Char('T')))
            ++pos;
    }
    double time = 0;
    if (pos + 8 <= len && p[pos + 2] == QLatin1Char(':') && p[pos + 5] == QLatin1Char(':')) {
        const int h = ParseDigits(p + pos, 2, ok);
        const int mi = ParseDigits(p + pos + 3, 2, ok);
        const int s = ParseDigits(p + pos + 6, 2, ok);
        int ms = 0;
        int q = pos + 8;
        if (q < len && p[q] == QLatin1Char('.')) {
            ++q;
            int digits = 0;
            int frac = 0;
            while (q < len && p[q].isDigit()) {
                if (digits < 3) {
                    frac = frac * 10 + p[q].digitValue();
                    ++digits;
                }
                ++q;
            }
            while (digits < 3) {
                frac *= 10;
                ++digits;
            }
            ms = frac;
        }
        if (!ok || h > 23 || mi > 59 || s > 59)
            return false;
        time = (h * 3600000.0 + mi * 60000.0 + s * 1000.0 + ms) / MSecsPerDay;
    } else if (pos == 0) {
        return false;
    }
    value = date < 0 ? date - time : date + time;
    return true;
}

static QString IsoText(double value, TFieldType type)
{
    int y, mo, d, h, mi, s, ms;
    DecodeDateTime(value, y, mo, d, h, mi, s, ms);
    QString time = QStringLiteral("%1:%2:%3").arg(h, 2, 10, QLatin1Char('0')).arg(mi, 2, 10, QLatin1Char('0')).arg(s, 2, 10, QLatin1Char('0'));
    if (ms)
        time += QStringLiteral(".%1").arg(ms, 3, 10, QLatin1Char('0'));
    const QString date = QStringLiteral("%1-%2-%3").arg(y, 4, 10, QLatin1Char('0')).arg(mo, 2, 10, QLatin1Char('0')).arg(d, 2, 10, QLatin1Char('0'));
    if (type == ftDate)
        return date;
    if (type == ftTime)
        return time;
    return date + QLatin1Char(' ') + time;
}

QVariant FromStorage(TFieldType type, const QVariant& raw)
{
    if (raw.isNull())
        return QVariant();
    const int tid = raw.typeId();
    switch (type) {
    case ftString:
    case ftFixedChar:
    case ftWideString:
    case ftMemo:
    case ftFmtMemo:
    case ftOraClob:
        if (tid == QMetaType::QString)
            return raw;
        if (tid == QMetaType::QByteArray)
            return QString::fromUtf8(raw.toByteArray());
        return raw.toString();
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftAutoInc:
        if (tid == QMetaType::Int)
            return raw;
        if (tid == QMetaType::Double)
            return int(std::llround(raw.toDouble()));
        if (tid == QMetaType::QString) {
            bool ok = false;
            const double d = raw.toString().trimmed().toDouble(&ok);
            return ok ? QVariant(int(std::llround(d))) : QVariant();
        }
        return int(raw.toLongLong());
    case ftLargeint:
        if (tid == QMetaType::LongLong)
            return raw;
        return raw.toLongLong();
    case ftBoolean:
        if (tid == QMetaType::Bool)
            return raw;
        if (tid == QMetaType::QString) {
            const QString s = raw.toString().trimmed();
            return s == QLatin1String("1") || s.startsWith(QLatin1Char('t'), Qt::CaseInsensitive)
                || s.startsWith(QLatin1Char('T')) || s == QLatin1String("-1");
        }
        return raw.toLongLong() != 0;
    case ftFloat:
    case ftCurrency:
    case ftBCD:
        if (tid == QMetaType::Double)
            return raw;
        if (tid == QMetaType::QString) {
            bool ok = false;
            const double d = raw.toString().trimmed().toDouble(&ok);
            return ok ? QVariant(d) : QVariant();
        }
        return raw.toDouble();
    case ftDate:
    case ftTime:
    case ftDateTime: {
        double v = 0;
        if (tid == QMetaType::Double)
            return raw;
        if (tid == QMetaType::QString) {
            const QString s = raw.toString();
            if (s.isEmpty())
                return QVariant();
            if (ParseIsoDateTime(s, v))
                return v;
            bool ok = false;
            v = s.toDouble(&ok);
            return ok ? QVariant(v) : QVariant();
        }
        if (tid == QMetaType::QDateTime)
            return DateTimeFromQDateTime(raw.toDateTime());
        if (tid == QMetaType::QDate)
            return DateTimeFromQDate(raw.toDate());
        if (tid == QMetaType::QTime)
            return DateTimeFromQTime(raw.toTime());
        return raw.toDouble();
    }
    default:
        if (tid == QMetaType::QString)
            return raw.toString().toUtf8();
        return raw;
    }
}

QVariant TDatabase::Impl::ToStorage(TFieldType type, const QVariant& value) const
{
    if (value.isNull() || !value.isValid())
        return QVariant(QMetaType::fromType<QString>());
    const QVariant v = FromStorage(type, value);
    if (v.isNull())
        return QVariant(QMetaType::fromType<QString>());
    switch (type) {
    case ftBoolean:
        return v.toBool() ? 1 : 0;
    case ftDate:
    case ftTime:
    case ftDateTime:
        if (IsSQLiteFamily())
            return IsoText(v.toDouble(), type);
        if (type == ftDate)
            return QDateFromDateTime(v.toDouble());
        if (type == ftTime)
            return QTimeFromDateTime(v.toDouble());
        return QDateTimeFromDateTime(v.toDouble());
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftAutoInc:
        return v.toInt();
    default:
        return v;
    }
}

// --- declared types of local tables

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

// --- errors

EDBEngineError MakeEngineError(const QSqlError& error, TDatabaseKind kind, const QString& context)
{
    const QString driverText = error.driverText();
    const QString dbText = error.databaseText();
    const QString native = error.nativeErrorCode();
    const QString all = (dbText + QLatin1Char(' ') + driverText).toLower();
    int code = DBIERR_UNKNOWNSQL;
    QString message;
    auto has = [&](const char* s) { return all.contains(QLatin1String(s)); };
    const QString state = native.section(QLatin1Char(';'), 0, 0).trimmed();
    if (has("unique constraint") || has("duplicate key") || has("primary key must be unique") || has("is not unique")
        || has("duplicate entry") || state == QLatin1String("23505")
        || ((state == QLatin1String("23000")) && (has("unique") || has("duplicate") || has("primary key")))) {
        code = DBIERR_KEYVIOL;
        message = QStringLiteral("Key violation.");
    } else if (has("not null constraint") || has("may not be null") || state == QLatin1String("23502") || has("violates not-null")
               || has("cannot insert the value null")) {
        code = DBIERR_REQDERR;
        message = QStringLiteral("Field value required.");
    } else if (has("check constraint") || state == QLatin1String("23514")) {
        code = DBIERR_MINVALERR;
        message = QStringLiteral("Field value out of lower bound.");
    } else if (has("foreign key") || state == QLatin1String("23503")) {
        code = DBIERR_FORIEGNKEYERR;
        message = QStringLiteral("Master record missing.");
    } else if (has("no such table") || state == QLatin1String("42P01") || state == QLatin1String("42S02")
               || (has("does not exist") && has("relation")) || has("invalid object name") || has("table or view does not exist")) {
        code = DBIERR_NOSUCHTABLE;
        message = QStringLiteral("Table does not exist.");
    } else if (has("already exists") || state == QLatin1String("42P07") || state == QLatin1String("42S01")) {
        code = DBIERR_TABLEEXISTS;
        message = QStringLiteral("Table already exists.");
    } else if (has("database is locked") || has("database table is locked") || state == QLatin1String("HYT00")
               || state == QLatin1String("HYT01") || native == QLatin1String("5") || native == QLatin1String("6")) {
        code = DBIERR_LOCKTIMEOUT;
        message = QStringLiteral("Lock time out.");
    } else if (state == QLatin1String("40001") || state == QLatin1String("40P01") || has("deadlock")) {
        code = DBIERR_DEADLOCK;
        message = QStringLiteral("A deadlock was detected.");
    } else if (has("readonly database") || has("read-only") || native == QLatin1String("8")) {
        code = DBIERR_TABLEREADONLY;
        message = QStringLiteral("Table is read only.");
    } else if (has("malformed") || has("not a database") || native == QLatin1String("11") || native == QLatin1String("26")) {
        code = DBIERR_FILECORRUPT;
        message = QStringLiteral("Corrupt file - other than header.");
    } else if (has("disk is full") || has("disk i/o") || native == QLatin1String("13") || native == QLatin1String("10")) {
        code = DBIERR_DISKFULL;
        message = QStringLiteral("Disk write error.");
    } else if (state == QLatin1String("IM002") || state == QLatin1String("IM003") || has("can't open lib") || has("driver not loaded")
               || has("data source name not found")) {
        code = DBIERR_CANTLOADLIBRARY;
        message = QStringLiteral("Unable to load the database driver.");
    } else if (state.startsWith(QLatin1String("08")) || has("unable to open database") || has("could not connect")
               || has("connection refused") || native == QLatin1String("14")) {
        code = DBIERR_OPENFAILED;
        message = QStringLiteral("Unable to open database.");
    } else if (has("syntax error") || state == QLatin1String("42000") || state == QLatin1String("42601")) {
        code = DBIERR_SQLSYNTAX;
        message = QStringLiteral("Invalid SQL statement.");
    } else if (has("no such column") || state == QLatin1String("42703") || state == QLatin1String("42S22")) {
        code = DBIERR_INVALIDFIELDNAME;
        message = QStringLiteral("Invalid field name.");
    } else {
        message = QStringLiteral("General SQL error.");
    }
    QString detail = dbText.isEmpty() ? driverText : dbText;
    QString full = message;
    if (!detail.isEmpty())
        full += QLatin1Char('\n') + detail;
    if (!context.isEmpty())
        full += QLatin1Char('\n') + context;
    EDBEngineError e(code, full, native.toInt());
    TDBError d;
    d.ErrorCode = code;
    d.NativeError = native.toInt();
    d.Message = detail + (state.isEmpty() ? QString() : QStringLiteral(" [%1]").arg(native));
    e.AddError(d);
    Q_UNUSED(kind);
    return e;
}

// --- Impl

QString TDatabase::Impl::Quote(const QString& identifier) const
{
    QString s = identifier;
    s.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + s + QLatin1Char('"');
}

QString TDatabase::Impl::DdlName(const QString& identifier) const
{
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z_][A-Za-z0-9_$]*$"));
    if (IsLocal() || !plain.match(identifier).hasMatch())
        return Quote(identifier);
    return identifier;
}

QString TDatabase::Impl::NullsOrder(bool descending) const
{
    if (Kind == TDatabaseKind::PostgreSQL || Kind == TDatabaseKind::Oracle)
        return descending ? QStringLiteral(" NULLS LAST") : QStringLiteral(" NULLS FIRST");
    return QString();
}

bool TDatabase::Impl::SupportsLimit() const
{
    return Kind == TDatabaseKind::Local || Kind == TDatabaseKind::SQLite || Kind == TDatabaseKind::PostgreSQL
        || Kind == TDatabaseKind::MySQL;
}

QSqlQuery& TDatabase::Impl::Prepared(const QString& sql)
{
    auto it = Statements.find(sql);
    if (it != Statements.end()) {
        it.value()->finish();
        return *it.value();
    }
    if (Statements.size() > 200)
        Statements.clear();
    auto q = std::make_shared<QSqlQuery>(Db());
    q->setForwardOnly(true);
    if (!q->prepare(sql))
        throw MakeEngineError(q->lastError(), Kind, sql);
    Statements.insert(sql, q);
    return *q;
}

void TDatabase::Impl::Exec(QSqlQuery& q, const QVariantList& values, const QString& context)
{
    for (int i = 0; i < values.size(); ++i)
        q.bindValue(i, values[i]);
    if (!q.exec()) {
        const QSqlError err = q.lastError();
        q.finish();
        throw MakeEngineError(err, Kind, context);
    }
}

bool TDatabase::Impl::Next(QSqlQuery& q, const QString& context)
{
    if (q.next())
        return true;
    if (q.lastError().isValid()) {
        const QSqlError err = q.lastError();
        q.finish();
        throw MakeEngineError(err, Kind, context);
    }
    return false;
}

void TDatabase::Impl::ExecDirect(const QString& sql, const QString& context)
{
    QSqlQuery q(Db());
    if (!q.exec(sql))
        throw MakeEngineError(q.lastError(), Kind, context.isEmpty() ? sql : context);
}

void TDatabase::Impl::Forget(const QString& tableName)
{
    // Prepared statements stay: SQLite prepares them again itself after a structure change,
    // and statements of a structure that changed are not produced any more.
    Tables.erase(BareTableName(tableName).toUpper());
}

std::shared_ptr<TTableInfo> TDatabase::Impl::Table(const QString& tableName)
{
    auto info = FindTable(tableName);
    if (!info)
        throw EDBEngineError(DBIERR_NOSUCHTABLE,
                             QStringLiteral("Table does not exist.\nTable: %1").arg(BareTableName(tableName)));
    return info;
}

static void ReadLocalIndexes(TDatabase::Impl& impl, TTableInfo& info)
{
    QSqlQuery list(impl.Db());
    if (!list.exec(QStringLiteral("PRAGMA index_list(%1)").arg(info.Quoted)))
        return;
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
            continue;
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
        throw MakeEngineError(q.lastError(), impl.Kind, bare);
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
        throw MakeEngineError(cols.lastError(), impl.Kind, bare);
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
    ReadLocalIndexes(impl, *info);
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

TFieldType OdbcFieldType(const QSqlField& f, int& size)
{
    size = 0;
    const int sqlType = f.typeID();
    const int len = f.length();
    switch (sqlType) {
    case 1:    // SQL_CHAR
    case -8:   // SQL_WCHAR
    case 12:   // SQL_VARCHAR
    case -9:   // SQL_WVARCHAR
        if (len <= 0 || len > 8000)
            return ftMemo;
        size = len;
        return ftString;
    case -1:   // SQL_LONGVARCHAR
    case -10:  // SQL_WLONGVARCHAR
        return ftMemo;
    case 5: return ftSmallint;
    case -6: return ftSmallint;
    case 4: return ftInteger;
    case -5: return ftLargeint;
    case -7: return ftBoolean;
    case 6:
    case 7:
    case 8: return ftFloat;
    case 2:
    case 3:
        if (f.precision() == 0 && len > 0 && len <= 9)
            return ftInteger;
        size = f.precision();
        return ftBCD;
    case 9:
    case 91: return ftDate;
    case 10:
    case 92: return ftTime;
    case 11:
    case 93: return ftDateTime;
    case -2: size = len; return ftBytes;
    case -3: size = len; return ftVarBytes;
    case -4: return ftBlob;
    default:
        break;
    }
    switch (f.metaType().id()) {
    case QMetaType::Int: return ftInteger;
    case QMetaType::LongLong: return ftLargeint;
    case QMetaType::Double: return ftFloat;
    case QMetaType::Bool: return ftBoolean;
    case QMetaType::QDate: return ftDate;
    case QMetaType::QTime: return ftTime;
    case QMetaType::QDateTime: return ftDateTime;
    case QMetaType::QByteArray: return ftBlob;
    default:
        if (len > 0 && len <= 8000) {
            size = len;
            return ftString;
        }
        return ftMemo;
    }
}

static void ReadPostgresIndexes(TDatabase::Impl& impl, TTableInfo& info)
{
    QSqlQuery q(impl.Db());
    q.prepare(QStringLiteral(
        "SELECT i.relname, ix.indisunique, ix.indisprimary, a.attname, k.ord "
        "FROM pg_class t JOIN pg_index ix ON t.oid = ix.indrelid JOIN pg_class i ON i.oid = ix.indexrelid "
        "JOIN LATERAL unnest(ix.indkey) WITH ORDINALITY AS k(attnum, ord) ON true "
        "JOIN pg_attribute a ON a.attrelid = t.oid AND a.attnum = k.attnum "
        "WHERE lower(t.relname) = lower(?) AND pg_table_is_visible(t.oid) ORDER BY ix.indisprimary DESC, i.relname, k.ord"));
    q.addBindValue(info.Name);
    if (!q.exec())
        return;
    QString current;
    TIndexDef* def = nullptr;
    while (impl.Next(q, info.Name)) {
        const QString name = q.value(0).toString();
        if (name != current) {
            current = name;
            TIndexOptions o = 0;
            if (q.value(1).toBool() || q.value(1).toString() == QLatin1String("1"))
                o |= ixUnique;
            if (q.value(2).toBool() || q.value(2).toString() == QLatin1String("1"))
                o |= ixPrimary;
            def = info.IndexDefs.Add(name.toUpper(), QString(), o);
        }
        const QString col = q.value(3).toString();
        const int c = info.FieldDefs.IndexOf(col);
        const QString shown = c >= 0 ? info.FieldDefs[c]->Name : col;
        def->Fields = def->Fields.isEmpty() ? shown : def->Fields + QLatin1Char(';') + shown;
    }
}

static std::shared_ptr<TTableInfo> ReadOdbcTable(TDatabase::Impl& impl, const QString& bare)
{
    QSqlDatabase db = impl.Db();
    QString actual;
    const QStringList tables = db.tables(QSql::Tables) + db.tables(QSql::Views);
    for (const QString& t : tables) {
        if (t.compare(bare, Qt::CaseInsensitive) == 0) {
            actual = t;
            break;
        }
    }
    if (actual.isEmpty())
        return nullptr;
    auto info = std::make_shared<TTableInfo>();
    info->Name = actual;
    info->Quoted = impl.Quote(actual);
    // Escaped, so the driver does not fold the case of a mixed-case name.
    const QString escaped = db.driver()->escapeIdentifier(actual, QSqlDriver::TableName);
    const QSqlRecord rec = db.record(escaped);
    for (int i = 0; i < rec.count(); ++i) {
        const QSqlField f = rec.field(i);
        int size = 0;
        const TFieldType type = OdbcFieldType(f, size);
        TFieldDef* def = info->FieldDefs.Add(f.name(), type, size, f.requiredStatus() == QSqlField::Required);
        if (f.isAutoValue()) {
            def->DataType = ftAutoInc;
            def->Required = false;
            info->AutoIncColumn = i;
        }
        info->NoCase.append(false);
    }
    if (impl.Kind == TDatabaseKind::PostgreSQL)
        ReadPostgresIndexes(impl, *info);
    const QSqlIndex pk = db.primaryIndex(escaped);
    if (!pk.isEmpty()) {
        QStringList names;
        for (int i = 0; i < pk.count(); ++i) {
            const int c = info->FieldDefs.IndexOf(pk.fieldName(i));
            if (c >= 0) {
                info->PrimaryColumns.append(c);
                names.append(info->FieldDefs[c]->Name);
            }
        }
        if (!info->IndexDefs.Primary()) {
            TIndexDefs reordered;
            reordered.Add(pk.name().toUpper(), names.join(QLatin1Char(';')), ixPrimary | ixUnique);
            for (int i = 0; i < info->IndexDefs.Count(); ++i)
                *reordered.AddIndexDef() = *info->IndexDefs[i];
            info->IndexDefs.Assign(reordered);
        }
    } else if (TIndexDef* p = info->IndexDefs.Primary()) {
        for (const QString& n : p->FieldList())
            info->PrimaryColumns.append(info->FieldDefs.IndexOf(n));
    }
    if (impl.Kind == TDatabaseKind::SQLite) {
        // The SQLite ODBC driver: the rowid is there as on local databases.
        info->HasRowid = true;
    }
    return info;
}

std::shared_ptr<TTableInfo> TDatabase::Impl::FindTable(const QString& tableName)
{
    const QString bare = BareTableName(tableName);
    const QString key = bare.toUpper();
    auto it = Tables.find(key);
    if (it != Tables.end())
        return it->second;
    if (bare.isEmpty())
        return nullptr;
    std::shared_ptr<TTableInfo> info = Kind == TDatabaseKind::Local ? ReadLocalTable(*this, bare) : ReadOdbcTable(*this, bare);
    if (info)
        Tables[key] = info;
    return info;
}

// --- TDatabase

TDatabase::TDatabase(QObject* owner)
    : QObject(owner), m_impl(std::make_unique<Impl>())
{
    m_impl->Owner = this;
    RememberDatabase(&::Session(), this);
}

TDatabase::~TDatabase()
{
    try {
        Close();
    } catch (...) {
    }
    if (TSession* s = FindSession(m_sessionName))
        ForgetDatabase(s, this);
}

void TDatabase::SetDatabaseName(const QString& name)
{
    if (Connected() && name != m_databaseName)
        DatabaseError(QStringLiteral("Cannot change the name of an open database"));
    m_databaseName = name;
}

void TDatabase::SetDriverName(const QString& name)
{
    m_driverName = name;
}

QString TDatabase::ParamValue(const QString& name) const
{
    for (const QString& p : m_params) {
        const int eq = p.indexOf(QLatin1Char('='));
        if (eq < 0)
            continue;
        if (p.left(eq).trimmed().compare(name, Qt::CaseInsensitive) == 0)
            return p.mid(eq + 1);
    }
    return QString();
}

void TDatabase::SetSessionName(const QString& name)
{
    if (name.compare(m_sessionName, Qt::CaseInsensitive) == 0) {
        m_sessionName = name;
        return;
    }
    ForgetDatabase(FindSession(m_sessionName), this);
    m_sessionName = name;
    RememberDatabase(FindSession(m_sessionName), this);
}

TSession* TDatabase::Session() const
{
    TSession* s = FindSession(m_sessionName);
    if (!s)
        DatabaseError(QStringLiteral("Session '%1' not found").arg(m_sessionName));
    return s;
}

QString TDatabase::Directory() const
{
    if (!m_directory.isEmpty())
        return m_directory;
    const QString path = ParamValue(QStringLiteral("PATH"));
    if (!path.isEmpty())
        return path;
    if (!m_databaseName.isEmpty() && QFileInfo(m_databaseName).isDir())
        return m_databaseName;
    return QString();
}

void TDatabase::SetDirectory(const QString& directory)
{
    if (Connected() && directory != m_directory)
        DatabaseError(QStringLiteral("Cannot change the directory of an open database"));
    m_directory = directory;
}

QString TDatabase::DatabaseFile() const
{
    if (IsSQLBased())
        return QString();
    const QString dir = Directory();
    return dir.isEmpty() ? QString() : QDir(dir).filePath(QLatin1String(LocalDatabaseFileName));
}

bool TDatabase::IsSQLBased() const
{
    const QString d = m_driverName.trimmed().toUpper();
    if (!ParamValue(QStringLiteral("ODBC CONNECT STRING")).isEmpty() || !ParamValue(QStringLiteral("CONNECT STRING")).isEmpty())
        return true;
    return !(d.isEmpty() || d == QLatin1String("STANDARD") || d == QLatin1String("PARADOX") || d == QLatin1String("SQLITE"));
}

TDatabaseKind TDatabase::Kind() const
{
    if (m_impl->Connected)
        return m_impl->Kind;
    return IsSQLBased() ? TDatabaseKind::OtherODBC : TDatabaseKind::Local;
}

bool TDatabase::Connected() const
{
    return m_impl->Connected;
}

void TDatabase::SetConnected(bool value)
{
    if (value)
        Open();
    else
        Close();
}

static QString OdbcConnectString(const TDatabase& db)
{
    QString s = db.ParamValue(QStringLiteral("ODBC CONNECT STRING"));
    if (s.isEmpty())
        s = db.ParamValue(QStringLiteral("CONNECT STRING"));
    if (!s.isEmpty())
        return s;
    QStringList parts;
    const QString server = db.ParamValue(QStringLiteral("SERVER NAME"));
    if (!server.isEmpty())
        parts << QStringLiteral("DSN=%1").arg(server);
    const QString database = db.ParamValue(QStringLiteral("DATABASE NAME"));
    if (!database.isEmpty())
        parts << QStringLiteral("DATABASE=%1").arg(database);
    const QString user = db.ParamValue(QStringLiteral("USER NAME"));
    if (!user.isEmpty())
        parts << QStringLiteral("UID=%1").arg(user);
    const QString password = db.ParamValue(QStringLiteral("PASSWORD"));
    if (!password.isEmpty())
        parts << QStringLiteral("PWD=%1").arg(password);
    return parts.join(QLatin1Char(';'));
}

void TDatabase::Open()
{
    if (m_impl->Connected)
        return;
    static QAtomicInt counter;
    TSession* session = Session();
    if (!session->Active())
        session->Open();
    m_impl->ConnectionName = QStringLiteral("vesk-db-%1").arg(counter.fetchAndAddRelaxed(1));
    m_impl->ForgetAll();
    if (!IsSQLBased()) {
        const QString dir = Directory();
        if (dir.isEmpty() || !QFileInfo(dir).isDir())
            throw EDBEngineError(DBIERR_OPENFAILED,
                                 QStringLiteral("Unable to open database.\nDirectory is not accessible: %1").arg(dir));
        m_impl->Directory = QDir(dir).absolutePath();
        m_impl->Kind = TDatabaseKind::Local;
        bool readOnlyDir = false;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_impl->ConnectionName);
            db.setDatabaseName(QDir(m_impl->Directory).filePath(QLatin1String(LocalDatabaseFileName)));
            // A rollback journal and a generous busy time-out: WAL needs shared memory,
            // which a network share does not give.
            // A directory nobody may write to (a read-only copy) is opened read-only and
            // without a lock area: nothing can be changed there, so nothing is locked.
            readOnlyDir = !QFileInfo(m_impl->Directory).isWritable();
            db.setConnectOptions(readOnlyDir ? QStringLiteral("QSQLITE_BUSY_TIMEOUT=15000;QSQLITE_OPEN_READONLY")
                                             : QStringLiteral("QSQLITE_BUSY_TIMEOUT=15000"));
            if (!db.open()) {
                const QSqlError err = db.lastError();
                db = QSqlDatabase();
                QSqlDatabase::removeDatabase(m_impl->ConnectionName);
                throw MakeEngineError(err, TDatabaseKind::Local, m_impl->Directory);
            }
            QSqlQuery q(db);
            if (!readOnlyDir) {
                q.exec(QStringLiteral("PRAGMA journal_mode=DELETE"));
                q.exec(QStringLiteral("PRAGMA synchronous=FULL"));
            }
            q.exec(QStringLiteral("PRAGMA foreign_keys=OFF"));
            q.exec(QStringLiteral("PRAGMA case_sensitive_like=OFF"));
            if (!q.exec(QStringLiteral("SELECT count(*) FROM sqlite_master"))) {
                const QSqlError err = q.lastError();
                q = QSqlQuery();
                db.close();
                db = QSqlDatabase();
                QSqlDatabase::removeDatabase(m_impl->ConnectionName);
                throw MakeEngineError(err, TDatabaseKind::Local, m_impl->Directory);
            }
        }
        try {
            if (!readOnlyDir)
                m_impl->Locks = SessionLockArea(session, m_impl->Directory);
        } catch (...) {
            QSqlDatabase::database(m_impl->ConnectionName, false).close();
            QSqlDatabase::removeDatabase(m_impl->ConnectionName);
            throw;
        }
    } else {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QODBC"), m_impl->ConnectionName);
        QString connect = OdbcConnectString(*this);
        // The PostgreSQL driver takes binary parameters for large objects unless told that
        // bytea columns are the binary ones; blob columns here are bytea.
        if (connect.contains(QLatin1String("PostgreSQL"), Qt::CaseInsensitive)
            && !connect.contains(QLatin1String("ByteaAsLongVarBinary"), Qt::CaseInsensitive))
            connect += QStringLiteral(";ByteaAsLongVarBinary=1");
        db.setDatabaseName(connect);
        if (!db.open()) {
            const QSqlError err = db.lastError();
            db = QSqlDatabase();
            QSqlDatabase::removeDatabase(m_impl->ConnectionName);
            // The connection string may carry a password: it is not put into the message.
            throw MakeEngineError(err, TDatabaseKind::OtherODBC, QStringLiteral("Database: %1").arg(m_databaseName));
        }
        switch (db.driver()->dbmsType()) {
        case QSqlDriver::PostgreSQL: m_impl->Kind = TDatabaseKind::PostgreSQL; break;
        case QSqlDriver::MSSqlServer: m_impl->Kind = TDatabaseKind::MSSQL; break;
        case QSqlDriver::Oracle: m_impl->Kind = TDatabaseKind::Oracle; break;
        case QSqlDriver::MySqlServer: m_impl->Kind = TDatabaseKind::MySQL; break;
        case QSqlDriver::SQLite: m_impl->Kind = TDatabaseKind::SQLite; break;
        default: {
            QSqlQuery q(db);
            m_impl->Kind = (q.exec(QStringLiteral("select sqlite_version()")) && q.next()) ? TDatabaseKind::SQLite
                                                                                          : TDatabaseKind::OtherODBC;
            break;
        }
        }
        db.setNumericalPrecisionPolicy(QSql::LowPrecisionDouble);
    }
    m_impl->Connected = true;
    m_inTransaction = false;
}

void TDatabase::Close()
{
    if (!m_impl->Connected)
        return;
    // Datasets on this connection close first (their cursors and locks belong to it).
    for (TDataSet* ds : QList<TDataSet*>(m_impl->OpenDataSets)) {
        try {
            ds->Close();
        } catch (...) {
        }
    }
    m_impl->OpenDataSets.clear();
    if (m_inTransaction) {
        try {
            Rollback();
        } catch (...) {
        }
    }
    m_impl->ForgetAll();
    m_impl->Locks.reset();
    {
        QSqlDatabase db = QSqlDatabase::database(m_impl->ConnectionName, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(m_impl->ConnectionName);
    m_impl->Connected = false;
    m_inTransaction = false;
}

void TDatabase::EnsureConnected()
{
    if (!m_impl->Connected)
        Open();
}

qint64 TDatabase::DataVersion()
{
    if (!m_impl->Connected)
        DatabaseError(QStringLiteral("Database '%1' is not connected").arg(m_databaseName));
    if (m_impl->Kind != TDatabaseKind::Local)
        return 0;
    QSqlQuery& q = m_impl->Prepared(QStringLiteral("PRAGMA data_version"));
    m_impl->Exec(q, {}, QString());
    const qint64 v = m_impl->Next(q) ? q.value(0).toLongLong() : 0;
    q.finish();
    return v;
}

QSqlDatabase TDatabase::Connection() const
{
    if (!m_impl->Connected)
        DatabaseError(QStringLiteral("Database '%1' is not connected").arg(m_databaseName));
    return m_impl->Db();
}

void TDatabase::StartTransaction()
{
    EnsureConnected();
    if (m_inTransaction)
        DatabaseError(QStringLiteral("A transaction is already active"));
    if (m_impl->IsSQLiteFamily() && m_impl->Kind == TDatabaseKind::Local) {
        // IMMEDIATE takes the write lock at once, so two writers never deadlock by
        // upgrading their read locks at the same time.
        m_impl->Statements.clear();
        m_impl->ExecDirect(QStringLiteral("BEGIN IMMEDIATE"));
    } else if (!m_impl->Db().transaction()) {
        throw MakeEngineError(m_impl->Db().lastError(), m_impl->Kind, QStringLiteral("Start transaction"));
    }
    m_inTransaction = true;
}

void TDatabase::Commit()
{
    if (!m_inTransaction)
        DatabaseError(QStringLiteral("No transaction is active"));
    if (m_impl->Kind == TDatabaseKind::Local) {
        for (auto& q : m_impl->Statements)
            q->finish();
        m_impl->ExecDirect(QStringLiteral("COMMIT"));
    } else if (!m_impl->Db().commit()) {
        throw MakeEngineError(m_impl->Db().lastError(), m_impl->Kind, QStringLiteral("Commit"));
    }
    m_inTransaction = false;
}

void TDatabase::Rollback()
{
    if (!m_inTransaction)
        DatabaseError(QStringLiteral("No transaction is active"));
    m_inTransaction = false;
    if (m_impl->Kind == TDatabaseKind::Local) {
        for (auto& q : m_impl->Statements)
            q->finish();
        m_impl->ExecDirect(QStringLiteral("ROLLBACK"));
    } else if (!m_impl->Db().rollback()) {
        throw MakeEngineError(m_impl->Db().lastError(), m_impl->Kind, QStringLiteral("Rollback"));
    }
    m_impl->Tables.clear();
}

void TDatabase::GetTableNames(QStringList& list, bool systemTables)
{
    EnsureConnected();
    list.clear();
    if (m_impl->Kind == TDatabaseKind::Local) {
        QSqlQuery q(m_impl->Db());
        if (!q.exec(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table'")))
            throw MakeEngineError(q.lastError(), m_impl->Kind, QString());
        while (m_impl->Next(q)) {
            const QString n = q.value(0).toString();
            if (n.startsWith(QLatin1String("sqlite_")) || n.startsWith(QLatin1String(InternalTablePrefix), Qt::CaseInsensitive))
                continue;
            list.append(n);
        }
    } else {
        list = m_impl->Db().tables(QSql::Tables);
        if (systemTables)
            list += m_impl->Db().tables(QSql::SystemTables);
    }
    std::sort(list.begin(), list.end(), [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
}

bool TDatabase::TableExists(const QString& tableName)
{
    EnsureConnected();
    return m_impl->FindTable(tableName) != nullptr;
}

int TDatabase::Execute(const QString& sql, const QVariantList& values)
{
    EnsureConnected();
    QSqlQuery q(m_impl->Db());
    if (!q.prepare(sql))
        throw MakeEngineError(q.lastError(), m_impl->Kind, sql);
    for (int i = 0; i < values.size(); ++i)
        q.bindValue(i, values[i]);
    if (!q.exec())
        throw MakeEngineError(q.lastError(), m_impl->Kind, sql);
    const int n = q.numRowsAffected();
    const QString head = sql.trimmed().left(12).toUpper();
    if (head.startsWith(QLatin1String("CREATE")) || head.startsWith(QLatin1String("DROP")) || head.startsWith(QLatin1String("ALTER")))
        m_impl->ForgetAll();
    return n;
}

static void CheckNoOtherUsers(TDatabase::Impl& impl, const QString& tableName)
{
    if (impl.Locks && impl.Locks->OthersHold(BareTableName(tableName)))
        throw EDBEngineError(DBIERR_FILEBUSY, QStringLiteral("Table is busy.\nTable: %1").arg(BareTableName(tableName)));
}

void TDatabase::PackTable(const QString& tableName)
{
    EnsureConnected();
    if (m_impl->Kind != TDatabaseKind::Local)
        throw EDBEngineError(DBIERR_NOTSUPPORTED, QStringLiteral("Capability not supported."));
    m_impl->Table(tableName);
    CheckNoOtherUsers(*m_impl, tableName);
    m_impl->Statements.clear();
    m_impl->ExecDirect(QStringLiteral("VACUUM"));
}

QStringList TDatabase::VerifyTable(const QString& tableName)
{
    EnsureConnected();
    QStringList problems;
    if (m_impl->Kind != TDatabaseKind::Local)
        return problems;
    auto info = m_impl->Table(tableName);
    QSqlQuery q(m_impl->Db());
    if (!q.exec(QStringLiteral("PRAGMA integrity_check(%1)").arg(info->Quoted))) {
        if (!q.exec(QStringLiteral("PRAGMA integrity_check")))
            throw MakeEngineError(q.lastError(), m_impl->Kind, tableName);
    }
    while (m_impl->Next(q, tableName)) {
        const QString line = q.value(0).toString();
        if (line.compare(QLatin1String("ok"), Qt::CaseInsensitive) != 0)
            problems.append(line);
    }
    return problems;
}

void TDatabase::RebuildIndexes(const QString& tableName)
{
    EnsureConnected();
    if (m_impl->Kind != TDatabaseKind::Local)
        throw EDBEngineError(DBIERR_NOTSUPPORTED, QStringLiteral("Capability not supported."));
    auto info = m_impl->Table(tableName);
    CheckNoOtherUsers(*m_impl, tableName);
    m_impl->Statements.clear();
    m_impl->ExecDirect(QStringLiteral("REINDEX %1").arg(info->Quoted));
}

int TDatabase::RebuildTable(const QString& tableName)
{
    EnsureConnected();
    if (m_impl->Kind != TDatabaseKind::Local)
        throw EDBEngineError(DBIERR_NOTSUPPORTED, QStringLiteral("Capability not supported."));
    auto info = m_impl->Table(tableName);
    CheckNoOtherUsers(*m_impl, tableName);
    m_impl->Statements.clear();
    QSqlDatabase db = m_impl->Db();
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("SELECT sql FROM sqlite_master WHERE type = 'table' AND name = '%1'").arg(QString(info->Name).replace(QLatin1Char('\''), QLatin1String("''")))) || !m_impl->Next(q, tableName))
        throw MakeEngineError(q.lastError(), m_impl->Kind, tableName);
    QString createSql = q.value(0).toString();
    QStringList indexSql;
    if (q.exec(QStringLiteral("SELECT sql FROM sqlite_master WHERE type = 'index' AND sql IS NOT NULL AND tbl_name = '%1'").arg(QString(info->Name).replace(QLatin1Char('\''), QLatin1String("''"))))) {
        while (m_impl->Next(q, tableName))
            indexSql.append(q.value(0).toString());
    }
    q.finish();
    const QString tmp = QStringLiteral("vesk$rebuild$") + info->Name;
    const bool own = !m_inTransaction;
    if (own)
        StartTransaction();
    int rows = 0;
    try {
        m_impl->ExecDirect(QStringLiteral("DROP TABLE IF EXISTS %1").arg(m_impl->Quote(tmp)));
        m_impl->ExecDirect(QStringLiteral("ALTER TABLE %1 RENAME TO %2").arg(info->Quoted, m_impl->Quote(tmp)));
        m_impl->ExecDirect(createSql);
        QSqlQuery copy(db);
        if (!copy.exec(QStringLiteral("INSERT OR IGNORE INTO %1 SELECT * FROM %2").arg(info->Quoted, m_impl->Quote(tmp))))
            throw MakeEngineError(copy.lastError(), m_impl->Kind, tableName);
        rows = copy.numRowsAffected();
        m_impl->ExecDirect(QStringLiteral("DROP TABLE %1").arg(m_impl->Quote(tmp)));
        for (const QString& s : indexSql) {
            QSqlQuery iq(db);
            iq.exec(s);   // an index whose name survived the rename is already there
        }
        if (own)
            Commit();
    } catch (...) {
        if (own)
            Rollback();
        m_impl->ForgetAll();
        throw;
    }
    m_impl->ForgetAll();
    return rows;
}
