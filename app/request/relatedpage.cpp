/*
 * Shows the relations of the request the log table stands on, and carries a relation for a new
 * request until that request has a stored row. LoadRelations is the central step: it reads the
 * list, fills the grid, sets the button states and reports the caption, and storing, adding and
 * deleting all end with it. NewRelated and Duplicate1Click start a new record and leave PendingID
 * and PendingKind behind; StorePendingRelation turns them into a relation after the first save.
 * Both must read the source request before the log moves to the new record, since RequestID
 * follows the log's cursor.
 */
#include "app/request/relatedpage.h"

#include "controls/data/zorvcontrols.h"
#include "data/filter/filtertable.h"
#include "data/messagebox.h"
#include "data/schema/schemanames.h"
#include "data/trace.h"
#include "data/shell/appglobals.h"
#include "data/shell/permission.h"
#include "data/shell/shellservices.h"
#include "platform/core/exception.h"
#include "platform/db/field.h"
#include "platform/db/table.h"
#include "platform/ui/application.h"
#include "services/relations.h"
#include "services/rules.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include <memory>

namespace {

constexpr int RelatedHelpContext = 0;

// The object name is set apart from the caption, so the button can be found by name whatever its
// text says. Parent owns the button.
QPushButton* ToolButton(const QString& Caption, const QString& Name, QWidget* Parent)
{
    auto* button = new QPushButton(Caption, Parent);
    button->setObjectName(Name);
    button->setFixedSize(65, 22);
    return button;
}

// Without a ProgramPermission object the answer is no, so Add and Delete stay disabled until the
// rights are known.
bool HasEditRight()
{
    return ProgramPermission && (ProgramPermission->Rights() & RightEditRecords);
}

// Number chooses between a stored 0 and an empty field. A table without the field is left alone,
// so callers may name fields that a given request table does not have.
void ClearField(TDataSet* DataSet, const QString& Name, bool Number)
{
    if (TField* field = DataSet->FindField(Name)) {
        if (Number)
            field->SetAsInteger(0);
        else
            field->Clear();
    }
}

} // namespace

TRelatedPage::TRelatedPage(TFilterTable* Log, TZorvRelated* Related, TRules* Rules, QWidget* Parent)
    : QWidget(Parent), m_log(Log), m_related(Related), m_rules(Rules)
{
    setObjectName(QStringLiteral("RelatedPanel"));
    RelGrid = new TZorvStringGrid(this);
    RelGrid->setObjectName(QStringLiteral("RelGrid"));
    RelGrid->SetColCount(3);
    RelGrid->SetRowCount(2);
    RelGrid->SetFixedRows(1);
    RelGrid->SetFixedCols(0);
    RelGrid->SetCol(0);
    // Row selection is added to the options already set, because Goto and Delete work on the
    // current row as a whole.
    RelGrid->SetOptions(RelGrid->Options() | goRowSelect);
    const QFontMetrics metrics(font());
    RelGrid->SetDefaultRowHeight(metrics.height() + 6);
    // The outer columns are sized from sample texts in the page's font. The 300 for the title
    // column is only a start: eventFilter recomputes it when the cell area is resized.
    RelGrid->SetColWidths(0, metrics.horizontalAdvance(QStringLiteral("0099999")) + 8);
    RelGrid->SetColWidths(2, metrics.horizontalAdvance(QStringLiteral("Relationship")) + 12);
    RelGrid->SetColWidths(1, 300);
    RelGrid->SetCells(0, 0, QStringLiteral("ID"));
    // Log may be null here; the heading then falls back to a fixed word instead of the field's own
    // label.
    TField* title = Log ? Log->FindField(fn_Title) : nullptr;
    RelGrid->SetCells(1, 0, title ? title->DisplayLabel() : QStringLiteral("Title"));
    RelGrid->SetCells(2, 0, QStringLiteral("Relationship"));
    RelGrid->installEventFilter(this);
    // In a Qt scroll area mouse events go to the viewport child, not to the area itself. The
    // filter therefore sits on both, and the viewport's own resize is what widens the title
    // column.
    if (QWidget* viewport = RelGrid->findChild<QWidget*>(QStringLiteral("qt_scrollarea_viewport")))
        viewport->installEventFilter(this);

    GotoRelButton = ToolButton(QStringLiteral("Goto"), QStringLiteral("GotoRelButton"), this);
    AddRelButton = ToolButton(QStringLiteral("Add"), QStringLiteral("AddRelButton"), this);
    DelRelButton = ToolButton(QStringLiteral("Delete"), QStringLiteral("DelRelButton"), this);
    HelpRelBtn = ToolButton(QStringLiteral("Help"), QStringLiteral("HelpRelBtn"), this);
    auto* tools = new QVBoxLayout;
    tools->setSpacing(3);
    tools->addWidget(GotoRelButton);
    tools->addWidget(AddRelButton);
    tools->addWidget(DelRelButton);
    tools->addSpacing(8);
    tools->addWidget(HelpRelBtn);
    tools->addStretch(1);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(RelGrid, 1);
    layout->addLayout(tools);

    // The slots run through RunGuarded, and the lambdas use this page as context object, so the
    // connections end with the page.
    connect(GotoRelButton, &QPushButton::clicked, this, [this] { RunGuarded([this] { GotoRelated(); }); });
    connect(AddRelButton, &QPushButton::clicked, this, [this] { RunGuarded([this] { AddRelButtonClick(); }); });
    connect(DelRelButton, &QPushButton::clicked, this, [this] { RunGuarded([this] { DeleteRelationClick(); }); });
    connect(HelpRelBtn, &QPushButton::clicked, this, [] { ShowHelpContext(RelatedHelpContext); });
    // Add stays off until LoadRelations has checked the callback, the right, the table state and
    // the request ID.
    AddRelButton->setEnabled(false);
    TabRelProbs = new TTable(this);
    TabRelProbs->setObjectName(QStringLiteral("TabRelProbs"));
}

