#include "data/shell/logins.h"

#include "data/filter/filtertable.h"
#include "data/generalroutines.h"
#include "data/inimemo.h"
#include "data/pathroutines.h"
#include "data/shell/recordlists.h"
#include "data/schema/dbengine.h"
#include "data/schema/schemanames.h"
#include "data/schema/sqlsettings.h"
#include "data/schema/zorvtables.h"
#include "data/shell/appglobals.h"
#include "data/shell/shellservices.h"
#include "data/shell/userfiles.h"
#include "data/trace.h"
#include "platform/core/exception.h"
#include "platform/core/descriptor.h"
#include "platform/core/formatting.h"
#include "platform/db/database.h"
#include "platform/db/session.h"
#include "platform/db/table.h"

#include <QFile>
#include <QFileInfo>
#include <memory>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

TemplateInfoType TemplateInfo;

namespace {

const QString WebUserName = QStringLiteral("VeskWeb User");

// A table opened here for the length of one routine.
std::unique_ptr<TTable> OpenOwnTable(const QString& TableName, TFilterTable* FilterTable)
{
    return std::unique_ptr<TTable>(CreateAndOpenTable(TableName, FilterTable));
}

// The attachment folder opened without following a symbolic link at its last step (the
// server directory above it is the user's own choice); -1 with errno set when it cannot be.
int OpenAttachFolder()
{
    QString folder = AttachFolder;
    while (folder.size() > 1 && (folder.endsWith(QLatin1Char('/')) || folder.endsWith(QLatin1Char('\\'))))
        folder.chop(1);
    if (folder.isEmpty()) {
        errno = ENOENT;
        return -1;
    }
    const QByteArray path = QFile::encodeName(folder);
    const int fd = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0 && errno == ENOTDIR) {
        // A link to a folder reports itself as "not a folder" to some kernels.
        struct stat st;
        if (::lstat(path.constData(), &st) == 0 && S_ISLNK(st.st_mode))
            errno = ELOOP;
    }
    return fd;
}

// One file name of the folder, never a path: no separator of either kind, no "." or "..".
bool IsPlainAttachmentName(const QString& Name)
{
    return !Name.isEmpty() && Name != QLatin1String(".") && Name != QLatin1String("..")
           && !Name.contains(QLatin1Char('/')) && !Name.contains(QLatin1Char('\\')) && !Name.contains(QChar(0));
}

// Creates Name in the folder Dir only when nothing of that name exists there (a symbolic
// link included) and hands it back open for writing; null when it cannot be made.
std::unique_ptr<QFile> CreateExclusiveIn(int Dir, const QString& Name)
{
    if (Dir < 0 || !IsPlainAttachmentName(Name))
        return nullptr;
    const int fd = ::openat(Dir, QFile::encodeName(Name).constData(),
                            O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0)
        return nullptr;
    auto file = std::make_unique<QFile>(AttachmentPath(Name));
    if (!file->open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return nullptr;
    }
    return file;
}

QString SystemText(int Error)
{
    return QString::fromLocal8Bit(std::strerror(Error));
}

} // namespace

// ---------------------------------------------------------------------------------
// Logins

void RecordLogin(const QString& NetUser, const QString& PersonIn, QString& CurrentPerson,
                 TFilterTable* FilterTable)
{
    const QString Person = PersonIn.toUpper();
    if (!FilterTable)
        return;
    if (!IsSQL) {
        try {
            std::unique_ptr<TTable> sysInfo = OpenOwnTable(tnSysInfo, FilterTable);
            if (sysInfo) {
                if (!CurrentPerson.isEmpty())
                    RecordLogout(NetUser, CurrentPerson, sysInfo.get(), FilterTable, nullptr);
                if (!sysInfo->Active())
                    sysInfo->Open();
                if (sysInfo->FindKey({Person})) {
                    sysInfo->Edit();
                } else {
                    sysInfo->Insert();
                    sysInfo->Fields(0)->SetAsString(Person);
                    sysInfo->Fields(1)->SetAsString(NetUser);
                }
                sysInfo->FieldByName(fnConnected)->SetAsInteger(1);
                sysInfo->FieldByName(fnConn_last)->SetValue(sysInfo->FieldByName(fnConn_Time)->Value());
                sysInfo->FieldByName(fnConn_Time)->SetAsDateTime(Now());
                AddToIntegerField(sysInfo.get(), fnConnects, 1);
                sysInfo->Post();
                sysInfo->Close();
                CurrentPerson = Person;
            }
        } catch (const Exception& e) {
            // The connection count is informative only: the login goes on without it.
            TraceIgnored(QStringLiteral("Login: SysInfo login of ") + Person + QStringLiteral(" failed"), e);
        }
    }
    try {
        std::unique_ptr<TTable> login = OpenOwnTable(tnLogin, FilterTable);
        if (!login)
            return;
        if (login->FindKey({NetUser, Person})) {
            login->Edit();
        } else {
            login->Insert();
            login->Fields(0)->SetAsString(NetUser);
            login->Fields(1)->SetAsString(Person);
        }
        login->FieldByName(fnConn_Time)->SetAsDateTime(Now());
        login->Post();
        login->Close();
    } catch (const Exception& e) {
        // The login list only informs the administrator; the user stays logged in.
        TraceIgnored(QStringLiteral("Login: Login row of ") + Person + QStringLiteral(" failed"), e);
    }
}

