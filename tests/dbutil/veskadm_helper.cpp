// VeskAdm's main block with a test job on the backup and compact pages, reporting the
// window's state into a file: the real program's start-up and window in a process of
// their own.
//   VESKADM_TEST_FAIL   tables (","-list) whose step of the test job fails
//   VESKADM_TEST_REPORT file that receives "key=value" lines each time the window shows
//                       or is brought to the front ("shown=<n>" counts them)
//   VESKADM_TEST_QUIT   set: the program ends after the first report
#include "dbutil/backupform.h"
#include "dbutil/utilityprogram.h"
#include "platform/core/exception.h"

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStackedWidget>
#include <QTextStream>
#include <QTimer>

#include "controls/data/zorvcontrols.h"
#include "controls/buttons/zorvframe.h"

namespace {

// Form is the address of a pointer, not the window itself, because the jobs are built before a
// window exists. DoTable follows it when a table is processed, so the pointer must be set by then
// and must outlive the job.
TUtilityJob TestJob(const QString& Verb, TBackupForm** Form)
{
    TUtilityJob job;
    job.Verb = Verb;
    job.StartingText = QStringLiteral("Starting ") + Verb + QLatin1Char(' ');
    job.AbortedText = Verb + QStringLiteral(" Aborted");
    job.FailedText = Verb + QStringLiteral(" Failed");
    job.CompletedText = Verb + QStringLiteral(" Completed");
    job.DoTable = [Form, Verb](int Row) {
        const QString table = (*Form)->TableList->item(Row)->text();
        (*Form)->ShowMessageAndLog(Verb + QLatin1Char(' ') + table, QString(), 4, true);
        // The variable is read again for every table. Unset or empty it gives an empty list, since
        // empty parts are skipped, and no table fails.
        const QStringList failing = qEnvironmentVariable("VESKADM_TEST_FAIL").split(QLatin1Char(','), Qt::SkipEmptyParts);
        // Whole names are compared without regard to case: "logcmt" fails LogCmt but leaves Log
        // alone. The message is logged before this, so a failing table still has its line in the
        // run log.
        if (failing.contains(table, Qt::CaseInsensitive))
            throw Exception(QStringLiteral("Test failure of ") + table);
    };
    return job;
}

} // namespace

int main(int argc, char** argv)
{
    // Static, because the captureless lambdas below use these variables and both jobs hold the
    // address of form.
    static TBackupForm* form = nullptr;
    static TUtilityJob backup = TestJob(QStringLiteral("Backup"), &form);
    static TUtilityJob compact = TestJob(QStringLiteral("Compact"), &form);
    static int shown = 0;
    return RunUtilityProgram(
        argc, argv,
        [] {
            TBackupForm::PageJobs[0] = &backup;
            TBackupForm::PageJobs[1] = &compact;
        },
        [](TBackupForm& Form) {
            form = &Form;
            ++shown;
            const QString file = qEnvironmentVariable("VESKADM_TEST_REPORT");
            if (file.isEmpty())
                return;
            QStringList choices;
            for (int i = 0; i < Form.Choices->count(); ++i)
                choices << Form.Choices->item(i)->text();
            QStringList tables;
            for (int i = 0; i < Form.TableList->count(); ++i)
                tables << Form.TableList->item(i)->text();
            // Written under another name and renamed when complete, so a test polling the report
            // never reads half a state. QFile::rename does not replace an existing file, hence the
            // remove first; for a moment there is no report at all.
            QFile out(file + QStringLiteral(".tmp"));
            out.open(QIODevice::WriteOnly | QIODevice::Truncate);
            QTextStream s(&out);
            s << "shown=" << shown << "\n";
            s << "page=" << Form.Notebook->currentIndex() << "\n";
            s << "compactcheck=" << (Form.CompactCheck->isChecked() ? 1 : 0) << "\n";
            s << "pathedit=" << Form.PathEdit->text() << "\n";
            s << "patheditreadonly=" << (Form.PathEdit->isReadOnly() ? 1 : 0) << "\n";
            s << "runlog=" << Form.RunLogEdit->text() << "\n";
            s << "choices=" << choices.join(QLatin1Char('|')) << "\n";
            s << "tables=" << tables.join(QLatin1Char('|')) << "\n";
            s << "title=" << Form.TitlePanel->Caption() << "\n";
            s << "doit=" << Form.DoitButton->text() << "\n";
            s << "doitenabled=" << (Form.DoitButton->isEnabled() ? 1 : 0) << "\n";
            s << "haltonerror=" << (Form.HaltOnErrorBox->isChecked() ? 1 : 0) << "\n";
            s << "daily=" << (Form.BackupDaysBox->isChecked() ? 1 : 0) << "\n";
            s << "level=" << Form.Paths().DatabaseLevel << "\n";
            s << "database=" << Form.Paths().DatabaseDir << "\n";
            s << "inifile=" << Form.Paths().SystemIniFile << "\n";
            // A line break inside the label would split the value over two report lines, so it
            // becomes "|".
            s << "state=" << QString(Form.StateLabel->text()).replace(QLatin1Char('\n'), QLatin1Char('|')) << "\n";
            s.flush();
            out.close();
            QFile::remove(file);
            out.rename(file);
            // QApplication::exit does nothing unless the event loop runs. The zero timer puts the
            // call off until the loop does, even if the window shows before it starts.
            if (!qEnvironmentVariableIsEmpty("VESKADM_TEST_QUIT"))
                QTimer::singleShot(0, qApp, [] { QApplication::exit(0); });
        });
}
