/*
 * Shows one request's relations as a two-column tree and works on them. BuildTree asks
 * BuildProjectTree for the lines and fills m_tree.Lines and m_items in step, so one index names
 * both a line's data and its item. The selection methods and the button handlers go through that
 * index. ShowProjectTree is the way in for callers and for Related's change handler, and it
 * rebuilds the one window held in TheTree.
 */
#include "app/detail/detailtreeform.h"

#include "app/detail/relateform.h"
#include "controls/shell/programwindows.h"
#include "controls/data/zorvcontrols.h"
#include "controls/shell/windowcaptions.h"
#include "controls/window/formlayout.h"
#include "data/filter/filtertable.h"
#include "data/messagebox.h"
#include "data/schema/schemanames.h"
#include "data/shell/appglobals.h"
#include "data/shell/permission.h"
#include "data/shell/shellservices.h"
#include "data/trace.h"
#include "platform/core/exception.h"
#include "platform/db/table.h"
#include "platform/ui/application.h"
#include "services/relations.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPointer>
#include <QPushButton>
#include <QTreeWidgetItem>
#include <QVBoxLayout>

namespace {

// A QPointer turns null when the window is destroyed, so DetailTreeForm() then returns null and
// the next ShowProjectTree with Show makes a new window.
QPointer<TDetailTreeForm> TheTree;

// Without a ProgramPermission object nobody may edit, so Add and Delete stay disabled.
bool MayEditRecords()
{
    return ProgramPermission && (ProgramPermission->Rights() & RightEditRecords);
}

} // namespace

TDetailTreeForm* DetailTreeForm()
{
    return TheTree;
}

TDetailTreeForm::TDetailTreeForm(QWidget* Parent) : TZorvForm(Parent)
{
    setObjectName(QStringLiteral("DetailTreeForm"));
    setWindowTitle(QStringLiteral("Project Tree"));
    setWindowIcon(QIcon::fromTheme(QStringLiteral("view-list-tree")));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    Outline = new TZorvOutline(this);
    Outline->setObjectName(QStringLiteral("Outline"));
    Outline->setColumnCount(2);
    Outline->setHeaderLabels({QStringLiteral("Item"), QStringLiteral("Status")});
    Outline->setHeaderHidden(false);
    Outline->setRootIsDecorated(true);
    Outline->setUniformRowHeights(true);
    Outline->header()->setStretchLastSection(false);
    Outline->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    Outline->header()->setSectionResizeMode(1, QHeaderView::Interactive);
    Outline->header()->resizeSection(1, 110);
    layout->addWidget(Outline, 1);

    auto* buttons = new QHBoxLayout;
    auto make = [this, buttons](const char* Name, const QString& Caption) {
        auto* b = new QPushButton(Caption, this);
        b->setObjectName(QLatin1String(Name));
        buttons->addWidget(b);
        return b;
    };
    AddRelButton = make("AddRelButton", QStringLiteral("Add"));
    AddRelButton->setToolTip(QStringLiteral("Add Relationship"));
    DelRelButton = make("DelRelButton", QStringLiteral("Delete"));
    DelRelButton->setToolTip(QStringLiteral("Delete Parent Relationship"));
    OpenButton = make("OpenButton", QStringLiteral("Open"));
    OpenButton->setToolTip(QStringLiteral("Open Work Request"));
    OpenButton->setStatusTip(QStringLiteral("Opens the current Work Request"));
    buttons->addStretch(1);
    CloseButton = make("CloseButton", QStringLiteral("Close"));
    HelpButton = make("HelpButton", QStringLiteral("Help"));
    layout->addLayout(buttons);

    connect(Outline, &QTreeWidget::itemClicked, this, [this] { RunGuarded([this] { OutlineClick(); }); });
    // The current item also changes by keyboard and by SelectLine, where itemClicked does not
    // fire, so the buttons follow this signal as well.
    connect(Outline, &QTreeWidget::currentItemChanged, this, [this] { UpdateButtons(); });
    connect(Outline, &QTreeWidget::itemDoubleClicked, this, [this] { RunGuarded([this] { OpenClick(); }); });
    connect(OpenButton, &QPushButton::clicked, this, [this] { RunGuarded([this] { OpenClick(); }); });
    connect(AddRelButton, &QPushButton::clicked, this, [this] { RunGuarded([this] { AddClick(); }); });
    connect(DelRelButton, &QPushButton::clicked, this, [this] { RunGuarded([this] { DeleteClick(); }); });
    connect(CloseButton, &QPushButton::clicked, this, &QWidget::close);
    connect(HelpButton, &QPushButton::clicked, this, [] { ShowHelpContext(174); });

    resize(535, 360);
    RestoreFormLayout(this, LayoutIni, QStringLiteral("ProjectView"), true);
    Related = new TZorvRelated(this, QString(), DataDatabaseName, fn_Title, tnLog, tnLogRel);
    // Show is false, so a changed relation rebuilds a visible tree but does not bring up one the
    // user has closed.
    Related->OnChange = [](TZorvRelated*, const QString& ID) { ShowProjectTree(ID, false); };
    UpdateButtons();
}

