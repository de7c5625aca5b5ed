// The value lists of filter conditions come from the field's lookup table, wherever a
// condition is edited: the Status of a main-window tab's filter (Data > Filter) and the
// Priority of a notification rule's condition, in the running program (in-process).
#include "admin/notifyform.h"
#include "analysis/datapropform.h"
#include "controls/data/vesklookuplist.h"
#include "controls/filter/filterdefform.h"
#include "controls/filter/zorvcondition.h"
#include "controls/mail/mailcompose.h"
#include "data/filter/filtertable.h"
#include "data/schema/schemanames.h"
#include "data/shell/appglobals.h"
#include "data/shell/shellservices.h"
#include "mail/notifications.h"
#include "platform/db/field.h"
#include "platform/ui/dialogseam.h"

#include "inprocessvesk.h"
#include "leavevesk.h"
#include "peoplerows.h"
#include "pictures.h"
#include "prioritycodes.h"
#include "testenv.h"

#include <QApplication>
#include <gtest/gtest.h>

namespace {

// Edits a new condition on Field in Tree and gives the lookup table the value box of the
// condition dialog offers, with its active codes.
QStringList OfferedCodes(TZorvCondition* Tree, TField* Field, const QString& Picture)
{
    QStringList codes;
    bool bound = false;
    TDialogSeam::QueueDialogHandler([&](QDialog& dialog) {
        auto& form = static_cast<TFilterDefForm&>(dialog);
        vesktest::KeepPicture(form.grab().toImage(), Picture);
        for (TVeskLookupList* box : {form.ValueBox, form.StartEdit}) {
            if (TZorvTableCache* cache = box->TableCache()) {
                bound = true;
                codes.clear();
                cache->FillList(codes, 0);
            }
        }
        return int(QDialog::Rejected);
    });
    Tree->EditCondition(nullptr, Field, -1);
    EXPECT_EQ(TDialogSeam::PendingDialogHandlers(), 0) << "no condition dialog was shown";
    EXPECT_TRUE(bound) << "the value box has no lookup table";
    return codes;
}

QString Scale()
{
    return qEnvironmentVariableIsSet("QT_SCALE_FACTOR") ? QStringLiteral("150") : QStringLiteral("100");
}

} // namespace

TEST(ConditionLookups, StatusInDataFilterAndPriorityInANotificationOfferTheirCodes)
{
    TDialogSeam::Reset();
    const QString server = vesktest::newTempDir("server") + "/server";
    MakeRequestServer(server, 12);
    AddTestStatuses(server + "/Database", {{"Open", 0}, {"Waiting", 0}, {"Closed", 1}});
    AddPriorityCodes(server + "/Database");
    vesktest::InProcessVesk vesk;
    ASSERT_NO_FATAL_FAILURE(vesk.LogIn(server));
    ASSERT_NO_FATAL_FAILURE(vesk.ShowMain());

    // Data > Filter on the current tab, a condition on Status.
    ASSERT_TRUE(vesk.Window->RunCommand(TCommandId::Filter));
    QApplication::processEvents();
    TDataPropForm* data = DataPropForm();
    ASSERT_TRUE(data && data->isVisible());
    TFilterTable* tab = ChangePollTable;
    ASSERT_TRUE(tab);
    const QStringList statuses =
        OfferedCodes(data->FilterTree, data->FilterTree->DataSet->FindField(fn_STATUS), "condition-status-" + Scale() + ".png");
    EXPECT_TRUE(statuses.contains("Open") && statuses.contains("Waiting")) << statuses.join(',').toStdString();
    data->close();

    // A notification rule's condition on Priority.
    TZorvNotify rule;
    rule.Subject = "Urgent ones";
    rule.SetMailTo("ADMIN");
    QStringList priorities;
    TDialogSeam::QueueDialogHandler([&](QDialog& dialog) {
        auto& form = static_cast<TNotifyForm&>(dialog);
        priorities = OfferedCodes(form.ZorvCondition, form.Table->FindField(fn_PRIORITY),
                                  "condition-priority-" + Scale() + ".png");
        return int(QDialog::Rejected);
    });
    ShowNotifyForm(nullptr, ProgramPermission, true, {}, {"ADMIN"}, {"Owner=_OWNER"}, tab, &rule);
    EXPECT_EQ(priorities, (QStringList{"High", "Low", "Medium", "Urgent"}));
    TDialogSeam::Reset();
}
