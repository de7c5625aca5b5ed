// The lookup combo edit: a data combo whose choices are the active codes of a lookup
// table cache. Free text is accepted; an info button above the control's top-right corner
// shows while the text is a known code (active, or inactive in the cache), and an extra
// button docks inside the right edge while the control has the focus. TVeskDBComboEdit
// adds the process-wide list of instances the request window checks before a save.
#pragma once

#include "controls/data/dbinccombo.h"

#include <QLabel>
#include <QPointer>
#include <QStringList>
#include <functional>

#include "data/shared/lookupcache.h"
#include "services/rules.h"

class TVeskComboEdit : public TDBIncCombo
{
    Q_OBJECT
public:
    explicit TVeskComboEdit(QWidget* parent = nullptr);
    ~TVeskComboEdit() override;

    QLabel* DisplayLabel() const { return m_label; }
    void SetDisplayLabel(QLabel* label);
    QWidget* CursorImage() const { return m_cursorImage; }
    void SetCursorImage(QWidget* image) { m_cursorImage = image; }
    // Docked inside the right edge, left of the combo button, while the control has the
    // focus; handed back to the control's parent (hidden) when it leaves.
    QWidget* ExtraButton() const { return m_extraButton; }
    void SetExtraButton(QWidget* button) { m_extraButton = button; }
    void SetInfoButton(QWidget* button) { m_infoButton = button; }
    // With a cache the combo button shows while focused; without one never.
    TZorvTableCache* TableCache() const { return m_cache; }
    void SetTableCache(TZorvTableCache* cache);

    // The text is one of the cache's codes (active, or inactive in the cache).
    bool IsKnownValue() const;
    // The active codes as last loaded.
    QStringList Choices() const { return Items(); }

    // Loads the cache's choices again (a window coming back to the front refreshes the
    // list of its focused combo).
    void LoadCacheItems() { LoadChoices(); }
    // Fired after the choices were loaded for a drop-down.
    std::function<void(TCustomIncCombo* Sender, TDropDownState State)> OnDropDownEvent;

protected:
    // The text stays clear of the combo button (16), the docked extra button and the
    // other child controls; a borderless 3D edit keeps 1 pixel on the left and 2 on the
    // right.
    void SetEditRect() override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void DoValueChanged() override;
    bool DoNewItem() override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void LoadChoices();
    void PlaceInfoButton();
    void PlaceExtraButton();
    void DetachButtons();
    bool ExtraButtonDocked() const;
    // The total width of the shown child controls other than the extra button.
    int OtherChildrenWidth() const;

    QPointer<QLabel> m_label;
    QPointer<QWidget> m_cursorImage;
    QPointer<QWidget> m_extraButton;
    QPointer<QWidget> m_infoButton;
    QPointer<TZorvTableCache> m_cache;
    QStringList m_knownValues; // lower case, sorted, no duplicates
    bool m_focused = false;
    bool m_loaded = false;
    bool m_changing = false;
};

class TVeskDBComboEdit : public TVeskComboEdit, public TRuleControlLink
{
    Q_OBJECT
public:
    explicit TVeskDBComboEdit(QWidget* parent = nullptr);
    ~TVeskDBComboEdit() override;

    // Rule hints: an empty text does nothing; the first non-empty hint the control had (or
    // the text itself) is kept as the base hint.
    QString GetBaseHint() const;

    // TRuleControlLink.
    TRuleControlKind Kind() const override { return TRuleControlKind::VeskDBComboEdit; }
    QString ControlName() const override { return objectName(); }
    QString ClassName() const override { return QStringLiteral("TVeskDBComboEdit"); }
    TField* Field() const override { return TDBIncCombo::Field(); }
    QString DataField() const override { return TDBIncCombo::DataField(); }
    QString Text() const override { return text(); }
    bool HasDisplayLabel() const override { return DisplayLabel() != nullptr; }
    QString Caption() const override;
    void SetCaption(const QString& caption) override;
    TRuleCaptionColor CaptionColor() const override;
    void SetCaptionColor(TRuleCaptionColor color) override;
    int CharCase() const override { return int(TVeskComboEdit::CharCase()); }
    void SetCharCase(int charCase) override
    {
        TVeskComboEdit::SetCharCase(TEditCharCase(charCase));
    }
    QString RuleHint() const override { return m_ruleHint; }
    void SetRuleHint(const QString& hint) override;
    QString FirstHint() const override { return GetBaseHint(); }
    void SetHint(const QString& hint) override;
    void SetReadOnlyColor(bool readOnly) override;
    void SetReadOnly(bool readOnly) override { TDBIncCombo::SetReadOnly(readOnly); }
    bool IsReadOnly() const override { return TDBIncCombo::IsReadOnly(); }
    TRulePageLink* ParentTabSheet() const override;

    // Every live instance, in creation order.
    static const QList<TVeskDBComboEdit*>& Instances();
    static int InstanceCount() { return int(Instances().size()); }

private:
    QString m_baseHint;
    QString m_ruleHint;
    bool m_hasBaseHint = false;
};
