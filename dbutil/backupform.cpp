/*
 * Builds the database maintenance window and drives its four pages: backup, compact/repair,
 * shutdown and SQL setup. BuildWindow makes every control first, then FormCreate fills them from
 * the host's command-line options and ini settings, and the first show event runs FormShow, which
 * picks the page. Selecting an entry in the choice list leads through ChoicesChange to SelectPage,
 * which relabels the action button and moves one shared set of controls (table list, progress bar,
 * log row) onto the page. Jobs never touch the window directly: they call the JobWindow adapter,
 * and the enabled state of the Cancel button doubles as their cancel flag. In an unattended run,
 * Timer takes the place of the user, first starting the job and later ending the program with an
 * exit code.
 */
#include "dbutil/backupform.h"

#include "controls/buttons/dlgbuttonpanel.h"
#include "controls/data/zorvinccombo.h"
#include "controls/data/zorvcontrols.h"
#include "controls/exec.h"
#include "controls/veskparam.h"
#include "controls/buttons/zorvframe.h"
#include "data/inimemo.h"
#include "data/messagebox.h"
#include "data/trace.h"
#include "data/pathroutines.h"
#include "data/schema/dbengine.h"
#include "data/schema/schemanames.h"
#include "data/schema/sqlsettings.h"
#include "data/schema/zorvtables.h"
#include "dbutil/btnbottomdlg.h"
#include "dbutil/tabfixform.h"
#include "dbutil/utilitypictures.h"
#include "platform/core/datetime.h"
#include "platform/core/exception.h"
#include "platform/core/formatting.h"
#include "platform/db/database.h"
#include "platform/db/dberrors.h"
#include "platform/db/session.h"
#include "platform/db/table.h"
#include "platform/ui/application.h"
#include "platform/ui/dialogkeys.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QStackedWidget>
#include <QTextStream>
#include <QTimer>
#include <QVBoxLayout>

// Indexed by page number: 0 for backup, 1 for compact/repair. RunPageJob runs the job set here,
// and falls back to DoBackup or DoPack while the entry is null.
TUtilityJob* TBackupForm::PageJobs[2] = {nullptr, nullptr};

namespace {

const QString SettingsSection = QStringLiteral("Settings");
const QString AdminSection = QStringLiteral("Database Admin");
// Indexed by page number, so the order must follow the order of the pages in Notebook.
const int HelpContexts[4] = {318, 345, 113, 833};

// The parent directory of a directory, without a trailing separator.
QString ParentDirectory(const QString& Directory)
{
    // The trailing separator has to go first, because QFileInfo would otherwise take the last name
    // for the parent: "/srv/vesk/data/" would give "/srv/vesk/data", not "/srv/vesk". A result of
    // one character is left alone, so the root stays "/" and does not become empty.
    QString parent = QFileInfo(RemoveTrailingBackslash(Directory)).path();
    return parent.size() > 1 ? RemoveTrailingBackslash(parent) : parent;
}

// The crosstab engine's result tables live in the database file too; they are not tables
// of the database.
bool IsCrosstabResultTable(const QString& Name)
{
    // Matches "Xtb" and exactly eight hex digits, such as "Xtb00A1b2C3"; "Xtb12" and "xtb00A1b2C3"
    // still count as ordinary tables. Being static, the pattern is built once and not for each
    // name that FillTableList filters.
    static const QRegularExpression pattern(QStringLiteral("^Xtb[0-9A-Fa-f]{8}$"));
    return pattern.match(Name).hasMatch();
}

} // namespace

// What the page jobs ask of the window: its table list, Cancel button, progress bar, boxes
// and repair window.
class TBackupForm::JobWindow : public TUtilityJobWindow
{
public:
    // Keeps only a reference, so the adapter must not be used after the form is gone. The form
    // owns it through m_jobWindow.
    explicit JobWindow(TBackupForm& Form) : m_form(Form) {}

