// What the system's labelled data controls share: the display label that stands above or
// beside the control, the focus-marker image shown at the control's left while it has the
// focus, the hint that field rules replace while keeping the control's own (base) hint, and
// the control's side of the field rules (TRuleControlLink). Each data control derives from
// its Qt widget and from this class.
#pragma once

#include "controls/data/fielddatalink.h"
#include "services/rules.h"

#include <QLabel>
#include <QKeyEvent>
#include <QMimeData>
#include <QPointer>
#include <QString>
#include <memory>

enum TVeskLabelAlignOptions { LabelAlignNone, LabelAlignLeft, LabelAlignTop };

class TVeskDataControl : public TDataAwareControl, public TRuleControlLink
{
public:
    TVeskDataControl() = default;
    ~TVeskDataControl() override = default;

    // The widget itself.
    virtual QWidget* Widget() const = 0;

    TFieldDataLink* DataLink() const override { return &m_link; }
    void SetDataSource(TDataSource* source) { m_link.SetDataSource(source); }
    void SetDataField(const QString& name) { m_link.SetFieldName(name); }

    // The caption label; a TVeskLabel gets this control as its Control. The label is
    // aligned at once.
    QLabel* DisplayLabel() const { return m_label; }
    void SetDisplayLabel(QLabel* label);
    void SetAlignLabel(TVeskLabelAlignOptions align);
    // Places the label by AlignLabel: LabelAlignLeft puts it above the control (its left
    // edge, one text line and a pixel higher), LabelAlignTop beside it (same top).
    void AlignTheLabel();

    // The focus marker, moved next to the control while it has the focus.
    QWidget* CursorImage() const { return m_cursorImage; }
    void SetCursorImage(QWidget* image) { m_cursorImage = image; }

    // Rule hints: an empty text does nothing; the first non-empty hint the control had (or
    // the text itself) is kept as the base hint.
    void SetRuleHintText(const QString& text);
    QString GetBaseHint() const;
    QString GetRuleHint() const { return m_ruleHint; }

    // TRuleControlLink.
    QString ControlName() const override;
    TField* Field() const override { return TDataAwareControl::Field(); }
    QString DataField() const override { return TDataAwareControl::DataField(); }
    bool HasDisplayLabel() const override { return m_label != nullptr; }
    QString Caption() const override;
    void SetCaption(const QString& caption) override;
    TRuleCaptionColor CaptionColor() const override;
    void SetCaptionColor(TRuleCaptionColor color) override;
    int CharCase() const override { return m_charCase; }
    void SetCharCase(int charCase) override { m_charCase = charCase; }
    QString RuleHint() const override { return m_ruleHint; }
    void SetRuleHint(const QString& hint) override { SetRuleHintText(hint); }
    QString FirstHint() const override { return GetBaseHint(); }
    void SetHint(const QString& hint) override;
    void SetReadOnlyColor(bool readOnly) override;
    void SetReadOnly(bool readOnly) override { ApplyReadOnly(readOnly); }
    TRulePageLink* ParentTabSheet() const override;

    // The control's own read-only state; controls switch their widget too.
    bool IsReadOnly() const override { return m_link.ReadOnly(); }
    virtual void ApplyReadOnly(bool readOnly) { m_link.SetReadOnly(readOnly); }

    // The text with the rule's case applied (1 upper, 2 lower).
    QString ApplyCharCase(const QString& text) const;

protected:
    // Shows the cursor image at the control's left; vertical offset: centred when
    // topOffset < 0, else control top + topOffset.
    void ShowCursorImage(int topOffset = -1);
    void HideCursorImage();

    // Puts the dataset into edit state for a change the user is making; the record's
    // redisplay that follows must not overwrite what is being typed.
    bool StartEdit()
    {
        m_startingEdit = true;
        const bool editing = m_link.Edit();
        m_startingEdit = false;
        return editing;
    }

    // The text controls' display of their field: the link's data, active and editing
    // changes show the field's text and set the widget's read-only state.
    virtual void ShowFieldText() {}
    virtual void UpdateReadOnlyState() {}
    void BindFieldDisplay();
    // The widget's own read-only switch (ApplyReadOnly) with the link's: whether typing
    // must be refused.
    bool TypingLocked() const { return m_ownReadOnly || !m_link.Field() || !m_link.CanModify(); }
    void SetOwnReadOnly(bool readOnly)
    {
        m_ownReadOnly = readOnly;
        m_link.SetReadOnly(readOnly);
        UpdateReadOnlyState();
    }
    // A change the user typed into a text control: the dataset goes into edit state and
    // the link is told, or the change is undone with a beep when it cannot.
    void UserChangedText();
    // A change the user is about to make in a text control (a key that types or deletes, a
    // paste, a drop) while the record is only browsed: the edit starts first, so that the
    // record is read again under its lock and the control shows it as stored; the change
    // then applies to that text, never to an older one the control still showed (another
    // desktop's save in between would be lost with it). False when the edit cannot start:
    // the change is then refused.
    bool EditBeforeChange();
    // A copy of what a paste or a drop brings (its text, HTML, rich text and links, in the
    // source's order), taken before the edit starts: the clipboard's data is another
    // program's until it is read, and may be gone once the edit has read the row again.
    static std::unique_ptr<QMimeData> TakeInsertedData(const QMimeData* source);
    // The clipboard's data for a paste key, copied as TakeInsertedData does: the X
    // selection's for Ctrl+Shift+Insert where there is one, as the text controls paste it.
    static std::unique_ptr<QMimeData> TakeClipboardData(const QKeyEvent* event);
    // Its text, as a one-line edit pastes it.
    static QString ClipboardText(const QKeyEvent* event);
    // Whether a key changes the text of a one-line (or, with MultiLine, a multi-line) edit.
    static bool ChangesText(const QKeyEvent* event, bool MultiLine);

    mutable TFieldDataLink m_link;
    bool m_ownReadOnly = false;
    bool m_startingEdit = false;
    // Set while the control writes its own text (its change handling then stays quiet).
    bool m_settingText = false;

private:
    QPointer<QLabel> m_label;
    TVeskLabelAlignOptions m_alignLabel = LabelAlignNone;
    QPointer<QWidget> m_cursorImage;
    QString m_baseHint;
    QString m_ruleHint;
    bool m_hasBaseHint = false;
    int m_charCase = 0;
};
