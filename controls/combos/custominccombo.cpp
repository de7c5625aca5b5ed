/*
 * A line edit that completes typed text from a drop-down list and paints its own button, either
 * standing alone or as the cell editor of a grid. Keys, cut and paste work out the new text, put
 * it in m_searchText, sync the list and then take the candidate, keep the free text or refuse the
 * change. While m_guard is false, textChanged starts no search, so these paths switch it off, run
 * one search step of their own and tell OnChange at the end. focusInEvent opens an edit by storing
 * the text that Escape and undo go back to; focusOutEvent ends it unless the focus only went to a
 * popup or another window.
 */
#include "controls/combos/custominccombo.h"

#include "controls/combos/dropdownoptions.h"
#include "platform/core/exception.h"
#include "platform/ui/application.h"
#include "platform/ui/dialogkeys.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionFrame>
#include <qdrawutil.h>

TCustomIncCombo::TCustomIncCombo(QWidget* parent)
    : QLineEdit(parent)
{
    m_buttonWidth = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    setMouseTracking(true);
    connect(this, &QLineEdit::textChanged, this, [this] { Change(); });
    SetEditRect();
    // Taken before ApplyColors overwrites the palette: SetNormalColors derives the text colour and
    // background from this copy, so colouring first would feed the combo's own colours back into
    // it.
    m_plainPalette = palette();
    ApplyColors();
}

// The filter sits on the application object while the list is open, so a combo destroyed in that
// state has to take itself off.
TCustomIncCombo::~TCustomIncCombo()
{
    if (m_filterInstalled)
        qApp->removeEventFilter(this);
}

// Counts equal leading characters. "ab" against "Abel" without case gives 2, the whole search
// text, so it matches; with Exact the count would have to be 4. An empty search text never
// matches, because count must be above 0.
bool TCustomIncCombo::MatchPrefix(const QString& SearchText, const QString& Candidate, bool Exact,
                                  bool CaseSensitive)
{
    const int n = std::min(SearchText.size(), Candidate.size());
    int count = 0;
    while (count < n) {
        const QChar a = SearchText.at(count);
        const QChar b = Candidate.at(count);
        if (CaseSensitive ? a != b : a.toUpper() != b.toUpper())
            break;
        ++count;
    }
    return count > 0 && count == SearchText.size() && (!Exact || count == Candidate.size());
}

// --- properties

void TCustomIncCombo::SetShowComboButton(TShowComboButton value)
{
    m_showButton = value;
    SetEditRect();
    update();
}

void TCustomIncCombo::SetReadOnly(bool value)
{
    if (m_readOnly == value)
        return;
    m_readOnly = value;
    // m_readOnly steers CanEdit and the colours, while the base flag makes the line edit itself
    // refuse input, so both have to change together.
    QLineEdit::setReadOnly(value);
    ApplyColors();
    update();
}

void TCustomIncCombo::SetColor(TColor value)
{
    if (m_color == value)
        return;
    m_color = value;
    ApplyColors();
    if (TDropDownOptions* options = GetDropDownOptions())
        options->ComboColorChanged();
}

void TCustomIncCombo::SetShowDisabled(bool value)
{
    m_showDisabled = value;
    ApplyColors();
}

void TCustomIncCombo::SetButtonWidth(int value)
{
    m_buttonWidth = value;
    SetEditRect();
    update();
}

void TCustomIncCombo::SetStaticEdge(bool value)
{
    m_staticEdge = value;
    // The one-pixel edge replaces the normal frame. ClientArea counts 1 pixel for the edge and 2
    // for the frame, so the text area is worked out again afterwards.
    setFrame(!value);
    SetEditRect();
    update();
}

void TCustomIncCombo::SetGridHost(QWidget* grid)
{
    m_gridHost = grid;
    SetEditRect();
    ApplyColors();
    update();
}

bool TCustomIncCombo::DroppedDown() const
{
    QWidget* list = GetDropDownControl();
    return list && list->isVisible();
}

bool TCustomIncCombo::ButtonShown() const
{
    switch (m_showButton) {
    case scNever:
        return false;
    case scAlways:
        return true;
    // In a grid the live editor shows its button even without focus, but the copies made by
    // PaintCopy for other cells do not, unless the combo has the focus.
    case scFocused:
        return (m_gridHost && !m_paintingCopy) || hasFocus();
    }
    return true;
}

QRect TCustomIncCombo::ClientArea() const
{
    const int edge = m_staticEdge ? 1 : (hasFrame() ? 2 : 0);
    return rect().adjusted(edge, edge, -edge, -edge);
}

