#include "platform/db/odbc/odbcdriver.h"

#include "platform/core/datetime.h"
#include "platform/db/dbtrace.h"
#include "platform/db/servertraits.h"
#include "platform/db/session.h"

#include <QRegularExpression>
#include <QSqlDriver>
#include <QSqlField>
#include <QSqlIndex>
#include <QSqlRecord>
#include <span>

std::unique_ptr<TDbDriver> MakeOdbcDriver(TDatabase::Impl& impl)
{
    return std::make_unique<TOdbcDriver>(impl);
}

static QString OdbcConnectString(const TDatabase& db)
{
    QString s = db.ParamValue(QStringLiteral("ODBC CONNECT STRING"));
    if (s.isEmpty())
        s = db.ParamValue(QStringLiteral("CONNECT STRING"));
    if (!s.isEmpty())
        return s;
    QStringList parts;
    // The data source name comes first and without its key: Qt's ODBC driver puts "DSN="
    // in front of a string that names no DRIVER or SERVER, so a key of our own would make
    // the name "DSN=name", a data source that does not exist.
    const QString server = db.ParamValue(QStringLiteral("SERVER NAME"));
    if (!server.isEmpty())
        parts << server;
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

// --- errors

// True when a server's error names the engine error, by its words (all: the text in lower
// case) or its SQLSTATE; the SQLite words count too (see MapError).
static bool ServerErrorIs(int code, const QString& all, const QString& state)
{
    auto has = [&](const char* s) { return all.contains(QLatin1String(s)); };
    auto is = [&](std::initializer_list<const char*> states) {
        for (const char* s : states)
            if (state == QLatin1String(s))
                return true;
        return false;
    };
    switch (code) {
    case DBIERR_KEYVIOL:
        return has("duplicate key") || has("duplicate entry") || is({"23505"})
               || (is({"23000"}) && (has("unique") || has("duplicate") || has("primary key")));
    case DBIERR_REQDERR: return is({"23502"}) || has("violates not-null") || has("cannot insert the value null");
    case DBIERR_MINVALERR: return is({"23514"});
    case DBIERR_FORIEGNKEYERR: return is({"23503"});
    case DBIERR_NOSUCHTABLE:
        return is({"42P01", "42S02"}) || (has("does not exist") && has("relation")) || has("invalid object name")
               || has("table or view does not exist");
    case DBIERR_TABLEEXISTS: return is({"42P07", "42S01"});
    // MS SQL Server's refusal of a lock asked for with NOWAIT (error 1222) says "time out"
    // but is the refusal of a row another transaction holds.
    case DBIERR_LOCKTIMEOUT: return is({"HYT00", "HYT01"}) && !has("lock request time out");
    case DBIERR_LOCKED:
        return is({"55P03"}) || has("could not obtain lock") || has("resource busy") || has("lock request time out");
    case DBIERR_DEADLOCK: return is({"40001", "40P01"});
    case DBIERR_CANTLOADLIBRARY:
        return is({"IM002", "IM003"}) || has("can't open lib") || has("data source name not found");
    case DBIERR_OPENFAILED:
        return state.startsWith(QLatin1String("08")) || has("could not connect") || has("connection refused");
    case DBIERR_SQLSYNTAX: return is({"42000", "42601"});
    case DBIERR_INVALIDFIELDNAME: return is({"42703", "42S22"});
    default: return false;
    }
}

// True when a server's error says that the connection itself is gone: the server ended it
// (a stop or restart) or the network dropped it. A connection that could not be made at
// all (08001, 08004) is an open failure instead.
static bool ConnectionLost(const QString& all, const QString& state)
{
    static const char* const states[] = {"08S01", "08003", "08006", "08007", "57P01", "57P02"};
    for (const char* s : states)
        if (state == QLatin1String(s))
            return true;
    static const char* const words[] = {
        "connection lost", "server closed the connection", "no connection to the server", "connection dead",
        "connection is dead", "connection has been lost", "communication link failure", "could not send query",
        "terminating connection due to administrator command",
    };
    for (const char* w : words)
        if (all.contains(QLatin1String(w)))
            return true;
    return false;
}

EDBEngineError TOdbcDriver::MapError(const QSqlError& error, const QString& context, const QString& tableName) const
{
    const QString driverText = error.driverText();
    const QString dbText = error.databaseText();
    const QString native = error.nativeErrorCode();
    const QString all = (dbText + QLatin1Char(' ') + driverText).toLower();
    const QString state = native.section(QLatin1Char(';'), 0, 0).trimmed();
    if (ConnectionLost(all, state)) {
        // The connection is opened again at the next use (see TDatabase::Impl::Lost).
        m_impl.Lost = true;
        return BuildEngineError(DBIERR_CONNECTIONLOST, QString::fromLatin1(ConnectionLostMessage), error, context);
    }
    int code = DBIERR_UNKNOWNSQL;
    QString message = QStringLiteral("General SQL error.");
    // The SQLite words apply to every server: the SQLite ODBC driver passes SQLite's texts
    // on, and the server is not known yet when the connection fails.
    for (const TEngineErrorKind& kind : EngineErrorKinds()) {
        if (SqliteErrorIs(kind.Code, all, native) || ServerErrorIs(kind.Code, all, state)) {
            code = kind.Code;
            message = QString::fromLatin1(kind.Message);
            break;
        }
    }
    // A filter that searches texts on a server without the dialect's text functions: the
    // server's words name one function with the argument types of the call; the user is
    // told what the server lacks and what makes it.
    if (IsPostgres() && !m_missingFunctions.isEmpty() && (state == QLatin1String("42883") || all.contains(QLatin1String("does not exist")))
        && (all.contains(QLatin1String("function instr(")) || all.contains(QLatin1String("function dbms_lob."))))
        message = QStringLiteral("The SQL server lacks the text functions the filters search with: ")
            + m_missingFunctions.join(QStringLiteral(", "))
            + QStringLiteral(".\n\"Upload SQL DB\" on the SQL Setup page of the database utility (VeskAdm) makes "
                             "them; run it with an account that may create functions on the server.");
    EDBEngineError e = BuildEngineError(code, message, error, context);
    if (code == DBIERR_KEYVIOL)
        e.SetKeyColumns(KeyColumns(dbText + QLatin1Char('\n') + driverText, tableName));
    return e;
}

// --- structure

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

// The layer's name of an index the server names: without the table's prefix (see
// TOdbcDriver::PhysicalIndexName), upper-cased as the server folded it.
static QString LayerIndexName(const QString& table, const QString& physical)
{
    const QString prefix = table + QLatin1Char('_');
    if (physical.startsWith(prefix, Qt::CaseInsensitive) && physical.size() > prefix.size())
        return physical.mid(prefix.size()).toUpper();
    return physical.toUpper();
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
        throw impl.Error(q.lastError(), info.Name);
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
            def = info.IndexDefs.Add((o & ixPrimary) ? name.toUpper() : LayerIndexName(info.Name, name), QString(), o);
        }
        const QString col = q.value(3).toString();
        const int c = info.FieldDefs.IndexOf(col);
        const QString shown = c >= 0 ? info.FieldDefs[c]->Name : col;
        def->Fields = def->Fields.isEmpty() ? shown : def->Fields + QLatin1Char(';') + shown;
    }
}

