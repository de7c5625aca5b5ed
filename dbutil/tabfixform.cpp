/*
 * Verifies one local database table and rebuilds it if its damage allows, reporting the outcome
 * through the backup form. RepairTable names the table and its side tables in the table utility,
 * then runs VerifyTable and, on a non-zero result, DoRebuild. Both steps rely on the utility's
 * VerifyStatus and on the m_prefix text, so RepairTable must have set the table first.
 * ClearErrorTable runs before and after, so the findings of one table do not carry over to the
 * next.
 */
#include "dbutil/tabfixform.h"

#include "data/messagebox.h"
#include "dbutil/backupform.h"
#include "dbutil/btnbottomdlg.h"
#include "dbutil/statusdialogs.h"
#include "dbutil/tutility.h"
#include "platform/db/database.h"
#include "platform/db/table.h"

#include <QDir>
#include <QFileInfo>

namespace {

QString UnrecoverableText(const QString& Prefix)
{
    return Prefix + QStringLiteral("cannot be repaired.") + QStringLiteral("\n\r") + QStringLiteral("\n\r")
        + QStringLiteral("Contact technical support if you need additional assistance.");
}

} // namespace

TTabFixForm::TTabFixForm(TBackupForm* Form) : QWidget(nullptr), m_form(Form)
{
    setObjectName(QStringLiteral("TabFixForm"));
    setWindowTitle(QStringLiteral("TUtility - Table Repair Utility"));
    TUtility1 = new TTUtility(this);
    VerifyDlg1 = new TVerifyDlg(this);
    RebuildDlg1 = new TRebuildDlg(this);
    TUtility1->CBActive = true;
    TUtility1->Pack = false;
    // Bare names pass the utility's directory check because they hold no slash; RepairTable
    // replaces them with full paths.
    TUtility1->SettErrTableName(QStringLiteral("__TUERR.DB"));
    TUtility1->SettKeyVTableName(QStringLiteral("KEYVIOL.DB"));
    TUtility1->SettProbTableName(QStringLiteral("PROBLEMS.DB"));
    TUtility1->SetCBVerifyDialog(VerifyDlg1);
    TUtility1->SetCBRebuildDialog(RebuildDlg1);
}

TTabFixForm::~TTabFixForm() = default;

int TTabFixForm::RepairTable(const QString& Name, const QString& Directory)
{
    m_tableName = Name;
    m_prefix = QStringLiteral("The ") + Name + QStringLiteral(" Table ");
    TUtility1->SetTableName(Directory + QLatin1Char('/') + Name + QStringLiteral(".db"));
    const QString bad = Directory + QStringLiteral("/BadTable");
    // The folder must exist before the side table names are set, since each setter refuses a path
    // whose directory is missing.
    QDir().mkpath(bad);
    TUtility1->SettBkUpTableName(bad + QLatin1Char('/') + Name + QStringLiteral(".db"));
    TUtility1->SettErrTableName(bad + QStringLiteral("/_TUErr.db"));
    TUtility1->SettKeyVTableName(bad + QStringLiteral("/_TUKeyV.DB"));
    TUtility1->SettProbTableName(bad + QStringLiteral("/_TUProbs.DB"));
    if (m_form->BtnBottomDlg) {
        m_form->BtnBottomDlg->TableErrTable->Close();
        m_form->BtnBottomDlg->TableErrTable->SetDatabaseName(bad);
        // The error table goes by its name inside the side file: ".../BadTable/_TUErr.DB" becomes
        // "_TUErr".
        m_form->BtnBottomDlg->TableErrTable->SetTableName(TTUtility::SideTableOf(TUtility1->tErrTableName()));
    }
    ClearErrorTable();
    const int result = VerifyTable();
    // The returned value is the verify's finding; the table is not verified again after the
    // rebuild.
    if (result != 0)
        DoRebuild();
    ClearErrorTable();
    hide();
    return result;
}

void TTabFixForm::ClearErrorTable()
{
    if (!m_form->BtnBottomDlg)
        return;
    TTable* errors = m_form->BtnBottomDlg->TableErrTable;
    errors->Close();
    const QString directory = errors->DatabaseName();
    // With no side file there is nothing to delete, and the engine is not asked.
    if (directory.isEmpty() || !QFileInfo::exists(SideTablesFile(directory)))
        return;
    if (errors->Database()->TableExists(errors->TableName()))
        errors->DeleteTable();
}

int TTabFixForm::VerifyTable()
{
    TUtility1->Verify();
    const int status = TUtility1->VerifyStatus;
    if (status != 0) {
        const QString text = m_prefix + QStringLiteral("has errors and must be repaired.");
        m_form->ShowMessageAndLog(QStringLiteral("Table Error"), text, mtCustom, true);
        // An unattended run stops at the first test, so no question waits for an answer.
        if (!m_form->Autorun()
            && MessageBoxDlg(QStringLiteral("Table Error"), text + QStringLiteral("\n\r") + QStringLiteral("Do you want to view the errors?"),
                             mtError, mbYesNo)
                == mrYes
            && m_form->BtnBottomDlg) {
            m_form->BtnBottomDlg->exec();
            m_form->BtnBottomDlg->TableErrTable->Close();
        }
    }
    if (status >= 3)
        m_form->ShowMessageAndLog(QStringLiteral("Unrecoverable Table Error"), UnrecoverableText(m_prefix), mtError, true);
    // Status 1 and 2 both give 2; 3 or more gives 3.
    return status == 0 ? 0 : status <= 2 ? 2 : 3;
}

void TTabFixForm::DoRebuild()
{
    if (TUtility1->VerifyStatus >= 3) {
        m_form->ShowMessageAndLog(QStringLiteral("Unrecoverable Table Error"), UnrecoverableText(m_prefix), mtError, true);
        return;
    }
    // A failing rebuild throws from here, so the success message follows only a rebuild that
    // returned.
    TUtility1->Rebuild(TUtility1->GetTableStructure());
    m_form->ShowMessageAndLog(QStringLiteral("Table Repaired"), m_prefix + QStringLiteral("has been successfully repaired."),
                              mtInformation, true);
}
