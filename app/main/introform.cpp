/*
 * Shows the welcome window, of which ShowIntroForm keeps one at a time through a guarded pointer.
 * ShowOver places the window and keeps it on top; each command button first gives up that place
 * through DropStayOnTop, so that what it opens is not covered. The work request and people
 * commands go through ProgramWindows, which may be null. The check box writes its registry value
 * at once, and ShowIntroAtStartup reads the same value back.
 */
#include "app/main/introform.h"

#include "controls/data/zorvcontrols.h"
#include "controls/shell/runtimemenus.h"
#include "controls/window/formlayout.h"
#include "controls/shell/programwindows.h"
#include "data/shell/appglobals.h"
#include "data/shell/shellservices.h"
#include "platform/core/registry.h"
#include "platform/ui/application.h"

#include <QCheckBox>
#include <QDesktopServices>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QUrl>
#include <QVBoxLayout>

namespace {
// The window deletes itself when closed, and this pointer then turns null by itself. ShowIntroForm
// relies on that to know when a new window is needed.
QPointer<TIntroForm> g_introForm;

const QString kSettings = QStringLiteral("Settings");
const QString kShowIntro = QStringLiteral("ShowIntro");

TRegIniFile& Registry()
{
    static TRegIniFile fallback;
    return RegistrySettings ? *RegistrySettings : fallback;
}

const char* const kWelcomeText =
    "Welcome to Zorvane Vesk 98.\n"
    "\n"
    "Vesk keeps the work requests of your team in one place: who asked for what, who "
    "works on it, how far it has come and when it is due.\n"
    "\n"
    "To get started, enter a new work request, or register the people who will use Vesk "
    "so that requests can be assigned to them. The list in the main window shows the "
    "requests of the tab you choose; double-click one to open it.";
} // namespace

TIntroForm::TIntroForm(QWidget* Parent)
    : QWidget(Parent, Qt::Window | Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint)
{
    setObjectName(QStringLiteral("IntroForm"));
    setWindowTitle(QStringLiteral("Zorvane Vesk Welcome!"));
    setAttribute(Qt::WA_DeleteOnClose);

    WelcomeMemo = new TZorvMemo(this);
    WelcomeMemo->setPlainText(QString::fromUtf8(kWelcomeText));
    WelcomeMemo->setObjectName(QStringLiteral("WelcomeMemo"));
    WelcomeMemo->setReadOnly(true);
    WelcomeMemo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    WelcomeMemo->setMinimumSize(380, 230);

    WorkRequestBtn = new QPushButton(QStringLiteral("New Work Request"), this);
    WorkRequestBtn->setObjectName(QStringLiteral("WorkRequestBtn"));
    WorkRequestBtn->setProperty("HelpContext", 86);
    peopleBtn = new QPushButton(QStringLiteral("Register People"), this);
    peopleBtn->setObjectName(QStringLiteral("peopleBtn"));
    peopleBtn->setProperty("HelpContext", 282);
    HelpBtn = new QPushButton(QStringLiteral("View Help"), this);
    HelpBtn->setObjectName(QStringLiteral("HelpBtn"));
    CloseBtn = new QPushButton(QStringLiteral("Close"), this);
    CloseBtn->setObjectName(QStringLiteral("CloseBtn"));
    CloseBtn->setDefault(true);
    ShowIntroCheck = new QCheckBox(QStringLiteral("Show this window at startup"), this);
    ShowIntroCheck->setObjectName(QStringLiteral("ShowIntroCheck"));
    // Setting the state in code does not emit clicked, the signal connected below, so opening the
    // window writes nothing to the registry.
    ShowIntroCheck->setChecked(ShowIntroAtStartup());

    auto* buttons = new QVBoxLayout;
    for (QPushButton* button : {WorkRequestBtn, peopleBtn, HelpBtn})
        buttons->addWidget(button);
    buttons->addStretch(1);
    buttons->addWidget(CloseBtn);
    auto* top = new QHBoxLayout;
    top->addWidget(WelcomeMemo, 1);
    top->addLayout(buttons);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top, 1);
    layout->addWidget(ShowIntroCheck);

    // Commands whose windows are not there stay visible but disabled.
    WorkRequestBtn->setEnabled(bool(ProgramWindows()));
    peopleBtn->setEnabled(bool(ProgramWindows()));
    HelpBtn->setEnabled(HasHelpFile());

    connect(WorkRequestBtn, &QPushButton::clicked, this, [this] {
        DropStayOnTop();
        // Asked again at the click, since the button's enabled state was settled when the window
        // was made. The id "-1" asks for a new request.
        if (IProgramWindows* windows = ProgramWindows())
            windows->ShowWorkRequest(QStringLiteral("-1"));
    });
    connect(peopleBtn, &QPushButton::clicked, this, [this] {
        DropStayOnTop();
        if (IProgramWindows* windows = ProgramWindows())
            windows->ShowLookupEditor(QStringLiteral("People"), nullptr, QString());
    });
    connect(HelpBtn, &QPushButton::clicked, this, [this] {
        DropStayOnTop();
        OpenHelpContents();
    });
    connect(CloseBtn, &QPushButton::clicked, this, &QWidget::close);
    connect(ShowIntroCheck, &QCheckBox::clicked, this,
            [](bool checked) { Registry().WriteBool(kSettings, kShowIntro, checked); });
}

void TIntroForm::DropStayOnTop()
{
    // Without the flag there is nothing to do, and a second click does not show the window anew.
    if (!(windowFlags() & Qt::WindowStaysOnTopHint))
        return;
    setWindowFlag(Qt::WindowStaysOnTopHint, false);
    // Changing a window flag hides a visible window in Qt, so it has to be shown again.
    show();
}

void TIntroForm::ShowOver(QWidget* Over)
{
    // A window that is already open keeps the place the user gave it; only the flag, show and
    // raise below apply to it.
    if (!isVisible()) {
        adjustSize();
        QPoint at(0, 0);
        if (Over) {
            const QRect over = Over->frameGeometry();
            // Centres on the frame: over a 900 by 620 window at (100, 50), a 500 by 300 form goes
            // to (300, 210). The offset turns negative when the form is the larger one.
            at = over.topLeft() + QPoint((over.width() - width()) / 2, (over.height() - height()) / 2);
        }
        const QScreen* screen = Over && Over->screen() ? Over->screen() : QGuiApplication::primaryScreen();
        const QPoint origin = screen ? screen->availableGeometry().topLeft() : QPoint(0, 0);
        // Keeps the title bar reachable when centring would put it left of or above the usable
        // area. Without Over the point is (0, 0), so the form lands at the primary screen's usable
        // corner.
        move(std::max(at.x(), origin.x()), std::max(at.y(), origin.y()));
        FitWindowToScreen(this);
    }
    setWindowFlag(Qt::WindowStaysOnTopHint, true);
    show();
    raise();
}

bool ShowIntroAtStartup()
{
    return Registry().ReadBool(kSettings, kShowIntro, true);
}

void ShowIntroForm(QWidget* Over)
{
    // Made without a parent, so the window does not go away with Over; Over serves for placing it
    // only.
    if (!g_introForm)
        g_introForm = new TIntroForm();
    g_introForm->ShowOver(Over);
}

TIntroForm* IntroForm()
{
    return g_introForm;
}