std::shared_ptr<TTableInfo> TOdbcDriver::ReadTable(const QString& bare)
{
    TDatabase::Impl& impl = m_impl;
    QSqlDatabase db = impl.Db();
    QString actual;
    const QStringList tables = VisibleTables(QSql::Tables) + VisibleTables(QSql::Views);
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

// --- connecting

// The program speaks the ORACLE dialect to a PostgreSQL server. Its filters search texts
// with INSTR, and memos with DBMS_LOB.INSTR and DBMS_LOB.SUBSTR, which PostgreSQL lacks:
// the utility's upload makes them (AddMissingTextFunctions), as plain SQL functions over
// strpos and substr, INSTR in the first schema of the connection's search path. A
// connection only looks for them: it changes nothing on the server, so a site's own INSTR
// stays as it is and a login without the right to create connects all the same.
namespace {

// A function or type of the dialect: how a user reads its name, the query that counts those
// the connection reaches, and the statement that makes it.
struct TDialectObject
{
    const char* Name;
    const char* Count;
    const char* Create;
};

#define VESK_FUNCTION_COUNT "SELECT count(*) FROM pg_proc p JOIN pg_namespace n ON n.oid = p.pronamespace WHERE "

const TDialectObject TextFunctions[] = {
    {"instr(text, text)", VESK_FUNCTION_COUNT "p.proname = 'instr' AND pg_function_is_visible(p.oid)",
     "CREATE FUNCTION instr(text, text) RETURNS integer AS 'SELECT strpos($1, $2)' LANGUAGE sql IMMUTABLE"},
    {"dbms_lob.instr(text, text, integer, integer)", VESK_FUNCTION_COUNT "n.nspname = 'dbms_lob' AND p.proname = 'instr'",
     "CREATE FUNCTION dbms_lob.instr(text, text, integer, integer) RETURNS integer "
     "AS 'SELECT strpos($1, $2)' LANGUAGE sql IMMUTABLE"},
    {"dbms_lob.substr(text, integer)", VESK_FUNCTION_COUNT "n.nspname = 'dbms_lob' AND p.proname = 'substr'",
     "CREATE FUNCTION dbms_lob.substr(text, integer) RETURNS text AS 'SELECT substr($1, 1, $2)' LANGUAGE sql IMMUTABLE"},
};

#undef VESK_FUNCTION_COUNT

// The column types the tables of the dialect are made with (memos as clob, binary data as
// blob), as domains over PostgreSQL's own types, made in the first schema of the search path
// like INSTR.
const TDialectObject DialectTypes[] = {
    {"clob", "SELECT count(*) FROM pg_type t WHERE t.typname = 'clob' AND pg_type_is_visible(t.oid)",
     "CREATE DOMAIN clob AS text"},
    {"blob", "SELECT count(*) FROM pg_type t WHERE t.typname = 'blob' AND pg_type_is_visible(t.oid)",
     "CREATE DOMAIN blob AS bytea"},
};

// The objects of the list the connection does not reach; Error receives the server's error
// when it cannot be asked.
QList<const TDialectObject*> MissingObjects(QSqlDatabase& db, std::span<const TDialectObject> Objects, QSqlError* Error)
{
    QList<const TDialectObject*> missing;
    QSqlQuery q(db);
    q.setForwardOnly(true);
    for (const TDialectObject& f : Objects) {
        if (!q.exec(QString::fromLatin1(f.Count)) || !q.next()) {
            if (Error)
                *Error = q.lastError();
            return missing;
        }
        if (q.value(0).toInt() == 0)
            missing << &f;
        q.finish();
    }
    return missing;
}

// The error of a statement on the dialect's objects; a lost connection is said as such.
EDBEngineError DialectError(const QSqlError& Error, const QString& Prefix = QString())
{
    const QString all = (Error.databaseText() + QLatin1Char(' ') + Error.driverText()).toLower();
    if (ConnectionLost(all, Error.nativeErrorCode().section(QLatin1Char(';'), 0, 0).trimmed()))
        return BuildEngineError(DBIERR_CONNECTIONLOST, QString::fromLatin1(ConnectionLostMessage), Error, Prefix);
    return EDBEngineError(DBIERR_UNKNOWNSQL, Prefix.isEmpty() ? Error.text() : Prefix + QLatin1Char('\n') + Error.text());
}

QStringList MissingNames(QSqlDatabase& db, std::span<const TDialectObject> Objects)
{
    QSqlError error;
    QStringList names;
    for (const TDialectObject* f : MissingObjects(db, Objects, &error))
        names << QString::fromLatin1(f->Name);
    if (error.isValid())
        throw DialectError(error);
    return names;
}

QStringList AddMissing(QSqlDatabase& db, std::span<const TDialectObject> Objects)
{
    QSqlError error;
    const QList<const TDialectObject*> missing = MissingObjects(db, Objects, &error);
    if (error.isValid())
        throw DialectError(error);
    QStringList made;
    QSqlQuery q(db);
    for (const TDialectObject* f : missing) {
        const QString name = QString::fromLatin1(f->Name);
        if (name.startsWith(QLatin1String("dbms_lob.")) && !q.exec(QStringLiteral("CREATE SCHEMA IF NOT EXISTS dbms_lob")))
            throw DialectError(q.lastError());
        if (!q.exec(QString::fromLatin1(f->Create)))
            throw DialectError(q.lastError(), name);
        q.finish();
        made << name;
    }
    return made;
}

} // namespace

namespace {

std::span<const TDialectObject> DialectSet(TPostgresDialect Set)
{
    if (Set == TPostgresDialect::TextFunctions)
        return TextFunctions;
    return DialectTypes;
}

} // namespace

QStringList MissingPostgresDialect(QSqlDatabase& db, TPostgresDialect Set)
{
    return MissingNames(db, DialectSet(Set));
}

QStringList AddMissingPostgresDialect(QSqlDatabase& db, TPostgresDialect Set)
{
    return AddMissing(db, DialectSet(Set));
}

void TOdbcDriver::Open(TDatabase& database)
{
    const QString name = m_impl.ConnectionName;
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QODBC"), name);
    QString connect = OdbcConnectString(database);
    // The PostgreSQL driver takes binary parameters for large objects unless told that
    // bytea columns are the binary ones; blob columns here are bytea.
    if (connect.contains(QLatin1String("PostgreSQL"), Qt::CaseInsensitive)
        && !connect.contains(QLatin1String("ByteaAsLongVarBinary"), Qt::CaseInsensitive))
        connect += QStringLiteral(";ByteaAsLongVarBinary=1");
    // By default the PostgreSQL driver wraps every statement of a transaction in a
    // savepoint of its own, which costs more than a small statement itself (a fill of many
    // rows). Its rollback level "none" leaves a failed statement to the layer: the writes
    // of the datasets, whose failures the program gets over, take a savepoint themselves
    // (TWriteSavepoint); every other statement runs without one.
    if (connect.contains(QLatin1String("PostgreSQL"), Qt::CaseInsensitive)
        && !connect.contains(QLatin1String("Protocol"), Qt::CaseInsensitive))
        connect += QStringLiteral(";Protocol=7.4-0");
    db.setDatabaseName(connect);
    m_impl.Kind = TDatabaseKind::OtherODBC;
    if (!db.open()) {
        const QSqlError err = db.lastError();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(name);
        // The connection string may carry a password: it is not put into the message.
        throw MapError(err, QStringLiteral("Database: %1").arg(database.DatabaseName()), QString());
    }
    switch (db.driver()->dbmsType()) {
    case QSqlDriver::PostgreSQL: m_impl.Kind = TDatabaseKind::PostgreSQL; break;
    case QSqlDriver::MSSqlServer: m_impl.Kind = TDatabaseKind::MSSQL; break;
    case QSqlDriver::Oracle: m_impl.Kind = TDatabaseKind::Oracle; break;
    case QSqlDriver::MySqlServer: m_impl.Kind = TDatabaseKind::MySQL; break;
    case QSqlDriver::SQLite: m_impl.Kind = TDatabaseKind::SQLite; break;
    default: {
        // A probe: a server without the function answers with an error, which only says
        // that it is not SQLite.
        QSqlQuery q(db);
        m_impl.Kind = (q.exec(QStringLiteral("select sqlite_version()")) && q.next()) ? TDatabaseKind::SQLite
                                                                                      : TDatabaseKind::OtherODBC;
        break;
    }
    }
    db.setNumericalPrecisionPolicy(QSql::LowPrecisionDouble);
    if (TSession* session = database.Session())
        LabelConnection(ConnectionLabel(*session));
    if (m_impl.Kind == TDatabaseKind::PostgreSQL) {
        // Only looked for: what is missing is named in the trace, and kept for the error of
        // a filter that calls one of them (see MapError).
        QSqlError error;
        QStringList missing;
        for (const TDialectObject* f : MissingObjects(db, TextFunctions, &error))
            missing << QString::fromLatin1(f->Name);
        m_missingFunctions = missing;
        if (error.isValid())
            DbTraceLine(QStringLiteral("Dialect Functions"), error.text());
        else if (!missing.isEmpty())
            DbTraceLine(QStringLiteral("Dialect Functions"),
                        QStringLiteral("Missing on the server (the utility's upload makes them): ") + missing.join(QStringLiteral(", ")));
    }
}

// --- errors

QStringList OdbcKeyColumnsInText(const QString& text)
{
    static const QRegularExpression postgres(QStringLiteral("Key \\((.*)\\)=\\("));
    QStringList columns = SqliteKeyColumnsInText(text);   // the SQLite ODBC driver passes SQLite's text on
    if (!columns.isEmpty())
        return columns;
    const QRegularExpressionMatch m = postgres.match(text);
    if (m.hasMatch()) {
        for (QString item : m.captured(1).split(QLatin1Char(','))) {
            item = item.trimmed();
            if (item.size() >= 2 && item.front() == QLatin1Char('"'))
                item = item.mid(1, item.size() - 2);
            columns.append(item);
        }
    }
    return columns;
}

QString OdbcKeyNameInText(const QString& text)
{
    static const QRegularExpression patterns[] = {
        QRegularExpression(QStringLiteral("unique constraint \"([^\"]+)\"")),            // PostgreSQL
        QRegularExpression(QStringLiteral("unique index '([^']+)'")),                    // MS SQL
        QRegularExpression(QStringLiteral("(?:PRIMARY KEY|UNIQUE KEY) constraint '([^']+)'")),
        QRegularExpression(QStringLiteral("unique constraint \\(([^)]+)\\) violated")), // ORACLE
    };
    for (const QRegularExpression& re : patterns) {
        const QRegularExpressionMatch m = re.match(text);
        if (m.hasMatch()) {
            QString name = m.captured(1).section(QLatin1Char('.'), -1).trimmed();
            if (name.size() >= 2 && (name.front() == QLatin1Char('"') || name.front() == QLatin1Char('[')))
                name = name.mid(1, name.size() - 2);
            return name;
        }
    }
    return QString();
}

QStringList TOdbcDriver::KeyColumns(const QString& text, const QString& tableName) const
{
    const QStringList columns = OdbcKeyColumnsInText(text);
    if (!columns.isEmpty() || tableName.isEmpty())
        return columns;
    // Only the key's name is known: its columns come from the structure already read (no
    // statement runs here: the failed one may have ended the server's transaction).
    const QString key = OdbcKeyNameInText(text);
    auto it = m_impl.Tables.find(BareTableName(tableName).toUpper());
    if (key.isEmpty() || it == m_impl.Tables.end())
        return {};
    return KeyColumnsOfIndex(*it->second, key);
}

// --- SQL forms

QString TOdbcDriver::DdlName(const QString& identifier) const
{
    // A plain identifier stays unquoted so that the server folds its case as it does for
    // the SQL text the program writes itself.
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z_][A-Za-z0-9_$]*$"));
    if (!plain.match(identifier).hasMatch())
        return m_impl.Quote(identifier);
    return identifier;
}

