// The SQL page: connection settings of the SQL server, their test, the switch of the
// system's database and the upload of the local tables to the server.
#include "dbutil/backupform.h"

#include "controls/data/zorvcontrols.h"
#include "data/inimemo.h"
#include "data/messagebox.h"
#include "data/schema/sqlsettings.h"
#include "data/schema/zorvtables.h"
#include "dbutil/sqlupload.h"
#include "platform/core/exception.h"
#include "platform/db/database.h"

#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

const QString SettingsSection = QStringLiteral("Settings");

} // namespace

void TBackupForm::BuildSQLSettings(QWidget* Area)
{
    auto* grid = new QGridLayout(Area);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setColumnStretch(1, 1);
    // Puts a caption in column 0 and its field across columns 1 and 2. The buddy link lets the
    // caption's & shortcut move the focus to the field. The label is returned because
    // SQLEditChange later hides or rewords two of them.
    const auto label = [&](const QString& Text, QWidget* Buddy, int Row) {
        auto* l = new QLabel(Text, Area);
        l->setBuddy(Buddy);
        grid->addWidget(l, Row, 0);
        grid->addWidget(Buddy, Row, 1, 1, 2);
        return l;
    };
    ServerTypeCombo = new QComboBox(Area);
    ServerTypeCombo->setObjectName(QStringLiteral("ServerTypeCombo"));
    // The order of the items matters: the combo's index is stored as the connection's DriverType
    // and passed to SetSQLDialect, with 0 for MS-SQL and 1 for Oracle.
    ServerTypeCombo->addItem(QStringLiteral("MS-SQL"), QStringLiteral("MSSQL"));
    ServerTypeCombo->addItem(QStringLiteral("Oracle"), QStringLiteral("ORACLE"));
    label(QStringLiteral("&Server Type:"), ServerTypeCombo, 0);
    SQLHostEdit = new QLineEdit(Area);
    SQLHostEdit->setObjectName(QStringLiteral("SQLHostEdit"));
    SQLHostLabel = label(QStringLiteral("&Host Name:"), SQLHostEdit, 1);
    SQLServerEdit = new QLineEdit(Area);
    SQLServerEdit->setObjectName(QStringLiteral("SQLServerEdit"));
    SQLServerLabel = label(QStringLiteral("Server &Name:"), SQLServerEdit, 2);
    SQLUserEdit = new QLineEdit(Area);
    SQLUserEdit->setObjectName(QStringLiteral("SQLUserEdit"));
    label(QStringLiteral("&User Name:"), SQLUserEdit, 3);
    SQLPassEdit = new QLineEdit(Area);
    SQLPassEdit->setObjectName(QStringLiteral("SQLPassEdit"));
    SQLPassEdit->setEchoMode(QLineEdit::Password);
    label(QStringLiteral("&Password:"), SQLPassEdit, 4);
    TestConnectBtn = new QPushButton(QStringLiteral("C&onnect"), Area);
    TestConnectBtn->setObjectName(QStringLiteral("TestConnectBtn"));
    ConnectedEdit = new QLineEdit(QStringLiteral("Not Connected"), Area);
    ConnectedEdit->setObjectName(QStringLiteral("ConnectedEdit"));
    ConnectedEdit->setReadOnly(true);
    grid->addWidget(TestConnectBtn, 5, 0);
    grid->addWidget(ConnectedEdit, 5, 1, 1, 2);
    auto* active = new QHBoxLayout;
    active->addWidget(new QLabel(QStringLiteral("Active Database:"), Area));
    StandardBtn = new QPushButton(QStringLiteral("Standard"), Area);
    StandardBtn->setObjectName(QStringLiteral("StandardBtn"));
    SQLBtn = new QPushButton(QStringLiteral("SQL"), Area);
    SQLBtn->setObjectName(QStringLiteral("SQLBtn"));
    // The group is exclusive, so a click has already moved the check mark by the time
    // SetActiveDatabase runs; that method has to put it back when the switch is refused.
    auto* group = new QButtonGroup(Area);
    for (QPushButton* button : {StandardBtn, SQLBtn}) {
        button->setCheckable(true);
        button->setAutoDefault(false);
        group->addButton(button);
        active->addWidget(button);
    }
    active->addStretch(1);
    grid->addLayout(active, 6, 0, 1, 3);
    grid->setRowStretch(7, 1);

    // textEdited reports the user's typing only, so the setText calls of LoadSQLSettings do not
    // come through here. The combo's currentIndexChanged also fires when code changes the index.
    for (QLineEdit* edit : {SQLHostEdit, SQLServerEdit, SQLUserEdit, SQLPassEdit})
        connect(edit, &QLineEdit::textEdited, this, [this] { SQLEditChange(); });
    connect(ServerTypeCombo, &QComboBox::currentIndexChanged, this, [this] { SQLEditChange(); });
    connect(TestConnectBtn, &QPushButton::clicked, this, [this] { TestConnectBtnClick(); });
    connect(StandardBtn, &QPushButton::clicked, this, [this] { SetActiveDatabase(false); });
    connect(SQLBtn, &QPushButton::clicked, this, [this] { SetActiveDatabase(true); });

    // The form owns this database. TestConnectBtnClick lends it to the host's connection when the
    // program did not start on SQL, and UploadSQLDatabase writes into it.
    DestDatabase = new TDatabase(this);
    DestDatabase->setObjectName(QStringLiteral("DestDatabase"));
    DestDatabase->SetDatabaseName(QStringLiteral("Zorvane_Dest_"));
    DestDatabase->SetKeepConnection(false);
    DestDatabase->SetLoginPrompt(false);
}

