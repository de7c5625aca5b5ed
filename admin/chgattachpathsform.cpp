/*
 * Drives an attachment path change from two path edits and leaves the searching and rewriting to
 * the TAttachPathChanger it owns. Text changes go through PathsChange, which decides whether Find
 * Links and Change Links can be pressed, and focus changes go through the event filter, which
 * decides which edit Browse fills. The click handlers first normalize the edits and then pass on
 * their text, so the path on screen is the path that is used. The changer keeps the counts, and
 * ShowCounts copies them to the labels after a click and whenever the changer reports a change.
 */
#include "admin/chgattachpathsform.h"

#include "services/admin/attachpaths.h"
#include "controls/data/zorvcontrols.h"
#include "data/schema/schemanames.h"
#include "platform/ui/application.h"
#include "platform/ui/dialogseam.h"

#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

constexpr int FormWidth = 565;
constexpr int FormHeight = 305;

} // namespace

// An empty DatabaseName selects DataDatabaseName. The changer exists before the body runs, because
// ShowCounts reads its counts there.
TChangeAttachPathForm::TChangeAttachPathForm(QWidget* parent, const QString& DatabaseName)
    : QDialog(parent),
      m_changer(std::make_unique<TAttachPathChanger>(DatabaseName.isEmpty() ? DataDatabaseName : DatabaseName))
{
    setWindowTitle(QStringLiteral("Change Attachment Paths"));
    setWindowFlags(Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    QFont arial(QStringLiteral("Arial"));
    arial.setPixelSize(13);
    setFont(arial);

    Label1 = new QLabel(QStringLiteral("Current Linked Attachment Path (should be a network directory path)"), this);
    CurLinkPath = new TZorvEdit(this);
    CurLinkPath->SetBorderNone(true);
    CurLinkPath->setObjectName(QStringLiteral("CurLinkPath"));
    Label2 = new QLabel(QStringLiteral("New Linked Attachment Path (should be a network directory path)"), this);
    NewLinkPath = new TZorvEdit(this);
    NewLinkPath->SetBorderNone(true);
    NewLinkPath->setObjectName(QStringLiteral("NewLinkPath"));
    Label1->setBuddy(CurLinkPath);
    Label2->setBuddy(NewLinkPath);

    browseBtn = new QPushButton(QStringLiteral("&Browse"), this);
    FindLinksBtn = new QPushButton(QStringLiteral("&Find Links"), this);
    ChangeLinksBtn = new QPushButton(QStringLiteral("Change &Links"), this);
    CancelButton = new QPushButton(QStringLiteral("&Cancel"), this);
    HelpButton = new QPushButton(QStringLiteral("&Help"), this);
    for (QPushButton* b : {browseBtn, FindLinksBtn, ChangeLinksBtn, CancelButton, HelpButton}) {
        // Push buttons in a QDialog are auto-default, so without this Enter in a path edit would
        // press one of them.
        b->setAutoDefault(false);
        b->setFixedWidth(90);
    }

    GroupBox1 = new QGroupBox(QStringLiteral("Statistics"), this);
    auto* stats = new QGridLayout(GroupBox1);
    auto addPair = [&](int row, const QString& caption) {
        auto* number = new QLabel(QStringLiteral("0"), GroupBox1);
        stats->addWidget(new QLabel(caption, GroupBox1), row, 0);
        stats->addWidget(number, row, 1);
        return number;
    };
    MatchingPaths = addPair(0, QStringLiteral("Links Found:"));
    LinksChanged = addPair(1, QStringLiteral("Links Changed:"));
    LinksSkipped = addPair(2, QStringLiteral("Links Skipped:"));
    // The empty third column takes the spare width and keeps the numbers next to their captions.
    stats->setColumnStretch(2, 1);

    auto* left = new QVBoxLayout;
    left->addWidget(Label1);
    left->addWidget(CurLinkPath);
    left->addSpacing(8);
    left->addWidget(Label2);
    left->addWidget(NewLinkPath);
    left->addSpacing(8);
    left->addWidget(GroupBox1);
    left->addStretch(1);
    auto* right = new QVBoxLayout;
    for (QPushButton* b : {browseBtn, FindLinksBtn, ChangeLinksBtn, CancelButton, HelpButton})
        right->addWidget(b);
    right->addStretch(1);
    auto* main = new QHBoxLayout(this);
    main->addLayout(left, 1);
    main->addSpacing(8);
    main->addLayout(right);

    resize(FormWidth, FormHeight);
    setMinimumSize(FormWidth, FormHeight);

    connect(CurLinkPath, &QLineEdit::textChanged, this, &TChangeAttachPathForm::PathsChange);
    connect(NewLinkPath, &QLineEdit::textChanged, this, &TChangeAttachPathForm::PathsChange);
    connect(browseBtn, &QPushButton::clicked, this, &TChangeAttachPathForm::browseBtnClick);
    connect(FindLinksBtn, &QPushButton::clicked, this, &TChangeAttachPathForm::FindLinksBtnClick);
    connect(ChangeLinksBtn, &QPushButton::clicked, this, &TChangeAttachPathForm::ChangeLinksBtnClick);
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
    connect(HelpButton, &QPushButton::clicked, this, [] { ShowHelpContext(HelpContext); });
    // Entering any control but the Browse button decides what Browse fills.
    for (QWidget* w : {static_cast<QWidget*>(CurLinkPath), static_cast<QWidget*>(NewLinkPath),
                       static_cast<QWidget*>(FindLinksBtn), static_cast<QWidget*>(ChangeLinksBtn),
                       static_cast<QWidget*>(CancelButton), static_cast<QWidget*>(HelpButton)})
        w->installEventFilter(this);

    // The callback captures this form, so the changer must not pass to an owner that outlives it.
    m_changer->OnCountsChanged = [this] { ShowCounts(); };
    ShowCounts();
    PathsChange();
    CurLinkPath->setFocus();
    // The window is not shown yet, so setFocus delivers no FocusIn here and the Browse target has
    // to be set directly.
    ControlEnter(CurLinkPath);
}

// Defined here because the unique_ptr needs the complete TAttachPathChanger to delete it, and the
// header only declares that class.
TChangeAttachPathForm::~TChangeAttachPathForm() = default;

bool TChangeAttachPathForm::eventFilter(QObject* watched, QEvent* event)
{
    // The filter only watches: the event still goes on to its control. The cast holds because the
    // filter is installed on widgets alone.
    if (event->type() == QEvent::FocusIn)
        ControlEnter(static_cast<QWidget*>(watched));
    return QDialog::eventFilter(watched, event);
}

void TChangeAttachPathForm::ControlEnter(QWidget* control)
{
    // The cast gives null for a button, so entering Find Links turns Browse off. Browse itself has
    // no filter, so clicking it keeps the edit entered before.
    m_browseTarget = qobject_cast<QLineEdit*>(control);
    browseBtn->setEnabled(m_browseTarget != nullptr);
}

void TChangeAttachPathForm::ShowCounts()
{
    auto show = [](QLabel* label, int value) {
        const QString text = QString::number(value);
        // The changer can report often during a run, so a label is touched only when its number
        // differs.
        if (label->text() != text)
            label->setText(text);
    };
    show(MatchingPaths, m_changer->FoundCount);
    show(LinksChanged, m_changer->ChangedCount);
    show(LinksSkipped, m_changer->SkippedCount);
}

void TChangeAttachPathForm::PathsChange()
{
    FindLinksBtn->setEnabled(!CurLinkPath->text().trimmed().isEmpty());
    // Reads the state set on the line above, so the two lines must keep this order. Blanks count
    // as no path.
    ChangeLinksBtn->setEnabled(FindLinksBtn->isEnabled() && !NewLinkPath->text().trimmed().isEmpty());
}

void TChangeAttachPathForm::NormalizePathEdit(QLineEdit* edit)
{
    const QString path = TAttachPathChanger::NormalizePath(edit->text());
    // When normalizing yields nothing, the typed text stays. A setText here runs PathsChange again
    // through textChanged.
    if (!path.isEmpty() && path != edit->text())
        edit->setText(path);
}

void TChangeAttachPathForm::browseBtnClick()
{
    // Kept in a local because focus moves around the folder prompt can run ControlEnter and change
    // m_browseTarget.
    QLineEdit* target = m_browseTarget;
    if (!target)
        return;
    const QString chosen = PromptFolder(this, QStringLiteral("Select the Attachment Directory"), target->text());
    if (chosen.isEmpty())
        return;
    target->setText(QDir(chosen).absolutePath());
    NormalizePathEdit(target);
}

void TChangeAttachPathForm::FindLinksBtnClick()
{
    NormalizePathEdit(CurLinkPath);
    m_changer->FindLinks(CurLinkPath->text());
    ShowCounts();
}

void TChangeAttachPathForm::ChangeLinksBtnClick()
{
    NormalizePathEdit(CurLinkPath);
    NormalizePathEdit(NewLinkPath);
    // Clears the results of an earlier run before validation, so a refused path does not leave old
    // numbers on screen. The found count stays.
    m_changer->ChangedCount = 0;
    m_changer->SkippedCount = 0;
    ShowCounts();
    // A refused new path ends the run before any link is changed and puts the user back in that
    // edit.
    if (!m_changer->ValidateNewPath(NewLinkPath->text())) {
        ShowCounts();
        NewLinkPath->setFocus();
        return;
    }
    m_changer->ChangeLinks(CurLinkPath->text(), NewLinkPath->text());
    ShowCounts();
}

void ShowChangeAttachPaths()
{
    TChangeAttachPathForm form(QApplication::activeWindow());
    TDialogSeam::ExecModal(form);
}
