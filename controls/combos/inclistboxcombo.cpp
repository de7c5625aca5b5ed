/*
 * Keeps the entries, their optional values and the upper-cased search keys as lists addressed by
 * one index, and ties them to the edit text and the drop-down list. Setting, adding or clearing
 * entries goes through ItemsChange, which measures, sorts and then rebuilds the keys. SyncDropDown
 * looks for the entry that fits the search text, while list keys and mouse picks choose one
 * through SetItemIndex. These paths share m_itemIndex, m_candidateIndex and m_value. The list is
 * made for a drop-down and given up on closing, so m_list may be null; its grid rows are entry
 * indexes shifted by TitleRow().
 */
#include "controls/combos/inclistboxcombo.h"

#include "controls/combos/incdropdownlist.h"
#include "controls/combos/listboxoptions.h"
#include "data/trace.h"

#include <QCollator>
#include <QFontMetrics>
#include <QKeyEvent>

TCustomIncListBoxCombo::TCustomIncListBoxCombo(QWidget* parent)
    : TCustomIncCombo(parent), m_options(new TListBoxOptions(this))
{
}

TCustomIncListBoxCombo::~TCustomIncListBoxCombo()
{
    delete m_list;
    m_list = nullptr;
}

// --- entries

void TCustomIncListBoxCombo::SetItems(const QStringList& items)
{
    m_items = items;
    ItemsChange(true);
    ListChanged();
}

void TCustomIncListBoxCombo::AddItem(const QString& item)
{
    m_items.append(item);
    ItemsChange(true);
}

void TCustomIncListBoxCombo::InsertItem(int index, const QString& item)
{
    // An index out of range is clamped: -3 inserts at the front, and one past the end appends.
    m_items.insert(std::clamp(index, 0, int(m_items.size())), item);
    ItemsChange(true);
}

void TCustomIncListBoxCombo::ClearItems()
{
    m_items.clear();
    m_itemIndex = -1;
    m_candidateIndex = 0;
    ItemsChange(true);
}

void TCustomIncListBoxCombo::SetValues(const QStringList& values)
{
    m_values = values;
    ItemsChange(false);
    ListChanged();
}

void TCustomIncListBoxCombo::SetUseValues(bool value)
{
    m_useValues = value;
    ListChanged();
}

// Upper-cases character by character, so a key is exactly as long as its text. SyncDropDown treats
// the search text the same way, which lets the two be compared position by position.
void TCustomIncListBoxCombo::RebuildKeys()
{
    m_keys.resize(m_items.size());
    for (int i = 0; i < m_items.size(); ++i) {
        QString key = ItemText(i);
        for (QChar& c : key)
            c = c.toUpper();
        m_keys[i] = key;
    }
}

// The order matters: sorting moves the entries, so the keys are built after it, and an open list
// is resized last, when the new measurements are stored. While m_updating is set a nested call
// does nothing.
void TCustomIncListBoxCombo::ItemsChange(bool itemsChanged)
{
    if (m_updating)
        return;
    m_updating = true;
    if (itemsChanged) {
        MeasureListColumns();
        if (m_options->Sorted())
            SortItems(0, m_items.size() - 1);
    }
    RebuildKeys();
    m_updating = false;
    if (m_list) {
        m_list->UpdateSize();
        m_list->viewport()->update();
    }
}

QString TCustomIncListBoxCombo::ItemText(int index) const
{
    if (index < 0 || index >= m_items.size())
        return QString();
    return ColumnText(m_items.at(index), 0);
}

QString TCustomIncListBoxCombo::ItemValue(int index) const
{
    if (!m_useValues)
        return ItemText(index);
    // With UseValues an entry without a Values line has an empty value; its text is not used
    // instead.
    return index >= 0 && index < m_values.size() ? m_values.at(index) : QString();
}

