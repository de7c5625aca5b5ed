/*
 * Runs the mail compose window, the recipient box behind its To, CC and BCC rows, and the dialog
 * that picks recipients from the people table. The box keeps recipients as formatted text: entries
 * inserted by AddAddress carry a character property and are selected and deleted as a unit, while
 * typed text is plain. On Send the window turns the boxes' text into addresses, locks its controls
 * and calls SendMailMessage, whose progress and errors come back through callbacks set on msSMTP1.
 * ModalResult carries the outcome to closeEvent, which asks before discarding a mail and ends the
 * loop that ShowModal waits in.
 */
#include "controls/mail/mailcompose.h"
#include "controls/data/controlroutines.h"
#include "controls/data/zorvcontrols.h"
#include "controls/window/menubar.h"

#include "controls/window/formlayout.h"
#include "controls/window/smartstatusbar.h"
#include "controls/buttons/commandglyph.h"
#include "controls/buttons/win97button.h"
#include "controls/dialogs/dlgbuttons.h"
#include "data/generalroutines.h"
#include "data/filter/filtertable.h"
#include "data/schema/schemanames.h"
#include "data/shell/appglobals.h"
#include "data/messagebox.h"
#include "data/shell/shelldocs.h"
#include "data/trace.h"
#include "mail/mailerrors.h"
#include "mail/mailinfo.h"
#include "mail/mailsend.h"
#include "mail/notifications.h"
#include "mail/smtpclient.h"
#include "mail/winsockbinding.h"
#include "platform/core/registry.h"
#include "platform/db/field.h"
#include "platform/db/table.h"
#include "platform/ui/application.h"
#include "platform/ui/dialogseam.h"

#include <QApplication>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QEventLoop>
#include <QFile>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QTextBlock>
#include <QTreeWidget>
#include <QVBoxLayout>


namespace {

// The section of LayoutIni that holds the window layout and the CC, BCC and Importance flags. The
// constructor reads what the destructor wrote, so both must use the same name.
const QString mailFormSection = QStringLiteral("MailForm");
// Header rows start 28 pixels apart. LayoutHeader makes their widgets 4 less, so they are 24 high
// with a gap of 4.
constexpr int RowPitch = 28;
// Marks the characters of an inserted entry.
constexpr int EntryProperty = QTextFormat::UserProperty + 1;

// Format for typed text, pasted text and separators. Its property is false, so a run of such
// characters ends an entry for IsEntryChar.
QTextCharFormat PlainFormat()
{
    QTextCharFormat format;
    format.setFontUnderline(false);
    format.setProperty(EntryProperty, false);
    return format;
}

// True when the character at this position belongs to an inserted entry. The document counts a
// closing paragraph mark, so "ann" has a character count of 4 and valid positions 0 to 2.
// Positions outside that range, -1 included, give false, and the loops in EntryAt rely on this to
// stop.
bool IsEntryChar(const QTextDocument* document, int position)
{
    if (position < 0 || position >= document->characterCount() - 1)
        return false;
    // A text cursor needs a non-const document. The cast changes nothing here, since the cursor
    // just moves and reads.
    QTextCursor cursor(const_cast<QTextDocument*>(document));
    cursor.setPosition(position);
    // charFormat reports the character before the cursor, so the cursor has to end up one past the
    // character asked about.
    cursor.setPosition(position + 1, QTextCursor::KeepAnchor);
    return cursor.charFormat().property(EntryProperty).toBool();
}

} // namespace

// ----------------------------------------------------------------------------------
// TZorvAddrBox

TZorvAddrBox::TZorvAddrBox(QWidget* parent) : QTextEdit(parent)
{
    setAcceptRichText(false);
    setTabChangesFocus(true);
    setLineWrapMode(QTextEdit::WidgetWidth);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // WidenSelection sets the cursor itself, which raises this signal again; m_adjusting stops it
    // from calling itself.
    connect(this, &QTextEdit::selectionChanged, this, [this] {
        if (!m_adjusting)
            WidenSelection();
    });
    // At either end of the text the cursor would pick up the format of a neighbouring entry, and
    // the next typed character would join it. Resetting to the plain format prevents that. The
    // handler stays out of the way while the box moves the cursor itself.
    connect(this, &QTextEdit::cursorPositionChanged, this, [this] {
        if (m_adjusting || m_inserting)
            return;
        const QTextCursor c = textCursor();
        if (!c.hasSelection() && (c.atStart() || c.atEnd()))
            setCurrentCharFormat(PlainFormat());
    });
}

// Finds the whole entry around a character by growing outwards until the entry property ends. In
// "ann; bob" with two entries, position 6 gives Start 5 and Length 3. Entries are told apart just
// by the plain characters between them, so two that touch count as one. Start and Length are left
// alone when the result is false.
bool TZorvAddrBox::EntryAt(int Position, int& Start, int& Length) const
{
    const QTextDocument* doc = document();
    if (!IsEntryChar(doc, Position))
        return false;
    int first = Position;
    while (IsEntryChar(doc, first - 1))
        --first;
    int last = Position;
    while (IsEntryChar(doc, last + 1))
        ++last;
    Start = first;
    Length = last - first + 1;
    return true;
}

// Grows a selection that cuts into an entry until it covers the entry. In "ann; bob", selecting 1
// to 6 becomes 0 to 8: the first character lies in "ann", which starts at 0, and the last one in
// "bob", which ends at 8.
void TZorvAddrBox::WidenSelection()
{
    QTextCursor c = textCursor();
    if (!c.hasSelection())
        return;
    int from = c.selectionStart();
    int to = c.selectionEnd();
    int start = 0, length = 0;
    if (EntryAt(from, start, length))
        from = start;
    // The selection end is exclusive, so the last selected character is at to - 1. Testing at to
    // would pull in an entry that merely begins where the selection stops.
    if (EntryAt(to - 1, start, length))
        to = start + length;
    if (from == c.selectionStart() && to == c.selectionEnd())
        return;
    m_adjusting = true;
    // Anchor and position keep their order, so a selection dragged backwards still extends from
    // the same end afterwards.
    const bool forward = c.position() >= c.anchor();
    c.setPosition(forward ? from : to);
    c.setPosition(forward ? to : from, QTextCursor::KeepAnchor);
    setTextCursor(c);
    m_adjusting = false;
}

