/*
 * Shows the modal upgrade window and runs the TDatabaseUpgrade passed to it by reference. The
 * constructor builds either the local or the SQL variant and gives the upgrade a callback for the
 * question whether a backup exists. UpdateButtonClick lends the form's progress bar and status
 * label to the upgrade, calls Run and closes the dialog according to its result.
 * InstallUpgradeWindow registers a small adapter, so code that knows only IUpgradeWindow can open
 * this form.
 */
#include "admin/updatedbform.h"

#include "services/admin/dbupgrade.h"
#include "controls/data/zorvcontrols.h"
#include "controls/data/veskimage.h"
#include "data/schema/zorvtables.h"
#include "data/messagebox.h"
#include "data/shell/shellservices.h"
#include "platform/ui/dialogseam.h"
#include "platform/ui/hostservices.h"

#include <QApplication>
#include <QGridLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace {

// The constructor joins these with line feeds, so each item starts a new line and an empty
// QString() gives a blank one.
const QStringList LocalMemoLines{QStringLiteral("The Vesk database must be upgraded."),
                                 QString(),
                                 QStringLiteral("1. You should backup your tables by pressing "),
                                 QStringLiteral("the backup button."),
                                 QString(),
                                 QStringLiteral("2. After you have backed up the database, "),
                                 QStringLiteral("press "),
                                 QStringLiteral("the 'Upgrade' button.")};

const QString SQLMemoText =
    QStringLiteral("The Vesk database must be upgraded.\r\r1. You should backup your tables using your SQL server before "
                   "proceeding.\r\r2. After you have backed up the database, press the 'Upgrade' button.");

} // namespace

TUpdateDBForm::TUpdateDBForm(TDatabaseUpgrade& Upgrade, bool SQL, QWidget* parent)
    : QDialog(parent), m_upgrade(Upgrade), m_sql(SQL)
{
    setWindowTitle(QStringLiteral("Upgrade Database"));
    // CustomizeWindowHint turns off the default title bar hints. With only WindowTitleHint added
    // back, the window has a title but no close button.
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::CustomizeWindowHint);
    QFont arial(QStringLiteral("Arial"));
    arial.setPixelSize(13);
    setFont(arial);

    VeskImage1 = new TVeskImage(this);
    QIcon icon = QApplication::windowIcon();
    // Without an application icon the picture would be blank, so the style's computer icon stands
    // in.
    if (icon.isNull())
        icon = style()->standardIcon(QStyle::SP_ComputerIcon);
    VeskImage1->SetPicture(icon.pixmap(32, 32).toImage());
    VeskImage1->setFixedSize(32, 32);

    UprageLabel = new QLabel(SQL ? QStringLiteral("SQL Database Upgrade") : QStringLiteral("Database Upgrade"), this);
    QFont title(arial);
    title.setPixelSize(16);
    title.setBold(true);
    UprageLabel->setFont(title);
    UprageLabel->setStyleSheet(QStringLiteral("color: #800000;"));

    UpradeMemo = new TZorvMemo(this);
    UpradeMemo->setReadOnly(true);
    UpradeMemo->SetCtl3D(false);
    UpradeMemo->SetBorderNone(true);
    UpradeMemo->viewport()->setAutoFillBackground(false);
    UpradeMemo->setFocusPolicy(Qt::NoFocus);
    UpradeMemo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    UpradeMemo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    if (SQL) {
        QString text = SQLMemoText;
        // The constant marks line ends with carriage returns; as line feeds, each "\r\r" gives a
        // paragraph break with one blank line.
        text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
        UpradeMemo->setPlainText(text);
    } else {
        UpradeMemo->setPlainText(LocalMemoLines.join(QLatin1Char('\n')));
    }
    // Both scroll bars are off, so a long line has to wrap; the SQL text has whole paragraphs on
    // one line.
    UpradeMemo->setLineWrapMode(QPlainTextEdit::WidgetWidth);

    BackupBtn = new QPushButton(QStringLiteral("1. &Backup"), this);
    UpdateButton = new QPushButton(QStringLiteral("2. &Upgrade"), this);
    CancelButton = new QPushButton(QStringLiteral("&Cancel"), this);
    for (QPushButton* b : {BackupBtn, UpdateButton, CancelButton}) {
        // Push buttons in a dialog are auto-default unless told otherwise, and Enter could then
        // press one, even the upgrade button.
        b->setAutoDefault(false);
        b->setFixedWidth(100);
    }
    // On an SQL server the backup is the server's: the upgrade button takes the backup
    // button's place and Cancel the upgrade button's.
    BackupBtn->setVisible(!SQL);

    StatusLabel = new QLabel(this);
    progbar = new QProgressBar(this);
    // Progress is set on a scale of 0 to 100. The bar stays hidden until UpdateButtonClick starts
    // the run.
    progbar->setRange(0, 100);
    progbar->setTextVisible(false);
    progbar->hide();

    auto* head = new QGridLayout;
    head->addWidget(VeskImage1, 0, 0, Qt::AlignTop);
    head->addWidget(UprageLabel, 0, 1);
    head->addWidget(UpradeMemo, 1, 1);
    auto* buttons = new QVBoxLayout;
    // In the SQL variant the hidden button stays out of the layout but still exists, so
    // SetButtonsEnabled can treat all three buttons alike.
    if (!SQL)
        buttons->addWidget(BackupBtn);
    buttons->addWidget(UpdateButton);
    buttons->addWidget(CancelButton);
    buttons->addStretch(1);
    // The button column spans both rows, beside the title and the text; the stretch on column 1
    // gives extra width to the text.
    head->addLayout(buttons, 0, 2, 2, 1);
    head->setColumnStretch(1, 1);
    auto* main = new QVBoxLayout(this);
    main->addLayout(head, 1);
    main->addWidget(StatusLabel);
    main->addWidget(progbar);
    resize(470, 260);

    connect(BackupBtn, &QPushButton::clicked, this, &TUpdateDBForm::BackupBtnClick);
    connect(UpdateButton, &QPushButton::clicked, this, &TUpdateDBForm::UpdateButtonClick);
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
    // UpdateButtonClick calls Run without asking about a backup; that question is left to the
    // upgrade through this callback.
    m_upgrade.ConfirmBackup = [this] { return ConfirmBackup(); };
}

