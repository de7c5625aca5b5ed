// A desktop working on shared rows through the program's windows while other desktops do
// the same on the same server directory:
//   app_sharededit_helper lookup <server> <login> <password> <marker> <rounds> <seed> <table> <code>
//       the lookup window on the table, each round: the code found, Edit, the round's change,
//       Save; then New with the code "<marker>-<n>", Save. The change of a round appends
//       " <marker>-<n>" to the code's Notes, or, on People (which has no notes), adds one to
//       the number in the person's Business Phone. Prints "saved <marker>-<n>" and
//       "added <marker>-<n>" for what the window reports done, "refused <n> <text>" else.
//   app_sharededit_helper steps <server> <login> <password> <table>
//       the lookup window on the table, "ready <rows per page>"; then reads commands from its
//       input: "search <code>" (prints "found <code shown>" or "missing"), "add <code>" (New,
//       the code, Save; prints "added <code>"), "tick" (the window's refresh tick; prints
//       "shows <code shown>"), "edit" (Edit, the change of a lookup round, Save; prints
//       "saved <code edited>") and "quit"; a refusal prints "refused <text>".
//   app_sharededit_helper edit <server> <login> <password> <ID> <text>
//       the request window on request ID: F9, the text typed at the end of the Description,
//       then "editing"; then reads commands from its input: "save" (F2; prints "saved" or
//       "refused <text>"), "poll" (the program's change poll; prints "shows <ID>", "shows
//       none" when the window stands on no request), "tick" (the program's change poll as
//       its timer runs it, from the event loop: prints "boxes <n>" and the captions of the
//       boxes it showed), "text" (prints "text kept" while the window's Description still
//       ends with the text typed, "text lost" else) and "quit".
//   app_sharededit_helper describe <server> <login> <password> <ID> <text>
//       the request window on request ID, its Description page shown and its memo focused,
//       then "ready"; then reads commands from its input: "type" (the text typed where the
//       focus is, key by key, as the keyboard would), "poll" (the program's change poll),
//       "save" (F2 where the focus is) and "quit". Each command prints "shows <ID>" (or
//       "shows none") and the boxes shown while it ran, "shows <ID> | <caption>: <text>...".
//   app_sharededit_helper delete <server> <login> <password> <ID>
//       the request window's Delete on request ID, answered Yes; prints "deleted" or
//       "refused <text>".
//   app_sharededit_helper deleteall <server> <login> <password>
//       the main window's Delete All on its list, both questions answered Yes; prints
//       "deleted <n left>" or "refused <text>".
// The text of a refusal is the text of the box shown, or of the error that would reach the
// program's error box, on one line.
#include "admin/lookupform.h"
#include "app/main/introform.h"
#include "app/main/timform.h"
#include "app/request/probform.h"
#include "app/startup/loginform.h"
#include "app/program/programhooks.h"
#include "app/startup/programhost.h"
#include "controls/data/veskdbedit.h"
#include "controls/data/veskdbmemo.h"
#include "controls/grid/stringgrid.h"
#include "controls/data/vesktabsheets.h"
#include "controls/grid/filterdbgrid.h"
#include "controls/shell/changepoll.h"
#include "controls/shell/mainwindowtabs.h"
#include "data/filter/filtertable.h"
#include "data/schema/schemanames.h"
#include "data/shared/lookupcache.h"
#include "data/shell/appglobals.h"
#include "data/shell/shellservices.h"
#include "platform/core/exception.h"
#include "platform/core/registry.h"
#include "platform/db/field.h"
#include "platform/db/query.h"
#include "platform/ui/application.h"
#include "platform/ui/dialogseam.h"
#include "services/formdefs.h"
#include "services/workdata.h"

#include "testmaintabs.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTextStream>

#include <cstdio>
#include <iostream>
#include <memory>
#include <random>
#include <string>

namespace {

QString OneLine(QString Text)
{
    return Text.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' ')).simplified();
}

// The boxes shown since the last reset, "caption: text" each.
QString Shown()
{
    QStringList boxes;
    for (const TShownMessage& m : TDialogSeam::ShownMessages())
        boxes << m.Caption + QStringLiteral(": ") + OneLine(m.Text);
    return boxes.join(QStringLiteral(" | "));
}

QTextStream& Out()
{
    static QTextStream out(stdout);
    return out;
}