// Keeps entries whole under the keyboard: Backspace and Delete take out an entire entry, and
// typing inside one is refused. Other keys go to the base class, with the plain format set first
// for printable ones.
void TZorvAddrBox::keyPressEvent(QKeyEvent* event)
{
    // Return and Enter are left to the parent widget, so the keys add no paragraph here.
    // AddAddress looks at the first paragraph alone to decide whether the box is empty.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->ignore();
        return;
    }
    QTextCursor c = textCursor();
    const bool backspace = event->key() == Qt::Key_Backspace;
    const bool del = event->key() == Qt::Key_Delete;
    int start = 0, length = 0;
    if (!c.hasSelection() && (backspace || del)) {
        // The next key press removes the whole entry: it is selected first.
        const int position = backspace ? c.position() - 1 : c.position();
        // Backspace looks at the character before the cursor, Delete at the one after it. In "ann;
        // bob" with the cursor at 3, Backspace finds "ann" and removes 0 to 3 in this one key
        // press, while Delete finds the semicolon and goes on to the base class.
        if (EntryAt(position, start, length)) {
            m_adjusting = true;
            c.setPosition(start);
            c.setPosition(start + length, QTextCursor::KeepAnchor);
            c.removeSelectedText();
            setTextCursor(c);
            setCurrentCharFormat(PlainFormat());
            m_adjusting = false;
            return;
        }
    }
    // Keys without text, such as the arrows, and those giving a control character do not count as
    // typing and stay usable inside an entry.
    const bool typing = !event->text().isEmpty() && event->text().at(0).isPrint();
    // The cursor is inside an entry when the characters on both sides belong to one. At an entry's
    // edge one side is plain or missing, so typing there is allowed.
    if (typing && !c.hasSelection() && EntryAt(c.position() - 1, start, length) && EntryAt(c.position(), start, length)) {
        // Inside an entry: entries change only as a whole.
        QApplication::beep();
        return;
    }
    // Right after an entry the cursor would carry on with the entry's format and the typed
    // character would become part of it.
    if (typing)
        setCurrentCharFormat(PlainFormat());
    QTextEdit::keyPressEvent(event);
}

// Takes pasted or dropped content as plain text only. simplified() turns line breaks and runs of
// blanks into single spaces, which keeps a pasted list in one paragraph, and the plain format
// keeps it from counting as an entry.
void TZorvAddrBox::insertFromMimeData(const QMimeData* source)
{
    if (!source->hasText())
        return;
    QTextCursor c = textCursor();
    c.insertText(source->text().simplified(), PlainFormat());
}

// Appends one entry at the end, wherever the cursor was, and leaves the cursor after it. A box
// that already holds text gets "; " first: adding "bob" to "ann" gives "ann; bob". That separator
// is plain, which is what makes EntryAt see two entries.
void TZorvAddrBox::AddAddress(const QString& Entry)
{
    // Keeps the cursorPositionChanged handler from changing the current format halfway through the
    // insertion.
    m_inserting = true;
    // A box can be filled before its window is shown; it takes the focus only when it is visible.
    if (isVisible())
        setFocus();
    QTextCursor c(document());
    c.movePosition(QTextCursor::End);
    if (!document()->firstBlock().text().trimmed().isEmpty())
        c.insertText(QStringLiteral("; "), PlainFormat());
    QTextCharFormat entry;
    entry.setFontUnderline(true);
    entry.setProperty(EntryProperty, true);
    c.insertText(Entry, entry);
    // Both this cursor and the widget go back to the plain format, so typing after the new entry
    // starts ordinary text.
    c.setCharFormat(PlainFormat());
    setTextCursor(c);
    setCurrentCharFormat(PlainFormat());
    m_inserting = false;
}

// Builds the map from field name to label out of the "label=field" lines: "Assigned=Owner" stores
// "owner" with "Assigned". Keys are lower case, so lookups must be lowered too. Lines with no
// equals sign or nothing before it are skipped, and for a repeated field the last line wins.
void TZorvAddrBox::BuildFieldMap()
{
    m_labelOfField.clear();
    for (const QString& line : FieldLabels) {
        const int eq = line.indexOf(QLatin1Char('='));
        if (eq > 0)
            m_labelOfField.insert(line.mid(eq + 1).trimmed().toLower(), line.left(eq).trimmed());
    }
}

// Turns the shown text back into the stored form by replacing labels in brackets with their field
// names. With the line "Assigned=Owner", "[Assigned]; ann" becomes "[Owner]; ann". It builds its
// own map in the label-to-field direction, so SetRecipients need not have run before.
QString TZorvAddrBox::GetRecipients() const
{
    QStringList entries;
    SplitToStringList(entries, toPlainText());
    QHash<QString, QString> fieldOfLabel;
    for (const QString& line : FieldLabels) {
        const int eq = line.indexOf(QLatin1Char('='));
        if (eq > 0)
            fieldOfLabel.insert(line.left(eq).trimmed().toLower(), line.mid(eq + 1).trimmed());
    }
    QStringList result;
    for (QString entry : entries) {
        entry = entry.trimmed();
        if (entry.isEmpty())
            continue;
        if (entry.startsWith(QLatin1Char('[')) && entry.endsWith(QLatin1Char(']'))) {
            const QString field = fieldOfLabel.value(entry.mid(1, entry.size() - 2).toLower());
            // Brackets around something that is no known label are kept as typed.
            if (!field.isEmpty())
                entry = QLatin1Char('[') + field + QLatin1Char(']');
        }
        result << entry;
    }
    return result.join(QStringLiteral("; "));
}

