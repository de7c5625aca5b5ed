/*
 * Runs the one change-history window. OpenChangeHistory sets the record and title at once and
 * leaves the page to Refresh, which builds the first rows and has ShowPage lay them into a fresh
 * document. While m_pageWriter exists, m_pieceTimer calls LayNextPiece, which builds more marked
 * text whenever the writer has used up what it was given. Selecting all, copying and printing need
 * the complete page and call FinishPage first. DropPage abandons a page when another record is
 * opened or the window closes.
 */
#include "app/detail/changeinfoform.h"

#include "app/detail/changedocument.h"
#include "app/detail/htmlview.h"

#include "controls/dialogs/zorvprintoptions.h"
#include "services/windowservices.h"
#include "controls/window/formlayout.h"
#include "data/filter/filtertable.h"
#include "data/messagebox.h"
#include "data/schema/schemanames.h"
#include "data/trace.h"
#include "platform/core/exception.h"
#include "data/shell/appglobals.h"
#include "data/shell/shellservices.h"
#include "platform/db/database.h"
#include "platform/db/session.h"
#include "services/changehtml.h"
#include "services/myapputils.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QPointer>
#include <QPrinter>
#include <QPushButton>
#include <QRegularExpression>
#include <QTextDocument>
#include <QTimer>
#include <QVBoxLayout>

namespace {
// Turns null by itself when the window is deleted, so the next opening makes a new one.
QPointer<TChangeInfoForm> TheWindow;
// Paragraphs of the page laid before the viewer first shows it (more than a screen holds),
// and in each later piece (a few milliseconds' work, so that the window keeps answering).
constexpr int FirstScreenBlocks = 150;
constexpr int PieceBlocks = 600;
}

// Null while no history window exists.
TChangeInfoForm* ChangeInfoForm()
{
    return TheWindow;
}

