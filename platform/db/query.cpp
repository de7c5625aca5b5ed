/*
 * Runs SQL text with named parameters and serves its result as a read-only dataset held entirely
 * in memory. TParams finds the ":name" markers in the text and keeps one TParam per distinct name.
 * When a query opens or executes, the text is parsed again into driver placeholders and the values
 * are bound by position. InternalOpen copies the rows into State::Rows, and the navigation methods
 * then move State::Pos over that copy without going back to the server. ExecSQL is the path for
 * statements without a result set and needs the query closed. A query can also be tied to a master
 * data source, through a link kept in a map outside the object.
 */
#include "platform/db/query.h"

#include "platform/db/database.h"
#include "platform/db/datasource.h"
#include "platform/db/dbdriver.h"
#include "platform/db/dbimpl.h"
#include "platform/db/dbtrace.h"
#include "platform/db/session.h"

#include <QSqlDriver>
#include <QSqlField>
#include <QSqlRecord>
#include <QSqlResult>


// --- TParam

void TParam::Clear()
{
    // The value becomes null but counts as bound, so BindParamsFromSource leaves it alone and the
    // statement receives NULL. The data type is kept.
    m_value = QVariant();
    m_bound = true;
}

// Stores the value and, if no type is set yet, derives one from the variant. The first recognised
// value therefore fixes the type: after SetValue(5) the parameter is ftInteger and stays so even
// if a string follows. Kinds not listed leave it ftUnknown.
void TParam::SetValue(const QVariant& value)
{
    m_value = value;
    m_bound = true;
    if (m_dataType == ftUnknown) {
        switch (value.typeId()) {
        case QMetaType::Int: m_dataType = ftInteger; break;
        case QMetaType::LongLong: m_dataType = ftLargeint; break;
        case QMetaType::Double: m_dataType = ftFloat; break;
        case QMetaType::Bool: m_dataType = ftBoolean; break;
        case QMetaType::QByteArray: m_dataType = ftBlob; break;
        case QMetaType::QString: m_dataType = ftString; break;
        default: break;
        }
    }
}

QString TParam::AsString() const
{
    if (m_value.isNull())
        return QString();
    return m_value.toString();
}

void TParam::SetAsString(const QString& value)
{
    m_dataType = ftString;
    SetValue(value);
}

int TParam::AsInteger() const
{
    // Null reads as 0, and so does a value QVariant cannot convert, such as the text "abc".
    return m_value.isNull() ? 0 : m_value.toInt();
}

void TParam::SetAsInteger(int value)
{
    m_dataType = ftInteger;
    SetValue(value);
}

double TParam::AsFloat() const
{
    return m_value.isNull() ? 0 : m_value.toDouble();
}

void TParam::SetAsFloat(double value)
{
    m_dataType = ftFloat;
    SetValue(value);
}

TDateTime TParam::AsDateTime() const
{
    // Converts through FromStorage as ftDateTime whatever the declared type is, so null is the one
    // case handled here; it gives 0.
    return m_value.isNull() ? 0 : FromStorage(ftDateTime, m_value).toDouble();
}

void TParam::SetAsDateTime(TDateTime value)
{
    // The type must be set before SetValue: the value is stored as a plain double, which would
    // otherwise be taken for ftFloat, and BindList would then skip the ToStorage conversion for
    // dates.
    m_dataType = ftDateTime;
    SetValue(double(value));
}

void TParam::SetAsDate(TDateTime value)
{
    m_dataType = ftDate;
    // DateOf drops the time of day, so 45000.75 is stored as 45000.
    SetValue(double(DateOf(value)));
}

bool TParam::AsBoolean() const
{
    return !m_value.isNull() && m_value.toBool();
}

void TParam::SetAsBoolean(bool value)
{
    m_dataType = ftBoolean;
    SetValue(value);
}

void TParam::SetAsMemo(const QString& value)
{
    // Set first, because SetValue would classify an untyped QString as ftString.
    m_dataType = ftMemo;
    SetValue(value);
}

void TParam::SetAsBlob(const QByteArray& value)
{
    m_dataType = ftBlob;
    SetValue(value);
}

void TParam::AssignField(const TField* field)
{
    // The type comes from the field rather than from the variant, so a null field value still
    // yields a typed parameter.
    m_dataType = field->DataType();
    SetValue(field->Value());
}

// --- TParams