void TUpdateDBForm::SetButtonsEnabled(bool Enabled)
{
    for (QPushButton* b : {BackupBtn, UpdateButton, CancelButton})
        b->setEnabled(Enabled);
}

// If there is no host or it cannot run the utility, m_backupStarted stays as it was, so
// ConfirmBackup still asks the user.
void TUpdateDBForm::BackupBtnClick()
{
    IProgramHost* host = HostServices();
    if (!host || !host->CanRunDatabaseUtility()) {
        MessageBoxDlg(QStringLiteral("Backup"), QStringLiteral("The Database Utility is not available."), mtError, mbOK);
        return;
    }
    host->RunDatabaseUtility(1, QString());
    // Records that the utility was called, not that a backup was finished. It is enough for
    // ConfirmBackup to skip its question.
    m_backupStarted = true;
}

bool TUpdateDBForm::ConfirmBackup()
{
    if (m_backupStarted)
        return true;
    // Nothing is converted in place before the user says a backup exists.
    const QString text = m_sql
        ? QStringLiteral("Have the tables been backed up using your SQL server?")
        : QStringLiteral("The database has not been backed up in this window.\r\rHave the tables been backed up?");
    // Only Yes counts as consent; another result means no.
    return MessageBoxDlg(QStringLiteral("Backup"), text, mtConfirmation, mbYesNo) == mrYes;
}

void TUpdateDBForm::UpdateButtonClick()
{
    // Keeps the buttons from being pressed during the run. They are not enabled again, because
    // both outcomes close the dialog.
    SetButtonsEnabled(false);
    m_upgrade.ProgressBar = progbar;
    m_upgrade.StatusLabel = StatusLabel;
    progbar->show();
    const bool done = m_upgrade.Run();
    // The widgets belong to this form, while the upgrade object lives on after it, so the borrowed
    // pointers are cleared before closing.
    m_upgrade.ProgressBar = nullptr;
    m_upgrade.StatusLabel = nullptr;
    if (done)
        accept();
    else
        reject();
}

// IsSQL selects the variant. The dialog result is dropped, so the caller does not learn from this
// function whether the upgrade succeeded.
void ShowUpgradeWindow(TDatabaseUpgrade& Upgrade)
{
    TUpdateDBForm form(Upgrade, IsSQL, QApplication::activeWindow());
    TDialogSeam::ExecModal(form);
}

namespace {
class TUpgradeWindow final : public IUpgradeWindow
{
public:
    void ShowUpgrade(TDatabaseUpgrade& Upgrade) override { ShowUpgradeWindow(Upgrade); }
};
} // namespace

void InstallUpgradeWindow()
{
    // Static because SetUpgradeWindow receives its address, which must stay valid after this
    // function returns. Repeated calls pass the same object.
    static TUpgradeWindow window;
    SetUpgradeWindow(&window);
}