TChangeInfoForm::TChangeInfoForm(QWidget* Parent) : TZorvForm(Parent)
{
    setObjectName(QStringLiteral("ChangeInfoForm"));
    setWindowTitle(QStringLiteral("Changes"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    auto* bar = new QHBoxLayout;
    PrintBtn = new QPushButton(QStringLiteral("  Print  "), this);
    CloseBtn = new QPushButton(QStringLiteral("  Close  "), this);
    HelpBtn1 = new QPushButton(QStringLiteral("  Help  "), this);
    PrintBtn->setToolTip(QStringLiteral("Print"));
    PrintBtn->setStatusTip(QStringLiteral("Prints the document"));
    CloseBtn->setToolTip(QStringLiteral("Close"));
    CloseBtn->setStatusTip(QStringLiteral("Closes this window"));
    HelpBtn1->setToolTip(QStringLiteral("Help"));
    HelpBtn1->setStatusTip(QStringLiteral("Displays window help"));
    bar->addWidget(PrintBtn);
    bar->addWidget(CloseBtn);
    bar->addWidget(HelpBtn1);
    bar->addStretch(1);
    layout->addLayout(bar);
    HTMLViewer1 = new THtmlView(this);
    HTMLViewer1->setObjectName(QStringLiteral("HTMLViewer1"));
    // Replaces the viewer's built-in context menu with PopupMenu1, opened by the connection below.
    HTMLViewer1->setContextMenuPolicy(Qt::CustomContextMenu);
    layout->addWidget(HTMLViewer1, 1);
    PopupMenu1 = new QMenu(this);
    // The page's items have no shortcuts here.
    for (const auto& [id, caption] : {std::pair{TCommandId::SelectAll, "Select All"}, std::pair{TCommandId::Copy, "Copy"}})
        NewCommandAction(this, id, PopupMenu1, QLatin1String(caption))->setShortcut(QKeySequence());
    NewCommandAction(this, TCommandId::CopyHtml, PopupMenu1);
    QAction* large = PopupMenu1->addAction(QStringLiteral("Large Buttons"));
    large->setCheckable(true);
    // Whether Copy is possible depends on the selection, so its state is worked out each time just
    // before the menu shows.
    connect(PopupMenu1, &QMenu::aboutToShow, this, [this] { UpdateCommandStates(this, {TCommandId::Copy}); });
    connect(HTMLViewer1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& At) { PopupMenu1->popup(HTMLViewer1->mapToGlobal(At)); });
    connect(PrintBtn, &QPushButton::clicked, this, [this] { PrintBtnClick(); });
    connect(CloseBtn, &QPushButton::clicked, this, &QWidget::close);
    showTimer = new QTimer(this);
    showTimer->setSingleShot(true);
    // Starting the timer again restarts the wait, so quick openings share one page build: openings
    // at 0, 40 and 80 ms lead to a single Refresh at about 180 ms.
    showTimer->setInterval(100);
    connect(showTimer, &QTimer::timeout, this, [this] { Refresh(); });
    m_pieceTimer = new QTimer(this);
    // A zero interval fires as soon as the waiting events are handled, which lets input and
    // painting in between two pieces.
    m_pieceTimer->setInterval(0);
    connect(m_pieceTimer, &QTimer::timeout, this, [this] { LayNextPiece(); });
    ZorvChangeHTML1 = new TZorvChangeHTML(this);
    ID = QStringLiteral("4000");
    // Set before the layout is restored, so that a kept size has the last word.
    resize(400, 400);
    if (LayoutIni)
        RestoreFormLayout(this, LayoutIni, QStringLiteral("ChangesView"), true);
}

// Uses the same section name as the constructor's restore; the two must change together.
TChangeInfoForm::~TChangeInfoForm()
{
    if (LayoutIni)
        SaveFormLayout(this, LayoutIni, QStringLiteral("ChangesView"), true);
}

void TChangeInfoForm::ShowPage()
{
    // The old writer holds a cursor into the document about to be replaced, so it goes first,
    // together with the timer that drives it.
    m_pieceTimer->stop();
    m_pageWriter.reset();
    // The first screen is laid into a document apart and handed to the viewer, which
    // shows it while the rest of the page follows in pieces.
    auto* document = new QTextDocument(HTMLViewer1);
    // The viewer is read-only: laying the page out keeps no undo steps.
    document->setUndoRedoEnabled(false);
    // Font and margin have to be set before the writer is made, because it measures its formats
    // from them on creation.
    document->setDefaultFont(HTMLViewer1->document()->defaultFont());
    document->setDocumentMargin(HTMLViewer1->document()->documentMargin());
    TZorvChangeHTML* page = ZorvChangeHTML1;
    // Remembers how much marked text the writer has received, so that BuildMorePage passes on only
    // what is new.
    m_pageGiven = page->MarkedPage.size();
    auto writer = std::make_unique<TChangePageWriter>(page->MarkedPage, document, page->PageDone());
    const bool done = writer->LayMore(FirstScreenBlocks);
    HTMLViewer1->setDocument(document);
    // Not done means that paragraphs are still to be laid or that the page itself is still being
    // built; the timer sees to both.
    if (!done) {
        m_pageWriter = std::move(writer);
        m_pieceTimer->start();
    }
}

// Needs a writer; both callers check for one first.
void TChangeInfoForm::BuildMorePage(int Blocks)
{
    TZorvChangeHTML* page = ZorvChangeHTML1;
    try {
        page->BuildMore(Blocks);
    } catch (const Exception& e) {
        // The page ends with the rows built before the one that failed.
        TraceIgnored(QStringLiteral("Change History"), e);
        page->EndPage();
    }
    // Passes on only the new tail: with 5000 characters given and the page now 7200 long, the part
    // from 5000 on. This relies on the builder only appending to MarkedPage while a page is in
    // work.
    m_pageWriter->Extend(page->MarkedPage.mid(m_pageGiven), page->PageDone());
    m_pageGiven = page->MarkedPage.size();
}

void TChangeInfoForm::LayNextPiece()
{
    // New rows are built only once everything given is laid, so building never runs far ahead of
    // the viewer. The new text is then laid in the same call.
    if (m_pageWriter && m_pageWriter->LaidAll() && !ZorvChangeHTML1->PageDone())
        BuildMorePage(PieceBlocks);
    if (!m_pageWriter || m_pageWriter->LayMore(PieceBlocks)) {
        m_pieceTimer->stop();
        m_pageWriter.reset();
    }
}

// Completes the page in one go, however long that takes: first the rows not yet built, then the
// paragraphs not yet laid. Without a writer there is nothing left to do, so it can be called at
// any time.
void TChangeInfoForm::FinishPage()
{
    m_pieceTimer->stop();
    if (m_pageWriter) {
        if (!ZorvChangeHTML1->PageDone())
            BuildMorePage(-1);
        m_pageWriter->Finish();
    }
    m_pageWriter.reset();
}

// Gives up the page in work without touching the viewer's document, which goes on showing what was
// laid until the next ShowPage.
void TChangeInfoForm::DropPage()
{
    m_pieceTimer->stop();
    m_pageWriter.reset();
    ZorvChangeHTML1->EndPage();
    ZorvChangeHTML1->MarkedPage.clear();
}

// Tells only that no writer is at work, so it is also true before the first page and after
// DropPage.
bool TChangeInfoForm::PageComplete() const
{
    return !m_pageWriter;
}

void TChangeInfoForm::Refresh()
{
    try {
        setUpdatesEnabled(false);
        ZorvChangeHTML1->ID = ID;
        TDatabase* database = Session().FindDatabase(DataDatabaseName);
        // Falls back to the startup directory when the session does not know the database.
        ZorvChangeHTML1->DatabaseName = database ? database->DatabaseName() : StartupValues.DatabaseDir;
        TMyAppUtils* services = GetOwnerAppUtils(ApplicationMainForm);
        ZorvChangeHTML1->Rules = services ? services->Rules() : nullptr;
        ZorvChangeHTML1->LabelTable = ChangePollTable;
        // A blank ID still reaches ShowPage, which then gives the viewer an empty document in
        // place of the former page.
        if (!ID.trimmed().isEmpty()) {
            // The rows of the first screen are built first; the rest of the page is built
            // as the viewer takes it.
            ZorvChangeHTML1->StartPage();
            ZorvChangeHTML1->BuildMore(FirstScreenBlocks);
        } else {
            ZorvChangeHTML1->MarkedPage.clear();
            ZorvChangeHTML1->EndPage();
        }
        ShowPage();
    } catch (const Exception& e) {
        // The window keeps what it showed.
        TraceIgnored(QStringLiteral("Change History"), e);
    }
    // Stands after the catch, so painting is switched on again when the build fails too.
    setUpdatesEnabled(true);
}

bool TChangeInfoForm::RunCommand(TCommandId Id)
{
    switch (Id) {
    case TCommandId::SelectAll:
        FinishPage();
        HTMLViewer1->selectAll();
        return true;
    case TCommandId::Copy:
        Copy1Click();
        return true;
    case TCommandId::CopyHtml:
        CopyHTML1Click();
        return true;
    default:
        return false;
    }
}

// No value means the command is not this window's to judge. Select All and Copy HTML stay enabled
// while the page is still being laid, because running them finishes it.
std::optional<bool> TChangeInfoForm::CommandEnabled(TCommandId Id) const
{
    switch (Id) {
    case TCommandId::Copy:
        return HTMLViewer1 && HTMLViewer1->textCursor().hasSelection();
    case TCommandId::SelectAll:
    case TCommandId::CopyHtml:
        return true;
    default:
        return std::nullopt;
    }
}

void TChangeInfoForm::PrintBtnClick()
{
    TZorvPrintOptions options;
    options.AllowPageRanges = true;
    if (!ExecutePrintDialog(&options, QStringLiteral("Print - ") + windowTitle()))
        return;
    // Comes after the dialog, so a cancelled print does not build the rest of a long history.
    FinishPage();
    PrintTextDocument(HTMLViewer1->document(), ProgramPrinter(), 20.0, windowTitle(), 1, 9999);
}

// Makes plain text of the HTML by replacement. Breaks and cell ends are turned into line ends and
// blanks before the tags are removed, since afterwards nothing would show where they stood.
QString HtmlPageAsText(const QString& Page)
{
    QString text = Page;
    const qsizetype body = text.indexOf(QStringLiteral("<body>"), 0, Qt::CaseInsensitive);
    if (body >= 0)
        text = text.mid(body + 6);
    text.replace(QRegularExpression(QStringLiteral("<br>"), QRegularExpression::CaseInsensitiveOption),
                 QStringLiteral("\r\n"));
    text.replace(QRegularExpression(QStringLiteral("</td>"), QRegularExpression::CaseInsensitiveOption),
                 QString(10, QLatin1Char(' ')));
    text.remove(QRegularExpression(QStringLiteral("<[^>]*>")));
    text.replace(QStringLiteral("&lt;"), QStringLiteral("<"));
    text.replace(QStringLiteral("&gt;"), QStringLiteral(">"));
    text.replace(QStringLiteral("&quot;"), QStringLiteral("\""));
    // Must come last: "&amp;lt;" has to end as the text "&lt;", and replacing the ampersand
    // earlier would turn it into "<".
    text.replace(QStringLiteral("&amp;"), QStringLiteral("&"));
    return text;
}

// Wraps the page for the Windows clipboard's HTML format, whose header gives the places of the
// page and the fragment as byte offsets. Each offset has a placeholder of nine characters and is
// filled with nine digits, so filling them in moves nothing.
QByteArray HtmlClipboardFormat(const QString& Page)
{
    const QByteArray header = "Version:1.0\rStartHTML:xxxxxxxxx\rEndHTML:xxxxxxxxx\rStartFragment:xxxxxxxxx\r"
                              "EndFragment:xxxxxxxxx\rStartSelection:xxxxxxxxx\rEndSelection:xxxxxxxxx\r";
    const QByteArray doctype = "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.0 Transitional//EN\">";
    // The offsets count bytes, so the page is converted before anything is measured.
    QByteArray page = Page.toUtf8();
    const qsizetype body = page.toLower().indexOf("<body>");
    if (body >= 0)
        page.insert(body + 6, "<!--StartFragment-->");
    // Searched only after the start comment is in, because that insertion has moved the end of the
    // body.
    const qsizetype end = page.toLower().lastIndexOf("</body>");
    if (end >= 0)
        page.insert(end, "<!--EndFragment-->");
    else
        page.append("<!--EndFragment-->");
    QByteArray data = header + doctype + page;
    const qsizetype startHtml = header.size();
    // The fragment starts behind its comment, which is 20 characters long.
    const qsizetype startFragment = data.indexOf("<!--StartFragment-->") + 20;
    const qsizetype endFragment = data.indexOf("<!--EndFragment-->");
    // The order must match the placeholders in the header. The selection is given the same bounds
    // as the fragment.
    const qsizetype values[] = {startHtml, data.size(), startFragment, endFragment, startFragment, endFragment};
    qsizetype at = 0;
    for (qsizetype v : values) {
        // The search can stay at the same place, since a filled placeholder no longer matches. The
        // header is 144 bytes long, so the first value becomes "000000144".
        at = data.indexOf("xxxxxxxxx", at);
        data.replace(at, 9, QByteArray::number(qlonglong(v)).rightJustified(9, '0'));
    }
    return data;
}

void TChangeInfoForm::CopyHTML1Click()
{
    FinishPage();
    // Taken from the builder's page, not from the viewer, whose document has paragraphs where the
    // HTML has table rows. FinishPage has made sure that all rows are in it.
    const QString page = ZorvChangeHTML1->HTMLPage();
    auto* data = new QMimeData;
    data->setHtml(page);
    data->setText(HtmlPageAsText(page));
    data->setData(QStringLiteral("HTML Format"), HtmlClipboardFormat(page));
    QClipboard* clipboard = QApplication::clipboard();
    if (!clipboard) {
        // The clipboard takes ownership of the data only through setMimeData, so on this way out
        // it is deleted here.
        delete data;
        MessageBoxDlg(QStringLiteral("Error"),
                      QStringLiteral("Can't open clipboard, another application has it locked.\rPlease close the "
                                     "application and try again."),
                      mtError, mbOK);
        return;
    }
    clipboard->setMimeData(data);
}

void TChangeInfoForm::Copy1Click()
{
    FinishPage();
    QTextCursor cursor = HTMLViewer1->textCursor();
    // The character count includes the final paragraph end, which a selection does not reach:
    // "abc" counts 4 and is wholly selected at 0 to 3.
    const bool whole = cursor.selectionStart() == 0 &&
                       cursor.selectionEnd() >= HTMLViewer1->document()->characterCount() - 1;
    // An empty document also passes as whole, with 0 to 0, so the selection is checked as well. A
    // whole selection is copied as the page's HTML, a part as the viewer gives it.
    if (whole && cursor.hasSelection())
        CopyHTML1Click();
    else
        HTMLViewer1->copy();
}

// The menu items carry no shortcuts, so the keys are handled here and go through the same
// FinishPage step as the commands. Anything else is left to the base form.
void TChangeInfoForm::keyPressEvent(QKeyEvent* Event)
{
    if (Event->modifiers() & Qt::ControlModifier) {
        if (Event->key() == Qt::Key_A || Event->key() == Qt::Key_Insert) {
            FinishPage();
            HTMLViewer1->selectAll();
            return;
        }
        if (Event->key() == Qt::Key_C) {
            Copy1Click();
            return;
        }
    }
    TZorvForm::keyPressEvent(Event);
}

void TChangeInfoForm::closeEvent(QCloseEvent* Event)
{
    TZorvForm::closeEvent(Event);
    // The base form may refuse to close, and then the page stays. Deletion is deferred because the
    // window is still handling this event; its destructor saves the layout.
    if (Event->isAccepted()) {
        DropPage();
        deleteLater();
    }
}

// With Show the window is created if needed and brought to the front. Without it, only a window
// already open and visible is brought up to date; otherwise nothing happens.
void OpenChangeHistory(const QString& ID, bool Show)
{
    try {
        if (!TheWindow) {
            if (!Show)
                return;
            TheWindow = new TChangeInfoForm;
        } else if (!Show && !TheWindow->isVisible()) {
            return;
        }
        TChangeInfoForm* form = TheWindow;
        form->ID = ID;
        // Stops the former record's page, which the piece timer would otherwise go on laying under
        // the new title.
        form->DropPage();
        TDatabase* database = Session().FindDatabase(DataDatabaseName);
        // Refresh sets the database and the ID again, but ReadTitle runs before it and needs them
        // now.
        form->ZorvChangeHTML1->DatabaseName = database ? database->DatabaseName() : StartupValues.DatabaseDir;
        form->ZorvChangeHTML1->ID = ID;
        // The page itself is built once, when the window is refreshed.
        form->ZorvChangeHTML1->ReadTitle();
        form->Title = form->ZorvChangeHTML1->TitleName;
        form->setWindowTitle(QStringLiteral("Change History - ") + ID + QLatin1Char(' ') + form->Title);
        if (Show) {
            // The window appears at once with its title, and the page follows when the timer
            // fires.
            form->showTimer->start();
            ShowFormOnScreen(form);
            form->raise();
            form->activateWindow();
        } else {
            form->Refresh();
        }
    } catch (const Exception& e) {
        // Opening the history never stops the caller.
        TraceIgnored(QStringLiteral("Change History"), e);
    }
}
