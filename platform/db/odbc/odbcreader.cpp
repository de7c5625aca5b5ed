// The ODBC driver's row reader: a statement of its own on the connection the Qt driver
// opened, its columns bound to arrays so that one fetch brings a block of rows, where the
// Qt driver asks the driver manager for every value of every row on its own. Values the
// caller takes with Value() come out as the Qt driver would give them.
#include "platform/db/odbc/odbcdriver.h"
#include "platform/db/odbc/odbcapi.h"

#include "platform/core/datetime.h"
#include "platform/db/rowreader.h"

#include <QDateTime>
#include <QSqlDriver>
#include <QSqlError>

#include <cstring>
#include <memory>
#include <vector>

namespace {

// Rows a fetch brings: enough that the calls per row vanish, few enough that the arrays
// of a handful of columns stay small.
constexpr SQLULEN BlockRows = 512;
// Characters bound per row for a text column without a small declared size; a longer
// value is read on its own when a row holds one.
constexpr SQLULEN BoundTextChars = 255;
// Bytes bound per row for a binary column that declares no size or one above 1024; a longer value
// goes through Whole() as a long text does.
constexpr SQLULEN BoundBinaryBytes = 512;

// Says how the bytes of a bound cell are laid out. OpenRowReader picks it from the server's type,
// and Value(), Read() and Whole() must interpret the cell by it, so a new kind needs a case in the
// first two, and in Whole() if its values can outgrow the cell.
enum class TKind { Integer, Double, Text, Binary, Date, Time, Timestamp };

// One result column: how it is bound, its block of cells and the current row's converted value.
// ODBC keeps the addresses of Data and of Indicator's elements from SQLBindCol on, so neither may
// be reallocated while rows are being fetched.
struct TColumn
{
    TKind Kind = TKind::Text;
    // What the Qt driver reads the column as (the type of Value()).
    QMetaType Type;
    // The Qt driver reads this column as text (a single-precision float, for one).
    bool AsText = false;
    // The C type asked of the driver, both for the bound block and for SQLGetData in Whole(). Text
    // columns keep this default.
    SQLSMALLINT CType = SQL_C_WCHAR;
    SQLLEN Width = 0;               // bytes of one row in Data
    // Left uninitialised: the rows of a short result (a window of a table walk) touch only
    // the start of a large block.
    std::unique_ptr<char[]> Data;
    // One entry per row of the block: the value's length in bytes, SQL_NULL_DATA, or SQL_NO_TOTAL
    // when the driver can't tell the length. For a value that was cut it is the length before the
    // cut.
    std::vector<SQLLEN> Indicator;
    // The current row's value when it did not fit the bound buffer (row: which one).
    QByteArray Long;
    // The initial value matches no row of a block, so nothing counts as cached until Whole() has
    // read something.
    SQLULEN LongRow = ~SQLULEN(0);
    QByteArray Utf8;                // the current row's text in UTF-8
};

// Walks the handle's diagnostic records from 1 until the driver has no more, and joins their
// messages with spaces. It must run before another ODBC call on the same handle, since that call
// discards the records.
QString DiagnosticText(SQLSMALLINT handleType, SQLHANDLE handle, QString& state)
{
    QStringList messages;
    state.clear();
    for (SQLSMALLINT i = 1;; ++i) {
        SQLWCHAR sqlState[6] = {};
        SQLINTEGER native = 0;
        SQLSMALLINT length = 0;
        std::vector<SQLWCHAR> text(1024);
        const SQLRETURN r = OdbcApi()->SQLGetDiagRecW(handleType, handle, i, sqlState, &native, text.data(),
                                           SQLSMALLINT(text.size()), &length);
        if (r != SQL_SUCCESS && r != SQL_SUCCESS_WITH_INFO)
            break;
        // The first record ranks highest, so its SQLSTATE is the one errors are mapped by; later
        // records add only their text.
        if (state.isEmpty())
            state = QString::fromUtf16(reinterpret_cast<const char16_t*>(sqlState), 5);
        // For a message that did not fit, the driver reports the full length, so the length is
        // capped at the 1023 characters the buffer holds beside its terminator.
        messages << QString::fromUtf16(reinterpret_cast<const char16_t*>(text.data()),
                                       qMin<qsizetype>(length, qsizetype(text.size()) - 1));
    }
    return messages.join(QLatin1Char(' '));
}

// The TDateTime of a server date and time of day, as the layer reads the Qt driver's
// QDate, QTime and QDateTime.
double DateValue(const SQL_DATE_STRUCT& d)
{
    return DateTimeFromQDate(QDate(d.year, d.month, d.day));
}

double TimeValue(int hour, int minute, int second, int msec)
{
    return DateTimeFromQTime(QTime(hour, minute, second, msec));
}

// In a TDateTime the fraction counts away from zero on both sides: day -2 with time 0.25 (06:00)
// is -2.25, not -1.75, while day 2 gives 2.25.
double Combine(double day, double time)
{
    return day < 0 ? day - time : day + time;
}

// Walks the result block by block: Next() advances within the block and calls Fetch() when it is
// used up, then the current row is read as raw values by Read() or as variants by Value(). Both go
// through Whole() for texts and binaries too long for their cell.
class TOdbcRowReader final : public TRowReader
{
public:
    // Takes ownership of the statement handle. The columns arrive described but not yet bound;
    // OpenRowReader binds them once the reader has its final address.
    TOdbcRowReader(const TOdbcDriver& driver, SQLHSTMT stmt, std::vector<TColumn>&& columns, const QString& context)
        : m_driver(driver), m_stmt(stmt), m_cols(std::move(columns)), m_context(context)
    {
        m_columns = int(m_cols.size());
    }
    // Freeing the statement also drops its cursor and bindings. It has to happen while the
    // connection is still open, because disconnecting frees the connection's statements.
    ~TOdbcRowReader() override { OdbcApi()->SQLFreeHandle(SQL_HANDLE_STMT, m_stmt); }

