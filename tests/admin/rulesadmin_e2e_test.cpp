// An administrator making the resolution required when a request is closed, then adding a
// field to the work-request form, as a person would: Admin "R&ules...", "Resolution", Required
// "Conditionally", Edit, the condition Status = Closed, OK, Save; a closed request without a
// resolution is refused, with one it is saved. Then Admin "&Customize Work Request...": a
// field into column 2, Apply, OK; the work-request window shows it. The real program on a
// desktop of its own goes the road up to the closed request refused and then saved; the
// whole road runs in process on the offscreen platform, where the stored row, the refusal,
// the layout keys and the refresh code are checked directly.
#include "admin/custworkform.h"
#include "admin/rulesform.h"
#include "app/main/introform.h"
#include "app/main/timform.h"
#include "app/request/probform.h"
#include "app/startup/programhost.h"
#include "controls/buttons/speedbtn.h"
#include "controls/data/zorvformpanel.h"
#include "controls/filter/requireform.h"
#include "controls/filter/zorvcondition.h"
#include "data/filter/filterlist.h"
#include "data/filter/filtertable.h"
#include "data/inimemo.h"
#include "data/schema/schemanames.h"
#include "data/shell/refreshbroadcast.h"
#include "platform/core/exception.h"
#include "platform/db/field.h"
#include "platform/db/table.h"
#include "platform/ui/dialogseam.h"
#include "services/formdefs.h"

#include "../app/inprocessvesk.h"
#include "../app/leavevesk.h"
#include "desktop.h"
#include "peoplerows.h"
#include "pictures.h"
#include "testenv.h"

#include <QAction>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QProcess>
#include <QApplication>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// The widget at 100% and at 150% (rendered at a device pixel ratio of 1.5).
void KeepBoth(QWidget* Widget, const QString& Base)
{
    for (const qreal ratio : {1.0, 1.5}) {
        QImage image(Widget->size() * ratio, QImage::Format_ARGB32);
        image.setDevicePixelRatio(ratio);
        Widget->render(&image);
        vesktest::KeepPicture(image, Base + (ratio > 1 ? "-150.png" : "-100.png"));
    }
}

void MakeServer(const QString& Server)
{
    TProgramHost::CreateEmbeddedServerDirectory(Server);
    AddTestPeople(Server + "/Database", {{.id = "ADMIN", .group = "System"}});
    AddTestStatuses(Server + "/Database", {{"Open", 0}, {"Closed", 1}});
}

QStringList Captions()
{
    QStringList captions;
    for (const TShownMessage& m : TDialogSeam::ShownMessages())
        captions << m.Caption;
    return captions;
}

// The row of Rules for Resolution_: Required and the [Required] section of Data_.
void CheckStoredRule(const QString& Server)
{
    TTable rules;
    rules.SetDatabaseName(Server + "/Database");
    rules.SetTableName(tnRules);
    rules.Open();
    ASSERT_TRUE(rules.Locate(rkFieldName, fnResolution_.toUpper(), {}));
    EXPECT_EQ(rules.FieldByName(rkTableName)->AsString(), "LOG");
    EXPECT_EQ(rules.FieldByName(rkRequired)->AsInteger(), 2);
    TIniMemo memo;
    memo.TextOnly = true;
    memo.Lines = rules.FieldByName(rkData_)->AsString().split("\r\n");
    TFilterList condition;
    condition.LoadFromIni(&memo, "Required");
    ASSERT_EQ(condition.Count(), 1);
    EXPECT_TRUE(memo.ReadString("Required", "Item0", QString()).contains("Closed") ||
                memo.Lines.join("\n").contains("Closed"));
}

class CodeWindow : public TZorvForm
{
public:
    explicit CodeWindow(TWindowKind Kind) { RegisterWindow(this, Kind); }
    QList<int> Codes;

protected:
    bool RefreshMessage(int code) override
    {
        Codes << code;
        return true;
    }
};

} // namespace

