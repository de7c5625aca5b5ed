/*
 * Runs a data-bound combo whose choices come from a lookup cache. Gaining the focus loads the
 * choices and then places the info and extra buttons; a drop-down loads the choices again; losing
 * the focus takes the buttons away and, with a cache, empties the list but keeps the text. A
 * sorted lower-case copy of the codes decides whether the info button shows. The derived class
 * registers itself in a shared list and maps label, hint and colours to the rule interface.
 */
#include "controls/data/veskcomboedit.h"

#include "controls/data/controlroutines.h"
#include "controls/combos/listboxoptions.h"
#include "controls/data/vesklabel.h"
#include "data/shared/lookupcache.h"

#include <QApplication>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QStyle>

namespace {
QList<TVeskDBComboEdit*>& InstanceList()
{
    static QList<TVeskDBComboEdit*> list;
    return list;
}
constexpr int ComboButtonWidth = 16;
} // namespace

TVeskComboEdit::TVeskComboEdit(QWidget* parent) : TDBIncCombo(parent)
{
    SetButtonWidth(ComboButtonWidth);
    if (DropDownOptions()) {
        DropDownOptions()->SetMaxRows(20);
        DropDownOptions()->SetCtl3D(false);
    }
    SetShowComboButton(scNever);
    SetStyle(csIncSearchEdit);
    SetCanBeBlank(true);
    // The load runs before OnDropDownEvent, so a listener sees the fresh choices. Assigning
    // another handler to OnDropDown would lose this load.
    OnDropDown = [this](TCustomIncCombo* sender, TDropDownState state) {
        if (DropDownOptions())
            DropDownOptions()->SetColor(clWindow);
        LoadChoices();
        if (OnDropDownEvent)
            OnDropDownEvent(sender, state);
    };
    SetEditRect();
}

// QWidget's destructor deletes child widgets, so a docked extra button has to go back to the
// parent first or it would die with the combo.
TVeskComboEdit::~TVeskComboEdit()
{
    DetachButtons();
    if (m_cursorImage && m_cursorImage->parentWidget() == parentWidget())
        m_cursorImage->hide();
}

void TVeskComboEdit::SetDisplayLabel(QLabel* label)
{
    m_label = label;
    if (auto* vesk = qobject_cast<TVeskLabel*>(label))
        vesk->SetControl(this);
}

void TVeskComboEdit::SetTableCache(TZorvTableCache* cache)
{
    m_cache = cache;
    SetShowComboButton(cache ? scFocused : scNever);
}

// Answers false until the control is focused and its choices are loaded. The binary search relies
// on the sorted lower-case list: choices B and a are held as a, b, so a typed A is found.
bool TVeskComboEdit::IsKnownValue() const
{
    if (!m_focused || !m_loaded || text().isEmpty())
        return false;
    const QString lower = text().toLower();
    if (std::binary_search(m_knownValues.cbegin(), m_knownValues.cend(), lower))
        return true;
    return m_cache && !m_cache->GetDescription(text(), 1).isEmpty();
}

void TVeskComboEdit::LoadChoices()
{
    if (!m_cache)
        return;
    QStringList choices;
    m_cache->FillList(choices, 0);
    m_knownValues.clear();
    for (const QString& choice : choices)
        m_knownValues << choice.toLower();
    std::sort(m_knownValues.begin(), m_knownValues.end());
    m_knownValues.erase(std::unique(m_knownValues.begin(), m_knownValues.end()), m_knownValues.end());
    const QString shown = text();
    SetItems(choices);
    m_loaded = true;
    int widest = 0;
    const QFontMetrics metrics(font());
    for (const QString& choice : choices)
        widest = std::max(widest, metrics.horizontalAdvance(choice));
    // Room for the widest choice, a scroll bar and 8 pixels: 180 + 16 + 8 = 204, so a combo 150
    // wide gets a list 204 wide, while one 220 wide sets no width.
    const int needed = widest + style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 8;
    if (DropDownOptions() && width() < needed)
        DropDownOptions()->SetWidth(needed);
    // The selection follows the text.
    const int index = int(Items().indexOf(shown));
    // Free text gives -1 and sets no selection. This lookup is case-sensitive, unlike the one in
    // IsKnownValue.
    if (index >= 0)
        SetItemIndex(index);
}

