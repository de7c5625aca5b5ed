// The lookup combo edit: a data combo whose choices are the active codes of a lookup
// table cache. Free text is accepted; an info button above the control's top-right corner
// shows while the text is a known code (active, or inactive in the cache), and an extra
// button docks inside the right edge while the control has the focus. TVeskDBComboEdit
// adds the process-wide list of instances the request window checks before a save.
#pragma once

#include "controls/dbinccombo.h"

#include <QLabel>
#include <QPointer>
#include <QStringList>
#include <functional>

#include "data/shared/lookupcache.h"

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
    QWidget* ExtraButton() const { return m_extraButton; }
    void SetExtraButton(QWidget* button) { m_extraButton = button; }
    QWidget* InfoButton() const { return m_infoButton; }
    void SetInfoButton(QWidget* button) { m_infoButton = button; }
    // With a cache the combo button shows while focused; without one never.
    TZorvTableCache* TableCache() const { return m_cache; }
    void SetTableCache(TZorvTableCache* cache);

    // The text is one of the cache's codes (active, or inactive in the cache).
    bool IsKnownValue() const;
    // The active codes as last loaded.
    QStringList Choices() const { return Items(); }

    // Fired after the choices were loaded for a drop-down.
    std::function<void(TCustomIncCombo* Sender, TDropDownState State)> OnDropDownEvent;

protected:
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

class TVeskDBComboEdit : public TVeskComboEdit
{
    Q_OBJECT
public:
    explicit TVeskDBComboEdit(QWidget* parent = nullptr);
    ~TVeskDBComboEdit() override;

    // Every live instance, in creation order.
    static const QList<TVeskDBComboEdit*>& Instances();
    static int InstanceCount() { return int(Instances().size()); }
};