// The key is taken to be the first field of the log. 0 stands for no request, which LoadRelations
// uses to keep Add disabled.
int TRelatedPage::RequestID() const
{
    if (!m_log || !m_log->Active() || m_log->FieldCount() == 0)
        return 0;
    return m_log->Fields(0)->AsInteger();
}

// Only a browsing table is switched to edit. One that is already editing or inserting keeps its
// state, so changes in progress are not disturbed.
void TRelatedPage::EditRequest()
{
    if (m_log && m_log->State() == dsBrowse)
        m_log->Edit();
}

// The three values belong together. HasPendingRelation looks at PendingID alone, so clearing that
// is what ends the pending state; the kind and the title must not linger for the next one.
void TRelatedPage::ClearPendingRelation()
{
    PendingID.clear();
    PendingKind = -1;
    m_pendingTitle.clear();
}

QString TRelatedPage::PendingCaption() const
{
    if (!HasPendingRelation())
        return QString();
    // The kind says what the other request is, while the caption says what the new one is, so the
    // words are the reverse. With pending ID 42 and kind RelationParent the text starts "Child of
    // 42 - ".
    const QString role = PendingKind == RelationParent ? QStringLiteral("Child of ")
                         : PendingKind == RelationChild ? QStringLiteral("Parent of ")
                                                        : QStringLiteral("Peer of ");
    return role + PendingID + QStringLiteral(" - ") + m_pendingTitle;
}

// Must run once the log stands on the saved new request, because RequestID supplies the near side
// of the relation. Without a pending relation it returns at once and does not reload.
void TRelatedPage::StorePendingRelation()
{
    if (!HasPendingRelation() || !m_related)
        return;
    if (ShowProjectTree)
        ShowProjectTree(QString());
    try {
        m_related->Relate(QString::number(RequestID()), PendingID, PendingKind);
    } catch (const Exception& e) {
        // A failed Relate is reported and not passed on. The pending relation is cleared below in
        // either case, so a later save does not try it again.
        MessageBoxDlg(QStringLiteral("Cannot Relate"), e.Message(), mtError, TMsgDlgButtons(mbOK));
    }
    ClearPendingRelation();
    LoadRelations();
}

void TRelatedPage::LoadRelations()
{
    // A record being inserted has no stored relations yet, so the list is not read and Count stays
    // 0. The other buttons then go off with it.
    const bool inserting = m_log && m_log->State() == dsInsert;
    Count = 0;
    if (!inserting && m_related && m_log && m_log->Active()) {
        m_related->LoadRelations(RequestID());
        Count = m_related->Count();
    }
    GotoRelButton->setEnabled(Count > 0);
    DelRelButton->setEnabled(Count > 0 && HasEditRight());
    AddRelButton->setEnabled(AddRelationship && !inserting && HasEditRight() && RequestID() != 0);
    // The heading takes one row and at least one row follows it. No relations give 2 rows with the
    // second blank; 3 relations give 4 rows.
    RelGrid->SetRowCount(1 + std::max(1, Count));
    // Row 1 is blanked before filling because it remains when the list is empty. An old ID left
    // there would still be picked up by GotoRelated and DeleteRelationClick, which both read the
    // grid's cells.
    for (int c = 0; c < 3; ++c)
        RelGrid->SetCells(c, 1, QString());
    // Record i goes to grid row i + 1, below the heading.
    for (int i = 0; i < Count; ++i) {
        const TZorvRelatedRecord* record = m_related->GetRelation(i);
        RelGrid->SetCells(0, i + 1, QString::number(record->OtherID));
        RelGrid->SetCells(1, i + 1, record->Title);
        RelGrid->SetCells(2, i + 1, RelationKindToText(record->Relation));
    }
    // The list may have become shorter than the selected row, for example row 4 after a load of 2
    // relations. The selection then returns to row 1; a row still in range is kept.
    if (RelGrid->Row() < 1 || RelGrid->Row() > std::max(1, Count))
        RelGrid->SetRow(1);
    RelGrid->SetLeftCol(0);
    Caption = QStringLiteral(" Related - ") + QString::number(Count) + QLatin1Char(' ');
    if (SetCaption)
        SetCaption(Caption);
}

