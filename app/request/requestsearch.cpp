/*
 * Connects the request window's commands to the search dialog and the project tree, and fills in
 * the callbacks of the Related page. The constructor looks up the pages and installs those
 * callbacks. The search dialog gets a set of lambdas through which it commits edits, finds and
 * shows controls, replaces text and jumps to a found note. Commands arrive in RunCommand, while
 * CommandEnabled and RefreshDisplay derive their state from the request table, so no enabled flag
 * is kept here.
 */
#include "app/request/requestsearch.h"

#include "app/detail/detailtreeform.h"
#include "app/detail/relateform.h"
#include "app/detail/searchdialog.h"
#include "app/request/notespage.h"
#include "app/request/relatedpage.h"
#include "controls/buttons/speedbtn.h"
#include "data/filter/filtertable.h"
#include "platform/db/field.h"
#include "platform/ui/application.h"
#include "services/myapputils.h"
#include "services/relations.h"
#include "services/rules.h"
#include "controls/data/veskdbedit.h"
#include "controls/data/veskdbmemo.h"

#include <QAction>
#include <QApplication>
#include <QTabWidget>

TRequestSearch::TRequestSearch(TProbForm* Window) : QObject(nullptr), TProbFormDetail(Window)
{
    // Either page may be absent from the form; its pointer then stays null and the code below
    // skips what depends on it.
    m_related = Form->RelatedPage ? Form->RelatedPage->findChild<TRelatedPage*>() : nullptr;
    m_notes = Form->NotesPage ? Form->NotesPage->findChild<TNotesPage*>() : nullptr;
    if (m_related) {
        m_related->AddRelationship = [this](TDataSet* Requests) {
            TZorvRelated* related = Form->Services() ? Form->Services()->Related() : nullptr;
            AddRelationship(Requests, related, Form);
        };
        // The tree follows the request's links as the page changes them.
        m_related->ShowProjectTree = [this](const QString& ID) {
            // An empty ID stands for the request on display. With none on display the tree is
            // asked for "0".
            ShowProjectTree(ID.isEmpty() ? QString::number(ShownRequest()) : ID, false);
        };
    }
    // The window's own relation changes (Related page, Add Relationship) redraw a shown tree.
    if (TZorvRelated* related = Form->Services() ? Form->Services()->Related() : nullptr; related && !related->OnChange)
        related->OnChange = [](TZorvRelated*, const QString& ID) { ShowProjectTree(ID, false); };
}

TRequestSearch::~TRequestSearch()
{
    // The dialog is created without a parent and its callbacks capture this object, so it must not
    // outlive it.
    delete m_search;
}

TSearchDialog* TRequestSearch::SearchDialog()
{
    if (m_search)
        return m_search;
    TSearchOwner owner;
    owner.Window = Form;
    owner.MainDataSet = Form->TabLog;
    owner.Rules = Form->Rules;
    owner.NextButton = Form->Button(TCommandId::FindNext);
    owner.PriorButton = Form->Button(TCommandId::FindPrior);
    // The note fields are read when the dialog is created and not again; a field not bound by then
    // stays unset for the dialog's life.
    if (m_notes && m_notes->Com_COMMENT && m_notes->Com_COMMENT->Field())
        owner.NotesField = m_notes->Com_COMMENT->Field();
    if (m_notes && m_notes->Com_UPDATED_BY && m_notes->Com_UPDATED_BY->Field())
        owner.NoteAuthorField = m_notes->Com_UPDATED_BY->Field();
    owner.ControlOf = [this](TField* Field) { return ControlOf(Field); };
    owner.ShowControl = [this](QWidget* Control) { ShowControl(Control); };
    owner.BeforeSearch = [this] {
        // The text still being typed is committed first, so that the browse-mode check comes after
        // it has reached the field.
        Form->CommitActiveControl();
        Form->RequestSave()->CheckBrowseMode();
    };
    owner.Replace = [this](TField* Field, const QString&, bool& ConfirmEach, QWidget* Control, const QString&,
                           const QString& Replacement) {
        // Stays the answer unless ReplaceCallback writes another one. ConfirmEach goes in by
        // address, so a change made there gets back to the dialog.
        int result = rrNoMatch;
        Form->ReplaceCallback(
            Control, Field, Replacement, true,
            [this](const QString& Text) { return m_search->MatchFieldValue(Text); }, &ConfirmEach, &result);
        return result;
    };
    owner.ShowFoundRecord = [this](const QVariant& Key) { ShowFoundNote(Key); };
    m_search = new TSearchDialog(owner);
    return m_search;
}

