#include "controls/dialogs/zorvprintoptions.h"

#include "platform/ui/dialogseam.h"

#include <QCoreApplication>
#include <QPageLayout>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>

namespace {

QPrinter* g_printer = nullptr;

void FreePrinter()
{
    delete g_printer;
    g_printer = nullptr;
}

} // namespace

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
    if (!g_printer) {
        g_printer = new QPrinter(QPrinter::HighResolution);
        qAddPostRoutine(FreePrinter);
    }
    return g_printer;
}

bool ExecutePrintDialog(TZorvPrintOptions* options, const QString& title, bool KeepPdfFile)
{
    QPrinter* printer = ProgramPrinter();
    const QList<QPrinterInfo> printers = QPrinterInfo::availablePrinters();
    const auto orientation = options->Portrait ? QPageLayout::Portrait : QPageLayout::Landscape;
    if (!printers.isEmpty() && !printer->setPageOrientation(orientation)) {
        // The printer in use refused: take the second printer, or the default one when
        // there is only one (there is no second to take).
        const QPrinterInfo other = printers.size() > 1 ? printers[1] : QPrinterInfo::defaultPrinter();
        printer->setPrinterName(other.printerName());
        printer->setPageOrientation(orientation);
    }
    QPrintDialog dialog(printer);
    dialog.setWindowTitle(title);
    dialog.setProperty("HelpContext", 162);
    printer->setCopyCount(1);
    dialog.setOption(QAbstractPrintDialog::PrintToFile, KeepPdfFile);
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
    if (TDialogSeam::ExecModal(dialog) != QDialog::Accepted)
        return false;
    if (!printers.isEmpty())
        options->Portrait = printer->pageLayout().orientation() == QPageLayout::Portrait;
    switch (dialog.printRange()) {
    case QAbstractPrintDialog::Selection: options->PrintRange = prSelection; break;
    case QAbstractPrintDialog::PageRange: options->PrintRange = prPageNums; break;
    default: options->PrintRange = prAllPages; break;
    }
    options->PageStart = dialog.fromPage();
    options->PageEnd = dialog.toPage();
    return true;
}
