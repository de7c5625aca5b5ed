/*
 * Gives a data-bound widget, reached through Widget(), its shared behaviour: label placing, rule
 * hints and colours, the cursor image and the link to a field. Changes in the dataset arrive
 * through m_link and redisplay the text; typing goes the other way, through UserChangedText, which
 * asks for edit mode before it marks the link as modified. The remaining helpers tell which keys
 * change text and copy clipboard data, so a control can take the data before an edit redisplays
 * its field.
 */
#include "controls/data/veskdatacontrol.h"

#include <QApplication>

#include "controls/data/controlroutines.h"
#include "controls/data/vesklabel.h"
#include "platform/db/dataset.h"
#include "platform/ui/colors.h"

#include <QClipboard>
#include <QFontMetrics>
#include <QLabel>
#include <QMimeData>
#include <QUrl>
#include <QWidget>

void TVeskDataControl::SetDisplayLabel(QLabel* label)
{
    m_label = label;
    if (auto* vesk = qobject_cast<TVeskLabel*>(label))
        vesk->SetControl(Widget());
    if (label)
        label->setBuddy(Widget());
    AlignTheLabel();
}

void TVeskDataControl::SetAlignLabel(TVeskLabelAlignOptions align)
{
    m_alignLabel = align;
    AlignTheLabel();
}

void TVeskDataControl::AlignTheLabel()
{
    if (!m_label)
        return;
    const QWidget* self = Widget();
    switch (m_alignLabel) {
    case LabelAlignLeft: {
        // The label stands above the control with the left edges flush: a control at y 40 and a
        // font 13 high give 40 - 13 - 1 = 26.
        const int top = self->y() - QFontMetrics(m_label->font()).height() - 1;
        if (m_label->x() != self->x() || m_label->y() != top)
            m_label->move(self->x(), top);
        break;
    }
    case LabelAlignTop:
        if (m_label->y() != self->y())
            m_label->move(m_label->x(), self->y());
        break;
    case LabelAlignNone:
        break;
    }
}

void TVeskDataControl::SetRuleHintText(const QString& text)
{
    if (text.isEmpty())
        return;
    m_ruleHint = text;
    // Taken once, before SetHint replaces the tool tip; otherwise a second rule hint would save
    // the first one as the base.
    if (!m_hasBaseHint) {
        const QString current = Widget()->toolTip();
        m_baseHint = current.isEmpty() ? text : current;
        m_hasBaseHint = true;
    }
    SetHint(text);
}

QString TVeskDataControl::GetBaseHint() const
{
    return m_hasBaseHint ? m_baseHint : Widget()->toolTip();
}

QString TVeskDataControl::ControlName() const
{
    return Widget()->objectName();
}

QString TVeskDataControl::Caption() const
{
    return m_label ? m_label->text() : QString();
}

void TVeskDataControl::SetCaption(const QString& caption)
{
    if (m_label)
        m_label->setText(caption);
}

TRuleCaptionColor TVeskDataControl::CaptionColor() const
{
    if (!m_label)
        return TRuleCaptionColor::Black;
    const TColor color = WidgetFontColor(m_label);
    if (color == clMaroon)
        return TRuleCaptionColor::Maroon;
    if (color == clNavy)
        return TRuleCaptionColor::Navy;
    return TRuleCaptionColor::Black;
}

void TVeskDataControl::SetCaptionColor(TRuleCaptionColor color)
{
    if (!m_label)
        return;
    SetWidgetFontColor(m_label, color == TRuleCaptionColor::Maroon ? clMaroon
                                : color == TRuleCaptionColor::Navy ? clNavy
                                                                   : clBlack);
}

void TVeskDataControl::SetHint(const QString& hint)
{
    Widget()->setToolTip(hint);
    Widget()->setStatusTip(hint);
}

void TVeskDataControl::SetReadOnlyColor(bool readOnly)
{
    SetControlColor(Widget(), readOnly ? clBtnFace : clWindow);
}

TRulePageLink* TVeskDataControl::ParentTabSheet() const
{
    for (QWidget* w = Widget()->parentWidget(); w; w = w->parentWidget())
        if (auto* page = dynamic_cast<TRulePageLink*>(w))
            return page;
    return nullptr;
}

QString TVeskDataControl::ApplyCharCase(const QString& text) const
{
    if (m_charCase == 1)
        return text.toUpper();
    if (m_charCase == 2)
        return text.toLower();
    return text;
}

