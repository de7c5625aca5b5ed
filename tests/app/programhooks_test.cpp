// The program sets every program-wide hook and window interface it declares. The hooks
// are found in the sources (every `extern` or `static` std::function variable, or one of
// a std::function alias, declared in a header of the program's floors), the interfaces
// too (every `IName* Getter();` declared there); each must be checked below and named in
// the architecture document's tables of hooks and interfaces, and after the real start-up and the main
// window every one must be set, except the few hooks the program leaves unset on purpose,
// each named with its reason.
#include "app/program/programhooks.h"

#include "analysis/viewgridform.h"
#include "controls/buttons/speedbtn.h"
#include "controls/data/zorvformpanel.h"
#include "controls/window/notesform.h"
#include "controls/dialogs/veskcalendar.h"
#include "controls/shell/changepoll.h"
#include "controls/shell/mainwindowtabs.h"
#include "controls/shell/peopletable.h"
#include "controls/shell/programshell.h"
#include "controls/shell/runtimemenus.h"
#include "controls/shell/programwindows.h"
#include "controls/veskparam.h"
#include "controls/window/datawindow.h"
#include "controls/window/windowhooks.h"
#include "controls/window/zorvform.h"
#include "data/filter/datasetservices.h"
#include "data/filter/filterlist.h"
#include "data/filter/filtertable.h"
#include "data/pathroutines.h"
#include "data/schema/zorvtables.h"
#include "data/shell/appglobals.h"
#include "data/shell/shelldocs.h"
#include "data/shell/shellservices.h"
#include "mail/mimemessage.h"
#include "platform/core/busyscope.h"
#include "platform/db/dbtrace.h"
#include "platform/ui/application.h"
#include "platform/ui/dialogseam.h"
#include "platform/ui/hostservices.h"
#include "services/admin/dbupgrade.h"
#include "services/formdefs.h"
#include "services/requestsave.h"
#include "services/windowservices.h"

#include "inprocessvesk.h"
#include "pictures.h"
#include "sourcetree.h"
#include "testenv.h"

#include <QFile>
#include <QMap>
#include <QRegularExpression>
#include <QSet>
#include <QTest>
#include <QToolTip>
#include <gtest/gtest.h>

