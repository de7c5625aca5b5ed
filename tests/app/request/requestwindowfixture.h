// What the tests of the request window share: a new embedded server directory for each test,
// the start-up host and the work data, the login answered through the dialog seam, the
// window opened on a request, the boxes it showed and the rows it stored. The window, the
// work data and the host go in this order when the test ends.
#pragma once

#include "app/program/programhooks.h"
#include "app/request/probform.h"
#include "app/startup/loginform.h"
#include "app/startup/programhost.h"
#include "data/filter/filtertable.h"
#include "data/schema/schemanames.h"
#include "data/shell/appglobals.h"
#include "data/shell/shellservices.h"
#include "platform/core/registry.h"
#include "platform/db/database.h"
#include "platform/db/field.h"
#include "platform/db/query.h"
#include "platform/db/table.h"
#include "platform/ui/dialogseam.h"
#include "services/formdefs.h"
#include "services/workdata.h"

#include "testenv.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <gtest/gtest.h>

#include <memory>

namespace vesktest {

class RequestWindowFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TDialogSeam::Reset();
        server = newTempDir("server");
        TProgramHost::CreateEmbeddedServerDirectory(server);
        TRegIniFile registry;
        registry.EraseSection(QStringLiteral("Login"));
        registry.EraseSection(TProbForm::LayoutSection);
        loginInformation = TLoginInformation();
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
    }

    QString Database() const { return server + "/Database"; }
    QString SystemIni() const { return server + "/VeskSys.ini"; }

    // Count requests titled "Request n", with Status when it is given.
    void AddRequests(int Count, const QString& Status = QString())
    {
        TTable log;
        log.SetDatabaseName(Database());
        log.SetTableName(tnLog);
        TDatabase* db = log.Database();
        db->StartTransaction();
        for (int id = 1; id <= Count; ++id) {
            if (Status.isEmpty())
                db->Execute(QStringLiteral("INSERT INTO %1 (%2, %3) VALUES (?, ?)").arg(tnLog, fn_ID, fn_Title),
                            {id, QStringLiteral("Request %1").arg(id)});
            else
                db->Execute(QStringLiteral("INSERT INTO %1 (%2, %3, %4) VALUES (?, ?, ?)").arg(tnLog, fn_ID, fn_Title, fn_STATUS),
                            {id, QStringLiteral("Request %1").arg(id), Status});
        }
        db->Commit();
    }

    // Starts the host and logs in as Id (empty: OK on the dialog as it comes), with no
    // password; Extra goes to the command line.
    bool Login(const QString& Id = QString(), const QStringList& Extra = {})
    {
        InstallProgramHooks();
        host = std::make_unique<TProgramHost>(QStringList{"/P", server, "/Hidesplash"} + Extra, server + "/Vesk");
        work = std::make_unique<TWorkData>();
        TDialogSeam::QueueDialogHandler([=](QDialog& dialog) {
            auto& form = static_cast<TLoginForm&>(dialog);
            if (!Id.isEmpty())
                form.LoginID->setText(Id);
            form.PassWord->clear();
            form.okButton->click();
            return dialog.result();
        });
        ExecuteLogin("Software\\Zorvane\\Vesk", false);
        // The form layouts the main window loads when it is created.
        if (loginInformation.LoggedIn && !FormDefs)
            CreateFormDefs(host.get(), ChangePollTable, SystemIniMemo);
        return loginInformation.LoggedIn;
    }

    // The request window on ID ("-1" a new request), active at a size of its own.
    TProbForm* Open(const QString& ID)
    {
        ShowWorkRequest(nullptr, ID, true);
        TProbForm* form = ProbForm;
        if (form) {
            form->resize(760, 600);
            QApplication::setActiveWindow(form);
            QApplication::processEvents();
        }
        return form;
    }

    // The captions of the boxes shown since the seam was last reset.
    static QStringList Captions()
    {
        QStringList captions;
        for (const TShownMessage& m : TDialogSeam::ShownMessages())
            captions << m.Caption;
        return captions;
    }

    // Rows of a query on the server's database.
    QList<QVariantList> Rows(const QString& Sql)
    {
        TQuery q;
        q.SetDatabaseName(Database());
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

    // "150" under QT_SCALE_FACTOR, else "100": the scale part of a picture's name.
    static QString Scale() { return qEnvironmentVariableIsSet("QT_SCALE_FACTOR") ? "150" : "100"; }

    QString server;
    std::unique_ptr<TProgramHost> host;
    std::unique_ptr<TWorkData> work;
};

} // namespace vesktest
