// The Report Properties dialog (validation, applying, the lines and the macro buttons) and
// the report window over a real SQLite request table: page moves and panels, fit page and
// 100%, printing through the print dialog into a PDF file, saving a report file.
#include "analysis/datapropform.h"
#include "analysis/pageheaderfooter.h"
#include "analysis/reportprops.h"
#include "analysis/reportwindow.h"
#include "controls/dialogs/zorvsavedlg.h"
#include "data/shell/refreshbroadcast.h"
#include "services/analysis/crosstab.h"
#include "bench/benchsupport.h"
#include "data/filter/filtertable.h"
#include "data/inimemo.h"
#include "data/schema/newserverdir.h"
#include "data/schema/schemanames.h"
#include "data/shell/appglobals.h"
#include "data/shell/shellservices.h"
#include "platform/core/formatting.h"
#include "platform/db/field.h"
#include "platform/ui/dialogseam.h"
#include "platform/ui/refreshevent.h"

#include "fixedlocale.h"
#include "menutree.h"
#include "toolbarlines.h"
#include "pictures.h"
#include "testenv.h"
#include "filesizelimit.h"
#include "valuescope.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QGraphicsView>
#include <QMenu>
#include <QToolBar>
#include <QLabel>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPrintDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QPrinterInfo>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <gtest/gtest.h>
#include <algorithm>

namespace {

// Gives the scale part of a picture's file name. Ratios up to and including 1.2 give "100" and
// larger ones give "150", so a ratio of 2 is filed under "150" too.
QString Scale()
{
    return qApp->devicePixelRatio() > 1.2 ? QStringLiteral("150") : QStringLiteral("100");
}

// Grabs the widget itself, not the screen, so other windows cannot cover it in the picture. With
// Scale() added, a Name of "reportwindow-fit" becomes "reportwindow-fit-100.png" at ratio 1, and
// runs at the two scales do not overwrite each other's pictures.
void Keep(QWidget* w, const QString& Name)
{
    vesktest::KeepPicture(w->grab().toImage(), Name + "-" + Scale() + ".png");
}

// Receives what the dialog sends a report window.
class TRefreshTarget : public QObject
{
public:
    // Code and parameter of each refresh event in order of arrival. The tests count the entries to
    // see whether the dialog applied its values, and how often.
    QList<std::pair<int, long>> Received;
    bool event(QEvent* e) override
    {
        // The event type comes from a call at run time, so it is compared here and not in a
        // switch. This check is also what makes the static_cast below valid.
        if (e->type() == TRefreshEvent::EventType()) {
            auto* r = static_cast<TRefreshEvent*>(e);
            Received << std::make_pair(r->Code(), r->Param());
            return true;
        }
        // Other events must still reach QObject, which handles timers, queued calls and deferred
        // deletion there.
        return QObject::event(e);
    }
};

// Holds one dialog together with the objects it is given by pointer: settings, page, header and
// footer, and the receiver of its refresh events. No report window is needed, because an apply
// shows up in settings, hf and target.Received.
class RepPropertiesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TDialogSeam::Reset();
        page.PixelsPerInch = 100;
        page.Zoom = 100;
        page.Width = 850;   // 8.5 inches: 6.5 available
        page.Height = 1100; // 11 inches: 9 available
        dialog.ReportWindow = &target;
        dialog.BindHeaderFooter(&hf);
        dialog.ShowFor(&settings, &page, true);
    }
    void TearDown() override { TDialogSeam::Reset(); }

    // Members are built in the order of their declaration and destroyed in reverse. The formats
    // are therefore in place before the dialog is built, and the dialog, declared last, goes
    // before the objects whose addresses it was given in SetUp.
    vesktest::USFormatScope formats;
    TZorvReportInformation settings;
    TZorvPageInformation page;
    PageHeaderFooter hf;
    TRefreshTarget target;
    TRepProperties dialog;
};

