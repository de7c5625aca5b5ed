// A desktop that saves one request over and over through the request window, as a person
// at the keyboard does, while other desktops do the same on the same server directory:
//   app_saveloop_helper <server dir> <login> <password> <marker> <rounds> <seed> edit|type|extra|relate
// Each round shows request 1 in the window, waits 0-30 ms, starts the edit (F9 with
// "edit", the first key typed into the Description with "type"), types " <marker>-<n>" at
// the end of the Description and presses F2. With "extra" the round instead adds a note
// "<marker>-<n>" (odd rounds: Add on the Notes page, the text typed) or an attachment whose
// path ends in "<marker>-<n>.txt" (even rounds: Add on the Attachments page, a stored copy),
// and presses F2. With "relate" the desktop stands on request <seed> and adds request
// 100 + n as its child through the Related page's Add, then presses F2; its mark is
// "<marker>-<n>". A round that the window reports as saved (browsing again, no message
// shown) prints "saved <mark>"; any other prints "refused <n> <captions>" (the captions of
// the boxes shown, "|" between them) and "text <n> <first box's text>", and cancels what
// is left of the edit. VESK_LOOP_BARRIER=<folder>:<desktops> makes every round start when
// every desktop has reached it.
#include "app/detail/relateform.h"
#include "app/request/attachdialog.h"
#include "app/request/attachpage.h"
#include "app/request/notespage.h"
#include "app/request/probform.h"
#include "app/request/relatedpage.h"
#include "app/startup/loginform.h"
#include "app/program/programhooks.h"
#include "app/startup/programhost.h"
#include "controls/data/veskdbedit.h"
#include "controls/data/veskdbmemo.h"
#include "controls/grid/stringgrid.h"
#include "controls/data/vesktabsheets.h"
#include "data/filter/filtertable.h"
#include "data/shell/appglobals.h"
#include "data/shell/shellservices.h"
#include "platform/core/registry.h"
#include "platform/ui/application.h"
#include "platform/ui/dialogseam.h"
#include "services/formdefs.h"
#include "services/workdata.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QRadioButton>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTextStream>

#include <cstdio>
#include <memory>
#include <random>