int Lookup(const QStringList& Args)
{
    const QString marker = Args.value(0), table = Args.value(3), code = Args.value(4);
    const int rounds = Args.value(1).toInt();
    std::mt19937 random(Args.value(2).toUInt());
    vesktest::TestMainWindowTabs mainWindow;
    mainWindow.OnFormLookupTables = [table] { return QList<TZorvTableCache*>{ZorvLookupCache()->GetTableCache(table)}; };
    ShowLookupWindow(table, nullptr, code);
    TLookupForm* form = LookupForm.data();
    if (!form)
        return 4;
    const bool people = table.compare(tnPeople, Qt::CaseInsensitive) == 0;
    auto refused = [&](int n, const QString& error) {
        const QString text = error.isEmpty() ? Shown() : OneLine(error);
        Out() << "refused " << n << ' ' << text << Qt::endl;
        if (form->Looktab->State() != dsBrowse)
            form->Looktab->Cancel();
    };
    for (int n = 1; n <= rounds; ++n) {
        const QString mark = QStringLiteral("%1-%2").arg(marker).arg(n);
        TDialogSeam::Reset();
        QTest::qWait(int(random() % 21));
        if (!form->SearchValue(code)) {
            std::fprintf(stderr, "code %s not found\n", qPrintable(code));
            return 5;
        }
        try {
            form->EditButtonClick();
        } catch (const Exception& e) {
            refused(n, e.Message());
            continue;
        }
        if (form->Looktab->State() != dsEdit) {
            refused(n, QString());
            continue;
        }
        if (people) {
            TField* count = form->Looktab->FieldByName(fnBusiness_Phone_);
            count->SetAsString(QString::number(count->AsString().toInt() + 1));
        } else {
            TField* notes = form->Looktab->FieldByName(fnNotes_);
            notes->SetAsString(notes->AsString() + QLatin1Char(' ') + mark);
        }
        QTest::qWait(int(random() % 11));
        try {
            form->SaveButtonClick();
        } catch (const Exception& e) {
            refused(n, e.Message());
            continue;
        }
        if (form->Looktab->State() == dsBrowse && TDialogSeam::ShownMessages().isEmpty())
            Out() << "saved " << mark << Qt::endl;
        else
            refused(n, QString());

        TDialogSeam::Reset();
        try {
            form->NewbuttonClick();
            form->ValueField()->SetAsString(mark.toUpper());
            form->SaveButtonClick();
        } catch (const Exception& e) {
            refused(n, e.Message());
            continue;
        }
        if (form->Looktab->State() == dsBrowse && TDialogSeam::ShownMessages().isEmpty())
            Out() << "added " << mark.toUpper() << Qt::endl;
        else
            refused(n, QString());
    }
    form->setAttribute(Qt::WA_DeleteOnClose, false);
    delete form;
    return 0;
}

// The lookup window driven a step at a time by the test, so that the steps of several
// desktops interleave in the order the test chooses.
int LookupSteps(const QStringList& Args)
{
    const QString table = Args.value(0);
    vesktest::TestMainWindowTabs mainWindow;
    mainWindow.OnFormLookupTables = [table] { return QList<TZorvTableCache*>{ZorvLookupCache()->GetTableCache(table)}; };
    ShowLookupWindow(table, nullptr, QString());
    TLookupForm* form = LookupForm.data();
    if (!form)
        return 4;
    const bool people = table.compare(tnPeople, Qt::CaseInsensitive) == 0;
    auto shown = [form] { return form->ValueField() && !form->Looktab->IsEmpty() ? form->ValueField()->AsString() : QString(); };
    auto refused = [&](const QString& error) {
        Out() << "refused " << (error.isEmpty() ? Shown() : OneLine(error)) << Qt::endl;
        if (form->Looktab->State() != dsBrowse)
            form->Looktab->Cancel();
    };
    Out() << "ready " << form->GDlookup->RowsPerPage() << Qt::endl;
    // The input is read without running the event loop: the window's own timer never ticks
    // between two steps.
    for (std::string line; std::getline(std::cin, line);) {
        const QString command = QString::fromStdString(line).trimmed();
        const QString verb = command.section(QLatin1Char(' '), 0, 0), argument = command.section(QLatin1Char(' '), 1);
        TDialogSeam::Reset();
        try {
            if (verb == QLatin1String("search")) {
                if (form->SearchValue(argument))
                    Out() << "found " << shown() << Qt::endl;
                else
                    Out() << "missing" << Qt::endl;
            } else if (verb == QLatin1String("add")) {
                form->NewbuttonClick();
                form->ValueField()->SetAsString(argument);
                form->SaveButtonClick();
                if (form->Looktab->State() == dsBrowse && TDialogSeam::ShownMessages().isEmpty())
                    Out() << "added " << argument << Qt::endl;
                else
                    refused(QString());
            } else if (verb == QLatin1String("tick")) {
                form->RefreshTimerTick();
                Out() << "shows " << shown() << Qt::endl;
            } else if (verb == QLatin1String("edit")) {
                form->EditButtonClick();
                if (form->Looktab->State() != dsEdit) {
                    refused(QString());
                    continue;
                }
                const QString edited = shown();
                if (people) {
                    TField* count = form->Looktab->FieldByName(fnBusiness_Phone_);
                    count->SetAsString(QString::number(count->AsString().toInt() + 1));
                } else {
                    TField* notes = form->Looktab->FieldByName(fnNotes_);
                    notes->SetAsString(notes->AsString() + QStringLiteral(" step"));
                }
                form->SaveButtonClick();
                if (form->Looktab->State() == dsBrowse && TDialogSeam::ShownMessages().isEmpty())
                    Out() << "saved " << edited << Qt::endl;
                else
                    refused(QString());
            } else if (verb == QLatin1String("quit")) {
                break;
            }
        } catch (const Exception& e) {
            refused(e.Message());
        }
    }
    form->setAttribute(Qt::WA_DeleteOnClose, false);
    delete form;
    return 0;
}

