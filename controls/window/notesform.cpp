/*
 * Shows the help text that the rules table holds for one field of a table, in a single reusable
 * window. ShowUsageNotes finds or creates the window, works out the table name and calls
 * ShowNotesOf, which looks up the rule and connects NoteLink to it; the link then fills the text
 * box. Closing the window clears the global pointer at once and deletes the window later, and its
 * destructor saves layout and font.
 */
#include "controls/window/notesform.h"

#include "controls/window/datawindow.h"
#include "controls/window/formlayout.h"
#include "data/schema/schemanames.h"
#include "data/shared/lookupcache.h"
#include "data/shell/appglobals.h"
#include "data/shell/shellservices.h"
#include "platform/db/field.h"
#include "platform/db/table.h"
#include "platform/ui/alignlayout.h"
#include "platform/ui/dialogseam.h"

#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QFontDialog>
#include <QMenu>
#include <QPlainTextEdit>


namespace {
TNotesForm* g_notesForm = nullptr;
const QString NotesSection = QStringLiteral("NotesView");
} // namespace

TNotesForm* NotesForm()
{
    return g_notesForm;
}

TNotesForm::TNotesForm(QWidget* owner) : TZorvForm(owner)
{
    setObjectName(QStringLiteral("NotesForm"));
    setWindowTitle(QStringLiteral("Notes"));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMaximizeButtonHint
                   | Qt::WindowCloseButtonHint);
    resize(320, 200);
    NoteText = new QPlainTextEdit(this);
    NoteText->setObjectName(QStringLiteral("NoteText"));
    NoteText->setReadOnly(true);
    NoteText->setFrameStyle(QFrame::NoFrame);
    NoteText->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    NoteText->setTabChangesFocus(false);
    // Without a menu of its own the text box passes the right-click on to the window, where
    // contextMenuEvent opens PopupMenu1.
    NoteText->setContextMenuPolicy(Qt::NoContextMenu);
    SetAlign(NoteText, alClient);
    RuleTab = new TTable(this);
    RuleTab->setObjectName(QStringLiteral("RuleTab"));
    RuleTab->SetReadOnly(true);
    DataRule = new TDataSource(this);
    DataRule->SetDataSet(RuleTab);
    NoteLink.SetControl(NoteText);
    // Runs on the link's data changes; a link without a field empties the text.
    NoteLink.OnDataChange = [this] {
        NoteText->setPlainText(NoteLink.Field() ? NoteLink.Field()->AsString() : QString());
    };
    PopupMenu1 = new QMenu(this);
    Font1 = PopupMenu1->addAction(QStringLiteral("Font"), this, &TNotesForm::Font1Click);
    Font1->setObjectName(QStringLiteral("Font1"));
    BoldFont1 = PopupMenu1->addAction(QStringLiteral("Bold Font"), this, &TNotesForm::BoldFont1Click);
    BoldFont1->setObjectName(QStringLiteral("BoldFont1"));
    StayonTop1 = PopupMenu1->addAction(QStringLiteral("Stay on Top"), this, &TNotesForm::StayonTop1Click);
    StayonTop1->setObjectName(QStringLiteral("StayonTop1"));
    StayonTop1->setCheckable(true);
    Close1 = PopupMenu1->addAction(QStringLiteral("Close"), this, &QWidget::close);
    Close1->setObjectName(QStringLiteral("Close1"));

    // FormCreate.
    InitDataWindow(this, NoteText);
    // The order matters: this call sets LayoutIni, which the font restore needs, and the bold item
    // can only be matched once the font is in place.
    RestoreFormLayout(this, LayoutIni, NotesSection, true);
    RestoreControlFont(LayoutIni, NotesSection, NoteText);
    SyncBoldMenuItems(NoteText, {BoldFont1});
    RuleTab->SetDatabaseName(DataDatabaseName);
    RuleTab->SetTableName(tnRules);
    NoteLink.SetFieldName(rkHelp);
    g_notesForm = this;
}

// The child widgets still exist here, since Qt deletes them after this body, so font and bounds
// can still be read. NoteLink is a member and would go before its source, so it is detached first.
TNotesForm::~TNotesForm()
{
    // FormDestroy.
    SaveControlFont(LayoutIni, NotesSection, NoteText);
    SaveFormLayout(this, LayoutIni, NotesSection, true);
    NoteLink.SetDataSource(nullptr);
    if (g_notesForm == this)
        g_notesForm = nullptr;
}

// False means only that the rules table could not be opened. A field without a rule gives true and
// an empty text.
bool TNotesForm::ShowNotesOf(const QString& tableName, const QString& fieldName)
{
    TableName = tableName;
    FieldName = fieldName;
    if (!OpenTableWithRepair(RuleTab))
        return false;
    RuleTab->SetIndexFieldNames(rkTableName + QLatin1Char(';') + rkFieldName);
    // Both parts are put in capitals, and their order has to match the index fields set just
    // before.
    if (RuleTab->FindKey({tableName.toUpper(), fieldName.toUpper()})) {
        NoteLink.SetDataSource(DataRule);
        NoteLink.Reset();
    } else {
        NoteLink.SetDataSource(nullptr);
        NoteText->clear();
    }
    return true;
}

void TNotesForm::Font1Click()
{
    bool ok = false;
    const QFont font = QFontDialog::getFont(&ok, NoteText->font(), this);
    if (!ok)
        return;
    NoteText->setFont(font);
    SyncBoldMenuItems(NoteText, {BoldFont1});
}

void TNotesForm::BoldFont1Click()
{
    ToggleBoldFont(this, {BoldFont1});
}

void TNotesForm::StayonTop1Click()
{
    // The item is checkable, so Qt has already flipped its check when this runs: isChecked() is
    // the wanted state.
    SetStayOnTop(this, StayonTop1->isChecked());
}

void TNotesForm::closeEvent(QCloseEvent* event)
{
    // The window frees itself when closed; the global goes at once.
    if (g_notesForm == this)
        g_notesForm = nullptr;
    deleteLater();
    TZorvForm::closeEvent(event);
}

void TNotesForm::contextMenuEvent(QContextMenuEvent* event)
{
    PopupMenu1->popup(event->globalPos());
}

// Without a data set or field the window is shown with whatever it holds. A data set that is no
// TTable is looked up under an empty table name.
void ShowUsageNotes(TDataSet* dataSet, TField* field)
{
    TNotesForm* form = g_notesForm ? g_notesForm : new TNotesForm();
    if (dataSet && field) {
        auto* table = dynamic_cast<TTable*>(dataSet);
        QString tableName = table ? table->TableName() : QString();
        if (table && IsLookupsTable(table)) {
            // A lookups table is searched under its lookup name, not its table name; without one
            // there is nothing to look up and the call ends.
            tableName = LookupNameOfDataSet(dataSet);
            if (tableName.isEmpty())
                return;
        }
        if (!form->ShowNotesOf(tableName, field->FieldName()))
            return;
        form->setWindowTitle(field->DisplayLabel() + QStringLiteral(" Usage Notes"));
    }
    // A window already showing just gets the new text and title and keeps its place.
    if (form->isHidden())
        ShowFormOnScreen(form);
}
