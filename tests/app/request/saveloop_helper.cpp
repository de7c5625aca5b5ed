// A desktop that saves one request over and over through the request window, as a person
// at the keyboard does, while other desktops do the same on the same server directory:
//   app_saveloop_helper <server dir> <login> <password> <marker> <rounds> <seed> edit|type
// Each round shows request 1 in the window, waits 0-30 ms, starts the edit (F9 with
// "edit", the first key typed into the Description with "type"), types " <marker>-<n>" at
// the end of the Description and presses F2. A round that the window reports as saved
// (browsing again, no message shown) prints "saved <marker>-<n>"; any other prints
// "refused <n> <captions>" and cancels what is left of the edit.
#include "app/request/probform.h"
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

#include <QLineEdit>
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

    for (int n = 1; n <= rounds; ++n) {
        TDialogSeam::Reset();
        ShowWorkRequest(nullptr, QStringLiteral("1"), true);
        TProbForm* form = ProbForm;
        if (!form) {
            std::fprintf(stderr, "no request window\n");
            return 4;
        }
        QApplication::setActiveWindow(form);
        QTest::qWait(int(random() % 31));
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
            out << "refused " << n << ' ' << Captions().join(QLatin1Char('|')) << Qt::endl;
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
            out << "refused " << n << ' ' << Captions().join(QLatin1Char('|')) << Qt::endl;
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
