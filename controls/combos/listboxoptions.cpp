/*
 * Holds the column settings of the list and passes changes of count, widths and title straight to
 * a list that is open. Otherwise they wait until ApplyToDropDown hands them over when the combo
 * opens its list. Title and sorting also call back into the combo, which measures or sorts its
 * entries.
 */
#include "controls/combos/listboxoptions.h"

#include "controls/combos/incdropdownlist.h"
#include "controls/combos/inclistboxcombo.h"

TListBoxOptions::TListBoxOptions(TCustomIncListBoxCombo* combo)
    : TDropDownOptions(combo), m_listCombo(combo)
{
}

void TListBoxOptions::SetColCount(int value)
{
    // Negative counts become 0, which means the measured count.
    m_colCount = std::max(0, value);
    if (TIncDropDown* list = OpenList()) {
        list->SetColCount(EffectiveColCount());
        list->UpdateSize();
    }
}

void TListBoxOptions::SetColWidths(const QString& value)
{
    TIncDropDown* list = OpenList();
    if (list) {
        list->SetColWidthsText(value); // validates first
    } else {
        // The same check as the list's, so that a bad text never gets stored.
        const QStringList parts = value.split(value.contains(QLatin1Char('\t')) ? QLatin1Char('\t') : QLatin1Char(';'));
        // Blank parts are allowed, so "10;;5" passes, while "10;-1" and "10;x" raise.
        for (const QString& part : parts) {
            if (part.trimmed().isEmpty())
                continue;
            bool ok = false;
            const int n = part.trimmed().toInt(&ok);
            if (!ok || n < 0)
                throw EInvalidOperation(QStringLiteral("Invalid integer value for a column width."));
        }
    }
    // Reached only when no check has raised, so a bad text leaves the old widths in force.
    m_colWidths = value;
}

void TListBoxOptions::SetTitleText(const QString& value)
{
    m_titleText = value;
    if (TIncDropDown* list = OpenList())
        list->SetTitleText(value);
    // The title takes part in the column widths, so they are measured again.
    if (m_listCombo)
        m_listCombo->MeasureListColumns();
}

void TListBoxOptions::SetSorted(bool value)
{
    // Turning sorting off leaves the entries in their present order.
    m_sorted = value;
    if (value && m_listCombo)
        m_listCombo->SortAll();
}

void TListBoxOptions::ApplyToDropDown(TIncDropDown* list)
{
    if (!list)
        return;
    // The list is suspended while its columns and title are set one after another, and released
    // before the base options are applied.
    list->SetSuspended(true);
    list->SetColCount(EffectiveColCount());
    list->SetColWidthsText(m_colWidths);
    list->SetTitleText(m_titleText);
    list->SetSuspended(false);
    TDropDownOptions::ApplyToDropDown(list);
}
