/*
 * Brings the program up, keeps it in step with the shared database while it runs, and takes it
 * down again. The constructor runs FormCreate, which reads the command line, then the
 * configuration, then makes the databases, and then opens the log and People tables; each step
 * uses values the one before it left in StartupValues and other program-wide variables. After that
 * a timer drives two jobs: checking the administrator's shutdown schedule and polling the change
 * log so that open windows can refresh. Stop is the common way out, raising EProgramStop while the
 * host is being made and ending the event loop later. FormDestroy undoes the program-wide
 * registrations, both for the destructor and for a creation that failed.
 */
#include "app/startup/programhost.h"

#include "app/startup/dbinstallform.h"
#include "app/startup/splashform.h"
#include "controls/shell/peopletable.h"
#include "controls/shell/programwindows.h"
#include "data/shell/refreshbroadcast.h"
#include "services/windowservices.h"
#include "controls/veskparam.h"
#include "data/filter/filtertable.h"
#include "data/generalroutines.h"
#include "data/inimemo.h"
#include "data/messagebox.h"
#include "data/pathroutines.h"
#include "data/schema/dbengine.h"
#include "data/schema/newserverdir.h"
#include "services/printdetail.h"
#include "data/schema/schemanames.h"
#include "data/schema/sqlsettings.h"
#include "data/schema/zorvtables.h"
#include "data/shared/lookupcache.h"
#include "data/shell/appglobals.h"
#include "data/shell/fileversion.h"
#include "data/shell/logins.h"
#include "data/shell/permission.h"
#include "data/shell/recordlists.h"
#include "data/shell/shellservices.h"
#include "data/shell/useroptions.h"
#include "data/trace.h"
#include "mail/notifications.h"
#include "platform/core/formatting.h"
#include "platform/core/registry.h"
#include "platform/db/database.h"
#include "platform/db/dberrors.h"
#include "platform/db/session.h"
#include "platform/db/table.h"
#include "platform/ui/application.h"
#include "platform/ui/refreshevent.h"
#include "services/knowbase.h"
#include "services/datasettransactions.h"
#include "services/workcalcfields.h"
#include "services/rules.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QScopedValueRollback>
#include <QStandardPaths>
#include <QTimer>

#include <cstdlib>
#include <unistd.h>

// Set by the constructor before anything else can look for the host, and cleared by FormDestroy
// only if it still points at that host.
TProgramHost* ProgramHost = nullptr;
// In milliseconds, as is the interval below. TimerTick adds this to a running total and
// CheckShutdown acts only on exact multiples of ShutdownCheckInterval, so 60000 / 15000 makes
// every fourth tick a shutdown check. The check interval has to stay a multiple of the timer
// interval: with 25000 the total would first match at 300000, not 60000.
int TProgramHost::TimerInterval = 15000;
int TProgramHost::ShutdownCheckInterval = 60000;

namespace {

// A local database file the engine cannot start on or read as a whole (cut short, its
// header or schema damaged) is put to the user as damaged beyond repair: true when Error
// was such a failure and was told.
bool ReportDamagedDatabaseError(const Exception& Error)
{
    // A server database has no local file to report, and other engine errors are left to the
    // caller, which then shows or rethrows them itself.
    if (IsSQL || EngineErrorCode(Error) != DBIERR_FILECORRUPT)
        return false;
    // Must match the folder CreateDatabases opens the main database in: LogDir at level 0,
    // DatabaseDir from level 1. An empty LogDir means the failure came before the directories were
    // read, so DatabaseDir is named instead.
    const QString dir = StartupValues.DatabaseLevel >= 1 || StartupValues.LogDir.isEmpty() ? StartupValues.DatabaseDir
                                                                                          : StartupValues.LogDir;
    ReportDamagedDatabase(QDir(dir).filePath(QLatin1String(LocalDatabaseFileName)), Error.Message());
    return true;
}

const QString MainDatabaseName = QStringLiteral("Zorvane_Vesk_");
const QString SettingsSection = QStringLiteral("Settings");

// An absolute Path wins over Base, a relative one is placed under it. With Base "/srv/vesk",
// "Database" gives "/srv/vesk/Database", while "/data/db" stays "/data/db". So each path setting
// in the system settings file may be written either way.
QString Resolve(const QString& Base, const QString& Path)
{
    return QDir::cleanPath(QDir(Base).absoluteFilePath(Path));
}

void InitializationError(const QString& Text)
{
    MessageBoxDlg(QStringLiteral("Initialization Error"), Text, mtError, mbOK);
}

} // namespace

QString TProgramHost::EmbeddedServerDirectory()
{
    // The leading :: picks the free function; without it the call would find this method and
    // recurse without end.
    return ::EmbeddedServerDirectory();
}

// Called by LoadConfiguration on a first run, when the embedded default directory holds neither a
// settings file nor a Database folder. The settings written here are read back by that same
// LoadConfiguration a few steps later.
void TProgramHost::CreateEmbeddedServerDirectory(const QString& Directory)
{
    const QString databaseDir = CreateNewServerDirectory(Directory);
    // The coded fields take their values from lists from the first request on.
    WriteNewServerFieldRules(databaseDir);
    TIniMemo ini(Directory + QStringLiteral("/VeskSys.ini"));
    ini.WriteString(SettingsSection, QStringLiteral("NetFileDir"), QStringLiteral("Database"));
    // The program ships no help text: no help file is named.
    ini.WriteString(SettingsSection, QStringLiteral("HelpFile"), QString());
    // The shared tab settings file exists but holds no tabs yet: the first user's main
    // window starts with its single "My Work" tab over every request.
    QFile tabFile(Directory + QStringLiteral("/Default.zvp"));
    // Opening for writing is what creates the file, and nothing is written to it.
    // LoadConfiguration warns when it is missing, so a failure here raises and ends the creation.
    if (!tabFile.open(QIODevice::WriteOnly))
        throw Exception(QStringLiteral("Cannot create ") + tabFile.fileName());
    tabFile.close();
}

