// TQuery: a dataset on the result of an SQL statement, with :name parameters.
#pragma once

#include "platform/db/dataset.h"

#include <QStringList>
#include <memory>
#include <vector>

class TDatabase;
class TDataSource;
class TSession;

// One :name parameter of a query. Its DataType follows the last typed assignment
// (AsInteger -> ftInteger ...); a null parameter binds SQL NULL.
class TParam
{
public:
    explicit TParam(const QString& name = QString()) : m_name(name) {}
    QString Name() const { return m_name; }
    void SetName(const QString& name) { m_name = name; }
    TFieldType DataType() const { return m_dataType; }
    void SetDataType(TFieldType type) { m_dataType = type; }
    bool IsNull() const { return m_value.isNull(); }
    bool Bound() const { return m_bound; }
    void Clear();
    QVariant Value() const { return m_value; }
    void SetValue(const QVariant& value);
    QString AsString() const;
    void SetAsString(const QString& value);
    int AsInteger() const;
    void SetAsInteger(int value);
    double AsFloat() const;
    void SetAsFloat(double value);
    TDateTime AsDateTime() const;
    void SetAsDateTime(TDateTime value);
    // Sets the value as a date (time dropped).
    void SetAsDate(TDateTime value);
    bool AsBoolean() const;
    void SetAsBoolean(bool value);
    void SetAsMemo(const QString& value);
    void SetAsBlob(const QByteArray& value);
    // Value and type from a field's current value.
    void AssignField(const TField* field);

private:
    QString m_name;
    TFieldType m_dataType = ftUnknown;
    QVariant m_value;
    bool m_bound = false;
};

// The parameters of a query, in order of first appearance in the SQL text. Names compare
// ignoring case; a name used twice in the text is one parameter.
class TParams
{
public:
    int Count() const { return int(m_items.size()); }
    TParam* Items(int index) const { return m_items.at(size_t(index)).get(); }
    TParam* operator[](int index) const { return Items(index); }
    TParam* FindParam(const QString& name) const;
    // Raises EDatabaseError "Parameter 'X' not found" when absent.
    TParam* ParamByName(const QString& name) const;
    void Clear() { m_items.clear(); }
    // Re-reads the names from SQL text, keeping the values of parameters that remain.
    void ParseSQL(const QString& sql);

private:
    std::vector<std::unique_ptr<TParam>> m_items;
};

// A query on a database. SQL() holds the statement text (a string list; lines are joined
// with line breaks). Parameters are written :name in the text ("::" and text in quotes are
// not parameters); the text is sent to the database as it stands apart from that.
//
// Open() runs a statement that returns rows and reads the whole result (a query result is
// a snapshot; it does not hold the database against other writers); ExecSQL() runs any
// other statement. Errors raise EDBEngineError with the engine code mapped from the
// database's error (DBIERR_KEYVIOL for unique violations, DBIERR_NOSUCHTABLE for a
// missing table, ...).
//
// With RequestLive set, a result of a plain "select ... from <table>" whose columns include
// the table's primary key can be edited; posts write to that table by key.
class TQuery : public TDataSet
{
public:
    explicit TQuery(QObject* owner = nullptr);
    ~TQuery() override;
    QString ClassName() const override { return QStringLiteral("TQuery"); }

    QString DatabaseName() const { return m_databaseName; }
    void SetDatabaseName(const QString& name);
    QString SessionName() const { return m_sessionName; }
    void SetSessionName(const QString& name);
    TDatabase* Database() const;
    TSession* Session() const;

    // The statement text. Changing it closes the query and re-parses the parameters.
    QStringList& SQL() { return m_sql; }
    const QStringList& SQL() const { return m_sql; }
    void SetSQL(const QStringList& lines);
    void SetSQLText(const QString& text);
    QString SQLText() const { return m_sql.join(QLatin1Char('\n')); }
    TParams& Params();
    int ParamCount() { return Params().Count(); }
    TParam* ParamByName(const QString& name) { return Params().ParamByName(name); }
    // Parameters not set are filled from the fields of the same name of this data source's
    // dataset (detail queries).
    TDataSource* DataSource() const;
    void SetDataSource(TDataSource* source);

    void Prepare();
    // The result's columns without opening: the statement runs and its first row, if any,
    // gives the kinds of columns whose type the database does not declare.
    void UpdateFieldDefs() override;
    bool Prepared() const { return m_prepared; }
    // Runs a statement that returns no rows; RowsAffected tells how many rows it changed.
    void ExecSQL();
    int RowsAffected() const { return m_rowsAffected; }
    void SetRequestLive(bool value) { m_requestLive = value; }

    bool CanModify() const override;

protected:
    void InternalOpen() override;
    void InternalClose() override;
    bool InternalFirst(TRecordValues& row) override;
    bool InternalLast(TRecordValues& row) override;
    bool InternalNext(TRecordValues& row) override;
    bool InternalPrior(TRecordValues& row) override;
    TBookmark InternalGetBookmark() const override;
    bool InternalGotoBookmark(const TBookmark& bookmark, TRecordValues& row) override;
    int InternalRecordCount() override;
    int InternalRecNo() override;
    bool InternalSetRecNo(int recNo, TRecordValues& row) override;
    void InternalRefresh(TRecordValues& row, bool& hasRow) override;
    void InternalEdit(TRecordValues& row) override;
    void InternalPost(bool inserting, const TRecordValues& oldRow, TRecordValues& newRow) override;
    void InternalCancel() override;
    void InternalDelete(const TRecordValues& row, TRecordValues& newRow, bool& hasRow) override;
    bool InternalCanModify() const override;

private:
    struct State;
    void BindParamsFromSource();
    QString m_databaseName;
    QString m_sessionName;
    QStringList m_sql;
    QString m_parsedText;
    TParams m_params;
    TDataSource* m_dataSource = nullptr;
    bool m_prepared = false;
    bool m_requestLive = false;
    int m_rowsAffected = 0;
    std::unique_ptr<State> m_st;
};
