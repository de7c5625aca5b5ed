// TTabFixForm: the repair of one table for the compact and repair job. Never shown; it
// owns the table utility and the status window drivers and is reused for every table.
#pragma once

#include <QString>
#include <QWidget>

class TBackupForm;
class TRebuildDlg;
class TTUtility;
class TVerifyDlg;

class TTabFixForm : public QWidget
{
    Q_OBJECT
public:
    // Messages go through Form's message routine; the "Table Errors" dialog is Form's.
    explicit TTabFixForm(TBackupForm* Form);
    ~TTabFixForm() override;

    // Verifies the table and rebuilds it when that can help: 0 sound, 2 repaired (or
    // rebuild attempted), 3 cannot be repaired. Raises "Table not found." for a table
    // that is not there, and the errors of the rebuild.
    int RepairTable(const QString& Name, const QString& Directory);
    int VerifyTable();
    void DoRebuild();
    void ClearErrorTable();

    TTUtility* TUtility1 = nullptr;
    TVerifyDlg* VerifyDlg1 = nullptr;
    TRebuildDlg* RebuildDlg1 = nullptr;

private:
    TBackupForm* m_form;
    QString m_tableName;
    QString m_prefix;
};