    int TableCount() const override { return m_form.TableList->count(); }
    QString TableName(int Row) const override { return m_form.TableList->item(Row)->text(); }
    // The marker is set by FillTableList: 1 for a table of the lookups database, 0 for one of the
    // main database.
    bool LookupTable(int Row) const override { return m_form.TableList->item(Row)->data(Qt::UserRole).toInt() == 1; }
    void ShowTable(int Row) override
    {
        m_form.TableList->setCurrentRow(Row);
        // Paints at once, without waiting for the event loop, which does not run between
        // HandleInput calls while a job works.
        m_form.TableList->repaint();
    }
    void JobStarting() override
    {
        // An enabled Cancel button means "not cancelled" (see Cancelled), so this also clears a
        // cancel left over from an earlier job.
        m_form.CancelButton->setEnabled(true);
        m_form.SetControlsEnabled(false);
    }
    void JobFinishing(bool Completed) override
    {
        // In an unattended run the next TimerTick finds the job done and ends the program with its
        // exit code.
        if (m_form.m_host->Autorun())
            m_form.Timer->start();
        // After a job that did not complete, the selection stays on the table it had reached.
        if (Completed)
            m_form.ClearTableSelection();
    }
    void JobEnded() override
    {
        // SetControlsEnabled turns the action button on regardless of the page, so PathEditChange
        // must follow it to turn the button off again, for example when the backup page has no
        // path.
        m_form.SetControlsEnabled(true);
        m_form.PathEditChange();
        m_form.ShowProgress(false);
        m_form.WorkLabel->clear();
    }
    void ClearWorkLine() override { m_form.WorkLabel->clear(); }
    // Lets a click on Cancel arrive while the job holds the main thread. Other events arrive too,
    // which is why the controls are disabled during a job and RunPageJob refuses to start a second
    // one.
    void HandleInput() override { QCoreApplication::processEvents(); }
    bool Cancelled() const override { return !m_form.CancelButton->isEnabled(); }
    // The button is the flag itself: a click, closing the window and this call all disable it, and
    // Cancelled reads that. Code that enables it during a job would undo the cancel.
    void Cancel() override { m_form.CancelButton->setEnabled(false); }
    bool HaltOnError() const override { return m_form.HaltOnErrorBox->isChecked(); }
    void ShowProgress(bool Visible) override { m_form.ShowProgress(Visible); }
    void SetProgressRange(int Maximum) override { m_form.Progbar->setRange(0, Maximum); }
    void SetProgress(int Value) override { m_form.Progbar->setValue(Value); }
    void Repaint() override { m_form.repaint(); }
    int Ask(const QString& Caption, const QString& Text, int DialogType, TMsgDlgButtons Buttons) override
    {
        return MessageBoxDlg(Caption, Text, DialogType, Buttons);
    }
    int RepairTable(const QString& Table, const QString& Directory) override
    {
        return m_form.TabFixForm->RepairTable(Table, Directory);
    }
    void CountNetworkConnections(int& Count, QString& Text) override { m_form.CountNetworkConnections(Count, Text); }

private:
    TBackupForm& m_form;
};

QString GetScheduledShutdownText()
{
    return QStringLiteral("Vesk is disabled due to a scheduled shutdown.\rYou must uncheck the Scheduled Shutdown box or\r"
                          "change the shutdown period to enable Vesk.");
}

TBackupForm::TBackupForm(TUtilityHost& Host, QWidget* parent) : QWidget(parent), m_host(&Host)
{
    setObjectName(QStringLiteral("BackupForm"));
    BuildWindow();
    // The host's messages show on the work line (one of its start-up waits for it).
    m_host->SetWorkLine([this](const QString& Line) {
        WorkLabel->show();
        if (CurrentPage() != 2) {
            WorkLabel->setText(Line);
            WorkLabel->repaint();
        }
    });
    m_host->LogLost = [this] {
        RunLogEdit->clear();
        ShowLogButton->setEnabled(false);
    };
    // A host that has already halted leaves a window with controls but no settings; neither
    // FormCreate nor EndStartUp runs.
    if (m_host->Halted())
        return;
    // The inner block reports an error and halts with code 1, while EAbort passes through it
    // untouched. The outer block also catches an EAbort thrown from within the inner handler, so
    // stopping the program at start-up does not escape the constructor.
    try {
        try {
            FormCreate();
        } catch (const EAbort&) {
            throw;
        } catch (const Exception& e) {
            HandleApplicationException(e);
            Halt(1);
        }
    } catch (const EAbort&) {
        // The start-up stopped the program (Halt kept the exit code).
    }
    m_host->EndStartUp();
}

// Makes its own host and hands it to the other constructor. m_ownHost then takes it over, so it is
// freed with the form; a host passed in by reference stays with the caller. The destructor body
// can still use m_host, as members are destroyed only after it.
TBackupForm::TBackupForm(const QStringList& Arguments, const QString& ProgramFile, QWidget* parent)
    : TBackupForm(*new TUtilityHost(Arguments, ProgramFile), parent)
{
    m_ownHost.reset(m_host);
}

TBackupForm::~TBackupForm()
{
    // Set first, so that a selection change while the window is being taken down makes
    // ChoicesChange return without touching other controls.
    m_destroying = true;
    // The window's part of the end: the run log, the engine callback, its tables.
    m_host->CloseLog();
    // Both callbacks capture this form, and a host owned by the caller can outlive it, so they
    // must be removed here.
    m_host->SetWorkLine(nullptr);
    m_host->LogLost = nullptr;
    m_jobs.reset();
    // Deleting a child early is allowed in Qt: it leaves its parent's child list, so the base
    // destructor does not delete it a second time.
    delete TabFixForm;
}

// ---------------------------------------------------------------------------------
// The window.