void RecordLogout(const QString& NetUser, const QString& PersonIn, TTable* SysInfoTable,
                  TFilterTable* FilterTable, TTable* LoginTable)
{
    const QString Person = PersonIn.toUpper();
    if (Person.isEmpty())
        return;
    if (!IsSQL) {
        try {
            std::unique_ptr<TTable> own;
            TTable* sysInfo = SysInfoTable;
            if (!sysInfo && FilterTable) {
                own = OpenOwnTable(tnSysInfo, FilterTable);
                sysInfo = own.get();
            }
            if (sysInfo) {
                if (!sysInfo->Active())
                    sysInfo->Open();
                if (sysInfo->FindKey({Person})) {
                    sysInfo->Edit();
                    sysInfo->FieldByName(fnConnected)->SetAsInteger(0);
                    sysInfo->Post();
                }
                sysInfo->Close();
            }
        } catch (const Exception& e) {
            // A stale "Connected" mark is informative only: the logout goes on.
            TraceIgnored(QStringLiteral("Login: SysInfo logout of ") + Person + QStringLiteral(" failed"), e);
        }
    }
    try {
        std::unique_ptr<TTable> own;
        TTable* login = LoginTable;
        if (!login && FilterTable) {
            own = OpenOwnTable(tnLogin, FilterTable);
            login = own.get();
        }
        if (!login)
            return;
        if (!login->Active())
            login->Open();
        if (login->FindKey({NetUser, Person}))
            login->Delete();
        login->Close();
    } catch (const Exception& e) {
        // A row left behind only shows the user as still connected; the logout goes on.
        TraceIgnored(QStringLiteral("Login: Login row removal of ") + Person + QStringLiteral(" failed"), e);
    }
}

void ClearLoginTable(TFilterTable* FilterTable)
{
    if (!FilterTable)
        return;
    try {
        std::unique_ptr<TTable> login = OpenOwnTable(tnLogin, FilterTable);
        if (!login)
            return;
        login->First();
        while (!login->IsEmpty())
            login->Delete();
        login->Close();
    } catch (const Exception& e) {
        // Clearing the list is housekeeping: rows left behind are cleared next time.
        TraceIgnored(QStringLiteral("Login: Clearing the login list failed"), e);
    }
}

void ListLoggedInUsers(TFilterTable* FilterTable, QStringList& List)
{
    List.clear();
    if (!FilterTable)
        return;
    QList<QPair<QString, int>> locks;
    if (FilterTable->Active())
        FilterTable->Refresh();
    GetLockingUsers(*FilterTable, locks, true, true);
    QStringList locking;
    for (const auto& lock : locks)
        locking << lock.first;
    QStringList remembered;
    std::unique_ptr<TTable> login = OpenOwnTable(tnLogin, FilterTable);
    if (login) {
        for (login->First(); !login->Eof(); login->Next()) {
            const QString netUser = login->Fields(0)->AsString();
            const QString person = login->Fields(1)->AsString();
            const TDateTime time = login->FieldByName(fnConn_Time)->AsDateTime();
            const QString timeText = time == 0 ? QString() : DateTimeToStr(time);
            if (locking.contains(netUser, Qt::CaseInsensitive) || IsSQL ||
                netUser.compare(WebUserName, Qt::CaseInsensitive) == 0) {
                List << person + QLatin1Char('=') + netUser + QLatin1Char('=') + timeText;
                remembered << netUser;
            }
        }
        login->Close();
    }
    if (!IsSQL)
        for (const QString& user : locking)
            if (!remembered.contains(user, Qt::CaseInsensitive))
                List << QStringLiteral("???=") + user + QLatin1Char('=');
    List.sort(Qt::CaseInsensitive);
}

