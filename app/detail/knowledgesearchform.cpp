/*
 * Runs a small browser window over the knowledge-base engine. The engine produces the page text,
 * the viewer shows it, and a clicked link comes back to LinkClicked, which posts fields to the
 * engine, loads an article or hands a checked web address to the desktop. SubmitForm lets the
 * engine's BackAction choose between the query page and the result list. m_backLevel holds where
 * Back leads: 2 to the list, 1 to the query page, 0 nowhere. Engine->DocumentLines decides whether
 * there is an article to save, print, mail or edit, so UpdateButtons has to run after either of
 * the two changes.
 */
#include "app/detail/knowledgesearchform.h"
#include "controls/shell/programwindows.h"
#include "controls/shell/recordopeners.h"

#include "app/detail/htmlview.h"
#include "controls/dialogs/zorvprintoptions.h"
#include "controls/mail/mailcompose.h"
#include "controls/window/formlayout.h"
#include "data/messagebox.h"
#include "data/shell/appglobals.h"
#include "data/schema/schemanames.h"
#include "data/shell/shelldocs.h"
#include "data/shell/shellservices.h"
#include "data/trace.h"
#include "mail/mailinfo.h"
#include "mail/mapiprovider.h"
#include "platform/core/exception.h"
#include "platform/ui/application.h"
#include "platform/ui/dialogseam.h"
#include "services/knowbase.h"

#include <QCloseEvent>
#include <QDesktopServices>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPrinter>
#include <QPushButton>
#include <QStatusBar>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// The address an article's link may be handed to the desktop as: a well-formed "http" or
// "https" address with a host ("http://" put in front of "www."), whose path holds no
// encoded separator and no "." or ".." step; empty for any other link ("http:/etc/passwd",
// "http:///etc/passwd", "www.x/%2F..%2Fetc", a file, a program, a mail address).
QString WebLinkToOpen(const QString& Link)
{
    QString text = Link.trimmed();
    if (text.startsWith(QLatin1String("www."), Qt::CaseInsensitive))
        text = QStringLiteral("http://") + text;
    // Strict parsing makes a malformed address invalid, where the tolerant mode would try to
    // repair it into something other than what the page says.
    const QUrl url(text, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return QString();
    // The text is tested as well as the parsed address, because "http:/etc/passwd" also has the
    // scheme "http": cutting those 4 letters leaves ":/etc/passwd", which does not start with
    // "://". The host test covers an address with three slashes.
    if (!text.mid(scheme.size()).startsWith(QLatin1String("://")) || url.host().isEmpty())
        return QString();
    // The encoded form of the path is needed here: in a decoded path an encoded separator could no
    // longer be told from a real one.
    const QString path = url.path(QUrl::FullyEncoded);
    if (path.contains(QLatin1String("%2f"), Qt::CaseInsensitive) || path.contains(QLatin1String("%5c"), Qt::CaseInsensitive)
        || path.contains(QLatin1Char('\\')))
        return QString();
    // Each step is decoded before it is compared, so that dots written as percent codes count too.
    // A path "/a/../b" splits into "", "a", ".." and "b", and the third step rejects the link.
    for (const QString& step : path.split(QLatin1Char('/'))) {
        const QString decoded = QUrl::fromPercentEncoding(step.toUtf8());
        if (decoded == QLatin1String(".") || decoded == QLatin1String(".."))
            return QString();
    }
    // The address is written out from the parsed URL, so what gets opened is what the tests above
    // looked at.
    return url.toString(QUrl::FullyEncoded);
}

const QString LayoutSection = QStringLiteral("KnowledgeSearch");
const QString KnowledgeBase = QStringLiteral("Knowledge Base");

// The value of a field in name=value lines; empty when missing.
QString FieldValue(const QStringList& Fields, const QString& Name)
{
    // The first matching line wins. The "=" belongs to the prefix, so "QUERY" does not match a
    // line "QUERYX=1". A present but blank field also gives an empty text; HasField tells the two
    // cases apart.
    for (const QString& line : Fields)
        if (line.startsWith(Name + QLatin1Char('=')))
            return line.mid(Name.size() + 1);
    return QString();
}

bool HasField(const QStringList& Fields, const QString& Name)
{
    for (const QString& line : Fields)
        if (line.startsWith(Name + QLatin1Char('=')))
            return true;
    return false;
}

} // namespace

