/*
 * Shows the shared read-me page and remembers in the user's registry which edition has been seen.
 * ShowReadMe compares the shared number from the system INI with the user's own number, and at
 * start-up returns early when nothing is newer. The form keeps the shared number, the way it was
 * opened and whether the box was clicked; its done method turns these into the new registry value
 * through ReadMeValueOnClose. The two numbers therefore have to be read before the form is made.
 */
#include "app/main/readmeform.h"

#include "controls/dialogs/zorvprintoptions.h"
#include "data/inimemo.h"
#include "data/messagebox.h"
#include "data/shell/appglobals.h"
#include "data/shell/shellservices.h"
#include "platform/core/registry.h"
#include "platform/ui/dialogseam.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QHBoxLayout>
#include <QPrinter>
#include <QPushButton>
#include <QTextBrowser>
#include <QTextDocument>
#include <QUrl>
#include <QVBoxLayout>

namespace {
const QString kSettings = QStringLiteral("Settings");
const QString kReadMe = QStringLiteral("ReadMe");
const QString kCaption = QStringLiteral("Zorvane Vesk 98") + QStringLiteral(" Read Me");

TRegIniFile& Registry()
{
    static TRegIniFile fallback;
    return RegistrySettings ? *RegistrySettings : fallback;
}

int SharedReadMeNumber()
{
    if (SystemIniMemo) {
        // Picks up a number raised since the memo was last read. A missing entry gives 0, which is
        // never above a fresh user's 0, so no window appears at start-up.
        SystemIniMemo->Refresh();
        return SystemIniMemo->ReadInteger(kSettings, kReadMe, 0);
    }
    TIniMemo ini(StartupValues.SystemIniFile);
    return ini.ReadInteger(kSettings, kReadMe, 0);
}
} // namespace

QString ReadMeFileName()
{
    return QDir(StartupValues.ServerDir).filePath(QStringLiteral("ReadMe") + QStringLiteral(".HTM"));
}

bool ReadMeDueAtStartup(int Current, int Seen)
{
    return Seen < Current;
}

int ReadMeValueOnClose(int Current, bool AtStartup, bool BoxClicked, bool BoxChecked)
{
    if (!AtStartup && !BoxClicked)
        return -1;
    // With shared number 5, closing at start-up stores 5, and the next start finds 5 < 5 false. A
    // ticked box stores 0, so the window is due again as long as the shared number is above 0.
    return BoxChecked ? 0 : Current;
}

TReadmeForm::TReadmeForm(int Current, int Seen, bool AtStartup, QWidget* Parent)
    : QDialog(Parent), m_current(Current), m_atStartup(AtStartup)
{
    setObjectName(QStringLiteral("ReadmeForm"));
    setWindowTitle(kCaption);
    resize(600, 400);

    Viewer = new QTextBrowser(this);
    Viewer->setObjectName(QStringLiteral("Viewer"));
    Viewer->setOpenExternalLinks(true);
    ShowAgainBox = new QCheckBox(QStringLiteral("Show this window again at startup"), this);
    ShowAgainBox->setObjectName(QStringLiteral("ShowAgainBox"));
    ShowAgainBox->setChecked(Seen < Current);
    PrintButton = new QPushButton(QStringLiteral("Print"), this);
    CloseButton = new QPushButton(QStringLiteral("Close"), this);
    CloseButton->setDefault(true);

    // The buttons keep to the top-right corner.
    auto* top = new QHBoxLayout;
    top->addWidget(ShowAgainBox);
    top->addStretch(1);
    top->addWidget(PrintButton);
    top->addWidget(CloseButton);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(Viewer, 1);

    // Only a user's click sets this, not the setChecked above, so a look from the menu leaves the
    // registry as it was.
    connect(ShowAgainBox, &QCheckBox::clicked, this, [this] { m_boxClicked = true; });
    connect(PrintButton, &QPushButton::clicked, this, &TReadmeForm::PrintClick);
    connect(CloseButton, &QPushButton::clicked, this, &QDialog::accept);
}

bool TReadmeForm::LoadPage(const QString& FileName)
{
    QFile file(FileName);
    // On failure the viewer stays empty; ShowReadMe does not test the result and opens the window
    // all the same.
    if (!file.open(QIODevice::ReadOnly)) {
        MessageBoxDlg(QStringLiteral("Cannot load readme"), file.errorString(), mtError, mbOK);
        return false;
    }
    // Pictures and links of the page are found beside it, in the server directory.
    Viewer->setSearchPaths({QFileInfo(FileName).absolutePath() + QLatin1Char('/')});
    // The closing slash matters: without it a relative link would replace the last directory name
    // instead of being looked up inside that directory.
    Viewer->document()->setBaseUrl(QUrl::fromLocalFile(QFileInfo(FileName).absolutePath() + QLatin1Char('/')));
    Viewer->setHtml(QString::fromUtf8(file.readAll()));
    return true;
}

void TReadmeForm::PrintClick()
{
    TZorvPrintOptions options;
    options.AllowPageRanges = true;
    options.PageStart = 1;
    options.PageEnd = 9999;
    if (!ExecutePrintDialog(&options, QStringLiteral("Print - ") + windowTitle()))
        return;
    PrintTextDocument(Viewer->document(), ProgramPrinter(), 20.0, windowTitle(), 1, 9999);
}

// Accept and reject both end in done, so the value is stored for the Close button as well as for
// Escape and the title bar.
void TReadmeForm::done(int Result)
{
    const int value = ReadMeValueOnClose(m_current, m_atStartup, m_boxClicked, ShowAgainBox->isChecked());
    if (value >= 0)
        Registry().WriteInteger(kSettings, kReadMe, value);
    QDialog::done(Result);
}

void ShowReadMe(bool AtStartup)
{
    const int current = SharedReadMeNumber();
    const int seen = Registry().ReadInteger(kSettings, kReadMe, 0);
    if (AtStartup && !ReadMeDueAtStartup(current, seen))
        return;
    TReadmeForm form(current, seen, AtStartup);
    form.LoadPage(ReadMeFileName());
    TDialogSeam::ExecModal(form);
}
