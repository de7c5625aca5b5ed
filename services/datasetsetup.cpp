/*
 * Prepares datasets for display according to the table they read. The set-up functions find fields
 * by name, skip those the dataset lacks, and change labels, visibility and text handlers. For
 * Rules and People they also make sure that extra fields exist before they are placed, and install
 * the handler that fills them for each record. PeopleCalcFields does that filling for People, and
 * its caller passes the permission object whose groups count.
 */
#include "services/datasetsetup.h"

#include "data/datasetroutines.h"
#include "data/filter/filterquery.h"
#include "data/filter/filtertable.h"
#include "data/generalroutines.h"
#include "data/schema/schemanames.h"
#include "data/schema/zorvtables.h"
#include "data/shell/appglobals.h"
#include "data/shell/permission.h"
#include "platform/db/table.h"
#include "services/rules.h"

namespace {

bool Same(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

} // namespace

QString WorkDataSetTableName(TDataSet* DataSet)
{
    if (auto* t = dynamic_cast<TTable*>(DataSet))
        return t->TableName();
    if (auto* q = dynamic_cast<TFilterQuery*>(DataSet))
        return q->FilterTableName();
    return RegistryTableName(DataSet);
}

void SetupYesNoFields(TDataSet* DataSet)
{
    for (int i = 0; i < DataSet->FieldCount(); ++i) {
        TField* f = DataSet->Fields(i);
        // The type the schema registry gives decides here, not the type the field object reports.
        if (ZorvTables().GetFieldType(f) != ftSmallint)
            continue;
        // The unnamed bool is ignored, so the words are given whichever kind of text is asked for.
        f->OnGetText = [](TField* Sender, QString& Text, bool) { Text = IntToYesNo(Sender->AsInteger()); };
        f->GetTextShowsValue = true;
        f->SetAlignment(taLeftJustify);
    }
}

void SetupCompanyDataSet(TDataSet* DataSet)
{
    for (int n = 1; n <= 4; ++n)
        if (TField* f = DataSet->FindField(QStringLiteral("Contact%1_").arg(n)))
            f->SetVisible(false);
}

void SetupRulesDataSet(TDataSet* DataSet)
{
    // The fields must exist before the lookups by name below can find them; a dataset that already
    // has fields keeps them.
    if (DataSet->FieldCount() == 0)
        RecreateFields(*DataSet);
    // Codes stored as small numbers show as their words.
    auto words = [DataSet](const QString& Name, const QStringList& Texts) {
        // The position of a text is its code, so a stored 2 in the required column shows
        // "Conditionally". A text handler set earlier, such as the one from SetupYesNoFields, is
        // removed so that it cannot answer instead of the list. The list is emptied first, so a
        // second set-up does not add the words twice.
        TField* f = DataSet->FindField(Name);
        if (!f)
            return;
        f->OnGetText = nullptr;
        f->GetTextShowsValue = false;
        f->LookupList().Clear();
        for (int i = 0; i < Texts.size(); ++i)
            f->LookupList().Add(i, Texts.at(i));
        f->SetLookupCache(true);
    };
    words(rkProtected, {QStringLiteral("User"), QStringLiteral("Admin"), QStringLiteral("System")});
    words(rkCharCase, {QStringLiteral("Mixed Case"), QStringLiteral("Uppercase"), QStringLiteral("Lowercase")});
    words(rkRequired, {QStringLiteral("Never"), QStringLiteral("Always"), QStringLiteral("Conditionally")});
    words(rkFlags, {QString(), QStringLiteral("Hidden"), QStringLiteral("Cannot Delete")});
    TField* label = DataSet->FindField(rkLabel);
    if (!DataSet->FindField(rkCurrentLabel)) {
        // The added field is as wide as the stored label, or 40 when there is no label field.
        TField* current = EnsureField(*DataSet, rkCurrentLabel, ftString, label ? label->Size() : 40);
        // FieldCount is read after the field was added: with ten fields it goes to index 2, with
        // only two to index 1.
        current->SetIndex(std::min(2, DataSet->FieldCount() - 1));
        current->SetDisplayLabel(QStringLiteral("Label"));
        current->SetVisible(true);
    }
    if (TField* f = DataSet->FindField(rkCalendar))
        f->SetVisible(false);
    const std::pair<const QString&, const char*> labels[] = {
        {rkTableName, "Table"},          {rkProtected, "Access Level"}, {rkCharCase, "Text Case"},
        {rkLabel, "New Label"},          {rkRequired, "Required"},      {rkDefault, "Default Value"},
        {rkHint, "New Hint"},            {rkLookupTab, "Lookup Table"}, {rkFieldName, "Database Column"}};
    for (const auto& [name, text] : labels)
        if (TField* f = DataSet->FindField(name))
            f->SetDisplayLabel(QString::fromLatin1(text));
    if (dynamic_cast<TFilterTable*>(DataSet)) {
        // Only a filtered table computes the label in force; on other datasets the handler is
        // cleared, so one from an earlier set-up does not stay behind.
        DataSet->OnCalcFields = [](TDataSet* d) {
            TField* current = d->FindField(rkCurrentLabel);
            // A label field that is not calculated holds data of its own and is left alone.
            if (!current || !current->Calculated())
                return;
            TField* stored = d->FindField(rkLabel);
            QString text = stored ? stored->AsString() : QString();
            // The stored label wins; when it is empty, the caption is made from the database
            // column's name.
            if (text.isEmpty()) {
                TField* field = d->FindField(rkFieldName);
                text = FieldNameToCaption(MapLegacyFieldNameOf(field ? field->AsString() : QString()));
            }
            current->SetAsString(text);
        };
    } else {
        DataSet->OnCalcFields = nullptr;
    }
}

void SetupPeopleDataSet(TDataSet* DataSet, TDataSetNotifyEvent CalcFields)
{
    if (DataSet->FieldCount() == 0)
        RecreateFields(*DataSet);
    EnsureField(*DataSet, fn_User_Type, ftInteger, 0);
    if (!DataSet->FindField(fn_Tab_Settings)) {
        TField* tabs = EnsureField(*DataSet, fn_Tab_Settings, ftString, 255);
        // The tab profile takes the place of the inactive column, which moves on by one.
        if (TField* inactive = DataSet->FindField(fn_Inactive))
            tabs->SetIndex(inactive->Index());
        tabs->SetVisible(true);
    }
    // Hiding changes visibility only: PeopleCalcFields still finds the user type by name and fills
    // it.
    for (const QString& name : {fn_User_Type, fn_Profile, fn_Profile_Info, fn_Profile_Type, fn_Settings, fn_Password})
        if (TField* f = DataSet->FindField(name))
            f->SetVisible(false);
    DataSet->OnCalcFields = std::move(CalcFields);
}

void PeopleCalcFields(TDataSet* DataSet, const TZorvPermission* Permission)
{
    if (TField* tabs = DataSet->FindField(fn_Tab_Settings); tabs && tabs->Calculated()) {
        int type = 0;
        QString name;
        GetUserProfile(DataSet, type, name);
        tabs->SetAsString(name);
    }
    TField* userType = DataSet->FindField(fn_User_Type);
    if (!userType || !userType->Calculated())
        return;
    TField* inactive = DataSet->FindField(fn_Inactive);
    // The tests run in order of precedence. An inactive Admin gets 1, not 0, and the group is
    // looked at only for an active user who is not Admin. A dataset without the group column
    // leaves such a user at 4.
    int type = 4;
    if (inactive && inactive->AsInteger() == 1) {
        type = 1;
    } else if (DataSet->FieldCount() > 0 && Same(DataSet->Fields(0)->AsString(), QStringLiteral("Admin"))) {
        type = 0;
    } else if (TField* perm = DataSet->FindField(fn_Perm)) {
        // Without a permission object of the window, the program's fixed groups decide.
        static TZorvPermission fixedGroups;
        const TZorvPermission* groups = Permission ? Permission : &fixedGroups;
        // A negative level marks a group name that the permission object does not have.
        if (groups->GetGroupLevel(perm->AsString()) < 0)
            type = 3;
    }
    userType->SetAsInteger(type);
}