void TBackupForm::LoadSQLSettings()
{
    // The connection's settings as the host read them.
    TZorvSQLConnect* connection = m_host->SQLConnect();
    // A missing entry reads as 0, not loaded. The upload job writes 0 when it starts and 1 only
    // once it has completed.
    m_sqlLoaded = m_host->SystemIni()->ReadInteger(SettingsSection, QStringLiteral("SQLLoaded"), 0) == 1;
    // The upload goes from the Standard database: only when the program started on it.
    m_uploadAllowed = !m_host->Paths().UseSQL;
    // An index outside the two items is pulled to the nearest one: a stored 5 selects Oracle, a
    // stored -1 selects MS-SQL.
    ServerTypeCombo->setCurrentIndex(qBound(0, connection->DriverType, 1));
    SQLHostEdit->setText(connection->HostName);
    SQLServerEdit->setText(connection->ServerName);
    SQLUserEdit->setText(connection->UserName);
    SQLPassEdit->setText(connection->Password);
}

void TBackupForm::UpdateSQLControls(bool Enabled)
{
    // The combo stands for the whole page: BuildSQLSettings makes all the widgets together, so
    // without it there is nothing to update.
    if (!ServerTypeCombo)
        return;
    const bool oracle = ServerTypeCombo->currentIndex() == 1;
    // This reaches beyond the page: each refresh also sets the SQL dialect to the selected server
    // type.
    SetSQLDialect(ServerTypeCombo->currentIndex());
    SQLHostEdit->setVisible(!oracle);
    // Oracle needs no host name. With a server name, user and password but an empty host, Oracle
    // counts as complete and MS-SQL does not.
    const bool complete = Enabled && (oracle || !SQLHostEdit->text().isEmpty()) && !SQLServerEdit->text().isEmpty()
        && !SQLUserEdit->text().isEmpty() && !SQLPassEdit->text().isEmpty();
    for (QWidget* w : std::initializer_list<QWidget*>{ServerTypeCombo, SQLHostEdit, SQLServerEdit, SQLUserEdit, SQLPassEdit})
        w->setEnabled(Enabled);
    // A connection known to be lost is not shown as connected (the next use opens it again).
    const bool connected = m_host->SQLConnect() && m_host->SQLConnect()->Database && m_host->SQLConnect()->Database->Connected()
                           && !m_host->SQLConnect()->Database->ConnectionLost();
    ConnectedEdit->setText(connected ? QStringLiteral("Connected") : QStringLiteral("Not Connected"));
    TestConnectBtn->setEnabled(complete);
    // DoitButton is left alone while another page is current. Here it needs complete settings, a
    // live connection and a program that started on the Standard database.
    if (CurrentPage() == 3)
        DoitButton->setEnabled(complete && connected && m_uploadAllowed);
    StandardBtn->setEnabled(Enabled);
    // The SQL database can be chosen only after a completed upload.
    SQLBtn->setEnabled(Enabled && m_sqlLoaded);
}

void TBackupForm::SQLEditChange()
{
    // Passing true also enables the fields again, so this must not be called while a connection
    // attempt or an upload is meant to keep them disabled.
    UpdateSQLControls(true);
    const bool oracle = ServerTypeCombo->currentIndex() == 1;
    SQLHostEdit->setVisible(!oracle);
    SQLHostLabel->setVisible(!oracle);
    SQLServerLabel->setText(oracle ? QStringLiteral("&Oracle TNS:") : QStringLiteral("Server &Name:"));
}