// Runs all rows on the same dialog. A refused row must show one message, put the focus on the box
// to blame, send no refresh event and leave the margins as they were. An accepted row must show
// nothing and send one event.
TEST_F(RepPropertiesTest, ValidationTable)
{
    // The limits follow from the page in SetUp. Left 3 and right 3.6 make 6.6 inches where 6.5 are
    // available, so the larger, right, is blamed. Top 5 and bottom 5 already make 10 where 9 are
    // available; being equal, the first of them is blamed.
    struct Case
    {
        const char* what;
        // Box index and the text typed into it. Boxes that a row does not name keep what ShowFor
        // put there from the settings, and their values count in the sums as well.
        std::vector<std::pair<int, const char*>> texts;
        const char* message; // null: accepted
        // Index of the box that must have the focus after a refusal. It is not looked at when
        // message is null, so accepted rows just give 0.
        int focus;
    } cases[] = {
        {"negative", {{TRepProperties::TopBox, "-1"}}, "Invalid Value", TRepProperties::TopBox},
        {"no number", {{TRepProperties::RowBox, "abc"}}, "Invalid Value", TRepProperties::RowBox},
        {"empty", {{TRepProperties::FooterBox, ""}}, "Invalid Value", TRepProperties::FooterBox},
        {"left margin wider than the page allows", {{TRepProperties::LeftBox, "7"}}, "Value too large.", TRepProperties::LeftBox},
        {"row spacing above an inch", {{TRepProperties::RowBox, "1.5"}}, "Value too large.", TRepProperties::RowBox},
        {"five and five on an eleven-inch page: the first of equal ones",
         {{TRepProperties::TopBox, "5"}, {TRepProperties::BottomBox, "5"}}, "Value too large.", TRepProperties::TopBox},
        {"the largest of the four heights",
         {{TRepProperties::TopBox, "2"}, {TRepProperties::FooterBox, "4"}, {TRepProperties::HeaderBox, "3.5"}},
         "Value too large.", TRepProperties::FooterBox},
        {"left and right: the larger", {{TRepProperties::LeftBox, "3"}, {TRepProperties::RightBox, "3.6"}},
         "Value too large.", TRepProperties::RightBox},
        {"a decimal comma where the locale has a point", {{TRepProperties::LeftBox, "1,5"}}, nullptr, 0},
        {"zero is a value", {{TRepProperties::ColBox, "0"}}, nullptr, 0},
    };
    // The focus checks below need a shown and active window: hasFocus() is true only for the
    // application's current focus widget, and an inactive dialog has none.
    dialog.show();
    QApplication::setActiveWindow(&dialog);
    for (const Case& c : cases) {
        // Messages and events are counted row by row, so both records start empty here. Otherwise
        // the expected count of one would fail from the second message on.
        TDialogSeam::Reset();
        target.Received.clear();
        // A copy, not a reference: it is compared with the settings after a refusal and used to
        // restore them after an accepted row.
        const TZorvReportInformation before = settings;
        // Fills the boxes from the settings again, so that the text typed for the previous row,
        // such as "abc", does not spoil this one.
        dialog.ShowFor(&settings, &page, false);
        for (const auto& [box, text] : c.texts)
            dialog.Boxes[size_t(box)]->setText(QString::fromLatin1(text));
        // Called directly and not through a click on OK, because the return value tells whether
        // the values were accepted.
        const bool accepted = dialog.ApplyValues();
        const auto shown = TDialogSeam::ShownMessages();
        if (!c.message) {
            EXPECT_TRUE(accepted) << c.what;
            EXPECT_TRUE(shown.isEmpty()) << c.what;
            ASSERT_EQ(target.Received.size(), 1) << c.what;
            // The event carries code 0 and parameter -1. The L suffix makes the second half a
            // long, the type that Received stores, so that both pairs have the same type.
            EXPECT_EQ(target.Received[0], std::make_pair(0, -1L));
            // Takes the accepted values back. Without this, the left margin "1,5" would be the
            // starting value of the rows after it and would count in their sums.
            settings = before;
            continue;
        }
        EXPECT_FALSE(accepted) << c.what;
        ASSERT_EQ(shown.size(), 1) << c.what;
        EXPECT_EQ(shown[0].Caption, "Invalid Value") << c.what;
        EXPECT_EQ(shown[0].Text, QString::fromLatin1(c.message)) << c.what;
        EXPECT_EQ(shown[0].Icon, miStop);
        // Shows which of several boxes was blamed. With top 2, footer 4 and header 3.5 the three
        // alone make 9.5 of the 9 inches available, and the focus must go to the footer, the
        // largest.
        EXPECT_TRUE(dialog.Boxes[size_t(c.focus)]->hasFocus()) << c.what;
        EXPECT_TRUE(target.Received.isEmpty()) << c.what;
        EXPECT_EQ(settings.TopMargin, before.TopMargin) << c.what;
        EXPECT_EQ(settings.LeftMargin, before.LeftMargin) << c.what;
        // A refusal has to leave the dialog usable, so that the user can correct the value and try
        // again.
        EXPECT_TRUE(dialog.isEnabled());
    }
}

TEST_F(RepPropertiesTest, APointIsTakenWhereTheLocaleHasAComma)
{
    // Changed only after SetUp has filled the boxes. ApplyValues reads all of them, so it meets
    // text from before the change as well as the two values typed below.
    FormatSettings.DecimalSeparator = QChar(',');
    dialog.Boxes[TRepProperties::TopBox]->setText(QStringLiteral(".5"));
    dialog.Boxes[TRepProperties::LeftBox]->setText(QStringLiteral("1,25"));
    EXPECT_TRUE(dialog.ApplyValues());
    EXPECT_TRUE(TDialogSeam::ShownMessages().isEmpty());
    // The settings keep the text as it was typed, comma included. They are not turned into a
    // number and written out again with a point.
    EXPECT_EQ(settings.LeftMargin, "1,25");
}

// Goes through the OK button, from the controls to the settings and the header and footer. The
// "hide" buttons stand in the order horizontal lines, vertical lines, heading underline, outer
// box, and a checked one turns its setting to false.
TEST_F(RepPropertiesTest, AppliedValuesReachTheSettings)
{
    dialog.Boxes[TRepProperties::LeftBox]->setText(QStringLiteral("1.5"));
    dialog.HideButtons[1]->setChecked(true); // vertical lines
    dialog.HideButtons[3]->setChecked(true); // outer box
    // Horizontal lines on " Show": the underline choice does not apply.
    EXPECT_FALSE(dialog.UnderlineGroup->isEnabled());
    // Horizontal lines must be hidden before button 2 is used: while they are shown, the underline
    // group is disabled and its choice does not count.
    dialog.HideButtons[0]->setChecked(true);
    EXPECT_TRUE(dialog.UnderlineGroup->isEnabled());
    dialog.HideButtons[2]->setChecked(true);
    // The six boxes run through the header's three blocks and then the footer's. Index 4 is 3 + 1,
    // so the text arrives in Footer.Blocks[1], just as index 1 elsewhere belongs to
    // Header.Blocks[1].
    dialog.HeaderFooterBoxes[4]->setPlainText(QStringLiteral("Page x"));
    QTest::mouseClick(dialog.OkButton, Qt::LeftButton);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(settings.LeftMargin, "1.5");
    EXPECT_FALSE(settings.RowLines);
    EXPECT_FALSE(settings.ColLines);
    EXPECT_FALSE(settings.HeadingUnderline);
    EXPECT_FALSE(settings.OuterBox);
    EXPECT_EQ(hf.Footer.Blocks[1].Lines, QStringList{"Page x"});
    // One refresh event for the whole apply, however many values changed, so the report window is
    // told once.
    EXPECT_EQ(target.Received.size(), 1);

    // Without a report window nothing is applied.
    TRepProperties lone;
    // This dialog gets the same settings but no ReportWindow. ApplyValues must return false and
    // leave the margin at the "1.5" applied above, although "2" would fit the page.
    lone.ShowFor(&settings, &page, false);
    lone.Boxes[TRepProperties::LeftBox]->setText(QStringLiteral("2"));
    EXPECT_FALSE(lone.ApplyValues());
    EXPECT_EQ(settings.LeftMargin, "1.5");
}