    // Moves to the next row and returns false after the last, on repeated calls too. The pointers
    // put into values refer to this reader's buffers, so the caller must use or copy them before
    // calling Next() again.
    bool Next(TRawValue* values) override
    {
        if (++m_row >= m_fetched) {
            if (m_end || !Fetch())
                return false;
        }
        // With a null values the row is just stepped to, and the caller takes what it needs with
        // Value().
        for (int i = 0; values && i < m_columns; ++i)
            Read(size_t(i), values[i]);
        return true;
    }

    // Valid only after Next() returned true, since it reads the cells at m_row. It may be called
    // repeatedly for the same column, as Whole() remembers a long value.
    QVariant Value(int column) const override
    {
        const TColumn& c = m_cols[size_t(column)];
        const SQLLEN indicator = c.Indicator[m_row];
        if (indicator == SQL_NULL_DATA)
            // The Qt driver gives a text's NULL as an invalid value, others as a null of
            // the column's type.
            return c.Type.id() == QMetaType::QString ? QVariant() : QVariant(c.Type);
        const char* cell = c.Data.get() + c.Width * SQLLEN(m_row);
        switch (c.Kind) {
        case TKind::Integer: {
            // The cell is raw bytes in a char array, so the value is copied out instead of being
            // read through a cast pointer. All integer columns are bound as 64 bits and narrowed
            // here to the type recorded for the column.
            SQLBIGINT v;
            std::memcpy(&v, cell, sizeof v);
            if (c.Type.id() == QMetaType::LongLong)
                return QVariant(qint64(v));
            if (c.Type.id() == QMetaType::UInt)
                return QVariant(uint(v));
            return QVariant(int(v));
        }
        case TKind::Double: {
            double v;
            std::memcpy(&v, cell, sizeof v);
            return QVariant(v);
        }
        case TKind::Date: {
            SQL_DATE_STRUCT d;
            std::memcpy(&d, cell, sizeof d);
            return QVariant(QDate(d.year, d.month, d.day));
        }
        case TKind::Time: {
            SQL_TIME_STRUCT t;
            std::memcpy(&t, cell, sizeof t);
            return QVariant(QTime(t.hour, t.minute, t.second));
        }
        case TKind::Timestamp: {
            SQL_TIMESTAMP_STRUCT t;
            std::memcpy(&t, cell, sizeof t);
            // The fraction is in nanoseconds and QTime takes milliseconds: 123456000 becomes 123,
            // the rest being cut, not rounded.
            return QVariant(QDateTime(QDate(t.year, t.month, t.day), QTime(t.hour, t.minute, t.second, int(t.fraction / 1000000))));
        }
        case TKind::Binary: {
            // A null array from Whole() means the value lies complete in the cell and the
            // indicator is its length; an empty but non-null one is a real value.
            const QByteArray& whole = Whole(size_t(column));
            if (!whole.isNull())
                return QVariant(whole);
            return QVariant(QByteArray(cell, int(indicator)));
        }
        case TKind::Text:
        default: {
            const char* data = cell;
            qsizetype bytes = indicator;
            const QByteArray& whole = Whole(size_t(column));
            if (!whole.isNull()) {
                data = whole.constData();
                bytes = whole.size();
            }
            qsizetype units = bytes / qsizetype(sizeof(SQLWCHAR));
            const auto* text = reinterpret_cast<const char16_t*>(data);
            // As the Qt driver: a trailing NUL some drivers add is no part of the text.
            if (units > 0 && text[units - 1] == 0)
                --units;
            return QVariant(QString::fromUtf16(text, units));
        }
        }
    }

private:
    // Brings the next block of up to BlockRows rows into the bound arrays; the driver writes the
    // row count to m_fetched and each row's outcome to m_status. Afterwards m_row stands on the
    // block's first row.
    bool Fetch()
    {
        m_row = 0;
        m_fetched = 0;
        const SQLRETURN r = OdbcApi()->SQLFetch(m_stmt);
        if (r == SQL_NO_DATA) {
            m_end = true;
            return false;
        }
        // With info: a value longer than its bound buffer, read on its own when needed.
        if (r != SQL_SUCCESS && r != SQL_SUCCESS_WITH_INFO)
            throw Error(QStringLiteral("Unable to fetch row"));
        // With a block of rows, a failure of some of them is still reported as success with info,
        // so the row states have to be looked at to tell it from mere truncation.
        for (SQLULEN i = 0; i < m_fetched; ++i)
            if (m_status[i] == SQL_ROW_ERROR)
                throw Error(QStringLiteral("Unable to fetch row"));
        if (m_fetched == 0) {
            m_end = true;
            return false;
        }
        // Row numbers start again at 0 with each block, so a long value remembered for row 3 of
        // the last block would otherwise be taken for row 3 of this one.
        for (TColumn& c : m_cols)
            c.LongRow = ~SQLULEN(0);
        return true;
    }

