// An administrator making the resolution required when a request is closed, then adding a
// field to the work-request form, as a person would: Admin "R&ules...", "Resolution", Required
// "Conditionally", Edit, the condition Status = Closed, OK, Save; a closed request without a
// resolution is refused, with one it is saved. Then Admin "&Customize Work Request...": a
// field into column 2, Apply, OK; the work-request window shows it. First in process on the
// offscreen platform, where the stored row, the refusal, the layout keys and the refresh
// code are checked directly.
#include "admin/custworkform.h"
#include "admin/rulesform.h"
#include "app/main/introform.h"
#include "app/main/timform.h"
#include "app/request/probform.h"
#include "app/startup/splashform.h"
#include "controls/buttons/speedbtn.h"
#include "controls/data/zorvformpanel.h"
#include "controls/filter/requireform.h"
#include "controls/filter/zorvcondition.h"
#include "controls/shell/refreshbroadcast.h"
#include "controls/shell/windowopeners.h"
#include "data/filter/filterlist.h"
#include "data/filter/filtertable.h"
#include "data/inimemo.h"
#include "data/schema/schemanames.h"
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
    TSplashForm::CreateEmbeddedServerDirectory(Server);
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