// A box of the page header or footer keeps at most 100 lines: the pages say so, and a box
// typed past it is refused with its count and shown at the first line past the bound,
// nothing applied; cut back to 100 lines, it applies whole.
TEST_F(RepPropertiesTest, ABoxTypedPastItsLinesIsRefusedAndSaysSo)
{
    dialog.show();
    QApplication::setActiveWindow(&dialog);
    // Page 3 holds the header's boxes and page 4 the footer's. It has to be the current page here,
    // since isVisible() is false for labels on a page that is not shown.
    dialog.NoteBook->setCurrentIndex(3);
    const QList<QLabel*> labels = dialog.NoteBook->widget(3)->findChildren<QLabel*>();
    EXPECT_TRUE(std::any_of(labels.begin(), labels.end(), [](QLabel* l) {
        return l->isVisible() && l->text() == QStringLiteral("Each box keeps at most 100 lines.");
    }));
    QPlainTextEdit* box = dialog.HeaderFooterBoxes[1];
    box->setFocus();
    // Types the text key by key, as a user would, instead of setting it in one call.
    for (int i = 1; i <= 120; ++i) {
        QTest::keyClicks(box, QStringLiteral("Line %1").arg(i));
        if (i < 120)
            QTest::keyClick(box, Qt::Key_Return);
    }
    // Leaves the header page before OK, so that the check for index 3 below proves that the
    // refusal itself brought that page back.
    dialog.NoteBook->setCurrentIndex(0);
    QTest::mouseClick(dialog.OkButton, Qt::LeftButton);
    const auto shown = TDialogSeam::ShownMessages();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0].Caption, "Too Many Lines");
    EXPECT_EQ(shown[0].Text, "The Center (Page Header) box has 120 lines, and a box keeps at most 100. "
                             "Remove the lines after line 100.");
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_TRUE(dialog.isEnabled());
    EXPECT_EQ(dialog.NoteBook->currentIndex(), 3);
    EXPECT_TRUE(box->hasFocus());
    // The caret stands in the first line too many, 101, and not at the end of the text. The cut
    // below starts from this position.
    EXPECT_EQ(box->textCursor().block().text(), "Line 101");
    EXPECT_TRUE(target.Received.isEmpty());
    EXPECT_TRUE(hf.Header.Blocks[1].Lines.isEmpty());
    Keep(&dialog, QStringLiteral("repprops-header-too-many-lines"));

    QTextCursor cut = box->textCursor();
    cut.movePosition(QTextCursor::StartOfBlock);
    cut.movePosition(QTextCursor::PreviousCharacter);
    cut.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
    cut.removeSelectedText();
    // Drops the refusal's message, so that the list checked after the second OK holds only what
    // that click shows.
    TDialogSeam::Reset();
    QTest::mouseClick(dialog.OkButton, Qt::LeftButton);
    EXPECT_TRUE(TDialogSeam::ShownMessages().isEmpty());
    EXPECT_FALSE(dialog.isVisible());
    ASSERT_EQ(hf.Header.Blocks[1].Lines.size(), 100);
    EXPECT_EQ(hf.Header.Blocks[1].Lines.last(), "Line 100");
}

TEST_F(RepPropertiesTest, MacrosGoInAtTheCaretAndLeaveTheClipboardAlone)
{
    dialog.show();
    QApplication::setActiveWindow(&dialog);
    QApplication::clipboard()->setText(QStringLiteral("the user's text"));
    dialog.NoteBook->setCurrentIndex(4); // footer
    QPlainTextEdit* box = dialog.HeaderFooterBoxes[4];
    box->setFocus();
    // Setting the text moves the caret to the start, so the caret is placed only afterwards.
    box->setPlainText(QStringLiteral("Page  of"));
    QTextCursor cursor = box->textCursor();
    // "Page " is five characters long, so position 5 lies between the two spaces. The macro put
    // there gives "Page <$page#> of", with one space on each side.
    cursor.setPosition(5);
    box->setTextCursor(cursor);
    QCoreApplication::processEvents();
    // The buttons insert into the box that TargetBox() names, so this makes sure that it is the
    // footer box before a button is clicked.
    ASSERT_EQ(dialog.TargetBox(), box);
    dialog.InsertButtons[3]->click(); // page number
    EXPECT_EQ(box->toPlainText(), "Page <$page#> of");
    // The first insertion leaves the caret behind its macro. The second therefore follows
    // directly, neither in front of the first nor inside it.
    dialog.InsertButtons[4]->click(); // page count, after the first one
    EXPECT_EQ(box->toPlainText(), "Page <$page#><$#ofpages> of");
    EXPECT_EQ(QApplication::clipboard()->text(), "the user's text");
    EXPECT_EQ(dialog.InsertButtons[7]->toolTip(), "Insert File Path");
    EXPECT_EQ(dialog.InsertButtons[8]->toolTip(), "Changes Font");

    // Each page of the dialog for a look.
    for (int i = 0; i < dialog.NoteBook->count(); ++i) {
        dialog.NoteBook->setCurrentIndex(i);
        // Lets the page just selected be laid out and shown before it is grabbed.
        QCoreApplication::processEvents();
        Keep(&dialog, QStringLiteral("reportproperties-page%1").arg(i));
    }
}