QString TOdbcDriver::NullsOrder(bool descending, bool nullable) const
{
    // These servers put NULL last in ascending order; the clause keeps the layer's order,
    // but an index cannot serve it, so it is left off where no NULL can occur.
    if (!nullable || !(IsPostgres() || m_impl.Kind == TDatabaseKind::Oracle))
        return QString();
    return descending ? QStringLiteral(" NULLS LAST") : QStringLiteral(" NULLS FIRST");
}

QString TOdbcDriver::NoCaseCollation() const
{
    return IsSQLite() ? QStringLiteral(" COLLATE NOCASE") : QString();
}

bool TOdbcDriver::SupportsLimit() const
{
    return IsSQLite() || IsPostgres() || m_impl.Kind == TDatabaseKind::MySQL;
}

QString TOdbcDriver::BinaryPlaceholder() const
{
    // The PostgreSQL ODBC driver asks the server for the parameter's type and refuses
    // binary data for any type but bytea, such as a domain over it.
    return IsPostgres() ? QStringLiteral("CAST(? AS bytea)") : QStringLiteral("?");
}

QVariant TOdbcDriver::DateTimeToStorage(TFieldType type, double value) const
{
    if (IsSQLite())
        return IsoDateTimeText(value, type);
    if (type == ftDate)
        return QDateFromDateTime(value);
    if (type == ftTime)
        return QTimeFromDateTime(value);
    return QDateTimeFromDateTime(value);
}

