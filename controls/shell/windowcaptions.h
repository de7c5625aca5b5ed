// The captions of the request and document windows.
#pragma once

#include <QString>

class QWidget;
class TZorvSavedlg;

// "Work Request <ID>", or "New Work Request" for ID 0.
QString WorkRequestTitle(int ID);
// The dialog's folder becomes the current directory and its file name is cleared; the
// window's caption becomes "<Title> - Untitled"; the Window menus are refreshed.
void SetUntitledCaption(QWidget* Window, TZorvSavedlg* Dialog, const QString& Title);
