// Guards the layering of the source tree: a folder includes only its own and lower folders,
// and the private headers of a database backend are included only inside platform/db.
#include "testenv.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <gtest/gtest.h>

#ifndef VESK_TEST_SOURCE_DIR
#error "The test build passes the folder of the test sources"
#endif

namespace {

// The folders each top folder may include from. app, analysis and admin are siblings on
// mail; dbutil sits on controls; the programs may use everything.
const QHash<QString, QStringList>& AllowedIncludes()
{
    static const QHash<QString, QStringList> allowed = [] {
        const QStringList platform{QStringLiteral("platform")};
        const QStringList data = platform + QStringList{QStringLiteral("data")};
        const QStringList services = data + QStringList{QStringLiteral("services")};
        const QStringList controls = services + QStringList{QStringLiteral("controls")};
        const QStringList mail = controls + QStringList{QStringLiteral("mail")};
        QHash<QString, QStringList> map;
        map.insert(QStringLiteral("platform"), platform);
        map.insert(QStringLiteral("data"), data);
        map.insert(QStringLiteral("services"), services);
        map.insert(QStringLiteral("controls"), controls);
        map.insert(QStringLiteral("mail"), mail);
        map.insert(QStringLiteral("app"), mail + QStringList{QStringLiteral("app")});
        map.insert(QStringLiteral("analysis"), mail + QStringList{QStringLiteral("analysis")});
        map.insert(QStringLiteral("admin"), mail + QStringList{QStringLiteral("admin")});
        map.insert(QStringLiteral("dbutil"), controls + QStringList{QStringLiteral("dbutil")});
        map.insert(QStringLiteral("programs"),
                   mail + QStringList{QStringLiteral("app"), QStringLiteral("analysis"), QStringLiteral("admin"),
                                      QStringLiteral("dbutil"), QStringLiteral("programs")});
        return map;
    }();
    return allowed;
}

// Every include of a source folder below Root that breaks a rule, as
// "file: line" entries (paths relative to Root).
QStringList LayeringViolations(const QString& Root)
{
    static const QRegularExpression include(QStringLiteral("^\\s*#\\s*include\\s*\"([^\"]+)\""));
    const QDir root(Root);
    QStringList violations;
    const auto& allowed = AllowedIncludes();
    for (auto it = allowed.cbegin(); it != allowed.cend(); ++it) {
        const QString folder = it.key();
        if (!root.exists(folder))
            continue;
        QDirIterator files(root.filePath(folder), {QStringLiteral("*.h"), QStringLiteral("*.cpp")}, QDir::Files,
                           QDirIterator::Subdirectories);
        while (files.hasNext()) {
            const QString path = files.next();
            const QString rel = root.relativeFilePath(path);
            const bool insideDb = rel.startsWith(QStringLiteral("platform/db/"));
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
                violations << rel + QStringLiteral(": cannot be read");
                continue;
            }
            const QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n');
            for (const QString& line : lines) {
                const auto match = include.match(line);
                if (!match.hasMatch())
                    continue;
                const QString target = match.captured(1);
                const int slash = target.indexOf(u'/');
                if (slash < 0)
                    continue; // a header beside the file
                const QString top = target.left(slash);
                if (allowed.contains(top) && !it.value().contains(top))
                    violations << rel + QStringLiteral(": ") + line.trimmed();
                else if (!insideDb && (target.startsWith(QStringLiteral("platform/db/sqlite/")) ||
                                       target.startsWith(QStringLiteral("platform/db/odbc/"))))
                    violations << rel + QStringLiteral(": ") + line.trimmed();
            }
        }
    }
    violations.sort();
    return violations;
}

void WriteSource(const QString& Root, const QString& Path, const QByteArray& Text)
{
    const QString full = Root + u'/' + Path;
    QDir().mkpath(QFileInfo(full).path());
    QFile file(full);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(Text);
}

} // namespace

// The check itself, on a small tree with one file of each kind of fault and the includes
// that are allowed.
TEST(Layering, CheckFindsUpwardAndBackendPrivateIncludes)
{
    const QString root = vesktest::newTempDir(QStringLiteral("layers"));
    WriteSource(root, QStringLiteral("data/a.cpp"), "#include \"data/b.h\"\n#include \"platform/db/table.h\"\n"
                                                    "#include \"controls/x.h\"\n");
    WriteSource(root, QStringLiteral("services/b.h"), "#include \"platform/db/sqlite/driver.h\"\n");
    WriteSource(root, QStringLiteral("platform/db/table.cpp"), "#include \"platform/db/odbc/driver.h\"\n");
    WriteSource(root, QStringLiteral("platform/core/c.cpp"), "  #  include \"data/d.h\"\n#include <QString>\n");
    WriteSource(root, QStringLiteral("mail/m.cpp"), "#include \"dbutil/u.h\"\n#include \"controls/c.h\"\n");
    WriteSource(root, QStringLiteral("app/m.cpp"), "#include \"admin/u.h\"\n#include \"mail/c.h\"\n");
    WriteSource(root, QStringLiteral("dbutil/u.cpp"), "#include \"controls/c.h\"\n");
    WriteSource(root, QStringLiteral("programs/p.cpp"), "#include \"dbutil/u.h\"\n#include \"app/a.h\"\n");
    const QStringList expected{
        QStringLiteral("app/m.cpp: #include \"admin/u.h\""),
        QStringLiteral("data/a.cpp: #include \"controls/x.h\""),
        QStringLiteral("mail/m.cpp: #include \"dbutil/u.h\""),
        QStringLiteral("platform/core/c.cpp: #  include \"data/d.h\""),
        QStringLiteral("services/b.h: #include \"platform/db/sqlite/driver.h\""),
    };
    EXPECT_EQ(LayeringViolations(root), expected);
}

TEST(Layering, SourceTreeKeepsItsLayers)
{
    const QString root = QDir(QStringLiteral(VESK_TEST_SOURCE_DIR "/..")).canonicalPath();
    ASSERT_TRUE(QFileInfo::exists(root + QStringLiteral("/platform/core/exception.h"))) << root.toStdString();
    EXPECT_EQ(LayeringViolations(root), QStringList());
}