// Gives each test a new server directory with a real request table and, through Open, a report
// window over it. The window reads its records from log, so TearDown destroys the window while log
// still exists.
class ReportWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TDialogSeam::Reset();
        RegisterSchema();
        dir = CreateNewServerDirectory(vesktest::newTempDir(QStringLiteral("report")));
        DataDatabaseName = dir;
    }
    void TearDown() override
    {
        // The pointer is a QPointer and turns null when its window is deleted, so tests that
        // closed their window themselves skip this block.
        if (window) {
            window->setEnabled(true);
            // Several tests change the report's settings, and closing may then ask whether to
            // save. The answer has to be queued before close(), because the question comes up
            // inside that call.
            TDialogSeam::QueueMessageAnswer(mrNo);
            window->close();
        }
        // close() only schedules the deletion, and no event loop runs here to carry it out.
        // Sending these events destroys the window now, before the fixture's members go.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Also drops the queued answer if closing asked nothing, so that it cannot answer a
        // question in the next test.
        TDialogSeam::Reset();
    }

    // Prepares the table without opening a window, for tests that still want to change columns or
    // captions. The first Open gives the database connection that FillRequests writes through; the
    // second reads the new records with the sort order set in between.
    void OpenRequests(int Records)
    {
        log.SetDatabaseName(dir);
        log.SetTableName(tnLog);
        log.Open();
        benchsupport::FillRequests(log.Database(), Records);
        log.Close();
        log.Sorts = QStringList{fn_ID};
        log.Open();
        // The report takes its columns from the visible fields. All are hidden first and five
        // shown again, which makes a list that the tests can print without the "Report Too Wide"
        // note.
        for (int i = 0; i < log.FieldCount(); ++i)
            log.Fields(i)->SetVisible(false);
        for (const QString& name : {fn_ID, fn_Title, fn_STATUS, fn_OWNER, fn_Project})
            log.FieldByName(name)->SetVisible(true);
    }

    void Open(int Records)
    {
        OpenRequests(Records);
        window = OpenReportWindow(&log, QStringLiteral("Open Requests"), nullptr, nullptr, true);
        ASSERT_NE(window.data(), nullptr);
        // A fixed size, because the window opens with the page fitted to it: the zoom and the kept
        // pictures depend on it.
        window->resize(700, 800);
        QCoreApplication::processEvents();
    }

    vesktest::USFormatScope formats;
    QString dir;
    TFilterTable log;
    QPointer<TPrtImage> window;
};

// Walks from the first page to the last and back. The expected numbers are worked out from the
// engine's own lines per page, since these depend on the fonts of the machine.
TEST_F(ReportWindowTest, PagesStepForwardAndBackWithTheirPanels)
{
    Open(200);
    const int lpp = window->Engine().LinesPerPage;
    ASSERT_GT(lpp, 5);
    // Division rounded up, so that a partly filled last page counts. With 45 lines per page, 200
    // records give (200 + 44) / 45 = 5 pages.
    const int count = (200 + lpp - 1) / lpp;
    // With three pages or more, page 2 lies between the first and the last, so that Next and Last
    // lead to different pages.
    ASSERT_GE(count, 3);
    EXPECT_EQ(window->windowTitle(), "Open Requests - Untitled");
    EXPECT_EQ(window->PageInfoPanel->text(), QStringLiteral(" Page: 1 of %1").arg(count));
    EXPECT_EQ(window->LineInfoPanel->text(), QStringLiteral("200 lines,  %1 lines per page").arg(lpp));
    // Without a printer of the system the report prints to a PDF file, and says so.
    if (QPrinterInfo::availablePrinterNames().isEmpty())
        EXPECT_EQ(window->PrinterInfoPanel->text(), " Print to File (PDF)");
    EXPECT_FALSE(window->FirstAction->isEnabled());
    EXPECT_FALSE(window->PriorAction->isEnabled());
    EXPECT_TRUE(window->NextAction->isEnabled());
    Keep(window, QStringLiteral("reportwindow-fit"));

    window->NextAction->trigger();
    EXPECT_EQ(window->Engine().PageNumber, 2);
    EXPECT_TRUE(window->PriorAction->isEnabled());
    window->LastAction->trigger();
    EXPECT_EQ(window->Engine().PageNumber, count);
    // The last page holds what the full pages before it leave over: at 45 lines per page and 5
    // pages, 200 - 4 * 45 = 20.
    EXPECT_EQ(window->Engine().LinesOnPage, 200 - (count - 1) * lpp);
    EXPECT_FALSE(window->NextAction->isEnabled());
    EXPECT_FALSE(window->LastAction->isEnabled());
    // A single arg() replaces both places marked %1, which fits here because the current page is
    // also the page count.
    EXPECT_EQ(window->PageInfoPanel->text(), QStringLiteral(" Page: %1 of %1").arg(count));
    window->PriorAction->trigger();
    EXPECT_EQ(window->Engine().PageNumber, count - 1);
    // The page before the last is full again. This shows that going back fetches a whole page and
    // does not keep the shorter count of the last one.
    EXPECT_EQ(window->Engine().LinesOnPage, lpp);
    window->FirstAction->trigger();
    EXPECT_EQ(window->Engine().PageNumber, 1);

    window->ZoomAction->trigger();
    QCoreApplication::processEvents();
    Keep(window, QStringLiteral("reportwindow-100"));
}

TEST_F(ReportWindowTest, FitPageRefitsOnResizeAndHundredPercentDoesNotRedraw)
{
    Open(30);
    EXPECT_TRUE(window->FitPage());
    QCoreApplication::processEvents();
    const qreal before = window->Preview->zoomFactor();
    window->resize(500, 500);
    QCoreApplication::processEvents();
    // A second round, for events that were posted while the first one was handling the resize.
    QCoreApplication::processEvents();
    EXPECT_LT(window->Preview->zoomFactor(), before);

    window->ZoomAction->trigger();
    EXPECT_DOUBLE_EQ(window->Preview->zoomFactor(), 1.0);
    // Counted after the switch to 100%, so that only drawings caused by the resize below would
    // change it. At a fixed zoom the window's size has no effect on the page.
    const int drawn = window->PagesDrawn();
    window->resize(800, 900);
    QCoreApplication::processEvents();
    EXPECT_DOUBLE_EQ(window->Preview->zoomFactor(), 1.0);
    EXPECT_EQ(window->PagesDrawn(), drawn);
}