void TBackupForm::BuildWindow()
{
    setWindowTitle(QString::fromLatin1(WindowCaption));
    QFont arial(QStringLiteral("Arial"));
    arial.setPixelSize(13);
    setFont(arial);
    setFixedSize(630, 470);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    TitlePanel = new TZorvFrame(this);
    TitlePanel->setObjectName(QStringLiteral("TitlePanel"));
    TitlePanel->SetColor(clBtnShadow);
    TitlePanel->SetFontColor(clWhite);
    TitlePanel->SetBevelOuter(bvNone);
    TitlePanel->SetTopBorderWidth(0);
    TitlePanel->SetBottomBorderWidth(0);
    TitlePanel->SetLeftBorderWidth(0);
    TitlePanel->SetRightBorderWidth(0);
    TitlePanel->SetCaptionAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    QFont titleFont(QStringLiteral("Arial"));
    titleFont.setPixelSize(17);
    titleFont.setBold(true);
    TitlePanel->setFont(titleFont);
    TitlePanel->setFixedHeight(32);
    TitlePanel->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    outer->addWidget(TitlePanel);

    auto* middle = new QHBoxLayout;
    middle->setContentsMargins(8, 8, 8, 0);
    middle->setSpacing(8);
    outer->addLayout(middle, 1);

    Choices = new QListWidget(this);
    Choices->setObjectName(QStringLiteral("Choices"));
    Choices->setViewMode(QListView::ListMode);
    Choices->setIconSize(QSize(32, 32));
    Choices->setFixedWidth(150);
    Choices->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Choices->setSelectionMode(QAbstractItemView::SingleSelection);
    const char* captions[4] = {" Backup", " Compact/Repair", " Shutdown", " SQL Setup"};
    for (int i = 0; i < 4; ++i) {
        auto* item = new QListWidgetItem(QIcon(ChoicePicture(i)), QString::fromLatin1(captions[i]));
        // The item carries its page number, because its row stops matching the page once
        // RebuildChoices removes the first two entries.
        item->setData(Qt::UserRole, i);
        item->setSizeHint(QSize(140, 33));
        Choices->addItem(item);
    }
    connect(Choices, &QListWidget::currentItemChanged, this, [this] { ChoicesChange(); });
    auto* choiceColumn = new QVBoxLayout;
    choiceColumn->setContentsMargins(0, 0, 0, 0);
    choiceColumn->addWidget(Choices, 1);
    ServerModeNote = new QLabel(QStringLiteral("Backup and Compact/Repair are not offered while the SQL database is "
                                               "active: they work on the Standard database's files. Back up and "
                                               "maintain the SQL database with the SQL server's own tools."),
                                this);
    ServerModeNote->setObjectName(QStringLiteral("ServerModeNote"));
    ServerModeNote->setWordWrap(true);
    ServerModeNote->setFixedWidth(150);
    ServerModeNote->hide();
    choiceColumn->addWidget(ServerModeNote);
    middle->addLayout(choiceColumn);

    Notebook = new QStackedWidget(this);
    Notebook->setObjectName(QStringLiteral("Notebook"));
    middle->addWidget(Notebook, 1);

    // The controls the pages share; they move onto the page shown.
    m_shared = new QWidget(this);
    auto* shared = new QGridLayout(m_shared);
    shared->setContentsMargins(0, 0, 0, 0);
    HaltOnErrorBox = new QCheckBox(QStringLiteral(" S&top on Error"), m_shared);
    HaltOnErrorBox->setObjectName(QStringLiteral("HaltOnErrorBox"));
    TablesLabel = new QLabel(QStringLiteral("Tables:"), m_shared);
    TableList = new TZorvListBox(m_shared);
    TableList->setObjectName(QStringLiteral("TableList"));
    TableList->setFlow(QListView::TopToBottom);
    TableList->setWrapping(true);
    TableList->setResizeMode(QListView::Adjust);
    TableList->setGridSize(QSize(88, 18));
    TableList->setSelectionMode(QAbstractItemView::SingleSelection);
    TableList->setMinimumHeight(60);
    TablesLabel->setBuddy(TableList);
    Progbar = new QProgressBar(m_shared);
    Progbar->setObjectName(QStringLiteral("Progbar"));
    Progbar->setRange(0, 100);
    Progbar->setTextVisible(false);
    Progbar->setFixedWidth(140);
    Progbar->hide();
    WorkLabel = new QLabel(QStringLiteral("Working..."), m_shared);
    WorkLabel->setObjectName(QStringLiteral("WorkLabel"));
    WorkLabel->hide();
    // Holds the label and the edit together, so the SQL page can hide the whole row with one call.
    m_sharedLogRow = new QWidget(m_shared);
    auto* logRow = new QHBoxLayout(m_sharedLogRow);
    logRow->setContentsMargins(0, 0, 0, 0);
    LogFileLabel = new QLabel(QStringLiteral("Log File:"), m_sharedLogRow);
    RunLogEdit = new QLineEdit(m_sharedLogRow);
    RunLogEdit->setObjectName(QStringLiteral("RunLogEdit"));
    RunLogEdit->setReadOnly(true);
    logRow->addWidget(LogFileLabel);
    logRow->addWidget(RunLogEdit, 1);
    shared->addWidget(HaltOnErrorBox, 0, 0, 1, 2);
    shared->addWidget(TablesLabel, 1, 0, 1, 2);
    shared->addWidget(TableList, 2, 0, 1, 2);
    auto* progressRow = new QHBoxLayout;
    progressRow->addWidget(Progbar);
    progressRow->addWidget(WorkLabel, 1);
    shared->addLayout(progressRow, 3, 0, 1, 2);
    shared->addWidget(m_sharedLogRow, 4, 0, 1, 2);
    shared->setRowStretch(2, 1);

    // The order of these calls matters: each page appends itself to Notebook, and its index there
    // is the page number that SelectPage, RunPageJob, m_slots and HelpContexts rely on.
    BuildBackupPage();
    BuildCompactPage();
    BuildShutdownPage();
    BuildSQLPage();

    // The strip takes its place in the window's layout (not its own alignment).
    DlgButtonPanel = new TDlgButtonPanel(nullptr);
    DlgButtonPanel->setFixedHeight(45);
    DlgButtonPanel->setObjectName(QStringLiteral("DlgButtonPanel"));
    DlgButtonPanel->SetButtonWidth(120);
    DlgButtonPanel->SetButtonSpacer(10);
    ShowLogButton = new QPushButton(QStringLiteral("Show Log"), DlgButtonPanel);
    ShowLogButton->setObjectName(QStringLiteral("ShowLogButton"));
    DoitButton = new QPushButton(QStringLiteral("Backup"), DlgButtonPanel);
    DoitButton->setObjectName(QStringLiteral("DoitButton"));
    DoitButton->setDefault(true);
    CancelButton = new QPushButton(QStringLiteral("Close"), DlgButtonPanel);
    CancelButton->setObjectName(QStringLiteral("CancelButton"));
    HelpButton = new QPushButton(QStringLiteral("Help"), DlgButtonPanel);
    HelpButton->setObjectName(QStringLiteral("HelpButton"));
    outer->addWidget(DlgButtonPanel);
    // The strip keeps its buttons in their left-to-right order.
    int left = 0;
    // Places the buttons at 0, 130, 260 and 390, which is the width of 120 plus the spacer of 10
    // set above.
    for (QPushButton* button : {ShowLogButton, DoitButton, CancelButton, HelpButton}) {
        button->setGeometry(left, 8, 120, 29);
        left += 130;
    }
    DlgButtonPanel->ArrangeButtons();
    TDialogKeys::Of(this)->SetDefaultButton(DoitButton);
    TDialogKeys::Of(this)->SetCancelButton(CancelButton);
    connect(ShowLogButton, &QPushButton::clicked, this, [this] { ShowLogButtonClick(); });
    connect(CancelButton, &QPushButton::clicked, this, [this] { CancelButtonClick(); });
    // The clamp covers the index -1 that a stacked widget without a current page returns, and
    // keeps the lookup within the four entries.
    connect(HelpButton, &QPushButton::clicked, this, [this] { ShowHelpContext(HelpContexts[qBound(0, CurrentPage(), 3)]); });
    connect(DoitButton, &QPushButton::clicked, this, [this] {
        const int page = CurrentPage();
        // The shutdown page has no job: its settings are applied directly, without the job frame
        // and its cancel handling.
        if (page == 2)
            ApplyShutdown();
        else
            RunPageJob(page);
    });

    m_jobWindow = std::make_unique<JobWindow>(*this);
    // The job frame gets the host and the adapter by reference, so the adapter must be created
    // before it.
    m_jobs = std::make_unique<TUtilityJobFrame>(*m_host, *m_jobWindow);
    Exec = new TExec(this);
    // Opens the run log in whatever program the desktop associates with it; ShowLogButtonClick
    // supplies the file name.
    Exec->ProgName = QStringLiteral("xdg-open");
    Timer = new QTimer(this);
    // Single shot, because each tick takes one step of an unattended run: the first starts the
    // job, and the one requested by JobFinishing ends the program.
    Timer->setSingleShot(true);
    Timer->setInterval(1000);
    connect(Timer, &QTimer::timeout, this, [this] { TimerTick(); });
    // Ticks once a second, but only while the shutdown page is shown: SelectPage starts it there
    // and stops it on the other pages.
    ShutTimer = new QTimer(this);
    ShutTimer->setInterval(1000);
    connect(ShutTimer, &QTimer::timeout, this, [this] { ShutTimerTimer(); });
    FlashTimer = new QTimer(this);
    FlashTimer->setInterval(500);
    // Each tick flips the lamp, so a full lit and dark cycle takes one second.
    connect(FlashTimer, &QTimer::timeout, this, [this] {
        m_lampLit = !m_lampLit;
        GIFImage->setPixmap(TrafficLightPicture(3, m_lampLit));
    });
    // The repair window and the "Table Errors" dialog exist for the whole run.
    TabFixForm = new TTabFixForm(this);
    BtnBottomDlg = new TBtnBottomDlg(this);
}

