// A window's print settings between jobs (print range, page range, orientation) and the
// system's print dialog that edits them. The printer is the program's one QPrinter
// (ProgramPrinter); printing to a PDF file is always possible.
#pragma once

#include <QObject>

class QPrinter;

enum TPrintRange { prAllPages, prSelection, prPageNums };

class TZorvPrintOptions : public QObject
{
    Q_OBJECT
public:
    explicit TZorvPrintOptions(QObject* owner = nullptr) : QObject(owner) {}

    TPrintRange PrintRange = prAllPages;
    bool AllowPageRanges = false;
    int PageStart = 0;
    int PageEnd = 0;
    bool Portrait = true;

    // Copies range, page-range flag, pages and orientation.
    void Copy(const TZorvPrintOptions& other);
};

// The program's printer (made on first use, freed with the application).
QPrinter* ProgramPrinter();

// Shows the print dialog titled title (through TDialogSeam) for the options: with page
// ranges, pages 1 to 9999 may be chosen, starting from PageStart..PageEnd (1..9999 when
// PageStart is 0 or less). Cancel returns false and changes nothing; OK stores orientation
// (when printers exist), range and pages and returns true. The dialog's print-to-file entry
// is off unless KeepPdfFile: then "Print to File (PDF)" stays offered.
bool ExecutePrintDialog(TZorvPrintOptions* options, const QString& title, bool KeepPdfFile = false);