// Registers the host program-wide before FormCreate, because code called during creation already
// looks it up. Whatever FormCreate raises, FormDestroy runs first and the error then goes on to
// the caller, except that a damaged local database is told to the user and becomes EProgramStop
// with code 1.
TProgramHost::TProgramHost(const QStringList& Arguments, const QString& ProgramFile, QObject* Parent)
    : QObject(Parent)
{
    setObjectName(QStringLiteral("ProgramHost"));
    ProgramHost = this;
    SetProgramChangePoll(this);
    // The host's tables work with the main window's services object.
    RegisterWindowServices(this, nullptr, TServicesSource::Main);
    try {
        FormCreate(Arguments, ProgramFile);
    } catch (const Exception& e) {
        // Comes before the damage report so that the tables and databases are closed, and the
        // timer stopped, while the report's box waits for an answer.
        FormDestroy();
        // A database file the engine cannot even start on is said to be damaged, in the
        // program's words, rather than as the engine's text.
        if (ReportDamagedDatabaseError(e))
            throw EProgramStop{1};
        throw;
    } catch (...) {
        // The destructor does not run for a host whose creation failed: nothing
        // program-wide may keep pointing at it.
        FormDestroy();
        throw;
    }
    // From here on Stop no longer raises but ends the event loop.
    m_creating = false;
}

TProgramHost::~TProgramHost()
{
    FormDestroy();
}

// May run after FormCreate broke off at any point, so members that may not have been made yet are
// tested before use. The order matters: the logout is recorded first, while the database can still
// be reached, then the tables close, then the databases and the session under them.
void TProgramHost::FormDestroy()
{
    if (m_timer)
        m_timer->stop();
    // A login ID without LoggedIn also counts, so a login that was begun but not completed gets
    // its logout recorded too.
    if (loginInformation.LoggedIn || !loginInformation.LoginID.isEmpty())
        RecordLogout(loginInformation.NetUser, loginInformation.LoginID, nullptr, TabLog, nullptr);
    if (TabPeople)
        TabPeople->Close();
    if (TabLog)
        TabLog->Close();
    // The program-wide pointers are emptied because the objects behind them are children of this
    // host and are destroyed with it.
    loginInformation.People = nullptr;
    loginInformation.LoggedIn = false;
    ChangePollTable = nullptr;
    ProgramPermission = nullptr;
    SetCommonNotifications(nullptr);
    SetZorvNotifyList(nullptr);
    SetProgramRuleControl(nullptr);
    SetZorvLookupCache(nullptr);
    for (TDatabase* database : m_databases)
        database->Close();
    Session().Close();
    // Made in LoadConfiguration without an owner, so it has to be deleted by hand. Deleting null
    // does nothing, which covers a start that stopped earlier.
    delete ProgramUserOptions;
    ProgramUserOptions = nullptr;
    FreeAppGlobals(this);
    // Another host may have registered itself meanwhile; only this host's own registration is
    // withdrawn.
    if (ProgramChangePoll() == this)
        SetProgramChangePoll(nullptr);
    if (ProgramHost == this)
        ProgramHost = nullptr;
}

// Behaves in two ways. While the host is being made it raises EProgramStop, so the code after the
// call does not run. Afterwards it records the code, stops the timer and asks the event loop to
// end, and then returns: a caller that can run at that stage must itself return after calling it.
void TProgramHost::Stop(int Code)
{
    if (m_creating)
        throw EProgramStop{Code};
    m_stopped = true;
    m_stopCode = Code;
    if (m_timer)
        m_timer->stop();
    QCoreApplication::exit(Code);
}