TEST_F(ReportWindowTest, PropertiesApplyRedrawsWithTheNewMargin)
{
    Open(30);
    const int left = window->Engine().Layout.LeftEdge;
    // The report starts centred, where its left edge depends on the table's width. It is moved to
    // the left margin first, so that the new margin can be read directly from LeftEdge.
    window->SetCentered(false);
    EXPECT_LT(window->Engine().Layout.LeftEdge, left);
    window->PropertiesAction->trigger();
    ASSERT_TRUE(window->Properties->isVisible());
    // Taken after SetCentered and after the dialog has opened, so that the increase below comes
    // from OK.
    const int drawn = window->PagesDrawn();
    window->Properties->Boxes[TRepProperties::LeftBox]->setText(QStringLiteral("1.5"));
    QTest::mouseClick(window->Properties->OkButton, Qt::LeftButton);
    EXPECT_GT(window->PagesDrawn(), drawn);
    EXPECT_EQ(window->Engine().Layout.LeftEdge, 144); // 1.5 inches at 96 per inch
}

TEST_F(ReportWindowTest, PrintsThroughTheDialogIntoAPdfFile)
{
    Open(50);
    const QString file = vesktest::newTempDir(QStringLiteral("print")) + QStringLiteral("/report.pdf");
    // A file that cannot be written: the window says so and never that it printed.
    TDialogSeam::QueueDialogHandler([&](QDialog&) {
        // The handler takes the user's place in the print dialog: it sets the program's printer
        // directly and then reports the dialog as accepted.
        ProgramPrinter()->setOutputFormat(QPrinter::PdfFormat);
        ProgramPrinter()->setOutputFileName(QStringLiteral("/nonexistent-dir/x/report.pdf"));
        return int(QDialog::Accepted);
    });
    window->PrintReport();
    // Exactly one message, so no "Report Printed" follows the failure.
    ASSERT_EQ(TDialogSeam::ShownMessages().size(), 1);
    EXPECT_EQ(TDialogSeam::ShownMessages().first().Caption, "Cannot Print");
    TDialogSeam::Reset();
    // The next print starts afresh and goes out.
    bool pdfOffered = false;
    TDialogSeam::QueueDialogHandler([&](QDialog& d) {
        auto* print = qobject_cast<QPrintDialog*>(&d);
        pdfOffered = print && print->testOption(QAbstractPrintDialog::PrintToFile);
        ProgramPrinter()->setOutputFormat(QPrinter::PdfFormat);
        ProgramPrinter()->setOutputFileName(file);
        return int(QDialog::Accepted);
    });
    window->PrintReport();
    EXPECT_TRUE(pdfOffered);
    const auto shown = TDialogSeam::ShownMessages();
    // Checked before last(), which must not be called on an empty list. The last message is the
    // one that counts, as others may come before it.
    ASSERT_FALSE(shown.isEmpty());
    EXPECT_EQ(shown.last().Caption, "Report Printed");
    QProcess info;
    // Reads the file with a separate program, which shows that a real PDF was written and that its
    // title carries the report's caption.
    info.start(QStringLiteral("pdfinfo"), {file});
    ASSERT_TRUE(info.waitForFinished(30000));
    const QString text = QString::fromUtf8(info.readAllStandardOutput());
    EXPECT_TRUE(text.contains(QStringLiteral("Vesk Report: Open Requests"))) << text.toStdString();
    // The preview went back to 100% and kept its page.
    EXPECT_FALSE(window->FitPage());
    EXPECT_EQ(window->Engine().PageNumber, 1);
}

// Saves, reads the text and loads it into fresh settings, then makes a second save fail and
// compares the file with the text kept from the first.
TEST_F(ReportWindowTest, SavingWritesReportAfterTheTableAndAFailedSaveKeepsTheOldFile)
{
    Open(20);
    window->Settings().LeftMargin = QStringLiteral("1.25");
    window->SetPortrait(false);
    const QString folder = vesktest::newTempDir(QStringLiteral("save"));
    const QString file = folder + QStringLiteral("/open.zvr");
    ASSERT_TRUE(window->SaveReportFile(file));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(f.readAll());
    f.close();
    EXPECT_GE(text.indexOf(QStringLiteral("[Table]")), 0) << text.toStdString();
    // This also proves that "[Report]" is there at all: a missing text gives -1, which cannot be
    // greater than the position found for "[Table]".
    EXPECT_GT(text.indexOf(QStringLiteral("[Report]")), text.indexOf(QStringLiteral("[Table]")));
    EXPECT_TRUE(text.contains(QStringLiteral("LeftMargin=1.25")));
    EXPECT_TRUE(text.contains(QStringLiteral("Portrait=0")));
    EXPECT_EQ(window->windowTitle(), "Open Requests - open Report");

    // Reading it back restores the format.
    TZorvReportInformation back;
    PageHeaderFooter hf;
    TIniMemo ini(file);
    // Fills the settings and the header and footer from the same file. Both start out fresh, so
    // "1.25", landscape and the caption in the header's middle block can only come from what was
    // saved.
    LoadReportSettings(&ini, back, &hf);
    EXPECT_EQ(back.LeftMargin, "1.25");
    EXPECT_FALSE(back.Portrait);
    EXPECT_EQ(hf.Header.Blocks[1].Lines, QStringList{"Open Requests"});

    // A write that fails half way (the file size limit): the message, and the old file
    // stays whole.
    window->Settings().LeftMargin = QStringLiteral("2");
    TDialogSeam::Reset();
    {
        // The limit ends with this block, so that it affects the save alone and not the rest of
        // the test.
        vesktest::FileSizeLimit limit(64);
        EXPECT_FALSE(window->SaveReportFile(file));
    }
    const auto shown = TDialogSeam::ShownMessages();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0].Caption, "Cannot Save Report");
    EXPECT_EQ(shown[0].Text, "Unable to write report file: " + file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The margin was set to "2" before the failed save, while the file must still be the text with
    // 1.25, byte for byte.
    EXPECT_EQ(QString::fromUtf8(f.readAll()), text);
}

TEST_F(ReportWindowTest, AnEmptyListSaysSoOnce)
{
    Open(0);
    const auto shown = TDialogSeam::ShownMessages();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0].Caption, "Empty Report");
    EXPECT_EQ(shown[0].Text, "There is no information to report.");
    // A second drawing of the same empty list must add no message, so the count stays at one.
    window->DrawReport(true, false);
    EXPECT_EQ(TDialogSeam::ShownMessages().size(), 1);
    EXPECT_EQ(window->PageInfoPanel->text(), " Page: 0 of 0");
}

