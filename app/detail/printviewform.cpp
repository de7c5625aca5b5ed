/*
 * Turns one record or a whole table into a document through a print template, and shows, prints,
 * mails, saves, opens or copies it. ShowRecordDetail is the entry: it sets up a read-only table in
 * a new form and picks the route by Mode. On each route TimerShowInfo opens the table, finds the
 * record, chooses the template and calls UpdateEdit, which builds PrintDetail1->DocLines and,
 * except when saving, loads them into the HTML or the text viewer. The show mode reaches it
 * through a timer once the window is up; the others call it directly and delete the form
 * afterwards. Built tells the output steps whether there is a finished document.
 */
#include "app/detail/printviewform.h"

#include "app/detail/htmlview.h"

#include "controls/buttons/buttonpanel.h"
#include "controls/buttons/speedbtn.h"
#include "controls/shell/commandbuttons.h"
#include "controls/data/zorvrichedit.h"
#include "controls/dialogs/zorvprintoptions.h"
#include "controls/dialogs/zorvsavedlg.h"
#include "controls/mail/mailcompose.h"
#include "controls/shell/peopletable.h"
#include "services/windowservices.h"
#include "controls/window/datawindow.h"
#include "controls/window/formlayout.h"
#include "controls/window/zorvstatus.h"
#include "data/filter/filterlist.h"
#include "data/filter/filterquery.h"
#include "data/filter/filtertable.h"
#include "data/messagebox.h"
#include "data/schema/schemanames.h"
#include "data/schema/zorvtables.h"
#include "data/shared/lookupcache.h"
#include "data/shell/appglobals.h"
#include "data/shell/logins.h"
#include "data/shell/shelldocs.h"
#include "data/shell/shellservices.h"
#include "data/trace.h"
#include "mail/mailinfo.h"
#include "mail/mailsend.h"
#include "mail/documentmail.h"
#include "platform/core/exception.h"
#include "platform/db/field.h"
#include "platform/db/query.h"
#include "platform/ui/screencursor.h"
#include "services/knowbase.h"
#include "services/myapputils.h"
#include "services/printdetail.h"
#include "services/requestprinttables.h"
#include "services/tabdetail.h"
#include "services/webtext.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPrinter>
#include <QStyle>
#include <QTextDocument>
#include <QTimer>
#include <QVBoxLayout>

namespace {

const QString kDetail = QStringLiteral("Detail");

// Looks for the dot in the file name alone, so a dot in a folder does not count: "x.y/page.htm"
// gives "htm" and "x.y/page" gives an empty text.
QString Extension(const QString& FileName)
{
    const QString name = QFileInfo(FileName).fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : name.mid(dot + 1);
}

bool SameName(const QString& A, const QString& B)
{
    return A.compare(B, Qt::CaseInsensitive) == 0;
}

// A null data set fails the cast as well, so it gives an empty name just like one that is not a
// table.
QString TableNameOf(TDataSet* DataSet)
{
    if (auto* table = dynamic_cast<TTable*>(DataSet))
        return table->TableName();
    return QString();
}

// The cursor is back when the scope ends, whatever happened.
struct HourGlass
{
    // Qt keeps override cursors on a stack, so the one set in ShowRecordDetail and the one set in
    // UpdateEdit can nest, each scope removing its own.
    HourGlass() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~HourGlass() { QApplication::restoreOverrideCursor(); }
};

} // namespace

// Only the first three letters count, so "htm" and "html" both pass, in either case.
bool IsHtmlFileName(const QString& FileName)
{
    return Extension(FileName).left(3).compare(QLatin1String("htm"), Qt::CaseInsensitive) == 0;
}

// Whatever is neither text nor HTML, including a name without an extension, gets the RTF template.
QString TemplateForExtension(const QString& FileName)
{
    const QString ext = Extension(FileName);
    if (SameName(ext, QStringLiteral("txt")))
        return TemplateInfo.TextTemplate;
    if (IsHtmlFileName(FileName))
        return TemplateInfo.HTMLTemplate;
    return TemplateInfo.RTFTemplate;
}

// Here the fallback is HTML, not RTF as in TemplateForExtension: "Letter.rtf" gives "Default.rtf",
// while an empty name gives "Default.htm".
QString DefaultTemplateOfKind(const QString& Template)
{
    const QString ext = Extension(Template);
    if (SameName(ext, QStringLiteral("txt")))
        return QStringLiteral("Default.txt");
    if (SameName(ext, QStringLiteral("rtf")))
        return QStringLiteral("Default.rtf");
    return QStringLiteral("Default.htm");
}

// ---------------------------------------------------------------- window

TPrintViewForm::TPrintViewForm(QWidget* Parent) : TZorvForm(Parent)
{
    setObjectName(QStringLiteral("PrintViewForm"));
    // Qt does not delete the form on closing. A form that was shown is deleted by closeEvent,
    // later and from the event loop; one that only prints, mails or saves is deleted by
    // ShowRecordDetail.
    setAttribute(Qt::WA_DeleteOnClose, false);
    setWindowTitle(kDetail);
    BuildWindow();
}

TPrintViewForm::~TPrintViewForm()
{
    // The layout is saved only if the window was really shown, so a run that just prints or mails
    // does not overwrite the user's stored layout with a size nobody saw. The table is closed
    // here, before the base destructor runs.
    if (LayoutIni && !LayoutSection.isEmpty() && m_shownOnce)
        SaveFormLayout(this, LayoutIni, LayoutSection, true);
    if (Table1)
        Table1->Close();
}

