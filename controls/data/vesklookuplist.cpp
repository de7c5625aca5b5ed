/*
 * Fills a combo's choices from one of three sources and switches between them: fixed Yes and No, a
 * bound table cache, or the texts typed so far. SetOptions should run before SetTableCache,
 * because loading reads the options for the blank entry and the active-only filter, and SetOptions
 * does not reload. DoExit collects typed texts, and focusOutEvent reports the loss of focus.
 */
#include "controls/data/vesklookuplist.h"

#include "controls/grid/customgrid.h"
#include "controls/combos/listboxoptions.h"
#include "data/shared/lookupcache.h"

#include <QFocusEvent>

TVeskLookupList::TVeskLookupList(QWidget* parent) : TZorvIncCombo(parent)
{
    DropDownOptions()->SetSorted(true);
}

void TVeskLookupList::SetOptions(TVesklookupOptions options)
{
    m_options = options;
    // Turning the option off drops the history; setting it again while it is on keeps the texts.
    if (!HasOption(tloUseHistory))
        m_history.reset();
    else if (!m_history)
        m_history.emplace();
    if (HasOption(tloYesNo)) {
        // Yes stays above No (a sorted list would turn them round).
        DropDownOptions()->SetSorted(false);
        SetItems({QStringLiteral("Yes"), QStringLiteral("No")});
        SetItemIndex(0);
    }
}

void TVeskLookupList::SetTableCache(TZorvTableCache* cache)
{
    // Texts typed before the first cache was bound survive in the history.
    if (!m_cacheBound && m_history)
        *m_history = Items();
    m_cache = cache;
    // Kept apart from m_cache, which turns null when the cache object is destroyed: the items are
    // then still a cache's choices and must not be taken as typed history.
    m_cacheBound = cache != nullptr;
    // The fixed choices stay; the cache is just remembered.
    if (HasOption(tloYesNo))
        return;
    setUpdatesEnabled(false);
    ClearItems();
    SetItemIndex(-1);
    if (cache) {
        QStringList choices;
        if (HasOption(tloAddBlank))
            choices << QString();
        QStringList values;
        cache->FillList(values, HasOption(tloActiveOnly) ? LookupFilterActive : LookupFilterAll);
        choices << values;
        SetItems(choices);
        if (OnLoadChoices)
            OnLoadChoices(this);
        SetMaxLength(30);
    } else {
        if (m_history)
            SetItems(*m_history);
        SetMaxLength(0);
        SetStyle(csIncSearchEdit);
    }
    setUpdatesEnabled(true);
}

void TVeskLookupList::ClearChoices()
{
    if (m_history)
        m_history->clear();
    ClearItems();
    SetItemIndex(-1);
    SetTextQuiet(QString());
}

void TVeskLookupList::DoExit()
{
    // Free text: each new text left behind becomes the first choice.
    if (!m_cache && !HasOption(tloYesNo)) {
        // A sorted list would not keep the new text in first place.
        DropDownOptions()->SetSorted(false);
        const QString typed = text();
        if (!Items().contains(typed)) {
            InsertItem(0, typed);
            if (m_history)
                m_history->prepend(typed);
        }
    }
    TZorvIncCombo::DoExit();
    if (OnLookupExit)
        OnLookupExit(this);
}

void TVeskLookupList::focusOutEvent(QFocusEvent* event)
{
    TZorvIncCombo::focusOutEvent(event);
    if (event->reason() == Qt::PopupFocusReason)
        return;
    // A grid's editor writes its text back through the change handler.
    if (qobject_cast<TCustomGrid*>(parentWidget()) && OnChange)
        OnChange(this);
    if (OnDeActivate)
        OnDeActivate(this);
}
