// A request looked at in detail, as a new user would: on a server directory with a few
// requests, notes, a time record and change rows written by the program's own routines,
// the real program on a real desktop logs in, Ctrl+D shows the selected request through
// Default.htm, Default.rtf is chosen in the template list, the window is closed and
// Tools > Change History shows the request's history. The same road then runs in-process
// on the offscreen platform, where the viewers' texts are read and the request is printed
// with File > Print Work Request to a PDF file that pdftotext reads back.
#include "app/detail/changeinfoform.h"
#include "app/detail/htmlview.h"
#include "app/detail/printviewform.h"
#include "app/main/introform.h"
#include "app/main/timform.h"
#include "app/startup/loginform.h"
#include "app/program/programhooks.h"
#include "app/startup/programhost.h"
#include "services/workdata.h"
#include "controls/data/zorvrichedit.h"
#include "controls/dialogs/zorvprintoptions.h"
#include "controls/grid/filterdbgrid.h"
#include "data/filter/filtertable.h"
#include "data/schema/schemanames.h"
#include "data/shell/appglobals.h"
#include "data/shell/logins.h"
#include "platform/core/registry.h"
#include "platform/db/database.h"
#include "platform/db/datasource.h"
#include "platform/db/field.h"
#include "platform/db/table.h"
#include "platform/ui/dialogseam.h"
#include "services/changehistory.h"
#include "services/timerecords.h"
#include "services/workdata.h"

#include "desktop.h"
#include "inprocessvesk.h"
#include "leavevesk.h"
#include "pictures.h"
#include "runtool.h"
#include "testenv.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>
#include <cstdlib>
#include <memory>

namespace {

QString Scale()
{
    return qEnvironmentVariableIsSet("QT_SCALE_FACTOR") ? QStringLiteral("150") : QStringLiteral("100");
}

// The server directory of the road: requests 1 to 3; request 2 with two notes, a time
// record and the change rows of its status change and of its time record.
void MakeServer(const QString& Server)
{
    TProgramHost::CreateEmbeddedServerDirectory(Server);
    BuildSchemaNames();
    const QString database = Server + QStringLiteral("/Database");
    TTable log;
    log.SetDatabaseName(database);
    log.SetTableName(tnLog);
    log.Open();
    for (int id = 1; id <= 3; ++id) {
        log.Append();
        log.FieldByName(fn_ID)->SetAsInteger(id);
        log.FieldByName(fn_Title)->SetAsString(QStringLiteral("Printer %1 jams <tray> & feeder").arg(id));
        log.FieldByName(fn_STATUS)->SetAsString(QStringLiteral("Open"));
        log.FieldByName(fnDescription_)->SetAsString(QStringLiteral("Paper jams in tray %1 since Monday.").arg(id));
        log.FieldByName(fn_OPEN_DATE)->SetAsDateTime(46000.4);
        log.Post();
    }

    TTable notes;
    notes.SetDatabaseName(database);
    notes.SetTableName(tnLogCmt);
    notes.Open();
    const char* texts[] = {"Opened the tray and found a torn sheet", "Ordered a new roller"};
    for (int n = 1; n <= 2; ++n) {
        notes.Append();
        notes.FieldByName(fn_ID)->SetAsInteger(2);
        notes.FieldByName(fn_Comment_ID)->SetAsInteger(n);
        notes.FieldByName(fn_Comment_Date)->SetAsDateTime(46000.5 + n);
        notes.FieldByName(fn_Updated_By)->SetAsString(QStringLiteral("KIM"));
        notes.FieldByName(fn_Comments)->SetAsString(QLatin1String(texts[n - 1]));
        notes.Post();
    }

    TZorvTimeRecorder recorder(nullptr, QString(), database, tnLogTime);
    TZorvTimeRecord record(nullptr, &recorder);
    record.ID = 2;
    record.Person = QStringLiteral("LEE");
    record.Start = 46001.375;
    record.SetDuration(1.5 / 24);
    record.Description = QStringLiteral("Cleaned the feeder");
    const int timeId = recorder.AddRecord(&record);
    ASSERT_GT(timeId, 0);

    TTable changes;
    changes.SetDatabaseName(database);
    changes.SetTableName(tnLogChg);
    TZorvChangeHistory writer;
    writer.SetChangeTable(&changes);
    for (log.First(); log.FieldByName(fn_ID)->AsInteger() != 2; log.Next())
        ;
    QStringList orig;
    for (int i = 0; i < log.FieldCount(); ++i)
        orig << log.Fields(i)->FieldName() + QLatin1Char('=') + TZorvChangeHistory::GetFieldValueText(log.Fields(i));
    log.Edit();
    log.FieldByName(fn_STATUS)->SetAsString(QStringLiteral("Waiting for parts"));
    log.FieldByName(fnDescription_)->SetAsString(QStringLiteral("Paper jams in tray 2 since Monday; the roller is worn."));
    // The stamps of a save.
    log.FieldByName(fn_UPDATED)->SetAsDateTime(46001.6);
    log.FieldByName(fn_UPDATED_BY)->SetAsString(QStringLiteral("KIM"));
    log.Post();
    writer.LoginId = QStringLiteral("KIM");
    writer.WriteChangedRecord(2, &orig, false, QString(), QString(), QStringLiteral("Log"), &log);
    ASSERT_TRUE(writer.Posted());

    TFilterTable* times = recorder.TimeTable();
    if (!times->Active())
        times->Open();
    bool found = false;
    for (times->First(); !times->Eof(); times->Next())
        if (times->FieldByName(fnTime_ID_)->AsInteger() == timeId) {
            found = true;
            break;
        }
    ASSERT_TRUE(found);
    writer.LoginId = QStringLiteral("LEE");
    writer.WriteChangedRecord(2, nullptr, false, QString(), QString(), QStringLiteral("LogTime"), times);
    ASSERT_TRUE(writer.Posted());
}

} // namespace

