// The list window: a free-standing, read-only list of work requests copied from a view (the
// main window's, a Search's, a crosstab cell's) or read from a list file, with the commands
// that open, print, mail and follow the request of the current row. It follows requests
// changed by other programs.
#pragma once

#include "analysis/viewgridform.h"

class TTable;

class TListViewForm final : public TViewGridForm
{
    Q_OBJECT
public:
    explicit TListViewForm(QWidget* Owner = nullptr);

    // The list's record changes are read from here (the requests' change table).
    TTable* TabChange = nullptr;
    // The list came from a list file (keeps the file's columns).
    bool FromFile = false;

    // Fills the window with a read-only copy of Table's view and Title. False when refused
    // (busy) or when the table could not be opened.
    bool OpenList(TFilterTable* Table, const QString& Title, TSpeedBtn* Pressed = nullptr);
    // Shows the records a crosstab cell put in TabSource, titled Title.
    void ShowCellRecords(const QString& Title);
    // Applies requests changed by others (refresh code 6).
    void ApplyChangedRecords();
    // The column's own field.
    TField* HeaderMenuField(TField* Column) const override;
    // The list's own commands: its crosstab, the searches, the project tree and the change
    // history of the current request.
    bool RunCommand(TCommandId Id) override;
    std::optional<bool> CommandEnabled(TCommandId Id) const override;

protected:
    void SetUpKind() override;
    void ConnectKindCommands() override;
    void OpenCommand() override;
    void DetailCommand() override;
    void ShowRecordDetail(int Mode, bool All) override;
    int DataPropertiesPage() const override { return 0; }
    void RefreshView() override;
    void ViewChangedElsewhere() override;
    void RecordsChangedElsewhere(int Code) override;
    bool ReadViewFile(TIniMemo& Ini, const QString& Path) override;
    TFDBGridOptions KindGridOptions() const override;
    bool OpenShownTable() override;
    bool RefreshMessage(int Code) override;
    void showEvent(QShowEvent* Event) override;

private:
    // The request ID of the grid's current row; empty without rows.
    QString CurrentRowID() const;
    void OpenCrosstab();
    void ShowProjectTree();

    bool m_applyingChanges = false;
};

// A new list window (the hourglass shows while it is built).
TListViewForm* CreateListViewForm();