// Creates everything the form needs, in order of dependence: the menu before the button bar that
// uses its "Large Buttons" item, and the table before the print engine is pointed at it. No data
// is read here.
void TPrintViewForm::BuildWindow()
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    QAction* selectAll = NewCommandAction(this, TCommandId::SelectAll, PopupMenu1, QStringLiteral("Select All"));
    QAction* copy = NewCommandAction(this, TCommandId::Copy, PopupMenu1, QStringLiteral("Copy"));
    QAction* refresh = NewCommandAction(this, TCommandId::Refresh, PopupMenu1, QStringLiteral("Refresh"), TItemHint::None);
    QAction* large = PopupMenu1->addAction(QStringLiteral("Large Buttons"));
    large->setObjectName(QStringLiteral("LargeButtons1"));
    large->setCheckable(true);
    large->setChecked(true);
    // An action that sits only in a popup menu does not answer to its shortcut. Adding it to the
    // form makes the shortcut work in the whole window.
    for (QAction* a : {selectAll, copy, refresh}) {
        a->setShortcutContext(Qt::WindowShortcut);
        addAction(a);
    }

    ToolPanelWidget = new TButtonPanel(this);
    ToolPanelWidget->setObjectName(QStringLiteral("ToolPanel"));
    ToolPanelWidget->SetBigButtonMenuItem(large);
    // Refresh is a view of its item; the other buttons have no items and run their own
    // clicks.
    using C = TCommandId;
    using V = TButtonView;
    TButtonRowLayout row;
    row.Size = QSize(23, 22);
    row.Hints = TButtonHints::Split;
    const QList<TSpeedBtn*> buttons =
        AddCommandButtons(this, ToolPanelWidget,
                          {
                              {C::Print, "PrintBtn", "Print", false, V::Own, "Print|Prints the document"},
                              {C::EditRecord, "EditBtn", "Edit", false, V::Own, "Edit|Opens the form to edit the record"},
                              {C::SaveRecord, "SaveBtn", "Save", false, V::Own, "Save|Saves the document to a file"},
                              {C::Mail, "MailButton", "Mail", false, V::Own, "Mail|Mails the document"},
                              {C::Refresh, "refreshButton", "Refresh"},
                          },
                          row);
    // These indexes follow the order of the command list above, so a command inserted there shifts
    // the ones after it.
    PrintBtn = buttons[0];
    EditBtn = buttons[1];
    SaveBtn = buttons[2];
    MailButton = buttons[3];
    refreshButton = buttons[4];
    TemplatePanel = new QWidget(ToolPanelWidget);
    TemplatePanel->setObjectName(QStringLiteral("TemplatePanel"));
    auto* templateLayout = new QHBoxLayout(TemplatePanel);
    templateLayout->setContentsMargins(0, 0, 0, 0);
    Label1 = new QLabel(QStringLiteral("&Use Template:"), TemplatePanel);
    TemplateList = new QComboBox(TemplatePanel);
    TemplateList->setObjectName(QStringLiteral("TemplateList"));
    TemplateList->setToolTip(QStringLiteral("Select Template"));
    TemplateList->setStatusTip(QStringLiteral("Selects the template document used to format the display"));
    TemplateList->setMinimumContentsLength(14);
    Label1->setBuddy(TemplateList);
    templateLayout->addWidget(Label1);
    templateLayout->addWidget(TemplateList);
    // Right of the buttons: the bar lays its controls out in the order of their left edges.
    TemplatePanel->move(5 * 23 + 12, 2);
    layout->addWidget(ToolPanelWidget);

    RichEdit1 = new TZorvRichEdit(this);
    RichEdit1->setObjectName(QStringLiteral("RichEdit1"));
    // Both viewers share the same place in the layout and start hidden; ShowDocument makes one of
    // them visible once the format is known.
    RichEdit1->hide();
    RichEdit1->setContextMenuPolicy(Qt::CustomContextMenu);
    HTMLViewer = new THtmlView(this);
    HTMLViewer->setObjectName(QStringLiteral("HTMLViewer"));
    HTMLViewer->hide();
    HTMLViewer->setContextMenuPolicy(Qt::CustomContextMenu);
    layout->addWidget(RichEdit1, 1);
    layout->addWidget(HTMLViewer, 1);

    StatusPanel = new TZorvStatus(this);
    StatusPanel->setObjectName(QStringLiteral("StatusPanel"));
    StatusPanel->setFixedHeight(22);
    layout->addWidget(StatusPanel);

    PrintDetail1 = new TPrintDetail(this);
    Table1 = new TFilterTable(this);
    Table1->setObjectName(QStringLiteral("Table1"));
    PrintLookupHTML1 = new TPrintLookupHTML(this);
    TabDetail = new TZorvTabDetail(this);
    PrintOptions = new TZorvPrintOptions(this);
    SaveDialog = new TZorvSavedlg(this);
    SaveDialog->Title = QStringLiteral("Save File");
    // showEvent starts this timer, so the window can appear before the table is opened and read.
    // It fires once per start.
    Timer = new QTimer(this);
    Timer->setSingleShot(true);
    Timer->setInterval(1);

    PrintDetail1->MainTable = Table1;
    PrintDetail1->PrintFilters = {QStringLiteral("Text Files (*.txt)|*.txt"), QStringLiteral("RTF Files (*.rtf)|*.rtf"),
                                  QStringLiteral("HTML Files (*.htm;*.html)|*.htm;*.html")};
    PrintDetail1->OnFindTable = [this](TPrintDetail*, const QString& Name) { return GetRelatedTable(Name); };
    PrintDetail1->OnCustomTabs = [this](TPrintDetail* Sender, TZorvFormDef* Layout, QString& Replace,
                                        const QStringList& Params, TZorvFormDetail* Block) {
        TabDetail->BuildTabSections(Sender, Layout, Replace, Params, Block);
    };
    // Progress takes 0 for the start, 1 for a step and 2 for the end.
    PrintDetail1->OnPercentStart = [this](TPrintDetail*) { Progress(0); };
    PrintDetail1->OnPercentChange = [this](TPrintDetail*) { Progress(1); };
    PrintDetail1->OnPercentStop = [this](TPrintDetail*) { Progress(2); };

    connect(Timer, &QTimer::timeout, this, [this] { TimerShowInfo(); });
    connect(PrintBtn, &TWin97Button::clicked, this, [this] { PrintBtnClick(); });
    connect(SaveBtn, &TWin97Button::clicked, this, [this] { SaveBtnClick(); });
    connect(MailButton, &TWin97Button::clicked, this, [this] { MailButtonClick(); });
    connect(EditBtn, &TWin97Button::clicked, this, [this] { EditBtnClick(); });
    // This signal comes only from a choice of the user. TimerShowInfo can therefore fill the list
    // and set its index without starting a second build.
    connect(TemplateList, &QComboBox::activated, this, [this] { TemplateListChange(); });
    auto popup = [this](QWidget* w, const QPoint& at) { PopupMenu1->popup(w->mapToGlobal(at)); };
    connect(RichEdit1, &QWidget::customContextMenuRequested, this, [this, popup](const QPoint& at) { popup(RichEdit1, at); });
    connect(HTMLViewer, &QWidget::customContextMenuRequested, this, [this, popup](const QPoint& at) { popup(HTMLViewer, at); });

    resize(450, 480);
    setMinimumWidth(400);
}