// The button takes the right end of the client area. A framed combo of 100 x 20 has a client area
// of 96 x 16 at (2, 2); a button 17 wide then starts at x = 2 + 96 - 17 = 81, and BaseEditRect
// ends the text at 80.
QRect TCustomIncCombo::ButtonRect() const
{
    const QRect client = ClientArea();
    return QRect(client.x() + client.width() - m_buttonWidth, client.y(), m_buttonWidth, client.height());
}

QRect TCustomIncCombo::BaseEditRect() const
{
    QRect area = ClientArea().adjusted(1, 0, 0, 0);
    if (ButtonShown())
        area.setRight(ButtonRect().left() - 1);
    return area;
}

void TCustomIncCombo::SetEditRect()
{
    ApplyEditRect(BaseEditRect());
}

void TCustomIncCombo::ApplyEditRect(const QRect& area)
{
    // The text margins count from the line edit's contents rectangle.
    QStyleOptionFrame option;
    initStyleOption(&option);
    const QRect contents = style()->subElementRect(QStyle::SE_LineEditContents, &option, this);
    // Margins cannot pull the text outside the style's contents rectangle, so a negative
    // difference becomes 0.
    const QMargins margins(std::max(0, area.left() - contents.left()), std::max(0, area.top() - contents.top()),
                           std::max(0, contents.right() - area.right()),
                           std::max(0, contents.bottom() - area.bottom()));
    // paintEvent comes through here each time, and setTextMargins() asks for a repaint. Without
    // this test every paint would request the next one.
    if (margins != textMargins())
        setTextMargins(margins);
}

QString TCustomIncCombo::Cased(const QString& text) const
{
    switch (m_charCase) {
    case ecUpperCase:
        return text.toUpper();
    case ecLowerCase:
        return text.toLower();
    case ecNormal:
        break;
    }
    return text;
}

// --- text steps

void TCustomIncCombo::SetTextQuiet(const QString& text)
{
    // setText() emits textChanged, which would run Change() and search again. The former guard
    // value is put back rather than true, so calls from code that already has the guard off leave
    // it off.
    const bool guard = m_guard;
    m_guard = false;
    setText(text);
    m_guard = guard;
}

// Takes two positions, while setSelection() wants a start and a length: 2 and 5 select three
// characters and leave the cursor at 5.
void TCustomIncCombo::SelectTextRange(int Start, int Stop)
{
    setSelection(Start, Stop - Start);
}

// Opens an edit: keeps the text for RestoreText and arms the guard. It has to come before Search,
// which does nothing while the guard is off.
void TCustomIncCombo::BeginEditText()
{
    m_changed = false;
    m_editStartText = text();
    m_guard = true;
    m_matched = true;
    m_searchText = text();
    m_candidateText.clear();
}

void TCustomIncCombo::RestoreText()
{
    SetTextQuiet(m_editStartText);
    m_changed = false;
    selectAll();
}

// Several steps of one edit may set the text more than once; comparing with the last reported text
// gives one OnChange for the result and none if the text ended up as it was.
void TCustomIncCombo::NotifyIfChanged()
{
    if (text() == m_lastNotifiedText)
        return;
    // Stored before the call, so that a handler which gets back here with the same text does not
    // trigger itself again.
    m_lastNotifiedText = text();
    if (OnChange)
        OnChange(this);
}

// In a grid the host decides too, through its "ReadOnly" and "Editing" properties. A host without
// one of them sets no limit of that kind.
bool TCustomIncCombo::CanEdit() const
{
    if (m_readOnly)
        return false;
    if (!m_gridHost)
        return true;
    const QVariant gridReadOnly = m_gridHost->property("ReadOnly");
    if (gridReadOnly.isValid() && gridReadOnly.toBool())
        return false;
    const QVariant editing = m_gridHost->property("Editing");
    return !editing.isValid() || editing.toBool();
}

// Puts the candidate in the edit and selects the part that was not typed. With "ab" typed, "Abel"
// as candidate and the caret at 2, the text becomes "Abel" with "el" selected, so the next key
// continues the search from position 2.
bool TCustomIncCombo::AutoComplete(int CaretPos)
{
    if (!MatchPrefix(m_searchText, m_candidateText, false, false))
        return false;
    SetTextQuiet(m_candidateText);
    SelectTextRange(CaretPos, text().size());
    return true;
}

