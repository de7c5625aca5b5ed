/*
 * Moves a user's options between the members of TVeskUserOptions and three sections of a settings
 * memo. LoadFromIni fills the members and SaveToIni writes them back under the same keys, while
 * Differs and Assign compare and copy two sets in memory. An option therefore has to appear in all
 * four methods: left out of Differs, a change to it would go unnoticed, and left out of Assign, a
 * copy would keep its old value. The edit-records right decides whether DefaultToEdit is read or
 * written.
 */
#include "data/shell/useroptions.h"

#include "data/inimemo.h"
#include "data/shell/permission.h"

namespace {

// Loading and saving share these section names; a name changed here leaves the values stored under
// the old one unread, and the defaults apply.
const QString secWeb = QStringLiteral("WebSettings");
const QString secSettings = QStringLiteral("Settings");
const QString secSearch = QStringLiteral("Search");

// Right bit 1 of the permission groups: edit records.
bool GrantsEditRecords(const TZorvPermission* Permission)
{
    // Only the lowest bit counts: rights 5 (4 + 1) grant editing, rights 6 (4 + 2) do not.
    return Permission && (Permission->Rights() & 1) != 0;
}

} // namespace

TVeskUserOptions::TVeskUserOptions(QObject* owner) : QObject(owner) {}

// Settings must not be null, while Permission may be. The defaults given here repeat the member
// initialisers in the class, except for DefaultToEdit, which starts false in a new object but
// reads as true when the user may edit and the key is absent. Change a default in both places.
void TVeskUserOptions::LoadFromIni(TIniMemo* Settings, const TZorvPermission* Permission)
{
    // Set first, because the next line depends on it: without the right the && stops before the
    // memo is read, and DefaultToEdit is false whatever is stored.
    CanEditRecords = GrantsEditRecords(Permission);
    DefaultToEdit = CanEditRecords && Settings->ReadBool(secWeb, QStringLiteral("DefaultToEdit"), true);
    OpenMany = Settings->ReadBool(secWeb, QStringLiteral("OpenMany"), false);
    // The sizes and the line count stay texts and are not checked as numbers here, so whatever the
    // memo holds is kept and written back by SaveToIni.
    WorkWidth = Settings->ReadString(secWeb, QStringLiteral("WorkWidth"), QStringLiteral("600"));
    WorkHeight = Settings->ReadString(secWeb, QStringLiteral("WorkHeight"), QStringLiteral("800"));
    ListLines = Settings->ReadString(secWeb, QStringLiteral("ListLines"), QStringLiteral("20"));
    AutoRefresh = Settings->ReadBool(secWeb, QStringLiteral("AutoRefresh"), true);
    WebHints = Settings->ReadBool(secWeb, QStringLiteral("WebHints"), true);

    GuestCanCreate = Settings->ReadBool(secSettings, QStringLiteral("GuestCanCreate"), false);
    PrivateColumns = Settings->ReadBool(secSettings, QStringLiteral("PrivateColumns"), true);
    AutoSaveTabs = Settings->ReadBool(secSettings, QStringLiteral("AutoSaveTabs"), true);
    ConfirmWorkSave = Settings->ReadBool(secSettings, QStringLiteral("ConfirmWorkSave"), false);
    CloseWorkOnSave = Settings->ReadBool(secSettings, QStringLiteral("CloseWorkOnSave"), false);

    SearchText = Settings->ReadString(secSearch, QStringLiteral("Text"), QString());
    SearchIndex = Settings->ReadInteger(secSearch, QStringLiteral("Index"), 3);
    SearchType = Settings->ReadInteger(secSearch, QStringLiteral("SearchType"), 0);
    KeywordType = Settings->ReadInteger(secSearch, QStringLiteral("KeywordType"), 2);
    SearchDays = Settings->ReadInteger(secSearch, QStringLiteral("Days"), 3);
    LookIn = Settings->ReadInteger(secSearch, QStringLiteral("LookIn"), 0);
}