// Keeps the widest part of each column plus 8 pixels. A text containing a TAB is split at TABs,
// any other at semicolons. The title widens columns but does not add to the count: title "A;B;C"
// over entries "x;y" gives three widths and a count of 2.
void TCustomIncListBoxCombo::MeasureListColumns()
{
    QList<int> widths;
    auto measure = [&](const QFontMetrics& fm, const QString& text) {
        int column = 0;
        for (const QString& part : text.split(text.contains(QLatin1Char('\t')) ? QLatin1Char('\t') : QLatin1Char(';'))) {
            const int w = fm.horizontalAdvance(part) + 8;
            if (column >= widths.size())
                widths.append(w);
            else
                widths[column] = std::max(widths[column], w);
            ++column;
        }
        return column;
    };
    if (!m_options->TitleText().isEmpty())
        measure(QFontMetrics(m_options->TitleFont()), m_options->TitleText());
    const QFontMetrics fm(font());
    int count = 1;
    for (const QString& item : m_items)
        count = std::max(count, item.isEmpty() ? 1 : measure(fm, item));
    QStringList text;
    for (int w : widths)
        text.append(QString::number(w));
    m_options->MeasuredColCount = count;
    m_options->MeasuredWidths = text.join(QLatin1Char('\t'));
}

// Sorts a list of indexes and then copies entries and values in that order, so the comparison
// reads unchanged lists throughout. Items b, A with values 2, 1 give the order 1, 0 and so A, b
// with 1, 2. The whole entry text is compared, not just column 0, and equal entries keep their
// order.
void TCustomIncListBoxCombo::SortItems(int First, int Last)
{
    if (First < 0 || Last < 0 || First >= Last)
        return;
    const bool both = m_items.size() == m_values.size();
    // With UseValues and lists of different length, sorting would tear entries from their values,
    // so nothing is moved.
    if (m_useValues && !both)
        return;
    // Case-insensitive, locale-aware order; the Values lines move with their entries.
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    QList<int> order;
    for (int i = First; i <= Last; ++i)
        order.append(i);
    std::stable_sort(order.begin(), order.end(),
                     [&](int a, int b) { return collator.compare(m_items.at(a), m_items.at(b)) < 0; });
    QStringList items = m_items;
    QStringList values = m_values;
    for (int k = 0; k < order.size(); ++k) {
        items[First + k] = m_items.at(order.at(k));
        if (both)
            values[First + k] = m_values.at(order.at(k));
    }
    m_items = items;
    if (both)
        m_values = values;
}

void TCustomIncListBoxCombo::SortAll()
{
    const bool updating = m_updating;
    m_updating = true;
    SortItems(0, m_items.size() - 1);
    m_updating = updating;
    // Keys are found by position, so they must follow the entries to their new places.
    RebuildKeys();
    if (m_list)
        m_list->viewport()->update();
}

// --- selection

void TCustomIncListBoxCombo::MoveListRow(int index)
{
    // Scrolls no further than needed to show the row. With top row 1 and 5 visible rows, row 8
    // makes row 4 the top, so that rows 4 to 8 show.
    if (!m_list || index < 0)
        return;
    const int row = index + m_list->TitleRow();
    const int top = m_list->TopRow();
    const int visible = std::max(1, m_list->VisibleRowCount());
    if (row < top)
        m_list->SetTopRow(row);
    else if (row >= top + visible)
        m_list->SetTopRow(row - visible + 1);
    m_list->FocusCell(m_list->Col(), row);
    m_list->viewport()->update();
}

void TCustomIncListBoxCombo::SetItemIndex(int Index)
{
    if (Index >= m_items.size())
        return;
    if (Index == m_itemIndex && Index != -1) {
        // The entry is already chosen, but its text may have gone meanwhile (a data
        // source switched off clears the text and keeps the index): show it again.
        if (text() != ItemText(Index)) {
            SetMatched(true);
            SetTextQuiet(ItemText(Index));
        }
        return;
    }
    // Clearing does not go through DoValueChanged, which could fill the text with the first entry
    // again. The changed flag is raised here only if an entry was selected before.
    if (Index < 0) {
        SetMatched(false);
        SetTextQuiet(QString());
        m_value.clear();
        if (m_itemIndex != -1) {
            m_itemIndex = -1;
            SetChangedFlag(true);
        }
        if (m_list)
            m_list->viewport()->update();
    } else {
        m_itemIndex = Index;
        MoveListRow(Index);
        SetMatched(true);
        SetTextQuiet(ItemText(Index));
        // The value is set before DoValueChanged, because that may replace text, value and index
        // with those of entry 0.
        m_value = ItemValue(Index);
        DoValueChanged();
    }
    selectAll();
    NotifyIfChanged();
}