// Replaces the content with a stored list, showing field names in brackets as their labels. Each
// entry goes in through AddAddress and so becomes a unit. FieldLabels must be set before the call,
// because the map is built from it here.
void TZorvAddrBox::SetRecipients(const QString& Stored)
{
    clear();
    BuildFieldMap();
    QStringList entries;
    SplitToStringList(entries, Stored);
    for (QString entry : entries) {
        entry = entry.trimmed();
        if (entry.isEmpty())
            continue;
        if (entry.startsWith(QLatin1Char('[')) && entry.endsWith(QLatin1Char(']'))) {
            const QString field = MapLegacyFieldNameOf(entry.mid(1, entry.size() - 2));
            const QString label = m_labelOfField.value(field.toLower());
            // A field that has no label is left out of the box, so GetRecipients will not return
            // it afterwards.
            if (label.isEmpty())
                continue;
            entry = QLatin1Char('[') + label + QLatin1Char(']');
        }
        AddAddress(entry);
    }
}

// Turns the text of a recipient box into the list that is sent. An entry without an at sign is
// taken as a key of the people table and replaced by that person's mail address. If none is found,
// it stays as typed. Empty entries vanish, and the rest are joined again with "; ".
QString ExpandComposeAddresses(const QString& Text)
{
    QStringList entries;
    SplitToStringList(entries, Text);
    QStringList result;
    for (QString entry : entries) {
        entry = entry.trimmed();
        if (entry.isEmpty())
            continue;
        if (!entry.contains(QLatin1Char('@'))) {
            const QString address = LookupFieldByKey(loginInformation.People, entry, fn_Email).trimmed();
            if (!address.isEmpty())
                entry = address;
        }
        result << entry;
    }
    return result.join(QStringLiteral("; "));
}

// ----------------------------------------------------------------------------------
// TSMTPForm

