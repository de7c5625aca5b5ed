/*
 * Reads and writes single settings of a person, as bits in a database field or as keys of the
 * settings memo, and decides who may change a person's row. The bit writers go through
 * WriteProfileBits, which keeps foreign bits; the three access rules build on each other, each
 * narrowing the one before.
 */
#include "data/shell/usersettings.h"

#include "data/inimemo.h"
#include "platform/db/field.h"

#include <QString>

namespace {

const QString SettingsSection = QStringLiteral("Settings");

} // namespace

void WriteProfileBits(TField* Field, int Value, int Mask)
{
    if (!Field)
        return;
    const int old = Field->IsNull() ? 0 : Field->AsInteger();
    // Old 0x8002 with Value 3 and Mask 0x000F gives 0x8000 | 3 = 0x8003; bits of Value outside
    // Mask are dropped.
    Field->SetAsInteger((old & ~Mask) | (Value & Mask));
}

int TabSourceBits(const TField* Field)
{
    if (!Field || Field->IsNull())
        return 0;
    return Field->AsInteger() & ptTabSource;
}

void WriteNotifySwitchesBit(TField* Field, bool On)
{
    WriteProfileBits(Field, On ? ptNotifySwitches : 0, ptNotifySwitches);
}

TUserHints ReadUserHints(TIniMemo* Memo)
{
    TUserHints hints;
    hints.ToolBarHints = Memo->ReadBool(SettingsSection, QStringLiteral("ToolBarHints"), true);
    hints.FieldHints = Memo->ReadBool(SettingsSection, QStringLiteral("FieldHints"), true);
    hints.LongHints = Memo->ReadBool(SettingsSection, QStringLiteral("LongHints"), true);
    return hints;
}

void WriteUserHints(TIniMemo* Memo, const TUserHints& Hints)
{
    Memo->WriteBool(SettingsSection, QStringLiteral("ToolBarHints"), Hints.ToolBarHints);
    Memo->WriteBool(SettingsSection, QStringLiteral("FieldHints"), Hints.FieldHints);
    Memo->WriteBool(SettingsSection, QStringLiteral("LongHints"), Hints.LongHints);
}

bool ReadPrivateSettings(TIniMemo* Memo, const QString& Section)
{
    return Memo->ReadBool(Section, QStringLiteral("Private"), false);
}

void WritePrivateSettings(TIniMemo* Memo, const QString& Section, bool Private)
{
    Memo->WriteBool(Section, QStringLiteral("Private"), Private);
}

bool MayEditPerson(const TPersonAccess& Access)
{
    return (Access.Rights & 4) != 0 || Access.CanUsePeopleTable || Access.OwnRow;
}

bool PersonEditable(const TPersonAccess& Access)
{
    // The test for Rights is needed because the own row or table access alone satisfies
    // MayEditPerson.
    return MayEditPerson(Access) && Access.Rights != 0 && !Access.ReadOnly;
}

bool PasswordEditable(const TPersonAccess& Access)
{
    // An equal level is enough; on the own row levels do not matter.
    return PersonEditable(Access) && (Access.OwnRow || Access.Level >= Access.RowLevel);
}