// Common end of typing and pasting; the caller has set m_searchText and switched the guard off.
// RestoreOnReject is for paste, which has already changed the visible text, while a typed key has
// not touched it yet.
void TCustomIncCombo::HandleTypedText(int CaretPos, int OldSelStart, int OldSelStop, const QString& OldText,
                                      bool RestoreOnReject)
{
    SyncDropDown(true);
    if (m_autoDropDown == adChanged)
        DropDown(ddTyped);
    m_matched = AutoComplete(CaretPos);
    if (m_matched) {
        DoValueChanged();
        return;
    }
    // No entry fits, but this style accepts free text, so the search text stands as typed.
    if (m_style == csIncSearchEdit) {
        SetTextQuiet(m_searchText);
        DoValueChanged();
        if (!RestoreOnReject)
            setCursorPosition(CaretPos);
        return;
    }
    // Pick-only: the keystroke (or paste) is refused and the text stays as it was.
    m_matched = true;
    // The list was already synced to the refused text, so it is synced once more with the old one
    // to bring both back in step.
    m_searchText = OldText;
    SyncDropDown(true);
    if (RestoreOnReject) {
        SetTextQuiet(OldText);
        SelectTextRange(OldSelStart, OldSelStop);
    }
}

// Syncs the list with the text as it stands and notes in m_matched whether the whole text,
// ignoring case, equals the candidate. Callers keep the guard off around it.
void TCustomIncCombo::SearchStep(bool Initial)
{
    m_searchText = text();
    SyncDropDown(false);
    m_matched = QString::compare(m_searchText, m_candidateText, Qt::CaseInsensitive) == 0;
    // In csIncSearch a partial text gives way to the entry found: "ab" becomes "Abel", fully
    // selected. The first search on focus leaves the loaded text alone, and an emptied text stays
    // empty where blanks are allowed.
    if (!m_matched && m_style == csIncSearch && !m_candidateText.isEmpty() && !Initial
        && (!text().isEmpty() || !BlanksAllowed())) {
        m_matched = true;
        SetTextQuiet(m_candidateText);
        selectAll();
    }
}

void TCustomIncCombo::Search(bool Initial)
{
    if (!m_guard)
        return;
    m_guard = false;
    SearchStep(Initial);
    m_guard = true;
}

// Runs from textChanged for changes that no guarded path made, such as a setText() from outside.
// OnChange is told only after the guard is on again, so that a text set by the handler gets its
// own search.
void TCustomIncCombo::Change()
{
    if (!m_guard)
        return;
    m_guard = false;
    SearchStep(false);
    DoValueChanged();
    m_guard = true;
    NotifyIfChanged();
}

// --- keys

void TCustomIncCombo::keyPressEvent(QKeyEvent* event)
{
    // Standard shortcuts are tested before single keys. Paste, cut and undo go to the combo's own
    // versions, as the line edit's would bypass the search; copy and select all leave the text
    // alone and may go to the base class.
    RunGuarded([&] {
        if (event->matches(QKeySequence::Copy) || event->matches(QKeySequence::SelectAll)) {
            QLineEdit::keyPressEvent(event);
            return;
        }
        if (event->matches(QKeySequence::Paste)) {
            Paste();
            return;
        }
        if (event->matches(QKeySequence::Cut)) {
            Cut();
            return;
        }
        if (event->matches(QKeySequence::Undo)) {
            Undo();
            return;
        }
        switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            EnterKey();
            return;
        case Qt::Key_Escape:
            EscapeKey();
            return;
        case Qt::Key_Tab:
        case Qt::Key_Backtab:
            event->ignore();
            return;
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
            if (CanEdit())
                ListKey(event);
            return;
        case Qt::Key_Delete:
            DeleteKey(event);
            return;
        case Qt::Key_Backspace:
            TypedKey(event, true, QChar());
            return;
        default:
            break;
        }
        const QString typed = event->text();
        const bool plain = !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
        // Control characters, Delete (127) and text longer than one QChar are not handled as typed
        // keys. If the base class changes the text for such a key, the change comes back through
        // textChanged to Change.
        if (plain && typed.size() == 1 && typed.at(0).unicode() >= 32 && typed.at(0).unicode() != 127) {
            TypedKey(event, false, typed.at(0));
            return;
        }
        if (!CanEdit())
            return;
        QLineEdit::keyPressEvent(event);
    });
    event->accept();
    // accept() has just undone the ignore() made for Tab above, so it is repeated to let the key
    // travel on.
    if (event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab)
        event->ignore();
}

// With the list open, Enter only closes it; the dialog gets the key on the next press.
void TCustomIncCombo::EnterKey()
{
    if (DroppedDown()) {
        CloseUp();
        return;
    }
    if (QWidget* w = window())
        TDialogKeys::Of(w)->DialogKey(Qt::Key_Return);
}

