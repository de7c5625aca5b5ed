/*
 * Starts the database utility and serves as its host for messages, the run log and program stop.
 * The constructor runs Start, which reads the command line, finds the server directory, loads the
 * system INI file and sets up the databases, in that order because each step uses the results
 * before it. Messages go through ShowMessageAndLog to the work line, the log and, in an attended
 * run, a message box. During start-up Halt throws EAbort to unwind to the constructor, which keeps
 * the exit code; later it ends the event loop or calls the hook.
 */
#include "dbutil/utilityhost.h"

#include "controls/veskparam.h"
#include "data/inimemo.h"
#include "data/messagebox.h"
#include "data/pathroutines.h"
#include "data/schema/newserverdir.h"
#include "data/schema/dbengine.h"
#include "data/schema/schemanames.h"
#include "data/schema/sqlsettings.h"
#include "data/schema/zorvtables.h"
#include "data/dbtracing.h"
#include "data/trace.h"
#include "platform/core/datetime.h"
#include "platform/core/exception.h"
#include "platform/core/formatting.h"
#include "platform/db/database.h"
#include "platform/db/dberrors.h"
#include "platform/db/session.h"
#include "platform/ui/application.h"
#include "platform/ui/dialogseam.h"

#include <QCoreApplication>
#include <cstdlib>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTextStream>

// When set, Halt calls this instead of QCoreApplication::exit.
std::function<void(int Code)> TUtilityHost::HaltHook;

namespace {

const QString SettingsSection = QStringLiteral("Settings");
const QString ApplicationTitleText = QStringLiteral("Database Utility");

// The parent directory of a directory, without a trailing separator.
QString ParentDirectory(const QString& Directory)
{
    // For "/srv/app/Database/" the result is "/srv/app". The length test keeps a parent of "/"
    // from being stripped to nothing.
    QString parent = QFileInfo(RemoveTrailingBackslash(Directory)).path();
    return parent.size() > 1 ? RemoveTrailingBackslash(parent) : parent;
}

// The system INI file of a server directory: "VeskSys.ini", else the one file there whose
// name matches it ignoring case.
QString DefaultSystemIni(const QString& ServerPath)
{
    const QString exact = ServerPath + QStringLiteral("/VeskSys.ini");
    if (QFileInfo::exists(exact))
        return exact;
    const QStringList matches = QDir(ServerPath).entryList(QDir::Files | QDir::Hidden).filter(
        QRegularExpression(QStringLiteral("^vesksys\\.ini$"), QRegularExpression::CaseInsensitiveOption));
    // With no match or several, the exact name is returned although no such file exists, so the
    // callers' existence checks decide what follows.
    return matches.size() == 1 ? ServerPath + QLatin1Char('/') + matches.first() : exact;
}

// One message, one line: line breaks inside it become blanks.
QString OneLine(const QString& Text)
{
    // The pair is replaced first so that it becomes one blank and not two: "a\r\nb" gives "a b".
    return QString(Text)
        .replace(QStringLiteral("\r\n"), QStringLiteral(" "))
        .replace(QLatin1Char('\r'), QLatin1Char(' '))
        .replace(QLatin1Char('\n'), QLatin1Char(' '));
}

} // namespace

TUtilityHost::TUtilityHost(const QStringList& Arguments, const QString& ProgramFile, QObject* Parent) : QObject(Parent)
{
    setObjectName(QStringLiteral("UtilityHost"));
    m_param = new TVeskParam(this);
    // Two levels are needed because Halt in the inner handler may itself throw EAbort, which a
    // handler of the same try block would not catch.
    try {
        try {
            Start(Arguments, ProgramFile);
        } catch (const EAbort&) {
            throw;
        } catch (const Exception& e) {
            // Nothing of the utility works without its start-up: the error is shown, the
            // program stops.
            HandleApplicationException(e);
            Halt(1);
        }
    } catch (const EAbort&) {
        // The start-up stopped the program (Halt kept the exit code).
        if (!m_halted)
            m_exitCode = 1;
        // The object is still fully constructed after a failed start; its owner has to look at the
        // halted state and exit code.
        m_halted = true;
    }
}