namespace {

// The folders of the main program; the database utility's own hooks are its business.
const QStringList programFloors{"platform", "data", "services", "mail", "controls", "analysis", "admin", "app"};

// Program-wide hooks declared in Root's headers: "Name" or "Class::Name" for a static
// member, with the header that declares it.
QMap<QString, QString> DeclaredHooks(const QString& Root, QStringList& Problems)
{
    QMap<QString, QString> texts;
    vesktest::ForEachSourceFile(Root, programFloors, Problems, [&](const QString&, const QString& Rel, const QString& Text) {
        if (Rel.endsWith(QStringLiteral(".h")))
            texts.insert(Rel, Text);
    });
    // Aliases of std::function, anywhere in the program.
    QStringList types{QStringLiteral("std::function<[^;]*>")};
    static const QRegularExpression alias(QStringLiteral(R"(\busing\s+(\w+)\s*=\s*std::function<)"));
    for (const QString& text : texts)
        for (auto m = alias.globalMatch(text); m.hasNext();)
            types << QRegularExpression::escape(m.next().captured(1));
    const QRegularExpression declaration(QStringLiteral(R"(\b(extern|static)\s+(?:%1)\s+(\w+)\s*;)").arg(types.join(u'|')));
    static const QRegularExpression classHead(QStringLiteral(R"(\b(?:class|struct)\s+(\w+)\b[^;{()]*\{)"));
    static const QRegularExpression comment(QStringLiteral(R"(//[^\n]*)"));
    QMap<QString, QString> hooks;
    for (auto it = texts.cbegin(); it != texts.cend(); ++it) {
        QString text = it.value();
        text.replace(comment, QString());
        for (auto m = declaration.globalMatch(text); m.hasNext();) {
            const auto found = m.next();
            QString name = found.captured(2);
            if (found.captured(1) == QLatin1String("static")) {
                // A static member: the class whose head comes last before it.
                QString owner;
                for (auto c = classHead.globalMatch(text.left(found.capturedStart())); c.hasNext();)
                    owner = c.next().captured(1);
                if (owner.isEmpty())
                    continue; // a file-level static is no program-wide hook
                name = owner + QStringLiteral("::") + name;
            }
            hooks.insert(name, it.key());
        }
    }
    return hooks;
}

// The window interfaces declared in Root's headers, by their getter ("IName* Getter();"),
// with the header that declares it.
QMap<QString, QString> DeclaredInterfaces(const QString& Root, QStringList& Problems)
{
    static const QRegularExpression getter(QStringLiteral(R"(^\s*I[A-Z]\w*\s*\*\s*(\w+)\s*\(\s*\)\s*;)"),
                                           QRegularExpression::MultilineOption);
    QMap<QString, QString> found;
    vesktest::ForEachSourceFile(Root, programFloors, Problems, [&](const QString&, const QString& Rel, const QString& Text) {
        if (!Rel.endsWith(QStringLiteral(".h")))
            return;
        for (auto m = getter.globalMatch(Text); m.hasNext();)
            found.insert(m.next().captured(1), Rel);
    });
    return found;
}

// Every window interface, by its getter: true when set.
QMap<QString, bool> ProgramInterfaces()
{
    return {
        {QStringLiteral("AfterRequestSave"), AfterRequestSave() != nullptr},
        {QStringLiteral("BusyState"), BusyState() != nullptr},
        {QStringLiteral("CommonMenus"), CommonMenus() != nullptr},
        {QStringLiteral("DbTrace"), DbTrace() != nullptr},
        {QStringLiteral("HostServices"), HostServices() != nullptr},
        {QStringLiteral("MailAddressEditor"), MailAddressEditor() != nullptr},
        {QStringLiteral("MainWindowTabs"), MainWindowTabs() != nullptr},
        {QStringLiteral("ProgramDataSetServices"), ProgramDataSetServices() != nullptr},
        {QStringLiteral("ProgramChangePoll"), ProgramChangePoll() != nullptr},
        {QStringLiteral("ProgramWindows"), ProgramWindows() != nullptr},
        {QStringLiteral("UpgradeWindow"), UpgradeWindow() != nullptr},
        {QStringLiteral("ProgramShell"), ProgramShell() != nullptr},
    };
}

// The rows of a table in a section of the architecture document that open with two names
// in backquotes: the first name with the second (for the hooks, the hook and its header;
// for the interfaces, the getter and its header, after the interface's own name).
QMap<QString, QString> DocumentedRows(const QString& Root, const QString& Section, bool SkipFirst, QStringList& Twice)
{
    QFile document(Root + QStringLiteral("/ARCHITECTURE.md"));
    if (!document.open(QIODevice::ReadOnly))
        return {};
    const QString text = QString::fromUtf8(document.readAll());
    const qsizetype start = text.indexOf(QStringLiteral("\n## ") + Section + QLatin1Char('\n'));
    if (start < 0)
        return {};
    qsizetype end = text.indexOf(QStringLiteral("\n#"), start + 1);
    if (end < 0)
        end = text.size();
    static const QRegularExpression row(QStringLiteral(R"(^\|\s*`([\w:]+)`\s*\|\s*`([^`|]*)`\s*\|)"),
                                        QRegularExpression::MultilineOption);
    static const QRegularExpression rowAfterFirst(
        QStringLiteral(R"(^\|\s*`[\w:]+`\s*\|\s*`([\w:]+)`\s*\|\s*`([^`|]*)`\s*\|)"), QRegularExpression::MultilineOption);
    QMap<QString, QString> files;
    for (auto m = (SkipFirst ? rowAfterFirst : row).globalMatch(text.mid(start, end - start)); m.hasNext();) {
        const auto found = m.next();
        if (files.contains(found.captured(1)))
            Twice << found.captured(1);
        files.insert(found.captured(1), found.captured(2));
    }
    return files;
}

// Every program-wide hook, by name: true when set.
QMap<QString, bool> ProgramHooks()
{
    return {
        {QStringLiteral("DesktopOpenHook"), bool(DesktopOpenHook)},
        {QStringLiteral("FileSystemTypeHook"), bool(FileSystemTypeHook)},
        {QStringLiteral("OpenWithDesktopHook"), bool(OpenWithDesktopHook)},
        {QStringLiteral("TSpeedBtn::PopupMenuHook"), bool(TSpeedBtn::PopupMenuHook)},
        {QStringLiteral("TVeskCalendar::TodayHook"), bool(TVeskCalendar::TodayHook)},
        {QStringLiteral("TVeskParam::HaltHook"), bool(TVeskParam::HaltHook)},
        {QStringLiteral("TerminatingHook"), bool(TerminatingHook)},
    };
}

// Hooks the program leaves unset on purpose: unset, the caller does what the program wants.
const QMap<QString, QString>& UnsetOnPurpose()
{
    static const QMap<QString, QString> reasons{
        {QStringLiteral("DesktopOpenHook"), QStringLiteral("test seam; unset, documents open through the desktop")},
        {QStringLiteral("OpenWithDesktopHook"), QStringLiteral("test seam; unset, links open through the desktop")},
        {QStringLiteral("FileSystemTypeHook"), QStringLiteral("test seam; unset, statfs")},
        {QStringLiteral("TerminatingHook"), QStringLiteral("test seam; unset, Qt's closing-down state")},
        {QStringLiteral("TSpeedBtn::PopupMenuHook"), QStringLiteral("test seam; unset, the menu pops up")},
        {QStringLiteral("TVeskCalendar::TodayHook"), QStringLiteral("test seam; unset, the clock")},
        {QStringLiteral("TVeskParam::HaltHook"),
         QStringLiteral("test seam; set by the start-up host only while it parses the command line")},
    };
    return reasons;
}

QStringList Unset(const QStringList& Names)
{
    const QMap<QString, bool> hooks = ProgramHooks();
    QStringList unset;
    for (const QString& name : Names)
        if (!hooks.value(name))
            unset << name;
    return unset;
}

} // namespace