TSMTPForm::TSMTPForm(QWidget* owner) : TZorvForm(owner), msSMTP1(std::make_unique<TmsSMTP>())
{
    setObjectName(QStringLiteral("SMTPForm"));
    setWindowTitle(QStringLiteral("Mail Message"));
    setAcceptDrops(true);
    auto* main = new QVBoxLayout(this);
    main->setContentsMargins(0, 0, 0, 0);
    main->setSpacing(0);

    auto* menu = new QMenuBar(this);
    main->setMenuBar(menu);
    QMenu* file = menu->addMenu(QStringLiteral("&File"));
    file->setStatusTip(QStringLiteral("Send, Cancel, Attach files, or close Mail"));
    auto addItem = [this](QMenu* m, const QString& name, const QString& text, const QString& hint,
                          const QKeySequence& key = {}) {
        // A separator caption still yields an action with a name, so callers can treat the results
        // alike. For a hint of the form "short|long" the status tip takes the part after the last
        // bar; a hint without a bar is used whole.
        QAction* a = IsSeparatorCaption(text) ? m->addSeparator() : m->addAction(text);
        a->setObjectName(name);
        a->setStatusTip(hint.section(QLatin1Char('|'), -1));
        if (!key.isEmpty())
            a->setShortcut(key);
        return a;
    };
    SendItem = addItem(file, QStringLiteral("Send1"), QStringLiteral("&Send"), QStringLiteral("Sends the mail"));
    CancelItem = addItem(file, QStringLiteral("Cancel1"), QStringLiteral("&Cancel"),
                         QStringLiteral("Cancels the mail send in progress"));
    CancelItem->setEnabled(false);
    AttachItem = addItem(file, QStringLiteral("Attach1"), QStringLiteral("&Attach"),
                         QStringLiteral("Attaches a file to the mail"));
    DeleteAttachmentItem = addItem(file, QStringLiteral("DeletedAttachment1"), QStringLiteral("Deleted Attachment"),
                                   QStringLiteral("Deletes the selected mail attachement"), QKeySequence(Qt::Key_Delete));
    // The action is also added to ListView1 further down. With this context Delete works while the
    // list has the focus and remains an ordinary editing key in the body and the address boxes.
    DeleteAttachmentItem->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    file->addSeparator();
    // "&Cancel" holds the C of this menu.
    CloseItem = addItem(file, QStringLiteral("Close1"), QStringLiteral("C&lose"), QStringLiteral("Closes the mail window"),
                        QKeySequence(Qt::ALT | Qt::Key_F4));
    QMenu* edit = menu->addMenu(QStringLiteral("&Edit"));
    edit->setStatusTip(QStringLiteral("Cut, copy, or paste selection"));
    auto focusedEdit = [] { return QApplication::focusWidget(); };
    // Calls the slot by name on whichever widget has the focus, so one handler serves the address
    // boxes, the subject line and the body, which share no common edit class.
    auto invoke = [focusedEdit](const char* slot) {
        if (QWidget* w = focusedEdit())
            QMetaObject::invokeMethod(w, slot);
    };
    connect(addItem(edit, QStringLiteral("Undo1"), QStringLiteral("&Undo"), {}, QKeySequence(Qt::CTRL | Qt::Key_Z)),
            &QAction::triggered, this, [invoke] { invoke("undo"); });
    QAction* cut = addItem(edit, QStringLiteral("Cut1"), QStringLiteral("Cu&t"),
                           QStringLiteral("Cuts the selection and puts it on the Clipboard"), QKeySequence(Qt::CTRL | Qt::Key_X));
    QAction* copy = addItem(edit, QStringLiteral("Copy1"), QStringLiteral("&Copy"),
                            QStringLiteral("Copies the selection and puts it on the Clipboard"), QKeySequence(Qt::CTRL | Qt::Key_C));
    QAction* paste = addItem(edit, QStringLiteral("Paste1"), QStringLiteral("&Paste"),
                             QStringLiteral("Inserts the contents of the Clipboard"), QKeySequence(Qt::CTRL | Qt::Key_V));
    QAction* all = addItem(edit, QStringLiteral("SelectAll1"), QStringLiteral("Select A&ll"), {},
                           QKeySequence(Qt::CTRL | Qt::Key_A));
    for (QAction* a : {cut, copy, paste, all})
        a->setShortcutContext(Qt::WidgetShortcut); // the edits handle the keys themselves
    connect(cut, &QAction::triggered, this, [invoke] { invoke("cut"); });
    connect(copy, &QAction::triggered, this, [invoke] { invoke("copy"); });
    connect(paste, &QAction::triggered, this, [invoke] { invoke("paste"); });
    connect(all, &QAction::triggered, this, [invoke] { invoke("selectAll"); });
    QMenu* view = menu->addMenu(QStringLiteral("&View"));
    view->setStatusTip(QStringLiteral("View large buttons, Copy, and Blind Copy fields"));
    LargeButtonsItem = addItem(view, QStringLiteral("LargeButtons1"), QStringLiteral("&Large Buttons"), {});
    CCItem = addItem(view, QStringLiteral("CC1"), QStringLiteral("&CC"), QStringLiteral("Shows or hides the CC field"));
    BCCItem = addItem(view, QStringLiteral("BCC1"), QStringLiteral("&BCC"), QStringLiteral("Shows or hides the BCC field"));
    ImportanceItem = addItem(view, QStringLiteral("Importance1"), QStringLiteral("&Importance"), {});
    for (QAction* a : {LargeButtonsItem, CCItem, BCCItem, ImportanceItem})
        a->setCheckable(true);
    // Each toggle lays out the header again, which needs m_rows. Nothing may check these items
    // before the rows are filled in below.
    for (QAction* a : {CCItem, BCCItem, ImportanceItem})
        connect(a, &QAction::toggled, this, [this] { LayoutHeader(); });

    // Tool panel.
    auto* tools = new QFrame(this);
    tools->setObjectName(QStringLiteral("ToolPanel"));
    tools->setFrameShape(QFrame::Panel);
    tools->setFrameShadow(QFrame::Raised);
    auto* toolRow = new QHBoxLayout(tools);
    toolRow->setContentsMargins(2, 2, 2, 2);
    toolRow->setSpacing(1);
    auto addButton = [&](const QString& name, const QString& caption, const QString& hint) {
        auto* b = new TWin97Button(tools);
        b->setObjectName(name);
        b->SetCaption(caption);
        b->setToolTip(hint);
        // The command's picture left of the caption.
        SetCommandGlyph(b, caption.toLower());
        b->setFixedSize(72, 24);
        toolRow->addWidget(b);
        return b;
    };
    SendBtn = addButton(QStringLiteral("SendBtn"), QStringLiteral("Send"), QStringLiteral("Send Mail|Sends the mail"));
    CancelBtn = addButton(QStringLiteral("CancelBtn"), QStringLiteral("Cancel"),
                          QStringLiteral("Cancel Mail|Cancels the mail send in progress"));
    CancelBtn->setEnabled(false);
    AttachBtn = addButton(QStringLiteral("AttachBtn"), QStringLiteral("Attach"),
                          QStringLiteral("Attach File|Attaches a file to the mail"));
    toolRow->addSpacing(8);
    CutBtn = addButton(QStringLiteral("CutBtn"), QStringLiteral("Cut"), QStringLiteral("Cut|Cuts the selection and puts it on the Clipboard"));
    CopyBtn = addButton(QStringLiteral("CopyBtn"), QStringLiteral("Copy"), QStringLiteral("Copy|Copies the selection and puts it on the Clipboard"));
    PasteBtn = addButton(QStringLiteral("PasteBtn"), QStringLiteral("Paste"), QStringLiteral("Paste|Inserts the contents of the Clipboard"));
    // The buttons act on the focused widget through invoke. If a click moved the focus to the
    // button, there would be no edit left to cut from or paste into.
    for (TWin97Button* b : {CutBtn, CopyBtn, PasteBtn})
        b->setFocusPolicy(Qt::NoFocus);
    toolRow->addStretch();
    main->addWidget(tools);

    // Header rows: To, CC, BCC, Subject, Importance.
    m_header = new QWidget(this);
    m_header->setObjectName(QStringLiteral("HeaderPanel"));
    // Builds the button in front of a recipient row; it opens the name picker on that row's box.
    // Option 2 asks for the address columns and leaves out the field entries.
    auto rowButton = [this](const QString& name, const QString& caption, TZorvAddrBox* box) {
        auto* b = new QPushButton(caption, m_header);
        b->setObjectName(name);
        b->setFocusPolicy(Qt::TabFocus);
        connect(b, &QPushButton::clicked, this, [box] { SelectNames(box, 2, 820); });
        return b;
    };
    ToEdit = new TZorvAddrBox(m_header);
    ToEdit->setObjectName(QStringLiteral("ToEdit"));
    CCEdit = new TZorvAddrBox(m_header);
    CCEdit->setObjectName(QStringLiteral("CCEdit"));
    BCCEdit = new TZorvAddrBox(m_header);
    BCCEdit->setObjectName(QStringLiteral("BCCEdit"));
    SubjectEdit = new QLineEdit(m_header);
    SubjectEdit->setObjectName(QStringLiteral("SubjectEdit"));
    ImportEdit = new QComboBox(m_header);
    ImportEdit->setObjectName(QStringLiteral("ImportEdit"));
    // The index is passed to SendMailMessage as the importance, 0 for Low to 2 for High, so the
    // order of these items matters.
    ImportEdit->addItems({QStringLiteral("Low"), QStringLiteral("Normal"), QStringLiteral("High")});
    ImportEdit->setCurrentIndex(1);
    auto* subjectLabel = new QLabel(QStringLiteral("Subject:"), m_header);
    auto* importLabel = new QLabel(QStringLiteral("&Importance:"), m_header);
    importLabel->setBuddy(ImportEdit);
    // LayoutHeader addresses the rows by index: 1, 2 and 4 follow the CC, BCC and Importance
    // items, and 0 and 3 are shown at all times. Reordering here means changing its table as well.
    m_rows[0] = {rowButton(QStringLiteral("ToBtn"), QStringLiteral("Send To&..."), ToEdit), ToEdit};
    m_rows[1] = {rowButton(QStringLiteral("CCBtn"), QStringLiteral("&CC..."), CCEdit), CCEdit};
    m_rows[2] = {rowButton(QStringLiteral("BCCBtn"), QStringLiteral("&BCC..."), BCCEdit), BCCEdit};
    m_rows[3] = {subjectLabel, SubjectEdit};
    m_rows[4] = {importLabel, ImportEdit};
    main->addWidget(m_header);

    BodyMemo = new TZorvMemo(this);
    BodyMemo->setObjectName(QStringLiteral("BodyMemo"));
    BodyMemo->setFont(QFont(QStringLiteral("Courier New"), 10));
    main->addWidget(BodyMemo, 1);

    m_attachFrame = new QFrame(this);
    m_attachFrame->setObjectName(QStringLiteral("AttachFrame"));
    auto* attachLayout = new QVBoxLayout(m_attachFrame);
    attachLayout->setContentsMargins(0, 2, 0, 0);
    ListView1 = new QListWidget(m_attachFrame);
    ListView1->setObjectName(QStringLiteral("ListView1"));
    ListView1->setViewMode(QListView::IconMode);
    ListView1->setIconSize(QSize(32, 32));
    ListView1->setFlow(QListView::LeftToRight);
    ListView1->setWrapping(false);
    ListView1->setFixedHeight(76);
    ListView1->addAction(DeleteAttachmentItem);
    attachLayout->addWidget(ListView1);
    m_attachFrame->hide();
    main->addWidget(m_attachFrame);

    StatusBar = new TSmartStatusBar(this);
    StatusBar->setObjectName(QStringLiteral("StatusBar"));
    TSmartStatusPanel panel;
    panel.Width = 150;
    StatusBar->AddPanel(panel);
    StatusBar->setFixedHeight(22);
    ProgressBar1 = new QProgressBar(StatusBar);
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setTextVisible(false);
    ProgressBar1->hide();
    // The bar is a plain child of the status bar, outside its panels, so it is placed by hand near
    // the right edge. At a width of 560 it runs from 392 to 542, leaving 18 pixels free.
    StatusBar->OnResize = [this](TSmartStatusBar* bar) {
        ProgressBar1->setGeometry(bar->width() - 150 - 18, 3, 150, bar->height() - 6);
    };
    main->addWidget(StatusBar);

    connect(SendItem, &QAction::triggered, this, [this] { SendClick(); });
    connect(SendBtn, &QAbstractButton::clicked, this, [this] { SendClick(); });
    connect(CancelItem, &QAction::triggered, this, [this] { CancelClick(); });
    connect(CancelBtn, &QAbstractButton::clicked, this, [this] { CancelClick(); });
    connect(AttachItem, &QAction::triggered, this, [this] { AttachClick(); });
    connect(AttachBtn, &QAbstractButton::clicked, this, [this] { AttachClick(); });
    connect(DeleteAttachmentItem, &QAction::triggered, this, [this] { DeleteAttachmentClick(); });
    connect(CloseItem, &QAction::triggered, this, [this] { CloseWith(mrCancel); });
    connect(CutBtn, &QAbstractButton::clicked, this, [invoke] { invoke("cut"); });
    connect(CopyBtn, &QAbstractButton::clicked, this, [invoke] { invoke("copy"); });
    connect(PasteBtn, &QAbstractButton::clicked, this, [invoke] { invoke("paste"); });
    // The row number is the index into FileList, which is kept in step with the list.
    connect(ListView1, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) {
        const int row = ListView1->row(item);
        if (row >= 0 && row < FileList.size())
            OpenDocument(this, FileList.at(row), QString());
    });

    RestoreFormLayout(this, LayoutIni, mailFormSection, true);
    // Checking an item fires LayoutHeader, so this has to come after the rows exist. Without
    // LayoutIni the three optional rows start hidden.
    if (LayoutIni) {
        CCItem->setChecked(LayoutIni->ReadBool(mailFormSection, QStringLiteral("CC"), false));
        BCCItem->setChecked(LayoutIni->ReadBool(mailFormSection, QStringLiteral("BCC"), false));
        ImportanceItem->setChecked(LayoutIni->ReadBool(mailFormSection, QStringLiteral("Importance"), false));
    }
    msSMTP1->DefaultPort = 25;
    // MailInfo is used without a check, so it must exist before a compose window is created.
    msSMTP1->SetTimeOut(MailInfo->SMTPTimeout);
    msSMTP1->OnOpen = [this] { SetStatus(QStringLiteral("Opening connection...")); };
    msSMTP1->OnSending = [this] { SetStatus(QStringLiteral("Sending message...")); };
    // The bar appears with the first progress above zero and is hidden again by SetSending when
    // the sending ends.
    msSMTP1->OnProgress = [this](int percent, qint64) {
        ProgressBar1->setValue(percent);
        if (percent > 0)
            ProgressBar1->show();
    };
    // With mrOk set, closeEvent lets the window go without the discard question.
    msSMTP1->OnMailSent = [this] {
        SetStatus(QStringLiteral("Message sent"));
        ProgressBar1->setValue(0);
        ModalResult = mrOk;
    };
    msSMTP1->OnCancel = [this] { SetStatus(QStringLiteral("Operation has been canceled")); };
    msSMTP1->OnClosed = [this] { SetStatus(QString()); };
    // m_errorShown tells SendClick that the user has already seen this failure, so the exception
    // that follows is not reported a second time.
    msSMTP1->OnError = [this](QString& text) {
        SetStatus(QString());
        m_errorShown = true;
        MessageBoxDlg(QStringLiteral("Mail Error"), text, mtError, mbOK);
    };
    msSMTP1->OnAddressRejected = [this](const QString& address, bool&, const QString& reply) {
        SetStatus(QString());
        m_errorShown = true;
        MessageBoxDlg(QStringLiteral("Mail Error"),
                      QStringLiteral("Cannot send mail to: ") + address + QLatin1Char('\r') + reply + QStringLiteral("\r\r"),
                      mtError, mbOK);
    };
    resize(560, 420);
    LayoutHeader();
}