bool TPrintViewForm::RunCommand(TCommandId Id)
{
    switch (Id) {
    case TCommandId::SelectAll:
        // The viewer may so far have laid out only the first screen of a long list. The rest has
        // to be there before selecting or copying, or the result would stop at what is loaded.
        HTMLViewer->FinishPage();
        if (HTMLViewer->isVisible())
            HTMLViewer->selectAll();
        else
            RichEdit1->selectAll();
        return true;
    case TCommandId::Copy:
        HTMLViewer->FinishPage();
        if (HTMLViewer->isVisible())
            HTMLViewer->copy();
        else
            RichEdit1->copy();
        return true;
    case TCommandId::Refresh:
        UpdateEdit();
        return true;
    default:
        return false;
    }
}

// Names the same commands as RunCommand; the two switches have to be kept in step. An empty result
// means the window has no say about the command, which is not the same as disabling it.
std::optional<bool> TPrintViewForm::CommandEnabled(TCommandId Id) const
{
    switch (Id) {
    case TCommandId::SelectAll:
    case TCommandId::Copy:
    case TCommandId::Refresh:
        return true;
    default:
        return std::nullopt;
    }
}

// Reports only in the show mode, since the other modes have no window on screen. The total is
// raised to at least 1, so an empty table does not start a progress bar with a range of zero. At
// the end the total serves as the record count.
void TPrintViewForm::Progress(int Kind)
{
    if (Mode != pvShow || !StatusPanel)
        return;
    if (Kind == 0)
        StatusPanel->StartProgress(QStringLiteral("Reading..."), std::max(1, PrintDetail1->PercentTotal));
    else if (Kind == 1)
        StatusPanel->StepProgress(PrintDetail1->PercentCount);
    else {
        StatusPanel->EndProgress();
        StatusPanel->SetInfoText(QString::number(PrintDetail1->PercentTotal) + QStringLiteral(" Record(s)"));
    }
}

void TPrintViewForm::showEvent(QShowEvent* Event)
{
    TZorvForm::showEvent(Event);
    // A window can receive this event again, for example after being hidden. The setup below must
    // run once only: it takes controls out of the bar and starts the build.
    if (m_shownOnce)
        return;
    m_shownOnce = true;
    // The bar lays out what it holds: a command this window does not offer leaves it.
    TemplatePanel->adjustSize();
    // The Edit button goes when the caller gave no edit function, the template chooser when
    // pvChooser is off. The flag must have its final value by now, which is why ShowRecordDetail
    // applies the template rule before it shows the form.
    for (QWidget* w : {static_cast<QWidget*>(EditBtn), TemplatePanel})
        if ((w == EditBtn && !EditRecord) || (w == TemplatePanel && !(Flags & pvChooser))) {
            w->hide();
            w->setParent(this);
            w->hide();
        }
    // Measured only after the unwanted controls have left, so that they take no part in the button
    // sizes and the arrangement.
    ToolPanelWidget->MeasureBigButtons();
    ToolPanelWidget->SetBigButtons(ToolPanelWidget->BigButtonMenuItem()->isChecked());
    ToolPanelWidget->ArrangeButtons();
    if (LayoutIni && !LayoutSection.isEmpty())
        RestoreFormLayout(this, LayoutIni, LayoutSection, true);
    // Keeps the template chooser from being cut off: with its right edge at 420 the minimum width
    // becomes 430, with 380 it stays at 400.
    if (TemplatePanel->parentWidget() == ToolPanelWidget)
        setMinimumWidth(std::max(400, TemplatePanel->geometry().right() + 10));
    Timer->start();
}

