// The crosstab window: the records of a view counted (or summed) by a row field against a
// column field, computed into a result table of its own that goes with the window, with
// the commands that open a cell's records in a list window and show their detail.
#pragma once

#include "analysis/viewgridform.h"

class TListViewForm;

class TCrossTabForm final : public TViewGridForm
{
    Q_OBJECT
public:
    explicit TCrossTabForm(QWidget* Owner = nullptr);
    ~TCrossTabForm() override;

    // The crosstab over TabSource; the table the window shows.
    TCrosstab* Crosstab = nullptr;
    // The priority codes, for a crosstab that shows all columns.
    TFilterTable* LookupTable = nullptr;

    TFilterTable* CurrentTable() const override;

    // Shows the crosstab over a copy of Table's view (sorts cleared) and computes it.
    bool ShowCrosstab(TFilterTable* Table, TSpeedBtn* Pressed = nullptr);
    // Computes the crosstab; true when it was built.
    bool ComputeCrosstab();
    // Makes Target the records of the grid's current cell; returns the title.
    QString BuildCellList(TFilterTable* Target);
    // "Cell List": fills ListWindow (just created) with the current cell's records.
    void OpenCellList(TListViewForm* ListWindow);
    // "View Detail": the detail view of the current cell's records.
    void ViewCellDetail();
    // The source's changes count as the crosstab's.
    bool CanSave() const override;
    // The source's row field for the row labels, its column field for the summary columns,
    // none for the totals column.
    TField* HeaderMenuField(TField* Column) const override;

protected:
    void SetUpKind() override;
    void OpenCommand() override;
    void DetailCommand() override;
    void ShowRecordDetail(int Mode, bool All) override;
    int DataPropertiesPage() const override { return 4; }
    TCrosstab* PropertiesCrosstab() const override { return Crosstab; }
    void RefreshView() override;
    void ViewChangedElsewhere() override;
    void RecordsChangedElsewhere(int Code) override;
    void TakeRulesLayout() override;
    bool ReadViewFile(TIniMemo& Ini, const QString& Path) override;
    int LeastWidth() const override;
    void FitRows(const QRect& Area, const QWidget* CellArea) override;
    void GridDisplayed() override;
    bool Computing() const override { return m_computing; }

private:
    // Drops the result table through the engine, then any file left of its name.
    void FreeTempTable();

    bool m_computing = false;
};

// A new crosstab window (the hourglass shows while it is built).
TCrossTabForm* CreateCrossTabForm();
