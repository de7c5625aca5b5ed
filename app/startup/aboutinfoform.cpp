/*
 * Builds and fills a window of four tabs that share one TInfoGrid and one button column. Changing
 * the tab runs PageChanged, which moves the grid, and on two pages the buttons, into the page's
 * layout, sets the button states and calls FillPage. FillPage re-reads the system INI, clears the
 * grid, runs the Fill method of the current page and fits the columns last, because the label
 * width is collected while rows are added. Refresh and ClearUsersClick call FillPage directly. The
 * host, permission and data objects are global pointers that are tested for null before use.
 */
#include "app/startup/aboutinfoform.h"
#include "controls/zorvlinklabel.h"

#include "app/startup/infogrid.h"
#include "app/startup/programhost.h"
#include "app/startup/splashform.h"
#include "services/workdata.h"
#include "controls/shell/programshell.h"
#include "controls/shell/runtimemenus.h"
#include "controls/shell/programwindows.h"
#include "data/inimemo.h"
#include "data/messagebox.h"
#include "data/schema/dbengine.h"
#include "data/schema/zorvtables.h"
#include "data/shell/appglobals.h"
#include "data/shell/fileversion.h"
#include "data/shell/logins.h"
#include "data/shell/permission.h"
#include "data/shell/shellservices.h"
#include "data/trace.h"
#include "platform/core/exception.h"
#include "platform/core/datetime.h"
#include "platform/core/formatting.h"
#include "platform/db/session.h"
#include "platform/ui/application.h"
#include "platform/ui/dialogseam.h"
#include "services/shutdownschedule.h"
#include "platform/ui/hostservices.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLocale>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

const QString AdminSection = QStringLiteral("Database Admin");

// The age is the difference of two date values cut to whole days: 2.75 days gives "Backup is 2
// day(s) old", and anything under one day gives 0. A When of 0 or less stands for a job that was
// never completed; FillMaintenance reads missing dates with the default 0.
QString MaintenanceAge(TDateTime When, const QString& Job)
{
    if (When <= 0)
        return QStringLiteral("No ") + Job + QStringLiteral(" has been completed");
    const int days = int(Now() - When);
    return Job + QStringLiteral(" is ") + QString::number(days) + QStringLiteral(" day(s) old");
}

// The contexts follow the order of the addTab calls in the constructor, so a page that is added or
// moved needs its number at the same index. Index 3, Maintenance, gives 418; -1, which QTabWidget
// reports when no page is current, gives 0.
int PageHelpContext(int Index)
{
    static const int contexts[] = {43, 42, 40, 418};
    return Index >= 0 && Index < 4 ? contexts[Index] : 0;
}

} // namespace

void ReadMemoryStatus(qint64& TotalKB, int& LoadPercent)
{
    TotalKB = 0;
    LoadPercent = 0;
    QFile meminfo(QStringLiteral("/proc/meminfo"));
    if (!meminfo.open(QIODevice::ReadOnly))
        return;
    // -1 marks a missing MemAvailable line, which leaves LoadPercent at 0; with a start value of 0
    // the load would come out as 100 percent.
    qint64 available = -1;
    for (const QByteArray& line : meminfo.readAll().split('\n')) {
        // simplified() folds the padding into single blanks, so the number is parts[1]: "MemTotal:
        // 16000000 kB" splits into three parts. Blank lines have fewer than two parts and are
        // skipped.
        const QList<QByteArray> parts = line.simplified().split(' ');
        if (parts.size() < 2)
            continue;
        if (parts[0] == "MemTotal:")
            TotalKB = parts[1].toLongLong();
        else if (parts[0] == "MemAvailable:")
            available = parts[1].toLongLong();
    }
    // Multiplying before dividing keeps the percentage in integers: 16000000 KB present and
    // 4000000 available give 1200000000 / 16000000 = 75. The test of TotalKB also prevents a
    // division by zero.
    if (TotalKB > 0 && available >= 0)
        LoadPercent = int((TotalKB - available) * 100 / TotalKB);
}