void TVeskComboEdit::PlaceInfoButton()
{
    QWidget* button = m_infoButton;
    if (!button || !parentWidget())
        return;
    button->setParent(parentWidget());
    // A third of the button hangs over the right edge: with x 100, width 90 and a button 18 wide,
    // left is 178 and the button ends 6 pixels past the combo's 190.
    int left = x() + width() - button->width() * 2 / 3;
    if (m_label) {
        const int labelTextRight =
            m_label->x() + QFontMetrics(m_label->font()).horizontalAdvance(m_label->text());
        // The button moves right when the label's text reaches past its left edge and the label's
        // bottom lies below the button's top, so it does not cover the caption.
        if (left < labelTextRight && m_label->y() + m_label->height() > y() - button->height() - 1)
            left = x() + width();
    }
    int top = y() - button->height() - 1;
    // A combo at the top of its panel has no room above: the button stands beside its right edge.
    if (top < 0) {
        left = x() + width();
        top = y() + (height() - button->height()) / 2;
    }
    button->move(left, top);
    button->raise();
    button->setVisible(IsKnownValue());
}

void TVeskComboEdit::PlaceExtraButton()
{
    QWidget* button = m_extraButton;
    if (!button)
        return;
    button->setParent(this);
    const QRect client = ClientArea();
    button->setGeometry(client.x() + client.width() - button->width() - ComboButtonWidth, client.y(), button->width(),
                        client.height());
    SetEditRect();
    button->show();
    button->raise();
}

void TVeskComboEdit::DetachButtons()
{
    for (QWidget* button : {m_extraButton.data(), m_infoButton.data()}) {
        if (!button)
            continue;
        button->hide();
        // Back to the window that owns it, never a window of its own.
        if (button->parentWidget() == this)
            button->setParent(parentWidget());
    }
    SetEditRect();
}

bool TVeskComboEdit::ExtraButtonDocked() const
{
    return m_extraButton && m_extraButton->parentWidget() == this && !m_extraButton->isHidden();
}

int TVeskComboEdit::OtherChildrenWidth() const
{
    return DockedChildrenWidth(this, m_extraButton);
}

// QRect's right edge is inclusive, hence the final - 1. With a client area 120 wide at 0 and a
// docked button 20 wide, 36 is reserved and the text ends at 83 at most, just before the button at
// 84; with a static edge it ends at 81.
void TVeskComboEdit::SetEditRect()
{
    QRect area = BaseEditRect();
    const QRect client = ClientArea();
    int reserved = OtherChildrenWidth();
    if (ExtraButtonDocked())
        reserved += m_extraButton->width() + ComboButtonWidth;
    else if (ButtonShown())
        reserved += ComboButtonWidth;
    if (StaticEdge()) {
        area.setLeft(client.x() + 1);
        area.setRight(client.x() + client.width() - reserved - 2 - 1);
    } else {
        area.setRight(std::min(area.right(), client.x() + client.width() - reserved - 1));
    }
    ApplyEditRect(area);
}

void TVeskComboEdit::focusInEvent(QFocusEvent* event)
{
    TDBIncCombo::focusInEvent(event);
    // Set before the buttons are placed, because IsKnownValue answers false without the focus
    // flag; the load must come before them for the same reason.
    m_focused = true;
    if (m_cursorImage && parentWidget()) {
        m_cursorImage->setParent(parentWidget());
        m_cursorImage->move(x() - m_cursorImage->width(), y() + (height() - m_cursorImage->height()) / 2);
        m_cursorImage->show();
    }
    LoadChoices();
    PlaceInfoButton();
    PlaceExtraButton();
}

