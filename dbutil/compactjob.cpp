// The compact and repair page's job: every table verified (and rebuilt when its rows still
// read), then each database file compacted once when all its tables verified sound.
#include "dbutil/backupform.h"

#include "controls/data/zorvcontrols.h"
#include "controls/veskcallback.h"
#include "data/inimemo.h"
#include "data/messagebox.h"
#include "data/schema/dbengine.h"
#include "dbutil/btnbottomdlg.h"
#include "dbutil/tabfixform.h"
#include "platform/core/datetime.h"
#include "platform/core/exception.h"
#include "platform/core/formatting.h"
#include "platform/db/database.h"
#include "platform/db/dberrors.h"
#include "platform/db/table.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

namespace {

const QString AdminSection = QStringLiteral("Database Admin");

// The hint a busy table gets: somebody still works with the database.
QString BusyHint()
{
    return QStringLiteral("\r\r") + QStringLiteral("Make sure that no users are using Vesk.\r")
        + QStringLiteral("You can use the Shutdown option to stop Vesk.\r") + QStringLiteral("If you use VeskWeb, you may have to stop the\r")
        + QStringLiteral("World Wide Web Publishing Service.\r");
}

bool IsBusy(const Exception& Error)
{
    const auto* engine = dynamic_cast<const EDBEngineError*>(&Error);
    return engine && (engine->ErrorCode() == DBIERR_LOCKTIMEOUT || engine->ErrorCode() == DBIERR_FILEBUSY);
}

} // namespace

bool TBackupForm::PackTable(TTable* Table)
{
    LastPackError.clear();
    Table->Close();
    try {
        Table->Database()->PackTable(Table->TableName());
    } catch (const Exception& e) {
        LastPackError = e.Message();
        throw;
    }
    return true;
}

void TBackupForm::DoPack()
{
    const QString verb = DoitButton->text();
    // Nothing of the old engine's lock files exists here: the layer keeps its own locks.
    // The log opens first, so that a refusal is in it.
    OpenLog();
    int count = 0;
    QString users;
    CountNetworkConnections(count, users);
    if (count > 0) {
        ShowMessageAndLog(QStringLiteral("Cannot ") + verb, QString::number(count) + QStringLiteral(" users are active."), mtCustom,
                          true);
        if (!m_host->Autorun())
            MessageBoxDlg(QStringLiteral("Cannot ") + verb,
                          QStringLiteral("Cannot ") + verb + QStringLiteral(" because users are currently using the database.")
                              + QStringLiteral("\r\n\r\n") + QStringLiteral("All users must log off before you can continue.")
                              + QStringLiteral("\r\n") + QStringLiteral("You can use the Shutdown Tab to log off users and try again.")
                              + QStringLiteral("\r\n\r\n") + users,
                          mtError, mbOK);
        CloseLog();
        WorkLabel->clear();
        // An unattended run ends here, as a failure.
        if (m_host->Autorun()) {
            m_done = true;
            m_lastJobCompleted = false;
            Timer->start();
        }
        return;
    }

    m_unsound.clear();
    const bool compact = CompactCheck->isChecked();
    TUtilityJob job;
    job.Verb = verb;
    job.StartingText = QStringLiteral("Starting ") + verb + QLatin1Char(' ');
    job.AbortedText = verb + QStringLiteral(" Aborted");
    job.FailedText = verb + QStringLiteral(" Failed");
    job.CompletedText = verb + QStringLiteral(" Completed");
    job.SourceName = [this](int Row) {
        return SourceDatabase(Row)->DatabaseName() + QLatin1Char('/') + TableList->item(Row)->text();
    };
    job.DoTable = [this, compact](int Row) { PackOneTable(Row, compact); };
    const bool completed = RunJob(job);
    CallBack->SetActive(false);
    TabSrc->Close();
    m_host->SystemIni()->WriteBool(AdminSection, QStringLiteral("HaltOnError"), HaltOnErrorBox->isChecked());
    if (completed && compact) {
        const TDateTime now = Now();
        LastCompactEdit->setText(FormatDateTime(QStringLiteral("c"), now));
        m_host->SystemIni()->WriteFloat(AdminSection, QStringLiteral("LastCompact"), now);
    }
}

void TBackupForm::PackOneTable(int Row, bool Compact)
{
    TDatabase* database = SourceDatabase(Row);
    const QString table = TableList->item(Row)->text();
    TabSrc->Close();
    ShowProgress(false);
    Progbar->setValue(0);
    ShowMessageAndLog(QStringLiteral("Checking ") + table, QString(), mtCustom, true);
    const int result = TabFixForm->RepairTable(table, database->Directory());
    repaint();
    if (result != 0 && !m_unsound.contains(database))
        m_unsound.append(database);
    // A table that cannot be repaired fails the job; its message was shown.
    if (result == 3)
        m_tableFailed = true;
    if (result != 0 || !Compact)
        return;

    // The file is compacted once, after the last of its tables, when all verified sound.
    const bool lastOfDatabase = Row + 1 >= TableList->count() || SourceDatabase(Row + 1) != database;
    if (!lastOfDatabase || m_unsound.contains(database))
        return;
    ShowMessageAndLog(QStringLiteral("Compacting ") + database->Directory(), QString(), mtCustom, true);
    try {
        TabSrc->SetDatabaseName(database->DatabaseName());
        TabSrc->SetTableName(table);
        CallBack->SetActive(true);
        Progbar->setRange(0, 100);
        Progbar->setValue(0);
        ShowProgress(true);
        PackTable(TabSrc);
        Progbar->setValue(100);
        QCoreApplication::processEvents();
    } catch (const EAbort&) {
        CallBack->SetActive(false);
        TabSrc->Close();
        throw;
    } catch (const Exception& e) {
        CallBack->SetActive(false);
        TabSrc->Close();
        if (IsBusy(e))
            throw Exception(e.Message() + BusyHint());
        throw;
    }
    CallBack->SetActive(false);
    TabSrc->Close();
}
