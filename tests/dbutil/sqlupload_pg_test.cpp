// The SQL page in-process, offscreen, against the PostgreSQL server the test command
// starts on loopback, reached through ODBC by a data source name (the ORACLE dialect, with
// the domains "blob" and "clob" made by the test): the connection test and the settings it
// saves, an upload cancelled mid-table, an upload that fails for a row with an empty key
// and for a table name that is no plain identifier, a completed upload compared value by
// value, "Confirm Database Replace", and the switch to the SQL database. The MS-SQL forms
// of the key are checked as text. On a server of the test's own: an upload after the server
// restarted under the connected page, and the page's status after an upload that met the
// server down.
#include "dbutil/backupform.h"
#include "dbutil/sqlupload.h"
#include "controls/data/zorvcontrols.h"
#include "data/inimemo.h"
#include "data/schema/newserverdir.h"
#include "data/schema/schemanames.h"
#include "data/schema/sqlsettings.h"
#include "data/schema/tablecreate.h"
#include "data/schema/zorvtables.h"
#include "data/stringcipher.h"
#include "platform/db/database.h"
#include "platform/db/field.h"
#include "platform/db/query.h"
#include "platform/db/servertraits.h"
#include "platform/db/table.h"
#include "platform/ui/dialogseam.h"
#include "ownpgserver.h"
#include "pgschema.h"
#include "pictures.h"
#include "utilityfixture.h"

#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTimer>
#include <gtest/gtest.h>
#include <memory>

using namespace utilitytest;

namespace {

QStringList Captions()
{
    QStringList captions;
    for (const TShownMessage& m : TDialogSeam::ShownMessages())
        captions << m.Caption;
    return captions;
}

// Rows of a table as text, one line per row (fields joined), sorted.
QStringList RowsOf(const QString& DatabaseName, const QString& Table)
{
    TQuery query;
    query.SetDatabaseName(DatabaseName);
    query.SetSQLText(QStringLiteral("SELECT * FROM ") + Table);
    query.Open();
    QStringList rows;
    for (query.First(); !query.Eof(); query.Next()) {
        QStringList values;
        for (int i = 0; i < query.FieldCount(); ++i)
            values << (query.Fields(i)->IsNull() ? QStringLiteral("<null>") : query.Fields(i)->AsString());
        rows << values.join(QLatin1Char('|'));
    }
    query.Close();
    rows.sort();
    return rows;
}

// Fills every column of Count rows with values of its type; the first column (the key
// in the tables used here) gets the row number.
void FillRows(const QString& Directory, const QString& Table, int First, int Count)
{
    TTable table;
    table.SetDatabaseName(Directory);
    table.SetTableName(Table);
    table.Open();
    TDatabase* db = table.Database();
    db->StartTransaction();
    for (int row = First; row < First + Count; ++row) {
        table.Append();
        for (int c = 0; c < table.FieldCount(); ++c) {
            TField* field = table.Fields(c);
            switch (field->DataType()) {
            case ftString:
            case ftFixedChar:
            case ftWideString:
                field->SetAsString(QStringLiteral("%1-%2 O'Brien").arg(row).arg(c).left(qMax(1, field->Size())));
                break;
            case ftSmallint:
            case ftInteger:
            case ftWord:
            case ftLargeint:
                field->SetAsInteger(c == 0 ? row : row % 7 + c);
                break;
            case ftFloat:
            case ftCurrency:
            case ftBCD:
                field->SetAsFloat(row + 0.25 * c);
                break;
            case ftDate:
                field->SetAsDateTime(EncodeDate(2024, 1 + row % 12, 1 + c % 28));
                break;
            case ftDateTime:
                field->SetAsDateTime(EncodeDate(2024, 1 + row % 12, 1 + c % 28) + EncodeTime(row % 24, c % 60, 30, 0));
                break;
            case ftMemo:
            case ftFmtMemo:
            case ftOraClob:
                field->SetAsString(QStringLiteral("Memo of row %1\r\nsecond line, \"quoted\"").arg(row));
                break;
            case ftBlob:
            case ftGraphic:
            case ftTypedBinary: {
                QByteArray bytes;
                for (int i = 0; i < 300; ++i)
                    bytes.append(char((row * 31 + i) & 0xFF));
                field->SetValue(bytes);
                break;
            }
            default:
                break;
            }
        }
        table.Post();
    }
    db->Commit();
}

class SqlUploadTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TDialogSeam::Reset();
        TBackupForm::HaltHook = [](int) {};
        server = NewServer();
        database = server + QStringLiteral("/Database");
        BuildSchemaNames();
        FillRows(database, tnLog, 1, 1500);
        FillRows(database, tnLogCmt, 1, 40);
        FillRows(database, tnLogAtt, 1, 20);
        FillRows(database, tnStatus, 1, 5);