TUtilityHost::~TUtilityHost()
{
    CloseLog();
    // Closes the connections here; the objects are children of this host and are deleted by
    // QObject afterwards.
    for (TDatabase* database : m_databases)
        database->Close();
    // Withdraws the registration made in Start, but only if no other host has taken its place.
    if (HostServices() == this)
        SetHostServices(nullptr);
}

void TUtilityHost::HaltProgram()
{
    // Ends the process at once with code 0, without going through Halt or its hook.
    std::exit(0);
}

int TUtilityHost::ExecuteLogin(const QString&, bool)
{
    // No login is offered: both arguments are ignored and the answer is a cancel.
    return mrCancel;
}

void TUtilityHost::Halt(int Code)
{
    // State and code are stored before the throw because the constructor's handler reads them.
    // Outside start-up this method returns to its caller, so code after a call to Halt still runs
    // unless the caller leaves by itself.
    m_halted = true;
    m_exitCode = Code;
    if (m_starting)
        throw EAbort();
    if (HaltHook)
        HaltHook(Code);
    else
        QCoreApplication::exit(Code);
}

// ---------------------------------------------------------------------------------
// Messages and the run log.

void TUtilityHost::SetWorkLine(const std::function<void(const QString& Line)>& WorkLine)
{
    m_workLine = WorkLine;
    // Hands over a message that came before there was a receiver, and does so once. Only the
    // latest one is kept. With an empty function the exchange is not reached and the message goes
    // on waiting.
    if (m_workLine && std::exchange(m_lineWaits, false))
        m_workLine(m_waitingLine);
}

void TUtilityHost::ShowMessageAndLog(const QString& Caption, const QString& Text, int DialogType, bool Stamp)
{
    // A message without text shows its caption as the text.
    const QString text = Text.isEmpty() ? Caption : Text;
    // A lone "\n" stays in the work line; the log entry further down goes through OneLine, which
    // removes those too.
    const QString line = QString(text).replace(QStringLiteral("\r\n"), QStringLiteral(" ")).replace(QLatin1Char('\r'), QLatin1Char(' '));
    if (m_workLine) {
        m_workLine(line);
    } else {
        m_waitingLine = line;
        m_lineWaits = true;
    }
    // An unattended run writes what it would have asked into the log, open or not.
    const bool boxType = DialogType >= mtWarning && DialogType <= mtConfirmation;
    // The log is opened for this one message only if it is closed and has a name; borrowLog
    // remembers that, so a log already open for the run is left open.
    const bool borrowLog = m_autorun && boxType && !m_logFile.isOpen() && !m_logFileName.isEmpty();
    if (borrowLog)
        OpenLog();
    if (m_logFile.isOpen()) {
        QTextStream out(&m_logFile);
        // The negative width pads the stamp on the right to 25 characters, so stamped messages
        // start in the same column.
        if (Stamp)
            out << QStringLiteral("%1").arg(FormatDateTime(QStringLiteral("c"), Now()), -25);
        out << OneLine(text) << '\n';
        // The stream is emptied into the file object and that into the file, so the line is
        // written out even if the program stops soon after.
        out.flush();
        m_logFile.flush();
    }
    if (borrowLog)
        CloseLog();
    // Types outside the range from warning to confirmation bring up no box, so a caller can log
    // such a message and ask its own question.
    if (boxType && !m_autorun)
        MessageBoxDlg(Caption, text, DialogType, mbOK);
}

void TUtilityHost::OpenLog()
{
    // Calling it twice is harmless, and without a name the run simply has no log.
    if (m_logFileName.isEmpty() || m_logFile.isOpen())
        return;
    m_logFile.setFileName(m_logFileName);
    // Opened for appending, so the entries of earlier runs are kept.
    if (!m_logFile.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text)) {
        const QString name = m_logFileName;
        // The name must be cleared before the message below: in an unattended run
        // ShowMessageAndLog would otherwise borrow the log, call OpenLog again and fail the same
        // way without end.
        m_logFileName.clear();
        if (LogLost)
            LogLost();
        ShowMessageAndLog(QStringLiteral("Cannot Open Log"),
                          QStringLiteral("Cannot open log file: \r\n") + name + QStringLiteral("\r\n\r\n")
                              + QStringLiteral("Continuing without a log file."),
                          mtInformation, false);
    }
}

