/*
 * Words the save question from the document's file name, or from its kind when it has none, and
 * passes the box's answer straight back to the caller.
 */
#include "controls/shell/savequestion.h"

#include "data/messagebox.h"

#include <QFileInfo>

int AskSaveChanges(bool Ask, const QString& ObjectName, const QString& FileName, bool Quote)
{
    if (!Ask)
        return 0;
    QString text;
    if (!FileName.isEmpty()) {
        // "/data/lists/open.lst" is asked about as open.lst, or as 'open.lst' with Quote.
        QString name = QFileInfo(FileName).fileName();
        if (Quote)
            name = QLatin1Char('\'') + name + QLatin1Char('\'');
        text = QStringLiteral("Do you want to save the changes you made to ") + name + QLatin1Char('?');
    } else {
        text = QStringLiteral("Do you want to save the changes to the ") + ObjectName + QLatin1Char('?');
    }
    return MessageBoxDlg(QStringLiteral("Save ") + ObjectName, text, mtConfirmation, mbYesNoCancel);
}