namespace {
// Whether a window of the desktop stands in the middle of its screen (its centre within a
// title bar's height of the screen's), not in a corner.
void ExpectCentred(vesktest::Desktop& desktop, const QString& window, const char* name)
{
    QProcess xdotool;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", desktop.Display());
    xdotool.setProcessEnvironment(env);
    xdotool.start("xdotool", {"getdisplaygeometry"});
    ASSERT_TRUE(xdotool.waitForFinished(20000));
    const QStringList size = QString::fromLatin1(xdotool.readAllStandardOutput()).simplified().split(' ');
    ASSERT_EQ(size.size(), 2);
    const QPoint screenCentre(size[0].toInt() / 2, size[1].toInt() / 2);
    const QRect at = desktop.WindowGeometry(window);
    ASSERT_FALSE(at.isEmpty()) << name;
    EXPECT_LE(std::abs(at.center().x() - screenCentre.x()), 40) << name << " stands at " << at.x() << "," << at.y();
    EXPECT_LE(std::abs(at.center().y() - screenCentre.y()), 40) << name << " stands at " << at.x() << "," << at.y();
}
} // namespace

TEST(DetailEndToEnd, RequestDetailTemplatesAndHistoryOnADesktop)
{
    const QString server = vesktest::newTempDir("e2e") + "/server";
    MakeServer(server);
    if (HasFatalFailure())
        return;
    const QString scale = Scale();
    vesktest::Desktop desktop;
    QProcess* vesk = nullptr;
    QString main;
    // A first run shows the welcome screen over the main window: closed on the way in.
    ASSERT_NO_FATAL_FAILURE(StartAsAdmin(desktop, server, vesk, main));

    // The second row of the list is request 2; Ctrl+D shows it.
    ASSERT_TRUE(desktop.Keys(main, {"Down"}));
    desktop.Grab("desktop-detail-list-" + scale + ".png");
    const QString detail = desktop.KeyForWindow(main, {"ctrl+d"}, "^2  Printer 2 jams .* - Detail$");
    ASSERT_FALSE(detail.isEmpty()) << desktop.Error().toStdString() << vesk->readAllStandardError().toStdString();
    // The page is built by a timer after the window shows; a moment for it to paint.
    QTest::qWait(1500);
    desktop.Grab("desktop-detail-htm-" + scale + ".png");
    // Opened in the middle of the screen, not in its corner.
    ExpectCentred(desktop, detail, "the detail view");

    // Alt+U goes to the template list; typing the name picks Default.rtf.
    ASSERT_TRUE(desktop.Keys(detail, {"alt+u"}));
    ASSERT_TRUE(desktop.XDoTool({"type", "--delay", "30", "Default.r"}));
    QTest::qWait(1500);
    desktop.Grab("desktop-detail-rtf-" + scale + ".png");
    ASSERT_TRUE(desktop.KeyToClose(detail, {"alt+F4"})) << desktop.Error().toStdString();

    // Tools > Change History for the same request.
    const QString history = desktop.MenuForWindow(main, "alt+t", "h", "^Change History - 2 ");
    ASSERT_FALSE(history.isEmpty()) << desktop.Error().toStdString() << vesk->readAllStandardError().toStdString();
    QTest::qWait(1500);
    desktop.Grab("desktop-detail-history-" + scale + ".png");
    ExpectCentred(desktop, history, "the change history");
    ASSERT_TRUE(desktop.KeyToClose(history, {"alt+F4"})) << desktop.Error().toStdString();

    // File > Exit; the backup reminder that follows is cancelled.
    ASSERT_NO_FATAL_FAILURE(ExitVesk(desktop, *vesk, main, "desktop-detail-stuck.png"));
}

