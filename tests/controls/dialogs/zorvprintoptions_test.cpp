// The print road every window takes: the print dialog on a fresh printer named after the
// document, the PDF file printer when the machine has no other, and jobs that say when they
// fail. Documents go out as real PDF files, read back with pdftotext.
#include "controls/dialogs/zorvprintoptions.h"
#include "platform/ui/dialogseam.h"

#include "pictures.h"
#include "testenv.h"

#include <QApplication>
#include <QComboBox>
#include <QFileInfo>
#include <QLineEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QProcess>
#include <QTextDocument>
#include <gtest/gtest.h>
#include <memory>

namespace {

struct SeamScope
{
    SeamScope() { TDialogSeam::Reset(); }
    ~SeamScope() { TDialogSeam::Reset(); }
};

QString PdfText(const QString& File)
{
    QProcess tool;
    tool.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), File, QStringLiteral("-")});
    if (!tool.waitForFinished(30000))
        return QString();
    return QString::fromUtf8(tool.readAllStandardOutput());
}

QStringList Captions()
{
    QStringList captions;
    for (const TShownMessage& m : TDialogSeam::ShownMessages())
        captions << m.Caption;
    return captions;
}

// What the shown dialog offered, and its picture; then the user's choice of the file
// printer with File (empty: keep the offered name) and Print.
struct Offer
{
    QStringList printers;
    QString chosen;
    QString file;
};

void AnswerWithFile(Offer& Seen, const QString& File, const QString& Picture)
{
    TDialogSeam::QueueDialogHandler([&Seen, File, Picture](QDialog& d) {
        auto& dialog = static_cast<QPrintDialog&>(d);
        dialog.show();
        QApplication::processEvents();
        auto* printers = dialog.findChild<QComboBox*>(QStringLiteral("printers"));
        auto* file = dialog.findChild<QLineEdit*>(QStringLiteral("filename"));
        if (!printers || !file) {
            ADD_FAILURE() << "the print dialog has no printer list or file box";
            return int(QDialog::Rejected);
        }
        for (int i = 0; i < printers->count(); ++i)
            Seen.printers << printers->itemText(i);
        Seen.chosen = printers->currentText();
        Seen.file = file->text();
        if (!Picture.isEmpty()) {
            const QString scale = qEnvironmentVariableIsSet("QT_SCALE_FACTOR") ? "150" : "100";
            vesktest::KeepPicture(dialog.grab().toImage(), Picture + "-" + scale + ".png");
        }
        if (!File.isEmpty())
            file->setText(File);
        dialog.accept();
        return dialog.result();
    });
}

std::unique_ptr<QTextDocument> Document(const QString& Text)
{
    auto document = std::make_unique<QTextDocument>();
    document->setHtml(QStringLiteral("<h1>%1</h1><p>%2</p>").arg(Text, QString(40, QLatin1Char('x'))));
    return document;
}

} // namespace

// Without a printer of the system the dialog offers the PDF file printer, chosen, with a
// file named after this document, not after the one printed before; two documents go out
// one after the other in one process, each into its own file.
TEST(PrintRoad, WithoutPrintersEachDocumentGoesToItsOwnPdfFile)
{
    if (!QPrinterInfo::availablePrinterNames().isEmpty())
        GTEST_SKIP() << "this machine has printers";
    SeamScope seam;
    const QString folder = vesktest::newTempDir(QStringLiteral("pdf"));
    struct Job
    {
        const char* title;
        const char* text;
        const char* file;
    };
    const Job jobs[] = {{"Work Request 3 - Detail", "Paper jam in tray 3", "first.pdf"},
                        {"Change History - 4 a/b: c", "Toner low on floor 4", "second.pdf"}};
    QPrinter* before = nullptr;
    for (const Job& job : jobs) {
        SCOPED_TRACE(job.title);
        TZorvPrintOptions options;
        options.AllowPageRanges = true;
        Offer seen;
        AnswerWithFile(seen, folder + "/" + job.file, before ? QString() : QStringLiteral("printdialog-noprinter"));
        ASSERT_TRUE(ExecutePrintDialog(&options, QStringLiteral("Print - ") + job.title));
        EXPECT_EQ(seen.printers, QStringList{"Print to File (PDF)"});
        EXPECT_EQ(seen.chosen, "Print to File (PDF)");
        // The offered file is named after this document, made fit for a file name.
        const QString expected = QString::fromLatin1(job.title).replace('/', '_').replace(':', '_') + ".pdf";
        EXPECT_EQ(QFileInfo(seen.file).fileName(), expected);
        QPrinter* printer = ProgramPrinter();
        EXPECT_EQ(printer->docName(), QString::fromLatin1(job.title));
        EXPECT_EQ(printer->outputFormat(), QPrinter::PdfFormat);
        before = printer;
        auto document = Document(QString::fromLatin1(job.text));
        EXPECT_TRUE(PrintTextDocument(document.get(), printer, 20.0, QString::fromLatin1(job.title)));
        EXPECT_TRUE(PdfText(folder + "/" + job.file).contains(QLatin1String(job.text))) << job.file;
    }
    EXPECT_TRUE(TDialogSeam::ShownMessages().isEmpty());
    EXPECT_FALSE(PdfText(folder + "/second.pdf").contains(QStringLiteral("Paper jam")));
}