void TUtilityHost::CloseLog()
{
    // The name is kept, so OpenLog can open the same log again.
    if (m_logFile.isOpen())
        m_logFile.close();
}

void TUtilityHost::ReportFatal(const QString& Caption, const QString& Text)
{
    ShowMessageAndLog(Caption, Text, mtError, true);
    // An unattended run has no message box, so the error also goes to the standard error stream.
    if (m_autorun)
        QTextStream(stderr) << Caption << ": " << QString(Text).replace(QLatin1Char('\r'), QLatin1Char(' ')) << "\n";
    // During start-up this throws, so the code after a ReportFatal call in the path set-up is not
    // reached.
    Halt(1);
}

void TUtilityHost::EngineMissing(const QString& Message)
{
    // The engine is Qt's SQL drivers: the missing piece is a Debian package, installed by
    // the administrator; nothing is run from the server directory.
    ShowMessageAndLog(QStringLiteral("Database Engine Error"),
                      Message + QStringLiteral("\r\r")
                          + QStringLiteral("You must install the Debian package libqt6sql6-sqlite (and libqt6sql6-odbc "
                                           "for an SQL server) to continue."),
                      mtError, true);
    // The second message carries no stamp, as it belongs to the one just logged.
    ShowMessageAndLog(ApplicationTitleText + QStringLiteral(" Closing"), QStringLiteral("  The program cannot continue."),
                      mtError, false);
    Halt(1);
}

void TUtilityHost::HandleAppException(const Exception& Error)
{
    // The cast gives null for errors that do not come from the engine; those still count as a
    // missing engine when StartupFailureKind says so.
    const auto* engine = dynamic_cast<const EDBEngineError*>(&Error);
    if ((engine && IsFatalDatabaseError(engine->ErrorCode())) || StartupFailureKind == 3) {
        EngineMissing(Error.Message());
        return;
    }
    ShowMessageAndLog(ApplicationTitleText, Error.Message(), mtError, true);
}

// ---------------------------------------------------------------------------------
// Start-up.

void TUtilityHost::ParamMatch(bool& Continue)
{
    QString value;
    // The index is the position in the list Start passes to SetItems, where two neighbouring
    // entries are spellings of one option. List and cases must be changed together, or arguments
    // would set the wrong option.
    switch (m_param->ItemIndex()) {
    case -1: // a bare argument names the system INI file
        // An argument that is neither an option nor a suitable file clears Continue and leaves
        // before the line at the end that sets it.
        if (!m_param->CurrentArgIsFile(QStringLiteral("VeskAdm"))) {
            Continue = false;
            return;
        }
        m_iniFileArgument = m_param->GetCurrentArg();
        break;
    case 0:
    case 1: // "/File", "/F"
        // The member is set only when a value was found, so a missing one leaves the setting as it
        // was.
        if (m_param->NextArg(value, QString(), true, QStringLiteral("Required Argument Missing: ")))
            m_iniFileArgument = value;
        break;
    case 2:
    case 3: // "/Backupdir", "/B": the path as given (its case is the path used)
        if (m_param->NextArg(value, QString(), true, QStringLiteral("Required Argument Missing: "))) {
            m_backupDir = value;
            m_backupDirGiven = true;
        }
        break;
    case 4:
    case 5:
        m_daily = true;
        break;
    case 6:
    case 7:
        m_autorun = true;
        break;
    case 8:
    case 9:
        m_stopOnError = true;
        break;
    case 10:
    case 11: // "/Migrate": accepted, no effect
        break;
    case 12:
    case 13:
        if (m_param->NextArg(value, QString(), true, QStringLiteral("Required Argument Missing: ")))
            m_paths.ServerPath = value;
        break;
    case 14:
    case 15:
        if (m_param->NextArg(value, QString(), true, QStringLiteral("Required Argument Missing: "))) {
            bool ok = false;
            // "/T 3" selects page 3, while "/T abc" falls back to page 1.
            const int page = value.trimmed().toInt(&ok);
            m_startPage = ok ? page : 1;
        }
        break;
    case 16:
    case 17:
        m_compact = true;
        break;
    case 18:
    case 19:
        // A repair is part of the compact job, so it switches that on as well.
        m_repair = true;
        m_compact = true;
        break;
    default:
        break;
    }
    Continue = true;
}