// Works in stages: an open list is closed and nothing else happens. Otherwise the text goes back
// to its state at focus, and if nothing had been changed, the grid or dialog receives the key
// first.
void TCustomIncCombo::EscapeKey()
{
    if (DroppedDown()) {
        CloseUp();
        return;
    }
    if (!m_changed) {
        if (m_gridHost) {
            QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            // Moving the focus runs focusOutEvent and with it DoExit, so the combo has normally
            // left and hidden itself before the grid sees the key.
            m_gridHost->setFocus();
            QCoreApplication::sendEvent(m_gridHost, &escape);
        } else if (QWidget* w = window()) {
            TDialogKeys::Of(w)->DialogKey(Qt::Key_Escape);
        }
    }
    RestoreText();
}

void TCustomIncCombo::DeleteKey(QKeyEvent* event)
{
    if (!CanEdit())
        return;
    // An incremental search must keep a matching entry, so Delete works only on the fully selected
    // text, and only where blanks are allowed.
    if (m_style == csIncSearch && !(BlanksAllowed() && selectedText().size() == text().size()))
        return;
    const bool guard = m_guard;
    // The base call emits textChanged. With the guard off that does nothing, and the search and
    // value steps below run once, provided the guard was on at entry.
    m_guard = false;
    QLineEdit::keyPressEvent(event);
    if (guard) {
        SearchStep(false);
        DoValueChanged();
    }
    m_guard = guard;
    NotifyIfChanged();
}

// Works out the new text from the old text, the selection and the key instead of letting the line
// edit insert it, so that a refused key never shows.
void TCustomIncCombo::TypedKey(QKeyEvent* event, bool backspace, QChar ch)
{
    if (!CanEdit())
        return;
    if (!m_guard) {
        QLineEdit::keyPressEvent(event);
        return;
    }
    const QString old = text();
    const int length = selectedText().size();
    const int start = hasSelectedText() ? selectionStart() : cursorPosition();
    // Backspace at the very start. Removing the fully selected text is left to the base class with
    // the guard on again, so Change does the search and the notification; with nothing selected
    // there is nothing to remove.
    if (backspace && start == 0) {
        if (length == old.size() && BlanksAllowed()) {
            // Guard off: starting the edit may reload the value, which must not run a
            // search of its own here.
            m_guard = false;
            try {
                DoValueChanged();
            } catch (const Exception&) {
                m_guard = true;
                throw;
            }
            m_guard = true;
            QLineEdit::keyPressEvent(event);
            return;
        }
        if (length == 0)
            return;
    }
    QString search;
    int caret = 0;
    // Free text is edited at the caret: in "Hat" with the caret at 1, "e" gives "Heat" and caret
    // 2. Backspace with the caret at 2 gives "Ht" and caret 1.
    if (m_style == csIncSearchEdit) {
        if (!backspace) {
            search = old.left(start) + ch + old.mid(start + length);
            caret = start + 1;
        } else if (length > 0) {
            search = old.left(start) + old.mid(start + length);
            caret = start;
        } else {
            search = old.left(start - 1) + old.mid(start);
            caret = start - 1;
        }
    } else if (!backspace) {
        // Otherwise all text from the start of the selection on counts as completion and is
        // dropped. In "Abel" with "el" selected, "b" searches for "Abb", and Backspace searches
        // for "A". Backspace at position 0 leaves the search empty, which never matches, so
        // HandleTypedText refuses it.
        search = old.left(start) + ch;
        caret = start + 1;
    } else if (start > 0) {
        search = old.left(start - 1);
        caret = start - 1;
    }
    search = Cased(search);
    // A limit of 0 means no limit. The length is checked after Cased, because upper case can be
    // longer: "ß" becomes "SS".
    if (m_maxLength != 0 && search.size() > m_maxLength)
        return;
    m_guard = false;
    m_searchText = search;
    // Syncing the list or changing the value may throw. The guard has to come back on even then,
    // or later changes would start no search. Plain true is right, since the test at the top let
    // only that state through.
    struct GuardBack
    {
        TCustomIncCombo* combo;
        ~GuardBack() { combo->m_guard = true; }
    } guardBack{this};
    // No completion after Backspace in free text: "Abel" cut to "Abe" would be completed to "Abel"
    // again at once.
    if (backspace && m_style == csIncSearchEdit) {
        SetTextQuiet(search);
        SearchStep(false);
        DoValueChanged();
        setCursorPosition(caret);
    } else {
        HandleTypedText(caret, 0, 0, old, false);
    }
    // Switched on before the calls below rather than at scope end, so that text changed from
    // within them is searched normally.
    m_guard = true;
    AfterTypedKey();
    NotifyIfChanged();
}

// --- clipboard and undo

void TCustomIncCombo::Undo()
{
    // Undo is a single step back to the text held since the focus came in, not the line edit's own
    // step-by-step history.
    RestoreText();
}

