/*
 * Holds the Time page's buttons and runs them against the sheet's grid and recorder. Showing,
 * adding and deleting end in LoadTimeRecords, which refills the grid for the current request and
 * then sets the buttons again. The grid row gives the position in the recorder, while a record is
 * followed across a reload by its time ID.
 */
#include "app/request/timepanel.h"

#include "app/request/timeform.h"
#include "controls/data/veskdbedit.h"
#include "controls/data/veskdbmemo.h"
#include "controls/data/vesktabsheets.h"
#include "controls/grid/stringgrid.h"
#include "data/filter/filtertable.h"
#include "data/messagebox.h"
#include "data/shell/appglobals.h"
#include "data/shell/permission.h"
#include "data/shell/shellservices.h"
#include "platform/db/field.h"
#include "platform/ui/application.h"
#include "services/timerecords.h"

#include <QApplication>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QPushButton* ToolButton(const QString& Caption, const QString& Name, QWidget* Parent)
{
    auto* button = new QPushButton(Caption, Parent);
    button->setObjectName(Name);
    button->setFixedSize(65, 22);
    return button;
}

} // namespace

TTimePanel::TTimePanel(TFilterTable* Log, TVeskTimeTabSheet* Sheet, QWidget* Parent)
    : QWidget(Parent), m_log(Log), m_sheet(Sheet)
{
    setObjectName(QStringLiteral("TimeToolPanel"));
    ShowTimeBtn = ToolButton(QStringLiteral("Show"), QStringLiteral("ShowTimeBtn"), this);
    AddTimeBtn = ToolButton(QStringLiteral("Add"), QStringLiteral("AddTimeBtn"), this);
    DeleteTimeBtn = ToolButton(QStringLiteral("Delete"), QStringLiteral("DeleteTimeBtn"), this);
    TimeHelpBtn = ToolButton(QStringLiteral("Help"), QStringLiteral("TimeHelpBtn"), this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(3, 0, 0, 0);
    layout->setSpacing(3);
    layout->addWidget(ShowTimeBtn);
    layout->addWidget(AddTimeBtn);
    layout->addWidget(DeleteTimeBtn);
    layout->addSpacing(8);
    layout->addWidget(TimeHelpBtn);
    layout->addStretch(1);
    // Show and Add share one handler, and the argument tells them apart.
    connect(ShowTimeBtn, &QPushButton::clicked, this, [this] { RunGuarded([this] { ShowTimeBtnClick(false); }); });
    connect(AddTimeBtn, &QPushButton::clicked, this, [this] { RunGuarded([this] { ShowTimeBtnClick(true); }); });
    connect(DeleteTimeBtn, &QPushButton::clicked, this, [this] { RunGuarded([this] { DeleteTimeBtnClick(); }); });
    connect(TimeHelpBtn, &QPushButton::clicked, this, [] { ShowHelpContext(908); });
}

int TTimePanel::RequestID() const
{
    // 0 stands for no request: no table, a closed one or one without fields.
    return m_log && m_log->Active() && m_log->FieldCount() > 0 ? m_log->Fields(0)->AsInteger() : 0;
}

bool TTimePanel::Editable() const
{
    // Without a permission object there is no right to edit.
    const bool right = ProgramPermission && (ProgramPermission->Rights() & RightEditRecords);
    // A request still being inserted takes no time records.
    return m_sheet && m_log && m_log->State() != dsInsert && RequestID() != 0 && right;
}

void TTimePanel::EnableTimeCommands()
{
    const bool editable = Editable();
    const bool records = m_sheet && m_sheet->Recorder && m_sheet->Recorder->Count() > 0;
    ShowTimeBtn->setEnabled(editable && records);
    DeleteTimeBtn->setEnabled(editable && records);
    AddTimeBtn->setEnabled(editable);
}

void TTimePanel::LoadTimeRecords()
{
    if (!m_sheet)
        return;
    // Tested before Active, since a table in insert state is active too and would otherwise be
    // loaded. With a closed table the grid is left as it is.
    if (m_log && m_log->State() == dsInsert)
        m_sheet->ClearGrid();
    else if (m_log && m_log->Active())
        m_sheet->LoadTimeRecords(RequestID());
    // Must follow the loading, because the button states depend on the recorder's count.
    EnableTimeCommands();
}

int TTimePanel::CurrentIndex() const
{
    if (!m_sheet || !m_sheet->Grid())
        return -1;
    // Heading rows are not records: with one fixed row, grid row 3 is record 2. A heading row
    // gives a negative number, so callers must check the range.
    return m_sheet->Grid()->Row() - m_sheet->Grid()->FixedRows();
}

void TTimePanel::ShowTimeBtnClick(bool Add)
{
    if (!m_sheet || !m_sheet->Recorder)
        return;
    int index = Add ? -1 : CurrentIndex();
    if (index != -1 && (index < 0 || index >= m_sheet->Recorder->Count())) {
        QApplication::beep();
        return;
    }
    // The Add button's state, last set by EnableTimeCommands, decides whether the dialog can edit.
    const int timeID = ShowTimeEntry(RequestID(), index, m_sheet->Recorder, AddTimeBtn->isEnabled(),
                                     loginInformation.LoginID, window());
    // Reloaded after Cancel too, so the row is selected again below. This goes by time ID, as a
    // record's position may differ after the reload; -1, a new entry not stored, selects nothing.
    LoadTimeRecords();
    if (timeID >= 0)
        m_sheet->SelectTimeRecord(timeID);
}

void TTimePanel::DeleteTimeBtnClick()
{
    if (!m_sheet || !m_sheet->Recorder)
        return;
    const int index = CurrentIndex();
    // No row to delete, either because a heading is current or the grid has more rows than there
    // are records.
    if (index < 0 || index >= m_sheet->Recorder->Count())
        return;
    const TZorvTimeRecord* record = m_sheet->Recorder->GetRecord(index);
    const int timeID = record->TimeID;
    // Any answer but Yes keeps the record.
    if (MessageBoxDlg(QStringLiteral("Confirm Delete Time Entry"),
                      QStringLiteral("Delete Time Entry") + QStringLiteral(": ")
                          + GetTimeRecordFieldText(record, QStringLiteral("Start_Time_")) + QLatin1Char('?'),
                      mtConfirmation, mbYesNo) != mrYes)
        return;
    m_sheet->Recorder->DeleteTimeRecord(RequestID(), timeID);
    // After the last record is deleted, this also turns off Show and Delete.
    LoadTimeRecords();
}