TEST(RulesAdminEndToEnd, ResolutionRequiredWhenClosedOnADesktop)
{
    const QString server = vesktest::newTempDir("desktop") + "/server";
    MakeServer(server);
    vesktest::Desktop desktop;
    QProcess* vesk = nullptr;
    QString main;
    ASSERT_NO_FATAL_FAILURE(StartAsAdmin(desktop, server, vesk, main));

    // The Admin menu by its accelerator (no other menu of the bar shares it); "R&ules...".
    ASSERT_TRUE(desktop.Menu(main, "alt+a", QStringList()));
    desktop.Grab("desktop-rules-adminmenu-100.png");
    ASSERT_TRUE(desktop.XDoTool({"key", "u"}));
    const QString rules = desktop.WaitForWindow("Work Request Rules$");
    ASSERT_FALSE(rules.isEmpty()) << desktop.Error().toStdString() << vesk->readAllStandardError().toStdString();
    ASSERT_TRUE(desktop.Activate(rules));
    desktop.Grab("desktop-rules-opened-100.png");
    // The field list has the focus: typing the label picks the field.
    ASSERT_TRUE(desktop.XDoTool({"type", "--delay", "40", "Resolution"}));
    ASSERT_FALSE(desktop.WaitForWindow("^Resolution - Work Request Rules$").isEmpty()) << desktop.Error().toStdString();
    // New (Insert) starts the row; Tab through the page to Required, where "C" picks
    // "Conditionally"; Tab leaves it, which enables the condition's Edit button.
    ASSERT_TRUE(desktop.XDoTool({"key", "Insert"}));
    QTest::qWait(300);
    ASSERT_TRUE(desktop.XDoTool(QStringList{"key", "--delay", "60"} + QStringList(11, "Tab")));
    ASSERT_TRUE(desktop.XDoTool({"type", "C"}));
    QTest::qWait(300);
    desktop.Grab("desktop-rules-conditionally-100.png");
    ASSERT_TRUE(desktop.XDoTool({"key", "Tab"}));
    QTest::qWait(300);
    ASSERT_TRUE(desktop.ClickAt(rules, 565, 397));
    const QString require = desktop.WaitForWindow("^Requirement - Resolution$");
    ASSERT_FALSE(require.isEmpty()) << desktop.Error().toStdString();
    ASSERT_TRUE(desktop.Activate(require));
    // The message, then "Status" picked in the column list; Enter adds the condition. The
    // window manager is held over the click in the list, as a busy machine holds it: typed
    // before that click arrived, "Status" would end the message instead.
    ASSERT_TRUE(desktop.ClickAt(require, 200, 110)) << desktop.Error().toStdString();
    ASSERT_TRUE(desktop.XDoTool({"type", "--delay", "30", "Closed requests need a resolution."}));
    ASSERT_TRUE(desktop.ClickAt(require, 90, 186, 1500)) << desktop.Error().toStdString();
    ASSERT_TRUE(desktop.XDoTool({"type", "--delay", "40", "Status"}));
    desktop.Grab("desktop-rules-require-100.png");
    ASSERT_TRUE(desktop.XDoTool({"key", "Return"}));
    const QString filter = desktop.WaitForWindow("^Status - Required Condition$");
    ASSERT_FALSE(filter.isEmpty()) << desktop.Error().toStdString();
    ASSERT_TRUE(desktop.Activate(filter));
    ASSERT_TRUE(desktop.XDoTool({"type", "--delay", "30", "Closed"}));
    desktop.Grab("desktop-rules-filter-100.png");
    // OK stands third from the right of the filter dialog's bottom row.
    const QSize size = desktop.WindowSize(filter);
    ASSERT_FALSE(size.isEmpty());
    ASSERT_TRUE(desktop.ClickAt(filter, size.width() - 225, size.height() - 23));
    ASSERT_TRUE(desktop.WaitForHidden(filter)) << desktop.Grab("desktop-rules-stuck.png").toStdString();
    ASSERT_TRUE(desktop.Activate(require));
    desktop.Grab("desktop-rules-condition-100.png");
    // Enter: the dialog's OK.
    ASSERT_TRUE(desktop.KeyToClose(require, {"Return"})) << desktop.Error().toStdString();
    ASSERT_TRUE(desktop.Activate(rules));
    desktop.Grab("desktop-rules-conditional-100.png");
    // "&Save" (F2) asks first; Enter answers Yes.
    const QString confirm = desktop.KeyForWindow(rules, {"F2"}, "^Confirm Save Changes$", vesk->processId());
    ASSERT_FALSE(confirm.isEmpty()) << desktop.Grab("desktop-rules-stuck.png").toStdString();
    ASSERT_TRUE(desktop.KeyToClose(confirm, {"Return"})) << desktop.Error().toStdString();
    QTest::qWait(500);
    desktop.Grab("desktop-rules-saved-100.png");
    ASSERT_NO_FATAL_FAILURE(CheckStoredRule(server));
    ASSERT_TRUE(MenuCommand(desktop, rules, "alt+f", "c"));
    ASSERT_TRUE(desktop.WaitForHidden(rules)) << desktop.Grab("desktop-rules-stuck.png").toStdString();

    // A new request (Ctrl+N): the title typed, Status "Closed" in the form's first field; F2
    // is refused until the Resolution page holds a text.
    const QString request = desktop.KeyForWindow(main, {"ctrl+n"}, "^New Work Request$", vesk->processId());
    ASSERT_FALSE(request.isEmpty()) << desktop.Grab("desktop-rules-stuck.png").toStdString();
    ASSERT_TRUE(desktop.Activate(request));
    ASSERT_TRUE(desktop.XDoTool({"type", "--delay", "30", "Printer jams"}));
    ASSERT_TRUE(desktop.ClickAt(request, 60, 110));
    ASSERT_TRUE(desktop.XDoTool({"type", "--delay", "40", "Closed"}));
    desktop.Grab("desktop-rules-request-100.png");
    ASSERT_TRUE(desktop.XDoTool({"key", "F2"}));
    // On a loaded machine the status combo's typing can lose a key, and the save then asks
    // about a status that is not in the list: Cancel, and the status typed again.
    QString refused;
    for (int attempt = 0; attempt < 3; ++attempt) {
        refused = desktop.WaitForWindow("^(Required Field|Status Not Found)$");
        if (refused.isEmpty() || desktop.WindowName(refused) == "Required Field")
            break;
        desktop.Grab(QString("desktop-rules-status-retyped-%1-100.png").arg(attempt));
        ASSERT_TRUE(desktop.KeyToClose(refused, {"Escape"})) << desktop.Error().toStdString();
        ASSERT_TRUE(desktop.WaitForWindowGone("^Status Not Found$")) << desktop.Error().toStdString();
        ASSERT_TRUE(desktop.Activate(request));
        ASSERT_TRUE(desktop.ClickAt(request, 60, 110));
        ASSERT_TRUE(desktop.XDoTool({"key", "ctrl+a"}));
        ASSERT_TRUE(desktop.XDoTool({"type", "--delay", "40", "Closed"}));
        ASSERT_TRUE(desktop.XDoTool({"key", "F2"}));
    }
    ASSERT_FALSE(refused.isEmpty()) << desktop.Error().toStdString();
    ASSERT_EQ(desktop.WindowName(refused), "Required Field");
    desktop.Grab("desktop-rules-refused-100.png");
    ASSERT_TRUE(desktop.KeyToClose(refused, {"Return"})) << desktop.Error().toStdString();
    ASSERT_TRUE(desktop.Activate(request));
    ASSERT_TRUE(desktop.ClickAt(request, 220, 266));
    QTest::qWait(300);
    ASSERT_TRUE(desktop.ClickAt(request, 300, 420));
    ASSERT_TRUE(desktop.XDoTool({"type", "--delay", "30", "New roller fitted."}));
    ASSERT_TRUE(desktop.XDoTool({"key", "F2"}));
    ASSERT_FALSE(desktop.WaitForWindow("^Work Request 1$").isEmpty()) << desktop.Error().toStdString();
    desktop.Grab("desktop-rules-request-saved-100.png");
    ASSERT_TRUE(desktop.KeyToClose(request, {"alt+F4"})) << desktop.Error().toStdString();

    // Admin > "&Customize Work Request...": Text1 picked among the available fields, "&Add
    // Field" into column 2, Apply, OK.
    const QString customize =
        desktop.MenuForWindow(main, "alt+h", {"Left", "Left", "c"}, "^Customize Work Request$", vesk->processId());
    ASSERT_FALSE(customize.isEmpty()) << desktop.Grab("desktop-rules-stuck.png").toStdString();
    ASSERT_TRUE(desktop.Activate(customize));
    ASSERT_TRUE(desktop.ClickAt(customize, 576, 80));
    ASSERT_TRUE(desktop.XDoTool({"type", "--delay", "40", "Text1"}));
    const QString addColumn = desktop.KeyForWindow(customize, {"alt+a"}, " - Add$", vesk->processId());
    ASSERT_FALSE(addColumn.isEmpty()) << desktop.Grab("desktop-rules-stuck.png").toStdString();
    ASSERT_TRUE(desktop.Keys(addColumn, {"Home", "Down"}, 100));
    desktop.Grab("desktop-rules-addcolumn-100.png");
    ASSERT_TRUE(desktop.KeyToClose(addColumn, {"Return"})) << desktop.Error().toStdString();
    ASSERT_TRUE(desktop.Activate(customize));
    desktop.Grab("desktop-rules-customize-100.png");
    ASSERT_TRUE(desktop.ClickAt(customize, 523, 454));
    QTest::qWait(500);
    ASSERT_TRUE(desktop.ClickAt(customize, 351, 454));
    ASSERT_TRUE(desktop.WaitForHidden(customize)) << desktop.Grab("desktop-rules-stuck.png").toStdString();
    const QString laidOut = desktop.KeyForWindow(main, {"ctrl+n"}, "^New Work Request$", vesk->processId());
    ASSERT_FALSE(laidOut.isEmpty()) << desktop.Grab("desktop-rules-stuck.png").toStdString();
    QTest::qWait(500);
    desktop.Grab("desktop-rules-request-customized-100.png");
    ASSERT_TRUE(desktop.Keys(laidOut, {"alt+F4"}));
    // The untouched new request still asks whether to save it: No.
    QElapsedTimer closing;
    closing.start();
    while (desktop.Shown(laidOut) && closing.elapsed() < 30000) {
        const QString ask = desktop.WaitForWindowOf(vesk->processId(), "^Save Work Request$", 300);
        if (ask.isEmpty())
            continue;
        // Its "&No" button, clicked: the box does not always take the keyboard focus. The
        // button row sits at the foot of the box, No in the middle right of centre; the box's
        // height follows its buttons' pictures, so the point is taken from its size.
        QTest::qWait(300);
        const QSize box = desktop.WindowSize(ask);
        ASSERT_FALSE(box.isEmpty()) << desktop.Error().toStdString();
        ASSERT_TRUE(desktop.ClickAt(ask, box.width() * 69 / 100, box.height() - 23));
        ASSERT_TRUE(desktop.WaitForHidden(ask, 10000)) << desktop.Grab("desktop-rules-stuck.png").toStdString();
    }
    ASSERT_NO_FATAL_FAILURE(ExitVesk(desktop, *vesk, main, "desktop-rules-stuck.png"));
    {
        QFile ini(server + "/VeskSys.ini");
        ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(ini.readAll());
        EXPECT_TRUE(text.contains(QRegularExpression("^Col1=.*;text1_\\s*$", QRegularExpression::MultilineOption)))
            << "Text1 stored in the second column";
    }
    TTable log;
    log.SetDatabaseName(server + "/Database");
    log.SetTableName(tnLog);
    log.Open();
    ASSERT_EQ(log.RecordCount(), 1);
    EXPECT_EQ(log.FieldByName(fn_STATUS)->AsString(), "Closed");
    EXPECT_EQ(log.FieldByName(fnResolution_)->AsString().trimmed(), "New roller fitted.");
}