// The deletion is deferred because close() is also called from inside the form's own code:
// TimerShowInfo is still running when it closes the window.
void TPrintViewForm::closeEvent(QCloseEvent* Event)
{
    TZorvForm::closeEvent(Event);
    if (Event->isAccepted())
        deleteLater();
}

// ---------------------------------------------------------------- data

void TPrintViewForm::ApplyTableTemplateRule()
{
    // The rules table, and any table but the log when opened with the chooser, gets the fixed
    // template "Table.htm" and loses the chooser. Another table opened without the chooser gets no
    // template at all. The log keeps its wanted template and its chooser. This needs IsLog,
    // IsRules, Flags and WantedTemplate to be set already, and a template that should survive it
    // has to be assigned afterwards.
    if (IsRules || (!IsLog && (Flags & pvChooser))) {
        FixedTemplate = ServerTemplateDir(StartupValues.ServerDir) + QStringLiteral("Table.htm");
        Flags &= ~pvChooser;
    } else if (!IsLog) {
        WantedTemplate.clear();
    }
}

// Only the log and the rules table have related tables; for others m_tables is null and so is the
// answer.
TDataSet* TPrintViewForm::GetRelatedTable(const QString& TableName)
{
    return m_tables ? m_tables->RelatedTable(TableName) : nullptr;
}

// Gives the extension without its dot, whichever way the print engine holds it: ".rtf" and "rtf"
// both give "rtf".
QString TPrintViewForm::TemplateExtension() const
{
    return PrintDetail1->TemplateExt.startsWith(QLatin1Char('.')) ? PrintDetail1->TemplateExt.mid(1)
                                                                  : PrintDetail1->TemplateExt;
}

QString TPrintViewForm::DocumentText() const
{
    return PrintDetail1->DocLines.join(QStringLiteral("\r\n"));
}

// Prepares the data and the template and then builds. Built is cleared first, so every early
// return below leaves the print, save and mail steps with nothing to do.
void TPrintViewForm::TimerShowInfo()
{
    Timer->stop();
    Built = false;
    if (!CurrentData->Active()) {
        if (!OpenTableWithRepair(CurrentData))
            return;
    }
    if (IsLog) {
        if (TField* priority = CurrentData->FindField(fn_PRIORITY))
            priority->SetAlignment(taCenter);
    }
    // The caller's visible columns can be applied only now, because this needs the fields of the
    // open table.
    if (!ColumnList.isEmpty() && CurrentData->FieldCount() > 0)
        ApplyColumnList(ColumnList, CurrentData, KeyFieldName);
    if (RecordID.isEmpty()) {
        const int count = Table1->RecNum();
        // An empty record ID means the whole table, which can be long: 200 records go through
        // unasked, 201 bring up the question.
        if (count > 200) {
            const int answer = MessageBoxDlg(QStringLiteral("Large Report"),
                                             QStringLiteral("You have selected ") + QString::number(count) +
                                                 QStringLiteral(" Records.") + QStringLiteral("\r\r") +
                                                 QStringLiteral("Do you wish to continue?"),
                                             mtInformation, mbYesNo);
            // EAbort ends the work without an error message. In the modes that call this method
            // directly, ShowRecordDetail catches it and deletes the form.
            if (answer != mrYes) {
                close();
                throw EAbort();
            }
        }
        TField* key = CurrentData->FindField(KeyFieldName);
        PrintDetail1->TableTitle.clear();
        // Replaces the title the caller passed: a key field labelled "Name" gives "All Name
        // Detail". Without such a field its plain name is used.
        Title = QStringLiteral("All ") + (key ? key->DisplayLabel() : KeyFieldName) + QStringLiteral(" ") + kDetail;
        StatusPanel->SetInfoText(QString::number(count) + QStringLiteral(" Record(s)"));
    } else {
        TField* key = CurrentData->FindField(KeyFieldName);
        bool found = false;
        if (key) {
            // Integer keys are looked up by number, so the ID "42" is turned into 42 first; text
            // that is not a number becomes 0.
            QVariant value = RecordID;
            if (key->DataType() == ftInteger || key->DataType() == ftSmallint || key->DataType() == ftAutoInc)
                value = RecordID.toInt();
            found = CurrentData->Locate(KeyFieldName, value, 0);
        }
        if (!found) {
            MessageBoxDlg(QStringLiteral("Not Found"), QStringLiteral("Cannot access record: ") + RecordID, mtError,
                          mbOK);
            return;
        }
    }
    // A fixed template wins over the chooser, and the chooser over a wanted template. If none of
    // them applies the file name stays empty, which UpdateEdit treats as HTML.
    if (!FixedTemplate.isEmpty()) {
        PrintDetail1->TemplateFile = FixedTemplate;
    } else if (Flags & pvChooser) {
        TemplateList->clear();
        TemplateList->addItems(PrintDetail1->TemplateFiles);
        if (PrintDetail1->TemplateFiles.isEmpty()) {
            QString dir = QDir::toNativeSeparators(PrintDetail1->TemplateDir());
            MessageBoxDlg(QStringLiteral("Not Found"),
                          QStringLiteral("Cannot find any print templates in the template directory:\r") + dir,
                          mtError, mbOK);
            return;
        }
        // If the wanted template is not in the list, the default of the same kind is tried, and
        // then the first entry: for a missing "Memo.rtf" that is "Default.rtf", then entry 0. The
        // search ignores case.
        int index = TemplateList->findText(WantedTemplate, Qt::MatchFixedString);
        if (index < 0)
            index = TemplateList->findText(DefaultTemplateOfKind(WantedTemplate), Qt::MatchFixedString);
        if (index < 0)
            index = 0;
        TemplateList->setCurrentIndex(index);
        PrintDetail1->TemplateFile = PrintDetail1->TemplateDir() + TemplateList->currentText();
    } else if (!WantedTemplate.isEmpty()) {
        PrintDetail1->TemplateFile = PrintDetail1->TemplateDir() + WantedTemplate;
    } else {
        PrintDetail1->TemplateFile.clear();
    }
    WriteTrace(QStringLiteral("TemplateFile:"), PrintDetail1->TemplateFile);
    UpdateEdit();
}