// The right is taken from the Permission passed in, not from CanEditRecords, so the caller should
// pass the same permission as for loading. This changes only the memo object.
void TVeskUserOptions::SaveToIni(TIniMemo* Settings, const TZorvPermission* Permission) const
{
    // Without the right, DefaultToEdit was loaded as false; writing that would replace the user's
    // stored choice, which should count again once the right is granted.
    if (GrantsEditRecords(Permission))
        Settings->WriteBool(secWeb, QStringLiteral("DefaultToEdit"), DefaultToEdit);
    Settings->WriteBool(secWeb, QStringLiteral("OpenMany"), OpenMany);
    Settings->WriteString(secWeb, QStringLiteral("WorkWidth"), WorkWidth);
    Settings->WriteString(secWeb, QStringLiteral("WorkHeight"), WorkHeight);
    Settings->WriteString(secWeb, QStringLiteral("ListLines"), ListLines);
    Settings->WriteBool(secWeb, QStringLiteral("AutoRefresh"), AutoRefresh);
    Settings->WriteBool(secWeb, QStringLiteral("WebHints"), WebHints);

    Settings->WriteBool(secSettings, QStringLiteral("GuestCanCreate"), GuestCanCreate);
    Settings->WriteBool(secSettings, QStringLiteral("PrivateColumns"), PrivateColumns);
    Settings->WriteBool(secSettings, QStringLiteral("AutoSaveTabs"), AutoSaveTabs);
    Settings->WriteBool(secSettings, QStringLiteral("ConfirmWorkSave"), ConfirmWorkSave);
    Settings->WriteBool(secSettings, QStringLiteral("CloseWorkOnSave"), CloseWorkOnSave);

    Settings->WriteString(secSearch, QStringLiteral("Text"), SearchText);
    Settings->WriteInteger(secSearch, QStringLiteral("Index"), SearchIndex);
    Settings->WriteInteger(secSearch, QStringLiteral("SearchType"), SearchType);
    Settings->WriteInteger(secSearch, QStringLiteral("KeywordType"), KeywordType);
    Settings->WriteInteger(secSearch, QStringLiteral("Days"), SearchDays);
    Settings->WriteInteger(secSearch, QStringLiteral("LookIn"), LookIn);
}

// CanEditRecords is left out because it is not a stored option: two sets that differ only in it
// count as equal.
bool TVeskUserOptions::Differs(const TVeskUserOptions& Other) const
{
    return DefaultToEdit != Other.DefaultToEdit || OpenMany != Other.OpenMany
        || WorkWidth != Other.WorkWidth || WorkHeight != Other.WorkHeight
        || ListLines != Other.ListLines || AutoRefresh != Other.AutoRefresh
        || WebHints != Other.WebHints || GuestCanCreate != Other.GuestCanCreate
        || PrivateColumns != Other.PrivateColumns || AutoSaveTabs != Other.AutoSaveTabs
        || ConfirmWorkSave != Other.ConfirmWorkSave || CloseWorkOnSave != Other.CloseWorkOnSave
        || SearchText != Other.SearchText || SearchIndex != Other.SearchIndex
        || SearchType != Other.SearchType || KeywordType != Other.KeywordType
        || SearchDays != Other.SearchDays || LookIn != Other.LookIn;
}

// A QObject cannot be copied with =, so the members are copied one by one; the owner and the
// signal connections of both objects stay as they are.
void TVeskUserOptions::Assign(const TVeskUserOptions& Other)
{
    DefaultToEdit = Other.DefaultToEdit;
    OpenMany = Other.OpenMany;
    WorkWidth = Other.WorkWidth;
    WorkHeight = Other.WorkHeight;
    ListLines = Other.ListLines;
    AutoRefresh = Other.AutoRefresh;
    WebHints = Other.WebHints;
    GuestCanCreate = Other.GuestCanCreate;
    PrivateColumns = Other.PrivateColumns;
    AutoSaveTabs = Other.AutoSaveTabs;
    ConfirmWorkSave = Other.ConfirmWorkSave;
    CloseWorkOnSave = Other.CloseWorkOnSave;
    SearchText = Other.SearchText;
    SearchIndex = Other.SearchIndex;
    SearchType = Other.SearchType;
    KeywordType = Other.KeywordType;
    SearchDays = Other.SearchDays;
    LookIn = Other.LookIn;
    // Copied although Differs ignores it, so that the flag still matches the DefaultToEdit value
    // loaded under it.
    CanEditRecords = Other.CanEditRecords;
}
