// The Read Me window over a real read-me page: when the start-up shows it (the system
// INI's number against the user's registry value), what closing stores, a page that
// cannot be loaded, and printing it.
#include "app/main/readmeform.h"

#include "controls/dialogs/zorvprintoptions.h"
#include "data/inimemo.h"
#include "data/shell/appglobals.h"
#include "data/shell/shellservices.h"
#include "platform/core/registry.h"
#include "platform/ui/dialogseam.h"

#include "pictures.h"
#include "testenv.h"
#include "valuescope.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPrinter>
#include <QPushButton>
#include <QTest>
#include <QTextBrowser>
#include <gtest/gtest.h>

namespace {

class ReadMeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TDialogSeam::Reset();
        server = vesktest::newTempDir(QStringLiteral("server"));
        StartupValues.ServerDir = server;
        StartupValues.SystemIniFile = QDir(server).filePath(QStringLiteral("VeskSys.ini"));
        QFile page(QDir(server).filePath(QStringLiteral("ReadMe.HTM")));
        ASSERT_TRUE(page.open(QIODevice::WriteOnly));
        page.write("<html><body><h1>What is new</h1><p>Requests can now be <b>flagged</b>.</p>"
                   "<ul><li>Faster lists</li><li>Tabs per person</li></ul></body></html>");
    }
    void TearDown() override { TDialogSeam::Reset(); }

    void SetNumbers(int shared, int seen)
    {
        QFile ini(StartupValues.SystemIniFile);
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ini.write(QStringLiteral("[Settings]\r\nReadMe=%1\r\n").arg(shared).toUtf8());
        registry.WriteInteger(QStringLiteral("Settings"), QStringLiteral("ReadMe"), seen);
    }
    int Seen() { return registry.ReadInteger(QStringLiteral("Settings"), QStringLiteral("ReadMe"), -99); }

    // Shows the window with a handler that may click the box; returns whether it was shown
    // and the box's first state.
    std::pair<bool, bool> Show(bool atStartup, bool clickBox)
    {
        bool shown = false, checked = false;
        TDialogSeam::QueueDialogHandler([&](QDialog& dialog) {
            auto& form = static_cast<TReadmeForm&>(dialog);
            shown = true;
            checked = form.ShowAgainBox->isChecked();
            if (clickBox)
                form.ShowAgainBox->click();
            form.CloseButton->click();
            return form.result();
        });
        ShowReadMe(atStartup);
        if (!shown)
            TDialogSeam::Reset();
        return {shown, checked};
    }

    vesktest::ValueScope<TStartupValues> values{StartupValues};
    vesktest::ValueScope<TIniMemo*> ini{SystemIniMemo, nullptr};
    vesktest::ValueScope<TRegIniFile*> reg{RegistrySettings, nullptr};
    TRegIniFile registry;
    QString server;
};

} // namespace

TEST_F(ReadMeTest, StartupShowingAndWhatClosingStores)
{
    struct Case
    {
        int shared, seen;
        bool atStartup, clickBox;
        bool shown, checked;
        int stored; // the registry value afterwards
    };
    const Case cases[] = {
        // A new edition: shown ticked; unticking stores the shared number.
        {3, 2, true, true, true, true, 3},
        // Shown ticked and left ticked: shown again next time.
        {3, 2, true, false, true, true, 0},
        {3, 0, true, false, true, true, 0},
        // Seen already: not at start-up.
        {3, 3, true, false, false, false, 3},
        {0, 0, true, false, false, false, 0},
        // From the menu always; the value changes only when the box was clicked.
        {3, 3, false, false, true, false, 3},
        {3, 3, false, true, true, false, 0},
        {4, 2, false, false, true, true, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.shared << "/" << c.seen << (c.atStartup ? " start-up" : " menu")
                                        << (c.clickBox ? " click" : ""));
        SetNumbers(c.shared, c.seen);
        const auto [shown, checked] = Show(c.atStartup, c.clickBox);
        EXPECT_EQ(shown, c.shown);
        EXPECT_EQ(checked, c.checked);
        EXPECT_EQ(Seen(), c.stored);
    }
    // Unticked at start-up, it does not come back until the shared number grows.
    SetNumbers(3, 2);
    Show(true, true);
    EXPECT_FALSE(Show(true, false).first);
    SetNumbers(4, Seen());
    EXPECT_TRUE(Show(true, false).first);
}

TEST_F(ReadMeTest, PageMissingPrintingAndPictures)
{
    const QString scale = qEnvironmentVariableIsSet("QT_SCALE_FACTOR") ? QStringLiteral("150") : QStringLiteral("100");
    TReadmeForm form(3, 2, true);
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Zorvane Vesk 98 Read Me"));
    EXPECT_EQ(form.size(), QSize(600, 400));
    ASSERT_TRUE(form.LoadPage(ReadMeFileName()));
    EXPECT_TRUE(form.Viewer->toPlainText().contains(QStringLiteral("Requests can now be flagged.")));
    form.show();
    QApplication::processEvents();
    vesktest::KeepPicture(form.grab().toImage(), QStringLiteral("readme-shown-%1.png").arg(scale));
    // The buttons keep to the top-right corner.
    form.resize(800, 500);
    QApplication::processEvents();
    EXPECT_LE(form.width() - form.CloseButton->geometry().right(), 20);
    EXPECT_LE(form.CloseButton->geometry().top(), 20);

    // Printing goes through the print dialog; here into a PDF file.
    const QString pdf = QDir(server).filePath(QStringLiteral("readme.pdf"));
    QString title;
    TDialogSeam::QueueDialogHandler([&](QDialog& dialog) {
        // Each dialog starts a fresh printer: the file is chosen in it.
        ProgramPrinter()->setOutputFormat(QPrinter::PdfFormat);
        ProgramPrinter()->setOutputFileName(pdf);
        title = dialog.windowTitle();
        return int(QDialog::Accepted);
    });
    form.PrintButton->click();
    EXPECT_EQ(title, QStringLiteral("Print - Zorvane Vesk 98 Read Me"));
    EXPECT_GT(QFileInfo(pdf).size(), 500);
    // Cancel prints nothing.
    QFile::remove(pdf);
    TDialogSeam::QueueDialogHandler([](QDialog&) { return int(QDialog::Rejected); });
    form.PrintButton->click();
    EXPECT_FALSE(QFile::exists(pdf));
    form.close();

    // A page that cannot be read.
    QFile::remove(ReadMeFileName());
    TDialogSeam::Reset();
    TDialogSeam::QueueMessageAnswer(mrOk);
    TReadmeForm missing(1, 0, true);
    EXPECT_FALSE(missing.LoadPage(ReadMeFileName()));
    const QList<TShownMessage> shown = TDialogSeam::ShownMessages();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0].Caption, QStringLiteral("Cannot load readme"));
    EXPECT_EQ(shown[0].Icon, miStop);
    EXPECT_FALSE(shown[0].Text.isEmpty());
}
