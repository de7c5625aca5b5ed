/*
 * Opens the program's windows for lower layers, which know only the IProgramWindows interface.
 * Most calls go straight to a free function, while FollowWorkRequest and LeaveDeletedRequest act
 * only when a request window already exists. The lookup report prepares its table's filters and
 * sort order first, and the memo viewer converts between the general widget pointer of the
 * interface and the viewer's own type.
 */
#include "app/program/programwindows.h"

#include "admin/lookupform.h"
#include "analysis/reportwindow.h"
#include "app/detail/changeinfoform.h"
#include "app/detail/detailtreeform.h"
#include "app/detail/knowledgesearchform.h"
#include "app/detail/printviewform.h"
#include "app/detail/searchform.h"
#include "app/detail/viewmemoform.h"
#include "app/request/probform.h"
#include "controls/data/veskdatacontrol.h"
#include "controls/shell/programwindows.h"
#include "data/schema/schemanames.h"
#include "data/filter/filtertable.h"

#include <memory>

namespace {

class TProgramWindows final : public IProgramWindows
{
public:
    void ShowWorkRequest(const QString& ID) override { ::ShowWorkRequest(nullptr, ID, true); }
    void FollowWorkRequest(const QString& ID) override
    {
        if (ProbForm)
            ::ShowWorkRequest(nullptr, ID, false);
    }
    void LeaveDeletedRequest() override
    {
        if (ProbForm)
            ProbForm->LeaveDeletedRequest();
    }
    void ShowRecordDetail(TDataSet* DataSet, const QString& RecordID, const QString& FileName, int Mode, int Flags,
                          const std::function<void(TDataSet*)>& EditRecord, const QString& Title) override
    {
        ::ShowRecordDetail(DataSet, RecordID, FileName, Mode, Flags, EditRecord, Title);
    }
    void OpenChangeHistory(const QString& ID, bool Show) override { ::OpenChangeHistory(ID, Show); }
    void ShowLookupEditor(const QString& TableName, QWidget* Button, const QString& Value) override
    {
        ShowLookupWindow(TableName, Button, Value);
    }
    void ShowProjectTree(const QString& ID, bool Show) override { ::ShowProjectTree(ID, Show); }
    int ShowSearchDialog() override { return ::ShowSearchDialog(); }
    void OpenKnowledgeSearch(const QString& Text) override { ::OpenKnowledgeSearch(Text); }
    // A lookup table sorted on its code, for the shared lookups table only its own rows,
    // and without the inactive codes unless they are shown.
    void OpenLookupReport(TFilterTable* Table, const QString& Title, const QString& SortField,
                          const QString& LookupName, bool ActiveOnly) override
    {
        // Takes ownership of Table, which is deleted when this method returns or raises, so the
        // caller must not use it afterwards. It is opened first because the filters below look at
        // its fields.
        std::unique_ptr<TFilterTable> report(Table);
        report->Open();
        // The first field is taken as the one that holds the lookup's name, matched whole so that
        // a longer name with the same start does not slip in.
        if (!LookupName.isEmpty() && report->FieldCount() > 0)
            report->Filters->AddValue(report->Fields(0)->FieldName(), LookupName)->MatchWhole = true;
        if (ActiveOnly && report->FindField(fn_Inactive))
            report->Filters->AddValue(fn_Inactive, QStringLiteral("No"))->MatchWhole = true;
        if (!SortField.isEmpty())
            report->Sorts = QStringList{SortField};
        // Applied once, after the filters and the sort order are both in place.
        report->SetSortOrFilter(true);
        OpenReportWindow(report.get(), Title, nullptr, nullptr, true);
    }
    void OpenTableReport(TFilterTable* Table, const QString& Title, const TZorvPrintOptions* Options,
                         bool Preview) override
    {
        OpenReportWindow(Table, Title, nullptr, Options, Preview);
    }
    void ShowMemoViewer(QPointer<QWidget>& Viewer, QWidget* Control, const std::function<QString()>& Caption) override
    {
        auto* memo = dynamic_cast<TVeskDataControl*>(Control);
        if (!memo)
            return;
        // A null Viewer, or one of another type, becomes null here. The result is written back at
        // the end, so the caller's pointer follows the viewer.
        QPointer<TViewMemoForm> viewer = dynamic_cast<TViewMemoForm*>(Viewer.data());
        ::ShowMemoViewer(viewer, memo, nullptr);
        // Caption is captured by value, as the handler can run after this call has returned.
        if (viewer && Caption)
            viewer->SetCaptionHandler([Caption](TViewMemoForm*, QString& Label) { Label = Caption(); });
        Viewer = viewer.data();
    }
};

} // namespace

void InstallProgramWindows()
{
    static TProgramWindows windows;
    SetProgramWindows(&windows);
}