QWidget* TRequestSearch::ControlOf(TField* Field) const
{
    if (!Field)
        return nullptr;
    // Searches the whole widget tree, pages not shown included. If two controls are bound to one
    // field, the first in findChildren order is returned.
    for (QWidget* w : Form->findChildren<QWidget*>())
        if (auto* link = dynamic_cast<TRuleControlLink*>(w); link && link->Field() == Field)
            return w;
    return nullptr;
}

QWidget* TRequestSearch::SearchControl() const
{
    QWidget* focus = QApplication::focusWidget();
    // Focus in another window, such as the search dialog, or on a plain button does not count; the
    // last active data control is used then.
    if (focus && Form->isAncestorOf(focus) && dynamic_cast<TRuleControlLink*>(focus))
        return focus;
    return Form->LastActiveControl;
}

void TRequestSearch::ShowControl(QWidget* Control)
{
    // Climbs from the control until an ancestor is a notebook page, for which indexOf gives 0 or
    // more. The page is turned before setFocus because a control on a hidden page cannot take the
    // focus at once. A control outside the notebook just gets the focus.
    for (QWidget* w = Control->parentWidget(); w; w = w->parentWidget())
        if (const int index = Form->Notebook->indexOf(w); index >= 0) {
            Form->Notebook->setCurrentIndex(index);
            break;
        }
    Control->setFocus();
}

void TRequestSearch::ShowFoundNote(const QVariant& Key)
{
    if (!m_notes)
        return;
    Form->Notebook->setCurrentWidget(Form->NotesPage);
    // A note is located by request number and note key together. The table is moved to it before
    // its tab is selected.
    m_notes->TabComments->FindKey({ShownRequest(), Key});
    m_notes->SelectNoteTab(Key.toInt());
}

int TRequestSearch::ShownRequest() const
{
    // Callers rely on 0 meaning "no saved request": it covers a closed table, an empty one and a
    // new request.
    if (!Form->TabLog->Active() || Form->TabLog->IsEmpty() || Form->IsNewRequest())
        return 0;
    return Form->TabLog->Fields(0)->AsInteger();
}

bool TRequestSearch::RunCommand(TCommandId Id)
{
    // True means the command belongs here, even if nothing was opened, as with ProjectTree when no
    // saved request is shown. False leaves the command to others.
    switch (Id) {
    case TCommandId::ProjectTree:
        RunGuarded([this] {
            if (const int id = ShownRequest())
                ShowProjectTree(QString::number(id), true);
        });
        return true;
    case TCommandId::Find:
        RunGuarded([this] {
            SearchDialog()->Execute(SearchControl(), true, Form->Button(TCommandId::Find),
                                    TSearchDialog::FindPage);
        });
        return true;
    case TCommandId::Replace:
        RunGuarded([this] { SearchDialog()->Execute(SearchControl(), true, nullptr, TSearchDialog::ReplacePage); });
        return true;
    case TCommandId::FindNext:
        RunGuarded(
            [this] { SearchDialog()->FindNext(SearchControl(), Form->Button(TCommandId::FindNext)); });
        return true;
    case TCommandId::FindPrior:
        RunGuarded(
            [this] { SearchDialog()->FindPrior(SearchControl(), Form->Button(TCommandId::FindPrior)); });
        return true;
    default:
        return false;
    }
}

std::optional<bool> TRequestSearch::CommandEnabled(TCommandId Id) const
{
    switch (Id) {
    case TCommandId::ProjectTree:
        // The tree is of a saved request.
        return ShownRequest() > 0;
    case TCommandId::Find:
    case TCommandId::Replace:
    case TCommandId::FindNext:
    case TCommandId::FindPrior:
        // Searching needs the requests open, whatever the user's rights.
        return Form->TabLog->Active();
    default:
        // No opinion, as distinct from false, which would disable the command.
        return std::nullopt;
    }
}

void TRequestSearch::RefreshDisplay()
{
    UpdateCommandStates(Form, {TCommandId::ProjectTree, TCommandId::Find, TCommandId::Replace, TCommandId::FindNext,
                               TCommandId::FindPrior});
    const bool open = Form->TabLog->Active();
    for (TCommandId id : {TCommandId::Find, TCommandId::FindNext, TCommandId::FindPrior})
        if (TSpeedBtn* button = Form->Button(id))
            button->setEnabled(open);
}

void TRequestSearch::EnableRecordCommands(bool On)
{
    // The argument is not used: the states are worked out again from the table itself.
    RefreshDisplay();
}