// A list wider than the page says so once for each drawing from the start, not on page
// moves; drawings while its note waits (the window refitting its page as it opens) do not
// stack a second note.
TEST_F(ReportWindowTest, ATooWideReportSaysSoOncePerDrawing)
{
    OpenRequests(120);
    // Shows the fields that OpenRequests had hidden, which makes the list wider than the page.
    // This happens before the window opens, so the first drawing is already affected.
    for (int i = 0; i < log.FieldCount(); ++i)
        log.Fields(i)->SetVisible(true);
    window = OpenReportWindow(&log, QStringLiteral("Open Requests"), nullptr, nullptr, true);
    ASSERT_NE(window.data(), nullptr);
    // Together with the drawing at opening, these are at least three from the start, all before
    // the note has come up. They must share one note.
    window->DrawReport(true, false);
    window->DrawReport(true, false);
    // The note comes over the report window once it is active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.data()));
    QCoreApplication::processEvents();
    auto notes = [] {
        int n = 0;
        for (const auto& shown : TDialogSeam::ShownMessages()) {
            EXPECT_EQ(shown.Caption, "Report Too Wide");
            EXPECT_EQ(shown.Text, "Truncating printout. All Columns do not fit on page.");
            n += shown.Caption == "Report Too Wide";
        }
        return n;
    };
    EXPECT_EQ(notes(), 1);
    // A page move is no new drawing from the start.
    window->NextAction->trigger();
    QCoreApplication::processEvents();
    EXPECT_EQ(window->Engine().PageNumber, 2);
    EXPECT_EQ(notes(), 1);
    // The first note has been answered by now, so a new drawing from the start earns a second one
    // and the count goes from 1 to 2.
    window->DrawReport(true, false);
    QCoreApplication::processEvents();
    EXPECT_EQ(notes(), 2);
}

// The report's settings and what it shows, as text.
QStringList Describe(TPrtImage* w)
{
    // A reference to the window's own settings, so the result shows their state at the moment of
    // the call. The page panel is part of it as well: two descriptions are equal only if both
    // windows stand on the same page.
    const TZorvReportInformation& s = w->Settings();
    QStringList columns;
    for (TField* f : w->Engine().VisibleFields())
        columns << f->FieldName() + "=" + f->DisplayLabel();
    return {QStringList{s.TopMargin, s.BottomMargin, s.LeftMargin, s.RightMargin, s.RowSpacing, s.ColSpacing,
                        s.HeaderOffset, s.FooterOffset}.join(' '),
            QStringLiteral("center %1 portrait %2 lines %3%4%5%6").arg(s.Center).arg(s.Portrait).arg(s.OuterBox)
                .arg(s.RowLines).arg(s.ColLines).arg(s.HeadingUnderline),
            s.TitleFont.toString(), s.LineFont.toString(), columns.join(','),
            w->HeaderFooterBands().Header.Blocks[1].Lines.join('/'),
            w->HeaderFooterBands().Footer.Blocks[2].Lines.join('/'),
            w->PageInfoPanel->text(), w->LineInfoPanel->text()};
}

// A saved report opens again in a new window, at 100% on its first page, with the same
// format, columns, header and footer and the same pages: a list's report and a crosstab's.
TEST_F(ReportWindowTest, AReportFileOpensAgainAsItWasSaved)
{
    // Enough records for several pages, so that the list's last page, where it is saved, differs
    // from its first.
    OpenRequests(130);
    // Captioned as the program's request table is, which lends its captions to what files
    // bring back.
    log.FieldByName(fn_OWNER)->SetDisplayLabel(QStringLiteral("Owner"));
    vesktest::ValueScope<TFilterTable*> program{ChangePollTable, &log};
    TCrosstab cross;
    cross.SetDatabaseName(vesktest::newTempDir(QStringLiteral("xtab")));
    cross.SetSourceDataSet(&log);
    cross.RowFieldName = fn_OWNER;
    cross.SetColumnFieldName(fn_STATUS);
    // The crosstab must be built before a report can show it. It takes its rows from the owners
    // and its columns from the states of the same log table.
    ASSERT_TRUE(cross.Build()) << cross.BuildError.toStdString();
    const QString folder = vesktest::newTempDir(QStringLiteral("reopen"));
    for (const bool crosstab : {false, true}) {
        SCOPED_TRACE(crosstab ? "crosstab" : "list");
        // The cast gives both branches the common type TDataSet*, without which the conditional
        // expression would not compile.
        window = OpenReportWindow(crosstab ? static_cast<TDataSet*>(&cross) : &log, QStringLiteral("Open Requests"),
                                  nullptr, nullptr, true);
        window->resize(700, 800);
        window->Settings().LeftMargin = QStringLiteral("1.25");
        window->Settings().RowLines = false;
        window->Settings().LineFont = QFont(QStringLiteral("Liberation Serif"), 9);
        window->HeaderFooterBands().Footer.Blocks[2].Lines = QStringList{QStringLiteral("Page <$page#>")};
        window->SetCentered(false);
        window->SetPortrait(false);
        // Saved while on the last page, to show that the position does not return with the file:
        // the reopened window must start on page 1.
        window->GotoPage(TReportPageMove::Last);
        const QString path = folder + (crosstab ? QStringLiteral("/owners.zvr") : QStringLiteral("/open.zvr"));
        ASSERT_TRUE(window->SaveReportFile(path));
        // Back to page 1 before describing, because the reopened window is compared on its first
        // page.
        window->FirstAction->trigger();
        const QStringList before = Describe(window);
        const int pages = window->Engine().PageCount;
        window->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Proves that the old window is really gone, so that what is described next was built from
        // the file.
        ASSERT_FALSE(window);

        window = OpenReportFileWindow(path);
        ASSERT_TRUE(window);
        EXPECT_TRUE(window->isVisible());
        EXPECT_TRUE(TDialogSeam::ShownMessages().isEmpty());
        window->resize(700, 800);
        QCoreApplication::processEvents();
        EXPECT_EQ(Describe(window), before);
        EXPECT_EQ(window->Engine().PageCount, pages);
        EXPECT_EQ(window->Engine().PageNumber, 1);
        EXPECT_FALSE(window->FitPage());
        EXPECT_EQ(window->TableAction->isVisible(), crosstab);
        // The file must bring back the kind of table too: a crosstab's report reopens over a
        // TCrosstab, a list's report over something else.
        EXPECT_EQ(dynamic_cast<TCrosstab*>(window->ReportTable()) != nullptr, crosstab);
        EXPECT_EQ(window->windowTitle(), crosstab ? "Open Requests - owners Report" : "Open Requests - open Report");
        EXPECT_EQ(window->SaveDialog->FileName, path);
        window->LastAction->trigger();
        EXPECT_EQ(window->Engine().PageNumber, pages);
        Keep(window, crosstab ? QStringLiteral("reportwindow-reopened-crosstab") : QStringLiteral("reportwindow-reopened-list"));
        // Nothing changed: closing asks nothing.
        window->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_FALSE(window);
        EXPECT_TRUE(TDialogSeam::ShownMessages().isEmpty());
    }
}