// The order of the steps is a chain of needs: the command line before the configuration it
// overrides, the configuration before the tables that use its database name, and the tables before
// the lookup cache and the poll that work on them.
void TProgramHost::FormCreate(const QStringList& Arguments, const QString& ProgramFile)
{
    // Starts from defaults, so nothing from an earlier host in the same process survives. It must
    // stay ahead of ParseCommandLine, which writes its switches into this structure.
    StartupValues = TStartupValues();
    FormatSettings.TwoDigitYearCenturyWindow = 50;
    ZorvPermission = new TZorvPermission(this);
    ProgramPermission = ZorvPermission;
    CommonNotifications = new TZorvNotifications(this);
    ZorvNotifyList = new TZorvNotifyList(this);
    SetCommonNotifications(CommonNotifications);
    SetZorvNotifyList(ZorvNotifyList);

    // The running program's own version record.
    try {
        // The version is not needed to run: a failure to read it is traced and the start goes on.
        ZorvFileVersion().FileName = QCoreApplication::applicationFilePath();
        ZorvFileVersion().Load();
    } catch (const Exception& e) {
        TraceIgnored(QStringLiteral("Version"), e);
    }

    // The splash window.
    m_splash = std::make_unique<TSplashForm>(ZorvFileVersion().GetVersionText());

    ParseCommandLine(Arguments);

    StartupValues.ProgramDir = QFileInfo(ProgramFile).absolutePath();
    // Without "/P" the embedded default stands where the program's own folder would.
    if (StartupValues.ServerDir.isEmpty())
        StartupValues.ServerDir = EmbeddedServerDirectory();
    CreateAppGlobals();
    ApplicationMainForm = this;
    loginInformation.People = nullptr;

    // The program file's name.
    if (QFileInfo(ProgramFile).fileName().compare(QStringLiteral("vesk"), Qt::CaseInsensitive) != 0) {
        MessageBoxDlg(QStringLiteral("Invalid File Name"), QStringLiteral("Zorvane Vesk must be named Vesk to run."),
                      mtError, mbOK);
        // Raises here, since the host is still being made, so LoadConfiguration is not reached
        // under a wrong file name.
        Stop(1);
    }
    LoadConfiguration();

    // Built only after LoadConfiguration, because CreateDatabases sets the DataDatabaseName used
    // below.
    TabPeople = new TFilterTable(this);
    TabPeople->setObjectName(QStringLiteral("TabPeople"));
    TabPeople->SetTableName(tnPeople);
    TabPeople->SetDatabaseName(DataDatabaseName);
    // Each edit of a People row is one transaction: begun when the row enters insert or edit,
    // committed by the post, rolled back by the cancel. Anything else written to the same database
    // between edit and post shares its fate.
    TabPeople->AfterInsert = [](TDataSet* d) { StartDataSetTransaction(d); };
    TabPeople->AfterEdit = [](TDataSet* d) { StartDataSetTransaction(d); };
    TabPeople->AfterPost = [](TDataSet* d) { CommitDataSetTransaction(d); };
    TabPeople->AfterCancel = [](TDataSet* d) { RollbackDataSetTransaction(d); };
    // The settings memo field is looked up again at every opening, so UserSettings follows the
    // field of the table as it is now open.
    TabPeople->AfterOpen = [](TDataSet* d) {
        if (UserSettings)
            UserSettings->MemoField = d->FindField(fn_Settings);
    };
    loginInformation.People = TabPeople;

    TabLog = new TFilterTable(this);
    TabLog->setObjectName(QStringLiteral("TabLog"));
    TabLog->SetTableName(tnLog);
    TabLog->SetDatabaseName(DataDatabaseName);
    TabLog->SetReadOnly(true);
    // The log finds its changed records through this second table, by the change number in
    // fn_Change_ID. It is a child of the host and needs no delete.
    auto* changes = new TTable(this);
    changes->SetTableName(tnLogChg);
    changes->SetDatabaseName(DataDatabaseName);
    changes->SetReadOnly(true);
    TabLog->ChangeTable = changes;
    TabLog->ChangeFieldName = fn_Change_ID;
    // Sets the starting point of the polls each time the log is opened: counting from 0 brings
    // LastChangeNumber up to the present state, and PollChanges goes on from there.
    TabLog->AfterOpen = [](TDataSet* d) {
        auto* log = static_cast<TFilterTable*>(d);
        LastChangeNumber = 0;
        log->GetChangedRecords(*ChangedRecords, LastChangeNumber);
        // No change row yet: every row written from now on is new.
        if (LastChangeNumber == 0)
            LastChangeNumber = -1;
    };
    ChangePollTable = TabLog;

    TranslateWordIndexNames();
    // The first entry is the main database in every setup CreateDatabases knows; the lookup cache
    // and DataDatabaseName both rely on that.
    TDatabase* mainDatabase = m_databases.isEmpty() ? nullptr : m_databases.first();
    CreateLookupCache(this, mainDatabase, QString(), TabLog, SystemIniMemo);
    ApplyFourDigitYear(SystemIniMemo);
    auto* rules = new TRuleControl(this, QString(), DataDatabaseName);
    rules->OpenHook = [](TDataSet* d) { return OpenTableWithRepair(d); };
    rules->Permission = ZorvPermission;
    SetProgramRuleControl(rules);

    Session().Open();
    // Started before the tables are opened on purpose of order: StartTimer checks the shutdown
    // schedule at once, so a start during a shutdown ends before the log and People tables are
    // opened.
    StartTimer();
    OpenTableWithRepair(TabLog);
    OpenPeopleTable();
}

// Turns the arguments into StartupValues and m_systemIniArgument. The parser calls onMatch for the
// arguments and the lambda answers through stop, which is looked at once parsing is over; the host
// is not stopped from inside the parser.
void TProgramHost::ParseCommandLine(const QStringList& Arguments)
{
    TVeskParam param;
    param.SetArguments(QStringList{QStringLiteral("Vesk")} + Arguments);
    // The case numbers in the switch below are positions in this list, counted from 0: "/File" is
    // 0, "/P" is 6, "/Splashnormal" is 11. A new switch belongs at the end, or the cases must be
    // renumbered with it.
    param.SetItems({QStringLiteral("/File"), QStringLiteral("/F"), QStringLiteral("/Trace"), QStringLiteral("/T"),
                    QStringLiteral("/Tracefile"), QStringLiteral("/Tf"), QStringLiteral("/P"), QStringLiteral("/Path"),
                    QStringLiteral("/Sql"), QStringLiteral("/Halt"), QStringLiteral("/Hidesplash"),
                    QStringLiteral("/Splashnormal")});
    param.haltOnBadParameter = false;
    const QString missing = QStringLiteral("Required argument missing");
    bool stop = false;
    param.onMatch = [&](TVeskParam* sender, bool& Continue) {
        QString value;
        switch (sender->ItemIndex()) {
        // An argument that is no known switch is taken as the settings file when it names a file,
        // just as after "/File"; otherwise the start is stopped. If several are given, the last
        // one counts.
        case -1:
            if (!sender->CurrentArgIsFile(QStringLiteral("Vesk")))
                stop = true;
            else
                m_systemIniArgument = sender->GetCurrentArg();
            break;
        case 0: case 1:
            if (!sender->NextArg(value, QString(), true, missing))
                stop = true;
            else
                m_systemIniArgument = value;
            break;
        case 2: case 3:
            StartupValues.Trace = true;
            StartupValues.HideSplash = true;
            break;
        case 4: case 5:
            StartupValues.TraceToFile = true;
            break;
        case 6: case 7:
            if (!sender->NextArg(value, QString(), true, missing)) {
                stop = true;
            } else if (!value.isEmpty()) {
                // A relative path is meant from the current directory, not from the program's
                // folder. ServerDirGiven makes LoadConfiguration leave the "ServerPath" setting
                // aside and not create an embedded directory.
                StartupValues.ServerDir = QDir::cleanPath(QDir::current().absoluteFilePath(value));
                StartupValues.ServerDirGiven = true;
            }
            break;
        case 8:
            StartupValues.UseSQL = true;
            break;
        case 9:
            if (!sender->NextArg(value, QString(), true, missing))
                stop = true;
            else
                StartupValues.HaltStage = value.trimmed().toInt();
            break;
        case 10:
            StartupValues.HideSplash = true;
            break;
        case 11:
            StartupValues.SplashNormal = true;
            break;
        }
        if (stop)
            Continue = false;
    };
    // "The program stops" of the parser becomes this host's stop.
    auto savedHalt = TVeskParam::HaltHook;
    // The hook is static and this one refers to the local variable stop, so the earlier hook is
    // put back as soon as the parse returns.
    TVeskParam::HaltHook = [&stop] { stop = true; };
    const bool parsed = param.Parse();
    TVeskParam::HaltHook = savedHalt;
    if (stop || !parsed)
        Stop(1);
}