void TCustomIncCombo::Cut()
{
    if (!CanEdit() || !hasSelectedText())
        return;
    RemoveSelectedText(&QLineEdit::cut);
}

void TCustomIncCombo::Clear()
{
    if (!CanEdit())
        return;
    RemoveSelectedText(&QLineEdit::del);
}

// Shared by Cut and Clear, which differ in the member passed: cut() also fills the clipboard,
// del() does not.
void TCustomIncCombo::RemoveSelectedText(void (QLineEdit::*Remove)())
{
    // An incremental search keeps a matching entry: only the whole text may go, and only
    // where blanks are allowed.
    if (m_style == csIncSearch && !(BlanksAllowed() && selectedText().size() == text().size()))
        return;
    const bool guard = m_guard;
    m_guard = false;
    (this->*Remove)();
    // Called as an initial search so that csIncSearch does not fill the shortened text up with an
    // entry again.
    SearchStep(true);
    DoValueChanged();
    m_guard = guard;
    NotifyIfChanged();
}

// Builds the result over the selection: "Abel" with "el" selected and "c" pasted gives "Abc" with
// the caret at 3. It then goes the same way as a typed key, with the old text and selection passed
// on for a refusal.
void TCustomIncCombo::Paste()
{
    if (!CanEdit())
        return;
    const QString old = text();
    const int oldStart = hasSelectedText() ? selectionStart() : cursorPosition();
    const int oldLength = selectedText().size();
    const bool guard = m_guard;
    m_guard = false;
    QString pasted = QApplication::clipboard()->text();
    // The edit has one line, so line breaks copied along with the text are dropped before lengths
    // and caret are counted.
    pasted.replace(QLatin1Char('\r'), QString()).replace(QLatin1Char('\n'), QString());
    QString result = old.left(oldStart) + pasted + old.mid(oldStart + oldLength);
    // A result that is too long is refused whole, not cut short. Nothing has been set yet, so only
    // the guard needs restoring.
    if (m_maxLength != 0 && result.size() > m_maxLength) {
        m_guard = guard;
        return;
    }
    SetTextQuiet(result);
    setCursorPosition(oldStart + pasted.size());
    m_searchText = Cased(text());
    HandleTypedText(cursorPosition(), oldStart, oldStart + oldLength, old, true);
    m_guard = guard;
    NotifyIfChanged();
}

void TCustomIncCombo::contextMenuEvent(QContextMenuEvent* event)
{
    // The edit's own menu would cut and paste around the combo's rules.
    QMenu menu(this);
    // Worked out once before the menu opens. Cut, Paste and Clear ask CanEdit again when they are
    // chosen.
    const bool editable = CanEdit();
    menu.addAction(tr("&Undo"), this, [this] { RunGuarded([&] { Undo(); }); })->setEnabled(editable);
    menu.addSeparator();
    menu.addAction(tr("Cu&t"), this, [this] { RunGuarded([&] { Cut(); }); })
        ->setEnabled(editable && hasSelectedText());
    menu.addAction(tr("&Copy"), this, [this] { copy(); })->setEnabled(hasSelectedText());
    menu.addAction(tr("&Paste"), this, [this] { RunGuarded([&] { Paste(); }); })->setEnabled(editable);
    menu.addAction(tr("&Delete"), this, [this] { RunGuarded([&] { Clear(); }); })
        ->setEnabled(editable && hasSelectedText());
    menu.addSeparator();
    menu.addAction(tr("Select &All"), this, [this] { selectAll(); });
    menu.exec(event->globalPos());
}

// --- drop-down

int TCustomIncCombo::GetDropDownWidth() const
{
    return width();
}

// Creates the list on first use and does nothing if it is already open. OnDropDown runs before the
// list shows, so a handler can still prepare it.
void TCustomIncCombo::DropDown(TDropDownState State)
{
    if (!GetDropDownControl())
        CreateDropDown();
    QWidget* list = GetDropDownControl();
    if (list && list->isVisible())
        return;
    if (OnDropDown)
        OnDropDown(this, State);
    try {
        ShowDropDown(State);
    } catch (const Exception&) {
        // OnDropDown has already run, so a failed opening still reports its OnCloseUp.
        if (OnCloseUp)
            OnCloseUp(this);
        HideDropDown();
        throw;
    }
    m_savedToolTip = toolTip();
    setToolTip(QString());
    // ShowDropDown can return without showing anything. The filter is installed only for a visible
    // list, because it sees the events of the whole application.
    if (!m_filterInstalled && DroppedDown()) {
        qApp->installEventFilter(this);
        m_filterInstalled = true;
    }
}

void TCustomIncCombo::CloseUp()
{
    if (!DroppedDown())
        return;
    if (OnCloseUp)
        OnCloseUp(this);
    HideDropDown();
}

