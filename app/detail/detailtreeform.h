// The project tree: a request's whole family from its topmost parent down, each request
// with its status, then the request's peers. Opens a request, adds a link and deletes a
// parent or peer link. One window for the program.
#pragma once

#include "controls/window/zorvform.h"
#include "services/projecttree.h"

#include <QString>

class QPushButton;
class QTreeWidgetItem;
class TZorvOutline;
class TZorvRelated;

class TDetailTreeForm : public TZorvForm
{
    Q_OBJECT
public:
    explicit TDetailTreeForm(QWidget* Parent = nullptr);
    ~TDetailTreeForm() override;

    // The outline's two columns are the header's sections "Item" and "Status".
    TZorvOutline* Outline = nullptr;
    QPushButton* AddRelButton = nullptr;
    QPushButton* DelRelButton = nullptr;
    QPushButton* OpenButton = nullptr;
    QPushButton* CloseButton = nullptr;
    QPushButton* HelpButton = nullptr;
    TZorvRelated* Related = nullptr;

    // Rebuilds the tree for the request ID (its family, then its peers).
    void BuildTree(int ID);
    int CurrentID() const { return m_currentID; }
    const TProjectTree& Tree() const { return m_tree; }
    // The lines as built (indentation, ID, three blanks, title) and their statuses.
    QStringList Lines() const;
    QStringList Statuses() const;
    // The selected line's index (-1 none); selects a line.
    int SelectedLine() const;
    void SelectLine(int Index);

    void OutlineClick();
    void OpenClick();
    void AddClick();
    void DeleteClick();
    void UpdateButtons();

protected:
    void closeEvent(QCloseEvent* Event) override;

private:
    // The request of the selected line; 0 for the peers heading, "None" and no selection.
    int SelectedRequest() const;
    QTreeWidgetItem* ItemOfLine(int Index) const;

    TProjectTree m_tree;
    QList<QTreeWidgetItem*> m_items;
    int m_currentID = 0;
    bool m_refreshing = false;
};

// The program's tree window, or null.
TDetailTreeForm* DetailTreeForm();
// With Show: makes the window when missing, rebuilds it for ID and shows it. Without: only
// an existing, visible window is rebuilt.
void ShowProjectTree(const QString& ID, bool Show);
