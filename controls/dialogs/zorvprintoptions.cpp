/*
 * Runs a print job from the dialog to the finished output on one shared printer object.
 * ExecutePrintDialog replaces that printer, lets the dialog edit it and stores the choices in the
 * options. The caller then paints between BeginPrint and EndPrint, or hands a text document to
 * PrintTextDocument, which does both itself. A failed start, page change or end is reported
 * through ShowPrintFailure. Since each dialog deletes the previous printer, a pointer kept from an
 * earlier job dangles.
 */
#include "controls/dialogs/zorvprintoptions.h"

#include "data/messagebox.h"
#include "platform/ui/dialogseam.h"

#include <QAbstractTextDocumentLayout>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QPageLayout>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QRegularExpression>
#include <QTextDocument>
#include <QTextFrame>

#include <memory>

namespace {

QPrinter* g_printer = nullptr;

void FreePrinter()
{
    delete g_printer;
    g_printer = nullptr;
}

// The PDF file offered for a document: its name made fit for a file name, in the working
// folder when that lies in the home folder, else in the home folder (where the system's
// dialog looks too).
QString OfferedPdfFile(const QString& DocName)
{
    QString name = DocName;
    // Characters that file names cannot hold on common systems become underscores: "Report:
    // May/June." ends up as "Report_ May_June.pdf". A name with nothing left after trimming, such
    // as "...", becomes "print.pdf".
    name.replace(QRegularExpression(QStringLiteral("[\\\\/:*?\"<>|\\x00-\\x1f]")), QStringLiteral("_"));
    name = name.trimmed();
    while (name.endsWith(QLatin1Char('.')))
        name.chop(1);
    if (name.isEmpty())
        name = QStringLiteral("print");
    const QString home = QDir::homePath();
    const QString current = QDir::currentPath();
    // The slash is part of the test so that /home/u2 does not count as lying inside /home/u.
    const QString folder = (current == home || current.startsWith(home + QLatin1Char('/'))) ? current : home;
    return QDir(folder).filePath(name + QStringLiteral(".pdf"));
}

// A new program printer in place of the old one: nothing of an earlier job (its file, its
// pages, a state left by a failed start) reaches the next. The printer chosen last stays
// chosen while it exists.
QPrinter* FreshProgramPrinter(const QString& DocName, const QStringList& Printers)
{
    QString chosen;
    // The name has to be read before the old printer is deleted. After a job to a PDF file nothing
    // is carried over, and the new object starts with its own default.
    if (g_printer && g_printer->outputFormat() == QPrinter::NativeFormat)
        chosen = g_printer->printerName();
    delete g_printer;
    g_printer = new QPrinter(QPrinter::HighResolution);
    // A static initialiser runs once, so the clean-up is registered a single time however many
    // printers are made. It frees the last one when the application object is destroyed.
    static const bool freed = (qAddPostRoutine(FreePrinter), true);
    Q_UNUSED(freed);
    if (!chosen.isEmpty() && Printers.contains(chosen))
        g_printer->setPrinterName(chosen);
    g_printer->setDocName(DocName);
    if (g_printer->outputFormat() == QPrinter::PdfFormat)
        g_printer->setOutputFileName(OfferedPdfFile(DocName));
    return g_printer;
}

} // namespace

// QObject cannot be assigned, so the settings are copied one by one; a new setting has to be added
// here as well.
void TZorvPrintOptions::Copy(const TZorvPrintOptions& other)
{
    PrintRange = other.PrintRange;
    AllowPageRanges = other.AllowPageRanges;
    PageStart = other.PageStart;
    PageEnd = other.PageEnd;
    Portrait = other.Portrait;
}

QPrinter* ProgramPrinter()
{
    if (!g_printer)
        FreshProgramPrinter(QString(), QPrinterInfo::availablePrinterNames());
    return g_printer;
}