    // Builds the exception from the statement's diagnostics, so it must be called directly after
    // the failed call. The SQLSTATE goes in as the native error code, which MapError receives with
    // the rest.
    EDBEngineError Error(const QString& what) const
    {
        QString state;
        const QString text = DiagnosticText(SQL_HANDLE_STMT, m_stmt, state);
        return m_driver.MapError(QSqlError(what, text, QSqlError::StatementError, state), m_context, QString());
    }

    // The current row's value of a column whose value did not fit its bound buffer, read
    // in full; a null array when it fit.
    const QByteArray& Whole(size_t column) const
    {
        static const QByteArray none;
        // Value() is const but shares this cache with Read(), so the column is changed through a
        // cast.
        TColumn& c = const_cast<TColumn&>(m_cols[column]);
        const SQLLEN indicator = c.Indicator[m_row];
        // The driver puts a terminator into a text cell, which the indicator does not count. A
        // 512-byte cell has room for 510 bytes, or 255 characters: an indicator of 600 means the
        // text was cut.
        const SQLLEN room = c.Width - (c.Kind == TKind::Text ? SQLLEN(sizeof(SQLWCHAR)) : 0);
        if (indicator != SQL_NO_TOTAL && indicator <= room)
            return none;
        if (c.LongRow == m_row)
            return c.Long;
        // SQLGetData reads from the row the cursor stands on, so within a block the cursor must
        // first be placed there. Rows are numbered from 1 here and from 0 in m_row.
        SQLRETURN r = OdbcApi()->SQLSetPos(m_stmt, SQLSETPOSIROW(m_row + 1), SQL_POSITION, SQL_LOCK_NO_CHANGE);
        if (!SQL_SUCCEEDED(r))
            throw Error(QStringLiteral("Unable to fetch row"));
        const int terminator = c.Kind == TKind::Text ? int(sizeof(SQLWCHAR)) : 0;
        QByteArray value;
        // With a known length one call suffices: 600 bytes of text get a 602-byte chunk. Without
        // it the value is gathered in pieces of 65536 bytes, terminator included.
        QByteArray chunk(indicator != SQL_NO_TOTAL ? int(indicator) + terminator : 65536, Qt::Uninitialized);
        for (;;) {
            SQLLEN got = 0;
            r = OdbcApi()->SQLGetData(m_stmt, SQLUSMALLINT(column + 1), c.CType, chunk.data(), SQLLEN(chunk.size()), &got);
            if (r == SQL_NO_DATA)
                break;
            if (!SQL_SUCCEEDED(r))
                throw Error(QStringLiteral("Unable to fetch row"));
            if (got == SQL_NULL_DATA)
                break;
            // The driver reports what was left before this call, so more than the chunk can hold
            // means another round. A full text chunk contributes its size less the terminator:
            // 65534 of 65536 bytes.
            const bool more = got == SQL_NO_TOTAL || got > SQLLEN(chunk.size()) - terminator;
            value.append(chunk.constData(), more ? chunk.size() - terminator : int(got));
            if (!more)
                break;
        }
        // The result must not be null, because callers take a null array as "it fit" and would go
        // back to the bound cell.
        c.Long = value.isNull() ? QByteArray("") : value;
        c.LongRow = m_row;
        return c.Long;
    }

