/*
 * Words a search condition for display and tests one field text against it, both driven by the
 * same options. The functions keep no state.
 */
#include "services/recordsearch.h"

QString SearchConditionText(const QString& SearchText, const TSearchOptions& Options)
{
    QString text = Options.NotEqual ? QStringLiteral(" Not") : QString();
    if (SearchText.isEmpty())
        return text + QStringLiteral(" Blank");
    text += Options.Complete ? QStringLiteral(" Completely Matching ") : QStringLiteral(" Containing ");
    return text + QLatin1Char('\'') + SearchText + QLatin1Char('\'');
}

QString SearchHint(bool Forward, const QString& FieldLabel, const QString& SearchText, const TSearchOptions& Options)
{
    return (Forward ? QStringLiteral("Find Next for ") : QStringLiteral("Find Prior for ")) + FieldLabel
           + SearchConditionText(SearchText, Options);
}

bool MatchFieldValue(const QString& SearchText, const QString& FieldText, const TSearchOptions& Options,
                     int* Position)
{
    const QString search = Options.MatchCase ? SearchText : SearchText.toUpper();
    const QString field = Options.MatchCase ? FieldText : FieldText.toUpper();
    bool match = false;
    int at = -1;
    if (!field.isEmpty()) {
        // Searching "ab" in "Cab" without MatchCase looks for "AB" in "CAB" and gives position 1.
        // With Complete, a hit counts only if the lengths agree, which makes the texts equal.
        at = int(field.indexOf(search));
        match = at >= 0 && (!Options.Complete || field.size() == search.size());
    } else {
        match = search.isEmpty();
    }
    // NotEqual inverts only the result, not the position.
    if (Position)
        *Position = at;
    return Options.NotEqual ? !match : match;
}
