// The tool panel of the work-request window's Time page: Show, Add and Delete of the
// request's time records (the grid is the page's own), and the page's command state.
#pragma once

#include <QWidget>
#include <functional>

class QPushButton;
class TFilterTable;
class TVeskTimeTabSheet;

class TTimePanel : public QWidget
{
    Q_OBJECT
public:
    // Log is the window's request table; Sheet the Time page (it may go away).
    TTimePanel(TFilterTable* Log, TVeskTimeTabSheet* Sheet, QWidget* Parent = nullptr);

    QPushButton* ShowTimeBtn = nullptr;
    QPushButton* AddTimeBtn = nullptr;
    QPushButton* DeleteTimeBtn = nullptr;
    QPushButton* TimeHelpBtn = nullptr;

    // The page is editable when it exists, the request is saved and not being inserted,
    // and the user has right 1; Show and Delete also need records.
    void EnableTimeCommands();
    // An inserted request shows an empty grid; otherwise the request's records.
    void LoadTimeRecords();
    // Show (Add: a new record) in the time entry dialog; the records reloaded afterwards.
    void ShowTimeBtnClick(bool Add);
    void DeleteTimeBtnClick();
    bool Editable() const;

private:
    int RequestID() const;
    // The grid's current record index; -1 for none.
    int CurrentIndex() const;

    TFilterTable* m_log;
    TVeskTimeTabSheet* m_sheet;
};