// Widgets and connections come first, the engine after them. The handlers read Engine only when
// they run, which cannot be before the constructor has ended, but UpdateButtons reads it at once
// and so has to stay behind its creation.
TKnowledgeSearchForm::TKnowledgeSearchForm(QWidget* Parent) : TZorvForm(Parent)
{
    setObjectName(QStringLiteral("KnowledgeSearchForm"));
    // The window deletes itself when it is closed, so a pointer to it is good only until then.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Search Knowledge Base"));
    setMinimumSize(460, 470);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    ToolPanelBox = new QWidget(this);
    ToolPanelBox->setObjectName(QStringLiteral("ToolPanel"));
    auto* tools = new QHBoxLayout(ToolPanelBox);
    tools->setContentsMargins(6, 6, 6, 6);
    auto button = [this, tools](const char* Name, const QString& Text, const QString& Hint) {
        auto* b = new QPushButton(Text, ToolPanelBox);
        b->setObjectName(QLatin1String(Name));
        b->setToolTip(Hint);
        b->setMinimumSize(64, 40);
        tools->addWidget(b);
        return b;
    };
    PrintBtn = button("PrintBtn", QStringLiteral("Print"), QStringLiteral("Print"));
    SaveBtn = button("SaveBtn", QStringLiteral("Save"), QStringLiteral("Save"));
    EditBtn = button("EditBtn", QStringLiteral("Edit"), QStringLiteral("Edit"));
    BackBtn = button("BackBtn", QStringLiteral("Back"), QStringLiteral("Back"));
    MailButton = button("MailButton", QStringLiteral("Mail"), QStringLiteral("Mail"));
    tools->addStretch(1);
    layout->addWidget(ToolPanelBox);

    QueryPanel = new QWidget(this);
    QueryPanel->setObjectName(QStringLiteral("QueryPanel"));
    auto* query = new QHBoxLayout(QueryPanel);
    query->setContentsMargins(8, 4, 8, 4);
    QueryEdit = new QLineEdit(QueryPanel);
    QueryEdit->setObjectName(QStringLiteral("QueryEdit"));
    QueryEdit->setPlaceholderText(TZorvKnowledge::PromptText);
    QueryEdit->setToolTip(TZorvKnowledge::PromptText);
    query->addWidget(QueryEdit, 1);
    layout->addWidget(QueryPanel);

    HTMLViewer = new THtmlView(this);
    HTMLViewer->setObjectName(QStringLiteral("HTMLViewer"));
    // With its own link handling off, the viewer does not navigate by itself; a click only raises
    // anchorClicked, and LinkClicked decides what happens.
    HTMLViewer->setOpenLinks(false);
    HTMLViewer->setOpenExternalLinks(false);
    layout->addWidget(HTMLViewer, 1);

    auto* status = new QStatusBar(this);
    status->setObjectName(QStringLiteral("StatusPanel"));
    StatusText = new QLabel(status);
    status->addWidget(StatusText, 1);
    status->setSizeGripEnabled(true);
    layout->addWidget(status);

    // The link is passed on with its percent codes kept, because LinkClicked decodes the article
    // ID itself and a second decoding would change an ID that contains a percent sign.
    connect(HTMLViewer, &QTextBrowser::anchorClicked, this,
            [this](const QUrl& Url) { RunGuarded([this, Url] { LinkClicked(Url.toString(QUrl::FullyEncoded)); }); });
    connect(QueryEdit, &QLineEdit::returnPressed, this, [this] { RunGuarded([this] { SearchNow(); }); });
    connect(BackBtn, &QPushButton::clicked, this, [this] { RunGuarded([this] { BackClick(); }); });
    connect(SaveBtn, &QPushButton::clicked, this, [this] { RunGuarded([this] { SaveClick(); }); });
    connect(PrintBtn, &QPushButton::clicked, this, [this] { RunGuarded([this] { PrintClick(); }); });
    connect(MailButton, &QPushButton::clicked, this, [this] { RunGuarded([this] { MailClick(); }); });
    // The article shown, in the lookup editor of the knowledge-base table.
    connect(EditBtn, &QPushButton::clicked, this, [this] {
        RunGuarded([this] {
            if (!Engine->CurrentDocumentID.isEmpty())
                ShowLookupEditor(tnKnowBase, nullptr, Engine->CurrentDocumentID);
        });
    });

    // The default size is set before the stored layout is restored, so that a stored size can
    // replace it.
    resize(560, 520);
    Engine = new TZorvKnowledge(this, StartupValues.ServerDir, QString(), DataDatabaseName);
    RestoreFormLayout(this, LayoutIni, LayoutSection, true);
    HTMLViewer->ServerRoot = ArticlePath;
    UpdateButtons();
}

TKnowledgeSearchForm::~TKnowledgeSearchForm() = default;

void TKnowledgeSearchForm::closeEvent(QCloseEvent* Event)
{
    SaveFormLayout(this, LayoutIni, LayoutSection, true);
    TZorvForm::closeEvent(Event);
}

// Keeps the page as one text for PageText and gives the viewer the same text cut into lines.
// Articles do not come through here, since the engine already holds them as lines; LinkClicked
// sets m_page for them.
void TKnowledgeSearchForm::ShowPage(const QString& Html)
{
    m_page = Html;
    HTMLViewer->ServerRoot = ArticlePath;
    HTMLViewer->LoadLines(SplitProducedLines(Html));
}