// Saves the flags that the constructor reads. The menu items are child objects of the window and
// still exist here, since children are deleted after this body has run.
TSMTPForm::~TSMTPForm()
{
    if (LayoutIni) {
        LayoutIni->WriteBool(mailFormSection, QStringLiteral("CC"), CCItem->isChecked());
        LayoutIni->WriteBool(mailFormSection, QStringLiteral("BCC"), BCCItem->isChecked());
        LayoutIni->WriteBool(mailFormSection, QStringLiteral("Importance"), ImportanceItem->isChecked());
        SaveFormLayout(this, LayoutIni, mailFormSection, true);
    }
}

// Places the header rows by hand and closes the gaps of hidden ones. With CC and Importance shown
// and BCC hidden, the rows start at 2, 30, 58 and 86, and the header becomes 116 high.
void TSMTPForm::LayoutHeader()
{
    const bool shown[5] = {true, CCItem->isChecked(), BCCItem->isChecked(), true, ImportanceItem->isChecked()};
    const int buttonWidth = 80;
    const int width = m_header->width() > 0 ? m_header->width() : this->width();
    int top = 2;
    for (int i = 0; i < 5; ++i) {
        for (QWidget* w : m_rows[i])
            w->setVisible(shown[i]);
        if (!shown[i])
            continue;
        m_rows[i][0]->setGeometry(4, top, buttonWidth, RowPitch - 4);
        // Fields start at 88 and end 4 pixels before the right edge: a width of 560 gives 560 - 80
        // - 12 = 468. The importance list has a fixed 100, and no field gets narrower than 20.
        const int boxWidth = i == 4 ? 100 : width - buttonWidth - 12;
        m_rows[i][1]->setGeometry(buttonWidth + 8, top, qMax(20, boxWidth), RowPitch - 4);
        top += RowPitch;
    }
    m_header->setFixedHeight(top + 2);
}