void TUtilityHost::Start(const QStringList& Arguments, const QString& ProgramFile)
{
    // Done before anything can fail, so this object is already the registered host when an error
    // is reported.
    SetHostServices(this);
    // The dataset layer traces through the utility's trace.
    TraceDatabaseLayer();
    m_programDir = RemoveTrailingBackslash(QFileInfo(ProgramFile).absolutePath());

    // The command line.
    m_startPage = 1;
    m_param->BadMessage = QStringLiteral("Invalid Command Argument: ");
    m_param->haltOnBadParameter = false;
    m_param->SetItems({QStringLiteral("/File"), QStringLiteral("/F"), QStringLiteral("/Backupdir"), QStringLiteral("/B"),
                       QStringLiteral("/Daily"), QStringLiteral("/D"), QStringLiteral("/Autorun"), QStringLiteral("/A"),
                       QStringLiteral("/Stoponerror"), QStringLiteral("/S"), QStringLiteral("/Migrate"), QStringLiteral("/M"),
                       QStringLiteral("/P"), QStringLiteral("/Path"), QStringLiteral("/T"), QStringLiteral("/Tab"),
                       QStringLiteral("/Compact"), QStringLiteral("/C"), QStringLiteral("/Repair"), QStringLiteral("/R")});
    // The program file goes first, ahead of the real arguments.
    m_param->SetArguments(QStringList{ProgramFile} + Arguments);
    m_param->onMatch = [this](TVeskParam*, bool& Continue) { ParamMatch(Continue); };
    // Halt throws here, so nothing below runs with a bad command line.
    if (!m_param->Parse())
        Halt(1);
    // The job options override a page given with "/T": compact or repair forces page 2, and an
    // unattended run without them page 1.
    if (m_compact || m_repair) {
        m_compact = true;
        m_startPage = 2;
    } else if (m_autorun) {
        m_startPage = 1;
    }

    // The server directory and the system INI file.
    try {
        // A directory from the command line wins; the search, which may ask the user, runs only
        // without one.
        QString server = m_paths.ServerPath.isEmpty() ? FindServerDirectory() : m_paths.ServerPath;
        VerifyPathExists(server, true);
        m_paths.ServerPath = RemoveTrailingBackslash(ExpandPath(server));
        BuildSchemaNames();
        // The member is passed by reference, so the path cleaned up in there is the one used from
        // here on.
        InitDatabasePaths(m_paths.ServerPath);
    } catch (const EAbort&) {
        // An abort comes from a Halt whose reason was already given, or from a cancelled prompt,
        // so it is passed on without another message.
        throw;
    } catch (const Exception& e) {
        // A missing server directory or INI file, a missing engine: shown, then the end.
        HandleApplicationException(e);
        Halt(1);
    }

    // The connection the SQL page's upload would use, from the settings made before.
    if (!m_sqlConnect) {
        // With an SQL server InitDatabasePaths has made this object already; here it is made for a
        // local database only.
        m_sqlConnect = new TZorvSQLConnect(this);
        try {
            m_sqlConnect->LoadFromIniMemo(m_systemIni.get());
        } catch (const Exception& e) {
            // Settings not made yet: the page starts empty.
            TraceIgnored(QStringLiteral("SQL settings"), e);
        }
    }

    // Help file.
    const QString helpFile = m_systemIni->ReadString(SettingsSection, QStringLiteral("HelpFile"), QStringLiteral("Vesk.hlp"));
    m_paths.HelpFile = helpFile.isEmpty() ? QString() : ResolvePath(m_paths.ServerPath, helpFile);
    if (!m_paths.HelpFile.isEmpty() && !QFileInfo::exists(m_paths.HelpFile))
        ShowMessageAndLog(QStringLiteral("Cannot Open Help File"),
                          QStringLiteral("Cannot locate help file: \r") + m_paths.HelpFile, mtError, false);

    // Stale lock registrations of programs that no longer run.
    if (!m_paths.UseSQL) {
        DeleteNetFiles(QStringLiteral("Database/pdoxusrs.lck"), true);
        DeleteNetFiles(QStringLiteral("Database/BadTable/pdoxusrs.lck"), true);
    }

    // The log lies beside the database directory: "/srv/app/Database" gives
    // "/srv/app/Database.log". Start sets the name only here, after the paths are known, so
    // messages from the steps above cannot borrow the log.
    m_logFileName = ParentDirectory(m_paths.DatabaseDir) + QStringLiteral("/Database.log");
}