// Settles where everything lives and which engine is used, ending with the databases made.
// Problems that leave the program unable to run end in Stop(1), which raises here; lesser ones,
// such as a missing help file or tab settings file, are told to the user and the start goes on.
void TProgramHost::LoadConfiguration()
{
    StartupValues.ServerDir = StartupValues.ServerDir.isEmpty() ? StartupValues.ProgramDir : StartupValues.ServerDir;
    // The program's settings file (beside the program, else the site's) names the server
    // directory unless "/P" did.
    const QString localIni = ProgramSettingsFile(StartupValues.ProgramDir);
    if (!StartupValues.ServerDirGiven && QFileInfo::exists(localIni)) {
        TIniMemo ini(localIni);
        StartupValues.ServerDir = ini.ReadString(SettingsSection, QStringLiteral("ServerPath"), StartupValues.ServerDir);
    }
    // A reference, not a copy: a later change of StartupValues.ServerDir would move every path
    // built from server below.
    const QString& server = StartupValues.ServerDir;
    // The embedded default is made on first run.
    if (!StartupValues.ServerDirGiven && server == EmbeddedServerDirectory()
        && !QFileInfo::exists(server + QStringLiteral("/VeskSys.ini"))
        && !QFileInfo::exists(server + QStringLiteral("/Database")))
        CreateEmbeddedServerDirectory(server);
    // The default file lies in the server directory, but a file named on the command line is
    // resolved against the current directory.
    StartupValues.SystemIniFile = m_systemIniArgument.isEmpty()
        ? server + QStringLiteral("/VeskSys.ini")
        : QDir::cleanPath(QDir::current().absoluteFilePath(m_systemIniArgument));
    // A folder that is not a server directory (a typing mistake, a share not mounted) is
    // refused before anything is made in it.
    VerifyPathExists(server, true);
    VerifyPathExists(StartupValues.SystemIniFile, false);
    AttachFolder = server + QStringLiteral("/Attach/");
    QDir().mkpath(AttachFolder);
    StartupValues.WebDir = server + QStringLiteral("/VeskWeb/");
    InitArticlePath(StartupValues.WebDir);

    // Lives on after this method: the timer's shutdown check reads it, and does nothing as long as
    // it is null.
    SystemIniMemo = new TIniMemo(StartupValues.SystemIniFile);
    TIniMemo& ini = *SystemIniMemo;

    StartupValues.DatabaseLevel = ini.ReadInteger(SettingsSection, QStringLiteral("DatabaseLevel"), 0);
    WriteTrace(QStringLiteral("Database Level: "), QString::number(StartupValues.DatabaseLevel));
    // Either source can turn SQL on; the settings file cannot turn off what "/Sql" asked for.
    StartupValues.UseSQL = StartupValues.UseSQL || ini.ReadBool(SettingsSection, QStringLiteral("UseSQL"), false);
    IsSQL = StartupValues.UseSQL;
    if (IsSQL)
        LoadDriverSettings(SystemIniMemo);
    BuildSchemaNames();
    BuildCalcFieldSourceLists();
    ReadNotifyTemplateSettings(SystemIniMemo);

    ShowSplash();

    StartupValues.MailEnabled = ini.ReadBool(SettingsSection, QStringLiteral("MailEnabled"), true);
    ProgramUserOptions = new TVeskUserOptions();
    QStringList columns;
    ini.ReadSection(QStringLiteral("Log:DefaultColumns"), columns);
    // The names are mapped in place before they are stored, so DefaultColumnList holds current
    // field names even when the settings file still uses old ones.
    MapLegacyFieldNames(columns);
    if (!DefaultColumnList)
        DefaultColumnList = new QStringList;
    *DefaultColumnList = columns;

    // A newer copy of the program in the server directory: it is installed through the
    // package manager, never started from there.
    const QString serverCopy = server + QStringLiteral("/Vesk");
    const QString programFile = StartupValues.ProgramDir + QStringLiteral("/") + QStringLiteral("Vesk");
    // Canonical paths are compared so that a program reached through a symbolic link is not taken
    // for a second copy of itself.
    if (!IsNetworkPath(StartupValues.ProgramDir) && QFileInfo::exists(serverCopy)
        && QFileInfo(serverCopy).canonicalFilePath() != QFileInfo(programFile).canonicalFilePath()) {
        bool newer = false;
        // When the versions cannot be compared, newer stays false and the installed program simply
        // runs.
        try {
            newer = ZorvFileVersion().IsOlderThanFile(serverCopy);
        } catch (const Exception& e) {
            TraceIgnored(QStringLiteral("Server Copy"), e);
        }
        if (newer) {
            ClientSetupMode = 1;
            RunClientSetup();
            Stop(1);
        }
    }
    // Handed over as a copy, so that nothing StoreIniPath does to its argument can reach
    // StartupValues.ServerDir through the reference.
    QString stored = server;
    StoreIniPath(stored, ini, SettingsSection, StartupValues.ServerDirGiven, QStringLiteral("ServerPath"));

    // Running from the server directory over the network: offer a local install.
    if (StartupValues.ProgramDir.compare(server, Qt::CaseInsensitive) == 0 && IsNetworkPath(server)
        && !RegistrySettings->ReadBool(SettingsSection, QStringLiteral("RunLocalQuery"), false)) {
        const int answer = MessageBoxDlg(
            QStringLiteral("Optimize Vesk Performance"),
            QStringLiteral("You can run faster if you re-install the Vesk Client\rsoftware to run from your local PC.\r\r"
                           "Would you like to re-install the Vesk Client software\rto improve your performance?\r\r"),
            mtConfirmation, mbYesNoCancel);
        // Yes and No both settle the question for good; Cancel stores nothing, so it is asked
        // again at the next start.
        if (answer == mrYes || answer == mrNo)
            RegistrySettings->WriteBool(SettingsSection, QStringLiteral("RunLocalQuery"), true);
        if (answer == mrYes) {
            ClientSetupMode = 2;
            RunClientSetup();
            Stop(1);
        }
    }

    // The templates of the server directory, else the ones installed with the program.
    StartupValues.TemplateDir = ServerTemplateDir(server);
    const QString tabFile = Resolve(server, QStringLiteral("Default.zvp"));
    if (QFileInfo::exists(tabFile)) {
        DefaultTabSettingsFile = tabFile;
    } else {
        MessageBoxDlg(QStringLiteral("Initialization Error"),
                      QStringLiteral("The default tab settings file does not exist:\r") + tabFile + QStringLiteral(".")
                          + QStringLiteral("\r") + QStringLiteral("\r") + QStringLiteral("No default tab settings will be used."),
                      mtWarning, mbOK);
        DefaultTabSettingsFile.clear();
    }

    // Database level and directories.
    if (StartupValues.DatabaseLevel == 0 && (IsSQL || QFileInfo(server + QStringLiteral("/Database")).isDir()))
        StartupValues.DatabaseLevel = 1;
    if (StartupValues.DatabaseLevel >= 1) {
        StartupValues.DatabaseDir =
            Resolve(server, ini.ReadString(SettingsSection, QStringLiteral("DatabasePath"), QStringLiteral("Database")));
    } else {
        StartupValues.LogDir = Resolve(server, ini.ReadString(QStringLiteral("Log"), QStringLiteral("Path"), QStringLiteral("Log")));
        StartupValues.LookupsDir =
            Resolve(server, ini.ReadString(QStringLiteral("Lookups"), QStringLiteral("Path"), QStringLiteral("Lookups")));
        // The Database folder is assumed beside the Log folder: "/srv/vesk/Log" has "/Log" at 9,
        // so the first 9 characters give "/srv/vesk/Database". Without "/Log" in the path the
        // server directory is used.
        const int at = StartupValues.LogDir.indexOf(QStringLiteral("/Log"));
        StartupValues.DatabaseDir = at >= 0 ? StartupValues.LogDir.left(at) + QStringLiteral("/Database")
                                            : server + QStringLiteral("/Database");
    }

    const QString helpFile = ini.ReadString(SettingsSection, QStringLiteral("HelpFile"), QStringLiteral("Vesk.hlp"));
    // An empty name means that there is no help and skips the check below, rather than resolving
    // to the server directory itself.
    StartupValues.HelpFile = helpFile.isEmpty() ? QString() : Resolve(server, helpFile);
    if (!StartupValues.HelpFile.isEmpty() && !QFileInfo::exists(StartupValues.HelpFile))
        InitializationError(QStringLiteral("Cannot locate help file: ") + StartupValues.HelpFile);

    // The private directory: a folder of the user's own under TEMP.
    // A folder someone else made under that name is never used.
    StartupValues.PrivateDir = GetTempFolder() + QStringLiteral("/Vesk-") + GetNetworkUserName().toLower();
    QDir().mkpath(StartupValues.PrivateDir);
    // mkpath also succeeds for a folder that is already there, so its success says nothing about
    // whose folder it is; the owner is compared with the user this process runs as.
    if (QFileInfo(StartupValues.PrivateDir).ownerId() != ::geteuid()) {
        // mkdtemp replaces the six X characters in the buffer with the name it made, which is why
        // the pattern is a writable byte array and is decoded afterwards.
        QByteArray pattern = QFile::encodeName(StartupValues.PrivateDir + QStringLiteral("-XXXXXX"));
        if (::mkdtemp(pattern.data()))
            StartupValues.PrivateDir = QFile::decodeName(pattern);
    }
    // Applied at every start, so a folder left from an earlier run with wider rights is narrowed
    // to its owner too.
    QFile::setPermissions(StartupValues.PrivateDir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    Session().SetPrivateDir(StartupValues.PrivateDir);
    StartupValues.TraceFile = StartupValues.PrivateDir + QStringLiteral("/VeskTrace.txt");

    // The network locking directory.
    if (IsSQL) {
        StartupValues.NetFileDir = GetTempFolder();
    } else {
        // Has no default: a settings file without this entry ends the start below, and so the
        // settings of a new embedded directory name it.
        const QString netDir = ini.ReadString(SettingsSection, QStringLiteral("NetFileDir"), QString());
        StartupValues.NetFileDir = netDir.isEmpty() ? QString() : Resolve(server, netDir);
    }
    if (StartupValues.NetFileDir.isEmpty()) {
        InitializationError(QStringLiteral("Initialization Error\rNetwork locking directory is not defined."));
        Stop(1);
    }
    try {
        Session().SetNetFileDir(StartupValues.NetFileDir);
    } catch (const Exception& e) {
        TraceIgnored(QStringLiteral("NetFileDir"), e);
        InitializationError(QStringLiteral("Initialization Error\rInvalid network file path: \r") + StartupValues.NetFileDir);
        Stop(1);
    }

    ReadBDEVersion();
    const bool unusable = IsEngineTooOld()
        || (IsSQL && EngineVersion == 500 && !RegistrySettings->ReadBool(SettingsSection, QStringLiteral("SQLLoaded"), false));
    if (unusable) {
        // Remembers whether the setup was already tried. With EngineVersion 500 and "SQLLoaded"
        // unset under SQL, the first start reads 0, stores 500 and runs the client setup; the next
        // start reads 500 and shows the install prompt instead, so the setup is not run over and
        // over. A version below 500 goes to the prompt at once.
        const int installed = RegistrySettings->ReadInteger(SettingsSection, QStringLiteral("DBInstalled"), 0);
        RegistrySettings->WriteInteger(SettingsSection, QStringLiteral("DBInstalled"), 500);
        if (installed == 500 || EngineVersion < 500) {
            ShowClientInstallPrompt();
        } else {
            ClientSetupMode = 2;
            RunClientSetup();
        }
        Stop(1);
    }
    // The engine is configured before the database objects are made on it.
    ConfigureDatabaseEngine(IsSQL, IsSQL && IsOracle());
    CreateDatabases();
}

void TProgramHost::ShowSplash()
{
    if (StartupValues.HideSplash)
        return;
    m_splash->ShowCentered(!StartupValues.SplashNormal);
    // The event loop is not running yet during the start, so the splash would stay unpainted
    // without this.
    QApplication::processEvents();
}

void TProgramHost::ShowStatus(const QString& Text)
{
    if (m_splash)
        m_splash->ShowStatus(Text);
}

void TProgramHost::HideSplash()
{
    if (m_splash)
        m_splash->hide();
}

TDatabase* TProgramHost::CreateLocalDatabase(const QString& Name, const QString& Directory)
{
    // Checked here so that a wrong path is reported with its name and folder, rather than as an
    // engine error when the first table opens.
    if (!QFileInfo(Directory).isDir()) {
        InitializationError(QStringLiteral("Initialization Error\rIncorrect Database path for \"") + Name
                            + QStringLiteral("\"\rPath not found: ") + Directory);
        Stop(1);
    }
    auto* database = new TDatabase(this);
    database->setObjectName(QStringLiteral("DB") + Name.toUpper());
    database->SetDatabaseName(Name.toUpper());
    database->SetDriverName(QStringLiteral("STANDARD"));
    database->Params() = QStringList{QStringLiteral("Path=") + Directory};
    database->SetDirectory(Directory);
    database->SetKeepConnection(false);
    return database;
}

// Can be called again: the old databases are closed and deleted first, so a pointer kept from
// before the call is no longer valid afterwards.
void TProgramHost::CreateDatabases()
{
    for (TDatabase* database : m_databases) {
        database->Close();
        delete database;
    }
    m_databases.clear();
    delete m_sqlConnect;
    m_sqlConnect = nullptr;
    if (IsSQL) {
        auto* database = new TDatabase(this);
        database->SetLoginPrompt(false);
        database->SetExclusive(false);
        database->SetTransIsolation(tiReadCommitted);
        m_sqlConnect = new TZorvSQLConnect(this);
        m_sqlConnect->Database = database;
        m_sqlConnect->LoadFromIniMemo(SystemIniMemo);
        // The same upper-case name as in the local setups, so tables bound by DataDatabaseName
        // need not know which kind of database is behind it.
        database->SetDatabaseName(MainDatabaseName.toUpper());
        m_databases << database;
    } else if (StartupValues.DatabaseLevel == 0) {
        // The main database has to come first in the list; the lookups come second and exist apart
        // only at level 0.
        m_databases << CreateLocalDatabase(MainDatabaseName, StartupValues.LogDir)
                    << CreateLocalDatabase(QStringLiteral("Lookups"), StartupValues.LookupsDir);
    } else {
        m_databases << CreateLocalDatabase(MainDatabaseName, StartupValues.DatabaseDir);
    }
    DataDatabaseName = m_databases.first()->DatabaseName();
    // The cache would otherwise keep pointing at a database deleted above. A cache that belongs to
    // another owner is left alone, and on the first call during the start this host has not made
    // its own yet.
    if (ZorvLookupCache() && ZorvLookupCache()->parent() == this)
        ZorvLookupCache()->Database = m_databases.first();
}

// ------------------------------------------------------------------------------- timer

void TProgramHost::StartTimer()
{
    // The timer and its connection are made once, so calling this again restarts the timer without
    // a second tick handler. The interval is read anew each time.
    if (!m_timer) {
        m_timer = new QTimer(this);
        connect(m_timer, &QTimer::timeout, this, &TProgramHost::TimerTick);
    }
    m_timer->setInterval(TimerInterval);
    m_timer->start();
    CheckShutdown();
}

void TProgramHost::TimerTick()
{
    // A tick runs from an event loop: one inside a box the start-up shows while the host is
    // being made (the shutdown notice itself, left unanswered). A stop here must not raise
    // through that loop: it ends the loops, and the start-up that opened the box stops when
    // the box returns.
    const QScopedValueRollback<bool> notCreating(m_creating, false);
    // Adds the nominal interval, not the time that really passed, so the total stays on exact
    // multiples: 15000, 30000, 45000, 60000. CheckShutdown's remainder test depends on that.
    m_totalMs += m_timer ? m_timer->interval() : TimerInterval;
    CheckShutdown();
    // While a shutdown is due the windows are no longer refreshed.
    if (!m_due)
        PollChanges();
}

// Clears m_due along with the fresh read, so a caller has to work it out again from the new
// schedule before relying on it.
void TProgramHost::ReadShutdownState()
{
    ReadShutdownSchedule(m_schedule, *SystemIniMemo, QStringLiteral("Database Admin"));
    m_due = false;
}

void TProgramHost::ShowShutdownBox(const QString& FirstSentence)
{
    QString text = FirstSentence;
    if (loginInformation.LoggedIn)
        text += QStringLiteral("\r") + QStringLiteral("Vesk will shutdown in one minute.\r");
    text += QStringLiteral("\r\r") + QStringLiteral("Contact your database administrator for more information.") + QStringLiteral("\r");
    // The box is shown from the timer's own tick, and a timer does not fire again while its
    // tick runs: started anew, it goes on ticking while nobody answers the box, and the
    // next check stops the program with the box still open.
    if (m_timer && !m_stopped)
        m_timer->start();
    // Tells a tick that runs while the box waits that there is a box to close, should the shutdown
    // be lifted. The old value comes back when the box returns, even by an exception.
    const QScopedValueRollback<bool> open(m_boxOpen, true);
    MessageBoxDlg(QStringLiteral("System Shutdown"), text, mtInformation, mbOK);
}

void TProgramHost::CloseShutdownBox()
{
    // The box is found by its window title, so the title here and the one in ShowShutdownBox have
    // to stay the same. done ends the box's wait, and ShowShutdownBox returns to its caller.
    for (QWidget* window : QApplication::topLevelWidgets()) {
        auto* box = qobject_cast<QMessageBox*>(window);
        if (box && box->isVisible() && box->windowTitle() == QLatin1String("System Shutdown"))
            box->done(0);
    }
}

// Asks again from the settings file instead of trusting the state from before the box, which may
// have been open for a long time. ShutDown is set for a scheduled window as well, because
// PollChanges looks at that flag.
bool TProgramHost::ShutdownInForce()
{
    ReadShutdownState();
    m_due = m_schedule.ShutDown || IsInShutdownWindow(m_schedule);
    if (m_due)
        m_schedule.ShutDown = true;
    return m_due;
}

// Works in two steps: the first check that finds a shutdown warns, the next one that still finds
// it stops the program. A warning at a total of 60000 is followed by ticks at 75000, 90000 and
// 105000 that return early, and by the stop at 120000, the minute the box announces. A start
// without a login does not wait for that: it stops as soon as the box is closed, if the shutdown
// still holds.
void TProgramHost::CheckShutdown()
{
    struct TClosingStep
    {
        // Its destructor runs on every way out, including the early returns and a Stop that
        // raises. It forgets the warning once no shutdown is due, so that a later one is announced
        // anew, and restarts the timer unless the program is stopping.
        TProgramHost* Host;
        ~TClosingStep()
        {
            if (!Host->m_due)
                Host->m_warned = false;
            if (Host->m_timer && !Host->m_stopped)
                Host->m_timer->start();
        }
    } closing{this};
    // A total of 0 passes too, which is how the call from StartTimer checks straight away. Ticks
    // in between leave m_due as it was, so the warning is kept.
    if (m_totalMs % ShutdownCheckInterval != 0 || !SystemIniMemo)
        return;
    ReadShutdownState();
    if (m_schedule.ShutDown) {
        if (m_warned) {
            Stop(0);
            return;
        }
        m_warned = true;
        // Set before the box opens: ticks that run while it waits must see the shutdown as due, or
        // they would drop the warning and go on polling.
        m_due = true;
        ShowShutdownBox(QStringLiteral("Zorvane Vesk is currently shutdown for administration."));
        // A start-up goes on when the shutdown was lifted while its box was up.
        if (!loginInformation.LoggedIn && ShutdownInForce())
            Stop(0);
        return;
    }
    // Reached only when the administrator's direct switch is off; then the scheduled window
    // decides, with the same warning and stop.
    m_due = IsInShutdownWindow(m_schedule);
    if (m_due) {
        m_schedule.ShutDown = true;
        if (m_warned) {
            Stop(0);
            return;
        }
        m_warned = true;
        ShowShutdownBox(QStringLiteral("Zorvane Vesk is shutdown due to a scheduled shutdown."));
        if (!loginInformation.LoggedIn && ShutdownInForce())
            Stop(0);
    } else if (m_boxOpen) {
        // The shutdown was lifted while its box was up: the box no longer holds.
        CloseShutdownBox();
    }
}

// Reads the log rows written since LastChangeNumber and tells the open windows. Except is the
// window whose own change led to the poll, or null for a poll by the timer.
void TProgramHost::PollChanges(QObject* Except)
{
    if (m_stopped || QCoreApplication::closingDown() || m_schedule.ShutDown || !TabLog || !TabLog->Active()
        || !ChangedRecords)
        return;
    QObject* requestWindow = FindWindowOfKind(TWindowKind::Request);
    QObject* mainWindow = FindWindowOfKind(TWindowKind::Main);
    // A request window that is not open has nothing to be told again.
    const bool requestHandled = RefreshRequestWindow || !requestWindow;
    // The list is emptied only when both flags show that the last refresh was dealt with; a flag
    // goes false below when its window is told. Until then new changes are added to the old ones,
    // so a window that is slow to refresh misses none.
    if (RefreshListWindows && requestHandled)
        ChangedRecords->clear();
    try {
        TabLog->GetChangedRecords(*ChangedRecords, LastChangeNumber);
    } catch (const Exception& e) {
        // Only a lost connection is handled quietly here; other database errors go on to the
        // caller.
        if (!IsConnectionLost(e))
            throw;
        // One box for the loss, not one per poll: the polls go on quietly, each trying to
        // connect again, until one reaches the server.
        WriteTrace(QStringLiteral("Database Error"), e.Message());
        // The flag is set before the box opens, so a poll that fails while the box is still
        // waiting does not open a second one.
        if (!std::exchange(m_connectionLostShown, true))
            ShowConnectionLost();
        return;
    }
    // The server answered, so the next loss is shown again.
    m_connectionLostShown = false;
    if (ChangedRecords->isEmpty())
        return;
    // The window that made the change shows it already and is not told again.
    if (requestWindow && requestWindow == Except) {
        RefreshRequestWindow = true;
    } else if (requestWindow) {
        RefreshRequestWindow = false;
        SendRefresh(requestWindow, rcRecordsChangedElsewhere);
    }
    // Without a main window the flag is left alone; setting it false would keep the list from
    // being emptied, with no window there to be told.
    if (mainWindow) {
        RefreshListWindows = false;
        BroadcastToListWindows(nullptr, rcRecordsChangedElsewhere);
    }
}

const char* const TProgramHost::ConnectionLostCaption = "Database Connection Lost";

void TProgramHost::ShowConnectionLost()
{
    // The timer goes on while the box waits: its polls are quiet while the loss is shown.
    m_connectionLostShown = true;
    MessageBoxDlg(QString::fromLatin1(ConnectionLostCaption),
                  QString::fromLatin1(ConnectionLostMessage) + QStringLiteral("\r\r")
                      + QStringLiteral("The program connects again when it next uses the database. Changes that could "
                                       "not be saved are still in their windows: save them again when the server can "
                                       "be reached."),
                  mtError, mbOK);
}

// --------------------------------------------------------------------- exception handler

void TProgramHost::ApplicationException(const Exception& Error)
{
    // Decides how an error ends: before the start-up is finished it closes the program, afterwards
    // the user can go on after the message, apart from the engine errors below that call Stop.
    const bool starting = !StartupValues.StartupFinished;
    // Called from the event loop: a stop here ends the loop, it never raises.
    const QScopedValueRollback<bool> notCreating(m_creating, false);
    if (m_splash)
        m_splash->LeaveTop();
    WriteTrace(QStringLiteral("Database Error"), Error.Message());
    bool standardBox = true;
    // A start-up that meets a damaged database file ends with that said.
    if (starting && ReportDamagedDatabaseError(Error)) {
        Stop(1);
        return;
    }
    // A connection lost during the start is not caught here but falls through to the plain box and
    // the stop, since there are no windows yet whose work could be kept.
    if (!starting && IsConnectionLost(Error)) {
        ShowConnectionLost();
        return;
    }
    // The cast gives null for any other kind of exception, and then only the plain box is shown.
    if (const auto* engine = dynamic_cast<const EDBEngineError*>(&Error); engine && engine->ErrorCount() > 0) {
        const int code = engine->ErrorCode();
        // Codes are written in hexadecimal, while the comparisons below are decimal: 12033 appears
        // in the trace as 2f01, and 8458 as 210a.
        WriteTrace(QStringLiteral("DBError"), QStringLiteral("Error Code: %1").arg(code, 0, 16));
        if (code == 12033 || code == 8456 || code == 8457 || code == 8715) {
            ShowClientInstallPrompt();
            Stop(1);
            return;
        }
        if (code == 8458) {
            if (IsSQL)
                MessageBoxDlg(QStringLiteral("Database Installation Error"),
                              QStringLiteral("Please make certain that the ")
                                  + (IsOracle() ? QStringLiteral("Oracle") : QStringLiteral("Microsoft SQL"))
                                  + QStringLiteral("\r") + QStringLiteral("client software is properly installed."),
                              mtError, mbOK);
            else
                ShowClientInstallPrompt();
            Stop(1);
            return;
        }
        if (code == 15879 || code == 15880) {
            ShowSQLClientRequired();
            Stop(1);
            return;
        }
        // standardBox stays true here, so the error's own text follows once the repair question
        // has been dealt with.
        if (code == DBIERR_INDEXOUTOFDATE) {
            AskRepairDatabase(QString(), Error.Message());
        } else if ((code >= 8708 && code <= 8710) || code == 10260) {
            MessageBoxDlg(QStringLiteral("Record Deleted"),
                          Error.Message() + QStringLiteral("\r\r") + QStringLiteral("Error Code: %1").arg(code, 0, 16),
                          mtError, mbOK);
            // The request window leaves the request that is gone.
            if (IProgramWindows* windows = ProgramWindows())
                windows->LeaveDeletedRequest();
            // The box above already gave the message together with its code.
            standardBox = false;
        }
    }
    if (standardBox)
        MessageBoxDlg(QApplication::applicationName(), Error.Message(), mtError, mbOK);
    if (starting) {
        MessageBoxDlg(ApplicationTitle + QStringLiteral(" Closing"), QStringLiteral("  The program cannot continue."),
                      mtError, mbOK);
        Stop(1);
    }
}