// The header has no layout manager of its own, so its fields follow the window width only through
// this call.
void TSMTPForm::resizeEvent(QResizeEvent* event)
{
    TZorvForm::resizeEvent(event);
    LayoutHeader();
}

void TSMTPForm::SetStatus(const QString& text)
{
    StatusBar->SetPanelText(0, text);
}

// Adds a file to the list view and to FileList together, so that row i of the view is entry i of
// FileList. Opening and deleting by row depend on this. The view shows the bare file name; the
// full path is in FileList and the tooltip. A file added twice gets two rows.
void TSMTPForm::AddAttachment(const QString& FileName)
{
    const QFileInfo info(FileName);
    auto* item = new QListWidgetItem(QFileIconProvider().icon(info), info.fileName(), ListView1);
    item->setToolTip(FileName);
    FileList << FileName;
    m_attachFrame->setVisible(!FileList.isEmpty());
    update();
}

void TSMTPForm::AttachClick()
{
    const QStringList files =
        PromptOpenFileNames(this, QStringLiteral("Select Attachment"), QString(), QStringLiteral("All Files (*)"));
    for (const QString& file : files)
        AddAttachment(file);
}

// Removes the selected attachment from both lists by the same index, so of two equal files just
// the selected one goes. Without a selection it does nothing.
void TSMTPForm::DeleteAttachmentClick()
{
    const int row = ListView1->currentRow();
    if (row < 0)
        return;
    // takeItem hands the item over to the caller, which must delete it.
    delete ListView1->takeItem(row);
    FileList.removeAt(row);
    m_attachFrame->setVisible(!FileList.isEmpty());
}

void TSMTPForm::dragEnterEvent(QDragEnterEvent* event)
{
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void TSMTPForm::dropEvent(QDropEvent* event)
{
    // The window itself stays enabled during a send and would still take drops. SendMailMessage
    // holds a pointer to FileList, so the list must not change until it is done.
    if (m_sending) {
        QApplication::beep();
        return;
    }
    const QList<QUrl> urls = event->mimeData()->urls();
    // Only the first file of a drop is taken.
    if (!urls.isEmpty() && urls.first().isLocalFile())
        AddAttachment(urls.first().toLocalFile());
    event->acceptProposedAction();
}

// Locks the window for a send and releases it afterwards. Calls must come in pairs, because
// override cursors are stacked and each one set needs one restore. The header fields stay enabled;
// SendClick has read them before the transfer begins.
void TSMTPForm::SetSending(bool on)
{
    m_sending = on;
    for (QAction* a : {SendItem, AttachItem, CloseItem, DeleteAttachmentItem})
        a->setEnabled(!on);
    // The menus are found by their titles, so a title changed in the constructor must be changed
    // here too. The File menu stays enabled because Cancel is in it.
    for (QMenu* m : findChildren<QMenu*>()) {
        if (m->title() == QLatin1String("&Edit") || m->title() == QLatin1String("&View"))
            m->setEnabled(!on);
    }
    for (QWidget* w : std::initializer_list<QWidget*>{BodyMemo, ListView1, SendBtn, AttachBtn, CutBtn, CopyBtn, PasteBtn})
        w->setEnabled(!on);
    CancelItem->setEnabled(on);
    CancelBtn->setEnabled(on);
    if (on) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
    } else {
        QApplication::restoreOverrideCursor();
        ProgressBar1->hide();
    }
}