// A negative offset centres the image: a control at y 50, 24 high, and an image 10 high give 50 +
// 7 = 57. Changing the parent hides a widget, so show has to follow.
void TVeskDataControl::ShowCursorImage(int topOffset)
{
    QWidget* self = Widget();
    if (!m_cursorImage || !self->parentWidget())
        return;
    if (m_cursorImage->parentWidget() != self->parentWidget())
        m_cursorImage->setParent(self->parentWidget());
    const int top = topOffset < 0 ? self->y() + (self->height() - m_cursorImage->height()) / 2
                                  : self->y() + topOffset;
    m_cursorImage->move(self->x() - m_cursorImage->width() - 2, top);
    m_cursorImage->show();
    m_cursorImage->raise();
}

void TVeskDataControl::HideCursorImage()
{
    if (m_cursorImage)
        m_cursorImage->hide();
}

void TVeskDataControl::BindFieldDisplay()
{
    m_link.OnDataChange = [this] {
        ShowFieldText();
        UpdateReadOnlyState();
    };
    m_link.OnActiveChange = [this] {
        ShowFieldText();
        UpdateReadOnlyState();
    };
    // A change of edit mode alone does not redisplay the text, so what the user has typed stays.
    m_link.OnEditingChange = [this] { UpdateReadOnlyState(); };
}

// m_settingText marks text set by the program, which must not open an edit. When StartEdit
// refuses, the link is reset instead of marked, so the refused typing is not taken as a change.
void TVeskDataControl::UserChangedText()
{
    if (m_settingText)
        return;
    if (!StartEdit()) {
        m_link.Reset();
        QApplication::beep();
        return;
    }
    m_link.Modified();
}

// True means go on, not that an edit is open: a locked control, a missing dataset and a state
// other than dsBrowse also return it. Only browsing calls for Edit, and its refusal returns false.
bool TVeskDataControl::EditBeforeChange()
{
    TDataSet* dataSet = m_link.DataSet();
    if (TypingLocked() || !dataSet || dataSet->State() != dsBrowse)
        return true;
    // Not a StartEdit: the redisplay that follows the edit's fresh read must reach the control.
    return m_link.Edit();
}

// The copy belongs to the caller and no longer depends on the source; a null source gives an empty
// object, not a null pointer.
std::unique_ptr<QMimeData> TVeskDataControl::TakeInsertedData(const QMimeData* source)
{
    auto copy = std::make_unique<QMimeData>();
    if (!source)
        return copy;
    // Only the forms a text control inserts; each read now, while nothing has changed yet.
    for (const QString& format : source->formats()) {
        if (format == QLatin1String("text/plain"))
            copy->setText(source->text());
        else if (format == QLatin1String("text/html"))
            copy->setHtml(source->html());
        else if (format == QLatin1String("text/uri-list"))
            copy->setUrls(source->urls());
        else if (format.startsWith(QLatin1String("text/")) || format == QLatin1String("application/x-qrichtext"))
            copy->setData(format, source->data(format));
    }
    if (!copy->hasText() && source->hasText())
        copy->setText(source->text());
    return copy;
}

namespace {

// Ctrl+Shift+Insert pastes the mouse selection where the platform has one; Shift+Insert and Ctrl+V
// use the clipboard. The keypad flag is masked out so the keypad's Insert counts too.
QClipboard::Mode PasteMode(const QKeyEvent* event)
{
    const bool selection = event->key() == Qt::Key_Insert
        && (event->modifiers() & ~Qt::KeypadModifier) == (Qt::ControlModifier | Qt::ShiftModifier);
    return selection && QApplication::clipboard()->supportsSelection() ? QClipboard::Selection : QClipboard::Clipboard;
}

} // namespace

std::unique_ptr<QMimeData> TVeskDataControl::TakeClipboardData(const QKeyEvent* event)
{
    return TakeInsertedData(QApplication::clipboard()->mimeData(PasteMode(event)));
}

QString TVeskDataControl::ClipboardText(const QKeyEvent* event)
{
    return QApplication::clipboard()->text(PasteMode(event));
}

bool TVeskDataControl::ChangesText(const QKeyEvent* event, bool MultiLine)
{
    // The standard keys are tested first because the modifier test below would turn away Ctrl+V or
    // Ctrl+X.
    for (QKeySequence::StandardKey key : {QKeySequence::Paste, QKeySequence::Cut, QKeySequence::Undo,
                                          QKeySequence::Redo, QKeySequence::Delete, QKeySequence::Backspace,
                                          QKeySequence::DeleteEndOfWord, QKeySequence::DeleteStartOfWord,
                                          QKeySequence::DeleteEndOfLine, QKeySequence::DeleteCompleteLine})
        if (event->matches(key))
            return true;
    switch (event->key()) {
    case Qt::Key_Backspace:
    case Qt::Key_Delete:
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return MultiLine;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Escape:
        return false;
    default:
        break;
    }
    if (event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier))
        return false;
    // A lone Shift has an empty text and a control character is not printable, so both answer
    // false; the letter a answers true.
    const QString text = event->text();
    return !text.isEmpty() && text.at(0).isPrint();
}
