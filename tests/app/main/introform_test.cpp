// The welcome screen and the About box on the real start-up host: one welcome screen at a
// time, placed over its window and kept inside the screen, its buttons by what the program
// has, the start-up choice in the registry; the About box with the host's texts, leading to
// System Information.
#include "app/program/programhooks.h"
#include "app/main/aboutbox.h"
#include "app/main/introform.h"
#include "controls/window/formlayout.h"
#include "controls/data/zorvcontrols.h"

#include "app/startup/aboutinfoform.h"
#include "app/startup/programhost.h"
#include "app/startup/splashform.h"
#include "data/shell/appglobals.h"
#include "data/shell/permission.h"
#include "data/shell/shellservices.h"
#include "platform/core/registry.h"
#include "platform/ui/dialogseam.h"

#include "pictures.h"
#include "testenv.h"
#include "testwindows.h"
#include "valuescope.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QGuiApplication>
#include <QScreen>
#include <gtest/gtest.h>
#include <memory>

namespace {

QString Scale()
{
    return qEnvironmentVariableIsSet("QT_SCALE_FACTOR") ? QStringLiteral("150") : QStringLiteral("100");
}

void CloseIntro()
{
    if (TIntroForm* form = IntroForm())
        form->close();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace

TEST(IntroForm, OneWindowOverItsOwnerWithItsStartupChoice)
{
    TRegIniFile registry;
    registry.WriteBool(QStringLiteral("Settings"), QStringLiteral("ShowIntro"), true);
    QStringList opened;
    vesktest::TestWindows windows;
    windows.OnShowWorkRequest = [&](const QString& id) { opened << id; };
    windows.OnShowLookupEditor = [&](const QString& table, QWidget*, const QString& value) { opened << table + value; };

    QWidget main;
    main.setGeometry(60, 50, 680, 480);
    main.show();
    ShowIntroForm(&main);
    QPointer<TIntroForm> form = IntroForm();
    ASSERT_TRUE(form);
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Zorvane Vesk Welcome!"));
    EXPECT_TRUE(form->isVisible());
    EXPECT_TRUE(form->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(form->WelcomeMemo->toPlainText().startsWith(QStringLiteral("Welcome to Zorvane Vesk 98.")));
    EXPECT_TRUE(form->WelcomeMemo->isReadOnly());
    // The program ships no help: the text promises none, and View Help is off.
    EXPECT_FALSE(form->WelcomeMemo->toPlainText().contains(QStringLiteral("help"), Qt::CaseInsensitive))
        << form->WelcomeMemo->toPlainText().toStdString();
    EXPECT_FALSE(form->HelpBtn->isEnabled());
    const QPoint centre = main.frameGeometry().center();
    EXPECT_LE(std::abs(form->frameGeometry().center().x() - centre.x()), 2);
    EXPECT_LE(std::abs(form->frameGeometry().center().y() - centre.y()), 2);
    vesktest::KeepPicture(form->grab().toImage(), QStringLiteral("welcome-shown-%1.png").arg(Scale()));

    // The same window again; the buttons follow what the program has.
    ShowIntroForm(&main);
    EXPECT_EQ(IntroForm(), form.data());
    EXPECT_TRUE(form->WorkRequestBtn->isEnabled());
    EXPECT_TRUE(form->peopleBtn->isEnabled());
    EXPECT_TRUE(form->ShowIntroCheck->isChecked());
    form->peopleBtn->click();
    form->WorkRequestBtn->click();
    EXPECT_EQ(opened, (QStringList{QStringLiteral("People"), QStringLiteral("-1")}));
    // The request window comes above it.
    EXPECT_FALSE(form->windowFlags() & Qt::WindowStaysOnTopHint);

    // Every click of the box is written at once.
    QTest::mouseClick(form->ShowIntroCheck, Qt::LeftButton, {}, QPoint(6, form->ShowIntroCheck->height() / 2));
    EXPECT_FALSE(registry.ReadBool(QStringLiteral("Settings"), QStringLiteral("ShowIntro"), true));
    EXPECT_FALSE(ShowIntroAtStartup());
    form->CloseBtn->click();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(form.isNull());

    // A window partly off the screen: the welcome screen stays inside its top-left corner;
    // over a window off the bottom right it stays inside the screen, title bar and all.
    main.setGeometry(-700, -500, 300, 200);
    ShowIntroForm(&main);
    ASSERT_TRUE(IntroForm());
    EXPECT_FALSE(IntroForm()->ShowIntroCheck->isChecked());
    EXPECT_GE(IntroForm()->x(), 0);
    EXPECT_GE(IntroForm()->y(), 0);
    CloseIntro();
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    main.setGeometry(screen.right() - 100, screen.bottom() - 80, 600, 500);
    ShowIntroForm(&main);
    ASSERT_TRUE(IntroForm());
    QApplication::processEvents();
    EXPECT_TRUE(screen.contains(QRect(IntroForm()->pos(), IntroForm()->size().grownBy(WindowFrameMargins(IntroForm())))));
    CloseIntro();
}

// Without the program's windows (the database utility) its two commands stay off.
TEST(IntroForm, WithoutTheProgramsWindowsNewRequestAndPeopleAreOff)
{
    vesktest::NoProgramWindows none;
    QWidget main;
    main.setGeometry(60, 50, 680, 480);
    main.show();
    ShowIntroForm(&main);
    ASSERT_TRUE(IntroForm());
    EXPECT_FALSE(IntroForm()->WorkRequestBtn->isEnabled());
    EXPECT_FALSE(IntroForm()->peopleBtn->isEnabled());
    EXPECT_TRUE(IntroForm()->CloseBtn->isEnabled());
    CloseIntro();
}

class AboutBoxTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TDialogSeam::Reset();
        server = vesktest::newTempDir(QStringLiteral("server"));
        TProgramHost::CreateEmbeddedServerDirectory(server);
        InstallProgramHooks();
        host = std::make_unique<TProgramHost>(QStringList{QStringLiteral("/P"), server, QStringLiteral("/Hidesplash")},
                                             server + QStringLiteral("/Vesk"));
        ProgramPermission->SelectGroup(QStringLiteral("System"));
    }
    void TearDown() override
    {
        host.reset();
        TDialogSeam::Reset();
    }
    QString server;
    std::unique_ptr<TProgramHost> host;
};

TEST_F(AboutBoxTest, HostTextsAndMoreInfo)
{
    QStringList shown;
    TDialogSeam::QueueDialogHandler([&](QDialog& dialog) {
        auto& box = static_cast<TAboutBox&>(dialog);
        shown << box.windowTitle();
        EXPECT_EQ(box.ProductName->text(), host->Splash()->ProductName->text());
        EXPECT_EQ(box.Description->text(), host->Splash()->Desc1->text());
        EXPECT_EQ(box.Version->text(), host->Splash()->VerLabel->text());
        EXPECT_TRUE(box.Version->text().startsWith(QStringLiteral("Version ")));
        box.show();
        QApplication::processEvents();
        vesktest::KeepPicture(box.grab().toImage(), QStringLiteral("about-shown-%1.png").arg(Scale()));
        EXPECT_GE(box.DbInfoForm->width(), box.ProductName->sizeHint().width());
        box.MoreInfoButton->click();
        return box.result();
    });
    TDialogSeam::QueueDialogHandler([&](QDialog& dialog) {
        shown << (qobject_cast<TAboutInfoForm*>(&dialog) ? QStringLiteral("System Information") : dialog.windowTitle());
        return int(QDialog::Accepted);
    });
    ShowAboutBox();
    EXPECT_EQ(shown, (QStringList{QStringLiteral("About"), QStringLiteral("System Information")}));

    // Close ends it there.
    shown.clear();
    TDialogSeam::QueueDialogHandler([&](QDialog& dialog) {
        shown << dialog.windowTitle();
        static_cast<TAboutBox&>(dialog).CloseButton->click();
        return dialog.result();
    });
    ShowAboutBox();
    EXPECT_EQ(shown, QStringList{QStringLiteral("About")});
    EXPECT_EQ(TDialogSeam::PendingDialogHandlers(), 0);
}
