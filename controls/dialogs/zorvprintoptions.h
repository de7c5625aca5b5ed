// A window's print settings between jobs (print range, page range, orientation) and the
// system's print dialog that edits them, and the print road after it. The printer is the
// program's one QPrinter (ProgramPrinter); printing to a PDF file is always possible.
#pragma once

#include <QObject>

class QPainter;
class QPrinter;
class QTextDocument;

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

// The program's printer (made on first use, freed with the application). Each print dialog
// puts a fresh one in its place, so hold the pointer only for one job.
QPrinter* ProgramPrinter();

// Shows the print dialog titled title (through TDialogSeam) for the options: with page
// ranges, pages 1 to 9999 may be chosen, starting from PageStart..PageEnd (1..9999 when
// PageStart is 0 or less). Cancel returns false and changes nothing; OK stores orientation,
// range and pages and returns true. Every dialog starts from a fresh program printer (only
// the printer chosen last is kept), named after the document: title without its "Print - ".
// The dialog's print-to-file entry is off unless KeepPdfFile or the machine has no other
// printer: then "Print to File (PDF)" is offered, and without other printers chosen, with a
// file named after the document.
bool ExecutePrintDialog(TZorvPrintOptions* options, const QString& title, bool KeepPdfFile = false);

// The print road every window takes after the dialog. BeginPrint opens a painter on the
// printer; EndPrint ends the job and checks that it went out (for a PDF file: the file is
// there). Both tell the user when the job failed (ShowPrintFailure) and then return false.
bool BeginPrint(QPainter& Painter, QPrinter* Printer);
bool EndPrint(QPainter& Painter, QPrinter* Printer);
void ShowPrintFailure(QPrinter* Printer);

// Prints a copy of Document laid out on the printer's pages, with the margin (millimetres)
// on every side, pages From..To (0 or less: from the first, to the last), under the job
// name Title. False, after the failure message, when the job failed.
bool PrintTextDocument(const QTextDocument* Document, QPrinter* Printer, double Margin, const QString& Title,
                       int From = 0, int To = 0);