QString TOdbcDriver::ServerSql(const QString& sql) const
{
    // The ORACLE dialect's "date" holds a date and a time of day; PostgreSQL's holds only
    // the date, so the time written would be lost. Its columns become timestamps there.
    if (!IsPostgres())
        return sql;
    static const QRegularExpression ddl(QStringLiteral("^\\s*(create\\s+table|alter\\s+table)\\b"),
                                        QRegularExpression::CaseInsensitiveOption);
    if (!ddl.match(sql).hasMatch())
        return sql;
    static const QRegularExpression dateType(
        QStringLiteral("(\\b[A-Za-z_][A-Za-z0-9_$]*\"?\\s+)date\\b(?=\\s*(,|\\)|$|not\\b|null\\b|default\\b|primary\\b|unique\\b))"),
        QRegularExpression::CaseInsensitiveOption);
    QString out = sql;
    out.replace(dateType, QStringLiteral("\\1timestamp"));
    return out;
}

QString TOdbcDriver::ColumnType(const TFieldDef& def) const
{
    switch (def.DataType) {
    case ftString:
    case ftWideString:
    case ftFixedChar: return QStringLiteral("VARCHAR(%1)").arg(def.Size > 0 ? def.Size : 255);
    case ftSmallint: return QStringLiteral("SMALLINT");
    case ftInteger:
    case ftWord:
    case ftAutoInc: return QStringLiteral("INTEGER");
    case ftLargeint: return QStringLiteral("BIGINT");
    case ftBoolean: return QStringLiteral("SMALLINT");
    case ftFloat:
    case ftCurrency: return IsPostgres() ? QStringLiteral("DOUBLE PRECISION") : QStringLiteral("FLOAT");
    case ftBCD: return QStringLiteral("DECIMAL(18,4)");
    case ftDate: return QStringLiteral("DATE");
    case ftTime: return QStringLiteral("TIME");
    case ftDateTime: return QStringLiteral("TIMESTAMP");
    case ftMemo:
    case ftFmtMemo:
    case ftOraClob: return QStringLiteral("TEXT");
    default: return IsPostgres() ? QStringLiteral("BYTEA") : QStringLiteral("BLOB");
    }
}