// Sends the mail and closes the window on success; on failure the window stays open with its text.
// Names are expanded here rather than in the boxes, so the user still sees the names after a
// failed attempt.
void TSMTPForm::SendClick()
{
    // The window can still receive events while a mail is being sent, so a second start is turned
    // away here.
    if (m_sending)
        return;
    const QString to = ExpandComposeAddresses(ToEdit->toPlainText());
    // A hidden CC or BCC row contributes nothing, even if its box still holds text.
    const QString cc = CCItem->isChecked() ? ExpandComposeAddresses(CCEdit->toPlainText()) : QString();
    const QString bcc = BCCItem->isChecked() ? ExpandComposeAddresses(BCCEdit->toPlainText()) : QString();
    const QString body = BodyMemo->toPlainText().trimmed();
    // Clears what an earlier attempt left behind, so neither an old result nor an old error flag
    // affects this one.
    ModalResult = 0;
    m_errorShown = false;
    SetSending(true);
    bool sent = false;
    try {
        SendMailMessage(msSMTP1.get(), loginInformation.People, loginInformation.LoginID, loginInformation.UserName, to, cc, bcc,
                        SubjectEdit->text(), body, QString(), QString(), ImportEdit->currentIndex(), &FileList);
        sent = true;
    } catch (const Exception& e) {
        // The controls and the cursor are restored before an error is shown. A cancel by the user
        // is no error and passes silently.
        SetSending(false);
        // The window stays open with everything enabled so the user can correct and send
        // again; the failure goes to the program's error handler unless its box was shown.
        if (!m_errorShown && !dynamic_cast<const ECanceledError*>(&e))
            HandleApplicationException(e);
        return;
    }
    // This must come before CloseWith, since closeEvent refuses to close while m_sending is set.
    SetSending(false);
    if (sent)
        CloseWith(mrOk);
}

// This only asks the client to stop. The controls come back when SendMailMessage returns or throws
// inside SendClick.
void TSMTPForm::CancelClick()
{
    msSMTP1->Cancel();
}

// The result has to be set before close, because closeEvent reads it to decide whether to ask.
void TSMTPForm::CloseWith(int result)
{
    ModalResult = result;
    close();
}

// Decides whether the window may close. During a send it refuses; after mrOk it closes at once;
// otherwise it asks, and any answer but Yes keeps the window open. Closing from the title bar
// comes through here too and ends as mrCancel.
void TSMTPForm::closeEvent(QCloseEvent* event)
{
    if (m_sending) {
        MessageBoxDlg(QStringLiteral("Mail Error"), QStringLiteral("Transfer in Progress.  Click Cancel button first."),
                      mtError, mbOK);
        event->ignore();
        return;
    }
    if (ModalResult != mrOk) {
        ModalResult = mrCancel;
        if (MessageBoxDlg(QStringLiteral("Discard Mail"), QStringLiteral("Do you want to discard this mail?\r\r"),
                          mtConfirmation, mbYesNo) != mrYes) {
            event->ignore();
            return;
        }
    }
    event->accept();
    // m_loop is set only while ShowModal is running.
    if (m_loop)
        m_loop->quit();
}

// Shows the window modally and waits in a loop of its own until closeEvent accepts a close and
// quits it. The loop lives on the stack, so m_loop is cleared as soon as it has ended.
int TSMTPForm::ShowModal()
{
    setWindowModality(Qt::ApplicationModal);
    show();
    QEventLoop loop;
    m_loop = &loop;
    loop.exec();
    m_loop = nullptr;
    return ModalResult;
}

// ----------------------------------------------------------------------------------
// TSelNamesForm

TSelNamesForm::TSelNamesForm(QWidget* parent, int Options, int HelpContext)
    : QDialog(parent), HelpContext(HelpContext), m_options(Options)
{
    setWindowTitle(QStringLiteral("Select Names"));
    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("Send To:"), this));
    AddrBox = new TZorvAddrBox(this);
    AddrBox->setFixedHeight(48);
    top->addWidget(AddrBox, 1);
    layout->addLayout(top);
    NamesView = new QTreeWidget(this);
    NamesView->setObjectName(QStringLiteral("NamesView"));
    NamesView->setRootIsDecorated(false);
    NamesView->setSelectionBehavior(QAbstractItemView::SelectRows);
    NamesView->setSortingEnabled(true);
    NamesView->sortByColumn(0, Qt::AscendingOrder);
    layout->addWidget(NamesView, 1);
    auto* buttons = new QHBoxLayout;
    AddNameBtn = new QPushButton(QStringLiteral("Add Name"), this);
    AddNameBtn->setEnabled(false);
    buttons->addWidget(AddNameBtn);
    buttons->addStretch();
    const TDlgButtons dlgButtons = AddDlgButtons(this, buttons, QStringLiteral("Help"), dbDefaultOK | dbHints);
    layout->addLayout(buttons);
    connect(dlgButtons.OK, &QPushButton::clicked, this, &QDialog::accept);
    connect(dlgButtons.Cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(AddNameBtn, &QPushButton::clicked, this, [this] { AddNameClick(); });
    // A double click does not pass through the button and its enabled state, so AddNameClick
    // checks the entry again.
    connect(NamesView, &QTreeWidget::itemDoubleClicked, this, [this] { AddNameClick(); });
    // The value 2 marks a person without a mail address. The item is null when the list loses its
    // current row, which also disables the button.
    connect(NamesView, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
        AddNameBtn->setEnabled(item && item->data(0, Qt::UserRole).toInt() != 2);
    });
    resize(420, 320);
}