// The scan finds what a header declares, also a static member, an alias and a declaration
// over two lines; comments and members that are events of one object are not hooks.
TEST(ProgramHooks, TheScanFindsEveryKindOfDeclaration)
{
    const QString root = vesktest::newTempDir("hooks");
    vesktest::WriteSource(root, "data/a.h",
                          "using TBusyFn = std::function<void()>;\n"
                          "extern std::function<void(int)> PlainHook;\n"
                          "extern std::function<void(const QString& A,\n    int B)>\n    SplitHook;\n"
                          "extern TBusyFn AliasHook;\n"
                          "// extern std::function<void()> CommentedHook;\n");
    vesktest::WriteSource(root, "controls/b.h",
                          "class QMenu;\nclass TButton : public QWidget\n{\npublic:\n"
                          "    static std::function<void(QMenu*)> PopupHook;\n"
                          "    std::function<void()> OnClick;\n};\n");
    vesktest::WriteSource(root, "dbutil/c.h", "extern std::function<void()> UtilityHook;\n");
    vesktest::WriteSource(root, "controls/shell/d.h",
                          "class IWindows\n{\npublic:\n    virtual IWindows* Self() = 0;\n};\n"
                          "IWindows* ProgramWindows();\nvoid SetProgramWindows(IWindows* Windows);\n"
                          "// IOther* CommentedOut();\n");
    QStringList problems;
    const QMap<QString, QString> hooks = DeclaredHooks(root, problems);
    EXPECT_TRUE(problems.isEmpty());
    EXPECT_EQ(hooks.keys(), (QStringList{"AliasHook", "PlainHook", "SplitHook", "TButton::PopupHook"}));
    EXPECT_EQ(hooks.value("TButton::PopupHook"), "controls/b.h");
    const QMap<QString, QString> interfaces = DeclaredInterfaces(root, problems);
    EXPECT_EQ(interfaces.keys(), QStringList{"ProgramWindows"}) << "a getter, not a member or a comment";
}

