// What the work-request window gets from the search and relation windows: Find, Replace,
// Find Next and Find Prior over the field being edited, the project tree of the shown
// request, and the Add Relationship dialog of the Related page.
#pragma once

#include "app/request/probform.h"

#include <QObject>

class TNotesPage;
class TRelatedPage;
class TSearchDialog;

class TRequestSearch : public QObject, public TProbFormDetail
{
public:
    explicit TRequestSearch(TProbForm* Window);
    ~TRequestSearch() override;

    void RefreshDisplay() override;
    void EnableRecordCommands(bool On) override;
    bool RunCommand(TCommandId Id) override;
    std::optional<bool> CommandEnabled(TCommandId Id) const override;

    // The request shown (0 while a new one is inserted).
    int ShownRequest() const;
    // The window's Find/Replace dialog, made on first use.
    TSearchDialog* SearchDialog();
    // The window's data control bound to the field (null when none).
    QWidget* ControlOf(TField* Field) const;

private:
    // The control the search is about: the focused data control of the window, else
    // the one that had the focus last.
    QWidget* SearchControl() const;
    void ShowControl(QWidget* Control);
    void ShowFoundNote(const QVariant& Key);

    TRelatedPage* m_related = nullptr;
    TNotesPage* m_notes = nullptr;
    TSearchDialog* m_search = nullptr;
};
