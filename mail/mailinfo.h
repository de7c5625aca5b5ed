// The program's mail settings: whether and how users' mail and notifications are sent.
#pragma once

#include <QObject>
#include <QString>

class TIniMemo;

// The settings of section [Mail], read from the system INI at login and, for a user with
// private settings, again from the user's settings memo.
class TZorvMailInfo : public QObject
{
public:
    explicit TZorvMailInfo(QObject* owner = nullptr);

    // Mail sent by users: 0 disabled, 1 the desktop's mail program, 2 SMTP. Default 1.
    int MailType = 1;
    // Notification mail: 1 the desktop's mail program, 2 SMTP, anything else disabled.
    // Default 2.
    int NotifyType = 2;
    // Host name or dotted address, optionally followed by ":" and a port.
    QString SMTPServer;
    // Message encoding handed to every message: 0 MIME (the only one).
    int Encoding = 0;
    // Seconds the SMTP dialogue may wait; default 120.
    int SMTPTimeout = 120;

    // Reads [Mail] MailType, NotifyType, SMTPServer and "SMTPTimout" (spelled so) with the
    // defaults above, refreshing a file-backed INI from disk first; the encoding becomes 0.
    // A null INI changes nothing.
    void LoadFromIni(TIniMemo* Settings);
    // Writes [Mail] MailType, NotifyType, SMTPServer and SMTPEncoding = 0. The time-out is
    // not written. A null INI changes nothing.
    void SaveToIni(TIniMemo* Settings) const;
};

// The program-wide mail settings: exists from program load to program end, unowned.
extern TZorvMailInfo* const MailInfo;
