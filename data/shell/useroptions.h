// A user's personal options, kept in the INI text of the user's settings memo.
#pragma once

#include <QObject>
#include <QString>

class TIniMemo;
class TZorvPermission;

// The options of the web work pages, of the work-request window and tabs, and the last
// knowledge-base search, as the settings memo (People "_Settings") holds them:
//   [WebSettings] DefaultToEdit OpenMany WorkWidth WorkHeight ListLines AutoRefresh WebHints
//   [Settings]    GuestCanCreate PrivateColumns AutoSaveTabs ConfirmWorkSave CloseWorkOnSave
//   [Search]      Text Index SearchType KeywordType Days LookIn
// Booleans go through TIniMemo (so "-1"/"0" in memo text). The login loads them for
// the current user; the options dialog loads, compares and saves them.
class TVeskUserOptions : public QObject
{
    Q_OBJECT
public:
    explicit TVeskUserOptions(QObject* owner = nullptr);

    // Reads every key with its default. DefaultToEdit is read only when Permission grants
    // the edit-records right (bit 1); otherwise it is false. A nil Permission grants none.
    // Remembers that right for SaveToIni.
    void LoadFromIni(TIniMemo* Settings, const TZorvPermission* Permission);
    // Writes every key; DefaultToEdit only when Permission grants the edit-records right,
    // so a user without it never overwrites the stored value. The caller saves the memo.
    void SaveToIni(TIniMemo* Settings, const TZorvPermission* Permission) const;
    // True when any stored option differs from Other's (texts compared exactly).
    bool Differs(const TVeskUserOptions& Other) const;
    // Copies every option and the edit-records flag.
    void Assign(const TVeskUserOptions& Other);

    // [WebSettings]
    bool DefaultToEdit = false;
    bool OpenMany = false;
    QString WorkWidth = QStringLiteral("600");
    QString WorkHeight = QStringLiteral("800");
    QString ListLines = QStringLiteral("20");
    bool AutoRefresh = true;
    bool WebHints = true;
    // [Settings]
    bool GuestCanCreate = false;
    bool PrivateColumns = true;
    bool AutoSaveTabs = true;
    bool ConfirmWorkSave = false;
    bool CloseWorkOnSave = false;
    // [Search]
    QString SearchText;
    int SearchIndex = 3;
    int SearchType = 0;
    int KeywordType = 2;
    int SearchDays = 3;
    int LookIn = 0;

    // Whether the user could edit records when the options were last loaded.
    bool CanEditRecords = false;
};
