/*
 * Passes two requests, the lookup editor on a table and the work request of a record, on to the
 * program's windows.
 */
#include "controls/shell/recordopeners.h"

#include "controls/shell/programwindows.h"
#include "data/shell/shellservices.h"
#include "platform/db/dataset.h"
#include "platform/db/field.h"
#include "platform/ui/screencursor.h"
#include "services/myapputils.h"
#include "services/windowservices.h"
#include "services/rules.h"

#include <QAbstractButton>
#include <QPointer>

void ShowLookupEditor(const QString& TableName, QWidget* Button, const QString& Value)
{
    if (!ProgramWindows())
        return;
    // The button shows pressed while the window opens; released again however it ends.
    QPointer<QAbstractButton> button = qobject_cast<QAbstractButton*>(Button);
    // The QPointer is tested again at the end because the button may be destroyed while the window
    // opens.
    struct Release
    {
        QPointer<QAbstractButton>& button;
        ~Release()
        {
            if (button)
                button->setDown(false);
        }
    } release{button};
    if (button)
        button->setDown(true);
    TBusyCursorScope busy;
    ProgramWindows()->ShowLookupEditor(TableName, Button, Value);
}

void OpenRequestOfRecord(TDataSet* DataSet)
{
    // The ID is taken by position, so a dataset without fields has to be turned away before
    // Fields(0) is read.
    if (!DataSet || DataSet->FieldCount() == 0 || !ProgramWindows())
        return;
    ProgramWindows()->ShowWorkRequest(DataSet->Fields(0)->AsString());
}