// Moves the window's own log table to the other request by its key. A blank ID cell, as in an
// empty list, returns false with no message.
bool TRelatedPage::GotoRelated()
{
    const QString id = RelGrid->Cells(0, RelGrid->Row()).trimmed();
    if (id.isEmpty())
        return false;
    bool found = false;
    if (m_log) {
        try {
            found = m_log->FindKey({id});
        } catch (const Exception& e) {
            // An exception from the search is traced and then treated like a missing request, so
            // the user sees the same "Not Found" message.
            TraceIgnored(QStringLiteral("Goto Related"), e);
            found = false;
        }
    }
    if (!found)
        MessageBoxDlg(QStringLiteral("Not Found"), id + QStringLiteral(" not found"), mtError, TMsgDlgButtons(mbOK));
    return found;
}

void TRelatedPage::AddRelButtonClick()
{
    if (!AddRelationship || !m_log || !m_log->Active())
        return;
    EditRequest();
    // The second cursor is set up on the first use and kept open afterwards. It copies the
    // session, database, table and type from the log, and is indexed on the log's first field so
    // that FindKey can search by request ID.
    if (!TabRelProbs->Active()) {
        TabRelProbs->SetSessionName(m_log->SessionName());
        TabRelProbs->SetDatabaseName(m_log->DatabaseName());
        TabRelProbs->SetTableName(m_log->TableName());
        TabRelProbs->SetTableType(m_log->TableType());
        TabRelProbs->SetIndexFieldNames(m_log->Fields(0)->FieldName());
        if (!OpenTableWithRepair(TabRelProbs))
            return;
    }
    const int id = RequestID();
    // The search moves only TabRelProbs, so the log keeps its place and its edit. The callback
    // must find the cursor on this request, hence the return when it is not found.
    if (!TabRelProbs->FindKey({id})) {
        MessageBoxDlg(QStringLiteral("Cannot Relate the Work Request"),
                      QStringLiteral("The work request is not found: ") + QString::number(id), mtError,
                      TMsgDlgButtons(mbOK));
        return;
    }
    AddRelationship(TabRelProbs);
    LoadRelations();
}

// The relation is identified by what the grid shows: the ID from column 0 and the kind turned back
// from the text in column 2. LoadRelations must therefore write texts that TextToRelationKind can
// read.
void TRelatedPage::DeleteRelationClick()
{
    const int row = RelGrid->Row();
    const QString other = RelGrid->Cells(0, row).trimmed();
    const int kind = TextToRelationKind(RelGrid->Cells(2, row));
    if (other.isEmpty() || !m_related)
        return;
    EditRequest();
    if (ShowProjectTree)
        ShowProjectTree(QString());
    if (MessageBoxDlg(QStringLiteral("Confirm Delete Relationship"), GetDeleteRelationPrompt(kind), mtConfirmation,
                      mbYesNo) == mrYes)
        m_related->DeleteRelation(QString::number(RequestID()), other, kind);
    // Reloads after a refusal too, so the grid shows the stored list either way.
    LoadRelations();
}

void TRelatedPage::NewRelated(int Tag)
{
    // ID and title are read before NewRecord, which moves the log off this request.
    const QString id = QString::number(RequestID());
    TField* title = m_log ? m_log->FindField(fn_Title) : nullptr;
    const QString text = title ? title->AsString() : QString();
    if (NewRecord)
        NewRecord();
    // Set after NewRecord, so nothing done during that call can overwrite the new pending
    // relation. The ID is cut to 20 characters.
    PendingID = id.left(20);
    PendingKind = Tag;
    m_pendingTitle = text;
}

