// The notification rule dialog: which recipients pass the check, when OK is offered, the
// read-only view without the rules right, and the template a new rule starts with.
#include "admin/notifyform.h"

#include "controls/filter/zorvcondition.h"
#include "controls/mail/mailcompose.h"
#include "data/filter/filterlist.h"
#include "data/shell/shellservices.h"
#include "mail/notifications.h"
#include "platform/ui/dialogseam.h"

#include "pictures.h"
#include "testenv.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace {

// Drives the real dialog without a user: each test queues a script through Run, opens the dialog
// on a rule and then compares the returned pointer, the messages shown and the rule's fields.
// SetUp builds a complete rule and a private template folder, so a test only has to state what it
// changes. The seam and StartupValues are shared between tests, which is why the seam is reset on
// both sides of each one.
class NotifyFormTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TDialogSeam::Reset();
        templates = vesktest::newTempDir("print");
        // Opening for writing is enough to create the empty files; only their names matter here.
        for (const char* name : {"Default.htm", "Short.txt"})
            QFile(templates + "/" + name).open(QIODevice::WriteOnly);
        StartupValues.TemplateDir = templates;
        rule = std::make_unique<TZorvNotify>();
        rule->Subject = "Open requests";
        rule->SetMailTo("BOB; x@example.org");
        // The case differs from the file on disk on purpose: the dialog must still find Short.txt.
        rule->Template = "short.TXT";
        rule->Importance = 2;
        rule->Conditions->AddValue("_STATUS", "Open");
    }
    void TearDown() override { TDialogSeam::Reset(); }

    // Runs the dialog; Script works on it while it is "shown".
    TZorvNotify* Run(TZorvNotify* Rule, bool MayEdit, const std::function<void(TNotifyForm&)>& Script)
    {
        // The handler has to be queued before ShowNotifyForm opens the dialog. It returns the
        // form's own result, so the script decides the outcome by clicking OK or calling reject.
        TDialogSeam::QueueDialogHandler([&](QDialog& dialog) {
            auto& f = static_cast<TNotifyForm&>(dialog);
            Script(f);
            return f.result();
        });
        // The callback stands in for the address picker and adds ANN. The three names are the
        // known people, and Owner is the one field that a recipient may name in brackets.
        return ShowNotifyForm(&owner, nullptr, MayEdit, [](TZorvAddrBox* Box) { Box->AddAddress("ANN"); },
                              {"ANN", "BOB", "CAROL"}, {"Owner=_OWNER"}, nullptr, Rule);
    }

    QString templates;
    QObject owner;
    std::unique_ptr<TZorvNotify> rule;
};

} // namespace

TEST_F(NotifyFormTest, RecipientsMustBePeopleFieldsOrAddresses)
{
    // A null unknown means the recipients are accepted; otherwise it is the list expected in the
    // message. "Anne; bob; Zed" gives "anne, zed": bob matches BOB whatever the case, and the rest
    // are reported in lower case.
    struct Case { const char* recipients; const char* unknown; };
    const Case cases[] = {
        {"BOB; [Owner]; x@example.org", nullptr},
        {"carol", nullptr},
        {"Anne; bob; Zed", "anne, zed"},
        {"Mail=ann@example.org; Name=BOBBY", "bobby"},
    };
    for (const Case& c : cases) {
        // Messages pile up in the seam, so without this the last case would count two instead of
        // one.
        TDialogSeam::Reset();
        TZorvNotify* result = Run(rule.get(), true, [&](TNotifyForm& f) {
            f.MailToMemo->clear();
            f.MailToMemo->insertPlainText(QString::fromUtf8(c.recipients));
            // A failed ASSERT leaves only the script, not the test, so the recipients are printed
            // with it.
            ASSERT_TRUE(f.OKButton->isEnabled()) << c.recipients;
            f.OKButton->click();
        });
        if (!c.unknown) {
            EXPECT_EQ(result, rule.get()) << c.recipients;
            EXPECT_TRUE(TDialogSeam::ShownMessages().isEmpty()) << c.recipients;
            continue;
        }
        // A refused OK returns null, just as a cancel does.
        EXPECT_EQ(result, nullptr) << c.recipients;
        ASSERT_EQ(TDialogSeam::ShownMessages().size(), 1) << c.recipients;
        const TShownMessage m = TDialogSeam::ShownMessages().first();
        EXPECT_EQ(m.Caption, QStringLiteral("Unknown Recipients"));
        EXPECT_EQ(m.Text, QStringLiteral("The following names are not valid users:\r\r") + c.unknown +
                              QStringLiteral("\r\rThese users cannot be included.\r\r"));
    }
    EXPECT_EQ(rule->Subject, QStringLiteral("Open requests"));
}