// Fills the list from two option bits: 1 adds people fields in brackets, 2 adds the address column
// and marks people who have no address. Every row keeps a kind in its user data: 0 for a field, 1
// for a person, 2 for a person who cannot be added. Without an open people table the list ends
// after the fields.
void TSelNamesForm::Fill()
{
    NamesView->clear();
    const bool addresses = (m_options & 2) != 0;
    NamesView->setHeaderLabels(addresses ? QStringList{QStringLiteral("Name"), QStringLiteral("Mail Address"),
                                                       QStringLiteral("Person")}
                                         : QStringList{QStringLiteral("Name"), QStringLiteral("Person")});
    if (m_options & 1) {
        for (const QString& field : PeopleFields) {
            if (!IsLogSchemaField(field))
                continue;
            auto* item = new QTreeWidgetItem(NamesView, {QLatin1Char('[') + field + QLatin1Char(']')});
            item->setData(0, Qt::UserRole, 0);
        }
    }
    TTable* people = loginInformation.People;
    if (!people || !people->Active())
        return;
    // A table of its own: the caller's range and current row stay as they were.
    TTable walk;
    walk.SetSessionName(people->SessionName());
    walk.SetDatabaseName(people->DatabaseName());
    walk.SetTableName(people->TableName());
    walk.Open();
    // The range works on the current index, so the index is chosen first. The range then keeps the
    // records whose leading index field is 0.
    UseInactiveKeyIndex(&walk);
    walk.SetRange({0}, {0});
    // A field that the table lacks gives null and is read as empty text below.
    TField* email = walk.FindField(fn_Email);
    TField* first = walk.FindField(QStringLiteral("_First_Name"));
    TField* last = walk.FindField(QStringLiteral("_Last_Name"));
    for (walk.First(); !walk.Eof(); walk.Next()) {
        const QString login = walk.Fields(0)->AsString();
        const QString address = email ? email->AsString().trimmed() : QString();
        // The trim removes the joining space when one part is missing: an empty first name and
        // "Lee" give "Lee".
        const QString person =
            QStringList{first ? first->AsString() : QString(), last ? last->AsString() : QString()}.join(QLatin1Char(' ')).trimmed();
        auto* item = new QTreeWidgetItem(NamesView);
        item->setText(0, login);
        // A missing address matters only when addresses are asked for. Without option 2 everyone
        // gets 1 and can be added.
        const int image = addresses && address.isEmpty() ? 2 : 1;
        item->setData(0, Qt::UserRole, image);
        if (addresses) {
            item->setText(1, address);
            item->setText(2, person);
            if (image == 2)
                item->setForeground(0, palette().color(QPalette::Disabled, QPalette::Text));
        } else {
            item->setText(1, person);
        }
    }
}

// Gives the first column 55 percent and the second the remainder. Subtracting instead of taking 45
// percent loses no pixel to rounding: a width of 401 gives 220 and 181.
void TSelNamesForm::SizeColumns()
{
    int width = NamesView->viewport()->width();
    NamesView->setColumnWidth(0, width * 55 / 100);
    NamesView->setColumnWidth(1, width - width * 55 / 100);
    if (NamesView->columnCount() > 2)
        NamesView->setColumnWidth(2, width - width * 55 / 100);
}

// Fill sets the header labels and with them the number of columns, which SizeColumns asks for, so
// the order matters. Each show reads the people again.
void TSelNamesForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    Fill();
    SizeColumns();
}

void TSelNamesForm::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    SizeColumns();
}

void TSelNamesForm::AddNameClick()
{
    QTreeWidgetItem* item = NamesView->currentItem();
    if (!item)
        return;
    if (item->data(0, Qt::UserRole).toInt() == 2) {
        MessageBoxDlg(QStringLiteral("Cannot Add User"),
                      QStringLiteral("The user does not have an email address and cannot be added."), mtError, mbOK);
        return;
    }
    // The entry is the login name from the first column, not the mail address.
    // ExpandComposeAddresses looks up the address when the mail is sent.
    AddrBox->AddAddress(item->text(0));
    // AddAddress moved the focus into the box; giving it back lets the user go on picking from the
    // list.
    NamesView->setFocus();
}

// Lets the user edit a copy of the box in the picker and copies it back on OK, so Cancel leaves
// Box as it was. The content is copied as rich text because the marks that make an entry a unit
// are character formats, which a plain string would lose.
void SelectNames(TZorvAddrBox* Box, int Options, int HelpContext)
{
    TSelNamesForm form(Box->window(), Options, HelpContext);
    form.AddrBox->FieldLabels = Box->FieldLabels;
    CopyRichText(form.AddrBox, Box);
    if (TDialogSeam::ExecModal(form) == QDialog::Accepted)
        CopyRichText(Box, form.AddrBox);
}

// ----------------------------------------------------------------------------------

void SendSMTPMail(const QString& ToText, const QString& Subject, const QString& Body, const QStringList& Files)
{
    // Opens a compose window filled with the given values and returns when it is closed. The modal
    // result is not passed on, so the caller does not learn whether the mail was sent. ToText goes
    // in as ordinary text and can be edited character by character.
    TSMTPForm form;
    form.ToEdit->setPlainText(ToText);
    form.SubjectEdit->setText(Subject);
    form.BodyMemo->setPlainText(Body);
    int first = 0;
    // With a blank body, a first file of kind 1 is read as UTF-8 and becomes the body instead of
    // an attachment. Of two files, the first then fills the body and only the second is attached.
    // If the file cannot be opened, first stays 0 and it is attached like the others.
    if (Body.trimmed().isEmpty() && !Files.isEmpty() && GetBodyFileKind(Files.first()) == 1) {
        QFile file(Files.first());
        if (file.open(QIODevice::ReadOnly)) {
            form.BodyMemo->setPlainText(QString::fromUtf8(file.readAll()));
            first = 1;
        }
    }
    for (int i = first; i < Files.size(); ++i)
        form.AddAttachment(Files.at(i));
    form.ShowModal();
}