TParam* TParams::FindParam(const QString& name) const
{
    // Names match without regard to case; an unknown name gives nullptr, which callers must check.
    for (const auto& p : m_items) {
        if (p->Name().compare(name, Qt::CaseInsensitive) == 0)
            return p.get();
    }
    return nullptr;
}

// For callers that require the parameter: an unknown name ends in DatabaseError instead of a null
// result.
TParam* TParams::ParamByName(const QString& name) const
{
    TParam* p = FindParam(name);
    if (!p)
        DatabaseError(QStringLiteral("Parameter '%1' not found").arg(name));
    return p;
}

// Splits SQL text into the text sent to the driver ("?" for each parameter) and the
// parameter names in order of appearance. Quoted text, "::" and ":" followed by no name
// are left alone.
static QString ParseParams(const QString& sql, QStringList& names)
{
    QString out;
    out.reserve(sql.size());
    names.clear();
    const int n = int(sql.size());
    for (int i = 0; i < n; ++i) {
        const QChar ch = sql[i];
        // A quoted section is copied whole, so a colon inside it never starts a parameter. A
        // doubled quote is an escaped one and does not end the section: in 'it''s :x' the scan
        // runs to the last quote. If the closing quote is missing, the rest of the text is copied.
        if (ch == QLatin1Char('\'') || ch == QLatin1Char('"')) {
            const int start = i;
            ++i;
            while (i < n) {
                if (sql[i] == ch) {
                    if (i + 1 < n && sql[i + 1] == ch) {
                        i += 2;
                        continue;
                    }
                    break;
                }
                ++i;
            }
            out += sql.mid(start, i - start + 1);
            continue;
        }
        if (ch == QLatin1Char(':')) {
            // Both colons are consumed together; otherwise the second one in "a::int" would be
            // read as the start of a parameter named "int".
            if (i + 1 < n && sql[i + 1] == QLatin1Char(':')) {
                out += QStringLiteral("::");
                ++i;
                continue;
            }
            int j = i + 1;
            while (j < n && (sql[j].isLetterOrNumber() || sql[j] == QLatin1Char('_') || sql[j] == QLatin1Char('$')))
                ++j;
            // A name must follow the colon, and no letter or digit may stand right before it, so
            // an unquoted 10:30 stays as it is.
            if (j > i + 1 && !(i > 0 && (sql[i - 1].isLetterOrNumber()))) {
                names.append(sql.mid(i + 1, j - i - 1));
                // A control character is used instead of "?" so that a question mark already
                // present in the SQL is not mistaken for a parameter later.
                out += QChar(0x01);   // placeholder, see PlaceholderText
                // Stops on the last character of the name, since the loop's own increment moves
                // past it.
                i = j - 1;
                continue;
            }
        }
        out += ch;
    }
    return out;
}

// Rebuilds the list from the text while keeping the TParam objects, and so the values, of names
// that still occur. A repeated name gets one entry: "a = :id OR b = :ID" leaves a single parameter
// "id", though both positions are bound at run time. Parameters no longer mentioned are destroyed,
// so pointers to them become invalid.
void TParams::ParseSQL(const QString& sql)
{
    QStringList names;
    ParseParams(sql, names);
    std::vector<std::unique_ptr<TParam>> kept;
    for (const QString& name : names) {
        bool seen = false;
        for (const auto& k : kept)
            seen = seen || k->Name().compare(name, Qt::CaseInsensitive) == 0;
        if (seen)
            continue;
        std::unique_ptr<TParam> p;
        for (auto& old : m_items) {
            // Entries already moved to the new list are null here and must be skipped.
            if (old && old->Name().compare(name, Qt::CaseInsensitive) == 0) {
                p = std::move(old);
                break;
            }
        }
        if (!p)
            p = std::make_unique<TParam>(name);
        kept.push_back(std::move(p));
    }
    m_items = std::move(kept);
}

// --- TQuery

struct TQuery::State
{
    TDatabase* Db = nullptr;
    std::vector<TRecordValues> Rows;
    // Zero-based index into Rows; -1 when there is no current row.
    int Pos = -1;
    // Live results: the table the rows come from and its primary key columns (result
    // column indexes).
    QString LiveTable;
    QList<int> LiveKey;
};