        // The server side: a schema of its own, bare as a new site's database.
        admin = std::make_unique<TDatabase>();
        admin->SetDatabaseName(QStringLiteral("H46PGADMIN"));
        admin->SetDriverName(QStringLiteral("ODBC"));
        admin->Params() << QStringLiteral("ODBC CONNECT STRING=") + vesktest::pgConnectionString();
        admin->Open();
        // Without the dialect's column types and text functions: the upload makes them.
        pg = std::make_unique<vesktest::PgSchema>(*admin, QStringLiteral("h46_upload_"), false);
        schema = pg->Name();
        pg->WriteDataSource(QStringLiteral("VeskUpload"));
    }
    void TearDown() override
    {
        form.reset();
        pg.reset();
        admin->Close();
        SetSQLDialect(0);
        TDialogSeam::Reset();
        TBackupForm::HaltHook = nullptr;
    }

    void OpenForm()
    {
        form.reset();
        form = std::make_unique<TBackupForm>(QStringList{QStringLiteral("/P"), server}, vesktest::binDir() + QStringLiteral("/VeskAdm"));
        ASSERT_FALSE(form->Halted());
        form->show();
        QApplication::processEvents();
        form->Choices->setCurrentRow(3);
        ASSERT_EQ(form->CurrentPage(), 3);
    }

    void Connect(const QString& DataSource = QStringLiteral("VeskUpload"))
    {
        form->ServerTypeCombo->setCurrentIndex(1);
        form->SQLEditChange();
        form->SQLServerEdit->setText(DataSource);
        form->SQLUserEdit->setText(vesktest::pgConnectionPart(QStringLiteral("UID")));
        form->SQLPassEdit->setText(vesktest::pgConnectionPart(QStringLiteral("PWD")));
        form->SQLEditChange();
        ASSERT_TRUE(form->TestConnectBtn->isEnabled());
        form->TestConnectBtn->click();
        ASSERT_EQ(form->ConnectedEdit->text(), QStringLiteral("Connected")) << Captions().join(QLatin1Char(',')).toStdString();
    }

    int ServerTables(const QString& Pattern)
    {
        TQuery q;
        q.SetDatabaseName(admin->DatabaseName());
        q.SetSQLText(QStringLiteral("SELECT COUNT(*) FROM information_schema.tables WHERE table_schema = '%1' AND table_name ILIKE '%2'")
                         .arg(schema, Pattern));
        q.Open();
        const int n = q.Fields(0)->AsInteger();
        q.Close();
        return n;
    }

    QString schema;
    QString server;
    QString database;
    std::unique_ptr<TDatabase> admin;
    std::unique_ptr<vesktest::PgSchema> pg;
    std::unique_ptr<TBackupForm> form;
};

} // namespace

