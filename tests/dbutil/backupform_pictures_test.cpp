// The utility's window as a person sees it: each page, and the shutdown page green,
// yellow and red, grabbed at the scale of the run (QT_SCALE_FACTOR=1.5 gives the 150 %
// pictures); the texts fit their controls.
#include "dbutil/backupform.h"
#include "controls/buttons/zorvframe.h"
#include "platform/ui/dialogkeys.h"
#include "platform/ui/dialogseam.h"
#include "controls/buttons/dlgbuttonpanel.h"
#include "fixedlocale.h"
#include "pictures.h"
#include "utilityfixture.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <gtest/gtest.h>

using namespace utilitytest;

namespace {
// The variable being set at all gives 150, whatever its value, so a run for the 100 % pictures
// must leave it unset.
QString Scale()
{
    return qEnvironmentVariableIsSet("QT_SCALE_FACTOR") ? QStringLiteral("150") : QStringLiteral("100");
}

// Pending events are handled first, so that layout and painting are up to date when the window is
// grabbed. State and scale form the name, as in veskadm-backup-100.png, which keeps the pictures
// of two runs apart.
void Keep(QWidget& Window, const QString& State)
{
    QApplication::processEvents();
    vesktest::KeepPicture(Window.grab().toImage(), QStringLiteral("veskadm-") + State + QLatin1Char('-') + Scale() + QStringLiteral(".png"));
}

// A text fits when its control is at least as wide as the text needs.
void ExpectFits(QWidget* Control, const QString& Text)
{
    // The & marks the shortcut letter and is not drawn, so it is taken out of a copy before
    // measuring: "&Close" needs the width of "Close".
    const int needed = Control->fontMetrics().horizontalAdvance(QString(Text).remove(QLatin1Char('&')));
    EXPECT_GE(Control->width(), needed) << Control->objectName().toStdString() << ": " << Text.toStdString();
}
} // namespace

TEST(VeskAdmPictures, EveryPageAndTheThreeLights)
{
    TDialogSeam::Reset();
    vesktest::USFormatScope us;
    vesktest::FixedNowScope clock(EncodeDate(2024, 1, 10) + EncodeTime(9, 30, 0, 0));
    TUtilityJob job;
    // PageJobs belongs to the class and holds plain pointers to this local job, so both entries
    // are set back to null at the end, before the job goes away. One job serves both pages because
    // it is not run here.
    TBackupForm::PageJobs[0] = &job;
    TBackupForm::PageJobs[1] = &job;
    const QString server = NewServer();
    TBackupForm form({QStringLiteral("/P"), server}, vesktest::binDir() + QStringLiteral("/VeskAdm"));
    ASSERT_FALSE(form.Halted());
    form.show();
    const char* pages[4] = {"backup", "compact", "shutdown-green", "sql"};
    for (int row = 0; row < 4; ++row) {
        form.Choices->setCurrentRow(row);
        EXPECT_EQ(form.CurrentPage(), row);
        Keep(form, QString::fromLatin1(pages[row]));
        for (QPushButton* button : {form.ShowLogButton, form.DoitButton, form.CancelButton, form.HelpButton})
            ExpectFits(button, button->text());
        EXPECT_EQ(TDialogKeys::Of(&form)->DefaultButton(), form.DoitButton);
        EXPECT_EQ(TDialogKeys::Of(&form)->CancelButton(), form.CancelButton);
        EXPECT_TRUE(form.DlgButtonPanel->isVisible());
        EXPECT_LE(form.DlgButtonPanel->geometry().bottom(), form.height());
    }
    form.Choices->setCurrentRow(2);
    EXPECT_EQ(form.Light(), 1);
    for (QCheckBox* box : {form.ManualShutdown, form.ShutActiveCheckBox})
        ExpectFits(box, box->text());
    // The answer has to be queued before the click, because the box opens during it. Ticking takes
    // mrOk, and applying then takes mrYes.
    TDialogSeam::QueueMessageAnswer(mrOk);
    form.ManualShutdown->click();
    EXPECT_EQ(form.Light(), 2);
    Keep(form, QStringLiteral("shutdown-yellow"));
    TDialogSeam::QueueMessageAnswer(mrYes);
    form.DoitButton->click();
    EXPECT_EQ(form.Light(), 3);
    Keep(form, QStringLiteral("shutdown-red"));
    // The label holds the whole state text.
    EXPECT_GE(form.StateLabel->height(), form.StateLabel->heightForWidth(form.StateLabel->width()));
    // This edit is not applied; the picture shows the ticked schedule while the manual shutdown is
    // still in force.
    form.ShutActiveCheckBox->click();
    Keep(form, QStringLiteral("shutdown-schedule"));
    TBackupForm::PageJobs[0] = nullptr;
    TBackupForm::PageJobs[1] = nullptr;
    TDialogSeam::Reset();
}