TProbForm* ShowRequest(const QString& ID)
{
    ShowWorkRequest(nullptr, ID, true);
    TProbForm* form = ProbForm;
    if (form)
        QApplication::setActiveWindow(form);
    return form;
}

int Edit(const QStringList& Args)
{
    TProbForm* form = ShowRequest(Args.value(0));
    if (!form)
        return 4;
    TVeskDBMemo* memo = form->DescriptionSheet->Memo();
    form->Notebook->setCurrentWidget(form->DescriptionSheet);
    memo->setFocus();
    QTest::keyClick(memo, Qt::Key_F9);
    if (form->TabLog->State() != dsEdit) {
        Out() << "refused " << Shown() << Qt::endl;
        return 0;
    }
    memo->moveCursor(QTextCursor::End);
    QTest::keyClicks(memo, Args.value(1));
    Out() << "editing" << Qt::endl;
    // The input is read without running the event loop: what the window queued for after
    // its save runs with the next command.
    for (std::string line; std::getline(std::cin, line);) {
        const QString command = QString::fromStdString(line).trimmed();
        if (command == QLatin1String("save")) {
            TDialogSeam::Reset();
            QTest::keyClick(memo, Qt::Key_F2);
            if (form->TabLog->State() == dsBrowse && TDialogSeam::ShownMessages().isEmpty())
                Out() << "saved" << Qt::endl;
            else
                Out() << "refused " << Shown() << Qt::endl;
        } else if (command == QLatin1String("poll")) {
            QApplication::processEvents();
            RunChangePoll();
            QApplication::processEvents();
            form = ProbForm;
            const bool none = !form || !form->TabLog->Active() || form->TabLog->IsEmpty();
            Out() << "shows " << (none ? QStringLiteral("none") : form->TabLog->Fields(0)->AsString()) << Qt::endl;
        } else if (command == QLatin1String("tick")) {
            TDialogSeam::Reset();
            QMetaObject::invokeMethod(ProgramHost, [] { ProgramHost->PollChanges(); }, Qt::QueuedConnection);
            QApplication::processEvents();
            QStringList captions;
            for (const TShownMessage& m : TDialogSeam::ShownMessages())
                captions << m.Caption;
            Out() << "boxes " << captions.size() << (captions.isEmpty() ? QString() : QLatin1Char(' ') + captions.join(QStringLiteral(" | ")))
                  << Qt::endl;
        } else if (command == QLatin1String("text")) {
            form = ProbForm;
            const bool kept = form && form->DescriptionSheet->Memo()->toPlainText().endsWith(Args.value(1));
            Out() << (kept ? "text kept" : "text lost") << Qt::endl;
        } else if (command == QLatin1String("quit")) {
            break;
        }
    }
    return 0;
}