void TBackupForm::BuildBackupPage()
{
    BackPage = new QWidget;
    BackPage->setObjectName(QStringLiteral("BackPage"));
    auto* layout = new QVBoxLayout(BackPage);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* grid = new QGridLayout;
    auto* lastLabel = new QLabel(QStringLiteral("Last Backup:"), BackPage);
    LastBackupEdit = new QLineEdit(BackPage);
    LastBackupEdit->setObjectName(QStringLiteral("LastBackupEdit"));
    LastBackupEdit->setReadOnly(true);
    auto* dirLabel = new QLabel(QStringLiteral("To &Directory:"), BackPage);
    PathEdit = new QLineEdit(BackPage);
    PathEdit->setObjectName(QStringLiteral("PathEdit"));
    dirLabel->setBuddy(PathEdit);
    BrowseDestButton = new QPushButton(QStringLiteral("..."), BackPage);
    BrowseDestButton->setObjectName(QStringLiteral("BrowseDestButton"));
    BrowseDestButton->setFixedWidth(28);
    BackupDaysBox = new QCheckBox(QStringLiteral(" &Add Day of Week to Backup Directory (Day1..Day7)"), BackPage);
    BackupDaysBox->setObjectName(QStringLiteral("BackupDaysBox"));
    grid->addWidget(lastLabel, 0, 0);
    grid->addWidget(LastBackupEdit, 0, 1, 1, 2);
    grid->addWidget(dirLabel, 1, 0);
    grid->addWidget(PathEdit, 1, 1);
    grid->addWidget(BrowseDestButton, 1, 2);
    grid->addWidget(BackupDaysBox, 2, 1, 1, 2);
    layout->addLayout(grid);
    // The shared controls go into this layout while the page is shown. The stretch of 1 gives them
    // the height left under the page's own fields.
    m_slots[0] = new QVBoxLayout;
    layout->addLayout(m_slots[0], 1);
    // PathEditChange uses DoitButton, which BuildWindow creates only after the pages, so no text
    // may be put into PathEdit while the pages are being built.
    connect(PathEdit, &QLineEdit::textChanged, this, [this] { PathEditChange(); });
    Notebook->addWidget(BackPage);
}

