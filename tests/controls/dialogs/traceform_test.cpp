// The trace window, the save dialog that follows the chosen file type, and the print
// options with the print dialog.
#include "controls/buttons/speedbtn.h"
#include "controls/dialogs/traceform.h"
#include "controls/dialogs/zorvprintoptions.h"
#include "controls/dialogs/zorvsavedlg.h"
#include "data/trace.h"
#include "platform/core/exception.h"
#include "platform/ui/dialogseam.h"
#include "pictures.h"
#include "testenv.h"
#include "valuescope.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinterInfo>
#include <gtest/gtest.h>

namespace {
// Puts the shared dialog seam back to its reset state on both sides of a test. The destructor also
// runs when an ASSERT leaves the test early, so the next test does not start from leftovers.
struct SeamScope
{
    SeamScope() { TDialogSeam::Reset(); }
    ~SeamScope() { TDialogSeam::Reset(); }
};
// Remembers the trace level and the current writer when it is constructed and puts both back at
// the end. It has to be declared before the trace window is created, because after that creation
// the window's own writer is the current one and would be saved instead.
struct TraceLevelScope
{
    int level = TraceLevel();
    TZorvFileTrace* writer = CurrentFileTrace();
    ~TraceLevelScope()
    {
        SetTraceLevel(level);
        SetCurrentFileTrace(writer);
    }
};
} // namespace

TEST(TraceForm, ShowsTracedLinesClearsAndSaves)
{
    SeamScope seam;
    TraceLevelScope levels;
    // The form is deleted by closing it, not by this test. QPointer turns null at that moment,
    // which lets the end of the test check the deletion without touching a dangling pointer.
    QPointer<TTraceForm> form = new TTraceForm();
    EXPECT_EQ(TraceForm(), form.data());
    EXPECT_EQ(TraceWindow(), static_cast<TTraceWindowLink*>(form.data()));
    EXPECT_EQ(CurrentFileTrace(), form->FileTrace);
    EXPECT_EQ(TraceLevel(), 1);
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Trace"));
    form->show();
    EXPECT_EQ(form->pos(), QPoint(0, 0));
    WriteTrace(QStringLiteral("IniOpen"), QStringLiteral("Complete"));
    const QString text = form->Memo->toPlainText();
    // Only the part from the first tab on is compared, so whatever the line carries before the tab
    // is left open.
    EXPECT_TRUE(text.contains(QStringLiteral("\tIniOpen\tComplete"))) << text.toStdString();
    vesktest::KeepPicture(form->grab().toImage(), QStringLiteral("trace-window.png"));

    // Cancelled save writes nothing and releases the button.
    TDialogSeam::QueueFileCancel();
    form->SaveBtnClick();
    EXPECT_FALSE(form->SaveBtn->Down());
    const QString file = vesktest::newTempDir(QStringLiteral("trace")) + QStringLiteral("/trace.txt");
    // The answer has to be queued before the click, since the click asks for the file name and
    // finishes the save before it returns.
    TDialogSeam::QueueFileAnswer(file);
    form->SaveBtnClick();
    QFile saved(file);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QString::fromUtf8(saved.readAll()).contains(QStringLiteral("IniOpen")));
    // A file that cannot be written is reported, never taken as saved.
    TDialogSeam::QueueFileAnswer(QStringLiteral("/nonexistent-dir/x/trace.txt"));
    EXPECT_THROW(form->SaveBtnClick(), Exception);
    // The exception leaves SaveBtnClick early, so the button has to be released on that way out
    // too.
    EXPECT_FALSE(form->SaveBtn->Down());

    form->ClearBtnClick();
    EXPECT_TRUE(form->Memo->toPlainText().isEmpty());
    form->close();
    // No event loop runs here, so a deletion that close() has posted would stay pending. Sending
    // the DeferredDelete events by hand carries it out now; without this the pointer below would
    // still be set.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(form.isNull());
    EXPECT_EQ(TraceForm(), nullptr);
    EXPECT_EQ(TraceWindow(), nullptr);
    WriteTrace(QStringLiteral("After"), QStringLiteral("closing")); // must not reach a freed window
}