    // Fills v for the current row without building a QVariant. Dates and times become TDateTime
    // doubles; text and binary values are handed out as a pointer and length into the cell, Long
    // or Utf8, not as copies.
    void Read(size_t i, TRawValue& v)
    {
        TColumn& c = m_cols[i];
        const SQLLEN indicator = c.Indicator[m_row];
        // NULL has to be sorted out first: its indicator is a negative marker, which the cases
        // below would use as a length.
        if (indicator == SQL_NULL_DATA) {
            v.Storage = TRawValue::Null;
            return;
        }
        const char* cell = c.Data.get() + c.Width * SQLLEN(m_row);
        switch (c.Kind) {
        case TKind::Integer: {
            SQLBIGINT x;
            std::memcpy(&x, cell, sizeof x);
            v.Storage = TRawValue::Integer;
            v.Int = x;
            return;
        }
        case TKind::Double:
            v.Storage = TRawValue::Float;
            std::memcpy(&v.Real, cell, sizeof v.Real);
            return;
        case TKind::Date: {
            SQL_DATE_STRUCT d;
            std::memcpy(&d, cell, sizeof d);
            v.Storage = TRawValue::Float;
            v.Real = DateValue(d);
            return;
        }
        case TKind::Time: {
            SQL_TIME_STRUCT t;
            std::memcpy(&t, cell, sizeof t);
            v.Storage = TRawValue::Float;
            v.Real = TimeValue(t.hour, t.minute, t.second, 0);
            return;
        }
        case TKind::Timestamp: {
            SQL_TIMESTAMP_STRUCT t;
            std::memcpy(&t, cell, sizeof t);
            const SQL_DATE_STRUCT d{t.year, t.month, t.day};
            v.Storage = TRawValue::Float;
            v.Real = Combine(DateValue(d), TimeValue(t.hour, t.minute, t.second, int(t.fraction / 1000000)));
            return;
        }
        case TKind::Binary: {
            const QByteArray& whole = Whole(i);
            v.Storage = TRawValue::Blob;
            v.Data = whole.isNull() ? cell : whole.constData();
            v.Length = whole.isNull() ? int(indicator) : int(whole.size());
            return;
        }
        case TKind::Text:
        default: {
            const QByteArray& whole = Whole(i);
            const auto* text = reinterpret_cast<const char16_t*>(whole.isNull() ? cell : whole.constData());
            qsizetype units = (whole.isNull() ? indicator : whole.size()) / qsizetype(sizeof(SQLWCHAR));
            if (units > 0 && text[units - 1] == 0)
                --units;
            // Nearly every text is plain ASCII: narrowed in place; anything else takes Qt's
            // conversion, as the field's text would.
            c.Utf8.resize(units);
            char* out = c.Utf8.data();
            qsizetype k = 0;
            for (; k < units && text[k] < 0x80; ++k)
                out[k] = char(text[k]);
            // The first non-ASCII character ends the loop and the whole text is converted afresh,
            // replacing the part already narrowed: "café" stops at k = 3 and comes out as 5 bytes.
            if (k < units)
                c.Utf8 = QStringView(text, units).toUtf8();
            v.Storage = TRawValue::Text;
            v.Data = c.Utf8.constData();
            v.Length = int(c.Utf8.size());
            return;
        }
        }
    }

