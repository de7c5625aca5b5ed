// The pieces of a request on the pages of the work-request window: the notes with their
// discussion and flag markers, the attachments, the relations with the related new
// requests and duplicates, the time records, the lookup checks of the save and the Date
// Information popup. The window calls them at its fixed points (TProbFormDetail).
#pragma once

#include "app/request/probform.h"

#include <QHash>
#include <QObject>
#include <QPointer>

class QPushButton;
class TAttachPage;
class TNotesPage;
class TRelatedPage;
class TTimePanel;
class TVeskTabSheet;
class TVeskTimeTabSheet;
class TViewMemoForm;

class TRequestDetails : public QObject, public TProbFormDetail
{
public:
    explicit TRequestDetails(TProbForm* Window);
    ~TRequestDetails() override;

    TNotesPage* Notes = nullptr;
    TAttachPage* Attachments = nullptr;
    TRelatedPage* Related = nullptr;
    // The Time page's tool panel while the form has a Time page.
    QPointer<TTimePanel> TimeTools;
    // The memo pages' tool panel, shared: it stands on the memo page shown.
    QPointer<QWidget> MemoTools;
    QPushButton* ShowMemoBtn = nullptr;
    QPushButton* MemoHelpBtn = nullptr;

    bool CheckLookupValues() override;
    void RememberLookupValues() override;
    bool ChildRowsChanged() const override;
    void ReadPageRows() override;
    void ClearChildRowFlags() override;
    void RefreshDisplay() override;
    void UpdateNotesSummary() override;
    void ChildTablePosted(TFilterTable* Table) override;
    void AfterPost() override;
    void DiscardChanges() override;
    void EnableRecordCommands(bool On) override;
    void EnableEditCommands(bool On) override;
    QString PendingCaption() const override;
    bool RunCommand(TCommandId Id) override;
    std::optional<bool> CommandEnabled(TCommandId Id) const override;

    // The Date Information popup under the Days Open field.
    void ShowDateInfo();
    // The memo of the memo page shown in that page's own viewer.
    void ShowMemo();
    void CloseMemoViewers();

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    void DockTimeTools();
    // The time tools stand right of the sheet's inner panel, in the room the sheet keeps
    // for its tool panel, and follow that edge when the sheet is resized.
    void PlaceTimeTools();
    void SetPageCaption(QWidget* Page, const QString& Caption);
    // Every memo page shares the memo tools; the page shown holds them, right of its inner
    // panel as the Time page holds its tools.
    void DockMemoTools();
    void PlaceMemoTools();
    TVeskTabSheet* ShownMemoSheet() const;

    QPointer<TVeskTimeTabSheet> m_timeSheet;
    // The record commands are on (EnableRecordCommands).
    bool m_recordCommands = false;
    // The editing commands are on (EnableEditCommands): new related requests, duplicates.
    bool m_editCommands = false;
    // The inner panel's distance from the sheet's right and bottom edges, which it keeps.
    int m_timeRightGap = 0;
    int m_timeBottomGap = 0;
    // The memo viewers by memo field.
    QHash<QString, QPointer<TViewMemoForm>> m_memoViewers;
};