// Only the document is built again. The table is open and stands on its record, so the search and
// the question about large reports are not repeated.
void TPrintViewForm::TemplateListChange()
{
    PrintDetail1->TemplateFile = PrintDetail1->TemplateDir() + TemplateList->currentText();
    UpdateEdit();
}

// Builds the document from the current template and data; also the work behind Refresh. A call
// that arrives while a build is running returns at once, so the engine is never entered twice.
void TPrintViewForm::UpdateEdit()
{
    if (PrintDetail1->Building || !CurrentData || !CurrentData->Active())
        return;
    const bool showing = isVisible();
    // Only a visible window is locked during the build; in the other modes there is nobody to lock
    // out.
    if (showing) {
        refreshButton->SetDown(true);
        setEnabled(false);
    }
    HourGlass busy;
    // Unlocks the window in its destructor, so it becomes usable again even if the build throws.
    // It is declared after the cursor guard and therefore runs before the cursor is restored.
    struct Release
    {
        TPrintViewForm* form;
        bool showing;
        ~Release()
        {
            if (showing) {
                form->refreshButton->SetDown(false);
                form->setEnabled(true);
            }
        }
    } release{this, showing};

    if (IsLog && ChangePollTable)
        CopyFieldLayout(CurrentData, ChangePollTable, false);
    PrintDetail1->TableTitle = Table1->TitleLines.isEmpty() ? windowTitle() : Table1->TitleLines.join(QStringLiteral("\r\n"));
    const bool html = PrintDetail1->TemplateFile.isEmpty() || IsHtmlFileName(PrintDetail1->TemplateFile);
    PrintDetail1->Options = 0;
    PrintDetail1->MinColWidth = 0;
    // The table layout, borders and links are for an HTML list only. A single record, or a text or
    // RTF template, keeps the options at 0.
    if (html && RecordID.isEmpty()) {
        PrintDetail1->Options = tpoWriteTable | tpoCellBorder | tpoLinktoDetail | tpoLinkToList;
        if (!FixedTemplate.isEmpty())
            PrintDetail1->Options |= tpoNoDetail;
        // The narrowest column has room for three capital X in 10 point Arial: if one is 9 pixels
        // wide, the minimum is 27.
        PrintDetail1->MinColWidth = 3 * QFontMetrics(QFont(QStringLiteral("Arial"), 10)).horizontalAdvance(QLatin1Char('X'));
    }
    // Reset on each build, since the engine is reused. The lookup page must be built before the
    // document, because its lines are handed to the engine as extra input.
    PrintDetail1->LookupUseHTML = false;
    if (Flags & pvLookupPage) {
        PrintLookupHTML1->Title = Title;
        PrintLookupHTML1->MainTable = CurrentData;
        PrintLookupHTML1->Build();
        PrintDetail1->DocLinesExt = PrintLookupHTML1->HTMLLines;
        PrintDetail1->LookupUseHTML = true;
    }
    PrintDetail1->TitleText = Title;
    if (m_knowledge)
        TZorvKnowledge::SetKnowBaseFieldFlags(CurrentData);
    PrintDetail1->BuildDocument();
    Built = true;
    // Saving writes PrintDetail1->DocLines and needs no viewer. Printing and copying take their
    // content from the viewers, so for them the document is loaded even if the form is never
    // shown.
    if (Mode != pvSave)
        ShowDocument();
}

// Puts the built lines into the viewer that fits their format. For a knowledge-base record the
// article is first added to DocLines itself, so a save or mail started from the window afterwards
// carries it as well.
void TPrintViewForm::ShowDocument()
{
    StatusPanel->SetMessage(QStringLiteral("Loading..."));
    if (m_knowledge && !RecordID.isEmpty()) {
        // The article's own document follows the row's fields.
        TField* key = CurrentData->FindField(KeyFieldName);
        try {
            m_knowledge->SetCurrentDocument(key ? key->AsString() : RecordID);
            if (PrintDetail1->OutputFormat == pdHTML) {
                m_knowledge->GetDocumentLines(PrintDetail1->DocLines);
            } else {
                // A text or RTF document takes the article as its text reads, before the
                // closing brace of RTF.
                QStringList text;
                // The article is HTML, so it is reduced to plain lines and escaped for the target
                // format. In RTF each line also needs its own paragraph mark, because line breaks
                // in the file do not show.
                for (const QString& line : TZorvKnowledge::HtmlPlainText(m_knowledge->ArticleDocumentLines))
                    text << (PrintDetail1->OutputFormat == pdRTF ? QStringLiteral("\\par ") : QString())
                                + PrintDetail1->EscapeValue(line);
                QStringList& lines = PrintDetail1->DocLines;
                // Finds where the article goes. For RTF, end moves back until the line before it
                // is a lone "}", then one more step: with 5 lines and the brace at index 4, end
                // goes from 5 to 4 and the article pushes the brace down. Without such a line end
                // reaches 0 and is put back to the size, so the article is appended, as it is for
                // plain text.
                int end = lines.size();
                if (PrintDetail1->OutputFormat == pdRTF)
                    while (end > 0 && lines.at(end - 1).trimmed() != QLatin1String("}"))
                        --end;
                if (end > 0 && PrintDetail1->OutputFormat == pdRTF)
                    --end;
                else if (PrintDetail1->OutputFormat == pdRTF)
                    end = lines.size();
                for (int i = 0; i < text.size(); ++i)
                    lines.insert(end + i, text.at(i));
            }
        } catch (const Exception& e) {
            // A failure to load the article is only traced; the record's own fields are still
            // shown.
            TraceIgnored(QStringLiteral("Knowledge Base"), e);
        }
    }
    if (PrintDetail1->OutputFormat == pdHTML) {
        // The template directory is set as the viewer's root before the lines are loaded.
        HTMLViewer->ServerRoot = PrintDetail1->TemplateDir();
        RichEdit1->hide();
        HTMLViewer->show();
        // A long list shows its first screen before the whole page is laid out.
        HTMLViewer->LoadLinesStartFirst(PrintDetail1->DocLines);
    } else {
        HTMLViewer->hide();
        RichEdit1->show();
        RichEdit1->LoadText(DocumentText(), PrintDetail1->OutputFormat == pdRTF, PrintDetail1->TextFont);
    }
    StatusPanel->SetMessage(QString());
}