// Returns the window to its start state. The current document is reset first, because
// UpdateButtons at the end judges by the engine's document lines.
void TKnowledgeSearchForm::ShowQueryPage()
{
    Engine->SetCurrentDocument(QString());
    // The box is refilled from the engine's last question, which overwrites text that was typed
    // but not yet submitted. A caller that wants to keep such text must save it beforehand, as
    // SubmitForm does.
    QueryEdit->setText(Engine->QueryText);
    QueryPanel->show();
    ShowPage(Engine->QueryPage());
    StatusText->clear();
    setWindowTitle(QStringLiteral("Search Knowledge Base"));
    m_backLevel = 0;
    UpdateButtons();
    QueryEdit->setFocus();
}

// Unlike ShowQueryPage, this leaves m_backLevel alone, because the right level depends on how the
// list was reached. The caller sets it afterwards and calls UpdateButtons again.
void TKnowledgeSearchForm::ShowResultPage()
{
    Engine->SetCurrentDocument(QString());
    QueryPanel->hide();
    ShowPage(Engine->ListPage());
    const QString status = QStringLiteral("Search for: '") + Engine->QueryText + QLatin1Char('\'');
    StatusText->setText(status);
    setWindowTitle(status + QStringLiteral(" - ") + KnowledgeBase);
    UpdateButtons();
}

// The text of the box goes in first. FieldValue takes the first match, so the blank check in
// SubmitForm sees this text even if the engine's own fields also hold a QUERY.
void TKnowledgeSearchForm::SearchNow()
{
    QStringList fields{QStringLiteral("QUERY=") + QueryEdit->text()};
    for (const auto& field : Engine->QueryFields())
        fields.append(field.first + QLatin1Char('=') + field.second);
    SubmitForm(fields);
}

void TKnowledgeSearchForm::SubmitForm(const QStringList& Fields, bool QueryChoice)
{
    // Only a real search is checked for a blank question. A choice on the query page may come
    // before anything is typed, and a link without a QUERY field has nothing to check.
    if (!QueryChoice && HasField(Fields, QStringLiteral("QUERY"))) {
        const QString query = FieldValue(Fields, QStringLiteral("QUERY")).trimmed();
        // The prompt text counts as blank. With "QUERY=" and "SEARCHTYPE=KEYWORD" the user gets
        // the message and the method returns before the engine is touched; with a search type not
        // named here the message stays empty and the post goes ahead.
        if (query.isEmpty() || query == TZorvKnowledge::PromptText) {
            const QString type = FieldValue(Fields, QStringLiteral("SEARCHTYPE"));
            QString message;
            if (type == QLatin1String("KEYWORD"))
                message = QStringLiteral("Please enter ") + QStringLiteral("a search value.");
            else if (type == QLatin1String("ARTICLE"))
                message = QStringLiteral("Please enter ") + QStringLiteral("an article ID.");
            if (!message.isEmpty()) {
                MessageBoxDlg(QStringLiteral("Value Required"), message, mtError, TMsgDlgButtons(mbOK));
                m_backLevel = 0;
                UpdateButtons();
                return;
            }
        }
    }
    // A choice of the query page keeps the question typed so far.
    const QString typed = QueryEdit->text();
    Engine->LoadMatchFromPost(Fields);
    switch (Engine->BackAction) {
    case 1:
        ShowQueryPage();
        // ShowQueryPage has just put the engine's question into the box, so the text saved before
        // the post is written back over it.
        if (QueryChoice)
            QueryEdit->setText(typed);
        m_backLevel = 0;
        break;
    case 2:
        ShowResultPage();
        m_backLevel = 2;
        break;
    default:
        ShowResultPage();
        m_backLevel = 1;
        break;
    }
    UpdateButtons();
}