void TCustomIncListBoxCombo::SelectByValue(const QString& Value)
{
    int found = -1;
    if (m_useValues) {
        // The scan stops at the end of the shorter list, so a hit is always the index of an
        // existing entry.
        for (int i = 0; i < m_values.size() && i < m_items.size(); ++i)
            if (QString::compare(m_values.at(i), Value, Qt::CaseInsensitive) == 0) {
                found = i;
                break;
            }
    } else {
        for (int i = 0; i < m_items.size(); ++i)
            if (ItemText(i) == Value) {
                found = i;
                break;
            }
    }
    SetItemIndex(found);
    m_value = Value;
}

void TCustomIncListBoxCombo::SelectFromList(int Index)
{
    // The search guard is off during the selection and then returns to its former state, which
    // need not have been on.
    const bool guard = SearchGuard();
    SetGuard(false);
    SetItemIndex(Index);
    SetGuard(guard);
}

// Compares the search text with each key and keeps the longest common start. With Alpha, Beta,
// Betamax and "betam" the counts are 0, 4 and 5; 5 is the whole text, so Betamax is selected.
// Index and value are set directly, without SetItemIndex, so DoValueChanged and NotifyIfChanged
// are not called from here. Without entries nothing changes.
void TCustomIncListBoxCombo::SyncDropDown(bool)
{
    if (m_items.isEmpty())
        return;
    const QString search = SearchText();
    if (search.isEmpty() && CanBeBlank()) {
        m_itemIndex = -1;
        SetCandidateText(QString());
        m_value.clear();
    } else {
        // The first entry with the longest common start; ties keep the earlier one, so the
        // scan stops at the first entry that starts with the whole search text.
        QString upper = search;
        for (QChar& c : upper)
            c = c.toUpper();
        const int length = upper.size();
        int best = 0;
        int bestCount = 0;
        const QChar* s = upper.constData();
        for (int i = 0; i < m_keys.size(); ++i) {
            const QString& key = m_keys.at(i);
            const int n = std::min(length, int(key.size()));
            const QChar* k = key.constData();
            int count = 0;
            while (count < n && k[count] == s[count])
                ++count;
            if (count > bestCount) {
                best = i;
                bestCount = count;
                if (count == length)
                    break;
            }
        }
        m_candidateIndex = best;
        SetCandidateText(ItemText(best));
        // An empty search text gets here when the combo may not be blank. It matches no
        // characters, so entry 0 becomes the candidate but is not selected.
        if (bestCount == length && bestCount > 0) {
            m_itemIndex = best;
            m_value = ItemValue(best);
        } else {
            m_itemIndex = -1;
            m_value.clear();
        }
    }
    if (m_list) {
        // Without a selection the list still moves to the candidate, so the nearest entry is in
        // view.
        MoveListRow(m_itemIndex >= 0 ? m_itemIndex : m_candidateIndex);
        m_list->viewport()->update();
    }
}

void TCustomIncListBoxCombo::DoValueChanged()
{
    SetChangedFlag(true);
    if (text().isEmpty() && Style() == csIncSearch && !m_items.isEmpty() && !CanBeBlank()
        && !EditStartText().isEmpty()) {
        // A pick-only combo that may not be blank never stays empty.
        SetMatched(true);
        SetTextQuiet(ItemText(0));
        m_value = ItemValue(0);
        m_itemIndex = 0;
        MoveListRow(0);
        selectAll();
    }
}

void TCustomIncListBoxCombo::BeginEditText()
{
    // The value is remembered beside the base's start text, so that RestoreText can bring back
    // both.
    m_editStartValue = m_value;
    TCustomIncCombo::BeginEditText();
}

void TCustomIncListBoxCombo::RestoreText()
{
    TCustomIncCombo::RestoreText();
    m_value = m_editStartValue;
    // The index is looked up again from the restored text. With UseValues the value must match
    // too, which tells entries with the same text apart; without a match nothing is selected.
    int index = -1;
    for (int i = 0; i < m_items.size(); ++i)
        if (ItemText(i) == text() && (!m_useValues || ItemValue(i) == m_value)) {
            index = i;
            break;
        }
    m_itemIndex = index;
    if (m_list)
        m_list->viewport()->update();
}

void TCustomIncListBoxCombo::Search(bool Initial)
{
    // With UseValues the first search goes by the stored value, since several entries may show the
    // same text. Other searches take the base's way.
    if (Initial && m_useValues) {
        SelectByValue(m_value);
        return;
    }
    TCustomIncCombo::Search(Initial);
}