void TRelatedPage::CopyRequestFields(TDataSet* Source, TDataSet* Target, TRules* Rules)
{
    static const QStringList notCopied{fn_OPEN_DATE, fn_CLOSE_DATE, fn_STATUS};
    // Starts at 1 to leave the key in field 0 of the new record as it is.
    for (int i = 1; i < Target->FieldCount(); ++i) {
        TField* field = Target->Fields(i);
        if (field->Calculated() || field->FieldKind() != fkData)
            continue;
        const QString name = field->FieldName();
        // Names are compared without regard to case. Rules may be null, and then no field counts
        // as protected.
        if (notCopied.contains(name, Qt::CaseInsensitive) || (Rules && Rules->IsProtected(name)))
            continue;
        // Fields are matched by name, not by position, so a field the source lacks keeps the new
        // record's value.
        if (TField* from = Source->FindField(name); from && !field->ReadOnly())
            field->SetValue(from->Value());
    }
    // These run after the copy because the loop may just have filled the same fields from the
    // source. The marks become 0 and the names and comments empty.
    ClearField(Target, fn_Discuss, true);
    ClearField(Target, fn_DISCUSS_BY, false);
    ClearField(Target, fn_Approved, true);
    ClearField(Target, fn_Approve_By, false);
    ClearField(Target, fn_Discuss_Cmt, false);
    ClearField(Target, fn_Flag_Cmt, false);
    if (TField* author = Target->FindField(fn_AUTHOR))
        author->SetAsString(loginInformation.LoginID);
    ClearField(Target, fnDescription_Author_, false);
    ClearField(Target, fnDescription_Date_, false);
}

// Tag -1 makes a plain copy; 0 and above also leaves a pending relation to the source. Duplicating
// 42 with Tag 1 leaves ("42", 1), so 42 becomes the parent when the copy is saved.
void TRelatedPage::Duplicate1Click(int Tag)
{
    if (!m_log)
        return;
    // Declining to save ends the whole duplication, with the edit still open.
    if (m_log->State() == dsEdit) {
        if (MessageBoxDlg(QStringLiteral("Save Work Request"),
                          QStringLiteral("Do you want to save the changes made to \r") + window()->windowTitle()
                              + QLatin1Char('?'),
                          mtConfirmation, mbOKCancel) != mrOk)
            return;
    }
    // The copy needs two positions in the same table: this cursor stays on the source while the
    // log moves to the new record. It is freed on every way out.
    auto source = std::make_unique<TTable>();
    source->SetSessionName(m_log->SessionName());
    source->SetDatabaseName(m_log->DatabaseName());
    source->SetTableName(m_log->TableName());
    source->SetTableType(m_log->TableType());
    source->SetIndexFieldNames(m_log->Fields(0)->FieldName());
    // Taken while the log still stands on the source request.
    const QString sourceID = QString::number(RequestID());
    const QString sourceTitle = m_log->FindField(fn_Title) ? m_log->FieldByName(fn_Title)->AsString() : QString();
    // The edit being saved first is posted by the insert below; the copy reads the saved row.
    if (m_log->State() == dsEdit)
        m_log->Post();
    source->Open();
    if (!source->FindKey({RequestID()}))
        return;
    if (NewRecord)
        NewRecord();
    else
        m_log->Append();
    // Runs once the log is in its new record, since the log is the target.
    CopyRequestFields(source.get(), m_log, m_rules);
    if (Tag >= 0) {
        PendingID = sourceID.left(20);
        PendingKind = Tag;
    } else {
        ClearPendingRelation();
    }
    m_pendingTitle = sourceTitle;
}

bool TRelatedPage::eventFilter(QObject* Watched, QEvent* Event)
{
    if (Watched == RelGrid->viewport() && Event->type() == QEvent::Resize) {
        // The title column takes the width the ID and the relationship leave. The cell
        // area's own resize tells it: when the grid hears of its new size, its cell area
        // still has the old one.
        const int rest = RelGrid->viewport()->width() - RelGrid->ColWidths(0) - RelGrid->ColWidths(2) - 3;
        // With a cell area of 500 and outer columns of 60 and 90, the title gets 500 - 60 - 90 - 3
        // = 347. At 200 only 47 would be left, so the lower limit of 60 applies.
        RelGrid->SetColWidths(1, std::max(60, rest));
    }
    // The Goto button's state stands for a list that has rows. The double click is consumed here,
    // so the grid does not handle it as well.
    if (Event->type() == QEvent::MouseButtonDblClick && GotoRelButton->isEnabled()) {
        RunGuarded([this] { GotoRelated(); });
        return true;
    }
    return QWidget::eventFilter(Watched, Event);
}
