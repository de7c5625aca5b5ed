// Who is logged in (the Login table, and on the local database SysInfo), the attachment
// copies in the attachment folder, the user's template choices, the header line of a
// flagged note, and the description of the database for the trace.
#pragma once

#include <QFile>
#include <QString>
#include <QStringList>
#include <memory>

class TField;
class TFilterTable;
class TIniMemo;
class TTable;
class TZorvSQLConnect;

// The logged-in user's template choices ([Templates] of the settings memo).
struct TemplateInfoType
{
    QString PrintTemplate = QStringLiteral("Default.htm");
    QString MailTemplate = QStringLiteral("Default.htm");
    bool MailImages = true;
    bool MailAttach = false;
    QString TextTemplate = QStringLiteral("Default.txt");
    QString RTFTemplate = QStringLiteral("Default.rtf");
    QString HTMLTemplate = QStringLiteral("Default.htm");
};
extern TemplateInfoType TemplateInfo;

// --- Logins. The routines never raise: a missing Login or SysInfo table is skipped, any
// other failure is traced under "Login" and the login or logout goes on without it.

// Records Person (upper-cased) as logged in from NetUser: on the local database in SysInfo
// (after logging CurrentPerson out when set; CurrentPerson := Person), then in Login.
void RecordLogin(const QString& NetUser, const QString& Person, QString& CurrentPerson,
                 TFilterTable* FilterTable);
// Clears the person's connection (SysInfo "Connected" := 0, local database only) and
// deletes its Login row. The tables may be null: the routine then opens its own.
void RecordLogout(const QString& NetUser, const QString& Person, TTable* SysInfoTable,
                  TFilterTable* FilterTable, TTable* LoginTable);
// Deletes every Login row.
void ClearLoginTable(TFilterTable* FilterTable);
// List (sorted) := "person=net user=time" for each Login row whose net user holds a lock
// on FilterTable (every row on an SQL database, and the web user's); on the local
// database "???=user=" for lock holders without a Login row.
void ListLoggedInUsers(TFilterTable* FilterTable, QStringList& List);

// --- People.

// The active people (not marked inactive) of the System group in the People table
// TableName of database DatabaseName (session SessionName, the default when empty), not
// counting the row of login ID Except. 1 when the table cannot be read: nothing is refused
// on its account.
int ActiveSystemPeople(const QString& SessionName, const QString& DatabaseName, const QString& TableName,
                       const QString& Except = QString());
// The group of a person added to People that way: Default, unless nobody active is in the
// System group; then the person is put there, else the team would lose the rights only that
// group has. The login ID plays no part: a person typed in as "ADMIN" while the team has its
// System people is a person like any other, with no password.
QString GroupOfNewPerson(const QString& SessionName, const QString& DatabaseName, const QString& TableName,
                         const QString& Default);

// --- Attachments.

// CopyFile := AttachFolder + "Req_<id, 5 digits>_<no, 2 digits>_<file name>", created
// empty and exclusively; FileName := the source's file name. When that name exists or
// cannot be created, CopyFile is a new unique "A....<ext>" name in the folder, created
// empty as well so that no other desktop takes it. The file is made in the folder opened
// without following a symbolic link, and never through one (a link of the same name makes
// the next name be tried); the result is the new file open for writing, through which the
// copy must be written (null when none could be made). Never raises.
std::unique_ptr<QFile> MakeAttachmentFile(int RequestID, int AttachNo, const QString& SourceFile,
                                          QString& CopyFile, QString& FileName);
// The trimmed title when not blank; else the source name of a copy ("Req_..._.._" cut
// off) or the file name part of a linked file.
QString AttachmentDisplayName(const QString& FileName, const QString& Title, bool Copied);
QString AttachmentPath(const QString& FileName);

// How the stored name of a folder copy stands (ResolveAttachmentCopy).
enum TAttachmentCopyState {
    acsFound,   // a regular file of the attachment folder
    acsMissing, // a proper name whose file is not there (or no folder)
    acsRefused  // a name or a file that leads out of the folder: never opened nor deleted
};
// The one check every command that reaches a folder copy goes through. StoredName must be
// one plain file name: not empty, no "/" or "\", not "." or "..", no NUL. The attachment
// folder is opened without following a symbolic link at its last step, the file in it
// without following one, and it must be a regular file; a symbolic link (to the folder or
// under the copy's name), a folder, a device or a pipe is refused. With Opened the file is
// opened for reading through the same checks and handed back (only when found); without,
// it is only looked at. An error of the file system other than a missing file raises.
TAttachmentCopyState ResolveAttachmentCopy(const QString& StoredName, std::unique_ptr<QFile>* Opened = nullptr);
// Removes the folder copy StoredName after the same check: only a regular file of the
// folder is removed, never a file a link points to. A failed removal is traced.
TAttachmentCopyState DeleteAttachmentCopy(const QString& StoredName);

// --- Templates and notes.

void ReadTemplateInfo(TIniMemo* Memo, TemplateInfoType& Info);
// Entry := the first entry of List equal to Text ignoring case (as spelled in List),
// empty when none; with Remove it is deleted from List.
void ExtractListEntry(const QString& Text, QStringList& List, bool Remove, QString& Entry);
// Rebuilds a flag note's header line "--- [names f/Flagged by author] ---" (see the
// source); nothing for an empty memo. KnownNames may be null.
void FormatCommentHeader(TField* MemoField, QString Author, const QString& DefaultAuthor,
                         QString& NotFound, const QStringList& Names, QStringList* KnownNames,
                         QStringList& Lines);

// --- Database description.

QString GetLanguageDriverText(const TZorvSQLConnect* Connection);
// Lines "label\nvalue": on SQL the driver and server information, locally the store's
// name, the database path and size, then an empty line.
void LoadDatabaseInfo(const TZorvSQLConnect* Connection, QStringList& List);
// Only while tracing: the engine and database description as trace lines.
void TraceDatabaseInfo(const TZorvSQLConnect* Connection);