namespace {

QStringList Captions()
{
    QStringList captions;
    for (const TShownMessage& m : TDialogSeam::ShownMessages())
        captions << m.Caption;
    return captions;
}

QString FirstText()
{
    const QList<TShownMessage> shown = TDialogSeam::ShownMessages();
    return shown.isEmpty() ? QString() : shown.first().Text.simplified();
}

// Waits until every desktop has reached the round (bounded).
void Barrier(int Round)
{
    const QString spec = qEnvironmentVariable("VESK_LOOP_BARRIER");
    const int colon = spec.lastIndexOf(QLatin1Char(':'));
    if (colon < 0)
        return;
    const QString dir = spec.left(colon);
    const int desktops = spec.mid(colon + 1).toInt();
    const QString prefix = QStringLiteral("round-%1-").arg(Round);
    QFile mark(dir + QLatin1Char('/') + prefix + QString::number(QCoreApplication::applicationPid()));
    if (mark.open(QIODevice::WriteOnly))
        mark.close();
    QElapsedTimer waited;
    waited.start();
    while (QDir(dir).entryList({prefix + QLatin1Char('*')}, QDir::Files).size() < desktops && waited.elapsed() < 20000)
        QTest::qWait(2);
}

// Brings the page that holds Page to the front of the window's notebook.
void ShowPageOf(TProbForm* Form, QWidget* Page)
{
    for (int i = 0; i < Form->Notebook->count(); ++i)
        if (Form->Notebook->widget(i) == Page || Form->Notebook->widget(i)->isAncestorOf(Page))
            Form->Notebook->setCurrentIndex(i);
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    TVeskApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Zorvane"));
    QCoreApplication::setApplicationName(QStringLiteral("VeskTest"));
    const QStringList args = app.arguments();
    if (args.size() < 8) {
        std::fprintf(stderr, "usage: <server dir> <login> <password> <marker> <rounds> <seed> edit|type\n");
        return 2;
    }
    const QString server = args[1], login = args[2], password = args[3], marker = args[4];
    const int rounds = args[5].toInt();
    std::mt19937 random(args[6].toUInt());
    const bool byKey = args[7] == QStringLiteral("type");
    const bool extra = args[7] == QStringLiteral("extra");
    const bool relate = args[7] == QStringLiteral("relate");
    const QString ownRequest = relate ? args[6] : QStringLiteral("1");
    const QString files = QDir::tempPath() + QStringLiteral("/saveloop-") + QString::number(QCoreApplication::applicationPid());
    QDir().mkpath(files);
    QTextStream out(stdout);

    TRegIniFile registry;
    registry.EraseSection(QStringLiteral("Login"));
    InstallProgramHooks();
    auto host = std::make_unique<TProgramHost>(QStringList{"/P", server, "/Hidesplash"}, server + "/Vesk");
    auto work = std::make_unique<TWorkData>();
    TDialogSeam::QueueDialogHandler([&](QDialog& dialog) {
        auto& form = static_cast<TLoginForm&>(dialog);
        form.LoginID->setText(login);
        form.PassWord->setText(password);
        form.okButton->click();
        return dialog.result();
    });
    ExecuteLogin("Software\\Zorvane\\Vesk", false);
    if (!loginInformation.LoggedIn) {
        std::fprintf(stderr, "cannot log in\n");
        return 3;
    }
    if (!FormDefs)
        CreateFormDefs(host.get(), ChangePollTable, SystemIniMemo);
    // What the main window's creation marks: from here on an error is shown, not fatal.
    StartupValues.StartupFinished = true;

    const auto refused = [&](int n) {
        out << "refused " << n << ' ' << Captions().join(QLatin1Char('|')) << Qt::endl;
        out << "text " << n << ' ' << FirstText() << Qt::endl;
    };
    for (int n = 1; n <= rounds; ++n) {
        Barrier(n);
        TDialogSeam::Reset();
        ShowWorkRequest(nullptr, ownRequest, true);
        TProbForm* form = ProbForm;
        if (!form) {
            std::fprintf(stderr, "no request window\n");
            return 4;
        }
        QApplication::setActiveWindow(form);
        QTest::qWait(int(random() % 31));
        if (extra || relate) {
            const QString mark = QStringLiteral("%1-%2").arg(marker).arg(n);
            bool done = false;
            if (relate) {
                auto* page = form->RelatedPage->findChild<TRelatedPage*>();
                ShowPageOf(form, page);
                TDialogSeam::QueueDialogHandler([&](QDialog& dialog) {
                    auto& relateForm = static_cast<TRelateForm&>(dialog);
                    relateForm.ID->setText(QString::number(100 + n));
                    relateForm.ChildButton->setChecked(true);
                    relateForm.OKButton->click();
                    return dialog.result();
                });
                page->AddRelButton->click();
                done = true;
            } else if (n % 2 == 1) {
                auto* page = form->NotesPage->findChild<TNotesPage*>();
                ShowPageOf(form, page);
                page->AddCommentButton->click();
                if (form->TabComments->State() == dsInsert) {
                    page->Com_COMMENT->setFocus();
                    QTest::keyClicks(page->Com_COMMENT, mark);
                    done = true;
                }
            } else {
                auto* page = form->AttachPage->findChild<TAttachPage*>();
                ShowPageOf(form, page);
                const QString path = files + QLatin1Char('/') + mark + QStringLiteral(".txt");
                QFile file(path);
                if (file.open(QIODevice::WriteOnly)) {
                    file.write(mark.toUtf8());
                    file.close();
                }
                TDialogSeam::QueueDialogHandler([&](QDialog& dialog) {
                    auto& attach = static_cast<TAttachDialog&>(dialog);
                    attach.PathEdit->setText(path);
                    attach.SetKind(akStored);
                    attach.OKButton->click();
                    return dialog.result();
                });
                page->AttAdd->click();
                done = true;
            }
            if (!done || !TDialogSeam::ShownMessages().isEmpty() || form->TabLog->State() != dsEdit) {
                refused(n);
                if (form->TabLog->State() == dsEdit)
                    form->DiscardChanges();
                continue;
            }
            TDialogSeam::Reset();
            QWidget* focus = QApplication::focusWidget();
            QTest::keyClick(focus && form->isAncestorOf(focus) ? focus : form, Qt::Key_F2);
            if (form->TabLog->State() == dsBrowse && TDialogSeam::ShownMessages().isEmpty()) {
                out << "saved " << mark << Qt::endl;
            } else {
                refused(n);
                if (form->TabLog->State() == dsEdit)
                    form->DiscardChanges();
            }
            continue;
        }
        TVeskDBMemo* memo = form->DescriptionSheet->Memo();
        form->Notebook->setCurrentWidget(form->DescriptionSheet);
        memo->setFocus();
        const QString mark = QStringLiteral("%1-%2").arg(marker).arg(n);
        const QString typed = QLatin1Char(' ') + mark;
        // The edit starts with F9, or with the first key typed at the end of the text; a
        // refusal (the record is locked elsewhere) ends the round, as its box tells the user.
        if (byKey) {
            memo->moveCursor(QTextCursor::End);
            QTest::keyClicks(memo, typed.left(1));
        } else {
            QTest::keyClick(memo, Qt::Key_F9);
        }
        const auto editing = [&] { return form->TabLog->State() == dsEdit; };
        if (!editing()) {
            refused(n);
            continue;
        }
        if (!byKey)
            memo->moveCursor(QTextCursor::End);
        QTest::keyClicks(memo, byKey ? typed.mid(1) : typed);
        TDialogSeam::Reset();
        QTest::keyClick(memo, Qt::Key_F2);
        if (form->TabLog->State() == dsBrowse && TDialogSeam::ShownMessages().isEmpty()) {
            out << "saved " << mark << Qt::endl;
        } else {
            refused(n);
            if (editing())
                form->DiscardChanges();
        }
    }
    if (ProbForm)
        delete ProbForm.data();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    work.reset();
    host.reset();
    return 0;
}
