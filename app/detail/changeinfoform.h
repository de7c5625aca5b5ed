// The change-history window: one request's change history as one page, printed or copied
// as text or in the clipboard's "HTML Format". One window for the program.
#pragma once

#include "controls/shell/commandactions.h"
#include "controls/window/zorvform.h"

#include <QString>
#include <memory>

class QMenu;
class QPushButton;
class QTimer;
class THtmlView;
class TChangePageWriter;
class TZorvChangeHTML;

class TChangeInfoForm : public TZorvForm, public ICommandTarget
{
    Q_OBJECT
public:
    explicit TChangeInfoForm(QWidget* Parent = nullptr);
    ~TChangeInfoForm() override;

    QPushButton* PrintBtn = nullptr;
    QPushButton* CloseBtn = nullptr;
    QPushButton* HelpBtn1 = nullptr;
    THtmlView* HTMLViewer1 = nullptr;
    QTimer* showTimer = nullptr;
    QMenu* PopupMenu1 = nullptr;
    TZorvChangeHTML* ZorvChangeHTML1 = nullptr;
    QString ID;
    QString Title;

    // Builds the first screen's rows of ID's page and shows them; the rest follows.
    void Refresh();
    // Shows the page built so far: its first screen at once, the rest (built as it is
    // needed) in pieces while the event loop runs.
    void ShowPage();
    // The whole page in the viewer (before it is printed, selected or copied).
    void FinishPage();
    bool PageComplete() const;
    // Stops filling the page and forgets it (the viewer keeps what it shows).
    void DropPage();
    void PrintBtnClick();
    // The pop-up menu's commands.
    bool RunCommand(TCommandId Id) override;
    std::optional<bool> CommandEnabled(TCommandId Id) const override;
    void Copy1Click();
    void CopyHTML1Click();

protected:
    void keyPressEvent(QKeyEvent* Event) override;
    void closeEvent(QCloseEvent* Event) override;

private:
    void LayNextPiece();
    // Builds about Blocks more paragraphs of the page (all with -1) and gives them to the
    // viewer's writer.
    void BuildMorePage(int Blocks);

    std::unique_ptr<TChangePageWriter> m_pageWriter;
    QTimer* m_pieceTimer = nullptr;
    // How much of the page being built the writer was given.
    qsizetype m_pageGiven = 0;
};

// The window of the program, or null.
TChangeInfoForm* ChangeInfoForm();
// With Show: makes the window when there is none and shows ID's history; without: only a
// visible window is refreshed for ID.
void OpenChangeHistory(const QString& ID, bool Show);
// The clipboard's "HTML Format" of a page: its header with the byte offsets of the page,
// fragment and selection, and the page with the fragment marks.
QByteArray HtmlClipboardFormat(const QString& Page);
// The page as plain text: after "<body>", "<br>" as line breaks, "</td>" as ten blanks,
// no tags, the four basic entities decoded.
QString HtmlPageAsText(const QString& Page);