TEST(RulesAdminEndToEnd, SameRoadInProcess)
{
    TDialogSeam::Reset();
    const QString server = vesktest::newTempDir("inproc") + "/server";
    MakeServer(server);
    vesktest::InProcessVesk road;
    ASSERT_NO_FATAL_FAILURE(road.Start(server, QSize(900, 600), "ADMIN"));
    TTimForm* window = road.Window.get();
    CodeWindow list(TWindowKind::List);

    // Admin > Rules...: Resolution, Required "Conditionally", Edit, Status = Closed, OK, Save.
    QAction* rulesItem = window->findChild<QAction*>("Rules1");
    ASSERT_NE(rulesItem, nullptr);
    ASSERT_TRUE(rulesItem->isEnabled());
    rulesItem->trigger();
    TRulesForm* rules = RulesForm();
    ASSERT_NE(rules, nullptr);
    rules->resize(660, 520);
    ASSERT_TRUE(rules->SelectField(fnResolution_));
    rules->NewButton->click();
    ASSERT_TRUE(rules->Editing());
    rules->RuleTable()->FieldByName(rkRequired)->SetAsInteger(2);
    rules->RequiredChanged();
    ASSERT_TRUE(rules->MandEditButton->isEnabled());
    TDialogSeam::QueueDialogHandler([](QDialog& dialog) {
        auto& f = static_cast<TRequireForm&>(dialog);
        f.show();
        QApplication::processEvents();
        EXPECT_EQ(f.windowTitle(), "Requirement - Resolution");
        TFilterList condition;
        condition.AddValue(fn_STATUS, "Closed");
        f.ZorvCondition->LoadFilters(&condition);
        f.MessageMemo->setPlainText("Closed requests need a resolution.");
        KeepBoth(&f, "inprocess-rules-condition");
        f.OKButton->click();
        return f.result();
    });
    rules->MandEditButton->click();
    KeepBoth(rules, "inprocess-rules-conditional");
    list.Codes.clear();
    rules->SaveButton->click();
    ASSERT_FALSE(rules->Editing());
    EXPECT_TRUE(list.Codes.contains(rcRulesChanged));
    ASSERT_NO_FATAL_FAILURE(CheckStoredRule(server));
    rules->close();
    QApplication::processEvents();

    // A closed request without a resolution is refused; with one it is saved.
    ShowWorkRequest(nullptr, "-1", true);
    ASSERT_NE(ProbForm, nullptr);
    TProbForm* form = ProbForm;
    form->TabLog->FieldByName(fn_Title)->SetAsString("Printer jams");
    form->TabLog->FieldByName(fn_STATUS)->SetAsString("Closed");
    TDialogSeam::Reset();
    try {
        form->SaveButtonClick(true);
    } catch (const EAbort&) {
    }
    ASSERT_EQ(Captions(), QStringList{"Required Field"});
    EXPECT_TRUE(TDialogSeam::ShownMessages().first().Text.contains("Closed requests need a resolution."));
    EXPECT_NE(form->TabLog->State(), dsBrowse);
    form->TabLog->FieldByName(fnResolution_)->SetAsString("New roller fitted.");
    TDialogSeam::Reset();
    try {
        form->SaveButtonClick(true);
    } catch (const EAbort&) {
    }
    EXPECT_TRUE(Captions().isEmpty()) << Captions().join(", ").toStdString();
    EXPECT_EQ(form->TabLog->State(), dsBrowse);
    // An open request needs no resolution.
    ShowWorkRequest(nullptr, "-1", true);
    form->TabLog->FieldByName(fn_Title)->SetAsString("Toner low");
    form->TabLog->FieldByName(fn_STATUS)->SetAsString("Open");
    TDialogSeam::Reset();
    try {
        form->SaveButtonClick(true);
    } catch (const EAbort&) {
    }
    EXPECT_TRUE(Captions().isEmpty()) << Captions().join(", ").toStdString();
    EXPECT_EQ(form->TabLog->State(), dsBrowse);

    // Admin > Customize Work Request...: Text1_ into column 2, Apply, OK.
    QAction* customize = window->findChild<QAction*>("CustomizeWorkRequest1");
    ASSERT_NE(customize, nullptr);
    ASSERT_TRUE(customize->isEnabled());
    list.Codes.clear();
    bool ran = false;
    TDialogSeam::QueueDialogHandler([&](QDialog& dialog) {
        auto& f = static_cast<TCustWorkForm&>(dialog);
        ran = true;
        QListWidgetItem* field = nullptr;
        for (int i = 0; i < f.AvailListBox->count(); ++i)
            if (f.AvailListBox->item(i)->data(Qt::UserRole).toString() == "Text1_")
                field = f.AvailListBox->item(i);
        EXPECT_NE(field, nullptr);
        f.AvailListBox->setCurrentItem(field);
        TDialogSeam::QueueDialogHandler([](QDialog& add) {
            auto& a = static_cast<TAddColForm&>(add);
            a.ColList->setCurrentRow(1);
            a.show();
            QApplication::processEvents();
            KeepBoth(&a, "inprocess-addcol");
            a.OKButton->click();
            return a.result();
        });
        f.Addbutton->click();
        f.show();
        QApplication::processEvents();
        KeepBoth(&f, "inprocess-custwork-columns");
        f.ApplyButton->click();
        f.OKButton->click();
        return f.result();
    });
    customize->trigger();
    ASSERT_TRUE(ran);
    EXPECT_TRUE(list.Codes.contains(rcRulesChanged)) << "the open windows rebuild their forms";
    TIniMemo ini(server + "/VeskSys.ini");
    const QString section = FormDefs->DefaultFormDef()->Name;
    EXPECT_TRUE(ini.ReadString(section, "Col1", QString()).endsWith(";text1_"));
    // The request window lays the field out in the second column.
    ASSERT_NE(ProbForm, nullptr);
    ProbForm->resize(900, 640);
    ProbForm->LayoutWindow();
    QApplication::processEvents();
    QWidget* placed = ProbForm->FormPanel->FindFieldControl("Text1_");
    ASSERT_NE(placed, nullptr);
    EXPECT_TRUE(placed->isVisibleTo(ProbForm));
    KeepBoth(ProbForm, "inprocess-request-customized");

    delete ProbForm;
    if (IntroForm())
        IntroForm()->close();
    road.Stop();
    TDialogSeam::Reset();
}

