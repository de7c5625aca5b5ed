/*
 * Scans the attachment table for links by the start of their path, to count them or to point them
 * at a new folder. FindLinks and ChangeLinks share one table object, opened on first use and left
 * open between calls, and pick rows by the same test. ChangeLinks does its own matching, so
 * FindLinks need not run first. Progress goes out during the scan through the public counters and
 * OnCountsChanged.
 */
#include "services/admin/attachpaths.h"

#include "data/pathroutines.h"
#include "data/schema/schemanames.h"
#include "data/messagebox.h"
#include "data/trace.h"
#include "platform/core/exception.h"
#include "platform/db/table.h"

#include <QDir>
#include <QFileInfo>

TAttachPathChanger::TAttachPathChanger(const QString& DatabaseName) : m_table(new TTable)
{
    m_table->SetDatabaseName(DatabaseName);
    m_table->SetTableName(tnLogAtt);
    // ValidateNewPath calls this without testing it, so a replacement must not be an empty
    // function.
    IsSharedDirectory = [](const QString& Path) { return IsNetworkPath(Path); };
}

TAttachPathChanger::~TAttachPathChanger()
{
    delete m_table;
}

QString TAttachPathChanger::NormalizePath(const QString& Path)
{
    QString p = Path.trimmed();
    p.replace(QLatin1Char('\\'), QLatin1Char('/'));
    EnsureTrailingBackslash(p);
    return p;
}

bool TAttachPathChanger::IsUnderPath(const QString& Path, const QString& CurrentPath)
{
    // The separator at the end of the folder keeps /srv/share/att from matching
    // /srv/share/attic/Plan.ODT.
    const QString current = NormalizePath(CurrentPath);
    QString p = Path.trimmed();
    p.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return !current.isEmpty() && p.startsWith(current);
}

void TAttachPathChanger::ShowCounts()
{
    if (OnCountsChanged)
        OnCountsChanged();
}

bool TAttachPathChanger::OpenAttachTable()
{
    try {
        // A table left open by an earlier call is refreshed, so the scan doesn't work on old rows.
        if (!m_table->Active())
            m_table->Open();
        else
            m_table->Refresh();
        return true;
    } catch (const Exception& e) {
        WriteTrace(QStringLiteral("Attachments"), e.Message());
        MessageBoxDlg(QStringLiteral("Cannot Open AttachTable"), e.Message(), mtError, mbOK);
        // Closed after a failed refresh too, so that the next call starts with a fresh Open.
        m_table->Close();
        return false;
    }
}

bool TAttachPathChanger::FindLinks(const QString& CurrentPath)
{
    FoundCount = 0;
    ChangedCount = 0;
    SkippedCount = 0;
    ShowCounts();
    if (!OpenAttachTable())
        return false;
    TField* name = m_table->FieldByName(fn_Name);
    TField* type = m_table->FieldByName(fn_Type);
    for (m_table->First(); !m_table->Eof(); m_table->Next()) {
        if (type->AsInteger() == 0 && IsUnderPath(name->AsString(), CurrentPath)) {
            ++FoundCount;
            ShowCounts();
        }
    }
    return true;
}

bool TAttachPathChanger::ValidateNewPath(const QString& NewPath)
{
    const QString path = NewPath.trimmed();
    if (path.isEmpty() || !QFileInfo(path).isDir()) {
        MessageBoxDlg(QStringLiteral("Cannot Find Directory"),
                      QStringLiteral("Cannot Find Directory: \r\r%1\r\rMake sure that the path is correct.\r").arg(path),
                      mtError, mbOK);
        return false;
    }
    if (!IsSharedDirectory(path)) {
        MessageBoxDlg(QStringLiteral("Invalid Directory"),
                      QStringLiteral("Invalid Directory: \r\r%1\r\rChoose a networked file path.\r").arg(path), mtError,
                      mbOK);
        return false;
    }
    return true;
}

bool TAttachPathChanger::ChangeLinks(const QString& CurrentPath, const QString& NewPath)
{
    // FoundCount is left alone and still shows the result of the last FindLinks.
    ChangedCount = 0;
    SkippedCount = 0;
    ShowCounts();
    const QString current = NormalizePath(CurrentPath);
    const QString target = NormalizePath(NewPath);
    // The new folder is checked before the table is opened, so a refusal touches no row.
    if (current.isEmpty() || !ValidateNewPath(target))
        return false;
    if (!OpenAttachTable())
        return false;
    TField* name = m_table->FieldByName(fn_Name);
    TField* type = m_table->FieldByName(fn_Type);
    for (m_table->First(); !m_table->Eof(); m_table->Next()) {
        if (type->AsInteger() != 0 || !IsUnderPath(name->AsString(), current))
            continue;
        // The same trimming and slash change as in IsUnderPath, so that the length of current cuts
        // at the right place: /srv/share/att/ has 15 characters, and the rest of the link is Team
        // A/Plan.ODT.
        QString stored = name->AsString().trimmed();
        stored.replace(QLatin1Char('\\'), QLatin1Char('/'));
        // The tail keeps its own letter case: on this system it is part of the name.
        const QString moved = target + stored.mid(current.size());
        // A link moves only when a file is already at the new place; nothing is copied here.
        // Otherwise the row keeps its old path and counts as skipped.
        if (QFileInfo(moved).isFile()) {
            m_table->Edit();
            name->SetAsString(moved);
            m_table->Post();
            ++ChangedCount;
        } else {
            ++SkippedCount;
        }
        ShowCounts();
    }
    return true;
}
