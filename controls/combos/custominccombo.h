// The incremental-search combo: a one-line edit with a drop-down button at its right edge.
// As each character arrives the combo searches its list (supplied by a subclass) and
// completes the text to the first matching entry, selecting the completed remainder so
// that the next keystroke replaces it.
//
// Example with the entries Alpha, Beta, Betamax (csIncSearch): typing "b" shows "Beta"
// with "eta" selected; "e", "t", "a", "m" end with "Betamax" and "ax" selected; a further
// "x" is refused (the text stays). With csIncSearchEdit the "x" gives "Betamx".
//
// The search guard: while the combo sets its own text (SetTextQuiet) the resulting change
// runs no search and raises no OnChange; the step that changed the text notifies once at
// its end (NotifyIfChanged). OnChange fires once per edit that changed the text.
//
// MaxLength is checked here, never through QLineEdit::setMaxLength (which would also cut
// text set from code).
//
// Focus: editing begins when the combo gains the focus and ends when it loses it ("leave",
// DoExit). A focus loss caused by a popup or by another window becoming active (a message
// box) is not a leave: the record is not updated then.
//
// The drop-down list belongs to the combo and is shown as a frameless top-level window;
// it never takes the focus. A press anywhere outside the combo and its list closes it.
#pragma once

#include "platform/ui/colors.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <functional>

class TDropDownOptions;
class QPainter;

enum TComboStyle { csIncSearch, csIncSearchEdit };
enum TAutoDropDown { adNever, adFocused, adChanged };
enum TShowComboButton { scNever, scAlways, scFocused };
enum TEditCharCase { ecNormal, ecUpperCase, ecLowerCase };
// Why the list drops down: typed text, focus gained, button or key.
enum TDropDownState { ddTyped = 0, ddFocused = 1, ddButton = 2 };

class TCustomIncCombo : public QLineEdit
{
    Q_OBJECT
public:
    explicit TCustomIncCombo(QWidget* parent = nullptr);
    ~TCustomIncCombo() override;

    // Prefix match of Algorithms "MatchPrefix": the count of leading characters on which
    // both agree (upper-cased one by one unless CaseSensitive) is > 0, equals the length
    // of SearchText and, with Exact, that of Candidate. An empty search never matches.
    static bool MatchPrefix(const QString& SearchText, const QString& Candidate, bool Exact,
                            bool CaseSensitive);

    // --- properties
    TComboStyle Style() const { return m_style; }
    void SetStyle(TComboStyle value) { m_style = value; }
    void SetAutoDropDown(TAutoDropDown value) { m_autoDropDown = value; }
    TShowComboButton ShowComboButton() const { return m_showButton; }
    void SetShowComboButton(TShowComboButton value);
    // The empty text is a valid value.
    bool CanBeBlank() const { return m_canBeBlank; }
    void SetCanBeBlank(bool value) { m_canBeBlank = value; }
    // The combo's own read-only flag (typing, paste, cut, Delete and list keys refused;
    // the button still drops the list down for viewing).
    bool ReadOnly() const { return m_readOnly; }
    void SetReadOnly(bool value);
    TEditCharCase CharCase() const { return m_charCase; }
    void SetCharCase(TEditCharCase value) { m_charCase = value; }
    // 0: no limit. Longer typed text is refused.
    int MaxLength() const { return m_maxLength; }
    void SetMaxLength(int value) { m_maxLength = value; }
    // Background ($00BBGGRR or a system colour; default clWindow).
    TColor Color() const { return m_color; }
    void SetColor(TColor value);
    // Read-only or disabled combos outside grids get a clSilver background.
    void SetShowDisabled(bool value);
    // Width of the drop-down button (default: the style's scroll-bar width).
    int ButtonWidth() const { return m_buttonWidth; }
    void SetButtonWidth(int value);
    // Draws the thin static edge instead of the usual frame.
    bool StaticEdge() const { return m_staticEdge; }
    void SetStaticEdge(bool value);
    // Set while the combo is the in-place editor of a grid.
    QWidget* GridHost() const { return m_gridHost; }
    // The combo's colours and button follow (an unfocused editor in a grid shows as the
    // grid's selected cell).
    void SetGridHost(QWidget* grid);

    // --- events
    std::function<void(TCustomIncCombo* Sender)> OnChange;
    std::function<void(TCustomIncCombo* Sender, TDropDownState State)> OnDropDown;
    std::function<void(TCustomIncCombo* Sender)> OnCloseUp;
    std::function<void(TCustomIncCombo* Sender)> OnEnter;
    std::function<void(TCustomIncCombo* Sender)> OnExit;

    // --- state
    // The text typed so far (as it reads after the current keystroke).
    QString SearchText() const { return m_searchText; }
    // Column 0 of the entry the last candidate search found.
    QString CandidateText() const { return m_candidateText; }
    QString EditStartText() const { return m_editStartText; }
    bool Matched() const { return m_matched; }
    void SetMatched(bool value) { m_matched = value; }
    // The value changed since editing began.
    bool Changed() const { return m_changed; }
    bool SearchGuard() const { return m_guard; }
    bool DroppedDown() const;
    bool ButtonShown() const;
    // The area inside the border, in widget coordinates: the static edge takes 1 pixel,
    // the 3D frame 2.
    QRect ClientArea() const;
    // The button's rectangle in widget coordinates: the last ButtonWidth pixels of the
    // client area, its full height.
    QRect ButtonRect() const;