TAboutInfoForm::TAboutInfoForm(QWidget* Parent) : QDialog(Parent)
{
    setObjectName(QStringLiteral("AboutInfoForm"));
    setWindowTitle(QStringLiteral("System Information"));
    setMinimumSize(600, 440);
    resize(600, 440);

    PageControl = new QTabWidget(this);
    GeneralPage = new QWidget;
    DatabasePage = new QWidget;
    UsersPage = new QWidget;
    MaintenancePage = new QWidget;
    PageControl->addTab(GeneralPage, QStringLiteral(" General "));
    PageControl->addTab(DatabasePage, QStringLiteral(" Database "));
    PageControl->addTab(UsersPage, QStringLiteral(" Active Users"));
    PageControl->addTab(MaintenancePage, QStringLiteral(" Maintenance "));
    for (QWidget* page : {GeneralPage, DatabasePage, UsersPage, MaintenancePage}) {
        auto* layout = new QHBoxLayout(page);
        layout->setContentsMargins(2, 2, 2, 2);
    }
    InfoGrid = new TInfoGrid;
    InfoGrid->setObjectName(QStringLiteral("InfoGrid"));

    ButtonColumn = new QWidget;
    auto* column = new QVBoxLayout(ButtonColumn);
    column->setContentsMargins(0, 0, 0, 0);
    PeopleButton = new QPushButton(QStringLiteral("People"), ButtonColumn);
    PeopleButton->setToolTip(QStringLiteral("Set Up People|Set up user registrations"));
    UtilityButton = new QPushButton(QStringLiteral(" DB Utility"), ButtonColumn);
    UtilityButton->setToolTip(QStringLiteral("Opens the Database Utility"));
    ClearUsersButton = new QPushButton(QStringLiteral("Clear Users"), ButtonColumn);
    for (QPushButton* button : {PeopleButton, UtilityButton, ClearUsersButton})
        column->addWidget(button);
    column->addStretch(1);

    RefreshButton = new QPushButton(QStringLiteral("Refresh"), this);
    RefreshButton->setToolTip(QStringLiteral("Updates the display with the latest information"));
    ReadmeButton = new QPushButton(QStringLiteral(" Show Readme"), this);
    HelpButton = new QPushButton(QStringLiteral("Help"), this);
    OKButton = new QPushButton(QStringLiteral("OK"), this);
    OKButton->setDefault(true);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(RefreshButton);
    buttons->addWidget(ReadmeButton);
    buttons->addStretch(1);
    // The maker's web page, as the Help menu's web page item opens it.
    WebLink = new TZorvLinkLabel(this);
    WebLink->setObjectName(QStringLiteral("WebLink"));
    WebLink->SetLinkType(lthttps);
    WebLink->SetHyperLink(MakerWebAddress);
    buttons->addWidget(WebLink);
    buttons->addStretch(1);
    buttons->addWidget(OKButton);
    buttons->addWidget(HelpButton);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(PageControl, 1);
    layout->addLayout(buttons);

    ReadmeButton->setEnabled(ProgramShell() != nullptr);
    connect(ReadmeButton, &QPushButton::clicked, this, [] {
        if (IProgramShell* program = ProgramShell())
            program->ShowReadMe();
    });
    connect(RefreshButton, &QPushButton::clicked, this, &TAboutInfoForm::FillPage);
    connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(HelpButton, &QPushButton::clicked, this,
            [this] { ShowHelpContext(PageHelpContext(PageControl->currentIndex())); });
    connect(UtilityButton, &QPushButton::clicked, this, [] {
        if (IProgramHost* host = HostServices(); host && host->CanRunDatabaseUtility())
            host->RunDatabaseUtility(1, QString());
    });
    // accept() hides the window and ends its modal state before the editor opens, so the editor is
    // not blocked by it.
    connect(PeopleButton, &QPushButton::clicked, this, [this] {
        accept();
        if (IProgramWindows* windows = ProgramWindows())
            windows->ShowLookupEditor(QStringLiteral("People"), nullptr, QString());
    });
    connect(ClearUsersButton, &QPushButton::clicked, this, &TAboutInfoForm::ClearUsersClick);
    // Connected after the addTab calls, because the first of them already makes its page current,
    // and PageChanged needs the grid and the buttons to exist.
    connect(PageControl, &QTabWidget::currentChanged, this, &TAboutInfoForm::PageChanged);
    PageControl->setCurrentIndex(0);
    // Tab 0 is already current, so setCurrentIndex(0) emits no signal and the first page has to be
    // filled by this direct call.
    PageChanged();
}

// Adding a widget to a layout takes it out of its former layout and reparents it, so a single grid
// serves all four pages. Reparenting hides a widget, hence the show() calls after the move. The
// grid is added before the button column to keep it on the left.
void TAboutInfoForm::PageChanged()
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QWidget* page = PageControl->currentWidget();
    InfoGrid->hide();
    ButtonColumn->hide();
    auto* layout = static_cast<QHBoxLayout*>(page->layout());
    layout->addWidget(InfoGrid, 1);
    const bool withButtons = page == UsersPage || page == MaintenancePage;
    if (withButtons) {
        layout->addWidget(ButtonColumn, 0);
        PeopleButton->setVisible(page == UsersPage);
        ClearUsersButton->setVisible(page == UsersPage);
        UtilityButton->setVisible(page == MaintenancePage);
        ButtonColumn->show();
    }
    InfoGrid->show();
    // Without a permission object the level is -1 and the rights are 0, which disables DB Utility
    // and Clear Users. FillPage does not repeat these tests, so Refresh leaves the states as they
    // are.
    const int level = ProgramPermission ? ProgramPermission->Level() : -1;
    const int rights = ProgramPermission ? ProgramPermission->Rights() : 0;
    UtilityButton->setEnabled(level > 0 && HostServices() && HostServices()->CanRunDatabaseUtility());
    ClearUsersButton->setEnabled((rights & RightEditRules) != 0);
    PeopleButton->setEnabled(bool(ProgramWindows()));
    FillPage();
    QApplication::restoreOverrideCursor();
}