// Places the list in global coordinates, below or above the combo and lined up with its left or
// right edge, depending on the options and the room on the screen.
void TCustomIncCombo::ShowDropDown(TDropDownState)
{
    QWidget* list = GetDropDownControl();
    TDropDownOptions* options = GetDropDownOptions();
    if (!list || !options || list->isVisible())
        return;
    const QPoint origin = mapToGlobal(QPoint(0, 0));
    const QScreen* scr = screen();
    const QRect avail = scr ? scr->geometry() : QRect(0, 0, 1920, 1080);
    const int h = list->height();
    const int w = list->width();
    const int below = origin.y() + height();
    int y;
    if (options->AlignVertically == daBottom || origin.y() - avail.top() <= h)
        y = below;
    else
        y = origin.y() - h;
    // Below was chosen but does not fit, while above does. On a screen 1080 high, a combo at y =
    // 1000 with height 24 and a list of 200 would end at 1224, so the list goes to 800. The + 1 is
    // there because QRect::bottom() is the last row inside.
    if (y == below && below + h > avail.bottom() + 1 && origin.y() - avail.top() > h)
        y = origin.y() - h;
    int x;
    const int rightAligned = origin.x() + width() - w;
    // Right alignment also serves when the list would pass the right screen edge: a combo at 1800,
    // 100 wide, with a list of 300 on a 1920 screen puts it at 1600. If that would reach the left
    // edge, the left side is used after all.
    if ((options->AlignHorizontally == daLeft && origin.x() + w <= avail.right() + 1) || rightAligned <= avail.left())
        x = origin.x();
    else
        x = rightAligned;
    list->move(x, y);
    list->show();

}

void TCustomIncCombo::HideDropDown()
{
    if (QWidget* list = GetDropDownControl())
        list->hide();
    setToolTip(m_savedToolTip);
    if (m_filterInstalled) {
        qApp->removeEventFilter(this);
        m_filterInstalled = false;
    }
}

bool TCustomIncCombo::eventFilter(QObject* watched, QEvent* event)
{
    // A press outside the combo and its list cancels the list, as the platform's
    // cancel-mode notice does.
    if (event->type() == QEvent::MouseButtonPress && watched->isWidgetType()) {
        QWidget* target = static_cast<QWidget*>(watched);
        QWidget* list = GetDropDownControl();
        // The combo counts as its own ground because mousePressEvent closes an open list itself;
        // closing it here first would make a press on the button open it again. Children count
        // too, since a press usually lands on the list's viewport.
        const bool own = target == this || isAncestorOf(target) || (list && (target == list || list->isAncestorOf(target)));
        if (!own && DroppedDown())
            RunGuarded([&] { CloseUp(); });
    }
    return QLineEdit::eventFilter(watched, event);
}

// --- button and mouse

void TCustomIncCombo::SetButtonPressed(bool value)
{
    if (m_buttonPressed == value)
        return;
    m_buttonPressed = value;
    update(ButtonRect());
}

// While the button is held it is drawn up or down according to whether the pointer is over it.
bool TCustomIncCombo::TrackButton(const QPoint& pos)
{
    if (ButtonShown())
        SetButtonPressed(ButtonRect().contains(pos));
    return m_buttonPressed;
}

void TCustomIncCombo::ReleaseButton()
{
    if (!m_tracking)
        return;
    SetButtonPressed(false);
    m_tracking = false;
    releaseMouse();
}

void TCustomIncCombo::mousePressEvent(QMouseEvent* event)
{
    const bool gained = m_focusJustGained;
    m_focusJustGained = false;
    if (!(event->button() == Qt::LeftButton && ButtonShown() && ButtonRect().contains(event->position().toPoint()))) {
        QLineEdit::mousePressEvent(event);
        // The base class has just put the caret at the click and dropped the selection made by
        // focusInEvent. The click that brought the focus selects everything again; later clicks
        // place the caret.
        if (gained)
            selectAll();
        return;
    }
    if (!hasFocus())
        setFocus(Qt::MouseFocusReason);
    // The focus may have been refused or passed on at once, in which case no list opens.
    if (hasFocus()) {
        m_tracking = true;
        SetButtonPressed(true);
        RunGuarded([&] {
            if (DroppedDown())
                CloseUp();
            else
                DropDown(ddButton);
        });
    } else {
        ReleaseButton();
    }
    event->accept();
}

