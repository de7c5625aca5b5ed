// Each of the program's libraries defines its own functions and data under names no other
// of them uses. Two libraries that export one name split the program silently: the dynamic
// linker binds every caller to whichever library it finds first, so a function written for
// one window ends up serving the callers of another.
#include "testenv.h"

#include <QDir>
#include <QMap>
#include <QProcess>
#include <gtest/gtest.h>

// The names that more than one of these libraries exports, each with its libraries.
static QStringList NamesExportedTwice(const QDir& bin, const QStringList& libraries)
{
    QMap<QString, QStringList> owners;
    for (const QString& library : libraries) {
        QProcess nm;
        nm.start(QStringLiteral("nm"), {QStringLiteral("-D"), QStringLiteral("--defined-only"), QStringLiteral("-C"),
                                        bin.filePath(library)});
        EXPECT_TRUE(nm.waitForFinished(60000)) << "nm did not run";
        EXPECT_EQ(nm.exitCode(), 0) << nm.readAllStandardError().toStdString();
        for (const QByteArray& line : nm.readAllStandardOutput().split('\n')) {
            // "address kind name": only strong definitions count; inline and template code
            // is weak and shared by design.
            const int first = line.indexOf(' ');
            const int second = first < 0 ? -1 : line.indexOf(' ', first + 1);
            if (second < 0)
                continue;
            const QByteArray kind = line.mid(first + 1, second - first - 1);
            const QString name = QString::fromUtf8(line.mid(second + 1));
            if ((kind == "T" || kind == "D" || kind == "B" || kind == "R")
                && !name.startsWith(QLatin1Char('_')))
                if (!owners[name].contains(library)) // a constructor's two forms read alike
                    owners[name] << library;
        }
    }
    QStringList twice;
    for (auto it = owners.cbegin(); it != owners.cend(); ++it)
        if (it.value().size() > 1)
            twice << it.key() + QStringLiteral(": ") + it.value().join(QStringLiteral(", "));
    return twice;
}

// The folders' libraries, which the tests link, are one set; the programs' shared library
// and the chart windows' and network libraries it loads on first use are another, built from the
// same objects: each set is checked on its own.
TEST(OneDefinition, NoTwoLibrariesExportTheSameName)
{
    const QDir bin(vesktest::binDir());
    const QString charts = QStringLiteral("libvesk_charts.so");
    const QString network = QStringLiteral("libvesk_net.so");
    QStringList folders = bin.entryList({QStringLiteral("libvesk_*.so")}, QDir::Files);
    folders.removeAll(charts);
    folders.removeAll(network);
    ASSERT_GE(folders.size(), 5) << bin.absolutePath().toStdString();
    const QStringList twice = NamesExportedTwice(bin, folders);
    EXPECT_TRUE(twice.isEmpty()) << twice.join(QLatin1Char('\n')).toStdString();

    const QStringList programs{QStringLiteral("libvesk.so"), charts, network};
    for (const QString& library : programs)
        ASSERT_TRUE(bin.exists(library)) << library.toStdString();
    const QStringList programTwice = NamesExportedTwice(bin, programs);
    EXPECT_TRUE(programTwice.isEmpty()) << programTwice.join(QLatin1Char('\n')).toStdString();
}