// Passes notifications from the master data source on to the query by closing and reopening it. A
// closed query is not opened by them.
class QueryMasterLink : public TDataLink
{
public:
    explicit QueryMasterLink(TQuery* q) : m_query(q) {}

protected:
    void DataSetChanged() override { Reopen(); }
    void DataSetScrolled(int) override { Reopen(); }

private:
    void Reopen()
    {
        if (!m_query->Active() || m_busy)
            return;
        // Closing and opening may trigger further notifications; the flag makes a nested call
        // return at once. It is reset on the exception path too, or the link would ignore every
        // later change.
        m_busy = true;
        try {
            m_query->Close();
            m_query->Open();
        } catch (...) {
            m_busy = false;
            throw;
        }
        m_busy = false;
    }
    TQuery* m_query;
    bool m_busy = false;
};

// Holds the master links by query address, created on first use. The map owns the links, so an
// entry has to be erased before its query is gone; the destructor does that.
static std::map<const TQuery*, std::unique_ptr<QueryMasterLink>>& QueryLinks()
{
    static std::map<const TQuery*, std::unique_ptr<QueryMasterLink>> links;
    return links;
}

TQuery::TQuery(QObject* owner)
    : TDataSet(owner), m_st(std::make_unique<State>())
{
}

TQuery::~TQuery()
{
    try {
        // Closed here while m_st and this class's overrides still exist; in the base destructor
        // both would already be gone.
        Close();
    } catch (const Exception& e) {
        DbTraceIgnored(QStringLiteral("Closing query on %1").arg(m_databaseName), e);
    } catch (...) {
        // Nothing may leave a destructor.
    }
    QueryLinks().erase(this);
}

// Assigning the current name is accepted even on an open query; a different one must first pass
// CheckInactive. SetSessionName works the same way.
void TQuery::SetDatabaseName(const QString& name)
{
    if (name == m_databaseName)
        return;
    CheckInactive();
    m_databaseName = name;
}

void TQuery::SetSessionName(const QString& name)
{
    if (name == m_sessionName)
        return;
    CheckInactive();
    m_sessionName = name;
}

TSession* TQuery::Session() const
{
    TSession* s = FindSession(m_sessionName);
    if (!s)
        DatabaseError(QStringLiteral("Session '%1' not found").arg(m_sessionName));
    return s;
}

// Goes through OpenDatabase each time, so asking for the database can open it, and an unknown
// session name raises an error here.
TDatabase* TQuery::Database() const
{
    return Session()->OpenDatabase(m_databaseName);
}

void TQuery::SetSQL(const QStringList& lines)
{
    // The old result no longer belongs to the new text. Parameters are not touched yet; Params
    // parses them again on its next call.
    Close();
    m_sql = lines;
    m_prepared = false;
}

void TQuery::SetSQLText(const QString& text)
{
    SetSQL(text.split(QLatin1Char('\n')));
}

TParams& TQuery::Params()
{
    const QString text = SQLText();
    // Parsing is skipped while the text is unchanged. When it has changed, values of parameters
    // with surviving names carry over, so they can be set before or after editing the SQL.
    if (text != m_parsedText) {
        m_params.ParseSQL(text);
        m_parsedText = text;
    }
    return m_params;
}

void TQuery::SetDataSource(TDataSource* source)
{
    m_dataSource = source;
    auto& links = QueryLinks();
    if (!source) {
        links.erase(this);
        return;
    }
    auto& link = links[this];
    if (!link)
        link = std::make_unique<QueryMasterLink>(this);
    // The link is created once per query and pointed at the new source on later calls.
    link->SetDataSource(source);
}

TDataSource* TQuery::DataSource() const
{
    auto& links = QueryLinks();
    auto it = links.find(this);
    return it == links.end() ? nullptr : it->second->DataSource();
}

void TQuery::Prepare()
{
    Params();
    m_prepared = true;
}

// Fills parameters from the master's fields of the same name. Explicitly set ones, including those
// cleared to null, keep their value; a parameter without a matching field is left unbound. Does
// nothing without an active master.
void TQuery::BindParamsFromSource()
{
    TDataSource* source = DataSource();
    if (!source || !source->DataSet() || !source->DataSet()->Active())
        return;
    TDataSet* master = source->DataSet();
    TParams& params = Params();
    for (int i = 0; i < params.Count(); ++i) {
        TParam* p = params[i];
        if (p->Bound())
            continue;
        if (TField* f = master->FindField(p->Name()))
            p->AssignField(f);
    }
}