// The layout is written when the window is destroyed, not when it is closed, under the same
// section name that the constructor restores from.
TDetailTreeForm::~TDetailTreeForm()
{
    SaveFormLayout(this, LayoutIni, QStringLiteral("ProjectView"), true);
}

// Only the relation table is closed here. BuildTree passes both tables through OpenTableWithRepair
// on each run, so the window can be shown again after a close.
void TDetailTreeForm::closeEvent(QCloseEvent* Event)
{
    if (Related && Related->RelationTable())
        Related->RelationTable()->Close();
    TZorvForm::closeEvent(Event);
}

void TDetailTreeForm::BuildTree(int ID)
{
    // While this is set OutlineClick tells no other window to follow, and the disabled form takes
    // no input until the lines and items match again.
    m_refreshing = true;
    setEnabled(false);
    // The destructor undoes both settings on every way out, including an exception from the tables
    // or from BuildProjectTree. Otherwise the window would stay disabled.
    struct Done
    {
        TDetailTreeForm* form;
        ~Done()
        {
            form->m_refreshing = false;
            form->setEnabled(true);
        }
    } done{this};
    m_currentID = ID;
    // The lines and item pointers go before Outline->clear() deletes the items, so an
    // UpdateButtons run during the clearing finds no line instead of a deleted item.
    m_tree = TProjectTree();
    m_items.clear();
    Outline->clear();
    // If either table does not open, m_tree stays empty: the outline shows no lines, and the title
    // and buttons are still brought up to date below.
    if (OpenTableWithRepair(Related->RelationTable()) && OpenTableWithRepair(Related->RecordTable())) {
        m_tree = BuildProjectTree(*Related, ID, QStringLiteral("Peers of ") + WorkRequestTitle(ID));
        if (!m_tree.Message.isEmpty())
            WriteTrace(QStringLiteral("Project Tree"), m_tree.Message);
    }
    // Each line hangs under the last line one level up.
    QList<QTreeWidgetItem*> parents;
    for (const TProjectTreeLine& line : m_tree.Lines) {
        // A line with ID 0 stands for no request and shows its title alone.
        const QString text = line.ID ? QString::number(line.ID) + QStringLiteral("   ") + line.Title : line.Title;
        QTreeWidgetItem* item = nullptr;
        // parents holds the path to the last line, one item per level. For levels 0, 1, 2, 1 the
        // fourth line finds three entries, hangs under parents[0], cuts the list to one and
        // appends itself. The minimum keeps the index in range when a level is skipped: a level 3
        // right after a level 0 is placed as level 1.
        const int level = std::min<int>(line.Level, int(parents.size()));
        if (level == 0)
            item = new QTreeWidgetItem(Outline, {text, line.Status});
        else
            item = new QTreeWidgetItem(parents.at(level - 1), {text, line.Status});
        item->setData(0, Qt::UserRole, line.ID);
        parents.resize(level);
        parents.append(item);
        m_items.append(item);
    }
    Outline->expandAll();
    // Works only once m_items is filled; an index outside the list leaves the selection as it is.
    SelectLine(m_tree.SelectLine);
    setWindowTitle(QStringLiteral("Project Tree - ") + WorkRequestTitle(ID));
    // Called directly because SelectLine may find no item, and then no change of the current item
    // would refresh the buttons.
    UpdateButtons();
}

QStringList TDetailTreeForm::Lines() const
{
    QStringList result;
    for (const TProjectTreeLine& line : m_tree.Lines)
        result.append(line.Text());
    return result;
}

QStringList TDetailTreeForm::Statuses() const
{
    QStringList result;
    for (const TProjectTreeLine& line : m_tree.Lines)
        result.append(line.Status);
    return result;
}

