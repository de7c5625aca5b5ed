/*
 * Carries out menu commands that several list windows share, on the table, dialog, crosstab or
 * grid the caller hands in; nothing is kept between calls. The functions do not call each other.
 * Most report by their result whether the work was done, and SaveListAsFile also raises exceptions
 * when a format cannot be written.
 */
#include "controls/shell/listcommands.h"

#include "controls/dialogs/errorform.h"
#include "controls/dialogs/zorvsavedlg.h"
#include "controls/shell/commandrights.h"
#include "controls/shell/programwindows.h"
#include "data/filter/filterlist.h"
#include "data/filter/filterquery.h"
#include "data/filter/filtertable.h"
#include "data/messagebox.h"
#include "data/schema/schemanames.h"
#include "platform/core/exception.h"
#include "services/analysis/crosstab.h"
#include "services/analysis/csvexport.h"
#include "services/myapputils.h"

#include <QAction>

bool DeleteAllRequests(TMyAppUtils* Services, TFilterTable* Table)
{
    // Deleting every request of a list is for those who may edit the rules, whoever calls.
    if (!UserMayEditRules() || !Services || !Table)
        return false;
    // Read once, so both questions name the same number.
    const QString count = QString::number(Table->RecNum());
    if (MessageBoxDlg(QStringLiteral("Delete All Requests"),
                      QStringLiteral("You are about to permanently delete all the requests in this list.\r\r") + count
                          + QStringLiteral(" request(s) will be deleted.\r\r")
                          + QStringLiteral("Do you want to delete these requests?\r\r"),
                      mtConfirmation, mbYesNo)
        != mrYes)
        return false;
    if (MessageBoxDlg(QStringLiteral("Final Delete Confirmation"),
                      QStringLiteral("You are about to permanently delete ") + count + QStringLiteral(" requests(s).\r\r")
                          + QStringLiteral("Do you want to delete these requests?\r\r"),
                      mtConfirmation, mbYesNo)
        != mrYes)
        return false;
    // The ids are collected after both answers, from the view as it is then.
    QVariantList ids;
    Table->GetViewIDs(ids);
    Services->DeleteWorkRequest(ids);
    return true;
}

bool SaveListAsFile(const QString& DefaultExt, TZorvSavedlg* Dialog, TFilterTable* Table)
{
    // The filter index counts from 1 and the extension list from 0; an index outside the list
    // gives an empty extension.
    const int filter = Dialog->FilterIndex;
    QString extension = Dialog->FileExtensions.value(filter - 1);
    if (filter == 2)
        extension = QStringLiteral(".csv");
    else if (extension.isEmpty() && filter == 1)
        extension = DefaultExt;
    // The list may give "rtf" or ".rtf". Either way "report" becomes "report.rtf", while
    // "Report.RTF" stays as it is.
    if (!extension.isEmpty() && !extension.startsWith(QLatin1Char('.')))
        extension.prepend(QLatin1Char('.'));
    // The name is changed in the dialog itself, so for filter 1 the caller finds the completed
    // name there after the false.
    if (!extension.isEmpty() && !Dialog->FileName.endsWith(extension, Qt::CaseInsensitive))
        Dialog->FileName += extension;

    switch (filter) {
    case 1:
        return false;
    case 2:
        WriteTableCSV(Table, Dialog->FileName);
        return true;
    case 3:
    case 4:
    case 5:
        if (!ProgramWindows())
            throw Exception(QStringLiteral("The record detail view is not available"));
        ProgramWindows()->ShowRecordDetail(Table, QString(), Dialog->FileName, 4, 0, nullptr, Table->TitleLines.join(QLatin1Char(' ')));
        return true;
    default:
        throw Exception(QStringLiteral("Unknown file format"));
    }
}

bool HasDueDateFields(TDataSet* DataSet)
{
    // A query is judged by its filter table; a null dataset fails both casts and gives false.
    TFilterTable* table = dynamic_cast<TFilterTable*>(DataSet);
    if (auto* query = dynamic_cast<TFilterQuery*>(DataSet); query && !table)
        table = query->FilterTable;
    if (!table)
        return false;
    for (const QString& name : {fn_Due_Date, fn_Target_Date, fn_Days_LEFT, fn_OVERDUE}) {
        int index = -1;
        if (table->Filters && table->Filters->IndexOfField(name, index))
            return true;
        // The whole sort entry must equal the field name, ignoring case.
        if (table->Sorts.contains(name, Qt::CaseInsensitive))
            return true;
    }
    return false;
}

bool CreateCrosstab(TCrosstab* Crosstab)
{
    const bool built = Crosstab->Build();
    if (!built)
        ShowErrorDialog(QStringLiteral("Cannot Create Crosstab"), Crosstab->BuildError, 644);
    return built;
}

void ToggleGridOption(QAction* Item, TFilterDBGrid* Grid, TFDBGridOption Option)
{
    if (!Grid)
        return;
    TFDBGridOptions options = Grid->Options();
    // The new state, the opposite of the present one; grid and item both take it, so an item that
    // was out of step is put right.
    const bool set = !options.testFlag(Option);
    options.setFlag(Option, set);
    Grid->SetOptions(options);
    if (Item) {
        // Must be checkable first: an item that is not checkable shows no check mark.
        Item->setCheckable(true);
        Item->setChecked(set);
    }
}