TEST_F(SqlUploadTest, ConnectUploadCompareAndSwitch)
{
    // A table whose key may hold nothing, with one such row, and a table whose name is no
    // plain identifier.
    {
        TTable log;
        log.SetDatabaseName(database);
        log.SetTableName(tnLog);
        TDatabase* db = log.Database();
        db->Execute(QStringLiteral("CREATE TABLE Extra (Code VARCHAR(10) PRIMARY KEY, Name VARCHAR(20))"));
        db->Execute(QStringLiteral("INSERT INTO Extra VALUES ('A', 'first'), (NULL, 'no key'), ('B', 'second')"));
        db->Execute(QStringLiteral("CREATE TABLE \"Bad;Name\" (a INTEGER PRIMARY KEY)"));
        // Contacts without a company, beside one with it and one with an empty text, and
        // a 0-byte attachment: each goes over as it is, null as null and empty as empty,
        // but for the company, part of the contacts' key, which takes its blank default.
        for (const auto& [contact, company] : {std::pair{"C1", QVariant()}, std::pair{"C2", QVariant()},
                                               std::pair{"C3", QVariant(QStringLiteral("Acme"))},
                                               std::pair{"C4", QVariant(QString(""))}})
            db->Execute(QStringLiteral("INSERT INTO %1 (%2, %3, %4) VALUES (?, ?, 0)").arg(tnContact, fnContact_, fnCompany_, fn_Inactive),
                        {QString::fromLatin1(contact), company.isNull() ? QVariant(QMetaType::fromType<QString>()) : company});
        db->Execute(QStringLiteral("UPDATE %1 SET %2 = X'' WHERE %3 = 1").arg(tnLogAtt, fn_Object, fn_ID));
        db->Execute(QStringLiteral("UPDATE %1 SET %2 = NULL WHERE %3 = 2").arg(tnLogAtt, fn_Object, fn_ID));
    }
    OpenForm();
    Connect();
    TIniMemo ini(server + QStringLiteral("/VeskSys.ini"));
    EXPECT_EQ(ini.ReadString(QStringLiteral("Settings"), QStringLiteral("Driver"), QString()), QStringLiteral("ORACLE"));
    EXPECT_EQ(ini.ReadString(QStringLiteral("ORACLE"), QStringLiteral("ServerName"), QString()), QStringLiteral("VeskUpload"));
    const QString stored = ini.ReadString(QStringLiteral("ORACLE"), QStringLiteral("Password"), QString());
    EXPECT_NE(stored, vesktest::pgConnectionPart(QStringLiteral("PWD")));
    EXPECT_EQ(DecryptHexString(stored), vesktest::pgConnectionPart(QStringLiteral("PWD")));
    ASSERT_TRUE(form->DoitButton->isEnabled());
    EXPECT_FALSE(form->SQLHostEdit->isVisible());
    EXPECT_EQ(form->SQLServerLabel->text(), QStringLiteral("&Oracle TNS:"));
    vesktest::KeepPicture(form->grab().toImage(), QStringLiteral("veskadm-sqlpage-connected-") + PictureScale() + QStringLiteral(".png"));

    // Cancel while Log is being copied.
    QTimer cancel;
    cancel.setInterval(0);
    QObject::connect(&cancel, &QTimer::timeout, [&] {
        if (form->WorkLabel->text().startsWith(QStringLiteral("Uploading Log")) && form->Progbar->value() > 0) {
            vesktest::KeepPicture(form->grab().toImage(), QStringLiteral("veskadm-sqlpage-running-") + PictureScale() + QStringLiteral(".png"));
            form->CancelButton->click();
            cancel.stop();
        }
    });
    cancel.start();
    form->DoitButton->click();
    EXPECT_EQ(Captions().last(), QStringLiteral("Upload Aborted"));
    ini.Refresh();
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("Settings"), QStringLiteral("SQLLoaded"), -1), 0);
    EXPECT_FALSE(QFileInfo::exists(server + QStringLiteral("/Database.log"))) << "the upload keeps out of the run log";

    // The empty key and the bad name fail their tables; the others are uploaded.
    TDialogSeam::Reset();
    TDialogSeam::QueueMessageAnswer(mrOk);
    TDialogSeam::QueueMessageAnswer(mrOk);
    form->DoitButton->click();
    QStringList texts;
    for (const TShownMessage& m : TDialogSeam::ShownMessages())
        texts << m.Text;
    EXPECT_EQ(Captions(), (QStringList{QStringLiteral("Cannot Upload Failed"), QStringLiteral("Cannot Upload Failed"),
                                       QStringLiteral("Upload Failed")}));
    EXPECT_TRUE(texts.join(QLatin1Char('\n')).contains(QStringLiteral("Invalid table name: Bad;Name")));
    EXPECT_TRUE(texts.join(QLatin1Char('\n')).contains(QStringLiteral("1 records of Extra have an empty key field and were not uploaded (records 1).")))
        << texts.join(QLatin1Char('\n')).toStdString();
    ini.Refresh();
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("Settings"), QStringLiteral("SQLLoaded"), -1), 0);
    EXPECT_EQ(ServerTables(QStringLiteral("bad%")), 0);
    vesktest::KeepPicture(form->grab().toImage(), QStringLiteral("veskadm-sqlpage-after-") + PictureScale() + QStringLiteral(".png"));

    // Without them the upload completes, every value on the server as it is here.
    {
        TTable log;
        log.SetDatabaseName(database);
        log.SetTableName(tnLog);
        log.Database()->Execute(QStringLiteral("DELETE FROM Extra WHERE Code IS NULL"));
        log.Database()->Execute(QStringLiteral("DROP TABLE \"Bad;Name\""));
    }
    OpenForm();
    Connect();
    TDialogSeam::Reset();
    form->DoitButton->click();
    EXPECT_EQ(Captions(), QStringList{QStringLiteral("Upload Completed")});
    ini.Refresh();
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("Settings"), QStringLiteral("SQLLoaded"), -1), 1);
    TDatabase* dest = form->DestDatabase;
    // The column types the tables were made with and the text functions the filters search
    // with are there, made by the upload's step, and the company of a contact has its blank
    // default.
    EXPECT_EQ(MissingDialectTypes(*dest), QStringList{});
    EXPECT_EQ(MissingTextFunctions(*dest), QStringList{});
    {
        TQuery q;
        q.SetDatabaseName(admin->DatabaseName());
        q.SetSQLText(QStringLiteral("SELECT column_default FROM information_schema.columns WHERE table_schema = '%1' "
                                    "AND table_name ILIKE 'contact' AND column_name ILIKE 'company_'")
                         .arg(schema));
        q.Open();
        ASSERT_FALSE(q.Eof()) << "the upload made no Contact table";
        EXPECT_TRUE(q.Fields(0)->AsString().startsWith(QStringLiteral("' '"))) << q.Fields(0)->AsString().toStdString();
    }
    for (int i = 0; i < form->TableList->count(); ++i) {
        const QString table = form->TableList->item(i)->text();
        SCOPED_TRACE(table.toStdString());
        QStringList local = RowsOf(QStringLiteral("ZORVANE_VESK_"), table);
        if (table.compare(tnContact, Qt::CaseInsensitive) == 0)
            local.replaceInStrings(QRegularExpression(QStringLiteral("^([^|]*)\\|<null>\\|")), QStringLiteral("\\1| |"));
        const QStringList remote = RowsOf(dest->DatabaseName(), table.toUpper());
        EXPECT_EQ(remote.size(), local.size());
        EXPECT_EQ(remote, local);
    }
    // The null companies are null there, and the 0-byte attachment is no null.
    {
        TQuery q;
        q.SetDatabaseName(dest->DatabaseName());
        q.SetSQLText(QStringLiteral("SELECT %1, '[' || %2 || ']', CASE WHEN %3 IS NULL THEN 'null' ELSE 'set' END FROM %4 ORDER BY %1")
                         .arg(fnContact_, fnCompany_, fn_First_Name, tnContact.toUpper()));
        q.Open();
        QStringList nulls;
        for (; !q.Eof(); q.Next())
            nulls << q.Fields(0)->AsString() + QLatin1Char('=') + q.Fields(1)->AsString() + q.Fields(2)->AsString();
        EXPECT_EQ(nulls, (QStringList{"C1=[ ]null", "C2=[ ]null", "C3=[Acme]null", "C4=[]null"}));
        q.Close();
        q.SetSQLText(QStringLiteral("SELECT %1, octet_length(%2) FROM %3 WHERE %1 <= 2 ORDER BY %1").arg(fn_ID, fn_Object, tnLogAtt.toUpper()));
        q.Open();
        QStringList lengths;
        for (; !q.Eof(); q.Next())
            lengths << q.Fields(0)->AsString() + QLatin1Char('=') + (q.Fields(1)->IsNull() ? QStringLiteral("null") : q.Fields(1)->AsString());
        EXPECT_EQ(lengths, (QStringList{"1=0", "2=null"}));
    }
    EXPECT_TRUE(form->SQLBtn->isEnabled());

    // A second upload asks first; No changes nothing.
    TDialogSeam::Reset();
    TDialogSeam::QueueMessageAnswer(mrNo);
    form->DoitButton->click();
    EXPECT_EQ(Captions(), QStringList{QStringLiteral("Confirm Database Replace")});
    ini.Refresh();
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("Settings"), QStringLiteral("SQLLoaded"), -1), 1);

    // "SQL" and Yes: the system uses the server from the next start.
    TDialogSeam::Reset();
    TDialogSeam::QueueMessageAnswer(mrYes);
    form->SQLBtn->click();
    EXPECT_EQ(Captions(), QStringList{QStringLiteral("Set SQL Database Active")});
    ini.Refresh();
    EXPECT_TRUE(ini.ReadBool(QStringLiteral("Settings"), QStringLiteral("UseSQL"), false));
    EXPECT_EQ(form->Choices->count(), 2);
    // The window says why Backup and Compact/Repair are gone, and only while they are.
    EXPECT_TRUE(form->ServerModeNote->isVisible());
    EXPECT_TRUE(form->ServerModeNote->text().startsWith(QStringLiteral("Backup and Compact/Repair are not offered")));
    vesktest::KeepPicture(form->grab().toImage(), QStringLiteral("veskadm-sqlpage-servermode-") + PictureScale() + QStringLiteral(".png"));
    TDialogSeam::Reset();
    TDialogSeam::QueueMessageAnswer(mrYes);
    form->StandardBtn->click();
    EXPECT_EQ(form->Choices->count(), 4);
    EXPECT_FALSE(form->ServerModeNote->isVisible());
}