QString TUtilityHost::FindServerDirectory()
{
    // Without "/P" the utility works on the server directory Vesk would start on: the one the
    // program's settings name ("Vesk.ini" beside it, else the site's), else the program's
    // own folder when it is one, else the user's embedded default. When none is, the user
    // is asked for it.
    const QString localIni = ProgramSettingsFile(m_programDir);
    if (QFileInfo::exists(localIni)) {
        // An entry made of blanks counts as not set, and the search goes on.
        const QString named = TIniMemo(localIni).ReadString(SettingsSection, QStringLiteral("ServerPath"), QString());
        if (!named.trimmed().isEmpty())
            return named.trimmed();
    }
    // A folder counts as a server directory when a system INI file is found in it; the program's
    // own folder is tried first.
    for (const QString& candidate : {m_programDir, EmbeddedServerDirectory()}) {
        if (QFileInfo::exists(DefaultSystemIni(candidate)))
            return candidate;
    }
    const QString chosen = PromptFolder(nullptr, QStringLiteral("Select the Vesk Server Directory"), EmbeddedServerDirectory());
    // A cancelled choice stops the start; the throw in Halt keeps an empty path from being
    // returned.
    if (chosen.isEmpty())
        Halt(1);
    return chosen;
}

void TUtilityHost::InitDatabasePaths(QString& ServerPath)
{
    if (ServerPath.isEmpty())
        ServerPath = m_programDir;
    ServerPath = RemoveTrailingBackslash(ExpandPath(ServerPath));
    // The file named on the command line wins over the one in the server directory.
    m_paths.SystemIniFile =
        m_iniFileArgument.isEmpty() ? DefaultSystemIni(ServerPath) : ExpandPath(m_iniFileArgument);
    VerifyPathExists(ServerPath, true);
    VerifyPathExists(m_paths.SystemIniFile, false);
    m_systemIni = std::make_unique<TIniMemo>(m_paths.SystemIniFile);
    StoreIniPath(ServerPath, *m_systemIni, SettingsSection, false, QStringLiteral("ServerPath"));
    // The path has just been passed to StoreIniPath, so a trailing separator is removed once more
    // before file names are appended to it.
    ServerPath = RemoveTrailingBackslash(ServerPath);

    m_paths.UseSQL = m_systemIni->ReadBool(SettingsSection, QStringLiteral("UseSQL"), false);
    IsSQL = m_paths.UseSQL;
    LoadDriverSettings(m_systemIni.get());
    m_paths.DatabaseLevel = m_systemIni->ReadInteger(SettingsSection, QStringLiteral("DatabaseLevel"), 0);
    // A level of 0, which is also the default for a missing entry, is raised to 1 for an SQL
    // server or when the server directory has a "Database" folder. Otherwise it stays 0.
    if (m_paths.DatabaseLevel == 0 && (m_paths.UseSQL || QFileInfo(ServerPath + QStringLiteral("/Database")).isDir()))
        m_paths.DatabaseLevel = 1;
    // Built a second time because the SQL switch and the level are known only now; Start's first
    // call came before the INI file was read.
    BuildSchemaNames();
    // From level 1 on a single directory is set. At level 0 the main tables and the lookups have
    // separate ones, each with its own INI section.
    if (m_paths.DatabaseLevel >= 1) {
        m_paths.DatabaseDir = ResolvePath(
            ServerPath, m_systemIni->ReadString(SettingsSection, QStringLiteral("DatabasePath"), QStringLiteral("Database")));
    } else {
        m_paths.DatabaseDir =
            ResolvePath(ServerPath, m_systemIni->ReadString(QStringLiteral("Log"), QStringLiteral("Path"), QStringLiteral("Log")));
        m_paths.LookupsDir = ResolvePath(
            ServerPath, m_systemIni->ReadString(QStringLiteral("Lookups"), QStringLiteral("Path"), QStringLiteral("Lookups")));
    }
    m_paths.DatabaseDir = RemoveTrailingBackslash(m_paths.DatabaseDir);
    m_paths.LookupsDir = RemoveTrailingBackslash(m_paths.LookupsDir);

    ConfigureDatabaseEngine(true, true);

    const QString netDir = m_systemIni->ReadString(SettingsSection, QStringLiteral("NetFileDir"), QString());
    m_paths.NetFileDir = netDir.isEmpty() ? QString() : ResolvePath(ServerPath, netDir);
    // The locking directory is required even for an SQL server, as this check comes before the two
    // cases part.
    if (m_paths.NetFileDir.isEmpty())
        ReportFatal(QStringLiteral("Database Error"), QStringLiteral("The network locking directory is not defined."));
    try {
        // The session refuses an unusable directory by throwing; the cause goes to the trace and
        // the user sees the path.
        Session().SetNetFileDir(m_paths.NetFileDir);
    } catch (const Exception& e) {
        TraceIgnored(QStringLiteral("NetFileDir"), e);
        ReportFatal(QStringLiteral("Database Error"), QStringLiteral("Invalid network file path: \r") + m_paths.NetFileDir);
    }

    if (m_paths.UseSQL) {
        auto* database = new TDatabase(this);
        database->SetLoginPrompt(false);
        m_sqlConnect = new TZorvSQLConnect(this);
        m_sqlConnect->Database = database;
        try {
            m_sqlConnect->LoadFromIniMemo(m_systemIni.get());
        } catch (const Exception& e) {
            // Incomplete settings: the shutdown page still works without the server.
            TraceIgnored(QStringLiteral("SQL settings"), e);
        }
        // Has to follow the loading, since the name comes from the settings. The database gets it
        // in upper case, while the aliases below keep it as written.
        database->SetDatabaseName(m_sqlConnect->DatabaseName.toUpper());
        m_databases << database;
        m_paths.MainAlias = m_sqlConnect->DatabaseName;
        m_paths.LookupsAlias = m_sqlConnect->DatabaseName;
    } else {
        m_paths.MainAlias = QStringLiteral("Zorvane_Vesk_");
        // The list is what the destructor closes, so each database made here must be added to it.
        m_databases << OpenStandardDatabase(m_paths.MainAlias, m_paths.DatabaseDir);
        // Only level 0 has a second directory and therefore a second database.
        if (m_paths.DatabaseLevel == 0) {
            m_paths.LookupsAlias = QStringLiteral("Lookups");
            m_databases << OpenStandardDatabase(m_paths.LookupsAlias, m_paths.LookupsDir);
        }
    }
}

TDatabase* TUtilityHost::OpenStandardDatabase(const QString& AliasName, const QString& Directory)
{
    // ReportFatal throws during start-up, so no database object is made for a directory that is
    // not there.
    if (!QFileInfo(Directory).isDir())
        ReportFatal(QStringLiteral("Database Error"), QStringLiteral("Incorrect Database path for \"") + AliasName.toUpper()
                                                          + QStringLiteral("\"\rPath not found: ") + Directory);
    auto* database = new TDatabase(this);
    database->setObjectName(QStringLiteral("DB") + AliasName.toUpper());
    database->SetDatabaseName(AliasName.toUpper());
    database->SetDriverName(QStringLiteral("STANDARD"));
    database->Params() = QStringList{QStringLiteral("Path=") + Directory};
    // The table utility looks a database up by this directory, so repairs can use this connection
    // instead of opening another.
    database->SetDirectory(Directory);
    // The database is only configured here; this method does not open it.
    database->SetKeepConnection(true);
    return database;
}
