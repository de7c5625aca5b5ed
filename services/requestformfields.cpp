/*
 * Prepares request fields in two independent passes: one turns typed target text into a text and
 * date pair, the other sets visibility and tag bits from the form layouts. Tag bits are set and
 * cleared one at a time, so other bits in a field's tag survive. Fields fetched with FindField may
 * be absent and are then skipped.
 */
#include "services/requestformfields.h"

#include "data/formlayoutinfo.h"
#include "data/schema/schemanames.h"
#include "platform/core/datetime.h"
#include "platform/core/formatting.h"
#include "platform/db/dataset.h"
#include "platform/db/field.h"

void TargetTextEntry(TDataSet* DataSet, const QString& Text)
{
    TField* target = DataSet->FieldByName(fn_Target);
    TField* targetDate = DataSet->FindField(fn_Target_Date);
    TDateTime date = 0;
    // A result of 0 counts as plain text, not as a date. Trimming serves the parse only: other
    // text is stored with its spaces.
    if (TryStrToDate(Text.trimmed(), date) && date != 0) {
        target->SetAsString(DateToStr(date));
        if (targetDate)
            targetDate->SetAsDateTime(date);
        return;
    }
    target->SetAsString(Text);
    if (targetDate)
        targetDate->Clear();
}

void HideUnusedFields(TDataSet* DataSet, TRules* Rules)
{
    // The form's placement decides; the field rules add nothing here.
    Q_UNUSED(Rules);
    constexpr int hiddenMark = 0x8000;
    constexpr int systemMark = 0x4000;
    auto hide = [DataSet](const QString& Name) {
        if (TField* f = DataSet->FindField(Name)) {
            f->SetVisible(false);
            f->SetTag(f->Tag() | hiddenMark);
        }
    };
    for (const QString& name : {fn_Discuss_Cmt, fn_Flag_Cmt, fn_Approved, fn_Approve_By, fn_Check_Cmt})
        hide(name);
    for (const QString& name : {fnClosed_, fn_CLOSE_DATE, fn_UPDATED_BY, fn_UPDATED})
        if (TField* f = DataSet->FindField(name))
            f->SetTag(f->Tag() | systemMark);
    TFormLayoutInfo* layouts = FormLayoutInfo();
    for (const QString& name : CustomizableFields) {
        if (LogSystemFields.contains(name, Qt::CaseInsensitive))
            continue;
        TField* f = DataSet->FindField(name);
        if (!f)
            continue;
        // Without layout information nothing is hidden here, yet the work-time fields below are.
        if (layouts && !layouts->IsFieldInLayouts(name))
            hide(name);
        else
            f->SetTag(f->Tag() & ~hiddenMark);
    }
    // Comes after the loop, which would clear the mark again on any work-time field it also
    // covers.
    if (!layouts || !layouts->IsInTabFields(QStringLiteral("Time")))
        for (const QString& name : {fnWork_Time_Total_, fnWork_Time_, fnWork_Date, fnWork_Person_})
            hide(name);
}