void TBackupForm::BuildCompactPage()
{
    CompRepPage = new QWidget;
    CompRepPage->setObjectName(QStringLiteral("CompRepPage"));
    auto* layout = new QVBoxLayout(CompRepPage);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* grid = new QGridLayout;
    auto* lastLabel = new QLabel(QStringLiteral("Last Compact:"), CompRepPage);
    LastCompactEdit = new QLineEdit(CompRepPage);
    LastCompactEdit->setObjectName(QStringLiteral("LastCompactEdit"));
    LastCompactEdit->setReadOnly(true);
    CompactCheck = new QCheckBox(QStringLiteral(" &Compact Tables"), CompRepPage);
    CompactCheck->setObjectName(QStringLiteral("CompactCheck"));
    grid->addWidget(lastLabel, 0, 0);
    grid->addWidget(LastCompactEdit, 0, 1);
    grid->addWidget(CompactCheck, 1, 1);
    layout->addLayout(grid);
    m_slots[1] = new QVBoxLayout;
    layout->addLayout(m_slots[1], 1);
    Notebook->addWidget(CompRepPage);
}

void TBackupForm::BuildSQLPage()
{
    SQLPage = new QWidget;
    SQLPage->setObjectName(QStringLiteral("SQLPage"));
    auto* layout = new QVBoxLayout(SQLPage);
    layout->setContentsMargins(0, 0, 0, 0);
    // The connection settings stand above the shared table list, which sits 240 pixels
    // from the page's top.
    auto* settings = new QWidget(SQLPage);
    settings->setObjectName(QStringLiteral("SQLSettingsArea"));
    settings->setFixedHeight(240);
    BuildSQLSettings(settings);
    layout->addWidget(settings);
    m_slots[3] = new QVBoxLayout;
    layout->addLayout(m_slots[3], 1);
    Notebook->addWidget(SQLPage);
}

void TBackupForm::PlaceSharedControls(int Page)
{
    // Taking the widget out of every slot first means the caller need not know where it was; a
    // layout that does not hold it ignores the call.
    for (QVBoxLayout* slot : m_slots)
        if (slot)
            slot->removeWidget(m_shared);
    if (Page == 2 || !m_slots[Page]) {
        m_shared->hide();
        return;
    }
    m_slots[Page]->addWidget(m_shared);
    // The SQL page takes the table list, the bar and the work text; the stop box and the
    // run log belong to backup and compact.
    HaltOnErrorBox->setVisible(Page != 3);
    m_sharedLogRow->setVisible(Page != 3);
    m_shared->show();
}

int TBackupForm::CurrentPage() const
{
    return Notebook->currentIndex();
}

bool TBackupForm::PageHasJob(int Page) const
{
    // The SQL upload is left out although RunPageJob can start it: this answers only for backup
    // and compact, the two jobs an unattended run can ask for.
    return Page == 0 || Page == 1;
}

void TBackupForm::RunPageJob(int Page)
{
    // HandleInput processes events in the middle of a job, so a click or a timer could get here
    // again; this check keeps a second job from starting inside the first.
    if (!m_controlsEnabled || m_jobs->Running())
        return;
    // PageJobs has two entries only, so the range must be tested before indexing with page 2 or 3.
    if (Page >= 0 && Page < 2 && PageJobs[Page]) {
        m_jobs->Run(*PageJobs[Page]);
        return;
    }
    switch (Page) {
    case 0:
        DoBackup();
        break;
    case 1:
        DoPack();
        break;
    case 3:
        UploadSQLDatabase();
        break;
    default:
        break;
    }
}

// ---------------------------------------------------------------------------------
// Start-up.

void TBackupForm::HandleAppException(const Exception& Error)
{
    m_host->HandleAppException(Error);
}