TEST_F(ReportWindowTest, AReportFileThatCannotBeReadClosesItsWindow)
{
    // The directory is the real one and only the table name is unknown, so the failure comes from
    // the table and not from a missing folder.
    const QString bad = vesktest::newFile(QStringLiteral("bad.zvr"),
                                          "[Table]\r\nTableName=NoSuchTable\r\nDatabaseName=" + dir.toUtf8() +
                                              "\r\n[Report]\r\nLeftMargin=1\r\n");
    const int reports = int(WindowsOfKind(TWindowKind::Report).size());
    EXPECT_EQ(OpenReportFileWindow(bad), nullptr);
    const auto shown = TDialogSeam::ShownMessages();
    ASSERT_FALSE(shown.isEmpty());
    EXPECT_EQ(shown.last().Caption, "Cannot Open File");
    EXPECT_EQ(shown.last().Text, "Corrupt Report File. \r\r" + bad);
    EXPECT_EQ(shown.last().Icon, miStop);
    // The window opened for the bad file is deleted later, as with any closed report window. Only
    // after this does the count show that none was left behind.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(int(WindowsOfKind(TWindowKind::Report).size()), reports);
}

} // namespace

namespace {

// Lists what the user sees: separators and hidden buttons are left out. For a list's report "Cols"
// therefore follows "Recs" directly, though the hidden "Table" stands between them.
QStringList ToolCaptions(QToolBar* Bar)
{
    QStringList captions;
    for (QAction* a : Bar->actions())
        if (!a->isSeparator() && a->isVisible())
            captions << a->text();
    return captions;
}

// Unlike ToolCaptions, this finds hidden buttons too, which the check on "Table" needs. It returns
// null when no button has the caption.
QAction* ToolButton(QToolBar* Bar, const QString& Caption)
{
    for (QAction* a : Bar->actions())
        if (a->text() == Caption)
            return a;
    return nullptr;
}

} // namespace

// The data commands stand on the tool bar and in the page's own menu, and open the Data
// Properties window on their pages; Table only for a crosstab report.
TEST_F(ReportWindowTest, DataButtonsAndThePagePopupOpenTheirPages)
{
    Open(30);
    EXPECT_EQ(ToolCaptions(window->ToolBar).mid(0, 8),
              (QStringList{"Open", "Print", "Save", "Sort", "Filter", "Recs", "Cols", "Refresh"}));
    ASSERT_NE(ToolButton(window->ToolBar, "Table"), nullptr);
    EXPECT_FALSE(ToolButton(window->ToolBar, "Table")->isVisible());
    Keep(window, QStringLiteral("reportwindow-toolbar"));
    const struct
    {
        const char* caption;
        int page;
    } buttons[] = {{"Sort", dpSorts}, {"Filter", dpFilters}, {"Recs", dpRecords}, {"Cols", dpColumns}};
    for (const auto& b : buttons) {
        SCOPED_TRACE(b.caption);
        ToolButton(window->ToolBar, QString::fromLatin1(b.caption))->trigger();
        ASSERT_NE(DataPropForm(), nullptr);
        EXPECT_TRUE(DataPropForm()->isVisible());
        EXPECT_EQ(DataPropForm()->Pages->currentIndex(), b.page);
        // Hidden after each button, so that the next one has to show the window again and cannot
        // pass because it was still open.
        DataPropForm()->hide();
    }

    // A right click on the page opens its menu, not the preview's.
    QWidget* page = window->Preview->findChild<QGraphicsView*>()->viewport();
    QContextMenuEvent click(QContextMenuEvent::Mouse, page->rect().center(), page->mapToGlobal(page->rect().center()));
    QApplication::sendEvent(page, &click);
    ASSERT_TRUE(window->PopupMenu1->isVisible());
    QStringList items;
    for (QAction* a : window->PopupMenu1->actions())
        items << a->text();
    EXPECT_EQ(items, (QStringList{"Data Properties...", "Report Properties..."}));
    vesktest::KeepPicture(vesktest::GrabWithPopup(window, window->PopupMenu1, 0),
                          QStringLiteral("reportwindow-popup-%1.png").arg(Scale()));
    window->PopupMenu1->hide();
    window->PopupMenu1->actions().at(0)->trigger();
    // The data window was last on its columns page, so the sorts page here shows that the menu
    // item chooses its page and does not keep the old one.
    EXPECT_EQ(DataPropForm()->Pages->currentIndex(), int(dpSorts));
    DataPropForm()->hide();
    window->PopupMenu1->actions().at(1)->trigger();
    EXPECT_TRUE(window->Properties && window->Properties->isVisible());
    window->Properties->close();
}

