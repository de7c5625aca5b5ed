// Who is logged in (the Login table, and on the local database SysInfo), the attachment
// copies in the attachment folder, the user's template choices, the header line of a
// flagged note, and the description of the database for the trace.
#pragma once

#include <QString>
#include <QStringList>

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

// --- Attachments.

// CopyFile := AttachFolder + "Req_<id, 5 digits>_<no, 2 digits>_<file name>", created
// empty and exclusively; FileName := the source's file name. When that name exists or
// cannot be created, CopyFile is a new unique "A....<ext>" name in the folder, created
// empty as well so that no other desktop takes it. Never raises.
void MakeAttachmentFile(int RequestID, int AttachNo, const QString& SourceFile, QString& CopyFile,
                        QString& FileName);
// The trimmed title when not blank; else the source name of a copy ("Req_..._.._" cut
// off) or the file name part of a linked file.
QString AttachmentDisplayName(const QString& FileName, const QString& Title, bool Copied);
QString AttachmentPath(const QString& FileName);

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
