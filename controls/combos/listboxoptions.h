// The drop-down options of the list-box combos: those of every combo plus the list's
// columns, their widths in characters, the titles and case-insensitive sorting. The combo
// measures its entries' columns and stores the measured count and pixel widths here.
#pragma once

#include "controls/combos/dropdownoptions.h"

class TCustomIncListBoxCombo;

class TListBoxOptions : public TDropDownOptions
{
    Q_OBJECT
public:
    explicit TListBoxOptions(TCustomIncListBoxCombo* combo);

    // Columns of the list; 0: as many as the entries have.
    int ColCount() const { return m_colCount; }
    void SetColCount(int value);
    // Widths in characters, one column of the text per list column ("10;;5"); an empty
    // column is measured. Raises EInvalidOperation ("Invalid integer value for a column
    // width.") when a non-empty column is no non-negative integer; nothing changes then.
    QString ColWidths() const { return m_colWidths; }
    void SetColWidths(const QString& value);
    QString TitleText() const { return m_titleText; }
    void SetTitleText(const QString& value);
    // Entries stay sorted ignoring case; turning it on sorts them at once.
    bool Sorted() const { return m_sorted; }
    void SetSorted(bool value);

    // Filled by the combo's column measuring.
    int MeasuredColCount = 1;
    QString MeasuredWidths; // TAB-separated pixel widths

    // The column count in force: ColCount, or the measured one for 0.
    int EffectiveColCount() const { return m_colCount > 0 ? m_colCount : MeasuredColCount; }

    void ApplyToDropDown(TIncDropDown* list) override;

private:
    TCustomIncListBoxCombo* m_listCombo;
    int m_colCount = 0;
    QString m_colWidths;
    QString m_titleText;
    bool m_sorted = false;
};