// ---------------------------------------------------------------------------------
// Attachments

std::unique_ptr<QFile> MakeAttachmentFile(int RequestID, int AttachNo, const QString& SourceFile,
                                          QString& CopyFile, QString& FileName)
{
    FileName = SourceFileName(SourceFile);
    QString name = QStringLiteral("Req_%1_%2_%3")
                       .arg(RequestID, 5, 10, QLatin1Char('0'))
                       .arg(AttachNo, 2, 10, QLatin1Char('0'))
                       .arg(FileName);
    CopyFile = AttachmentPath(name);
    const TDescriptor folder(OpenAttachFolder());
    if (folder.fd < 0) {
        WriteTrace(QStringLiteral("MakeAttachmentFile"),
                   QStringLiteral("Cannot Open Folder ") + AttachFolder + QStringLiteral(": ") + SystemText(errno));
        return nullptr;
    }
    // Exclusive creation: an existing copy (another request's, or another desktop's
    // attaching at this moment) is never truncated, nor a link of that name followed.
    if (auto file = CreateExclusiveIn(folder.fd, name))
        return file;
    const QString extension = QFileInfo(FileName).suffix().left(100);
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = QFileInfo(GetTempFileNameIn(AttachFolder, QStringLiteral("A"), extension)).fileName();
        CopyFile = AttachmentPath(name);
        if (auto file = CreateExclusiveIn(folder.fd, name))
            return file;
    }
    WriteTrace(QStringLiteral("MakeAttachmentFile"), QStringLiteral("Cannot Create File ") + CopyFile);
    return nullptr;
}

QString AttachmentDisplayName(const QString& FileName, const QString& Title, bool Copied)
{
    if (!IsBlankText(Title))
        return Title.trimmed();
    if (Copied) {
        const int req = FileName.indexOf(QStringLiteral("Req_"));
        if (req < 0)
            return FileName;
        int at = req + 4;
        for (int i = 0; i < 2; ++i) {
            const int underscore = FileName.indexOf(QLatin1Char('_'), at);
            if (underscore < 0)
                return FileName;
            at = underscore + 1;
        }
        return FileName.mid(at);
    }
    return SourceFileName(FileName);
}

QString AttachmentPath(const QString& FileName)
{
    return AttachFolder + FileName;
}