// --- structure changes

QStringList TOdbcDriver::VisibleTables(QSql::TableType type)
{
    // PostgreSQL's catalog call lists the tables of every schema; a table of the same
    // name in another schema is not one this connection opens, drops or reads, so only
    // the schemas of the search path count.
    if (!IsPostgres() || (type != QSql::Tables && type != QSql::Views))
        return m_impl.Db().tables(type);
    const QString sql = QStringLiteral("SELECT table_name FROM information_schema.tables WHERE table_type = '")
                        + (type == QSql::Views ? QStringLiteral("VIEW") : QStringLiteral("BASE TABLE"))
                        + QStringLiteral("' AND table_schema = ANY (current_schemas(false))");
    QSqlQuery q(m_impl.Db());
    q.setForwardOnly(true);
    if (!q.exec(sql))
        throw m_impl.Error(q.lastError(), sql);
    QStringList list;
    while (m_impl.Next(q, sql))
        list.append(q.value(0).toString());
    return list;
}

QStringList TOdbcDriver::TableNames(bool systemTables)
{
    QStringList list = VisibleTables(QSql::Tables);
    if (systemTables)
        list += m_impl.Db().tables(QSql::SystemTables);
    return list;
}

void TOdbcDriver::AddPrimaryKey(const TTableInfo& info, TIndexDef& def)
{
    QStringList cols;
    for (const QString& f : def.FieldList())
        cols.append(DdlName(f));
    m_impl.ExecDirect(QStringLiteral("ALTER TABLE ") + info.Quoted + QStringLiteral(" ADD ")
                      + (def.Name.isEmpty() ? QString() : QStringLiteral("CONSTRAINT ") + DdlName(def.Name) + QLatin1Char(' '))
                      + QStringLiteral("PRIMARY KEY (") + cols.join(QStringLiteral(", ")) + QStringLiteral(")"));
}

