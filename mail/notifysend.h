// Sending one notification rule's message about a saved work request: the request merged
// into the rule's template, sent by the notification type of the mail settings (SMTP, or
// the desktop's sendmail interface), never through a window.
#pragma once

#include <QString>

class TDataSet;
class TRules;
class TZorvLookupCache;
class TZorvNotify;

// Merges Record into the rule's Template from TemplateDir (its notes, attachments,
// relations, time records and tabs read through a services object of its own on Rules,
// its lookups through LookupCache) and mails it to the rule's Addresses with the rule's
// subject (followed by Caption when AddTitle is set, one blank between them unless the
// subject ends in one) and importance, at once and without a window. Raises the failure of
// the merge or the send (a desktop send that fails raises with its result code); with
// notification mail switched off in the settings, only traces.
void SendNotification(TZorvNotify* Rule, TDataSet* Record, const QString& Caption, const QString& TemplateDir,
                      TZorvLookupCache* LookupCache, TRules* Rules = nullptr);

class TFilterTable;
class TIniMemo;
class TTable;
class TZorvNotifications;
class TZorvNotifyList;

// The notification step after a work request was saved: traces "Check Notifications"
// with the window caption, reloads the rules and users' switches when another desktop
// changed them, and, when notifications are sent at all, evaluates Log's current record
// for the logged-in user LoginID. The evaluator's OnAddAddress and SendMail are the
// caller's. Raises ENotifyError naming the rules whose messages failed (the others were
// sent). JustPosted: Log's record is the row its post has just read back (see
// TZorvNotifications::FindMatches).
void CheckNotifications(TZorvNotifications* Notifications, TZorvNotifyList* NotifyList, TIniMemo* SystemIni,
                        TTable* People, TFilterTable* Log, const QString& LoginID, const QString& Caption,
                        bool JustPosted = false);
// The notification step of a request window's save: CheckNotifications on Log's record,
// which its post has just read back, with the evaluator's recipients resolved through the
// request's people fields and Rules (ResolveMailAddress) and each matching rule's message
// sent by SendNotification from the server directory's templates. Nothing without
// Notifications or NotifyList.
void NotifySavedRequest(TZorvNotifications* Notifications, TZorvNotifyList* NotifyList, TIniMemo* SystemIni,
                        TTable* People, TFilterTable* Log, TRules* Rules, const QString& LoginID,
                        const QString& Caption);
// Every kept save of a request notifies it (NotifySavedRequest with the program's rules,
// the logged-in user, the system INI file and the People table of the start-up), as the
// step after the save (IAfterRequestSave, services/requestsave.h).
void InstallSavedRequestNotifications();
