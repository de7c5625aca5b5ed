// The pieces of the record search that need no window: the condition a search is
// described by, and the test of one field text against the search text.
#pragma once

#include <QString>

struct TSearchOptions
{
    bool MatchCase = false;
    // The whole field text must equal the search text (otherwise contain it).
    bool Complete = false;
    // The result is inverted.
    bool NotEqual = false;
};

// " Not" when NotEqual, then " Completely Matching " or " Containing " and the search
// text in single quotes; for an empty search text " Not" (when set) and " Blank".
QString SearchConditionText(const QString& SearchText, const TSearchOptions& Options);
// "Find Next for " / "Find Prior for " + the field label + the condition.
QString SearchHint(bool Forward, const QString& FieldLabel, const QString& SearchText, const TSearchOptions& Options);

// Tests a field's text: without MatchCase both texts are compared upper-cased. A
// non-empty field text matches when it contains the search text (with Complete: equals
// it); Position receives where the search text starts in it (-1 when not found). An
// empty field text matches only an empty search text. NotEqual inverts the result.
bool MatchFieldValue(const QString& SearchText, const QString& FieldText, const TSearchOptions& Options,
                     int* Position = nullptr);