void TVeskComboEdit::focusOutEvent(QFocusEvent* event)
{
    TDBIncCombo::focusOutEvent(event);
    // A popup or another window taking the focus is no leaving of the control.
    if (event->reason() == Qt::PopupFocusReason || event->reason() == Qt::ActiveWindowFocusReason)
        return;
    m_focused = false;
    DetachButtons();
    if (m_cursorImage)
        m_cursorImage->hide();
    if (m_cache) {
        m_loaded = false;
        m_knownValues.clear();
        // Read before the list is emptied and put back after, so the typed text outlasts the
        // choices.
        const QString shown = text();
        ClearItems();
        SetTextQuiet(shown);
    }
}

// A call that arrives while another is running goes straight to the base, so the info button is
// updated once per outer change.
void TVeskComboEdit::DoValueChanged()
{
    if (m_changing) {
        TDBIncCombo::DoValueChanged();
        return;
    }
    m_changing = true;
    if (m_infoButton && m_infoButton->parentWidget() == parentWidget() && m_focused)
        m_infoButton->setVisible(IsKnownValue());
    TDBIncCombo::DoValueChanged();
    m_changing = false;
}

bool TVeskComboEdit::DoNewItem()
{
    // Free text: a typed value that is no choice is kept as it is.
    return true;
}

void TVeskComboEdit::resizeEvent(QResizeEvent* event)
{
    TDBIncCombo::resizeEvent(event);
    // Only a docked button follows the new size; one already handed back must not be pulled in
    // again without the focus.
    if (m_extraButton && m_extraButton->parentWidget() == this)
        PlaceExtraButton();
}

TVeskDBComboEdit::TVeskDBComboEdit(QWidget* parent) : TVeskComboEdit(parent)
{
    InstanceList().append(this);
}

TVeskDBComboEdit::~TVeskDBComboEdit()
{
    InstanceList().removeOne(this);
}

const QList<TVeskDBComboEdit*>& TVeskDBComboEdit::Instances()
{
    return InstanceList();
}

QString TVeskDBComboEdit::Caption() const
{
    return DisplayLabel() ? DisplayLabel()->text() : QString();
}

void TVeskDBComboEdit::SetCaption(const QString& caption)
{
    if (DisplayLabel())
        DisplayLabel()->setText(caption);
}

// A colour other than maroon or navy reads as Black, so writing the result back with
// SetCaptionColor may change the label.
TRuleCaptionColor TVeskDBComboEdit::CaptionColor() const
{
    if (!DisplayLabel())
        return TRuleCaptionColor::Black;
    const TColor color = WidgetFontColor(DisplayLabel());
    if (color == clMaroon)
        return TRuleCaptionColor::Maroon;
    if (color == clNavy)
        return TRuleCaptionColor::Navy;
    return TRuleCaptionColor::Black;
}

void TVeskDBComboEdit::SetCaptionColor(TRuleCaptionColor color)
{
    if (!DisplayLabel())
        return;
    SetWidgetFontColor(DisplayLabel(), color == TRuleCaptionColor::Maroon ? clMaroon
                                       : color == TRuleCaptionColor::Navy ? clNavy
                                                                          : clBlack);
}

void TVeskDBComboEdit::SetRuleHint(const QString& hint)
{
    if (hint.isEmpty())
        return;
    m_ruleHint = hint;
    // Taken once, before SetHint overwrites the tool tip. With the tip Code, the hints Required
    // and then Too long leave the base at Code.
    if (!m_hasBaseHint) {
        const QString current = toolTip();
        m_baseHint = current.isEmpty() ? hint : current;
        m_hasBaseHint = true;
    }
    SetHint(hint);
}

QString TVeskDBComboEdit::GetBaseHint() const
{
    return m_hasBaseHint ? m_baseHint : toolTip();
}

void TVeskDBComboEdit::SetHint(const QString& hint)
{
    setToolTip(hint);
    setStatusTip(hint);
}

void TVeskDBComboEdit::SetReadOnlyColor(bool readOnly)
{
    SetControlColor(this, readOnly ? clBtnFace : clWindow);
}

TRulePageLink* TVeskDBComboEdit::ParentTabSheet() const
{
    for (QWidget* w = parentWidget(); w; w = w->parentWidget())
        if (auto* page = dynamic_cast<TRulePageLink*>(w))
            return page;
    return nullptr;
}
