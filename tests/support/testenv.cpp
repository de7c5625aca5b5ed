// Test environment: private config, data and temp folders for each test program.
#include "testenv.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <atomic>
#include <memory>

namespace {
std::unique_ptr<QTemporaryDir> g_root;
std::atomic<int> g_counter{0};
}

namespace vesktest {

void initTestEnvironment()
{
    g_root = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/vesk-test-XXXXXX"));
    const QString root = g_root->path();
    for (const char* sub : {"config", "data", "cache", "tmp"})
        QDir(root).mkpath(QString::fromLatin1(sub));
    qputenv("XDG_CONFIG_HOME", (root + QStringLiteral("/config")).toUtf8());
    qputenv("XDG_DATA_HOME", (root + QStringLiteral("/data")).toUtf8());
    qputenv("XDG_CACHE_HOME", (root + QStringLiteral("/cache")).toUtf8());
    qputenv("TMPDIR", (root + QStringLiteral("/tmp")).toUtf8());
}

void cleanupTestEnvironment() { g_root.reset(); }


QString tempRoot() { return g_root->path(); }

QString newTempDir(const QString& hint)
{
    const QString name = QStringLiteral("%1-%2").arg(hint.isEmpty() ? QStringLiteral("t") : hint).arg(++g_counter);
    QDir(tempRoot()).mkpath(name);
    return tempRoot() + QLatin1Char('/') + name;
}

QString newFile(const QString& fileName, const QByteArray& content)
{
    const QString path = newTempDir(QStringLiteral("file")) + QLatin1Char('/') + fileName;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
        ADD_FAILURE() << "cannot write " << path.toStdString();
    return path;
}

QString pgConnectionString()
{
    const QByteArray conn = qgetenv("VESK_TEST_PG_ODBC");
    if (conn.isEmpty())
        ADD_FAILURE() << "VESK_TEST_PG_ODBC is not set: run the tests through scripts/test.sh, "
                         "which starts the PostgreSQL server on loopback";
    return QString::fromUtf8(conn);
}

QString sqliteOdbcConnectionString(const QString& file)
{
    return QStringLiteral("DRIVER={SQLite3};Database=%1;Timeout=5000").arg(file);
}

QString binDir()
{
    const QByteArray dir = qgetenv("VESK_TEST_BIN_DIR");
    return dir.isEmpty() ? QCoreApplication::applicationDirPath() : QString::fromUtf8(dir);
}

QString helperProgram(const QString& folder, const QString& name)
{
    return binDir() + QLatin1Char('/') + folder + QLatin1Char('_') + name + QStringLiteral("_helper");
}

} // namespace vesktest

