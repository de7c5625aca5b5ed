/*
 * Asks for a file name to save under and keeps its extension matched to the chosen file type.
 * Execute first looks for a queued answer and otherwise runs the dialog from CreateDialog, whose
 * signals call AdjustExtension. Type numbers count from 1 throughout, so a filter that is not
 * found (-1) becomes 0 and matches no extension. FileName and FilterIndex keep the user's choice
 * for the next call.
 */
#include "controls/dialogs/zorvsavedlg.h"

#include "platform/ui/dialogseam.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QTimer>

TZorvSavedlg::TZorvSavedlg(QObject* owner) : QObject(owner)
{
}

QString TZorvSavedlg::QtFilter(const QString& filter)
{
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList out;
    // Parts are taken in pairs; a last description without a pattern is dropped.
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        // A description that already names its patterns shows them once, in the form the
        // dialog reads (patterns apart by blanks).
        QString description = parts[i];
        const QString named = QStringLiteral(" (") + parts[i + 1] + QLatin1Char(')');
        if (description.endsWith(named))
            description.chop(named.size());
        out.append(description + QStringLiteral(" (") + QString(parts[i + 1]).replace(QLatin1Char(';'), QLatin1Char(' '))
                   + QLatin1Char(')'));
    }
    return out.join(QStringLiteral(";;"));
}

QString TZorvSavedlg::AdjustedName(const QString& name, int filterIndex) const
{
    if (name.isEmpty())
        return name;
    const QFileInfo info(name);
    const QString suffix = info.suffix();
    // Only the part after the last dot is replaced. With ".txt" and ".csv" listed, "report.txt"
    // becomes "report.csv" for type 2 and plain "report" for type 3.
    QString base = suffix.isEmpty() ? name : name.left(name.size() - suffix.size() - 1);
    const int i = filterIndex - 1;
    if (i >= 0 && i < FileExtensions.size())
        return base + FileExtensions[i];
    return base;
}

QString TZorvSavedlg::SuffixOf(int filterIndex) const
{
    // Without a list of extensions the one default serves every type.
    if (FileExtensions.isEmpty())
        return DefaultExt;
    QString suffix = FileExtensions.value(filterIndex - 1);
    // The list holds extensions with their dot, as AdjustedName appends them; the suffix is handed
    // on without it.
    if (suffix.startsWith(QLatin1Char('.')))
        suffix.remove(0, 1);
    return suffix;
}

void TZorvSavedlg::AdjustExtension(QFileDialog* dialog, int filterIndex) const
{
    // A name typed without an extension gets the chosen type's, not the first type's.
    dialog->setDefaultSuffix(SuffixOf(filterIndex));
    // This is the object name of the edit box in Qt's own dialog, which is why CreateDialog turns
    // the native one off. Without the box only the default suffix is set.
    auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    if (!edit || edit->text().isEmpty())
        return;
    edit->setText(AdjustedName(edit->text(), filterIndex));
}

QFileDialog* TZorvSavedlg::CreateDialog(QWidget* parent)
{
    auto* dialog = new QFileDialog(parent, Title, InitialDir, QtFilter(Filter));
    dialog->setOption(QFileDialog::DontUseNativeDialog, true);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setOption(QFileDialog::DontConfirmOverwrite, !OverwritePrompt);
    const QStringList filters = dialog->nameFilters();
    if (FilterIndex >= 1 && FilterIndex <= filters.size())
        dialog->selectNameFilter(filters[FilterIndex - 1]);
    dialog->setDefaultSuffix(SuffixOf(FilterIndex));
    if (!FileName.isEmpty())
        dialog->selectFile(FileName);
    // The dialog is the context object, so the connection ends with it; this object must outlive
    // the dialog because the handlers use it.
    connect(dialog, &QFileDialog::filterSelected, dialog, [this, dialog](const QString& filter) {
        AdjustExtension(dialog, int(dialog->nameFilters().indexOf(filter)) + 1);
    });
    // On show: the name takes the extension of the type chosen at the start.
    QTimer::singleShot(0, dialog, [this, dialog] {
        AdjustExtension(dialog, int(dialog->nameFilters().indexOf(dialog->selectedNameFilter())) + 1);
    });
    return dialog;
}

bool TZorvSavedlg::Execute(QWidget* parent)
{
    TShownFileDialog request;
    request.Kind = fdSaveFile;
    request.Caption = Title;
    request.Directory = FileName.isEmpty() ? InitialDir : FileName;
    request.Filter = Filter;
    // A queued answer replaces the dialog. An empty one counts as Cancel, and FilterIndex stays
    // unchanged either way.
    if (TDialogSeam::TakeFileAnswer(request)) {
        if (request.Answer.isEmpty())
            return false;
        FileName = request.Answer.first();
        return true;
    }
    QFileDialog* dialog = CreateDialog(parent);
    const bool ok = dialog->exec() == QDialog::Accepted && !dialog->selectedFiles().isEmpty();
    if (ok) {
        // The choices are read before the dialog is deleted; Cancel leaves both fields as they
        // were.
        FileName = dialog->selectedFiles().first();
        FilterIndex = int(dialog->nameFilters().indexOf(dialog->selectedNameFilter())) + 1;
    }
    delete dialog;
    return ok;
}
