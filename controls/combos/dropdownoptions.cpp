/*
 * Splits entry strings into columns and keeps the look settings of a combo's list. Each setter
 * stores its value first, and those with a counterpart in the list also pass it on when a list
 * exists, so a setting made earlier simply waits in its field. ApplyToDropDown later copies the
 * stored values over in one go, using the combo's own colour and fonts in place of the stored ones
 * while they are followed.
 */
#include "controls/combos/dropdownoptions.h"

#include "controls/combos/custominccombo.h"
#include "controls/combos/incdropdown.h"

namespace {
// A TAB wins over semicolons: "A;B\tC" has the columns "A;B" and "C".
QChar Separator(const QString& text)
{
    return text.contains(QLatin1Char('\t')) ? QLatin1Char('\t') : QLatin1Char(';');
}
} // namespace

bool GetColumnText(const QString& Text, int Index, QString& Column)
{
    Column.clear();
    if (Text.isEmpty() || Index < 0)
        return false;
    const QChar sep = Separator(Text);
    int start = 0;
    // For "A;B;C" and Index 1 the loop leaves start at 2, end becomes 3 and the column is "B". A
    // trailing separator gives a last column that exists but is empty.
    for (int i = 0; i < Index; ++i) {
        const int next = Text.indexOf(sep, start);
        if (next < 0)
            return false;
        start = next + 1;
    }
    const int end = Text.indexOf(sep, start);
    Column = Text.mid(start, end < 0 ? -1 : end - start);
    return true;
}

QString ColumnText(const QString& Text, int Index)
{
    QString column;
    GetColumnText(Text, Index, column);
    return column;
}

// Splits at TABs alone, so "A;B" is one column here and setting column 1 to "X" gives "A;B\tX". A
// negative Index changes nothing.
void SetColumnText(QString& Text, int Index, const QString& Value)
{
    if (Index < 0)
        return;
    QStringList columns = Text.split(QLatin1Char('\t'));
    while (columns.size() <= Index)
        columns.append(QString());
    columns[Index] = Value;
    Text = columns.join(QLatin1Char('\t'));
}

TDropDownOptions::TDropDownOptions(TCustomIncCombo* combo)
    : QObject(combo), m_combo(combo)
{
    if (combo) {
        m_font = combo->font();
        m_titleFont = combo->font();
    }
}

TIncDropDown* TDropDownOptions::OpenList() const
{
    return m_combo ? qobject_cast<TIncDropDown*>(m_combo->GetDropDownControl()) : nullptr;
}

void TDropDownOptions::SetColLines(bool value)
{
    m_colLines = value;
    if (TIncDropDown* list = OpenList())
        list->SetColLines(value);
}

void TDropDownOptions::SetRowLines(bool value)
{
    m_rowLines = value;
    if (TIncDropDown* list = OpenList())
        list->SetRowLines(value);
}

void TDropDownOptions::SetTitles(bool value)
{
    m_titles = value;
    if (TIncDropDown* list = OpenList())
        list->SetTitles(value);
}

void TDropDownOptions::SetTitleColor(TColor value)
{
    m_titleColor = value;
    if (TIncDropDown* list = OpenList())
        list->SetTitleColor(value);
}

// One flag covers both fonts: a title font set here also stops the row font from following the
// combo.
void TDropDownOptions::SetTitleFont(const QFont& font)
{
    m_titleFont = font;
    m_parentFont = false;
    if (TIncDropDown* list = OpenList())
        list->SetTitleFont(font);
}

void TDropDownOptions::SetColor(TColor value)
{
    m_color = value;
    m_parentColor = false;
    if (TIncDropDown* list = OpenList())
        list->SetRowColor(value);
}

void TDropDownOptions::SetCtl3D(bool value)
{
    m_ctl3D = value;
    m_parentCtl3D = false;
}

void TDropDownOptions::SetMaxRows(int value)
{
    m_maxRows = std::max(0, value);
    if (TIncDropDown* list = OpenList())
        list->SetMaxRows(m_maxRows);
}

void TDropDownOptions::SetThumbTracking(bool value)
{
    m_thumbTracking = value;
    if (TIncDropDown* list = OpenList())
        list->SetThumbTracking(value);
}

void TDropDownOptions::SetWidth(int value)
{
    m_width = value;
    if (TIncDropDown* list = OpenList())
        list->SetListWidth(value);
}

void TDropDownOptions::ComboFontChanged()
{
    if (m_parentFont && m_combo) {
        m_font = m_combo->font();
        m_titleFont = m_combo->font();
    }
}

void TDropDownOptions::ComboColorChanged()
{
    if (m_parentColor && m_combo)
        m_color = m_combo->Color();
}

void TDropDownOptions::ApplyToDropDown(TIncDropDown* list)
{
    if (!list)
        return;
    // While suspended the list's setters skip their layout work, which would otherwise run again
    // and again below. UpdateSize must come after SetSuspended(false), since it does nothing
    // during suspension.
    list->SetSuspended(true);
    list->SetRowColor(m_parentColor && m_combo ? m_combo->Color() : m_color);
    list->SetColLines(m_colLines);
    list->setCursor(Cursor);
    list->SetRowFont(m_parentFont && m_combo ? m_combo->font() : m_font);
    list->SetRowLines(m_rowLines);
    list->SetMaxRows(m_maxRows);
    list->SetThumbTracking(m_thumbTracking);
    list->SetTitles(m_titles);
    list->SetTitleColor(m_titleColor);
    list->SetTitleFont(m_parentFont && m_combo ? m_combo->font() : m_titleFont);
    list->SetListWidth(m_width);
    list->SetSuspended(false);
    list->UpdateSize();
}