    // Held by reference for MapError, so the driver must outlive the reader.
    const TOdbcDriver& m_driver;
    SQLHSTMT m_stmt;
    std::vector<TColumn> m_cols;
    QString m_context;
    // Sized once for a full block: the statement holds the address of its elements.
    std::vector<SQLUSMALLINT> m_status = std::vector<SQLUSMALLINT>(BlockRows);
    // Written by the ODBC driver through a pointer set in OpenRowReader, so the reader must stay
    // at one address.
    SQLULEN m_fetched = 0;
    // Wraps to 0 on the first Next(), which with m_fetched still 0 leads straight to the first
    // Fetch().
    SQLULEN m_row = ~SQLULEN(0);
    bool m_end = false;

    // OpenRowReader needs the private members to give the ODBC driver their addresses.
    friend class ::TOdbcDriver;
};

// A parameter as the Qt driver binds it; Data holds the value until the statement ran.
struct TParameter
{
    // SQLBindParameter stores only the address of these bytes and of Indicator; the server's
    // driver reads them when the statement is executed.
    QByteArray Data;
    SQLLEN Indicator = 0;
};

} // namespace

// The counterpart of the reader's Error() for code that has just a statement handle. The
// diagnostics must still be those of the failed call.
EDBEngineError TOdbcDriver::StatementError(void* stmt, const QString& what, const QString& context) const
{
    QString state;
    const QString text = DiagnosticText(SQL_HANDLE_STMT, SQLHANDLE(stmt), state);
    return MapError(QSqlError(what, text, QSqlError::StatementError, state), context, QString());
}