// The report window's menus, hints and tool bar, and how the page items follow the page.
TEST_F(ReportWindowTest, MenusAndToolBarStayAsTheyWere)
{
    // With 200 records there are several pages, so on the first one First and Prior are off while
    // Next and Last are on.
    Open(200);
    EXPECT_EQ(vesktest::SharedItemAccelerators(window), QStringList());
    // Every tool button shows the picture of its command.
    EXPECT_EQ(vesktest::ToolBarPictures(window->ToolBar),
              (QStringList{"document-open", "document-print", "document-save", "view-sort-ascending", "view-filter",
                           "view-list-text", "insert-table", "object-columns", "view-refresh", "go-first",
                           "go-previous", "go-next", "go-last", "zoom-original", "zoom-fit-page",
                           "format-justify-left", "format-justify-center", "text-x-generic", "object-rotate-left",
                           "office-chart-bar", "document-properties"}));
    // Menus and tool bar as one list of lines. It is taken twice, on the first and on the last
    // page, and the two lists are compared line by line.
    const auto dump = [this] {
        return vesktest::MenuTree(window, true) + vesktest::ToolBarLines(window->ToolBar);
    };
    const QStringList first = dump();
    // Compared as one joined text, so that a failure shows the lines that differ.
    EXPECT_EQ(first.join(QLatin1Char('\n')), QStringLiteral(R"dump(bar|&File|
|&Open...||Ctrl+O|on|tip:Open File|Opens a List, Crosstab, Chart, or Report file
|&Save...||Ctrl+S|on|tip:Save Report|Saves the report to a file
|Save &As...|||on|tip:Save Report|Saves the report to a file with a new name
|-
|&Print||Ctrl+P|on|tip:Print|Prints a Report of the current view
|Sen&d...|||on|tip:Mail Document|Sends this information to mail recipient(s)
|-
|&Close|||on|tip:Close|Closes this window
bar|&View|
|&Toolbar|||on|checked
|&Page Status Bar|||on|checked|tip:Shows or hides the page information bar
|&Zoom|||on
/|&100%|||on|tip:Sets page zoom to 100%
/|&Fit Page|||on|checked|tip:Zoom to Fit|Sets the zoom to fit in window
|&Refresh||F5|on|tip:Refresh Report|Refreshes the report image
bar|F&ormat|
|&Default Format|||on|tip:Resets the page format options to the default
|&Orientation|||on
/|&Portrait|||on|checked|tip:Portrait|Sets the page format to portrait
/|&Landscape|||on|tip:Landscape|Sets the page format to landscape
|&Justification|||on
/|&Left|||on|tip:Justify Page Left|Moves the report to the left margin
/|&Center|||on|checked|tip:Justify Page Center|Moves the report to the page center
|-
|Report &Properties...|||on|tip:Report Properties|Sets page format options
bar|&Tools|
|Char&t...|||on|tip:Open Chart|Charts summary data for trend analysis
bar|&Data|
|&Sort...|||on|tip:Sort|Modifies the order of the items by sorting
|&Filter...|||on|tip:Filter|Modifies the number of items by filtering
|&Columns...|||on|tip:Columns|Modifies the set of columns and their positions
|&Records...|||on|tip:Records|Selects the initial set of items before filters are applied
|&Table...|||off|hidden|tip:Table Properties|Defines the Data Table row, column and calculation
bar|&Page|
|&First|||off|tip:First Page|Displays the first page
|&Prior|||off|tip:Prior Page|Displays the prior page
|&Next|||on|tip:Next Page|Displays the next page
|&Last|||on|tip:Last Page|Displays the last page
PopupMenu1|Data Properties...|DataProperties1||on
PopupMenu1|Report Properties...|ReportProperties1||on
button|qt_toolbar_ext_button|on
tool|Open|on|tip:Open File|Opens a List, Crosstab, Chart, or Report file
tool|Print|on|tip:Print|Prints a Report of the current view
tool|Save|on|tip:Save Report|Saves the report to a file
tool|-
tool|Sort|on|tip:Sort|Modifies the order of the items by sorting
tool|Filter|on|tip:Filter|Modifies the number of items by filtering
tool|Recs|on|tip:Records|Selects the initial set of items before filters are applied
tool|Table|off|hidden|tip:Table Properties|Defines the Data Table row, column and calculation
tool|Cols|on|tip:Columns|Modifies the set of columns and their positions
tool|-
tool|Refresh|on|tip:Refresh Report|Refreshes the report image
tool|-
tool||<|off|tip:First Page|Displays the first page
tool|<|off|tip:Prior Page|Displays the prior page
tool|>|on|tip:Next Page|Displays the next page
tool|>||on|tip:Last Page|Displays the last page
tool|-
tool|100%|on|tip:Sets page zoom to 100%
tool|Fit|on|checked|tip:Zoom to Fit|Sets the zoom to fit in window
tool|Left|on|tip:Justify Page Left|Moves the report to the left margin
tool|Center|on|checked|tip:Justify Page Center|Moves the report to the page center
tool|Portrait|on|checked|tip:Portrait|Sets the page format to portrait
tool|Land...|on|tip:Landscape|Sets the page format to landscape
tool|Chart|on|tip:Open Chart|Charts summary data for trend analysis
tool|Props|on|tip:Report Properties|Sets page format options)dump"));
    window->LastAction->trigger();
    const QStringList last = dump();
    QStringList changed;
    // Lines are matched by position, which makes sense only if both lists are equally long; the
    // size check after the loop covers that. Eight lines may change: the four page items in the
    // menu and their four buttons, with first and prior now on, next and last off.
    for (int i = 0; i < last.size() && i < first.size(); ++i)
        if (last[i] != first[i])
            changed << last[i];
    EXPECT_EQ(last.size(), first.size());
    EXPECT_EQ(changed.join(QLatin1Char('\n')), QStringLiteral(R"dump(|&First|||on|tip:First Page|Displays the first page
|&Prior|||on|tip:Prior Page|Displays the prior page
|&Next|||off|tip:Next Page|Displays the next page
|&Last|||off|tip:Last Page|Displays the last page
tool||<|on|tip:First Page|Displays the first page
tool|<|on|tip:Prior Page|Displays the prior page
tool|>|off|tip:Next Page|Displays the next page
tool|>||off|tip:Last Page|Displays the last page)dump")) << "on the last page";
}
