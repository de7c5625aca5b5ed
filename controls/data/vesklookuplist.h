// The combo for typing a lookup-coded value: its choices come from a lookup table cache, or,
// without a cache, from the texts typed so far (each new text left behind becomes the first
// choice), or they are the fixed "Yes" and "No".
#pragma once

#include "controls/data/zorvinccombo.h"

#include <QPointer>
#include <QStringList>
#include <functional>
#include <optional>

#include "data/shared/lookupcache.h"

enum TVesklookupOption { tloUseHistory = 0, tloManualList = 1, tloAddBlank = 2, tloActiveOnly = 3, tloYesNo = 4 };
using TVesklookupOptions = unsigned;
constexpr TVesklookupOptions LookupOption(TVesklookupOption option) { return 1u << option; }

class TVeskLookupList : public TZorvIncCombo
{
    Q_OBJECT
public:
    explicit TVeskLookupList(QWidget* parent = nullptr);

    TVesklookupOptions Options() const { return m_options; }
    bool HasOption(TVesklookupOption option) const { return m_options & LookupOption(option); }
    void SetOptions(TVesklookupOptions options);

    TZorvTableCache* TableCache() const { return m_cache; }
    void SetTableCache(TZorvTableCache* cache);
    // Empties the history, the choices, the selection and the text.
    void ClearChoices();
    // The typed texts kept while tloUseHistory is set (empty otherwise).
    QStringList History() const { return m_history.value_or(QStringList()); }

    // Fired after the own exit handling (the inherited OnExit stays the base combo's).
    std::function<void(TVeskLookupList* Sender)> OnLookupExit;
    // Fired whenever the combo loses the focus (not to its own list).
    std::function<void(TVeskLookupList* Sender)> OnDeActivate;
    // Fired after the choices were loaded from a cache.
    std::function<void(TVeskLookupList* dblist)> OnLoadChoices;

protected:
    void DoExit() override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    TVesklookupOptions m_options = 0;
    QPointer<TZorvTableCache> m_cache;
    bool m_cacheBound = false;
    std::optional<QStringList> m_history;
};