// Tries the link as a post to the engine, then as an article, then as a web address, and traces
// whatever is left.
void TKnowledgeSearchForm::LinkClicked(const QString& Link)
{
    static const QString docLink = QStringLiteral("knowledgedoc?doc=");
    if (Link.startsWith(QLatin1String("knowledgelist?")) || Link.startsWith(QLatin1String("knowledgequery?"))) {
        SubmitForm(TZorvKnowledge::LinkFields(Link), Link.startsWith(QLatin1String("knowledgequery?")));
        return;
    }
    if (Link.startsWith(docLink)) {
        // For "knowledgedoc?doc=A%20B" the ID handed to the engine is "A B".
        const QString id = QUrl::fromPercentEncoding(Link.mid(docLink.size()).toUtf8());
        Engine->SetCurrentDocument(id);
        // When the engine has no lines for the ID, the page on screen stays. The link then falls
        // through to the trace at the end, since it has no web scheme.
        if (!Engine->DocumentLines.isEmpty()) {
            m_page = Engine->DocumentLines.join(QStringLiteral("\r\n"));
            QueryPanel->hide();
            HTMLViewer->ServerRoot = ArticlePath;
            HTMLViewer->LoadLines(Engine->DocumentLines);
            m_backLevel = 2;
            StatusText->setText(QStringLiteral("Article: ") + Engine->GetDocumentTitle());
            setWindowTitle(Engine->GetDocumentTitle() + QStringLiteral(" - ") + KnowledgeBase);
            UpdateButtons();
            return;
        }
    }
    // Only web addresses go to the desktop; a local path or a program named by the page
    // is never opened from here.
    const QString url = WebLinkToOpen(Link);
    if (!url.isEmpty()) {
        // A hook that is set takes the place of the desktop call, so the address is opened in one
        // way only.
        if (DesktopOpenHook)
            DesktopOpenHook(url, QStringLiteral("open"));
        else
            QDesktopServices::openUrl(QUrl(url));
        return;
    }
    WriteTrace(QStringLiteral("Knowledge Base"), QStringLiteral("Link not opened: ") + Link);
}

// Steps back one level at a time: from an article at 2 to the list at 1, then to the query page at
// 0. The level is set after the page is shown, because the Show methods do not set it for every
// case.
void TKnowledgeSearchForm::BackClick()
{
    if (m_backLevel == 1) {
        ShowQueryPage();
        m_backLevel = 0;
    } else if (m_backLevel == 2) {
        ShowResultPage();
        m_backLevel = 1;
    }
    UpdateButtons();
}

// Editing also needs the program's windows, so the Edit button can stay off while the other
// article buttons are on.
void TKnowledgeSearchForm::UpdateButtons()
{
    BackBtn->setEnabled(m_backLevel > 0);
    const bool article = !Engine->DocumentLines.isEmpty();
    SaveBtn->setEnabled(article);
    MailButton->setEnabled(article);
    PrintBtn->setEnabled(article);
    EditBtn->setEnabled(article && ProgramWindows() != nullptr);
}

void TKnowledgeSearchForm::SaveClick()
{
    if (Engine->DocumentLines.isEmpty())
        return;
    QString file = PromptSaveFileName(this, QStringLiteral("Save"), QString(),
                                      QStringLiteral("HTML Files (*.htm *.html)"));
    if (file.isEmpty())
        return;
    // An extension is added only when the user typed none: "notes" becomes "notes.htm", while
    // "notes.txt" keeps its name.
    if (QFileInfo(file).suffix().isEmpty())
        file += QStringLiteral(".htm");
    QFile out(file);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw Exception(QStringLiteral("Cannot create file ") + file);
    // Saves the engine's lines and not the viewer's content, as UTF-8 with a line end after the
    // last line too.
    out.write((Engine->DocumentLines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toUtf8());
}

void TKnowledgeSearchForm::PrintClick()
{
    if (Engine->DocumentLines.isEmpty())
        return;
    TZorvPrintOptions options;
    options.AllowPageRanges = true;
    if (!ExecutePrintDialog(&options, QStringLiteral("Print - ") + windowTitle()))
        return;
    PrintTextDocument(HTMLViewer->document(), ProgramPrinter(), 20.0, windowTitle(), 1, 99999);
}

// Mails the article's file, not the text on screen. Type 1 opens a mail dialog, type 2 goes
// through SMTP, and with any other type nothing is sent. EAbort passes on without a message; other
// errors show one and are then thrown on to the guarded click handler.
void TKnowledgeSearchForm::MailClick()
{
    if (Engine->DocumentLines.isEmpty())
        return;
    const QString file = Engine->CurrentDocumentFile;
    const QString subject = Engine->GetDocumentTitle();
    try {
        if (MailInfo->MailType == 1) {
            TEmail email;
            email.ShowDialog = true;
            email.Subject = subject;
            email.Attachment = {file};
            email.SendMail();
        } else if (MailInfo->MailType == 2) {
            SendSMTPMail(QString(), subject, QString(), {file});
        }
    } catch (const EAbort&) {
        throw;
    } catch (...) {
        MessageBoxDlg(QStringLiteral("Mail Not Sent"), QStringLiteral("Unable to send mail."), mtError, mbOK);
        throw;
    }
}

TKnowledgeSearchForm* OpenKnowledgeSearch(const QString& Text)
{
    auto* form = new TKnowledgeSearchForm;
    // The question has to be in the engine before ShowQueryPage, which copies it into the box. The
    // form has no parent and frees itself on closing, so the caller must not delete it.
    form->Engine->QueryText = Text;
    form->ShowQueryPage();
    form->setWindowTitle(QStringLiteral("Search Knowledge Base"));
    form->show();
    return form;
}