TEST(ProgramHooks, EveryDeclaredHookIsCheckedHere)
{
    QStringList problems;
    const QMap<QString, QString> declared = DeclaredHooks(QStringLiteral(VESK_SOURCE_DIR), problems);
    EXPECT_TRUE(problems.isEmpty()) << problems.join(", ").toStdString();
    ASSERT_GE(declared.size(), 5) << "the scan found too few hooks";
    const QMap<QString, bool> checked = ProgramHooks();
    for (auto it = declared.cbegin(); it != declared.cend(); ++it)
        EXPECT_TRUE(checked.contains(it.key())) << it.key().toStdString() << " (" << it.value().toStdString()
                                                << ") has no check in ProgramHooks()";
    for (auto it = checked.cbegin(); it != checked.cend(); ++it)
        EXPECT_TRUE(declared.contains(it.key())) << it.key().toStdString() << " is declared nowhere";
    for (auto it = UnsetOnPurpose().cbegin(); it != UnsetOnPurpose().cend(); ++it)
        EXPECT_TRUE(declared.contains(it.key())) << it.key().toStdString();

    const QMap<QString, QString> interfaces = DeclaredInterfaces(QStringLiteral(VESK_SOURCE_DIR), problems);
    ASSERT_FALSE(interfaces.isEmpty()) << "the scan found no interface";
    const QMap<QString, bool> checkedInterfaces = ProgramInterfaces();
    EXPECT_EQ(interfaces.keys(), checkedInterfaces.keys()) << "every interface declared has its check in ProgramInterfaces()";
}

// The architecture document lists every hook that remains, each once with the header
// that declares it, and no other; and every typed interface by its getter, each once with
// its header.
TEST(ProgramHooks, TheArchitectureDocumentListsEveryHookAndInterface)
{
    QStringList problems;
    const QMap<QString, QString> declared = DeclaredHooks(QStringLiteral(VESK_SOURCE_DIR), problems);
    QStringList twice;
    const QMap<QString, QString> listed =
        DocumentedRows(QStringLiteral(VESK_SOURCE_DIR), QStringLiteral("Hooks that remain"), false, twice);
    EXPECT_EQ(twice, QStringList()) << "a hook listed twice";
    EXPECT_EQ(listed.keys(), declared.keys()) << "ARCHITECTURE.md, \"Hooks that remain\"";
    for (auto it = declared.cbegin(); it != declared.cend(); ++it)
        if (listed.contains(it.key()))
            EXPECT_EQ(listed.value(it.key()), it.value()) << it.key().toStdString() << ": the header in ARCHITECTURE.md";

    const QMap<QString, QString> interfaces = DeclaredInterfaces(QStringLiteral(VESK_SOURCE_DIR), problems);
    const QMap<QString, QString> listedInterfaces =
        DocumentedRows(QStringLiteral(VESK_SOURCE_DIR), QStringLiteral("Interfaces"), true, twice);
    EXPECT_EQ(twice, QStringList()) << "an interface listed twice";
    EXPECT_EQ(listedInterfaces.keys(), interfaces.keys()) << "ARCHITECTURE.md, \"Interfaces\"";
    for (auto it = interfaces.cbegin(); it != interfaces.cend(); ++it)
        if (listedInterfaces.contains(it.key()))
            EXPECT_EQ(listedInterfaces.value(it.key()), it.value())
                << it.key().toStdString() << ": the header in ARCHITECTURE.md";
}