void TCustomIncCombo::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint pos = event->position().toPoint();
    if (ButtonShown() && ButtonRect().contains(pos))
        setCursor(m_buttonCursor);
    else
        setCursor(Qt::IBeamCursor);
    if (!m_tracking) {
        QLineEdit::mouseMoveEvent(event);
        return;
    }
    TrackButton(pos);
    QWidget* list = GetDropDownControl();
    if (list && list->isVisible()) {
        const QPoint global = event->globalPosition().toPoint();
        if (list->geometry().contains(global)) {
            // Hand the press over to the list, so that press-drag-release picks an entry.
            ReleaseButton();
            // A scroll area receives its mouse presses on the viewport. ReleaseButton has ended
            // the tracking, so later moves do not send a second press.
            QWidget* target = list;
            if (auto* area = qobject_cast<QAbstractScrollArea*>(list))
                target = area->viewport();
            const QPointF local = target->mapFromGlobal(global);
            QMouseEvent press(QEvent::MouseButtonPress, local, event->globalPosition(), Qt::LeftButton,
                              Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(target, &press);
        }
    }
    event->accept();
}

void TCustomIncCombo::mouseReleaseEvent(QMouseEvent* event)
{
    if (m_tracking) {
        ReleaseButton();
        event->accept();
        return;
    }
    QLineEdit::mouseReleaseEvent(event);
}

void TCustomIncCombo::mouseDoubleClickEvent(QMouseEvent* event)
{
    // The second press of a double click on the button is swallowed; it neither toggles the list
    // again nor selects a word in the text.
    if (ButtonShown() && ButtonRect().contains(event->position().toPoint())) {
        event->accept();
        return;
    }
    QLineEdit::mouseDoubleClickEvent(event);
}

// --- focus

void TCustomIncCombo::focusInEvent(QFocusEvent* event)
{
    QLineEdit::focusInEvent(event);
    // Coming back from a popup or from another window continues the edit.
    if (m_entered)
        return;
    m_entered = true;
    m_focusJustGained = event->reason() == Qt::MouseFocusReason;
    RunGuarded([&] {
        // The order matters: the edit must be open before the search, and selectAll comes after
        // both because they may replace the text.
        BeginEditText();
        Search(true);
        if (m_autoDropDown == adFocused)
            DropDown(ddFocused);
        selectAll();
        SetEditRect();
        ApplyColors();
        if (OnEnter)
            OnEnter(this);
    });
}

void TCustomIncCombo::focusOutEvent(QFocusEvent* event)
{
    QLineEdit::focusOutEvent(event);
    // A popup of our own, or a message box or another window becoming active, is no
    // leave: the record is not updated and the list stays.
    if (event->reason() == Qt::PopupFocusReason)
        return;
    // On a window switch only the list closes. m_entered stays true, so coming back does not start
    // a new edit, and Escape still returns to the original text.
    if (event->reason() == Qt::ActiveWindowFocusReason) {
        RunGuarded([&] { CloseUp(); });
        return;
    }
    m_entered = false;
    RunGuarded([&] { DoExit(); });
}

void TCustomIncCombo::DoExit()
{
    m_changed = false;
    ReleaseButton();
    CloseUp();
    // The focus is gone by now, so a button shown only with focus disappears and its room goes
    // back to the text.
    SetEditRect();
    ApplyColors();
    if (m_gridHost)
        hide();
    else
        update();
    if (OnExit)
        OnExit(this);
}

// --- painting

void TCustomIncCombo::SetNormalColors(QColor& background, QColor& text) const
{
    // From the palette as given to the combo, not as ApplyColors last coloured it (the
    // highlight of an unfocused grid editor must not reach the copies of other rows).
    background = ColorToQColor(m_color, m_plainPalette);
    text = isEnabled() ? m_plainPalette.color(QPalette::Active, QPalette::Text) : ColorToQColor(clGray);
    // The silver background marks a combo that cannot be edited, but not inside a grid, where its
    // cell would stand out from the others.
    if (m_showDisabled && !m_gridHost && (m_readOnly || !isEnabled()))
        background = ColorToQColor(clSilver);
}

// A grid editor without focus stands for the selected cell and takes the highlight colours. Copies
// painted for other cells skip this and look normal.
void TCustomIncCombo::SetPaintColors(QColor& background, QColor& text) const
{
    if (m_gridHost && !hasFocus() && !m_paintingCopy) {
        background = palette().color(QPalette::Active, QPalette::Highlight);
        text = palette().color(QPalette::Active, QPalette::HighlightedText);
        return;
    }
    SetNormalColors(background, text);
}

void TCustomIncCombo::ApplyColors()
{
    QColor background, textColor;
    SetPaintColors(background, textColor);
    QPalette pal = palette();
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        pal.setColor(group, QPalette::Base, background);
        pal.setColor(group, QPalette::Text, textColor);
    }
    // setPalette() calls changeEvent at once. The flag keeps it from storing these derived colours
    // as the plain palette.
    m_applyingColors = true;
    setPalette(pal);
    m_applyingColors = false;
}

