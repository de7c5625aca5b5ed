/*
 * Prepares the notes and attachments of a request for display. Each Bind function sets the session
 * and installs two handlers: one adds the extra fields before the dataset opens, the other fills
 * them for each record. CreateDetailQueries builds both queries and passes them through the same
 * Bind functions, so printed details and lists show the same values.
 */
#include "services/detaildatasets.h"

#include "data/datasetroutines.h"
#include "data/filter/filterquery.h"
#include "data/filter/filtertable.h"
#include "data/schema/schemanames.h"
#include "data/shell/logins.h"
#include "platform/db/query.h"
#include "platform/db/table.h"

namespace {

void SetDataSetSession(TDataSet* DataSet, const QString& Session)
{
    if (auto* t = dynamic_cast<TTable*>(DataSet))
        t->SetSessionName(Session);
    else if (auto* q = dynamic_cast<TQuery*>(DataSet))
        q->SetSessionName(Session);
}

// The before-open handler of a dataset: a filtered table's own, else the dataset's.
TDataSetNotifyEvent& BeforeOpenOf(TDataSet* DataSet)
{
    // A reference is returned so that the Bind functions can assign through it; the assignment
    // replaces the handler set before.
    if (auto* t = dynamic_cast<TFilterTable*>(DataSet))
        return t->BeforeOpen;
    return DataSet->BeforeOpen;
}

} // namespace

void BindAttachmentDataSet(TDataSet* DataSet, const QString& SessionName)
{
    SetDataSetSession(DataSet, SessionName);
    BeforeOpenOf(DataSet) = [](TDataSet* d) {
        // The stored fields must be created first: once an extra field is added the count is no
        // longer zero, and this test would skip them.
        if (d->FieldCount() == 0)
            RecreateFields(*d);
        EnsureField(*d, fn_Type_Desc, ftString, 40);
        EnsureField(*d, fnShort_Name_, ftString, 255);
    };
    DataSet->OnCalcFields = [](TDataSet* d) {
        TField* type = d->FindField(fn_Type);
        // A dataset without the type field is treated as kind 0, a link.
        const int kind = type ? type->AsInteger() : 0;
        if (TField* shortName = d->FindField(fnShort_Name_)) {
            TField* longName = d->FindField(fnLong_Name_);
            TField* name = d->FindField(fn_Name);
            // Long_Name_ is the stored file, _Name the title the user gave.
            shortName->SetAsString(AttachmentDisplayName(longName ? longName->AsString() : QString(),
                                                         name ? name->AsString() : QString(), kind == 2));
        }
        if (TField* desc = d->FindField(fn_Type_Desc)) {
            switch (kind) {
            case 0:
                desc->SetAsString(QStringLiteral("Linked to: "));
                break;
            case 1:
                desc->SetAsString(QStringLiteral("Copied from: "));
                break;
            case 2:
                desc->SetAsString(QStringLiteral("Copied and linked to: "));
                break;
            default:
                // An unknown kind must clear the text, or the field could keep a value that does
                // not belong to it.
                desc->Clear();
            }
        }
    };
}

void BindNotesDataSet(TDataSet* DataSet, const QString& SessionName, const QString& DatabaseName)
{
    SetDataSetSession(DataSet, SessionName);
    // Only a query gets the database name; a table keeps the one it has.
    if (auto* q = dynamic_cast<TQuery*>(DataSet))
        q->SetDatabaseName(DatabaseName);
    BeforeOpenOf(DataSet) = [](TDataSet* d) {
        if (d->FieldCount() == 0)
            RecreateFields(*d);
        EnsureField(*d, fn_Note_ID, ftInteger, 0);
    };
    // Notes are numbered from the last one: the newest note is number 1.
    DataSet->OnCalcFields = [](TDataSet* d) {
        // With 5 notes the first record gets 5 - 1 + 1 = 5 and the last 5 - 5 + 1 = 1. A stored
        // number is not overwritten.
        if (TField* number = d->FindField(fn_Note_ID); number && number->Calculated())
            number->SetAsInteger(d->RecordCount() - d->RecNo() + 1);
    };
}

void CreateDetailQueries(QObject* Owner, const QString& SessionName, const QString& DatabaseName,
                         TFilterQuery*& Notes, TQuery*& Attachments)
{
    // Both queries are handed back closed and with :ID unset; the caller sets it before opening
    // them.
    Notes = new TFilterQuery(Owner);
    Notes->SetDatabaseName(DatabaseName);
    Notes->SetSQLText(QStringLiteral("Select * from ") + tnLogCmt + QStringLiteral(" where ") + fn_ID
                      + QStringLiteral(" = :ID"));
    BindNotesDataSet(Notes, SessionName, DatabaseName);
    Attachments = new TQuery(Owner);
    Attachments->SetDatabaseName(DatabaseName);
    // The columns are named one by one, and the calculated fields read the two names and the type
    // from them, so these three must stay in the list.
    Attachments->SetSQLText(QStringLiteral("Select ")
                            + QStringList{fn_ID, fn_Attach_ID, fn_Attach_Date, fn_Updated_By, fn_Name, fnLong_Name_, fn_Type}
                                  .join(QLatin1Char(','))
                            + QStringLiteral(" from ") + tnLogAtt + QStringLiteral(" where ") + fn_ID
                            + QStringLiteral(" = :ID"));
    BindAttachmentDataSet(Attachments, SessionName);
}