// The real start-up and main window on a new server directory: every hook the program
// needs is set, none of those left unset on purpose is.
TEST(ProgramHooks, StartUpAndMainWindowSetEveryHookTheProgramNeeds)
{
    TDialogSeam::Reset();
    QStringList problems;
    const QMap<QString, QString> declared = DeclaredHooks(QStringLiteral(VESK_SOURCE_DIR), problems);
    ASSERT_FALSE(declared.isEmpty());
    QStringList needed;
    for (const QString& name : declared.keys())
        if (!UnsetOnPurpose().contains(name))
            needed << name;

    const QString server = vesktest::newTempDir("hooks") + "/server";
    TProgramHost::CreateEmbeddedServerDirectory(server);
    vesktest::InProcessVesk road;
    ASSERT_NO_FATAL_FAILURE(road.Start(server));
    EXPECT_EQ(Unset(needed), QStringList()) << "set by the start-up (InstallProgramHooks) or the main window";
    QStringList unsetInterfaces;
    const QMap<QString, bool> interfaces = ProgramInterfaces();
    for (auto it = interfaces.cbegin(); it != interfaces.cend(); ++it)
        if (!it.value())
            unsetInterfaces << it.key();
    EXPECT_EQ(unsetInterfaces, QStringList()) << "interfaces set by the start-up (InstallProgramHooks)";
    QStringList setAnyway;
    for (auto it = UnsetOnPurpose().cbegin(); it != UnsetOnPurpose().cend(); ++it)
        if (ProgramHooks().value(it.key()))
            setAnyway << it.key();
    EXPECT_EQ(setAnyway, QStringList()) << "left unset on purpose";
    // Long work's busy state is the window layer's: the window that owns the data takes
    // no input and the wait cursor shows until the work ends.
    {
        ASSERT_TRUE(road.Window->isEnabled());
        TBusyScope busy(road.Window.get(), BusyDisableOwner | BusyWaitCursor);
        EXPECT_FALSE(road.Window->isEnabled());
        ASSERT_NE(QApplication::overrideCursor(), nullptr);
        EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
    }
    EXPECT_TRUE(road.Window->isEnabled());
    // The host's own tables work with the main window's services object.
    EXPECT_NE(GetOwnerAppUtils(road.Host.get()), nullptr);
    EXPECT_EQ(GetOwnerAppUtils(road.Host.get()), GetOwnerAppUtils(road.Window.get()));
    // The main window's datasets reach its services object through their owner.
    ASSERT_NE(OwnerDataSetServices(road.Window.get()), nullptr);
    EXPECT_NE(OwnerDataSetServices(road.Window.get()), ProgramDataSetServices());
    road.Stop();
    TDialogSeam::Reset();
}

// The start-up installs the program's hint handler: a control's "short|long" hint shows
// both parts on two lines while Long Hints is on, and the short part alone when it is off.
TEST(ProgramHooks, TheStartUpShowsLongHintsOnASecondLine)
{
    InstallProgramHooks();
    QWidget window;
    window.resize(200, 100);
    auto* field = new QWidget(&window);
    field->setGeometry(10, 10, 80, 20);
    field->setToolTip(QStringLiteral("Priority|The priority of the request"));
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    auto hint = [field] {
        QToolTip::hideText();
        const QPoint at = field->rect().center();
        QHelpEvent help(QEvent::ToolTip, at, field->mapToGlobal(at));
        QApplication::sendEvent(field, &help);
        return QToolTip::isVisible() ? QToolTip::text() : QString();
    };
    const bool longHints = LongHints;
    LongHints = true;
    EXPECT_EQ(hint(), QStringLiteral("Priority\r\nThe priority of the request"));
    for (QWidget* tip : QApplication::topLevelWidgets())
        if (tip->isVisible() && QByteArray(tip->metaObject()->className()) == "QTipLabel")
            vesktest::KeepPicture(tip->grab().toImage(),
                                  QStringLiteral("longhint-tooltip-%1.png")
                                      .arg(qEnvironmentVariableIsSet("QT_SCALE_FACTOR") ? "150" : "100"));
    LongHints = false;
    EXPECT_EQ(hint(), QStringLiteral("Priority"));
    LongHints = longHints;
    QToolTip::hideText();
}
