// The work-request window on the PostgreSQL server the test command starts, where saves
// run in transactions: a new request gets ID 1 on the empty table and the next one ID 2
// after a key violation retried inside the transaction; a history row the server refuses
// takes the save back with it. The notes and attachments pages list their rows through
// queries bound to the request shown.
#include "app/program/programhooks.h"
#include "app/request/attachdialog.h"
#include "app/request/attachpage.h"
#include "app/request/notespage.h"
#include "app/request/probform.h"
#include "app/request/requestdetails.h"
#include "app/startup/loginform.h"
#include "services/workdata.h"
#include "controls/data/veskdbedit.h"
#include "controls/data/veskdbmemo.h"
#include "controls/window/zorvtabcontrol.h"
#include "data/filter/filtertable.h"
#include "data/shell/appglobals.h"
#include "data/shell/shellservices.h"
#include "platform/core/registry.h"
#include "platform/ui/dialogseam.h"
#include "services/formdefs.h"

#include "tests/app/pgserverdir.h"

#include <QApplication>
#include <QListWidget>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>
#include <QLineEdit>
#include <QPushButton>

namespace {

class RequestWindowSqlTest : public vesktest::PgServerDirTest
{
protected:
    void SetUp() override
    {
        PgServerDirTest::SetUp();
        if (HasFatalFailure())
            return;
        TDialogSeam::Reset();
        TRegIniFile registry;
        registry.EraseSection(QStringLiteral("Login"));
        registry.EraseSection(TProbForm::LayoutSection);
        loginInformation = TLoginInformation();
        UseServer(vesktest::newTempDir("odbc") + "/odbc.ini");
    }
    void TearDown() override
    {
        if (ProbForm) {
            if (ProbForm->TabLog->State() != dsBrowse)
                ProbForm->TabLog->Cancel();
            delete ProbForm.data();
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        work.reset();
        host.reset();
        TDialogSeam::Reset();
        PgServerDirTest::TearDown();
    }
    TProbForm* Open()
    {
        InstallProgramHooks();
        host = std::make_unique<TProgramHost>(QStringList{"/P", server, "/Hidesplash"}, server + "/Vesk");
        work = std::make_unique<TWorkData>();
        TDialogSeam::QueueDialogHandler([](QDialog& dialog) {
            auto& form = static_cast<TLoginForm&>(dialog);
            form.LoginID->setText("ADMIN");
            form.PassWord->setText("a");
            form.okButton->click();
            return dialog.result();
        });
        ExecuteLogin("Software\\Zorvane\\Vesk", false);
        if (!loginInformation.LoggedIn)
            return nullptr;
        if (!FormDefs)
            CreateFormDefs(host.get(), ChangePollTable, SystemIniMemo);
        ShowWorkRequest(nullptr, "-1", true);
        return ProbForm;
    }
    QStringList Captions()
    {
        QStringList captions;
        for (const TShownMessage& m : TDialogSeam::ShownMessages())
            captions << m.Caption;
        return captions;
    }
    QList<QVariantList> Rows(const QString& Sql)
    {
        TQuery q;
        q.SetDatabaseName(db->DatabaseName());
        q.SQL() = QStringList{Sql};
        q.Open();
        QList<QVariantList> rows;
        for (; !q.Eof(); q.Next()) {
            QVariantList row;
            for (int i = 0; i < q.FieldCount(); ++i)
                row << q.Fields(i)->Value();
            rows << row;
        }
        return rows;
    }

    std::unique_ptr<TProgramHost> host;
    std::unique_ptr<TWorkData> work;
};

} // namespace

TEST_F(RequestWindowSqlTest, NewIDsAndTheHistoryInsideTheTransaction)
{
    TProbForm* form = Open();
    ASSERT_NE(form, nullptr);
    ASSERT_TRUE(UseTransactions());
    form->TabLog->FieldByName(fn_Title)->SetAsString("first");
    form->SaveButtonClick(true);
    EXPECT_TRUE(Captions().isEmpty()) << Captions().join(", ").toStdString();
    EXPECT_EQ(form->TabLog->Fields(0)->AsInteger(), 1);
    // The next new request meets the key violation of ID 1 and takes 2, in the same
    // transaction as its history row.
    form->NewRecord();
    form->TabLog->FieldByName(fn_Title)->SetAsString("second");
    form->SaveButtonClick(true);
    EXPECT_TRUE(Captions().isEmpty()) << Captions().join(", ").toStdString();
    EXPECT_EQ(form->TabLog->Fields(0)->AsInteger(), 2);
    EXPECT_EQ(Rows(QStringLiteral("SELECT %1 FROM %2 ORDER BY %1").arg(fn_ID, tnLog)), (QList<QVariantList>{{1}, {2}}));
    EXPECT_EQ(Rows(QStringLiteral("SELECT %1 FROM %2 ORDER BY %1").arg(fn_ID, tnLogChg)), (QList<QVariantList>{{1}, {2}}));

    // The server refuses every history row from now on: the save goes back with it.
    db->Execute("CREATE FUNCTION refuse_history() RETURNS trigger AS $$ BEGIN RAISE EXCEPTION 'history refused'; "
                "END $$ LANGUAGE plpgsql");
    db->Execute(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON %1 FOR EACH ROW EXECUTE FUNCTION refuse_history()")
                    .arg(tnLogChg));
    form->TabLog->Edit();
    form->TabLog->FieldByName(fn_Title)->SetAsString("never kept");
    form->SaveButtonClick(true);
    EXPECT_EQ(Captions(), QStringList{"Cannot Save Changes"});
    EXPECT_EQ(Rows(QStringLiteral("SELECT %1 FROM %2 WHERE %3 = 2").arg(fn_Title, tnLog, fn_ID)),
              (QList<QVariantList>{{"second"}}));
    EXPECT_EQ(Rows(QStringLiteral("SELECT * FROM %1").arg(tnLogChg)).size(), 2);
}

// A note and a file added through the pages of request 1 are listed by the pages' queries
// for request 1 only; each child row leaves its history row and the save that follows
// stamps the request as updated.
TEST_F(RequestWindowSqlTest, NotesAndAttachmentsAreListedByQueryForTheRequestShown)
{
    TProbForm* form = Open();
    ASSERT_NE(form, nullptr);
    TRequestDetails* details = nullptr;
    for (const auto& d : form->Details())
        if (auto* found = dynamic_cast<TRequestDetails*>(d.get()))
            details = found;
    ASSERT_NE(details, nullptr);
    form->resize(900, 640);
    form->show();
    for (const char* title : {"first", "second"}) {
        if (form->TabLog->State() == dsBrowse)
            form->NewRecord();
        form->TabLog->FieldByName(fn_Title)->SetAsString(title);
        form->SaveButtonClick(true);
    }
    ASSERT_TRUE(Captions().isEmpty()) << Captions().join(", ").toStdString();
    ShowWorkRequest(nullptr, "1", true);
    ASSERT_EQ(form->TabLog->Fields(0)->AsInteger(), 1);
    const auto updated = [&] {
        // The stamp as the table reads it: a day number.
        return Rows(QStringLiteral("SELECT %1 FROM %2 WHERE %3 = 1").arg(fn_UPDATED, tnLog, fn_ID))[0][0].toDouble();
    };
    const auto changes = [&] {
        return Rows(QStringLiteral("SELECT * FROM %1 WHERE %2 = 1").arg(tnLogChg, fn_ID)).size();
    };
    const double savedAt = updated();
    const qsizetype savedChanges = changes();
    QTest::qWait(20);

    form->Notebook->setCurrentWidget(form->NotesPage);
    details->Notes->AddCommentButton->click();
    QTest::keyClicks(details->Notes->Com_COMMENT, "Checked on the server");
    QTest::keyClick(details->Notes->Com_COMMENT, Qt::Key_F2);
    ASSERT_EQ(form->TabLog->State(), dsBrowse) << Captions().join(", ").toStdString();
    const double notedAt = updated();
    EXPECT_GT(notedAt, savedAt);

    const QString file = vesktest::newFile("server-report.txt", "stored on the server");
    form->Notebook->setCurrentWidget(form->AttachPage);
    TDialogSeam::QueueDialogHandler([&](QDialog& dialog) {
        auto& attach = static_cast<TAttachDialog&>(dialog);
        attach.PathEdit->setText(file);
        attach.CopyRadio->setChecked(true);
        attach.OKButton->click();
        return attach.result();
    });
    QTest::qWait(20);
    details->Attachments->AttAdd->click();
    EXPECT_EQ(form->TabLog->State(), dsEdit);
    form->SaveButtonClick(true);
    EXPECT_TRUE(Captions().isEmpty()) << Captions().join(", ").toStdString();
    EXPECT_GT(updated(), notedAt) << "the attachment alone stamps the next save";
    // The note and the attachment each wrote a history row; the saves that carried them
    // changed nothing else and leave no empty row.
    EXPECT_EQ(changes(), savedChanges + 2);

    const auto lists = [&](int id, int notes, int attachments) {
        SCOPED_TRACE(id);
        ShowWorkRequest(nullptr, QString::number(id), true);
        ASSERT_EQ(form->TabLog->Fields(0)->AsInteger(), id);
        EXPECT_EQ(details->Notes->NoteCount, notes);
        EXPECT_EQ(details->Notes->Comtab->count(), notes);
        EXPECT_EQ(details->Attachments->Count, attachments);
        EXPECT_EQ(details->Attachments->ListView->count(), attachments);
    };
    lists(2, 0, 0);
    lists(1, 1, 1);
    EXPECT_EQ(details->Attachments->ListView->item(0)->text(), "server-report.txt");
    EXPECT_EQ(Rows(QStringLiteral("SELECT %1 FROM %2 WHERE %3 = 1").arg(fn_Comments, tnLogCmt, fn_ID)),
              (QList<QVariantList>{{"Checked on the server"}}));
    lists(2, 0, 0);
}