bool TCustomIncListBoxCombo::DoNewItem()
{
    if (!OnNewItem)
        return true;
    try {
        OnNewItem(this);
    } catch (const Exception& e) {
        // A raising handler is how a window refuses a new text; the caller restores it.
        TraceIgnored(QStringLiteral("Combo: New item refused"), e);
        return false;
    }
    return true;
}

// --- the list

QWidget* TCustomIncListBoxCombo::GetDropDownControl() const
{
    return m_list;
}

TDropDownOptions* TCustomIncListBoxCombo::GetDropDownOptions() const
{
    return m_options;
}

void TCustomIncListBoxCombo::CreateDropDown()
{
    if (!m_list)
        m_list = new TIncDropDownList(this);
}

void TCustomIncListBoxCombo::FreeDropDown()
{
    if (!m_list)
        return;
    // The list may be inside its own mouse handling (a release over it closed it).
    TIncDropDownList* list = m_list;
    // The member is cleared before hide(), so code run by the hiding finds no list. The object
    // itself lives on until the event loop deletes it.
    m_list = nullptr;
    list->hide();
    list->deleteLater();
}

void TCustomIncListBoxCombo::ShowDropDown(TDropDownState State)
{
    if (m_list && m_list->isVisible())
        return;
    CreateDropDown();
    // The options go first because they hand over the title, and TitleRow() is used below.
    // CenterSelection in turn needs both m_visibleRows and the focused row.
    m_options->ApplyToDropDown(m_list);
    m_visibleRows = m_options->MaxRows() == 0 ? 1 : std::min(m_options->MaxRows(), int(m_items.size()));
    m_list->FocusCell(0, (m_itemIndex >= 0 ? m_itemIndex : m_candidateIndex) + m_list->TitleRow());
    CenterSelection();
    Search(true);
    TCustomIncCombo::ShowDropDown(State);

}

void TCustomIncListBoxCombo::HideDropDown()
{
    TCustomIncCombo::HideDropDown();
    FreeDropDown();
}

void TCustomIncListBoxCombo::CenterSelection()
{
    if (!m_list)
        return;
    const int first = m_list->TitleRow();
    // Puts the focused row in the middle, then moves the top up while rows would stay empty at the
    // bottom. With 20 rows, no title and MaxRows 5, row 10 gives top 8; row 19 gives 17 first and
    // then 15, so rows 15 to 19 fill the list.
    int top = std::max(first, m_list->Row() - (m_visibleRows - 1) / 2);
    while (top > first && m_list->RowCount() - top < m_options->MaxRows())
        --top;
    m_list->SetTopRow(top);
    m_list->viewport()->update();
}

void TCustomIncListBoxCombo::AfterTypedKey()
{
    if (m_list && m_list->isVisible())
        CenterSelection();
}

void TCustomIncListBoxCombo::ListKey(QKeyEvent* event)
{
    if (m_items.isEmpty())
        return;
    // The first key only opens the list; the selection stays where it is.
    if (!DroppedDown()) {
        DropDown(ddButton);
        return;
    }
    const bool guard = SearchGuard();
    SetGuard(false);
    // Restores the guard on every way out, including an exception thrown during the selection.
    struct Back
    {
        TCustomIncListBoxCombo* combo;
        bool guard;
        ~Back() { combo->SetGuard(guard); }
    } back{this, guard};
    // With nothing selected, the key takes the candidate itself instead of moving on from it.
    if (m_itemIndex < 0) {
        SetItemIndex(m_candidateIndex);
    } else {
        int p = m_itemIndex;
        const int last = m_items.size() - 1;
        switch (event->key()) {
        case Qt::Key_PageUp:
            // A page is one row less than the visible rows, so one row carries over: with 8
            // visible, entry 10 goes to 3 or 17. The ends are clamped.
            p = std::max(0, p + 1 - m_visibleRows);
            break;
        case Qt::Key_PageDown:
            p = std::min(last, p + m_visibleRows - 1);
            break;
        case Qt::Key_Up:
            if (p > 0)
                --p;
            break;
        case Qt::Key_Down:
            if (p < last)
                ++p;
            break;
        default:
            break;
        }
        SetItemIndex(p);
    }
    SetMatched(true);
    selectAll();
}
