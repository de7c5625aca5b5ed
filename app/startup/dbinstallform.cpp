/*
 * Shows one dialog class in two roles: as a prompt to install the program's client, with Automatic
 * and Manual buttons, and as a notice that the database client is needed, reduced to one button.
 * Either set-up button stores its mode in ClientSetupMode and calls RunClientSetup, which only
 * shows a message. Both Show functions discard the dialog's result, so their callers learn nothing
 * from it.
 */
#include "app/startup/dbinstallform.h"

#include "app/startup/programhost.h"
#include "app/startup/splashform.h"
#include "data/messagebox.h"
#include "data/schema/zorvtables.h"
#include "platform/ui/dialogseam.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

int ClientSetupMode = 0;

TDBInstallForm::TDBInstallForm(QWidget* Parent) : QDialog(Parent)
{
    setObjectName(QStringLiteral("DBInstallForm"));
    setWindowTitle(QStringLiteral("Install Client"));
    resize(500, 240);
    TitleLabel = new QLabel(QStringLiteral("Install Vesk Client"), this);
    QFont big = TitleLabel->font();
    big.setPointSizeF(big.pointSizeF() * 1.4);
    big.setBold(true);
    TitleLabel->setFont(big);
    MessageLabel = new QLabel(this);
    MessageLabel->setWordWrap(true);
    MessageLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    AutomaticButton = new QPushButton(QStringLiteral("Automatic"), this);
    ManualButton = new QPushButton(QStringLiteral("Manual"), this);
    CancelButton = new QPushButton(QStringLiteral("Cancel"), this);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(AutomaticButton);
    buttons->addWidget(ManualButton);
    buttons->addWidget(CancelButton);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(TitleLabel);
    layout->addWidget(MessageLabel, 1);
    layout->addLayout(buttons);
    // The mode is stored before RunClientSetup runs, and the dialog stays open behind the message
    // box until done() closes it.
    auto setup = [this](int mode) {
        ClientSetupMode = mode;
        RunClientSetup();
        done(QDialog::Accepted);
    };
    connect(AutomaticButton, &QPushButton::clicked, this, [setup] { setup(2); });
    connect(ManualButton, &QPushButton::clicked, this, [setup] { setup(3); });
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
}

void ShowClientInstallPrompt()
{
    TDBInstallForm form(ProgramHost ? ProgramHost->Splash() : nullptr);
    form.setWindowFlag(Qt::Window);
    // QLabel breaks plain text at line feeds, so the carriage returns of the text are turned into
    // them.
    form.MessageLabel->setText(QStringLiteral(
        "The Zorvane Vesk client software must be installed.\r\rSelect 'Automatic' to perform the default "
        "installation.\rSelect 'Manual' to perform a custom installation.\r\r").replace(QLatin1Char('\r'), QLatin1Char('\n')));
    TDialogSeam::ExecModal(form);
}

void ShowSQLClientRequired()
{
    TDBInstallForm form(ProgramHost ? ProgramHost->Splash() : nullptr);
    form.setWindowFlag(Qt::Window);
    // Whatever IsOracle() does not claim is called Microsoft SQL.
    const QString driver = IsOracle() ? QStringLiteral("Oracle") : QStringLiteral("Microsoft SQL");
    form.TitleLabel->setText(QStringLiteral("%1 Client Software Required").arg(driver));
    // One arg() call fills both %1 places of the text.
    form.MessageLabel->setText(
        QStringLiteral("The %1 client software must be installed before you can run Vesk.\r\rYou must install the SQL "
                       "client software provided by the vender that matches or is compatible with the version of your "
                       "%1 server.")
            .arg(driver)
            .replace(QLatin1Char('\r'), QLatin1Char('\n')));
    // Only the cancel button stays, under the caption OK; it still rejects the dialog, so no mode
    // is stored and no set-up runs.
    form.AutomaticButton->hide();
    form.ManualButton->hide();
    form.CancelButton->setText(QStringLiteral("OK"));
    TDialogSeam::ExecModal(form);
}

void RunClientSetup()
{
    MessageBoxDlg(QStringLiteral("Vesk Client Setup"),
                  QStringLiteral("Install or update Vesk through your system's package manager, then start it again."),
                  mtInformation, mbOK);
}