void TBackupForm::FormCreate()
{
    // The command line's backup options.
    if (m_host->BackupDirGiven()) {
        // A directory from the command line is final: it is locked here, and since the field is no
        // longer empty, the saved BackupPath below is not read.
        PathEdit->setText(m_host->BackupDirArgument());
        PathEdit->setReadOnly(true);
        PathEdit->setPalette(QPalette(ColorToQColor(clBtnFace)));
    }
    if (m_host->StopOnError())
        HaltOnErrorBox->setChecked(true);
    LoadSQLSettings();

    // Last dates, backup options, the run log.
    ShowLastDates();
    // The command line wins. The saved setting is read only when a user is present, so an
    // unattended run does not depend on what was last ticked in the window. The stop-on-error box
    // below follows the same rule.
    if (m_host->DailyBackup())
        BackupDaysBox->setChecked(true);
    else if (!m_host->Autorun())
        BackupDaysBox->setChecked(m_host->SystemIni()->ReadBool(AdminSection, QStringLiteral("DailyBackup"), false));
    if (!HaltOnErrorBox->isChecked() && !m_host->Autorun())
        HaltOnErrorBox->setChecked(m_host->SystemIni()->ReadBool(AdminSection, QStringLiteral("HaltOnError"), false));
    if (PathEdit->text().isEmpty()) {
        // Without a saved path the backup goes beside the database directory: for "/srv/vesk/data"
        // the default is "/srv/vesk/Backup".
        PathEdit->setText(RemoveTrailingBackslash(ExpandPath(m_host->SystemIni()->ReadString(
            AdminSection, QStringLiteral("BackupPath"), ParentDirectory(m_host->Paths().DatabaseDir) + QStringLiteral("/Backup")))));
        SetBackupDir();
    }
    // The clicked signal comes from the user only, not from setChecked, so the settings loaded
    // above do not trigger it; that is why SetBackupDir is also called directly for a path taken
    // from the settings.
    connect(BackupDaysBox, &QCheckBox::clicked, this, [this] { SetBackupDir(); });
    connect(BrowseDestButton, &QPushButton::clicked, this, [this] { BrowseDestClick(); });
    RunLogEdit->setText(m_host->LogFileName());

    FillTableList();
    TableList->clearSelection();

    if (m_host->Autorun()) {
        const int jobPage = m_host->CompactFlag() ? 1 : 0;
        // Only a backup needs a destination. SQL mode counts as runnable although no job will run,
        // because TimerTick must get its turn to log the refusal and end with code 1.
        const bool runnable = m_host->Paths().UseSQL || (PageHasJob(jobPage) && (jobPage == 1 || !PathEdit->text().isEmpty()));
        if (runnable)
            Timer->start();
        else
            ReportFatal(QStringLiteral("Invalid File Path"), QStringLiteral("Destination must be supplied.\r") + PathEdit->text());
    }

    FillShutdownLists();
    ReloadShutdownSchedule();

    // The host counts pages from 1: 1 to 3 become 0 to 2, and other values, 4 included, open the
    // backup page. In SQL mode backup and compact are not offered, so their pages give way to the
    // shutdown page.
    int page = m_host->StartPage() >= 1 && m_host->StartPage() <= 3 ? m_host->StartPage() - 1 : 0;
    if (m_host->Paths().UseSQL && page < 2)
        page = 2;
    // Only records the page to start on. FormShow reads it back and selects the matching choice,
    // which sets up the button and the shared controls.
    Notebook->setCurrentIndex(page);
    CompactCheck->setChecked(!m_host->RepairFlag());
}

void TBackupForm::FillTableList()
{
    TableList->clear();
    // The list stays empty in SQL mode, as the jobs work on the local database files.
    if (m_host->Paths().UseSQL || m_host->Databases().isEmpty())
        return;
    struct Source { TDatabase* database; QString directory; int marker; };
    QList<Source> sources{{m_host->Databases().value(0), m_host->Paths().DatabaseDir, 0}};
    // The lookups are listed from a database of their own only at level 0. They follow the main
    // tables, each group sorted by itself, so row order is also main tables first.
    if (m_host->Paths().DatabaseLevel == 0)
        sources.append({m_host->Databases().value(1), m_host->Paths().LookupsDir, 1});
    for (const Source& source : sources) {
        QStringList names;
        source.database->GetTableNames(names, false);
        names.erase(std::remove_if(names.begin(), names.end(), IsCrosstabResultTable), names.end());
        names.sort(Qt::CaseInsensitive);
        if (names.isEmpty()) {
            ShowMessageAndLog(QStringLiteral("Database Error"), QStringLiteral("No tables found in: \r\n") + source.directory,
                              mtError, true);
            // Stops at the first empty database; tables already listed from the one before it stay
            // in the list.
            return;
        }
        for (const QString& name : names) {
            auto* item = new QListWidgetItem(name, TableList);
            item->setData(Qt::UserRole, source.marker);
        }
    }
}

// ---------------------------------------------------------------------------------
// Pages.

