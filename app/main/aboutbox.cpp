/*
 * Builds a small modal box from the texts of the start-up window and closes it when the user turns
 * to another window. ShowAboutBox runs it and then reads the MoreInfo flag, which the button sets
 * before accepting, to decide whether System Information follows. The texts are copied at
 * construction, so each showing makes a new box.
 */
#include "app/main/aboutbox.h"

#include "app/startup/aboutinfoform.h"
#include "app/startup/programhost.h"
#include "app/startup/splashform.h"
#include "platform/ui/application.h"
#include "platform/ui/dialogseam.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// The start-up window's text of a label, or the fallback before it exists.
QString HostText(QLabel* label, const QString& fallback)
{
    return label ? label->text() : fallback;
}
} // namespace

TAboutBox::TAboutBox(QWidget* Parent) : QDialog(Parent)
{
    setObjectName(QStringLiteral("AboutBox"));
    setWindowTitle(QStringLiteral("About"));

    DbInfoForm = new QFrame(this);
    DbInfoForm->setObjectName(QStringLiteral("DbInfoForm"));
    // The member is declared as a plain QWidget, so the frame call needs the cast.
    static_cast<QFrame*>(DbInfoForm)->setFrameShape(QFrame::StyledPanel);
    // The #DbInfoForm selector limits the border and background to the panel; a bare rule would
    // also apply to the labels inside it.
    DbInfoForm->setStyleSheet(QStringLiteral("#DbInfoForm { background: #f4f6fa; border: 1px solid #1f4e8c; }"));
    // The texts the start-up window shows.
    TSplashForm* splash = ProgramHost ? ProgramHost->Splash() : nullptr;
    // Without a program host or a start-up window, splash is null and each label takes its
    // fallback.
    ProductName = new QLabel(HostText(splash ? splash->ProductName : nullptr, QStringLiteral("Zorvane Vesk 98")), DbInfoForm);
    QFont big = ProductName->font();
    // Doubles the default size, so 9 points become 18.
    big.setPointSizeF(big.pointSizeF() * 2);
    big.setBold(true);
    ProductName->setFont(big);
    Description = new QLabel(
        HostText(splash ? splash->Desc1 : nullptr, QStringLiteral("The Vesk Management System for Windows")), DbInfoForm);
    Version = new QLabel(HostText(splash ? splash->VerLabel : nullptr, QString()), DbInfoForm);
    Maker = new QLabel(HostText(splash ? splash->CopyLabel : nullptr, QStringLiteral("Zorvane")), DbInfoForm);
    auto* info = new QVBoxLayout(DbInfoForm);
    info->setContentsMargins(24, 20, 24, 16);
    for (QLabel* label : {ProductName, Description, Version, Maker})
        info->addWidget(label);

    CloseButton = new QPushButton(QStringLiteral("Close"), this);
    CloseButton->setDefault(true);
    MoreInfoButton = new QPushButton(QStringLiteral("More Info..."), this);
    ContactButton = new QPushButton(QStringLiteral("Contact Us..."), this);
    ContactButton->setProperty("HelpContext", 659);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(ContactButton);
    buttons->addStretch(1);
    buttons->addWidget(MoreInfoButton);
    buttons->addWidget(CloseButton);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(DbInfoForm);
    layout->addLayout(buttons);
    // Fixes the dialog at the size its contents need, so the user cannot resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(CloseButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(MoreInfoButton, &QPushButton::clicked, this, [this] {
        // Close accepts as well, so the dialog result cannot tell the two buttons apart; the flag
        // does.
        MoreInfo = true;
        accept();
    });
    connect(ContactButton, &QPushButton::clicked, this, [] { ShowHelpContext(659); });
}

void TAboutBox::changeEvent(QEvent* Event)
{
    QDialog::changeEvent(Event);
    // The event also comes on gaining activation, which isActiveWindow filters out. The isVisible
    // test skips a box already hidden by accept, so its result is not turned into a rejection.
    if (Event->type() == QEvent::ActivationChange && isVisible() && !isActiveWindow())
        reject();
}

void ShowAboutBox()
{
    TAboutBox box;
    TDialogSeam::ExecModal(box);
    // Tested after the modal run has ended, so the box is already closed when System Information
    // opens.
    if (box.MoreInfo)
        ShowSystemInformation();
}