QString TCustomIncCombo::GetItemText(bool) const
{
    return text();
}

void TCustomIncCombo::PaintText(QPainter& painter, const QRect& rect, const QString& text)
{
    painter.drawText(rect.adjusted(2, 0, -1, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
}

void TCustomIncCombo::DrawComboButton(QPainter& painter, const QRect& rect, bool pressed, bool inactive) const
{
    const QPalette& pal = palette();
    QBrush face = pal.brush(QPalette::Button);
    if (pressed)
        qDrawShadePanel(&painter, rect, pal, true, 1, &face);
    else
        qDrawWinButton(&painter, rect, pal, false, &face);
    // The down arrow: a small filled triangle, grey when there is no list or the combo
    // is disabled.
    const int w = std::max(3, (rect.width() - 6) / 2) | 1;
    // The arrow's width is made odd so that its tip sits in the middle: a button 17 wide gives 5
    // pixels and a height of 3, one 20 wide gives 7 and 4.
    const int h = (w + 1) / 2;
    const int cx = rect.center().x() + (pressed ? 1 : 0);
    const int top = rect.center().y() - h / 2 + (pressed ? 1 : 0);
    painter.setPen(Qt::NoPen);
    painter.setBrush(inactive ? pal.color(QPalette::Disabled, QPalette::WindowText) : QColor(Qt::black));
    const QPoint points[3] = {QPoint(cx - w / 2, top), QPoint(cx + w / 2 + 1, top), QPoint(cx, top + h)};
    painter.drawPolygon(points, 3);
}

void TCustomIncCombo::paintEvent(QPaintEvent* event)
{
    // The button may come and go with the focus without any resize, so the text area is brought up
    // to date before the text is drawn.
    SetEditRect();
    QLineEdit::paintEvent(event);
    QPainter painter(this);
    if (m_staticEdge)
        qDrawShadePanel(&painter, rect(), palette(), true, 1);
    if (ButtonShown())
        DrawComboButton(painter, ButtonRect(), m_buttonPressed, !HasDropDown() || !isEnabled());
    if (m_gridHost && !hasFocus()) {
        painter.setPen(QPen(palette().color(QPalette::Text), 1, Qt::DotLine));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
    }
}

void TCustomIncCombo::PaintCopy(QPainter& painter, const QRect& rect)
{
    // A text that cannot be read (the field's text handler raised) ends the copy: the
    // painter and the copy flag are restored on the way out.
    struct Scope
    {
        QPainter& painter;
        bool& flag;
        ~Scope()
        {
            painter.restore();
            flag = false;
        }
    };
    // Must be set before ButtonShown and SetPaintColors are asked, since both answer differently
    // for a copy than for the live editor.
    m_paintingCopy = true;
    painter.save();
    Scope scope{painter, m_paintingCopy};
    QColor background, textColor;
    SetPaintColors(background, textColor);
    painter.setClipRect(rect);
    painter.fillRect(rect, background);
    QRect textRect = rect;
    if (ButtonShown()) {
        // QRect::right() is the last column inside, hence the + 1: in a cell from 0 to 99 a button
        // 17 wide starts at 83 and the text ends at 82.
        const QRect button(rect.right() - m_buttonWidth + 1, rect.top(), m_buttonWidth, rect.height());
        DrawComboButton(painter, button, false, !HasDropDown() || !isEnabled());
        textRect.setRight(button.left() - 1);
    }
    // After the button, which leaves its own pen and brush behind.
    painter.setPen(textColor);
    painter.setBrush(Qt::NoBrush);
    painter.setFont(font());
    PaintText(painter, textRect, Cased(GetItemText(true)));
}

void TCustomIncCombo::resizeEvent(QResizeEvent* event)
{
    QLineEdit::resizeEvent(event);
    SetEditRect();
}

void TCustomIncCombo::changeEvent(QEvent* event)
{
    QLineEdit::changeEvent(event);
    // A palette given from outside becomes the new plain one; changes made by ApplyColors itself
    // are left out.
    if (event->type() == QEvent::PaletteChange && !m_applyingColors)
        m_plainPalette = palette();
    if (event->type() == QEvent::EnabledChange) {
        ApplyColors();
        update();
    } else if (event->type() == QEvent::FontChange) {
        if (TDropDownOptions* options = GetDropDownOptions())
            options->ComboFontChanged();
    }
}

// There is no list to move in at this level, so the arrow and page keys are simply used up.
void TCustomIncCombo::ListKey(QKeyEvent* event)
{
    event->accept();
}