QString TOdbcDriver::PhysicalIndexName(const QString& table, const QString& index) const
{
    if (!IndexNamesDatabaseWide() || index.isEmpty() || index.startsWith(table + QLatin1Char('_'), Qt::CaseInsensitive))
        return index;
    return table + QLatin1Char('_') + index;
}

bool TOdbcDriver::IndexNamesDatabaseWide() const
{
    return IsSQLite() || IsPostgres() || m_impl.Kind == TDatabaseKind::Oracle;
}

void TOdbcDriver::RenameTable(TDatabase&, const TTableInfo& info, const QString& newName)
{
    m_impl.ExecDirect(QStringLiteral("ALTER TABLE ") + info.Quoted + QStringLiteral(" RENAME TO ") + DdlName(newName));
    // Its indexes carry the old name in front: they take the new one, so that a table of
    // the old name can have its indexes again.
    if (!IsPostgres())
        return;
    QSqlQuery q(m_impl.Db());
    q.prepare(QStringLiteral("SELECT i.relname FROM pg_class t JOIN pg_index ix ON t.oid = ix.indrelid "
                             "JOIN pg_class i ON i.oid = ix.indexrelid WHERE lower(t.relname) = lower(?) "
                             "AND pg_table_is_visible(t.oid) AND NOT ix.indisprimary"));
    q.addBindValue(newName);
    if (!q.exec())
        throw m_impl.Error(q.lastError(), newName);
    QStringList names;
    while (m_impl.Next(q, newName))
        names.append(q.value(0).toString());
    const QString prefix = info.Name + QLatin1Char('_');
    for (const QString& name : names) {
        if (name.startsWith(prefix, Qt::CaseInsensitive) && name.size() > prefix.size())
            m_impl.ExecDirect(QStringLiteral("ALTER INDEX ") + m_impl.Quote(name) + QStringLiteral(" RENAME TO ")
                              + DdlName(PhysicalIndexName(newName, name.mid(prefix.size()))));
    }
}