// The statement text with "?" for every parameter (a binary one: the driver's marker).
static QString PlaceholderText(const QString& parsed, TDatabase::Impl& impl, TParams& params, const QStringList& order)
{
    QString out;
    out.reserve(parsed.size() + 8);
    int k = 0;
    for (const QChar ch : parsed) {
        if (ch != QChar(0x01)) {
            out += ch;
            continue;
        }
        // The n-th marker belongs to the n-th name in order, so k must advance for each marker,
        // including repeated names. Null values get a plain "?" even if the type is ftBlob.
        TParam* p = params.FindParam(order.value(k++));
        const bool binary = p && !p->IsNull() && (p->Value().typeId() == QMetaType::QByteArray || p->DataType() == ftBlob);
        if (binary)
            out += impl.Driver->BinaryPlaceholder();
        else
            out += QLatin1Char('?');
    }
    return out;
}

// Builds the values in marker order, one per occurrence, so a name used twice contributes its
// value twice. The order list must be the one PlaceholderText used, or values land on the wrong
// placeholders.
static QVariantList BindList(TDatabase::Impl& impl, TParams& params, const QStringList& order)
{
    QVariantList values;
    for (const QString& name : order) {
        TParam* p = params.FindParam(name);
        if (!p || p->IsNull()) {
            // Missing and null parameters are sent as a typed null string, so the position is
            // still filled.
            values.append(QVariant(QMetaType::fromType<QString>()));
            continue;
        }
        const TFieldType t = p->DataType();
        // These types are held in the program's own form, dates as doubles for instance, and need
        // converting to what the database stores.
        if (t == ftDate || t == ftTime || t == ftDateTime || t == ftBoolean)
            values.append(impl.ToStorage(t, p->Value()));
        else
            values.append(p->Value());
    }
    return values;
}

// Prepares and runs text on q with its values bound; a statement that met a lost
// connection runs once more on the new one. Raises the mapped engine error (context: the
// statement as written).
static void ExecOnceMoreAfterLoss(TDatabase::Impl& impl, QSqlQuery& q, const QString& text, const QVariantList& binds,
                                  const QString& context, bool forwardOnly)
{
    for (int attempt = 0;; ++attempt) {
        // Has to come before prepare, and be repeated on each attempt because a retry works with a
        // new query object.
        if (forwardOnly)
            q.setForwardOnly(true);
        if (q.prepare(text)) {
            for (int i = 0; i < binds.size(); ++i)
                q.bindValue(i, binds[i]);
            if (q.exec())
                return;
        }
        // The error is read before q is replaced below. A second failure is thrown without asking
        // for another retry, so the statement runs at most twice.
        const EDBEngineError e = impl.Error(q.lastError(), context);
        if (attempt > 0 || !impl.RetryAfterLoss(e))
            throw e;
        q = QSqlQuery(impl.Db());
    }
}

// Runs the statement with its parameters bound; raises the mapped engine error.
static void RunStatement(const QString& displayName, TDatabase::Impl& impl, TParams& params, const QString& sqlText, QSqlQuery& q)
{
    QStringList order;
    // ParseParams fills order while the arguments are evaluated; PlaceholderText takes it by
    // reference and so sees the complete list.
    const QString text = impl.Driver->ServerSql(PlaceholderText(ParseParams(sqlText, order), impl, params, order));
    ExecOnceMoreAfterLoss(impl, q, text, BindList(impl, params, order), sqlText, true);
    if (!q.isSelect())
        DatabaseError(QStringLiteral("%1: Query does not return a result set; use ExecSQL").arg(displayName));
}

// The field definitions of a result: names made unique, kinds from the declared column
// types or, where the driver knows none, from the first value that is not null.
static void DescribeResult(TFieldDefs& defs, TDatabase::Impl& impl, const QSqlRecord& rec, const QStringList& declared,
                           const std::vector<TRecordValues>& rows)
{
    defs.Clear();
    for (int i = 0; i < rec.count(); ++i) {
        const QSqlField f = rec.field(i);
        int size = 0;
        QVariant sample;
        // A sample is searched for just where the declared type is missing; if all values are null
        // it stays invalid and the driver decides without it.
        if (declared.value(i).isEmpty()) {
            for (const auto& r : rows) {
                if (!r[i].isNull()) {
                    sample = r[i];
                    break;
                }
            }
        }
        const TFieldType type = impl.Driver->ResultFieldType(f, declared.value(i), sample, size);
        QString name = f.name();
        if (name.isEmpty())
            name = QStringLiteral("COLUMN%1").arg(i + 1);
        QString unique = name;
        // Two columns called ID become ID and ID_1; a third becomes ID_2. An unnamed second column
        // is called COLUMN2 before this check.
        for (int k = 1; defs.IndexOf(unique) >= 0; ++k)
            unique = name + QStringLiteral("_%1").arg(k);
        defs.Add(unique, type, size, false);
    }
}