void TBackupForm::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Qt sends a show event again after hiding or minimizing. The flag keeps the window from being
    // moved back and the page from being reset each time.
    if (!m_shown) {
        m_shown = true;
        DlgButtonPanel->ArrangeButtons();
        if (QScreen* screen = this->screen())
            move(screen->availableGeometry().center() - rect().center());
        FormShow();
    }
}

void TBackupForm::FormShow()
{
    CheckBackupPath();
    m_sqlMode = m_host->Paths().UseSQL;
    UpdateDatabaseButtons(true);
    for (int i = 0; i < Choices->count(); ++i)
        Choices->item(i)->setData(Qt::UserRole, i);
    if (m_host->Paths().DatabaseLevel == 0 && Choices->count() == 4)
        delete Choices->takeItem(3);
    m_firstCaptions[0] = QStringLiteral(" Backup");
    m_firstCaptions[1] = QStringLiteral(" Compact/Repair");
    RebuildChoices();
    const int page = Notebook->currentIndex();
    // Turns the page into a row. In SQL mode the first two entries are gone, so page 2 is row 0
    // and page 3 is row 1; otherwise the row equals the page.
    int row = m_sqlMode ? qMax(0, page - 2) : page;
    row = qBound(0, row, Choices->count() - 1);
    Choices->setCurrentRow(row);
    // Called directly as well, because setCurrentRow sends no signal when that row is already
    // current, and the page would then stay without its title and button state.
    ChoicesChange();
    if (DoitButton->isEnabled())
        DoitButton->setFocus();
}

void TBackupForm::RebuildChoices()
{
    // Inserting or removing entries can change the current item; with signals on, ChoicesChange
    // would switch pages halfway through the rebuild.
    const QSignalBlocker block(Choices);
    ServerModeNote->setVisible(m_sqlMode);
    // The count tells whether the first two entries are present: with them the list has 3 or 4
    // entries, without them 1 or 2. Calling this again in the same mode therefore changes nothing.
    if (!m_sqlMode && Choices->count() <= 2) {
        auto* backup = new QListWidgetItem(QIcon(ChoicePicture(0)), m_firstCaptions[0]);
        backup->setData(Qt::UserRole, 0);
        backup->setSizeHint(QSize(140, 33));
        auto* compact = new QListWidgetItem(QIcon(ChoicePicture(1)), m_firstCaptions[1]);
        compact->setData(Qt::UserRole, 1);
        compact->setSizeHint(QSize(140, 33));
        Choices->insertItem(0, backup);
        Choices->insertItem(1, compact);
    } else if (m_sqlMode && Choices->count() > 2) {
        delete Choices->takeItem(0);
        // Row 0 again on purpose: after the first removal, Compact/Repair has moved up into it.
        delete Choices->takeItem(0);
    }
}

void TBackupForm::ChoicesChange()
{
    if (m_destroying)
        return;
    UpdateTitle();
    if (QListWidgetItem* item = Choices->currentItem())
        SelectPage(item->data(Qt::UserRole).toInt());
}

void TBackupForm::UpdateTitle()
{
    QListWidgetItem* item = Choices->currentItem();
    const QString caption = item ? item->text() : QString();
    const QString place = m_sqlMode && m_host->SQLConnect() ? m_host->SQLConnect()->ServerName : ParentDirectory(m_host->Paths().DatabaseDir);
    TitlePanel->SetCaption(QStringLiteral(" ") + place + QStringLiteral(" - ") + caption);
}

void TBackupForm::SelectPage(int Page)
{
    // Must come first, since PathEditChange asks CurrentPage which rule to apply to the action
    // button.
    Notebook->setCurrentIndex(Page);
    switch (Notebook->currentIndex()) {
    case 0:
        DoitButton->setText(QStringLiteral("Backup"));
        WorkLabel->clear();
        PathEditChange();
        ShutTimer->stop();
        break;
    case 1:
        // The caption follows the check box: with compacting off, the job is a repair only.
        DoitButton->setText(CompactCheck->isChecked() ? QStringLiteral("Compact/Repair") : QStringLiteral("Repair"));
        WorkLabel->clear();
        PathEditChange();
        ShutTimer->stop();
        break;
    case 2:
        DoitButton->setText(QStringLiteral("Apply"));
        DoitButton->setEnabled(false);
        ShutTimer->start();
        // The override cursor is a stack in Qt, so this call needs the matching restore below.
        QApplication::setOverrideCursor(Qt::WaitCursor);
        ReloadShutdownSchedule();
        RefreshShutdownPage();
        QApplication::restoreOverrideCursor();
        break;
    case 3:
        DoitButton->setText(QStringLiteral("Upload SQL DB"));
        DoitButton->setEnabled(false);
        ShutTimer->stop();
        SQLEditChange();
        UpdateSQLControls(m_controlsEnabled);
        ClearTableSelection();
        break;
    default:
        break;
    }
    if (Page != 2)
        FlashTimer->stop();
    PlaceSharedControls(Notebook->currentIndex());
    if (Page == 0 || Page == 1) {
        ShowLastDates();
        ClearTableSelection();
    }
}

