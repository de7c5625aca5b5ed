// The user settings memo (People "_Settings") and the bits of People "_Profile_Type", as
// far as the User Setup dialog owns them, and the rule of who may change a person's row.
//
// "_Profile_Type" bits:
//   $000F  tab source: 1 the shared default tabs, 2 private tabs ("_Profile_Info"),
//          3 a tabs file ("_Profile"); the login treats 0 as 1
//   $3000  web access ($2000: none); written by the people administration
//   $8000  the person has per-user notification switches in the memo
// Every writer changes only its own bits.
//
// The memo keys written here ([Settings] ToolBarHints, FieldHints, LongHints; [Mail]
// Private; [Templates] Private) default to true, true, true, false, false.
#pragma once

#include <QtGlobal>

class QString;
class TField;
class TIniMemo;

constexpr int ptTabSource = 0x000F;
constexpr int ptWebAccess = 0x3000;
constexpr int ptNoWebAccess = 0x2000;
constexpr int ptNotifySwitches = 0x8000;

// Tab sources (bits 0-3 of "_Profile_Type").
constexpr int tsDefaultTabs = 1;
constexpr int tsPrivateTabs = 2;
constexpr int tsTabsFile = 3;

// Field := its bits outside Mask unchanged, the bits inside Mask from Value (a null field
// counts as 0). Nothing without a field.
void WriteProfileBits(TField* Field, int Value, int Mask);
// Bits 0-3 of the field (0 for a null field or none).
int TabSourceBits(const TField* Field);
// Sets or clears $8000.
void WriteNotifySwitchesBit(TField* Field, bool On);

// The three hint switches of [Settings].
struct TUserHints
{
    bool ToolBarHints = true;
    bool FieldHints = true;
    bool LongHints = true;
    bool operator==(const TUserHints&) const = default;
};
TUserHints ReadUserHints(TIniMemo* Memo);
void WriteUserHints(TIniMemo* Memo, const TUserHints& Hints);

// [Section] Private, default false: the person's own [Mail] or [Templates] keys count.
bool ReadPrivateSettings(TIniMemo* Memo, const QString& Section);
void WritePrivateSettings(TIniMemo* Memo, const QString& Section, bool Private);

// What decides whether the acting user may change a person's row.
struct TPersonAccess
{
    quint8 Rights = 0;               // the acting user's rights (1, 2, 4)
    int Level = 0;                   // the acting user's group level
    bool CanUsePeopleTable = false;  // the level reaches the People table's access level
    bool OwnRow = false;             // the row is the acting user's
    bool ReadOnly = false;           // the table is read-only
    int RowLevel = 0;                // the group level of the row's person
};
// Right 4, access to the People table, or the own row.
bool MayEditPerson(const TPersonAccess& Access);
// MayEditPerson, at least one right, and a writable table.
bool PersonEditable(const TPersonAccess& Access);
// PersonEditable, and on another person's row a group level at least that person's: the
// table's access level alone never lets a user reset the password of someone above him.
bool PasswordEditable(const TPersonAccess& Access);
