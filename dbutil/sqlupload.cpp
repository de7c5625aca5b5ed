#include "dbutil/sqlupload.h"

#include "data/datasetroutines.h"
#include "data/inimemo.h"
#include "data/messagebox.h"
#include "data/schema/schemanames.h"
#include "data/schema/sqlsettings.h"
#include "data/schema/tablecreate.h"
#include "data/schema/zorvtables.h"
#include "dbutil/utilityhost.h"
#include "dbutil/utilityjob.h"
#include "platform/core/exception.h"
#include "platform/db/database.h"
#include "platform/db/field.h"
#include "platform/db/query.h"
#include "platform/db/servertraits.h"

#include <QRegularExpression>

#include <map>
#include <memory>

namespace {

const QString SettingsSection = QStringLiteral("Settings");
// Rows are committed on the server in batches of this many.
constexpr int UploadBatchRows = 500;

bool IsPlainIdentifier(const QString& Name)
{
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    return plain.match(Name).hasMatch();
}

} // namespace

TSQLUploadJob::TSQLUploadJob(TUtilityJobFrame& Frame, TDatabase* Destination) : m_frame(Frame), m_destination(Destination) {}

bool TSQLUploadJob::UploadKeyInCreate(const QString& Table)
{
    if (DriverType == DriverOracle)
        return true;
    return Table.compare(tnLog, Qt::CaseInsensitive) != 0 && Table.compare(tnLogChg, Qt::CaseInsensitive) != 0;
}

bool TSQLUploadJob::ReplaceConfirmed(bool Loaded)
{
    return !Loaded
        || m_frame.Window().Ask(QStringLiteral("Confirm Database Replace"),
                                QStringLiteral("The database had been loaded.\rThe current data will be overwritten with the contents of the\r"
                                               "Standard database.\r\rDo you want to replace the SQL database?"),
                                mtConfirmation, mbYesNo)
        == mrYes;
}

bool TSQLUploadJob::Run()
{
    TUtilityHost& host = m_frame.Host();
    // The upload writes nothing into the run log: its lines show in the work line only.
    host.CloseLog();
    host.SystemIni()->WriteInteger(SettingsSection, QStringLiteral("SQLLoaded"), 0);

    TUtilityJob job;
    job.Verb = QStringLiteral("Upload Failed");
    job.StartingText = QStringLiteral("Starting Upload ");
    job.AbortedText = QStringLiteral("Upload Aborted");
    job.FailedText = QStringLiteral("Upload Failed");
    job.CompletedText = QStringLiteral("Upload Completed");
    job.WithoutLog = true;
    job.SourceName = [this](int Row) { return m_frame.SourceName(Row); };
    job.DoTable = [this](int Row) { UploadTable(Row); };
    job.Prepare = [this] { MakeTextFunctions(); };
    job.PrepareName = QStringLiteral("Functions");
    const bool completed = m_frame.Run(job);
    m_frame.SetEngineProgress(false);
    m_source.Close();
    if (completed) {
        host.SystemIni()->WriteInteger(SettingsSection, QStringLiteral("SQLLoaded"), 1);
        ::SQLLoaded = true;
    }
    return completed;
}

void TSQLUploadJob::MakeTextFunctions()
{
    // The column types of the dialect the tables are made with, first, on a server that
    // lacks them (PostgreSQL); a site's own of the same name is kept.
    const QStringList types = MissingDialectTypes(*m_destination);
    if (!types.isEmpty()) {
        m_frame.Host().ShowMessageAndLog(QStringLiteral("Creating Types: ") + types.join(QStringLiteral(", ")), QString(),
                                         mtCustom, true);
        AddMissingDialectTypes(*m_destination);
    }
    // The text functions the filters of the ORACLE dialect search with, on a server that
    // lacks them (PostgreSQL); one of the site's own of the same name is kept.
    const QStringList missing = MissingTextFunctions(*m_destination);
    if (missing.isEmpty())
        return;
    m_frame.Host().ShowMessageAndLog(QStringLiteral("Creating Functions: ") + missing.join(QStringLiteral(", ")), QString(),
                                     mtCustom, true);
    AddMissingTextFunctions(*m_destination);
}

