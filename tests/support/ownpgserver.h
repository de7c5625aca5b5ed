// A PostgreSQL server of one test's own, on a local socket, that the test may stop and start
// again under the programs connected to it (a server restart, an outage). It is made by the
// test command's script (scripts/pg-server.sh) in a folder of its own; the server the test
// command shares between the tests is never stopped. While the object lives, the test's
// process and the processes it starts reach this server through VESK_TEST_PG_ODBC and
// VESK_TEST_PG_PORT.
#pragma once

#include <QByteArray>
#include <QString>
#include <memory>

class QTemporaryDir;

namespace vesktest {

class OwnPgServer
{
public:
    // Starts the server; Ok() tells whether it runs.
    OwnPgServer();
    // Stops the server, removes its folder and puts the environment back.
    ~OwnPgServer();
    OwnPgServer(const OwnPgServer&) = delete;
    OwnPgServer& operator=(const OwnPgServer&) = delete;

    bool Ok() const { return m_ok; }
    QString Error() const { return m_error; }
    QString ConnectionString() const { return m_connection; }

    // Stops the server (fast: the connections to it are ended) and starts it again on its
    // port; each returns when the server is down or takes connections again.
    bool Stop();
    bool Start();

private:
    bool Script(const QString& Command, QString* Output = nullptr);

    std::unique_ptr<QTemporaryDir> m_folder;
    QString m_dir;
    QString m_connection;
    bool m_ok = false;
    QString m_error;
    QByteArray m_savedOdbc, m_savedPort;
};

} // namespace vesktest