TEST(DetailEndToEnd, SameRoadInProcessPrintedToPdf)
{
    TDialogSeam::Reset();
    const QString server = vesktest::newTempDir("inproc") + "/server";
    MakeServer(server);
    if (HasFatalFailure())
        return;
    TRegIniFile().EraseSection(TTimForm::LayoutSection);
    TemplateInfo = TemplateInfoType();
    vesktest::InProcessVesk road;
    ASSERT_NO_FATAL_FAILURE(road.Start(server, QSize(900, 600)));
    TTimForm* window = road.Window.get();
    const QString scale = Scale();

    // The second row is request 2 (the desktop road relies on it).
    window->Grid->SetCurrentRow(1);
    ASSERT_EQ(window->CurrentRowID(), QStringLiteral("2"));
    window->UpdateCommands();
    QAction* viewDetail = window->findChild<QAction*>(QStringLiteral("ViewDetail1"));
    ASSERT_TRUE(viewDetail && viewDetail->isEnabled());
    viewDetail->trigger();
    TPrintViewForm* form = nullptr;
    for (int i = 0; i < 250 && !(form && form->Built); ++i) {
        QTest::qWait(20);
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* f = qobject_cast<TPrintViewForm*>(w))
                form = f;
    }
    ASSERT_TRUE(form && form->Built);
    EXPECT_EQ(form->windowTitle(), QStringLiteral("2  Printer 2 jams <tray> & feeder - Detail"));
    EXPECT_EQ(form->TemplateList->currentText(), QStringLiteral("Default.htm"));
    ASSERT_TRUE(form->HTMLViewer->isVisible());
    QString text = form->HTMLViewer->toPlainText();
    for (const char* t : {"Printer 2 jams <tray> & feeder", "Waiting for parts", "the roller is worn",
                          "Notes: 2", "Opened the tray and found a torn sheet", "Ordered a new roller",
                          "Time records: 1", "LEE", "Cleaned the feeder"})
        EXPECT_TRUE(text.contains(QLatin1String(t))) << t << "\n" << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("Printer 1 jams")));
    vesktest::KeepPicture(form->grab().toImage(), "inprocess-detail-htm-" + scale + ".png");

    // Default.rtf from the template list: the same request through the rich-text box.
    const int rtf = form->TemplateList->findText(QStringLiteral("Default.rtf"));
    ASSERT_GE(rtf, 0);
    form->TemplateList->setCurrentIndex(rtf);
    emit form->TemplateList->activated(rtf);
    QApplication::processEvents();
    ASSERT_TRUE(form->RichEdit1->isVisible());
    text = form->RichEdit1->toPlainText();
    for (const char* t : {"Printer 2 jams <tray> & feeder", "Waiting for parts", "Ordered a new roller", "LEE"})
        EXPECT_TRUE(text.contains(QLatin1String(t))) << t << "\n" << text.toStdString();
    vesktest::KeepPicture(form->grab().toImage(), "inprocess-detail-rtf-" + scale + ".png");
    form->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    // Tools > Change History.
    window->UpdateCommands();
    QAction* changes = window->findChild<QAction*>(QStringLiteral("ChangeHistory1"));
    ASSERT_TRUE(changes);
    EXPECT_TRUE(changes->isEnabled());
    changes->trigger();
    TChangeInfoForm* history = ChangeInfoForm();
    ASSERT_TRUE(history);
    EXPECT_EQ(history->windowTitle(), QStringLiteral("Change History - 2 Printer 2 jams <tray> & feeder"));
    QTest::qWait(300);
    text = history->HTMLViewer1->toPlainText();
    for (const char* t : {"Change History: 2 Printer 2 jams <tray> & feeder", "edit by KIM", "edit by LEE",
                          "Waiting for parts", "Time Record", "the roller is worn"})
        EXPECT_TRUE(text.contains(QLatin1String(t))) << t << "\n" << text.toStdString();
    history->resize(640, 520);
    vesktest::KeepPicture(history->grab().toImage(), "inprocess-detail-history-" + scale + ".png");
    history->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    // File > Print Work Request: the print dialog answered OK, the page into a PDF file.
    const QString pdf = QDir(server).filePath(QStringLiteral("request2.pdf"));
    QString dialogTitle;
    TDialogSeam::QueueDialogHandler([&](QDialog& dialog) {
        // Each dialog starts a fresh printer: the file is chosen in it.
        ProgramPrinter()->setOutputFormat(QPrinter::PdfFormat);
        ProgramPrinter()->setOutputFileName(pdf);
        dialogTitle = dialog.windowTitle();
        return int(QDialog::Accepted);
    });
    QAction* print = window->findChild<QAction*>(QStringLiteral("PrintWorkRequest1"));
    ASSERT_TRUE(print && print->isEnabled());
    print->trigger();
    EXPECT_EQ(dialogTitle, QStringLiteral("Print - 2  Printer 2 jams <tray> & feeder - Detail"));
    ASSERT_TRUE(QFileInfo(pdf).size() > 0);
    const QString printed = RunTool(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    for (const char* t : {"Printer 2 jams <tray> & feeder", "Waiting for parts", "Ordered a new roller", "LEE"})
        EXPECT_TRUE(printed.contains(QLatin1String(t))) << t << "\n" << printed.toStdString();
    RunTool(QStringLiteral("pdftoppm"), {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("60"),
                                          QStringLiteral("-f"), QStringLiteral("1"), QStringLiteral("-l"),
                                          QStringLiteral("1"), pdf, QDir(server).filePath(QStringLiteral("page"))});
    QImage page(QDir(server).filePath(QStringLiteral("page-1.png")));
    ASSERT_FALSE(page.isNull());
    vesktest::KeepPicture(page, "inprocess-detail-printed-" + scale + ".png");

    if (IntroForm())
        IntroForm()->close();
    road.Stop();
    ProgramPrinter()->setOutputFileName(QString());
    TDialogSeam::Reset();
}