int Describe(const QStringList& Args)
{
    TProbForm* form = ShowRequest(Args.value(0));
    if (!form)
        return 4;
    form->Notebook->setCurrentWidget(form->DescriptionSheet);
    form->DescriptionSheet->Memo()->setFocus();
    Out() << "ready" << Qt::endl;
    for (std::string line; std::getline(std::cin, line);) {
        const QString command = QString::fromStdString(line).trimmed();
        if (command == QLatin1String("quit"))
            break;
        TDialogSeam::Reset();
        QApplication::processEvents();
        if (command == QLatin1String("type")) {
            for (const QChar c : Args.value(1))
                if (QWidget* focus = QApplication::focusWidget())
                    QTest::keyClick(focus, c.toLatin1());
        } else if (command == QLatin1String("poll")) {
            RunChangePoll();
        } else if (command == QLatin1String("save")) {
            QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : static_cast<QWidget*>(form),
                            Qt::Key_F2);
        }
        QApplication::processEvents();
        form = ProbForm;
        const bool none = !form || !form->TabLog->Active() || form->TabLog->IsEmpty();
        const QString shown = Shown();
        Out() << "shows " << (none ? QStringLiteral("none") : form->TabLog->Fields(0)->AsString())
              << (shown.isEmpty() ? QString() : QStringLiteral(" | ") + shown) << Qt::endl;
    }
    return 0;
}

bool RequestExists(const QString& ID)
{
    TQuery q;
    q.SetDatabaseName(DataDatabaseName);
    q.SQL() = QStringList{QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2 = %3").arg(tnLog, fn_ID).arg(ID.toInt())};
    q.Open();
    return q.Fields(0)->AsInteger() > 0;
}

int Delete(const QStringList& Args)
{
    TProbForm* form = ShowRequest(Args.value(0));
    if (!form)
        return 4;
    TDialogSeam::Reset();
    TDialogSeam::QueueMessageAnswer(mrYes);
    QString error;
    try {
        form->DeleteClick();
    } catch (const Exception& e) {
        error = e.Message();
    }
    if (!RequestExists(Args.value(0)))
        Out() << "deleted" << Qt::endl;
    else
        Out() << "refused " << (error.isEmpty() ? Shown() : OneLine(error)) << Qt::endl;
    if (ProbForm)
        delete ProbForm.data();
    return 0;
}

int DeleteAll()
{
    auto window = std::make_unique<TTimForm>();
    window->resize(900, 600);
    window->show();
    QApplication::processEvents();
    if (IntroForm())
        IntroForm()->close();
    if (!window->Started())
        return 4;
    QAction* deleteAll = window->findChild<QAction*>(QStringLiteral("DeleteAll1"));
    if (!deleteAll)
        return 5;
    TDialogSeam::Reset();
    TDialogSeam::QueueMessageAnswer(mrYes);
    TDialogSeam::QueueMessageAnswer(mrYes);
    QString error;
    try {
        deleteAll->trigger();
    } catch (const Exception& e) {
        error = e.Message();
    }
    const QStringList boxes = Shown().split(QStringLiteral(" | "));
    if (!error.isEmpty())
        Out() << "refused " << OneLine(error) << Qt::endl;
    else if (boxes.size() > 2)
        Out() << "refused " << boxes.mid(2).join(QStringLiteral(" | ")) << Qt::endl;
    else {
        TQuery q;
        q.SetDatabaseName(DataDatabaseName);
        q.SQL() = QStringList{QStringLiteral("SELECT COUNT(*) FROM %1").arg(tnLog)};
        q.Open();
        Out() << "deleted " << q.Fields(0)->AsInteger() << Qt::endl;
    }
    window.reset();
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    TVeskApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Zorvane"));
    QCoreApplication::setApplicationName(QStringLiteral("VeskTest"));
    const QStringList args = app.arguments();
    if (args.size() < 5) {
        std::fprintf(stderr, "usage: lookup|steps|edit|describe|delete|deleteall <server dir> <login> <password> ...\n");
        return 2;
    }
    const QString mode = args[1], server = args[2], login = args[3], password = args[4];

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

    int result = 2;
    try {
        const QStringList rest = args.mid(5);
        if (mode == QLatin1String("lookup"))
            result = Lookup(rest);
        else if (mode == QLatin1String("steps"))
            result = LookupSteps(rest);
        else if (mode == QLatin1String("edit"))
            result = Edit(rest);
        else if (mode == QLatin1String("describe"))
            result = Describe(rest);
        else if (mode == QLatin1String("delete"))
            result = Delete(rest);
        else if (mode == QLatin1String("deleteall"))
            result = DeleteAll();
    } catch (const Exception& e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.Message()));
        result = 1;
    }
    if (ProbForm)
        delete ProbForm.data();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    work.reset();
    host.reset();
    return result;
}