// Decides whether the action button may be used: a backup needs a destination, compact/repair does
// not. On the other two pages it leaves the button as it is.
void TBackupForm::PathEditChange()
{
    const int page = CurrentPage();
    if (page == 0)
        DoitButton->setEnabled(m_controlsEnabled && PageHasJob(0) && !PathEdit->text().isEmpty());
    else if (page == 1)
        DoitButton->setEnabled(m_controlsEnabled && PageHasJob(1));
}

void TBackupForm::ShowLastDates()
{
    // Without a system ini the two date fields simply keep their text.
    if (!m_host->SystemIni())
        return;
    m_host->SystemIni()->Refresh();
    QString text;
    m_host->SystemIni()->ReadDateTimeText(AdminSection, QStringLiteral("LastBackup"), text, QString());
    LastBackupEdit->setText(text);
    m_host->SystemIni()->ReadDateTimeText(AdminSection, QStringLiteral("LastCompact"), text, QString());
    LastCompactEdit->setText(text);
}

void TBackupForm::BringToFront()
{
    if (isMinimized())
        showNormal();
    show();
    raise();
    activateWindow();
}

void TBackupForm::closeEvent(QCloseEvent* event)
{
    if (m_jobs->Running()) {
        // A running job stops before its next table; the window stays until it ends.
        CancelButton->setEnabled(false);
        event->ignore();
        return;
    }
    QWidget::closeEvent(event);
}

// ---------------------------------------------------------------------------------
// Run log, messages and the job frame.

void TBackupForm::OpenLog()
{
    m_host->OpenLog();
}

void TBackupForm::CloseLog()
{
    m_host->CloseLog();
}

void TBackupForm::ShowMessageAndLog(const QString& Caption, const QString& Text, int DialogType, bool Stamp)
{
    m_host->ShowMessageAndLog(Caption, Text, DialogType, Stamp);
}

void TBackupForm::SetControlsEnabled(bool Enabled)
{
    m_controlsEnabled = Enabled;
    Choices->setEnabled(Enabled);
    const bool pathFixed = !Enabled;
    PathEdit->setReadOnly(pathFixed);
    PathEdit->setPalette(pathFixed ? QPalette(ColorToQColor(clBtnFace)) : QPalette());
    BrowseDestButton->setEnabled(Enabled);
    // Ignores the page's own conditions; JobEnded calls PathEditChange afterwards to apply them.
    DoitButton->setEnabled(Enabled);
    BackupDaysBox->setEnabled(Enabled);
    TableList->setEnabled(Enabled);
    ShowLogButton->setEnabled(Enabled && !m_host->LogFileName().isEmpty());
    // Enabled in both states: during a job it is the way to cancel, otherwise it closes the
    // window. Only the caption tells the two apart.
    CancelButton->setEnabled(true);
    CancelButton->setText(Enabled ? QStringLiteral("Close") : QStringLiteral("Cancel"));
}

void TBackupForm::ShowProgress(bool Visible)
{
    Progbar->setVisible(Visible);
    // Makes room for the progress bar: 140 for the bar and 155 for the text come close to the 300
    // the text has alone.
    WorkLabel->setFixedWidth(Visible ? 155 : 300);
}

void TBackupForm::ClearTableSelection()
{
    TableList->clearSelection();
    // Clearing the selection leaves the current row where it was, so it is reset separately.
    TableList->setCurrentRow(-1);
}

void TBackupForm::CancelButtonClick()
{
    // During a job the click only asks it to stop; the disabled button shows that the request was
    // taken.
    if (m_jobs->Running())
        CancelButton->setEnabled(false);
    else
        close();
}

void TBackupForm::ShowLogButtonClick()
{
    if (m_host->LogFileName().isEmpty())
        return;
    Exec->ProgParams = m_host->LogFileName();
    if (!Exec->Run())
        MessageBoxDlg(QStringLiteral("Show Log"), Exec->ProgName + QStringLiteral(": ") + Exec->Message, mtError, mbOK);
}

void TBackupForm::TimerTick()
{
    Timer->stop();
    // The second step of an unattended run: the job has ended, so the program stops with 0 if it
    // completed and 1 if not.
    if (m_jobs->Done() && m_host->Autorun()) {
        Halt(m_jobs->LastJobCompleted() ? 0 : 1);
        return;
    }
    if (!m_host->Autorun())
        return;
    if (m_host->Paths().UseSQL) {
        // Backup and compact work on the local tables; an SQL database has none here.
        const QString verb = m_host->CompactFlag() ? (m_host->RepairFlag() ? QStringLiteral("Repair") : QStringLiteral("Compact/Repair"))
                                       : QStringLiteral("Backup");
        // The refusal goes to the run log, which no job has opened at this point, so it is opened
        // and closed around the message.
        OpenLog();
        ShowMessageAndLog(QStringLiteral("Cannot ") + verb,
                          QStringLiteral("Cannot ") + verb + QStringLiteral(": the system uses the SQL database."), mtCustom,
                          true);
        CloseLog();
        m_jobs->MarkRefused();
        Halt(1);
        return;
    }
    const int page = m_host->CompactFlag() ? 1 : 0;
    if (!PageHasJob(page))
        return;
    if (CurrentPage() != page && Choices->count() > page)
        Choices->setCurrentRow(page);
    if (!DoitButton->isEnabled())
        return;
    RunPageJob(page);
}