TEST(ZorvSavedlg, NameFollowsTheChosenFileType)
{
    TZorvSavedlg dlg;
    dlg.Filter = QStringLiteral("Text Files|*.txt|CSV Files|*.csv|All|*.*");
    // Entry n-1 belongs to file type n. There are two entries for three types, so type 3, All, has
    // no extension of its own.
    dlg.FileExtensions = {QStringLiteral(".txt"), QStringLiteral(".csv")};
    // Description and pattern alternate between the bars. Each pair becomes one Qt filter with the
    // pattern in parentheses, and the pairs are joined by two semicolons.
    EXPECT_EQ(TZorvSavedlg::QtFilter(dlg.Filter), QStringLiteral("Text Files (*.txt);;CSV Files (*.csv);;All (*.*)"));
    // Descriptions that name their patterns show them once.
    const std::pair<const char*, const char*> named[] = {
        {"Lists (*.zvl)|*.zvl", "Lists (*.zvl)"},
        {"HTML Files (*.htm;*.html)|*.htm;*.html", "HTML Files (*.htm *.html)"},
        {"Other (*.a)|*.b", "Other (*.a) (*.b)"},
    };
    // The HTML case also turns the semicolon between patterns into the blank Qt expects. In the
    // last case the description names *.a while the real pattern is *.b, so the description stays
    // and the real pattern is added.
    for (const auto& [filter, shown] : named)
        EXPECT_EQ(TZorvSavedlg::QtFilter(QString::fromLatin1(filter)), QString::fromLatin1(shown)) << filter;
    // The type counts from 1, so 2 is CSV and replaces .txt. Type 1 adds .txt to a bare name, and
    // type 3, having no extension, takes the known .txt away.
    EXPECT_EQ(dlg.AdjustedName(QStringLiteral("list.txt"), 2), QStringLiteral("list.csv"));
    EXPECT_EQ(dlg.AdjustedName(QStringLiteral("list"), 1), QStringLiteral("list.txt"));
    EXPECT_EQ(dlg.AdjustedName(QStringLiteral("list.txt"), 3), QStringLiteral("list"));

    dlg.FileName = QStringLiteral("list.txt");
    dlg.InitialDir = vesktest::newTempDir(QStringLiteral("save"));
    std::unique_ptr<QFileDialog> dialog(dlg.CreateDialog(nullptr));
    dialog->show();
    // This is the object name Qt gives the name box in its own widget dialog. A native system
    // dialog would have no such child.
    auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(edit, nullptr);
    edit->setText(QStringLiteral("list.txt"));
    dialog->selectNameFilter(dialog->nameFilters()[1]);
    // Qt emits filterSelected for a choice made by the user, not for selectNameFilter, so the test
    // emits it itself to set off the renaming. Index 1 is the second type, CSV.
    emit dialog->filterSelected(dialog->nameFilters()[1]);
    EXPECT_EQ(edit->text(), QStringLiteral("list.csv"));
    vesktest::KeepPicture(dialog->grab().toImage(), QStringLiteral("save-dialog.png"));
}

