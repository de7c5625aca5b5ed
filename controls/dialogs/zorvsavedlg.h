// The save dialog that keeps the typed file name's extension in step with the chosen file
// type: when it opens and whenever the user picks another type, the name in the edit box
// gets FileExtensions[type index] as extension (or loses its extension when the list has
// no entry for that type). Filters use the class library's form "Text Files|*.txt|...".
// Execute asks TDialogSeam first, so tests answer it with a queued path.
#pragma once

#include <QObject>
#include <QStringList>

class QFileDialog;

class TZorvSavedlg : public QObject
{
    Q_OBJECT
public:
    explicit TZorvSavedlg(QObject* owner = nullptr);

    QString Title;
    QString DefaultExt;       // without the dot ("txt")
    QString Filter;           // "Text Files|*.txt|All Files|*.*"
    int FilterIndex = 1;      // 1-based, as the class library counts
    QString FileName;
    QString InitialDir;
    bool OverwritePrompt = true;
    // The extension for each filter entry, in filter order (".txt", ".csv" ...).
    QStringList FileExtensions;

    // Shows the dialog; true with FileName set when the user chose a name.
    bool Execute(QWidget* parent = nullptr);
    // The non-native dialog Execute runs, set up and wired (for tests that drive it).
    QFileDialog* CreateDialog(QWidget* parent);
    // The name with its extension replaced for filter entry index (1-based).
    QString AdjustedName(const QString& name, int filterIndex) const;
    // The extension (without the dot) a name typed without one gets for filter entry
    // index (1-based): that entry's, else DefaultExt when no list of extensions is given.
    QString SuffixOf(int filterIndex) const;
    // Applies AdjustedName to the name in the dialog's edit box, and makes the entry's
    // extension the one a name typed without an extension gets.
    void AdjustExtension(QFileDialog* dialog, int filterIndex) const;

    // "A|*.x|B|*.y" -> "A (*.x);;B (*.y)".
    static QString QtFilter(const QString& filter);
};