void TQuery::InternalOpen()
{
    State& st = *m_st;
    st.Db = Database();
    TDatabase::Impl& impl = *st.Db->Internal();
    BindParamsFromSource();
    Params();
    const QString context = SQLText();
    // Done before the QSqlQuery is created, since that object is tied to the connection it was
    // built on.
    impl.ReconnectIfLost();
    QSqlQuery q(impl.Db());
    RunStatement(DisplayNameForErrors(), impl, m_params, context, q);
    const QSqlRecord rec = q.record();
    const int n = rec.count();
    // Asked for while the statement is still active, before rows are fetched and finish is called.
    const QStringList declared = impl.Driver->ResultDeclaredTypes(q, n);
    st.Rows.clear();
    while (impl.Next(q, context)) {
        TRecordValues row(n);
        for (int i = 0; i < n; ++i)
            row[i] = q.value(i);
        st.Rows.push_back(std::move(row));
    }
    q.finish();
    // Must follow the fetch, because columns without a declared type are judged by the row values.
    DescribeResult(m_fieldDefs, impl, rec, declared, st.Rows);
    st.Pos = st.Rows.empty() ? -1 : 0;
    m_prepared = true;
    // Registered last, so an open that fails earlier leaves no entry behind. InternalClose removes
    // it.
    impl.OpenDataSets.append(this);
}

// Gets the field definitions without opening the query. The statement is really executed, but at
// most one row is read and the open state, rows and position are not touched. A column with no
// declared type and a null in that row has no sample to go by.
void TQuery::UpdateFieldDefs()
{
    // An open query's definitions are those of its result already.
    if (Active())
        return;
    TDatabase::Impl& impl = *Database()->Internal();
    BindParamsFromSource();
    Params();
    const QString context = SQLText();
    impl.ReconnectIfLost();
    QSqlQuery q(impl.Db());
    RunStatement(DisplayNameForErrors(), impl, m_params, context, q);
    const QSqlRecord rec = q.record();
    const QStringList declared = impl.Driver->ResultDeclaredTypes(q, rec.count());
    // Columns without a declared type take their kind from the first row.
    std::vector<TRecordValues> first;
    if (impl.Next(q, context)) {
        TRecordValues row(rec.count());
        for (int i = 0; i < rec.count(); ++i)
            row[i] = q.value(i);
        first.push_back(std::move(row));
    }
    q.finish();
    DescribeResult(m_fieldDefs, impl, rec, declared, first);
}

void TQuery::InternalClose()
{
    // Db is null if the query never got as far as finding its database, so closing then just
    // resets the state.
    if (m_st->Db && m_st->Db->Internal())
        m_st->Db->Internal()->OpenDataSets.removeAll(this);
    m_st->Db = nullptr;
    m_st->Rows.clear();
    m_st->Pos = -1;
}

void TQuery::ExecSQL()
{
    CheckInactive();
    TDatabase* db = Database();
    TDatabase::Impl& impl = *db->Internal();
    BindParamsFromSource();
    QStringList order;
    Params();
    const QString text = impl.Driver->ServerSql(PlaceholderText(ParseParams(SQLText(), order), impl, m_params, order));
    // Created before the statement runs. Done is reached only on success; an exception leaves the
    // scope without it.
    TWriteSavepoint savepoint(impl);
    QSqlQuery q(impl.Db());
    ExecOnceMoreAfterLoss(impl, q, text, BindList(impl, m_params, order), SQLText(), false);
    // Read before finish, while the result is still active.
    m_rowsAffected = q.numRowsAffected();
    q.finish();
    savepoint.Done();
    // Eight characters are enough for the longest keyword tested; "create table t" gives "CREATE
    // T". Trimming lets the check work with leading blank lines.
    const QString head = text.trimmed().left(8).toUpper();
    if (head.startsWith(QLatin1String("CREATE")) || head.startsWith(QLatin1String("DROP")) || head.startsWith(QLatin1String("ALTER")))
        impl.ForgetAll();
}

bool TQuery::CanModify() const
{
    return Active() && InternalCanModify();
}

// Results are read-only, so CanModify is false even while the query is open, and InternalEdit,
// InternalPost and InternalDelete raise an error.
bool TQuery::InternalCanModify() const
{
    return false;
}

