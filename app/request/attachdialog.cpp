/*
 * Asks for a file and for the way to attach it, as a link, a copy in the row or a copy in the
 * attachment folder. ShowAttachDialog fills in the proposed path, runs the dialog and hands back
 * kind and path only after OK. Each change of the path goes through EnableButtons, and OK goes
 * through accept, which keeps the dialog open when CheckAttachPath says no.
 */
#include "app/request/attachdialog.h"

#include "controls/dialogs/dlgbuttons.h"
#include "data/messagebox.h"
#include "data/pathroutines.h"
#include "data/shell/userfiles.h"
#include "data/shell/shelldocs.h"
#include "platform/ui/application.h"
#include "platform/ui/dialogseam.h"

#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {
constexpr int AttachHelpContext = 172;
}

TAttachDialog::TAttachDialog(QWidget* Parent) : QDialog(Parent)
{
    setObjectName(QStringLiteral("AttachDialog"));
    setWindowTitle(QStringLiteral("New Attachment"));

    auto* fileLabel = new QLabel(QStringLiteral("&File:"), this);
    PathEdit = new QLineEdit(this);
    PathEdit->setObjectName(QStringLiteral("PathEdit"));
    PathEdit->setMinimumWidth(fontMetrics().horizontalAdvance(QLatin1Char('H')) * 40);
    fileLabel->setBuddy(PathEdit);
    BrowseButton = new QPushButton(QStringLiteral("&Browse..."), this);
    BrowseButton->setObjectName(QStringLiteral("BrowseButton"));
    // Qt makes push buttons in a dialog auto-default, so with the focus here Enter would press
    // Browse instead of OK.
    BrowseButton->setAutoDefault(false);
    IconLabel = new QLabel(this);
    IconLabel->setObjectName(QStringLiteral("IconLabel"));
    IconLabel->setFixedSize(36, 36);
    IconLabel->setAlignment(Qt::AlignCenter);

    auto* kindBox = new QGroupBox(this);
    // The radio buttons share kindBox as their parent, and that is what makes Qt allow only one of
    // them to be checked.
    LinkRadio = new QRadioButton(QStringLiteral("&Link to the file"), kindBox);
    CopyRadio = new QRadioButton(QStringLiteral("Cop&y the file"), kindBox);
    CopyLinkRadio = new QRadioButton(QStringLiteral("Co&py and link to the file"), kindBox);
    LinkRadio->setObjectName(QStringLiteral("LinkRadio"));
    CopyRadio->setObjectName(QStringLiteral("CopyRadio"));
    CopyLinkRadio->setObjectName(QStringLiteral("CopyLinkRadio"));
    CopyLinkRadio->setChecked(true);
    auto* kindLayout = new QVBoxLayout(kindBox);
    kindLayout->addWidget(LinkRadio);
    kindLayout->addWidget(CopyRadio);
    kindLayout->addWidget(CopyLinkRadio);

    const TDlgButtons buttons = AddDlgButtonRow(this, QStringLiteral("&Help"), dbDefaultOK | dbNoAutoDefault);
    OKButton = buttons.OK;
    CancelButton = buttons.Cancel;
    HelpButton = buttons.Help;

    auto* pathRow = new QHBoxLayout;
    pathRow->addWidget(PathEdit, 1);
    pathRow->addWidget(BrowseButton);
    auto* middle = new QHBoxLayout;
    middle->addWidget(kindBox, 1);
    middle->addWidget(IconLabel, 0, Qt::AlignTop);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(fileLabel);
    layout->addLayout(pathRow);
    layout->addLayout(middle);
    layout->addStretch(1);
    layout->addLayout(buttons.Row);

    connect(PathEdit, &QLineEdit::textChanged, this, [this] { EnableButtons(); });
    connect(BrowseButton, &QPushButton::clicked, this, [this] { BrowseClick(); });
    // accept is virtual, so this connection still reaches TAttachDialog::accept and its check of
    // the path.
    connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
    connect(HelpButton, &QPushButton::clicked, this, [] { ShowHelpContext(AttachHelpContext); });
    EnableButtons();
}

// The folder copy is the answer when neither of the other buttons is checked, which matches the
// button checked at the start.
int TAttachDialog::Kind() const
{
    if (LinkRadio->isChecked())
        return akLink;
    if (CopyRadio->isChecked())
        return akStored;
    return akFolderCopy;
}

void TAttachDialog::SetKind(int Kind)
{
    (Kind == akLink ? LinkRadio : Kind == akStored ? CopyRadio : CopyLinkRadio)->setChecked(true);
}

// Runs at each change of the text, so it looks at the file system while the user types. A path
// that is no existing file, such as a folder, still enables OK but shows no icon.
void TAttachDialog::EnableButtons()
{
    const QString path = PathEdit->text();
    OKButton->setEnabled(!path.isEmpty());
    if (!path.isEmpty() && QFileInfo(path).isFile())
        IconLabel->setPixmap(GetFileIconHandle(path).pixmap(32, 32));
    else
        IconLabel->clear();
}

bool TAttachDialog::CheckAttachPath()
{
    const QString path = PathEdit->text();
    // Only a link is tested, since the other kinds take the contents and no longer need the
    // original. The path is expanded first so that a relative one is judged by its full form.
    if (path.isEmpty() || Kind() != akLink || IsNetworkPath(ExpandFileName(path)))
        return true;
    MessageBoxDlg(QStringLiteral("Cannot Link to Private File"),
                  QStringLiteral("The file specified is not shared.\r\rYou must copy the file to a shared "
                                 "directory\rbefore creating a linked attachment."),
                  mtError, {mbOK});
    return false;
}

void TAttachDialog::BrowseClick()
{
    const QString chosen =
        PromptOpenFileName(this, QStringLiteral("Select Attachment"), PathEdit->text(), QStringLiteral("All Files (*)"));
    if (chosen.isEmpty())
        return;
    // The explicit EnableButtons call below also covers the choice of the same file again: setText
    // with unchanged text sends no textChanged.
    PathEdit->setText(ExpandFileName(chosen));
    EnableButtons();
}

void TAttachDialog::accept()
{
    if (!CheckAttachPath())
        return;
    QDialog::accept();
}

// Kind is only written, never read: the dialog starts on the folder copy whatever the caller
// passes. On Cancel both Kind and Path keep their values.
bool ShowAttachDialog(QWidget* Parent, int& Kind, QString& Path)
{
    TAttachDialog dialog(Parent);
    dialog.PathEdit->setText(Path);
    dialog.EnableButtons();
    if (TDialogSeam::ExecModal(dialog) != QDialog::Accepted)
        return false;
    Kind = dialog.Kind();
    Path = dialog.PathEdit->text();
    return true;
}