TEST_F(NotifyFormTest, OkOnlyWhenCompleteAndChanged)
{
    TZorvNotify* result = Run(rule.get(), true, [&](TNotifyForm& f) {
        EXPECT_EQ(f.windowTitle(), QStringLiteral("Notification Properties - Open requests"));
        EXPECT_EQ(f.NotifyTempCombo->currentText(), QStringLiteral("Short.txt"));
        EXPECT_EQ(f.ImportEdit->currentText(), QStringLiteral("High"));
        EXPECT_EQ(f.ZorvCondition->RowTexts(), QStringList{"\"_STATUS\" = Open"});
        // Matching short.TXT to Short.txt does not count as a change.
        EXPECT_FALSE(f.OKButton->isEnabled());
        f.SubjectEdit->setText("Open requests!");
        EXPECT_TRUE(f.OKButton->isEnabled());
        f.SubjectEdit->clear();
        EXPECT_FALSE(f.OKButton->isEnabled());
        // Putting the old subject back disables OK again, so the form compares values rather than
        // remembering that something was typed.
        f.SubjectEdit->setText("Open requests");
        EXPECT_FALSE(f.OKButton->isEnabled());
        f.SendToBtn->click();
        EXPECT_TRUE(f.OKButton->isEnabled());
        f.ZorvCondition->SelectRow(0);
        // The recipients are still changed by ANN, but a rule without conditions is incomplete,
        // and that wins.
        f.RemoveButton->click();
        EXPECT_FALSE(f.OKButton->isEnabled());
        EXPECT_FALSE(f.ClearButton->isEnabled());
        f.reject();
    });
    EXPECT_EQ(result, nullptr);
    // The edits were made in the form alone, so after reject the rule keeps its condition and its
    // recipients.
    EXPECT_EQ(rule->Conditions->Count(), 1);
    EXPECT_EQ(rule->MailTo(), QStringLiteral("BOB; x@example.org"));

    result = Run(rule.get(), true, [&](TNotifyForm& f) {
        f.ImportEdit->setCurrentIndex(0);
        f.ForceNotifyAttachBox->setChecked(true);
        f.OKButton->click();
    });
    ASSERT_EQ(result, rule.get());
    EXPECT_EQ(rule->Importance, 0);
    EXPECT_TRUE(rule->Attach);
    // Accepting stores the name as spelled on disk in place of short.TXT.
    EXPECT_EQ(rule->Template, QStringLiteral("Short.txt"));
}

TEST_F(NotifyFormTest, WithoutTheRulesRightTheRuleIsOnlyShown)
{
    Run(rule.get(), false, [&](TNotifyForm& f) {
        EXPECT_FALSE(f.SubjectEdit->isEnabled());
        EXPECT_FALSE(f.SendToBtn->isEnabled());
        EXPECT_TRUE(f.MailToMemo->isReadOnly());
        EXPECT_FALSE(f.NotifyTempCombo->isEnabled());
        EXPECT_FALSE(f.ImportEdit->isEnabled());
        f.ZorvCondition->SelectRow(0);
        // Recalculates the buttons with a row selected, the state in which Remove would otherwise
        // be offered.
        f.SetButtons();
        EXPECT_FALSE(f.RemoveButton->isEnabled());
        EXPECT_FALSE(f.ClearButton->isEnabled());
        // setText works even on a disabled edit, so this makes a real change and shows that OK
        // stays off regardless.
        f.SubjectEdit->setText("changed");
        EXPECT_FALSE(f.OKButton->isEnabled());
        f.reject();
    });
}

TEST_F(NotifyFormTest, ANewRuleStartsWithTheDefaultTemplateWhenThereIsOne)
{
    Run(nullptr, true, [&](TNotifyForm& f) {
        EXPECT_EQ(f.windowTitle(), QStringLiteral("Notification Properties - New"));
        EXPECT_EQ(f.NotifyTempCombo->currentText(), QStringLiteral("Default.htm"));
        EXPECT_EQ(f.ImportEdit->currentText(), QStringLiteral("Normal"));
        EXPECT_TRUE(f.AppendTitleCheck->isChecked());
        EXPECT_FALSE(f.OKButton->isEnabled());
        f.show();
        // Lets the pending layout and paint events run before the form is grabbed.
        QApplication::processEvents();
        const QString scale = qEnvironmentVariableIsSet("QT_SCALE_FACTOR") ? "150" : "100";
        vesktest::KeepPicture(f.grab().toImage(), QStringLiteral("notifyform-new-%1.png").arg(scale));
        f.reject();
    });
    // With only Short.txt left, the combo must stay empty rather than fall back to another
    // template.
    QFile::remove(templates + "/Default.htm");
    Run(nullptr, true, [&](TNotifyForm& f) {
        EXPECT_EQ(f.NotifyTempCombo->currentIndex(), -1);
        EXPECT_TRUE(f.NotifyTempCombo->currentText().isEmpty());
        f.reject();
    });
}

TEST_F(NotifyFormTest, PictureOfAnExistingRule)
{
    Run(rule.get(), true, [&](TNotifyForm& f) {
        f.show();
        QApplication::processEvents();
        const QString scale = qEnvironmentVariableIsSet("QT_SCALE_FACTOR") ? "150" : "100";
        vesktest::KeepPicture(f.grab().toImage(), QStringLiteral("notifyform-rule-%1.png").arg(scale));
        f.reject();
    });
}
