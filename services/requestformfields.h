// The fields of a request as the request form uses them: the fields of Log that no form
// layout places are hidden from lists and pickers, and the target typed on a request is kept
// as a date when it reads as one.
#pragma once

#include <QString>

class TDataSet;
class TRules;

// The _Target text typed on a request being edited: stored as typed, or, when it reads as
// a date, as that date in the short date format with _Target_Date set to it; any other
// text clears _Target_Date.
void TargetTextEntry(TDataSet* DataSet, const QString& Text);

// Hides the fields of Log that the request form does not use (mark 0x8000): the note and
// approval links, every optional field that no layout places, and the work-time fields
// unless a layout has the Time page; marks the fields the system keeps (0x4000).
void HideUnusedFields(TDataSet* DataSet, TRules* Rules);
