// The set-up every data window runs when it is created, and the routines its handlers
// share: stay-on-top, zoom, re-applying the field rules, logging in again from the window,
// hints that show a person's full name, and the colouring of the focused data control.
#pragma once

#include "platform/ui/colors.h"

#include <QString>
#include <functional>

class QAction;
class QWidget;
class TDataSet;
class TField;
class TTable;
class TZorvForm;

// The common set-up; returns true. Steps: ActiveColor := ViewColor, zoom 100 %, status and
// tool panels, hint options, layout settings, first and last control, the toolbar and
// status-bar menu items, the common menus and the hints of the standard menu items. The
// window's focus changes recolour the focused data control (UpdateActiveControl).
bool InitDataWindow(TZorvForm* window, QWidget* firstControl);
// SetStayOnTop is in controls/formlayout.h.
// Unchecks the item's siblings and checks the item.
void CheckRadioMenuItem(QAction* item);
void RestoreZoomScale(TZorvForm* window, const QString& section);
// Zooms the window by the item's caption ("&125%" = 125). A caption that is no number raises.
void ApplyZoomMenuItem(TZorvForm* window, QAction* item);
void ReapplyWindowRules(TZorvForm* window);
// Logs in again; true when a user is logged in afterwards. A failed or cancelled login
// restores the previous login and permission group; a failed one says "Invalid User ID".
bool ReLoginUser(TZorvForm* window);
void RegisterPersonHintControl(TZorvForm* window, QWidget* control, int tag,
                               const std::function<void(TField*)>& changeHandler);
// "First Last" of the person whose login ID is text (the field's value when text is empty).
QString GetPersonFullName(TField* field, const QString& text = QString());
// The person's name added to a base hint: " - Name" before the first "|" or at the end.
QString PersonHintText(const QString& baseHint, const QString& fullName);
void UpdatePersonHint(QWidget* control, TField* field = nullptr);
void UpdatePersonHints(TZorvForm* window);
bool IsFormLoadingOrClosing(const QWidget* window);
void UpdateActiveControl(TZorvForm* window);
void ColorControlByState(QWidget* control);
// True when the field counts as read-only for colouring: calculated, read-only, of a
// read-only dataset, or marked by the rules (Tag bit 0x4000).
bool IsFieldReadOnlyForColor(const TField* field);