    // --- operations
    // Opens the list (OnDropDown, then ShowDropDown); an exception closes it again (with
    // OnCloseUp) and propagates.
    virtual void DropDown(TDropDownState State);
    // Closes an open list: OnCloseUp, then HideDropDown.
    virtual void CloseUp();
    // Marks the start of an edit: changed flag off, edit-start text := text, guard on,
    // matched, search text := text, no candidate.
    virtual void BeginEditText();
    // Text := edit-start text, changed flag off, all text selected.
    virtual void RestoreText();
    // Fires OnChange when the text differs from the last notified text.
    virtual void NotifyIfChanged();
    virtual bool CanEdit() const;
    // SelStart := Start, SelLength := Stop - Start, caret in view.
    virtual void SelectTextRange(int Start, int Stop);
    // The edit's text set without searching or notifying.
    void SetTextQuiet(const QString& text);
    // Undo, cut, clear (Delete) and paste with the combo's rules (also reached through
    // the usual keys and the context menu).
    void Undo();
    void Cut();
    void Clear();
    void Paste();
    // Paints the combo as an image (for the rows of a grid): its text, colours and button.
    void PaintCopy(QPainter& painter, const QRect& rect);
    virtual QString GetItemText(bool PaintingCopy) const;
    // Drop-down width: the combo's width + 2 * frame width.
    virtual int GetDropDownWidth() const;
    virtual QWidget* GetDropDownControl() const { return nullptr; }
    virtual TDropDownOptions* GetDropDownOptions() const { return nullptr; }
    virtual bool HasDropDown() const { return GetDropDownControl() != nullptr; }

protected:
    // Sets the edit rectangle, the area the text is drawn and scrolled in (on Qt the line
    // edit's text margins): after creation, before each paint and when the button or the
    // border changes. Subclasses with more docked at the right edge keep the text clear
    // of it too.
    virtual void SetEditRect();
    // The combo's own edit rectangle in widget coordinates: the client area one pixel in
    // from the left, up to the button when it is shown.
    QRect BaseEditRect() const;
    // Makes rect the edit rectangle; sets the text margins only when they change (a
    // change repaints).
    void ApplyEditRect(const QRect& rect);

    // The candidate search (nothing here).
    virtual void SyncDropDown(bool Accept) { (void)Accept; }
    // Completes the text to the candidate when the search text is its prefix.
    virtual bool AutoComplete(int CaretPos);
    virtual void HandleTypedText(int CaretPos, int OldSelStart, int OldSelStop, const QString& OldText,
                                 bool RestoreOnReject);
    virtual void DoValueChanged() {}
    virtual void Search(bool Initial);
    virtual void SearchStep(bool Initial);
    virtual void PaintText(QPainter& painter, const QRect& rect, const QString& text);
    virtual void CreateDropDown() = 0;
    virtual void FreeDropDown() = 0;
    // Places and shows the list below or above the combo.
    virtual void ShowDropDown(TDropDownState State);
    virtual void HideDropDown();
    virtual void ReleaseButton();
    virtual bool TrackButton(const QPoint& pos);
    // Colours of the edit: background and text.
    virtual void SetPaintColors(QColor& background, QColor& text) const;
    virtual void SetNormalColors(QColor& background, QColor& text) const;
    // The focus left the combo for another control of the window.
    virtual void DoExit();
    // Page and arrow keys (nothing here; the list-box combo moves in its entries).
    virtual void ListKey(QKeyEvent* event);
    // After a typed character or Backspace was handled (the list re-centres).
    virtual void AfterTypedKey() {}
    QString Cased(const QString& text) const;
    bool BlanksAllowed() const { return m_canBeBlank || m_editStartText.isEmpty(); }
    void ApplyColors();
    void SetChangedFlag(bool value) { m_changed = value; }
    void SetSearchText(const QString& text) { m_searchText = text; }
    void SetCandidateText(const QString& text) { m_candidateText = text; }
    void SetEditStartText(const QString& text) { m_editStartText = text; }
    void SetGuard(bool value) { m_guard = value; }
    bool PaintingCopy() const { return m_paintingCopy; }
    // A leave that failed (the record update raised): the edit goes on, so the focus
    // coming back begins no new edit.
    void CancelLeave() { m_entered = true; }

    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Cut or delete of the selection, with the search and change notices that follow it.
    void RemoveSelectedText(void (QLineEdit::*Remove)());
    void Change();
    void TypedKey(QKeyEvent* event, bool backspace, QChar ch);
    void DeleteKey(QKeyEvent* event);
    void EscapeKey();
    void EnterKey();
    void DrawComboButton(QPainter& painter, const QRect& rect, bool pressed, bool inactive) const;
    void SetButtonPressed(bool value);

    TComboStyle m_style = csIncSearch;
    TAutoDropDown m_autoDropDown = adNever;
    TShowComboButton m_showButton = scAlways;
    Qt::CursorShape m_buttonCursor = Qt::ArrowCursor;
    bool m_canBeBlank = false;
    bool m_readOnly = false;
    TEditCharCase m_charCase = ecNormal;
    int m_maxLength = 0;
    TColor m_color = clWindow;
    bool m_showDisabled = false;
    int m_buttonWidth;
    bool m_staticEdge = false;
    QPointer<QWidget> m_gridHost;
    // The palette given to the combo (ApplyColors changes the widget's own).
    QPalette m_plainPalette;
    bool m_applyingColors = false;

    QString m_searchText;
    QString m_candidateText;
    QString m_editStartText;
    QString m_lastNotifiedText;
    bool m_matched = true;
    bool m_changed = false;
    bool m_guard = true;
    bool m_buttonPressed = false;
    bool m_tracking = false;
    bool m_paintingCopy = false;
    bool m_focusJustGained = false;
    bool m_entered = false; // between a focus gain and the leave
    QString m_savedToolTip;
    bool m_filterInstalled = false;
};