QTreeWidgetItem* TDetailTreeForm::ItemOfLine(int Index) const
{
    return Index >= 0 && Index < m_items.size() ? m_items.at(Index) : nullptr;
}

// With no current item indexOf looks for null, which m_items does not hold, and gives -1.
int TDetailTreeForm::SelectedLine() const
{
    return int(m_items.indexOf(Outline->currentItem()));
}

void TDetailTreeForm::SelectLine(int Index)
{
    if (QTreeWidgetItem* item = ItemOfLine(Index))
        Outline->setCurrentItem(item);
}

int TDetailTreeForm::SelectedRequest() const
{
    const int line = SelectedLine();
    if (line < 0 || line >= m_tree.Lines.size())
        return 0;
    return m_tree.Lines.at(line).ID;
}

// Add works on the request the tree was built for, yet also needs a selected request and a known
// root. Delete starts at line index 2, the same bound DeleteClick checks, so the first two lines
// offer no deletion.
void TDetailTreeForm::UpdateButtons()
{
    const bool request = SelectedRequest() > 0;
    const bool edit = MayEditRecords() && request;
    OpenButton->setEnabled(request);
    AddRelButton->setEnabled(edit && m_tree.Root > 0);
    DelRelButton->setEnabled(edit && SelectedLine() >= 2);
}

void TDetailTreeForm::OutlineClick()
{
    UpdateButtons();
    const int id = SelectedRequest();
    // Lines after PeersLine are peers: clicking one selects it without making the other windows
    // follow. OpenClick has no such limit and opens peers too.
    if (id <= 0 || SelectedLine() > m_tree.PeersLine || m_refreshing)
        return;
    if (IProgramWindows* windows = ProgramWindows())
        windows->FollowWorkRequest(QString::number(id));
}

void TDetailTreeForm::OpenClick()
{
    const int id = SelectedRequest();
    IProgramWindows* windows = ProgramWindows();
    if (id > 0 && windows)
        windows->ShowWorkRequest(QString::number(id));
}

// The new link belongs to m_currentID, not to the selected line. FindKey must come first because
// AddRelationship is given the table, not an ID, and a request that is not found ends the command.
void TDetailTreeForm::AddClick()
{
    TTable* log = Related->RecordTable();
    if (!OpenTableWithRepair(log) || !log->FindKey({m_currentID}))
        return;
    AddRelationship(log, Related, this);
}

void TDetailTreeForm::DeleteClick()
{
    const int line = SelectedLine();
    const int id = SelectedRequest();
    if (id <= 0 || line < 2)
        return;
    // In the family: the link between the request and its parent line (the nearest line
    // above one level up); among the peers: the current request's peer link.
    QString from = QString::number(m_currentID);
    int other = id;
    int kind = RelationPeer;
    if (line < m_tree.PeersLine) {
        const int level = m_tree.Lines.at(line).Level;
        other = 0;
        for (int i = line - 1; i >= 0 && !other; --i)
            if (m_tree.Lines.at(i).Level == level - 1)
                other = m_tree.Lines.at(i).ID;
        kind = RelationParent;
        from = QString::number(id);
    }
    // A family line at level 0 has no line one level up, so other is still 0 and there is nothing
    // to delete.
    if (other <= 0)
        return;
    if (MessageBoxDlg(QStringLiteral("Confirm Delete Relationship"), GetDeleteRelationPrompt(kind), mtConfirmation,
                      mbYesNo)
        != mrYes)
        return;
    // The tree is not rebuilt here; that is left to Related's OnChange handler set in the
    // constructor.
    Related->DeleteRelation(from, QString::number(other), kind);
}

// A hidden window is left as it is without Show, and with Show it is rebuilt before it appears.
void ShowProjectTree(const QString& ID, bool Show)
{
    if (!TheTree && !Show)
        return;
    if (!TheTree)
        TheTree = new TDetailTreeForm;
    if (!TheTree->isVisible() && !Show)
        return;
    bool ok = false;
    const int id = ID.trimmed().toInt(&ok);
    // Blanks around the number are dropped. Text that is no number, such as an empty ID, rebuilds
    // the tree for the request it already has, which is 0 in a new window.
    TheTree->BuildTree(ok ? id : TheTree->CurrentID());
    if (Show) {
        TheTree->show();
        TheTree->raise();
        TheTree->activateWindow();
    }
}