// A name typed without an extension gets the extension of the type chosen, whichever type
// it is: the list window's dialog with the CSV type and "out1" gives "out1.csv".
TEST(ZorvSavedlg, ANameWithoutExtensionTakesTheChosenType)
{
    TZorvSavedlg dlg;
    // The default differs from most of the types below, so a dialog that always added it would
    // give out1.zvl for type 2 instead of out1.csv.
    dlg.DefaultExt = QStringLiteral("zvl");
    dlg.Filter = QStringLiteral("Lists (*.zvl)|*.zvl|CSV (Comma Separated Values) Files (*.csv)|*.csv|Text Files "
                                "(*.txt)|*.txt|All|*.*");
    dlg.FileExtensions = {QStringLiteral(".zvl"), QStringLiteral(".csv"), QStringLiteral(".txt")};
    dlg.InitialDir = vesktest::newTempDir(QStringLiteral("save"));
    // Types count from 1. Typing out1.txt under CSV keeps .txt, because a typed extension wins.
    // Type 4, All, has no entry among the three extensions, so out1 stays bare and does not fall
    // back to zvl.
    const struct { int type; const char* typed; const char* saved; } cases[] = {
        {1, "out1", "out1.zvl"}, {2, "out1", "out1.csv"}, {3, "out1", "out1.txt"},
        {2, "out1.txt", "out1.txt"}, {4, "out1", "out1"},
    };
    for (const auto& c : cases) {
        // A new dialog for each case keeps the filter and name of one case out of the next.
        std::unique_ptr<QFileDialog> dialog(dlg.CreateDialog(nullptr));
        dialog->show();
        QCoreApplication::processEvents();
        const QString filter = dialog->nameFilters()[c.type - 1];
        dialog->selectNameFilter(filter);
        emit dialog->filterSelected(filter);
        auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(edit, nullptr);
        // The name goes in after the type was chosen. The other way round, the type change could
        // already rename out1.txt to out1.csv, and the extension added on reading selectedFiles()
        // would not be what is tested.
        edit->setText(QString::fromLatin1(c.typed));
        ASSERT_EQ(dialog->selectedFiles().size(), 1);
        EXPECT_EQ(QFileInfo(dialog->selectedFiles().first()).fileName(), QString::fromLatin1(c.saved))
            << "type " << c.type << ", typed " << c.typed;
    }
    // A dialog that names one default and no list of extensions keeps it for every type.
    TZorvSavedlg plain;
    plain.DefaultExt = QStringLiteral("txt");
    plain.Filter = QStringLiteral("Text Files|*.txt|All|*.*");
    // Type 2 is All, yet it gives txt: with FileExtensions empty, DefaultExt answers for it.
    EXPECT_EQ(plain.SuffixOf(2), QStringLiteral("txt"));
}

TEST(PrintOptions, DialogOffersPagesAndKeepsOptionsOnCancel)
{
    SeamScope seam;
    TZorvPrintOptions options;
    options.AllowPageRanges = true;
    options.Portrait = false;
    // The handler stands in for the user: it gets the dialog that ExecutePrintDialog built, and
    // its return value is taken as the dialog's result.
    TDialogSeam::QueueDialogHandler([](QDialog& d) {
        auto& dialog = static_cast<QPrintDialog&>(d);
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Print - Tasks"));
        EXPECT_EQ(dialog.minPage(), 1);
        EXPECT_EQ(dialog.maxPage(), 9999);
        EXPECT_EQ(dialog.fromPage(), 1);
        EXPECT_EQ(dialog.toPage(), 9999);
        EXPECT_TRUE(dialog.testOption(QAbstractPrintDialog::PrintPageRange));
        // The file printer only when the machine has no other.
        EXPECT_EQ(dialog.testOption(QAbstractPrintDialog::PrintToFile), QPrinterInfo::availablePrinterNames().isEmpty());
        return int(QDialog::Rejected);
    });
    EXPECT_FALSE(ExecutePrintDialog(&options, QStringLiteral("Print - Tasks")));
    // The dialog showed page 1 as its start, so a 0 here proves that a cancelled dialog copies
    // nothing back.
    EXPECT_EQ(options.PageStart, 0);
    EXPECT_FALSE(options.Portrait);
    EXPECT_EQ(options.PrintRange, prAllPages);

    TDialogSeam::QueueDialogHandler([](QDialog& d) {
        auto& dialog = static_cast<QPrintDialog&>(d);
        // Plays a user who picks pages 2 to 5 and prints. After acceptance the range kind must
        // come back as prPageNums, with 2 in PageStart and 5 in PageEnd.
        dialog.setPrintRange(QAbstractPrintDialog::PageRange);
        dialog.setFromTo(2, 5);
        return int(QDialog::Accepted);
    });
    EXPECT_TRUE(ExecutePrintDialog(&options, QStringLiteral("Print - Tasks")));
    EXPECT_EQ(options.PrintRange, prPageNums);
    EXPECT_EQ(options.PageStart, 2);
    EXPECT_EQ(options.PageEnd, 5);

    TZorvPrintOptions copy;
    // Copy reads from its argument and fills the object it is called on.
    copy.Copy(options);
    EXPECT_EQ(copy.PageEnd, 5);
    EXPECT_TRUE(copy.AllowPageRanges);
    EXPECT_EQ(copy.PrintRange, prPageNums);
}