// A Connect that fails leaves its error in the page's work line; a good Connect after it
// takes it away, so the page does not show an error beside "Connected".
TEST_F(SqlUploadTest, AGoodConnectClearsTheErrorOfAnEarlierTry)
{
    OpenForm();
    form->ServerTypeCombo->setCurrentIndex(1);
    form->SQLEditChange();
    form->SQLServerEdit->setText(QStringLiteral("localhost"));
    form->SQLUserEdit->setText(vesktest::pgConnectionPart(QStringLiteral("UID")));
    form->SQLPassEdit->setText(vesktest::pgConnectionPart(QStringLiteral("PWD")));
    form->SQLEditChange();
    TDialogSeam::QueueMessageAnswer(mrOk);
    form->TestConnectBtn->click();
    EXPECT_EQ(form->ConnectedEdit->text(), QStringLiteral("Not Connected"));
    ASSERT_EQ(Captions(), QStringList{QStringLiteral("Database Utility")});
    EXPECT_FALSE(form->WorkLabel->text().isEmpty());
    TDialogSeam::Reset();
    Connect();
    EXPECT_TRUE(Captions().isEmpty());
    EXPECT_EQ(form->WorkLabel->text(), QString());
    vesktest::KeepPicture(form->grab().toImage(), QStringLiteral("veskadm-sqlpage-reconnected-") + PictureScale() + QStringLiteral(".png"));
}