// ---------------------------------------------------------------- commands

void TPrintViewForm::PrintBtnClick()
{
    if (!Built)
        return;
    if (!ExecutePrintDialog(PrintOptions, QStringLiteral("Print - ") + windowTitle()))
        return;
    // Page numbers count only when the user chose a page range; otherwise 0 is passed for both
    // ends.
    const bool range = PrintOptions->PrintRange == prPageNums;
    // The viewer may still hold only the start of a long page, so it is completed before its
    // document goes to the printer.
    HTMLViewer->FinishPage();
    if (PrintDetail1->OutputFormat == pdHTML)
        PrintTextDocument(HTMLViewer->document(), ProgramPrinter(), 20.0, Title, range ? PrintOptions->PageStart : 0,
                          range ? PrintOptions->PageEnd : 0);
    else
        PrintTextDocument(RichEdit1->document(), ProgramPrinter(), 19.05, Title, range ? PrintOptions->PageStart : 0,
                          range ? PrintOptions->PageEnd : 0);
}

// Replaces an existing file and throws if it cannot be opened. The text is written as UTF-8, with
// the final line end that DocumentText leaves out.
void TPrintViewForm::WriteDocument(const QString& File) const
{
    QFile out(File);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw Exception(QStringLiteral("Cannot create file ") + File + QStringLiteral(". ") + out.errorString());
    out.write(DocumentText().toUtf8());
    out.write("\r\n");
}

void TPrintViewForm::SaveBtnClick()
{
    if (!Built)
        return;
    QString ext = TemplateExtension();
    // A document built without a template file has no extension; it is HTML, so it is offered as
    // "htm".
    if (ext.isEmpty())
        ext = QStringLiteral("htm");
    SaveDialog->DefaultExt = ext;
    SaveDialog->Filter = PrintDetail1->GetCurrentPrintFilter();
    SaveDialog->FileExtensions = {QLatin1Char('.') + ext};
    if (SaveDialog->Execute(this))
        WriteDocument(SaveDialog->FileName);
}

// The viewer is chosen by format and not by visibility as in RunCommand, because in the copy mode
// the form is never shown and neither viewer counts as visible.
void TPrintViewForm::CopyToClipboard()
{
    if (PrintDetail1->OutputFormat == pdHTML) {
        HTMLViewer->FinishPage();
        HTMLViewer->selectAll();
        HTMLViewer->copy();
    } else {
        RichEdit1->selectAll();
        RichEdit1->copy();
    }
}

// Makes a file name of at most 8 characters: log record 1234567 gives "Req12345", the whole log
// "ReqList", and a list of the table "CUSTOMERS" gives "Customer". A single record of another
// table is named after its key value.
QString TPrintViewForm::MailFileBaseName() const
{
    QString name;
    const QString table = TableNameOf(CurrentData);
    if (!RecordID.isEmpty()) {
        TField* key = CurrentData ? CurrentData->FindField(KeyFieldName) : nullptr;
        const QString value = key ? key->AsString() : RecordID;
        name = IsLog ? QStringLiteral("Req") + value : value;
    } else if (IsLog) {
        name = QStringLiteral("ReqList");
    } else {
        name = table.left(1).toUpper() + table.mid(1).toLower();
    }
    return name.left(8);
}

