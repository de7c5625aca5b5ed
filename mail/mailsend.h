// Turning the program's mail parameters (address texts, subject, body, importance, files)
// into a message and sending it to the SMTP server of the mail settings.
#pragma once

#include <QString>
#include <QStringList>

class TmsAddressList;
class TmsSMTP;
class TTable;

// Kind of a file by its extension (first match, lower case): 1 "txt", 2 "rtf", 3 "htm",
// 0 anything else.
int GetBodyFileKind(const QString& FileName);
// Empties the list and adds one address (no display name) per entry of Text, split at
// ";" and line breaks.
void ParseAddressList(TmsAddressList& List, const QString& Text);
// The addresses of the list joined with "; ".
QString JoinAddresses(const TmsAddressList& List);
// The value of FieldName in the row whose first field equals Key: the current row when it
// has that key, else the row found on the inactive-key index (active, then inactive, then
// without a flag) after the range is cancelled. Empty when there is no such field or row.
QString LookupFieldByKey(TTable* Table, const QString& Key, const QString& FieldName);

// Builds the message and sends it with Smtp to the server of MailInfo. The sender is the
// login ID with its People "_Email" ("No_Sender_Email_Address_Supplied" without one).
// With files and no body text, the first file becomes the body when it is a text file, or
// an HTML file that is the only one; every other file is attached. A body file name is
// used the same way when there is no file list. Importance 0 low, 1 normal, 2 high.
// Failures (message, server, socket, unreadable file) are raised after Smtp's OnError saw
// the network ones; the message is released in every case.
void SendMailMessage(TmsSMTP* Smtp, TTable* People, const QString& LoginID, const QString& FullName,
                     const QString& ToText, const QString& CCText, const QString& BCCText, const QString& Subject,
                     const QString& Body, const QString& BodyFile, const QString& ContentType, int Importance,
                     const QStringList* Files);

// Sends at once to the SMTP server of MailInfo, without a window, with Importance (0 low,
// 1 normal, 2 high); a refused recipient does not stop the others, and is reported once
// the rest went out.
void SendSMTPMailNow(const QString& ToText, const QString& Subject, const QString& Body, const QStringList& Files,
                     int Importance = 1);