bool TQuery::InternalFirst(TRecordValues& row)
{
    State& st = *m_st;
    if (st.Rows.empty())
        return false;
    st.Pos = 0;
    row = st.Rows[0];
    return true;
}

bool TQuery::InternalLast(TRecordValues& row)
{
    State& st = *m_st;
    if (st.Rows.empty())
        return false;
    st.Pos = int(st.Rows.size()) - 1;
    row = st.Rows[size_t(st.Pos)];
    return true;
}

bool TQuery::InternalNext(TRecordValues& row)
{
    State& st = *m_st;
    // At the last row nothing changes: with three rows and Pos 2 the method returns false and
    // leaves both Pos and row as they were.
    if (st.Pos + 1 >= int(st.Rows.size()))
        return false;
    ++st.Pos;
    row = st.Rows[size_t(st.Pos)];
    return true;
}

bool TQuery::InternalPrior(TRecordValues& row)
{
    State& st = *m_st;
    if (st.Pos <= 0)
        return false;
    --st.Pos;
    row = st.Rows[size_t(st.Pos)];
    return true;
}

// Stores the zero-based position as four bytes, highest first; position 258 becomes 0, 0, 1, 2. It
// identifies a place in the result, not a record, so after a refresh it may lead to a different
// row. Without a current row the bookmark is empty.
TBookmark TQuery::InternalGetBookmark() const
{
    if (m_st->Pos < 0)
        return TBookmark();
    TBookmark b(4, '\0');
    const quint32 p = quint32(m_st->Pos);
    b[0] = char(p >> 24);
    b[1] = char(p >> 16);
    b[2] = char(p >> 8);
    b[3] = char(p);
    return b;
}

bool TQuery::InternalGotoBookmark(const TBookmark& bookmark, TRecordValues& row)
{
    if (bookmark.size() != 4)
        return false;
    // The uchar casts keep bytes above 127 from being sign-extended and spoiling the higher bits.
    const int p = int((quint32(uchar(bookmark[0])) << 24) | (quint32(uchar(bookmark[1])) << 16)
                      | (quint32(uchar(bookmark[2])) << 8) | quint32(uchar(bookmark[3])));
    // The bookmark may come from a longer result; out-of-range positions are refused and the
    // current row stays.
    if (p < 0 || p >= int(m_st->Rows.size()))
        return false;
    m_st->Pos = p;
    row = m_st->Rows[size_t(p)];
    return true;
}

int TQuery::InternalRecordCount()
{
    return int(m_st->Rows.size());
}

int TQuery::InternalRecNo()
{
    return m_st->Pos + 1;
}

bool TQuery::InternalSetRecNo(int recNo, TRecordValues& row)
{
    if (m_st->Rows.empty())
        return false;
    // Record numbers start at 1 and are clamped: in ten rows, 0 goes to the first and 99 to the
    // last.
    m_st->Pos = std::clamp(recNo - 1, 0, int(m_st->Rows.size()) - 1);
    row = m_st->Rows[size_t(m_st->Pos)];
    return true;
}

// Runs the statement again and returns to the same position, not the same record. If the cursor
// was at index 7 and five rows come back, it lands on index 4. With an empty result hasRow is
// false and row is left unchanged.
void TQuery::InternalRefresh(TRecordValues& row, bool& hasRow)
{
    // Saved first because InternalClose resets it to -1.
    const int pos = m_st->Pos;
    InternalClose();
    InternalOpen();
    if (m_st->Rows.empty()) {
        hasRow = false;
        return;
    }
    m_st->Pos = std::clamp(pos, 0, int(m_st->Rows.size()) - 1);
    row = m_st->Rows[size_t(m_st->Pos)];
    hasRow = true;
}

void TQuery::InternalEdit(TRecordValues&)
{
    DatabaseError(QStringLiteral("%1: Cannot modify a read-only dataset").arg(DisplayNameForErrors()));
}

void TQuery::InternalPost(bool, const TRecordValues&, TRecordValues&)
{
    DatabaseError(QStringLiteral("%1: Cannot modify a read-only dataset").arg(DisplayNameForErrors()));
}

void TQuery::InternalCancel()
{
}

void TQuery::InternalDelete(const TRecordValues&, TRecordValues&, bool&)
{
    DatabaseError(QStringLiteral("%1: Cannot modify a read-only dataset").arg(DisplayNameForErrors()));
}