void TAboutInfoForm::FillPage()
{
    if (SystemIniMemo)
        SystemIniMemo->Refresh();
    InfoGrid->Clear();
    QWidget* page = PageControl->currentWidget();
    if (page == GeneralPage)
        FillGeneral();
    else if (page == DatabasePage)
        FillDatabase();
    else if (page == UsersPage)
        FillUsers();
    else
        FillMaintenance();
    InfoGrid->FitColumns(false);
    InfoGrid->viewport()->update();
}

// LastRow() is the index of the last filled row, hence the <= in the loop; an empty grid has -1
// and yields an empty list. The spare row that TInfoGrid keeps below is left out.
QStringList TAboutInfoForm::Rows() const
{
    QStringList rows;
    for (int row = 0; row <= InfoGrid->LastRow(); ++row)
        rows << InfoGrid->Cells(0, row) + QLatin1Char('|') + InfoGrid->Cells(1, row);
    return rows;
}

void TAboutInfoForm::FillGeneral()
{
    const QString program = QCoreApplication::applicationFilePath();
    InfoGrid->AddRow(QStringLiteral("Version:"), ZorvFileVersion().GetVersionText());
    InfoGrid->AddRow(QStringLiteral("Application Date:"), DateTimeToStr(DateTimeFromQDateTime(QFileInfo(program).lastModified())));
    InfoGrid->AddRow(QStringLiteral("Application Path:"), program);
    InfoGrid->AddRow(QStringLiteral("System File:"), StartupValues.SystemIniFile);
    InfoGrid->AddBlankRow();
    qint64 total = 0;
    int load = 0;
    ReadMemoryStatus(total, load);
    InfoGrid->AddRow(QStringLiteral("Memory Present:"), QLocale(QLocale::English).toString(total) + QStringLiteral(" KB"));
    InfoGrid->AddRow(QStringLiteral("Memory in Use:"), QStringLiteral("%1 %").arg(load));
    InfoGrid->AddBlankRow();
    InfoGrid->AddRow(QStringLiteral("User ID:"), loginInformation.LoginID);
    InfoGrid->AddRow(QStringLiteral("User Name:"), loginInformation.UserName);
    // An empty rights text is replaced before the line is built, so the brackets are not left
    // empty: the group Guest would then read "Guest (View only, cannot edit)".
    QString rights = ProgramPermission ? ProgramPermission->GetRightsText() : QString();
    if (rights.isEmpty())
        rights = QStringLiteral("View only, cannot edit");
    InfoGrid->AddRow(QStringLiteral("Access Level:"),
                     (ProgramPermission ? ProgramPermission->GroupName() : QString()) + QStringLiteral(" (") + rights
                         + QStringLiteral(")"));
    InfoGrid->AddRow(QStringLiteral("Network ID:"), loginInformation.NetUser);
    QString tabs = QStringLiteral("Default");
    if (loginInformation.ProfileType == 2)
        tabs = QStringLiteral("Private");
    else if (loginInformation.ProfileType == 3 && !loginInformation.ProfileName.isEmpty())
        tabs = loginInformation.ProfileName;
    InfoGrid->AddRow(QStringLiteral("Tab Settings:"), tabs);
}

void TAboutInfoForm::FillDatabase()
{
    // Called before the engine values below are read. EngineVersion holds the major number times
    // 100 plus the minor: 520 is shown as "5.20".
    ReadBDEVersion();
    InfoGrid->AddRow(QStringLiteral("Engine Version:"), QStringLiteral("%1.%2").arg(EngineVersion / 100).arg(EngineVersion % 100));
    InfoGrid->AddRow(QStringLiteral("DLL Version:"), EngineLibraryVersion);
    InfoGrid->AddRow(QStringLiteral("Engine Directory:"), EngineDirectory);
    InfoGrid->AddRow(QStringLiteral("Network File Path:"), Session().NetFileDir());
    InfoGrid->AddRow(QStringLiteral("Private Directory:"), Session().PrivateDir());
    TZorvSQLConnect* connection = ProgramHost ? ProgramHost->SqlConnect() : nullptr;
    InfoGrid->AddRow(QStringLiteral("Language Driver:"), GetLanguageDriverText(connection));
    InfoGrid->AddBlankRow();
    QStringList lines;
    LoadDatabaseInfo(connection, lines);
    for (const QString& line : lines)
        InfoGrid->AddLine(line);
}