namespace {

class SqlUploadRestartTest : public SqlUploadTest
{
protected:
    static void SetUpTestSuite() { own = new vesktest::OwnPgServer; }
    static void TearDownTestSuite()
    {
        delete own;
        own = nullptr;
    }
    void SetUp() override
    {
        ASSERT_TRUE(own->Ok()) << own->Error().toStdString();
        SqlUploadTest::SetUp();
        // A data source name of its own: the driver manager keeps what it read of a name
        // for the process, and the other tests' name leads to the shared server.
        pg->WriteDataSource(QStringLiteral("VeskUploadOwn"));
    }
    void TearDown() override
    {
        // The schema goes on a connection of its own (the fixture's went with the restarts).
        admin->Close();
        admin->Open();
        SqlUploadTest::TearDown();
    }
    static vesktest::OwnPgServer* own;
};

vesktest::OwnPgServer* SqlUploadRestartTest::own = nullptr;

} // namespace

TEST_F(SqlUploadRestartTest, AnUploadAfterTheServerRestartedGoesThroughAndOneThatMetItDownSaysNotConnected)
{
    OpenForm();
    Connect(QStringLiteral("VeskUploadOwn"));
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(own->Stop()) << own->Error().toStdString();
    ASSERT_TRUE(own->Start()) << own->Error().toStdString();
    TDialogSeam::Reset();
    form->DoitButton->click();
    EXPECT_EQ(Captions(), QStringList{QStringLiteral("Upload Completed")});
    EXPECT_EQ(RowsOf(form->DestDatabase->DatabaseName(), tnLog.toUpper()).size(), 1500);
    EXPECT_EQ(form->ConnectedEdit->text(), QStringLiteral("Connected"));

    // Down: the upload fails, and the page no longer says it is connected; the button
    // connects again once the server is back.
    ASSERT_TRUE(own->Stop()) << own->Error().toStdString();
    TDialogSeam::Reset();
    TDialogSeam::QueueMessageAnswer(mrYes);
    form->DoitButton->click();
    EXPECT_EQ(Captions().value(0), QStringLiteral("Confirm Database Replace"));
    EXPECT_NE(Captions().last(), QStringLiteral("Upload Completed"));
    EXPECT_EQ(form->ConnectedEdit->text(), QStringLiteral("Not Connected"));
    EXPECT_FALSE(form->DoitButton->isEnabled());
    ASSERT_TRUE(own->Start()) << own->Error().toStdString();
    form->TestConnectBtn->click();
    EXPECT_EQ(form->ConnectedEdit->text(), QStringLiteral("Connected"));
}

TEST(SqlUploadText, TheMSSQLKeyOfLogAndLogChgComesAfterTheRows)
{
    BuildSchemaNames();
    SetSQLDialect(DriverMSSQL);
    for (const QString& name : {tnLog, tnLogChg, tnLogCmt}) {
        SCOPED_TRACE(name.toStdString());
        TTable table;
        table.SetTableName(name);
        DefineSchemaTable(&table, name);
        TTableCreate creator;
        creator.Describe(&table, name, QString(), name);
        const bool inCreate = TSQLUploadJob::UploadKeyInCreate(name);
        EXPECT_EQ(inCreate, name != tnLog && name != tnLogChg);
        const QString create = creator.CreateTableStatement(name, inCreate);
        const QString indexes = creator.IndexStatements(name, inCreate, QString()).join(QLatin1Char('\n'));
        EXPECT_EQ(create.contains(QStringLiteral("PRIMARY KEY")), inCreate) << create.toStdString();
        EXPECT_EQ(indexes.contains(QStringLiteral("ALTER TABLE ")), !inCreate) << indexes.toStdString();
    }
    SetSQLDialect(DriverOracle);
    EXPECT_TRUE(TSQLUploadJob::UploadKeyInCreate(tnLog));
    SetSQLDialect(0);
}