void TBackupForm::UpdateDatabaseButtons(bool Enabled)
{
    if (!StandardBtn)
        return;
    // An exclusive group ignores the unchecking of its checked button, so it is the
    // setChecked(true) of the two calls that moves the mark; the other has no effect of its own.
    StandardBtn->setChecked(!m_sqlMode);
    SQLBtn->setChecked(m_sqlMode);
    StandardBtn->setEnabled(Enabled);
    SQLBtn->setEnabled(Enabled && m_sqlLoaded);
}

void TBackupForm::TestConnectBtnClick()
{
    UpdateSQLControls(false);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QString failure;
    try {
        // The old connection is closed before its settings are replaced, so that Open below
        // connects with the new ones.
        if (m_host->SQLConnect()->Database)
            m_host->SQLConnect()->Database->Close();
        m_host->SQLConnect()->DriverType = ServerTypeCombo->currentIndex();
        m_host->SQLConnect()->HostName = SQLHostEdit->text();
        m_host->SQLConnect()->ServerName = SQLServerEdit->text();
        m_host->SQLConnect()->UserName = SQLUserEdit->text();
        m_host->SQLConnect()->Password = SQLPassEdit->text();
        m_host->SQLConnect()->DatabaseName = QStringLiteral("Zorvane_Vesk_SQL_");
        // A program started on SQL keeps the connection's own database; otherwise DestDatabase
        // takes that place, and a successful test opens the very database the upload writes to.
        if (!m_host->Paths().UseSQL)
            m_host->SQLConnect()->Database = DestDatabase;
        m_host->SQLConnect()->ApplyParams();
        m_host->SQLConnect()->Database->Open();
    } catch (const Exception& e) {
        // The message is only kept here and shown at the end, once the wait cursor is gone and the
        // controls are usable again.
        failure = e.Message();
    }
    QApplication::restoreOverrideCursor();
    UpdateSQLControls(true);
    const bool connected = m_host->SQLConnect()->Database && m_host->SQLConnect()->Database->Connected();
    if (connected) {
        // Settings are saved only after they have connected. A failed try leaves its values in the
        // host's connection object but does not write them to the INI settings here.
        m_host->SQLConnect()->SaveToIniMemo(m_host->SystemIni());
        // The error of an earlier try no longer holds.
        WorkLabel->clear();
    }
    ConnectedEdit->setText(connected ? QStringLiteral("Connected") : QStringLiteral("Not Connected"));
    if (!failure.isEmpty())
        ShowMessageAndLog(QStringLiteral("Database Utility"), failure, mtError, false);
    // Works out the buttons again from the final state and restores the captions that go with the
    // server type.
    SQLEditChange();
}

void TBackupForm::SetActiveDatabase(bool SQL)
{
    // A click on the database already active asks nothing and writes nothing; only the buttons are
    // refreshed.
    if (SQL == m_sqlMode) {
        UpdateDatabaseButtons(true);
        return;
    }
    const QString caption = SQL ? QStringLiteral("Set SQL Database Active") : QStringLiteral("Set Standard Database Active");
    const QString text = QStringLiteral("Do you want to set Vesk to use the ")
        + (SQL ? QStringLiteral("SQL database?") : QStringLiteral("Standard database?"));
    if (MessageBoxDlg(caption, text, mtConfirmation, mbYesNo) != mrYes) {
        // m_sqlMode is still the old value here, so this moves the check mark back to the button
        // that was active before the click.
        UpdateDatabaseButtons(true);
        return;
    }
    // Set before the refresh calls, because UpdateDatabaseButtons takes the check marks from it.
    // m_uploadAllowed is not recomputed by the switch.
    m_sqlMode = SQL;
    m_host->SystemIni()->WriteBool(SettingsSection, QStringLiteral("UseSQL"), SQL);
    RebuildChoices();
    UpdateTitle();
    UpdateDatabaseButtons(true);
}

void TBackupForm::UploadSQLDatabase()
{
    TSQLUploadJob job(*m_jobs, DestDatabase);
    // The question comes only when an earlier upload had completed; a refusal returns before any
    // control or flag has changed.
    if (!job.ReplaceConfirmed(m_sqlLoaded))
        return;
    UpdateSQLControls(false);
    // Cleared before the run because the tables are replaced one after another. If the job reports
    // failure or an abort, the flag stays false and SQLBtn stays disabled, in step with the 0 the
    // job wrote to the INI settings.
    m_sqlLoaded = false;
    UpdateDatabaseButtons(false);
    if (job.Run())
        m_sqlLoaded = true;
    UpdateSQLControls(true);
    UpdateDatabaseButtons(true);
}