void TAboutInfoForm::FillUsers()
{
    // The entries are read as "user ID=network ID". The text before the first equals sign goes to
    // the label column and the part after it, up to a second sign, to the value column; an entry
    // without the sign leaves the value empty. Without WorkData the count is 0.
    QStringList users;
    if (WorkData)
        WorkData->ListActiveUsers(users);
    InfoGrid->AddRow(QStringLiteral("Connected Users:"), QString::number(users.size()));
    InfoGrid->AddBlankRow();
    InfoGrid->AddRow(QStringLiteral("User ID:"), QStringLiteral("Network ID:"));
    // TInfoGrid draws a "-" cell as a line. The height has to be set right after this row is
    // added, while LastRow() still points at it.
    InfoGrid->AddRow(QStringLiteral("-"), QStringLiteral("-"));
    InfoGrid->SetRowHeights(InfoGrid->LastRow(), 10);
    for (const QString& entry : users)
        InfoGrid->AddRow(entry.section(QLatin1Char('='), 0, 0), entry.section(QLatin1Char('='), 1, 1));
}

void TAboutInfoForm::FillMaintenance()
{
    if (!SystemIniMemo)
        return;
    TIniMemo& ini = *SystemIniMemo;
    // The backup and compact rows appear only when IsSQL is false. A missing date reads as 0,
    // giving an empty date cell with "No Backup has been completed" under it.
    if (!IsSQL) {
        InfoGrid->AddRow(QStringLiteral("Backup Path:"), ini.ReadString(AdminSection, QStringLiteral("BackupPath"), QString()));
        const TDateTime backup = ini.ReadDateTime(AdminSection, QStringLiteral("LastBackup"), 0);
        InfoGrid->AddRow(QStringLiteral("Last Backup:"), backup > 0 ? DateTimeToStr(backup) : QString());
        InfoGrid->AddRow(QString(), MaintenanceAge(backup, QStringLiteral("Backup")));
        InfoGrid->AddBlankRow();
        const TDateTime compact = ini.ReadDateTime(AdminSection, QStringLiteral("LastCompact"), 0);
        InfoGrid->AddRow(QStringLiteral("Last Compact:"), compact > 0 ? DateTimeToStr(compact) : QString());
        InfoGrid->AddRow(QString(), MaintenanceAge(compact, QStringLiteral("Compact")));
        InfoGrid->AddBlankRow();
    }
    TShutdownSchedule schedule;
    // An Exception while reading the schedule is traced and does not stop the page: the rows below
    // are written from what the schedule holds by then.
    try {
        ReadShutdownSchedule(schedule, ini, AdminSection);
    } catch (const Exception& e) {
        TraceIgnored(QStringLiteral("System Information"), e);
    }
    if (schedule.Active) {
        InfoGrid->AddRow(QStringLiteral("Shutdown Day:"), GetDisableDayText(schedule.DisableDay));
        InfoGrid->AddRow(QStringLiteral("Shutdown Time:"), FormatHourMinute(schedule.DisableHour, schedule.DisableMin)
                                                               + QStringLiteral("  to  ")
                                                               + FormatHourMinute(schedule.EnableHour, schedule.EnableMin));
        InfoGrid->AddRow(QStringLiteral("Shutdown Duration:"), FormatShutdownWindowLength(schedule));
    } else {
        InfoGrid->AddRow(QStringLiteral("Shutdown Day:"), QStringLiteral("Disabled"));
        InfoGrid->AddRow(QStringLiteral("Shutdown Time:"), QStringLiteral("Disabled"));
        InfoGrid->AddRow(QStringLiteral("Shutdown Duration:"), QStringLiteral("Disabled"));
    }
    InfoGrid->AddBlankRow();
}

void TAboutInfoForm::ClearUsersClick()
{
    const int answer = MessageBoxDlg(
        QStringLiteral("Clear Active Users"),
        QStringLiteral("All entries, including currently logged in users,\rwill be removed from the active user list.\r\r"
                       "Do you want to clear the active user list?"),
        mtConfirmation, mbYesNo);
    if (answer != mrYes)
        return;
    // An Exception from the clearing is only traced, and the refill runs in either case, so the
    // list on screen is read again whether or not the table was cleared.
    try {
        ClearLoginTable(ChangePollTable);
    } catch (const Exception& e) {
        TraceIgnored(QStringLiteral("Clear Users"), e);
    }
    FillPage();
}

void ShowSystemInformation()
{
    TAboutInfoForm form(ProgramHost ? ProgramHost->Splash() : nullptr);
    form.setWindowFlag(Qt::Window);
    TDialogSeam::ExecModal(form);
}