void TSQLUploadJob::UploadTable(int Row)
{
    TUtilityHost& host = m_frame.Host();
    TUtilityJobWindow& window = m_frame.Window();
    const QString listed = window.TableName(Row);
    // A name is put into statements: only a plain identifier is.
    if (!IsPlainIdentifier(listed))
        throw Exception(QStringLiteral("Invalid table name: ") + listed);
    // The schema's own spelling of the name, when it knows the table.
    QString table = listed;
    for (const QString& known : std::as_const(AllTableNames))
        if (known.compare(listed, Qt::CaseInsensitive) == 0)
            table = known;
    host.ShowMessageAndLog(QStringLiteral("Uploading ") + table, QString(), mtCustom, true);

    m_source.Close();
    m_source.SetDatabaseName(m_frame.SourceDatabase(Row)->DatabaseName());
    m_source.SetTableName(table);
    m_source.Open();
    m_frame.SetEngineProgress(true);
    const int records = m_source.RecordCount();
    window.SetProgressRange(qMax(1, records));
    window.SetProgress(0);
    window.ShowProgress(true);

    const bool oracle = DriverType == DriverOracle;
    const QString destName = oracle ? table.toUpper() : table;
    const bool withPrimaryKey = UploadKeyInCreate(table);
    TQuery query;
    query.SetDatabaseName(m_destination->DatabaseName());
    TTableCreate creator;
    creator.Query = &query;
    // A second upload replaces the tables it made before.
    creator.CreateTable(&m_source, destName, true, withPrimaryKey, QString(), table, true);
    const bool contact = table.compare(tnContact, Qt::CaseInsensitive) == 0;
    if (contact && oracle)
        FixOracleContactDefault(&query);

    // The columns as the server names them, for the statement the rows go in by, and those
    // it holds no null in.
    QStringList columns, marks;
    QList<bool> required;
    {
        TTable dest;
        dest.SetDatabaseName(m_destination->DatabaseName());
        dest.SetTableName(destName);
        dest.Open();
        for (int n = 0; n < m_source.FieldCount() && n < dest.FieldCount(); ++n) {
            columns << QLatin1Char('"') + dest.Fields(n)->FieldName() + QLatin1Char('"');
            marks << QStringLiteral(":v%1").arg(n);
            required << dest.Fields(n)->Required();
        }
        dest.Close();
    }
    // Every column is named and its value bound as the local table holds it: a null goes
    // over as null (left out, the server's default would take its place), an empty text
    // or a 0-byte attachment as empty, not null. A null in a column the server holds none
    // in (the company of a contact, part of its key) takes the column's default, as a
    // column left out would: a blank company, where the dialect gives one. One statement
    // per set of such columns.
    std::map<QString, std::unique_ptr<TQuery>> statements;
    const auto statementFor = [&](const QString& Defaults) -> TQuery& {
        std::unique_ptr<TQuery>& statement = statements[Defaults];
        if (!statement) {
            QStringList values = marks;
            for (int n = 0; n < Defaults.size(); ++n)
                if (Defaults[n] == QLatin1Char('1'))
                    values[n] = QStringLiteral("DEFAULT");
            statement = std::make_unique<TQuery>();
            statement->SetDatabaseName(m_destination->DatabaseName());
            statement->SetSQLText(QStringLiteral("INSERT INTO ") + destName + QStringLiteral(" (") + columns.join(QStringLiteral(", "))
                                  + QStringLiteral(") VALUES (") + values.join(QStringLiteral(", ")) + QLatin1Char(')'));
            statement->Prepare();
        }
        return *statement;
    };
    // One path for every table: rows read in order, written by the statement above with
    // bound values, committed in batches; a row whose key has an empty field is skipped.
    QStringList skipped;
    int skippedCount = 0;
    int record = 0;
    int inBatch = 0;
    m_destination->StartTransaction();
    try {
        for (m_source.First(); !m_source.Eof(); m_source.Next()) {
            ++record;
            if (!contact && IsIndexFieldNull(m_source)) {
                if (++skippedCount <= 10)
                    skipped << QString::number(record);
                continue;
            }
            QString defaults(columns.size(), QLatin1Char('0'));
            for (int n = 0; n < columns.size(); ++n)
                if (required[n] && m_source.Fields(n)->IsNull())
                    defaults[n] = QLatin1Char('1');
            TQuery& statement = statementFor(defaults);
            for (int n = 0; n < columns.size(); ++n) {
                TParam* param = statement.Params().FindParam(QStringLiteral("v%1").arg(n));
                if (!param)
                    continue;
                const TField* source = m_source.Fields(n);
                param->SetDataType(source->DataType());
                if (source->IsNull()) {
                    param->Clear();
                    continue;
                }
                QVariant value = source->Value();
                // An empty value that is no null stays one where the driver would take an
                // empty text or byte array without data for a null.
                if (value.typeId() == QMetaType::QByteArray && value.toByteArray().isEmpty())
                    value = QByteArray("", 0);
                else if (value.typeId() == QMetaType::QString && value.toString().isEmpty())
                    value = QString::fromLatin1("", 0);
                param->SetValue(value);
            }
            statement.ExecSQL();
            if (++inBatch >= UploadBatchRows) {
                m_destination->Commit();
                inBatch = 0;
                m_destination->StartTransaction();
            }
            if (record % 50 == 0) {
                window.SetProgress(record);
                window.HandleInput();
                if (window.Cancelled())
                    throw EAbort();
            }
        }
        m_destination->Commit();
    } catch (const Exception&) {
        if (m_destination->InTransaction())
            m_destination->Rollback();
        throw;
    }
    window.SetProgress(records);

    host.ShowMessageAndLog(QStringLiteral("Creating Indexes: ") + table, QString(), mtCustom, true);
    creator.CreateIndexes(&m_source, destName, withPrimaryKey, QString());
    if (oracle && table.compare(tnLog, Qt::CaseInsensitive) == 0)
        ExecSQLIgnoreErrors(&query, QStringLiteral("create INDEX LOG_CLOSE_IDX_ on LOG (") + fn_ID + QLatin1Char(',') + fn_CLOSE_DATE
                                        + QLatin1Char(')'));
    m_source.Close();
    window.Repaint();
    if (skippedCount > 0)
        throw Exception(QStringLiteral("%1 records of %2 have an empty key field and were not uploaded (records %3%4).")
                            .arg(skippedCount)
                            .arg(table, skipped.join(QStringLiteral(", ")), skippedCount > 10 ? QStringLiteral(", ...") : QString()));
}
