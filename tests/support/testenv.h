// Test environment shared by every test program.
#pragma once

#include "qtprint.h"

#include <QByteArray>
#include <QString>

#include <ctime>

namespace vesktest {

// Sets up the private folders (XDG_CONFIG_HOME, XDG_DATA_HOME, TMPDIR ...) and the
// fonts (only the Liberation fonts, whatever else the machine has); the test main calls
// it before the QApplication exists.
void initTestEnvironment();
void cleanupTestEnvironment();

// Runs every test (RUN_ALL_TESTS). A program that ends before the test runner returns (a
// routine under test that calls exit, say the program's halt on a declined question)
// exits with status 1 and a message instead of 0, so the run fails rather than passing
// with its remaining tests never run. Every test main runs its tests through it.
int runAllTests();

// A fresh folder for this test program, removed when the program ends.
QString tempRoot();

// A new empty folder below tempRoot(), unique within the run.
QString newTempDir(const QString& hint = QString());

// A file of that name holding content (empty by default) in a new folder from
// newTempDir(); returns its path.
QString newFile(const QString& fileName, const QByteArray& content = QByteArray());

// ODBC connection string of the PostgreSQL server the test command started on
// loopback ("DRIVER={PostgreSQL Unicode};SERVER=127.0.0.1;..."). Fails the
// calling test when the server is not running: these tests are never skipped.
QString pgConnectionString();

// ODBC connection string for the SQLite ODBC driver on the given database file.
QString sqliteOdbcConnectionString(const QString& file);

// Folder of the built programs (test helpers are started from there).
QString binDir();

// Path of a helper program built from tests/<folder>/<name>_helper.cpp.
QString helperProgram(const QString& folder, const QString& name);

// The processor time the calling thread has spent since start(), in milliseconds. A bound on
// work done in the test's own thread is held against this, not the wall clock: on a loaded
// machine the wall clock also counts the time other programs had the processor.
class CpuClock
{
public:
    void start() { m_start = now(); }
    qint64 elapsed() const { return (now() - m_start) / 1000000; }

private:
    static qint64 now()
    {
        timespec t{};
        ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
    }
    qint64 m_start = 0;
};

} // namespace vesktest