TAttachmentCopyState ResolveAttachmentCopy(const QString& StoredName, std::unique_ptr<QFile>* Opened)
{
    if (Opened)
        Opened->reset();
    if (!IsPlainAttachmentName(StoredName))
        return acsRefused;
    const auto failure = [&StoredName](int Error, const QString& Step) {
        if (Error == ENOENT || Error == ENAMETOOLONG || Error == ENOTDIR)
            return acsMissing;
        if (Error == ELOOP)
            return acsRefused;
        throw Exception(Step + QStringLiteral(": ") + SystemText(Error) + QStringLiteral(" (") + StoredName
                        + QLatin1Char(')'));
    };
    const TDescriptor folder(OpenAttachFolder());
    if (folder.fd < 0)
        return failure(errno, AttachFolder);
    const QByteArray name = QFile::encodeName(StoredName);
    struct stat st;
    if (!Opened) {
        if (::fstatat(folder.fd, name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
            return failure(errno, AttachmentPath(StoredName));
        return S_ISREG(st.st_mode) ? acsFound : acsRefused;
    }
    // Not blocking on a pipe put under the copy's name: what it is shows after the open.
    TDescriptor file(::openat(folder.fd, name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (file.fd < 0)
        return failure(errno, AttachmentPath(StoredName));
    if (::fstat(file.fd, &st) != 0)
        return failure(errno, AttachmentPath(StoredName));
    if (!S_ISREG(st.st_mode))
        return acsRefused;
    ::fcntl(file.fd, F_SETFL, ::fcntl(file.fd, F_GETFL) & ~O_NONBLOCK);
    auto handle = std::make_unique<QFile>(AttachmentPath(StoredName));
    if (!handle->open(file.fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle))
        throw Exception(handle->errorString());
    file.fd = -1;
    *Opened = std::move(handle);
    return acsFound;
}

TAttachmentCopyState DeleteAttachmentCopy(const QString& StoredName)
{
    if (!IsPlainAttachmentName(StoredName))
        return acsRefused;
    const TDescriptor folder(OpenAttachFolder());
    if (folder.fd < 0)
        return errno == ELOOP ? acsRefused : acsMissing;
    const QByteArray name = QFile::encodeName(StoredName);
    struct stat st;
    if (::fstatat(folder.fd, name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return acsMissing;
    if (!S_ISREG(st.st_mode))
        return acsRefused;
    // Relative to the folder opened above: a link put in the folder's place since then is
    // not followed, and a link put under the name is removed itself, never what it names.
    if (::unlinkat(folder.fd, name.constData(), 0) != 0)
        WriteTrace(QStringLiteral("DeleteAttachmentCopy"),
                   QStringLiteral("Cannot Delete File ") + AttachmentPath(StoredName) + QStringLiteral(": ")
                       + SystemText(errno));
    return acsFound;
}

// ---------------------------------------------------------------------------------
// Templates and notes

void ReadTemplateInfo(TIniMemo* Memo, TemplateInfoType& Info)
{
    const QString section = QStringLiteral("Templates");
    const TemplateInfoType defaults;
    Info.PrintTemplate = Memo->ReadString(section, QStringLiteral("PrintTemplate"), defaults.PrintTemplate);
    Info.MailTemplate = Memo->ReadString(section, QStringLiteral("MailTemplate"), defaults.MailTemplate);
    Info.MailImages = Memo->ReadBool(section, QStringLiteral("MailImages"), defaults.MailImages);
    Info.MailAttach = Memo->ReadBool(section, QStringLiteral("MailAttach"), defaults.MailAttach);
    Info.TextTemplate = Memo->ReadString(section, QStringLiteral("TextTemplate"), defaults.TextTemplate);
    Info.RTFTemplate = Memo->ReadString(section, QStringLiteral("RTFTemplate"), defaults.RTFTemplate);
    Info.HTMLTemplate = Memo->ReadString(section, QStringLiteral("HTMLTemplate"), defaults.HTMLTemplate);
}

void ExtractListEntry(const QString& Text, QStringList& List, bool Remove, QString& Entry)
{
    Entry.clear();
    for (int i = 0; i < List.size(); ++i) {
        if (List.at(i).compare(Text, Qt::CaseInsensitive) != 0)
            continue;
        Entry = List.at(i);
        if (Remove)
            List.removeAt(i);
        return;
    }
}

void FormatCommentHeader(TField* MemoField, QString Author, const QString& DefaultAuthor,
                         QString& NotFound, const QStringList& Names, QStringList* KnownNames,
                         QStringList& Lines)
{
    NotFound.clear();
    Lines.clear();
    const QString text = MemoField ? MemoField->AsString() : QString();
    if (text.isEmpty())
        return;
    Lines = QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")).split(QLatin1Char('\n'));
    if (text.endsWith(QLatin1Char('\n')))
        Lines.removeLast();
    if (Author.isEmpty())
        Author = DefaultAuthor;
    const QString head = QStringLiteral("--- [");
    if (!Lines.isEmpty() && Lines.first().startsWith(head)) {
        QString line = head;
        int appended = 0;
        for (const QString& name : Names) {
            QString entry = name;
            if (KnownNames)
                ExtractListEntry(name, *KnownNames, false, entry);
            if (entry.isEmpty()) {
                if (!NotFound.isEmpty())
                    NotFound += QStringLiteral(", ");
                NotFound += name;
                continue;
            }
            // The line with this name, the "..." that may follow and the closing words
            // must stay within 255 characters.
            const int closing = 3 + 12 + int(Author.length()) + 5;
            if (line.length() + (appended > 0 ? 2 : 0) + entry.length() + closing > 255) {
                line += QStringLiteral("...");
                break;
            }
            if (appended > 0)
                line += QStringLiteral(", ");
            line += entry;
            ++appended;
        }
        line += line.endsWith(QLatin1Char('[')) ? QStringLiteral("F") : QStringLiteral(" f");
        line += QStringLiteral("lagged by ") + Author + QStringLiteral("] ---");
        Lines[0] = line;
    }
    if (MemoField)
        MemoField->SetAsString(Lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"));
}

// ---------------------------------------------------------------------------------
// Database description

QString GetLanguageDriverText(const TZorvSQLConnect* Connection)
{
    if (IsSQL && Connection && Connection->UseLangDriver == 1)
        return Connection->LangDriver;
    return QStringLiteral("Default");
}

void LoadDatabaseInfo(const TZorvSQLConnect* Connection, QStringList& List)
{
    const QString lf = QStringLiteral("\n");
    if (IsSQL) {
        if (!Connection)
            return;
        List << QStringLiteral("Type:") + lf + Connection->GetDriverName();
        if (Connection->DriverType == 1) {
            Connection->AddServerInfo(List, QStringLiteral("Version:"), QStringLiteral("banner from v$version"));
        } else {
            Connection->AddServerInfo(List, QStringLiteral("Server Name:"), QStringLiteral("@@servername"));
            Connection->AddServerInfo(List, QStringLiteral("Login Attempts:"), QStringLiteral("@@CONNECTIONS"));
            Connection->AddServerInfo(List, QStringLiteral("Max Connections:"), QStringLiteral("@@MAX_CONNECTIONS"));
            Connection->AddServerInfo(List, QStringLiteral("Version:"), QStringLiteral("@@version"));
        }
        return;
    }
    // The embedded store names itself where the desktop engine named its table format.
    List << QStringLiteral("Type:") + lf + QStringLiteral("SQLite Tables");
    QString directory;
    if (TDatabase* database = Session().FindDatabase(DataDatabaseName))
        directory = database->Directory();
    else if (QFileInfo(DataDatabaseName).isDir())
        directory = DataDatabaseName;
    List << QStringLiteral("Database Path:") + lf + NormalizePathCase(directory);
    const double kilobytes = double(GetDirectorySize(directory)) / 1024.0;
    List << QStringLiteral("Database Size:") + lf + Format(QStringLiteral("%1.0n KB"), {kilobytes});
    List << QString();
}

void TraceDatabaseInfo(const TZorvSQLConnect* Connection)
{
    if (!IsTracing())
        return;
    ReadBDEVersion();
    WriteTrace(QStringLiteral("Engine Version:"),
               Format(QStringLiteral("%d.%d"), {EngineVersion / 100, EngineVersion % 100}));
    WriteTrace(QStringLiteral("DLL Version:"), EngineLibraryVersion);
    WriteTrace(QStringLiteral("Engine Directory:"), EngineDirectory);
    WriteTrace(QStringLiteral("Network File Path:"), Session().NetFileDir());
    WriteTrace(QStringLiteral("Private Directory:"), Session().PrivateDir());
    WriteTrace(QStringLiteral("Language Driver:"), GetLanguageDriverText(Connection));
    QStringList lines;
    LoadDatabaseInfo(Connection, lines);
    for (const QString& line : lines)
        if (!IsBlankText(line))
            WriteTraceLine(line);
}

// --- People.

int ActiveSystemPeople(const QString& SessionName, const QString& DatabaseName, const QString& TableName,
                       const QString& Except)
{
    TTable all;
    if (!SessionName.isEmpty())
        all.SetSessionName(SessionName);
    all.SetDatabaseName(DatabaseName);
    all.SetTableName(TableName);
    int count = 0;
    try {
        all.Open();
        TField* perm = all.FindField(fn_Perm);
        TField* inactive = all.FindField(fn_Inactive);
        for (all.First(); perm && !all.Eof(); all.Next())
            if (perm->AsString().trimmed().compare(QStringLiteral("System"), Qt::CaseInsensitive) == 0
                && !(inactive && inactive->AsInteger() != 0)
                && all.Fields(0)->AsString().compare(Except, Qt::CaseInsensitive) != 0)
                ++count;
    } catch (const Exception& e) {
        TraceIgnored(QStringLiteral("People"), e);
        return 1;
    }
    return count;
}

QString GroupOfNewPerson(const QString& SessionName, const QString& DatabaseName, const QString& TableName,
                         const QString& Default)
{
    if (ActiveSystemPeople(SessionName, DatabaseName, TableName) == 0)
        return QStringLiteral("System");
    return Default;
}