void TPrintViewForm::MailButtonClick()
{
    if (!Built)
        return;
    const int method = MailInfo->MailType;
    // Tested before any file is written, so that a disabled mail setup leaves nothing behind.
    if (method != 1 && method != 2) {
        MessageBoxDlg(QStringLiteral("Mail Disabled"),
                      QStringLiteral("Mail is disabled.\r\rYou must change your options\rto enable Mail before you can "
                                     "send mail.\r\r"),
                      mtError, mbOK);
        return;
    }
    try {
        const QString ext = TemplateExtension();
        const QString dir = StartupValues.PrivateDir.isEmpty() ? QDir::tempPath() : StartupValues.PrivateDir;
        QString file = dir + QLatin1Char('/') + MailFileBaseName() + QLatin1Char('.') + ext;
        {
            // A key value can hold characters a file name cannot, so the name is tried out by
            // creating the file, and the table's name is used if that fails. The inner block
            // closes the trial file before it is written for real.
            QFile probe(file);
            if (!probe.open(QIODevice::WriteOnly | QIODevice::Truncate))
                file = dir + QLatin1Char('/') + TableNameOf(CurrentData) + QLatin1Char('.') + ext;
        }
        const bool html = PrintDetail1->OutputFormat == pdHTML;
        QStringList files;
        // With images wanted, the local image files go along as further attachments, each one once
        // even if the page uses it repeatedly. Otherwise their tags are removed from a copy of the
        // lines, so the mailed page does not point to pictures the receiver lacks. Text and RTF
        // are written as they are.
        if (MailImages && html) {
            ListLocalImageFiles(PrintDetail1->DocLines, files, PrintDetail1->TemplateDir());
            files.removeDuplicates();
            files.sort();
            WriteDocument(file);
        } else if (html) {
            QStringList stripped;
            StripLocalImageTags(PrintDetail1->DocLines, stripped);
            QFile out(file);
            if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
                throw Exception(QStringLiteral("Cannot create file ") + file);
            out.write((stripped.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toUtf8());
        } else {
            WriteDocument(file);
        }
        // Added after the sorting, so that the document itself stays first in the list, ahead of
        // its images.
        files.prepend(file);
        // The user finishes the message: in the desktop's mail program, or in the
        // compose window for SMTP.
        TDocumentMail mail;
        mail.Method = method;
        // Recipients holds one address per line; blank lines are dropped.
        mail.Recipients = Recipients.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        mail.Subject = Title;
        mail.Files = files;
        mail.AttachPage = MailAttach && html;
        mail.Dialog = true;
        mail.Compose = [](const QString& ToText, const QString& Subject, const QString& Body, const QStringList& Files) {
            SendSMTPMail(ToText, Subject, Body, Files);
        };
        MailDocument(mail);
    } catch (const EAbort&) {
        // EAbort is passed on without a message box, unlike the errors below, which are reported
        // here and then thrown on to the caller.
        throw;
    } catch (...) {
        MessageBoxDlg(QStringLiteral("Mail Not Sent"), QStringLiteral("Unable to send mail."), mtError, mbOK);
        throw;
    }
}

// The edit function gets the form's own table, standing on its current record, and not the data
// set the caller passed in.
void TPrintViewForm::EditBtnClick()
{
    if (EditRecord)
        EditRecord(CurrentData);
}

// ---------------------------------------------------------------- the entry

void ShowRecordDetail(TDataSet* DataSet, const QString& RecordID, const QString& FileName, int Mode, int Flags,
                      const std::function<void(TDataSet*)>& EditRecord, const QString& Title)
{
    if (!DataSet)
        return;
    auto* source = dynamic_cast<TFilterTable*>(DataSet);
    int count = 0;
    // An open filter table is counted with RecNum. Other data sets are refreshed first, so the
    // count is current; a closed one counts as 0 and ends with the message below.
    if (source && source->Active()) {
        count = source->RecNum();
    } else {
        if (DataSet->Active())
            DataSet->Refresh();
        count = DataSet->Active() ? DataSet->RecordCount() : 0;
    }
    if (count == 0) {
        MessageBoxDlg(QStringLiteral("Empty Report"), QStringLiteral("There is no information to report."),
                      mtInformation, mbOK);
        return;
    }

    HourGlass busy;
    auto* form = new TPrintViewForm;
    // Tells who frees the form. While it is false every way out of this function deletes the form;
    // once it is true the window lives on and is freed when it is closed.
    bool keep = false;
    try {
        const QString tableName = TableNameOf(DataSet);
        form->Mode = Mode;
        form->Flags = Flags;
        form->IsLog = SameName(tableName, tnLog);
        form->IsRules = SameName(tableName, tnRules);
        // Views with and without the template chooser store their window layout under separate
        // names, so the one does not change the other.
        form->LayoutSection = (Flags & pvChooser) ? QStringLiteral("PrintView") : QStringLiteral("InfoView");
        if (Flags & pvInfoIcon)
            form->setWindowIcon(QApplication::style()->standardIcon(QStyle::SP_MessageBoxInformation));
        form->PrintDetail1->SetTemplateDir(ServerTemplateDir(StartupValues.ServerDir));
        form->PrintDetail1->PrintAll = RecordID.isEmpty();
        form->EditRecord = EditRecord;
        form->Title = Title;
        form->setWindowTitle(Title + QStringLiteral(" - ") + kDetail);
        form->FileName = FileName;
        if (IsKnowBaseTable(tableName)) {
            try {
                form->m_knowledge = new TZorvKnowledge(form, StartupValues.ServerDir, QString(), DataDatabaseName);
            } catch (const Exception& e) {
                // Without its page templates the engine is missing; the row still shows.
                TraceIgnored(QStringLiteral("Knowledge Base"), e);
            }
        }

        TFilterTable* table = form->Table1;
        // The form works on a table of its own, so moving to a record here does not move the
        // caller's cursor. A filter table is copied with its settings, a plain table is opened
        // again by name, and other kinds throw, which deletes the form below.
        if (source) {
            table->ForceRange = true;
            table->CopyFrom(source);
        } else if (auto* plain = dynamic_cast<TTable*>(DataSet)) {
            table->SetDatabaseName(plain->DatabaseName());
            table->SetTableName(plain->TableName());
            table->SetTableType(plain->TableType());
        } else {
            throw Exception(QStringLiteral("The record detail view cannot show this kind of data"));
        }
        table->SetReadOnly(true);
        form->CurrentData = table;
        // The key is the first field, the second one behind an internal first field.
        if (DataSet->FieldCount() > 0) {
            int keyIndex = 0;
            if (DataSet->FieldCount() > 1 && (DataSet->Fields(0)->Tag() & 0x8000))
                keyIndex = 1;
            form->KeyFieldName = DataSet->Fields(keyIndex)->FieldName();
        }
        // TimerShowInfo will search for this record by its key. The sorting, filters and range
        // taken over from the source are dropped first, since one of them could hide the record.
        if (!RecordID.isEmpty()) {
            table->Sorts.clear();
            if (table->Filters)
                table->Filters->Clear();
            table->SetRangeList(nullptr);
            // The copy reads no list: with sort/filter still on it would wait for an ID
            // list that blocked scanning never fills, and show no record at all.
            table->SetRangeActive(false);
            table->SetSortOrFilter(false);
            table->SetIndexName(QString());
            table->BlockScanning = true;
        }
        // Remembers the caller's visible columns in order; TimerShowInfo applies them once the
        // table is open.
        for (int i = 0; i < DataSet->FieldCount(); ++i) {
            if (DataSet->Fields(i)->Visible())
                form->ColumnList.append(DataSet->Fields(i)->FieldName());
        }
        // The log and the rules table need related tables and lookups from their own set of
        // services. The rules come from the main form if it has services, otherwise null is
        // passed.
        if (form->IsLog || form->IsRules) {
            TMyAppUtils* mainServices = GetOwnerAppUtils(ApplicationMainForm);
            form->m_tables = new TRequestPrintTables(form, mainServices ? mainServices->Rules() : nullptr);
            TMyAppUtils* services = form->m_tables->Services();
            form->m_services = services;
            // Has to be set before TimerShowInfo opens the table, or the data set would be opened
            // unprepared.
            table->BeforeOpen = [services](TDataSet* d) { services->PrepareDataSet(d); };
            form->PrintDetail1->OnFindTableCache = [services](TPrintDetail*, const QString& Table,
                                                              const QString& Field) {
                return services->GetLookupCache(Table, Field);
            };
        }
        form->PrintDetail1->LookupCache = ZorvLookupCache();
        form->RecordID = RecordID;
        form->WantedTemplate = TemplateInfo.PrintTemplate;

        switch (Mode) {
        case pvShow:
            form->ApplyTableTemplateRule();
            // Set before the window is shown, so that an error while showing it does not delete a
            // form that may already be on screen. The build itself comes later, from the timer,
            // after this function has returned.
            keep = true;
            ShowFormCascaded(form);
            break;
        case pvPrint:
            form->TimerShowInfo();
            form->PrintBtnClick();
            break;
        case pvMail:
            // The mail settings replace the print template chosen above, and they have to be in
            // place before the rule is applied.
            form->MailAttach = TemplateInfo.MailAttach;
            form->MailImages = TemplateInfo.MailImages;
            form->WantedTemplate = TemplateInfo.MailTemplate;
            form->ApplyTableTemplateRule();
            // In this mode FileName names a template and not an output file. It is assigned after
            // the rule, which may have cleared the wanted template; a fixed template still wins in
            // TimerShowInfo.
            if (!FileName.isEmpty())
                form->WantedTemplate = FileName;
            form->TimerShowInfo();
            form->MailButtonClick();
            break;
        case pvSave:
            // With a file name the document is written without a dialog, and the name's extension
            // selects the template. Without one the user is asked, as with the Save button.
            if (!FileName.isEmpty()) {
                form->WantedTemplate = TemplateForExtension(FileName);
                form->ApplyTableTemplateRule();
                // With the chooser on, TimerShowInfo matches the wanted name against the templates
                // that exist and uses its fallbacks, where it would otherwise take the name as it
                // is.
                form->Flags |= pvChooser;
                if (!form->FixedTemplate.isEmpty())
                    form->Flags &= ~pvChooser;
                form->TimerShowInfo();
                if (form->Built)
                    form->WriteDocument(FileName);
            } else {
                form->ApplyTableTemplateRule();
                form->TimerShowInfo();
                form->SaveBtnClick();
            }
            break;
        case pvOpen: {
            form->TimerShowInfo();
            if (!form->Built)
                break;
            QString ext = form->TemplateExtension();
            if (ext.isEmpty())
                ext = QStringLiteral("rtf");
            const QString dir = StartupValues.PrivateDir.isEmpty() ? QDir::tempPath() : StartupValues.PrivateDir;
            // The template's extension is added to the bare file name: "docs/Letter" with an RTF
            // template becomes "Letter.rtf" in the private or temporary directory. The file stays
            // there after the form is gone, because the program that opens it still needs it.
            const QString file = dir + QLatin1Char('/') + QFileInfo(FileName).fileName() + QLatin1Char('.') + ext;
            form->WriteDocument(file);
            OpenDocument(form, file, QStringLiteral("open"));
            break;
        }
        case pvCopy:
            form->TimerShowInfo();
            // Without a finished document the clipboard keeps what it holds.
            if (form->Built)
                form->CopyToClipboard();
            break;
        default:
            break;
        }
    } catch (const EAbort&) {
        // A cancelled report is not an error, so the caller simply gets control back; other
        // exceptions are passed on after the same clean-up.
        if (!keep)
            delete form;
        return;
    } catch (...) {
        if (!keep)
            delete form;
        throw;
    }
    // The work of the unseen modes is complete here. The form's destructor closes the table and
    // saves no layout, as the window was never shown.
    if (!keep)
        delete form;
}