// --- rows

QVariant TOdbcDriver::LastInsertId()
{
    if (!IsSQLite())
        return QVariant();
    QSqlQuery& id = m_impl.Prepared(QStringLiteral("SELECT last_insert_rowid()"));
    m_impl.Exec(id, {}, QString());
    QVariant v;
    if (m_impl.Next(id))
        v = id.value(0);
    id.finish();
    return v;
}

QString TOdbcDriver::ChangeStamp()
{
    if (!IsSQLite())
        return QString();
    QSqlQuery& v = m_impl.Prepared(
        QStringLiteral("SELECT total_changes(), data_version, schema_version FROM pragma_data_version, pragma_schema_version"));
    m_impl.Exec(v, {}, QString());
    QString stamp;
    if (m_impl.Next(v))
        stamp = v.value(0).toString() + QLatin1Char('/') + v.value(1).toString() + QLatin1Char('/') + v.value(2).toString();
    v.finish();
    return stamp;
}

TFieldType TOdbcDriver::ResultFieldType(const QSqlField& f, const QString&, const QVariant&, int& size) const
{
    return OdbcFieldType(f, size);
}

// --- transactions

void TOdbcDriver::Begin()
{
    if (!m_impl.Db().transaction())
        throw MapError(m_impl.Db().lastError(), QStringLiteral("Start transaction"), QString());
}

void TOdbcDriver::Commit()
{
    if (!m_impl.Db().commit())
        throw MapError(m_impl.Db().lastError(), QStringLiteral("Commit"), QString());
}

void TOdbcDriver::Rollback()
{
    if (!m_impl.Db().rollback())
        throw MapError(m_impl.Db().lastError(), QStringLiteral("Rollback"), QString());
}

void TOdbcDriver::LockTableForTransaction(const TTableInfo& info)
{
    switch (m_impl.Kind) {
    case TDatabaseKind::PostgreSQL:
    case TDatabaseKind::Oracle:
        m_impl.ExecDirect(QStringLiteral("LOCK TABLE ") + info.Quoted + QStringLiteral(" IN EXCLUSIVE MODE"));
        break;
    case TDatabaseKind::MSSQL: {
        // The server has no LOCK TABLE: a read that takes the table lock and holds it to
        // the end of the transaction.
        const QString sql = QStringLiteral("SELECT COUNT(*) FROM ") + info.Quoted + QStringLiteral(" WITH (TABLOCKX, HOLDLOCK)");
        QSqlQuery q(m_impl.Db());
        q.setForwardOnly(true);
        if (!q.exec(sql))
            throw m_impl.Error(q.lastError(), sql);
        break;
    }
    default:
        // SQLite lets one connection write at a time anyway; other servers take row
        // locks only.
        break;
    }
}