// Allocates a statement, binds the values, executes the SQL, describes the result columns and then
// binds a reader to them. A null result means this way is not available and the caller must read
// through the Qt driver; failures of the ODBC calls are thrown as engine errors.
std::unique_ptr<TRowReader> TOdbcDriver::OpenRowReader(const QString& sql, const QVariantList& values,
                                                       const QString& context)
{
    // Only where the reader is known to read every value as the Qt driver does.
    if (!IsPostgres())
        return nullptr;
    const QSqlDatabase db = m_impl.Db();
    // NUMERIC and DECIMAL columns are read as double below, which agrees with the Qt driver only
    // under this precision policy.
    if (!db.isOpen() || !db.driver() || db.numericalPrecisionPolicy() != QSql::LowPrecisionDouble)
        return nullptr;
    // The Qt driver hands out its connection handle as a void* variant; the type is checked before
    // the cast, as another driver's handle would be misread.
    const QVariant h = db.driver()->handle();
    if (!h.isValid() || qstrcmp(h.typeName(), "void*") != 0)
        return nullptr;
    SQLHDBC dbc = *static_cast<SQLHDBC const*>(h.data());
    if (!dbc || !OdbcApi())
        return nullptr;
    const QString where = context.isEmpty() ? sql : context;
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    if (!SQL_SUCCEEDED(OdbcApi()->SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt))) {
        // No statement exists yet, so the diagnostics of the failure are on the connection handle.
        QString state;
        const QString text = DiagnosticText(SQL_HANDLE_DBC, dbc, state);
        throw MapError(QSqlError(QStringLiteral("Unable to allocate statement"), text, QSqlError::StatementError, state),
                       where, QString());
    }
    // Frees the statement on every early return and exception until the reader takes it over.
    struct TStatement
    {
        SQLHSTMT Handle;
        ~TStatement()
        {
            if (Handle)
                OdbcApi()->SQLFreeHandle(SQL_HANDLE_STMT, Handle);
        }
    } owner{stmt};

    // Parameters as the Qt driver binds them, so the server sees the same types.
    std::vector<TParameter> params(size_t(values.size()));
    // The vector already has its final size, so the addresses bound in this loop stay valid
    // through the execution.
    for (qsizetype i = 0; i < values.size(); ++i) {
        const QVariant& v = values[i];
        TParameter& p = params[size_t(i)];
        SQLSMALLINT cType = SQL_C_WCHAR, sqlType = SQL_WVARCHAR, digits = 0;
        SQLULEN size = 0;
        auto store = [&p](const void* data, qsizetype bytes) { p.Data = QByteArray(static_cast<const char*>(data), bytes); };
        switch (v.typeId()) {
        case QMetaType::Int: {
            const SQLINTEGER x = v.toInt();
            store(&x, sizeof x);
            cType = SQL_C_SLONG;
            sqlType = SQL_INTEGER;
            break;
        }
        // Sent as BIGINT because the upper half of the range, up to 4294967295, does not fit a
        // signed INTEGER.
        case QMetaType::UInt: {
            const SQLUINTEGER x = v.toUInt();
            store(&x, sizeof x);
            cType = SQL_C_ULONG;
            sqlType = SQL_BIGINT;
            break;
        }
        case QMetaType::LongLong: {
            const SQLBIGINT x = v.toLongLong();
            store(&x, sizeof x);
            cType = SQL_C_SBIGINT;
            sqlType = SQL_BIGINT;
            break;
        }
        case QMetaType::Double: {
            const double x = v.toDouble();
            store(&x, sizeof x);
            cType = SQL_C_DOUBLE;
            sqlType = SQL_DOUBLE;
            break;
        }
        case QMetaType::Bool: {
            const unsigned char x = v.toBool() ? 1 : 0;
            store(&x, sizeof x);
            cType = SQL_C_BIT;
            sqlType = SQL_BIT;
            break;
        }
        case QMetaType::QDate: {
            const QDate d = v.toDate();
            const SQL_DATE_STRUCT x{SQLSMALLINT(d.year()), SQLUSMALLINT(d.month()), SQLUSMALLINT(d.day())};
            store(&x, sizeof x);
            cType = SQL_C_DATE;
            sqlType = SQL_DATE;
            break;
        }
        case QMetaType::QTime: {
            const QTime t = v.toTime();
            const SQL_TIME_STRUCT x{SQLUSMALLINT(t.hour()), SQLUSMALLINT(t.minute()), SQLUSMALLINT(t.second())};
            store(&x, sizeof x);
            cType = SQL_C_TIME;
            sqlType = SQL_TIME;
            break;
        }
        case QMetaType::QDateTime: {
            const QDateTime dt = v.toDateTime();
            const QDate d = dt.date();
            const QTime t = dt.time();
            const SQL_TIMESTAMP_STRUCT x{SQLSMALLINT(d.year()), SQLUSMALLINT(d.month()), SQLUSMALLINT(d.day()),
                                         SQLUSMALLINT(t.hour()), SQLUSMALLINT(t.minute()), SQLUSMALLINT(t.second()),
                                         SQLUINTEGER(t.msec()) * 1000000};
            store(&x, sizeof x);
            cType = SQL_C_TIMESTAMP;
            sqlType = SQL_TIMESTAMP;
            // 23 is the length of "yyyy-mm-dd hh:mm:ss.fff", with 3 digits of fraction; the
            // milliseconds are stored as nanoseconds, 250 as 250000000.
            size = 23;
            digits = 3;
            break;
        }
        case QMetaType::QByteArray:
            p.Data = v.toByteArray();
            cType = SQL_C_BINARY;
            sqlType = SQL_LONGVARBINARY;
            size = SQLULEN(qMax<qsizetype>(p.Data.size(), 1));
            break;
        // Everything else goes as UTF-16 text, an invalid variant included, which ends up as a
        // NULL. The size counts characters while the stored data counts bytes, and above 4000
        // characters the long type is used.
        default: {
            const QString s = v.toString();
            store(s.utf16(), s.size() * qsizetype(sizeof(char16_t)));
            size = SQLULEN(qMax<qsizetype>(s.size(), 1));
            sqlType = s.size() > 4000 ? SQL_WLONGVARCHAR : SQL_WVARCHAR;
            break;
        }
        }
        // Gives the binding a real address even for a null value; whether it is NULL is told by
        // the indicator alone.
        if (p.Data.isNull())
            p.Data = QByteArray("");
        p.Indicator = v.isNull() ? SQL_NULL_DATA : SQLLEN(p.Data.size());
        // Fixed-size types get their byte count, 4 for an int. A size of 0 would be refused by
        // some drivers, hence the minimum of 1.
        if (size == 0)
            size = SQLULEN(qMax<qsizetype>(p.Data.size(), 1));
        const SQLRETURN r = OdbcApi()->SQLBindParameter(stmt, SQLUSMALLINT(i + 1), SQL_PARAM_INPUT, cType, sqlType, size, digits,
                                             p.Data.data(), SQLLEN(p.Data.size()), &p.Indicator);
        if (!SQL_SUCCEEDED(r))
            throw StatementError(stmt, QStringLiteral("Unable to bind value"), where);
    }

    const QString text = ServerSql(sql);
    SQLRETURN r = OdbcApi()->SQLExecDirectW(stmt, const_cast<SQLWCHAR*>(reinterpret_cast<const SQLWCHAR*>(text.utf16())),
                                 SQLINTEGER(text.size()));
    // SQL_NO_DATA is no failure: an UPDATE or DELETE that touched no row returns it.
    if (r != SQL_SUCCESS && r != SQL_SUCCESS_WITH_INFO && r != SQL_NO_DATA)
        throw StatementError(stmt, QStringLiteral("Unable to execute statement"), where);

    SQLSMALLINT count = 0;
    if (!SQL_SUCCEEDED(OdbcApi()->SQLNumResultCols(stmt, &count)))
        throw StatementError(stmt, QStringLiteral("Unable to execute statement"), where);
    std::vector<TColumn> columns(static_cast<size_t>(count));
    for (SQLSMALLINT i = 0; i < count; ++i) {
        TColumn& c = columns[size_t(i)];
        SQLSMALLINT type = 0, digits = 0, nullable = 0, nameLength = 0;
        SQLULEN size = 0;
        SQLWCHAR name[256];
        if (!SQL_SUCCEEDED(OdbcApi()->SQLDescribeColW(stmt, SQLUSMALLINT(i + 1), name, 256, &nameLength, &type, &size, &digits, &nullable)))
            throw StatementError(stmt, QStringLiteral("Unable to execute statement"), where);
        // Stays SQL_FALSE when the driver does not answer, so the column is then taken as signed.
        SQLLEN isUnsigned = SQL_FALSE;
        OdbcApi()->SQLColAttributeW(stmt, SQLUSMALLINT(i + 1), SQL_DESC_UNSIGNED, nullptr, 0, nullptr, &isUnsigned);
        switch (type) {
        case SQL_SMALLINT:
        case SQL_INTEGER:
            c.Kind = TKind::Integer;
            c.Type = QMetaType::fromType<int>();
            if (isUnsigned == SQL_TRUE)
                c.Type = QMetaType::fromType<uint>();
            c.CType = SQL_C_SBIGINT;
            c.Width = sizeof(SQLBIGINT);
            break;
        case SQL_BIGINT:
            // Values above the signed 64-bit range would not fit the SQL_C_SBIGINT cell, so the
            // column is left to the Qt driver.
            if (isUnsigned == SQL_TRUE)
                return nullptr;
            c.Kind = TKind::Integer;
            c.Type = QMetaType::fromType<qlonglong>();
            c.CType = SQL_C_SBIGINT;
            c.Width = sizeof(SQLBIGINT);
            break;
        case SQL_FLOAT:
        case SQL_DOUBLE:
        case SQL_NUMERIC:
        case SQL_DECIMAL:
            c.Kind = TKind::Double;
            c.Type = QMetaType::fromType<double>();
            c.CType = SQL_C_DOUBLE;
            c.Width = sizeof(double);
            break;
        case SQL_REAL:
            // The Qt driver reads a single-precision float as its text.
            c.Kind = TKind::Text;
            c.Type = QMetaType::fromType<QString>();
            c.AsText = true;
            c.Width = SQLLEN(32 * sizeof(SQLWCHAR));
            break;
        case SQL_CHAR:
        case SQL_VARCHAR:
        case SQL_LONGVARCHAR:
        case SQL_WCHAR:
        case SQL_WVARCHAR:
        case SQL_WLONGVARCHAR:
            c.Kind = TKind::Text;
            c.Type = QMetaType::fromType<QString>();
            // One character more than declared, for the terminator: a size of 40 gives 41 * 2 = 82
            // bytes. A size of 0 or above 1024 falls back to 256 characters, 512 bytes a row and
            // 256 KB for the block.
            c.Width = SQLLEN(((size > 0 && size <= 1024 ? size : BoundTextChars) + 1) * sizeof(SQLWCHAR));
            break;
        case SQL_BINARY:
        case SQL_VARBINARY:
        case SQL_LONGVARBINARY:
            c.Kind = TKind::Binary;
            c.Type = QMetaType::fromType<QByteArray>();
            c.CType = SQL_C_BINARY;
            c.Width = SQLLEN(size > 0 && size <= 1024 ? size : BoundBinaryBytes);
            break;
        // The Qt driver asks for the behaviour of ODBC 2, whose type codes these are too.
        case SQL_DATE:
        case SQL_TYPE_DATE:
            c.Kind = TKind::Date;
            c.Type = QMetaType::fromType<QDate>();
            c.CType = SQL_C_DATE;
            c.Width = sizeof(SQL_DATE_STRUCT);
            break;
        case SQL_TIME:
        case SQL_TYPE_TIME:
            c.Kind = TKind::Time;
            c.Type = QMetaType::fromType<QTime>();
            c.CType = SQL_C_TIME;
            c.Width = sizeof(SQL_TIME_STRUCT);
            break;
        case SQL_TIMESTAMP:
        case SQL_TYPE_TIMESTAMP:
            c.Kind = TKind::Timestamp;
            c.Type = QMetaType::fromType<QDateTime>();
            c.CType = SQL_C_TIMESTAMP;
            c.Width = sizeof(SQL_TIMESTAMP_STRUCT);
            break;
        default:
            // A type the reader does not decode as the Qt driver does: the caller takes
            // the Qt driver's way.
            return nullptr;
        }
        // Cells lie one after another, so row r starts at r * Width; the same Width must be given
        // to SQLBindCol.
        c.Data.reset(new char[size_t(c.Width) * BlockRows]);
        c.Indicator.resize(BlockRows);
    }

    auto reader = std::make_unique<TOdbcRowReader>(*this, stmt, std::move(columns), where);
    owner.Handle = SQL_NULL_HSTMT;   // the reader frees it now
    // The attributes and bindings below hold addresses inside the reader, so they are set only now
    // that it is on the heap and the columns have been moved into it.
    SQLHSTMT s = reader->m_stmt;
    if (count == 0) {
        // A statement without a result set: no rows.
        reader->m_end = true;
        return reader;
    }
    // These attributes must be in place before the first fetch. Binding by column means one array
    // per column, with Width as the step between rows.
    r = OdbcApi()->SQLSetStmtAttr(s, SQL_ATTR_ROW_BIND_TYPE, SQLPOINTER(SQL_BIND_BY_COLUMN), 0);
    if (SQL_SUCCEEDED(r))
        r = OdbcApi()->SQLSetStmtAttr(s, SQL_ATTR_ROW_ARRAY_SIZE, SQLPOINTER(BlockRows), 0);
    if (SQL_SUCCEEDED(r))
        r = OdbcApi()->SQLSetStmtAttr(s, SQL_ATTR_ROWS_FETCHED_PTR, &reader->m_fetched, 0);
    if (SQL_SUCCEEDED(r))
        r = OdbcApi()->SQLSetStmtAttr(s, SQL_ATTR_ROW_STATUS_PTR, reader->m_status.data(), 0);
    // Stops at the first column the driver refuses, so that r and the diagnostics used below
    // belong to that call.
    for (size_t i = 0; SQL_SUCCEEDED(r) && i < reader->m_cols.size(); ++i) {
        TColumn& c = reader->m_cols[i];
        r = OdbcApi()->SQLBindCol(s, SQLUSMALLINT(i + 1), c.CType, c.Data.get(), c.Width, c.Indicator.data());
    }
    if (!SQL_SUCCEEDED(r))
        throw StatementError(s, QStringLiteral("Unable to bind value"), where);
    return reader;
}