bool ExecutePrintDialog(TZorvPrintOptions* options, const QString& title, bool KeepPdfFile)
{
    const QStringList printers = QPrinterInfo::availablePrinterNames();
    QString docName = title;
    // The prefix is eight characters long: "Print - Orders" names the job "Orders".
    if (docName.startsWith(QLatin1String("Print - ")))
        docName = docName.mid(8);
    QPrinter* printer = FreshProgramPrinter(docName, printers);
    const auto orientation = options->Portrait ? QPageLayout::Portrait : QPageLayout::Landscape;
    if (!printer->setPageOrientation(orientation) && !printers.isEmpty()) {
        // The printer in use refused: take the second printer, or the default one when
        // there is only one (there is no second to take).
        printer->setPrinterName(printers.size() > 1 ? printers[1] : QPrinterInfo::defaultPrinterName());
        printer->setPageOrientation(orientation);
    }
    QPrintDialog dialog(printer);
    dialog.setWindowTitle(title);
    dialog.setProperty("HelpContext", 162);
    printer->setCopyCount(1);
    // Without a printer of the system the PDF file is the one printer there is.
    dialog.setOption(QAbstractPrintDialog::PrintToFile, KeepPdfFile || printers.isEmpty());
    if (options->AllowPageRanges) {
        dialog.setMinMax(1, 9999);
        if (options->PageStart <= 0)
            dialog.setFromTo(1, 9999);
        else
            dialog.setFromTo(options->PageStart, options->PageEnd);
        dialog.setOption(QAbstractPrintDialog::PrintPageRange, true);
    } else {
        dialog.setOption(QAbstractPrintDialog::PrintPageRange, false);
    }
    // The options are written only after this point, so Cancel leaves them alone, though the
    // program printer has already been replaced.
    if (TDialogSeam::ExecModal(dialog) != QDialog::Accepted)
        return false;
    // The dialog works on the printer itself, so the orientation the user chose is read back from
    // there.
    options->Portrait = printer->pageLayout().orientation() == QPageLayout::Portrait;
    switch (dialog.printRange()) {
    case QAbstractPrintDialog::Selection: options->PrintRange = prSelection; break;
    case QAbstractPrintDialog::PageRange: options->PrintRange = prPageNums; break;
    default: options->PrintRange = prAllPages; break;
    }
    // The pages are stored whichever range was chosen; PrintRange tells whether they apply.
    options->PageStart = dialog.fromPage();
    options->PageEnd = dialog.toPage();
    return true;
}

void ShowPrintFailure(QPrinter* Printer)
{
    QString text;
    if (Printer && Printer->outputFormat() == QPrinter::PdfFormat)
        text = QStringLiteral("The document could not be printed to the file:\r") + Printer->outputFileName();
    else
        text = QStringLiteral("The document could not be printed on the printer ")
             + (Printer ? Printer->printerName() : QString()) + QStringLiteral(".");
    MessageBoxDlg(QStringLiteral("Cannot Print"), text, mtError, mbOK);
}

// On true the painter is active on the printer and must be closed with EndPrint.
bool BeginPrint(QPainter& Painter, QPrinter* Printer)
{
    if (Printer && Printer->outputFormat() == QPrinter::PdfFormat && Printer->outputFileName().isEmpty()) {
        ShowPrintFailure(Printer);
        return false;
    }
    if (!Printer || !Painter.begin(Printer)) {
        ShowPrintFailure(Printer);
        return false;
    }
    return true;
}

bool EndPrint(QPainter& Painter, QPrinter* Printer)
{
    // The painter is ended first because that completes the output; only then do the printer state
    // and the file's size say anything about the job. Printer must not be null here.
    bool ok = Painter.end() && Printer->printerState() != QPrinter::Error;
    if (ok && Printer->outputFormat() == QPrinter::PdfFormat) {
        const QFileInfo file(Printer->outputFileName());
        ok = file.exists() && file.size() > 0;
    }
    if (!ok)
        ShowPrintFailure(Printer);
    return ok;
}

bool PrintTextDocument(const QTextDocument* Document, QPrinter* Printer, double Margin, const QString& Title,
                       int From, int To)
{
    Printer->setDocName(Title);
    Printer->setFullPage(false);
    Printer->setPageMargins(QMarginsF(Margin, Margin, Margin, Margin), QPageLayout::Millimeter);
    // Layout changes go to a clone, so a document open in a window keeps its own page size and
    // margins.
    std::unique_ptr<QTextDocument> copy(Document->clone());
    // Text is measured at the printer's resolution, to match the page size in printer pixels set
    // below.
    copy->documentLayout()->setPaintDevice(Printer);
    QTextFrameFormat frame = copy->rootFrame()->frameFormat();
    // The printer's page margins already provide the space; the document's own frame margin would
    // add to it.
    frame.setMargin(0);
    copy->rootFrame()->setFrameFormat(frame);
    const QSizeF page = Printer->pageLayout().paintRectPixels(Printer->resolution()).size();
    copy->setPageSize(page);
    const int pages = copy->pageCount();
    const int first = From > 0 ? From : 1;
    // In a document of 5 pages, From 0 and To 9 print pages 1 to 5.
    const int last = To > 0 ? std::min(To, pages) : pages;
    QPainter painter;
    if (!BeginPrint(painter, Printer))
        return false;
    for (int number = first; number <= last; ++number) {
        // Beginning the job already opened the first sheet, so a new page is asked for only before
        // the later ones.
        if (number > first && !Printer->newPage()) {
            painter.end();
            ShowPrintFailure(Printer);
            return false;
        }
        // The page is the band of the laid-out document that falls on it.
        const QRectF band(0, (number - 1) * page.height(), page.width(), page.height());
        painter.save();
        painter.translate(0, -band.top());
        painter.setClipRect(band);
        QAbstractTextDocumentLayout::PaintContext context;
        context.clip = band;
        // Text without a colour of its own takes the palette's, which may be light on a dark
        // desktop theme.
        context.palette.setColor(QPalette::Text, Qt::black);
        copy->documentLayout()->draw(&painter, context);
        painter.restore();
    }
    return EndPrint(painter, Printer);
}