// PostgreSQL keeps a connection's label as its application name, which every connection
// to the server can list.
void TOdbcDriver::LabelConnection(const QString& Label)
{
    if (m_impl.Kind != TDatabaseKind::PostgreSQL)
        return;
    QSqlQuery q(m_impl.Db());
    q.prepare(QStringLiteral("SELECT set_config('application_name', ?, false)"));
    q.addBindValue(Label);
    if (!q.exec())
        DbTraceLine(QStringLiteral("Connection Label"), q.lastError().text());
}

// A row lock leaves no trace of its holder that other connections can read once the
// savepoint it was taken in is released: the holder also takes a shared advisory lock of its
// transaction named after the row, which the server lists with the connection holding it.
static constexpr int RowLockClass = 0x56534b;

static int RowLockObject(const QString& Table, const QString& Key)
{
    quint32 hash = 2166136261u;   // FNV-1a of the table's name and the key, in UTF-8
    for (const char c : (Table.toLower() + QLatin1Char('\n') + Key).toUtf8()) {
        hash ^= quint8(c);
        hash *= 16777619u;
    }
    return int(hash & 0x7fffffffu);
}

void TOdbcDriver::MarkRowLock(const QString& Table, const QString& Key)
{
    if (m_impl.Kind != TDatabaseKind::PostgreSQL)
        return;
    QSqlQuery q(m_impl.Db());
    q.prepare(QStringLiteral("SELECT pg_advisory_xact_lock_shared(?, ?)"));
    q.addBindValue(RowLockClass);
    q.addBindValue(RowLockObject(Table, Key));
    if (!q.exec())
        throw m_impl.Error(q.lastError(), Table);
}

QString TOdbcDriver::RowLockHolder(const QString& Table, const QString& Key)
{
    if (m_impl.Kind != TDatabaseKind::PostgreSQL)
        return QString();
    QSqlQuery q(m_impl.Db());
    q.prepare(QStringLiteral("SELECT a.application_name FROM pg_locks l JOIN pg_stat_activity a ON a.pid = l.pid"
                             " WHERE l.locktype = 'advisory' AND l.classid::bigint = ? AND l.objid::bigint = ?"
                             " AND l.objsubid = 2 AND l.granted AND l.pid <> pg_backend_pid()"));
    q.addBindValue(RowLockClass);
    q.addBindValue(RowLockObject(Table, Key));
    if (!q.exec()) {
        DbTraceLine(QStringLiteral("Row Lock Holder"), q.lastError().text());
        return QString();
    }
    return q.next() ? q.value(0).toString() : QString();
}

QStringList TOdbcDriver::OtherConnectionLabels()
{
    if (m_impl.Kind != TDatabaseKind::PostgreSQL)
        return QStringList();
    QSqlQuery q(m_impl.Db());
    if (!q.exec(QStringLiteral("SELECT application_name FROM pg_stat_activity"
                               " WHERE datname = current_database() AND pid <> pg_backend_pid()")))
        throw MapError(q.lastError(), QStringLiteral("Connections"), QString());
    QStringList labels;
    while (q.next())
        labels.append(q.value(0).toString());
    return labels;
}

QString TOdbcDriver::RowLockingSelect(const QString& Columns, const QString& Table, const QString& Where) const
{
    return ::RowLockingSelect(m_impl.Kind, Columns, Table, Where);
}

// --- maintenance: the server looks after its own tables

void TOdbcDriver::Pack(const TTableInfo&)
{
    throw EDBEngineError(DBIERR_NOTSUPPORTED, QStringLiteral("Capability not supported."));
}

QStringList TOdbcDriver::Verify(const TTableInfo&)
{
    return {};
}

void TOdbcDriver::RebuildIndexes(const TTableInfo&)
{
    throw EDBEngineError(DBIERR_NOTSUPPORTED, QStringLiteral("Capability not supported."));
}

int TOdbcDriver::RebuildTable(TDatabase&, const TTableInfo&)
{
    throw EDBEngineError(DBIERR_NOTSUPPORTED, QStringLiteral("Capability not supported."));
}