// A job that cannot go out says so and prints nothing; the next dialog starts afresh and
// its job goes out. Cancel changes nothing.
TEST(PrintRoad, AFailedJobSaysSoAndTheNextOneGoesOut)
{
    SeamScope seam;
    const QString folder = vesktest::newTempDir(QStringLiteral("fail"));
    TZorvPrintOptions options;
    TDialogSeam::QueueDialogHandler([](QDialog&) {
        ProgramPrinter()->setOutputFormat(QPrinter::PdfFormat);
        ProgramPrinter()->setOutputFileName(QStringLiteral("/nonexistent-dir/x/out.pdf"));
        return int(QDialog::Accepted);
    });
    ASSERT_TRUE(ExecutePrintDialog(&options, QStringLiteral("Print - Broken")));
    auto document = Document(QStringLiteral("Never printed"));
    EXPECT_FALSE(PrintTextDocument(document.get(), ProgramPrinter(), 20.0, QStringLiteral("Broken")));
    ASSERT_EQ(Captions(), QStringList{"Cannot Print"});
    EXPECT_EQ(TDialogSeam::ShownMessages().first().Text,
              "The document could not be printed to the file:\r/nonexistent-dir/x/out.pdf");
    EXPECT_EQ(TDialogSeam::ShownMessages().first().Icon, miStop);

    TDialogSeam::Reset();
    TDialogSeam::QueueDialogHandler([](QDialog&) { return int(QDialog::Rejected); });
    options.PageStart = 3;
    EXPECT_FALSE(ExecutePrintDialog(&options, QStringLiteral("Print - Next")));
    EXPECT_EQ(options.PageStart, 3);

    const QString file = folder + "/next.pdf";
    TDialogSeam::QueueDialogHandler([&](QDialog&) {
        EXPECT_TRUE(ProgramPrinter()->outputFileName() != QStringLiteral("/nonexistent-dir/x/out.pdf"));
        ProgramPrinter()->setOutputFormat(QPrinter::PdfFormat);
        ProgramPrinter()->setOutputFileName(file);
        return int(QDialog::Accepted);
    });
    ASSERT_TRUE(ExecutePrintDialog(&options, QStringLiteral("Print - Next")));
    auto next = Document(QStringLiteral("Printed after the failure"));
    EXPECT_TRUE(PrintTextDocument(next.get(), ProgramPrinter(), 20.0, QStringLiteral("Next")));
    EXPECT_TRUE(PdfText(file).contains(QStringLiteral("Printed after the failure")));
    EXPECT_TRUE(TDialogSeam::ShownMessages().isEmpty());
}

// A long document fills several pages; a page range prints only its pages.
TEST(PrintRoad, PagesOfALongDocumentAndARange)
{
    SeamScope seam;
    const QString folder = vesktest::newTempDir(QStringLiteral("pages"));
    QString html;
    for (int i = 1; i <= 300; ++i)
        html += QStringLiteral("<p>Line %1 of the report</p>").arg(i);
    QTextDocument document;
    document.setHtml(html);
    const QString all = folder + "/all.pdf";
    const QString range = folder + "/range.pdf";
    for (const QString& file : {all, range}) {
        TZorvPrintOptions options;
        TDialogSeam::QueueDialogHandler([&](QDialog&) {
            ProgramPrinter()->setOutputFormat(QPrinter::PdfFormat);
            ProgramPrinter()->setOutputFileName(file);
            return int(QDialog::Accepted);
        });
        ASSERT_TRUE(ExecutePrintDialog(&options, QStringLiteral("Print - Lines")));
        EXPECT_TRUE(PrintTextDocument(&document, ProgramPrinter(), 20.0, QStringLiteral("Lines"), file == range ? 2 : 0,
                                      file == range ? 2 : 0));
    }
    const QStringList pages = PdfText(all).split(QLatin1Char('\f'), Qt::SkipEmptyParts);
    ASSERT_GE(pages.size(), 4);
    EXPECT_TRUE(pages.first().contains(QStringLiteral("Line 1 of the report")));
    EXPECT_TRUE(PdfText(all).contains(QStringLiteral("Line 300 of the report")));
    const QString second = PdfText(range);
    EXPECT_EQ(second.trimmed(), pages[1].trimmed());
    EXPECT_FALSE(second.contains(QStringLiteral("Line 1 of the report")));
}
