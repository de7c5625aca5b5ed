// Guards the layering of the source tree: a folder includes only its own and lower folders,
// a room inside a floor only its own and lower rooms, and the private headers of a
// database backend are included only inside platform/db.
#include "sourcetree.h"
#include "testenv.h"

#include <QDir>
#include <QRegularExpression>
#include <QSet>
#include <gtest/gtest.h>

#ifndef VESK_TEST_SOURCE_DIR
#error "The test build passes the folder of the test sources"
#endif

namespace {

// The folders each top folder may include from: platform < data < services < mail <
// controls < {analysis, admin} < app < programs; dbutil stands on controls.
const QHash<QString, QStringList>& AllowedIncludes()
{
    static const QHash<QString, QStringList> allowed = [] {
        const QStringList platform{QStringLiteral("platform")};
        const QStringList data = platform + QStringList{QStringLiteral("data")};
        const QStringList services = data + QStringList{QStringLiteral("services")};
        const QStringList mail = services + QStringList{QStringLiteral("mail")};
        const QStringList controls = mail + QStringList{QStringLiteral("controls")};
        const QStringList analysis = controls + QStringList{QStringLiteral("analysis")};
        const QStringList admin = controls + QStringList{QStringLiteral("admin")};
        const QStringList app = controls + QStringList{QStringLiteral("analysis"), QStringLiteral("admin"),
                                                       QStringLiteral("app")};
        QHash<QString, QStringList> map;
        map.insert(QStringLiteral("platform"), platform);
        map.insert(QStringLiteral("data"), data);
        map.insert(QStringLiteral("services"), services);
        map.insert(QStringLiteral("mail"), mail);
        map.insert(QStringLiteral("controls"), controls);
        map.insert(QStringLiteral("analysis"), analysis);
        map.insert(QStringLiteral("admin"), admin);
        map.insert(QStringLiteral("app"), app);
        map.insert(QStringLiteral("dbutil"), controls + QStringList{QStringLiteral("dbutil")});
        map.insert(QStringLiteral("programs"),
                   app + QStringList{QStringLiteral("dbutil"), QStringLiteral("programs")});
        return map;
    }();
    return allowed;
}

// The groups inside data/, lowest first: the files at its top, then schema, filter, shared
// and shell. A group includes only its own and lower groups.
int DataGroup(const QString& Path)
{
    static const QStringList groups{QStringLiteral("schema"), QStringLiteral("filter"), QStringLiteral("shared"),
                                    QStringLiteral("shell")};
    const QStringList parts = Path.split(u'/');
    if (parts.size() <= 2)
        return 0;
    return groups.indexOf(parts.at(1)) + 1;
}

// The rooms inside a floor, lowest first; a file includes only its own and lower rooms of
// its floor. The files at a floor's top are the room "".
const QHash<QString, QStringList>& RoomOrders()
{
    static const QHash<QString, QStringList> orders{
        // Buttons and panels; grids; plain combo boxes; data-aware controls; dialogs;
        // windows; the filter editor; mail; the program shell; the top's program routines.
        {QStringLiteral("controls"),
         {QStringLiteral("buttons"), QStringLiteral("grid"), QStringLiteral("combos"), QStringLiteral("data"),
          QStringLiteral("dialogs"), QStringLiteral("window"), QStringLiteral("filter"), QStringLiteral("mail"),
          QStringLiteral("shell"), QString()}},
        // The start-up (host, splash, login); the detail views and search; the work-request
        // window; the main window; the program's wiring, which knows every window.
        {QStringLiteral("app"),
         {QStringLiteral("startup"), QStringLiteral("detail"), QStringLiteral("request"), QStringLiteral("main"),
          QStringLiteral("program")}},
    };
    return orders;
}

// The room of a path inside its floor; -1 when the floor has no room order.
int Room(const QString& Path)
{
    const QStringList parts = Path.split(u'/');
    const auto order = RoomOrders().constFind(parts.at(0));
    if (order == RoomOrders().constEnd())
        return -1;
    return order->indexOf(parts.size() <= 2 ? QString() : parts.at(1));
}

// Every include of a source folder below Root that breaks a rule, as
// "file: line" entries (paths relative to Root): an include of a higher floor, of a higher
// group inside data/, of a database backend's private header outside platform/db, or
// without a folder.
QStringList LayeringViolations(const QString& Root)
{
    static const QRegularExpression include(QStringLiteral("^\\s*#\\s*include\\s*\"([^\"]+)\""));
    QStringList violations;
    const auto& allowed = AllowedIncludes();
    vesktest::ForEachSourceFile(Root, allowed.keys(), violations, [&](const QString& folder, const QString& rel,
                                                                      const QString& text) {
        const QStringList& own = allowed[folder];
        const bool insideDb = rel.startsWith(QStringLiteral("platform/db/"));
        for (const QString& line : text.split(u'\n')) {
            const auto match = include.match(line);
            if (!match.hasMatch())
                continue;
            const QString target = match.captured(1);
            const int slash = target.indexOf(u'/');
            const QString top = target.left(slash);
            if (slash < 0)
                violations << rel + QStringLiteral(": ") + line.trimmed();
            else if (allowed.contains(top) && !own.contains(top))
                violations << rel + QStringLiteral(": ") + line.trimmed();
            else if (!insideDb && (target.startsWith(QStringLiteral("platform/db/sqlite/")) ||
                                   target.startsWith(QStringLiteral("platform/db/odbc/"))))
                violations << rel + QStringLiteral(": ") + line.trimmed();
            else if (folder == QStringLiteral("data") && top == QStringLiteral("data")
                     && DataGroup(target) > DataGroup(rel))
                violations << rel + QStringLiteral(": ") + line.trimmed();
            else if (top == folder && Room(target) > Room(rel))
                violations << rel + QStringLiteral(": ") + line.trimmed();
        }
    });
    violations.sort();
    return violations;
}

} // namespace

// The check itself, on a small tree with one file of each kind of fault and the includes
// that are allowed.
TEST(Layering, CheckFindsUpwardAndBackendPrivateIncludes)
{
    const QString root = vesktest::newTempDir(QStringLiteral("layers"));
    vesktest::WriteSource(root, QStringLiteral("data/a.cpp"), "#include \"data/b.h\"\n#include \"platform/db/table.h\"\n"
                                                    "#include \"controls/x.h\"\n#include \"data/schema/s.h\"\n");
    vesktest::WriteSource(root, QStringLiteral("data/filter/f.cpp"), "#include \"data/schema/s.h\"\n#include \"data/shell/t.h\"\n");
    vesktest::WriteSource(root, QStringLiteral("services/b.h"), "#include \"platform/db/sqlite/driver.h\"\n#include \"b2.h\"\n");
    vesktest::WriteSource(root, QStringLiteral("platform/db/table.cpp"), "#include \"platform/db/odbc/driver.h\"\n");
    vesktest::WriteSource(root, QStringLiteral("platform/core/c.cpp"), "  #  include \"data/d.h\"\n#include <QString>\n");
    vesktest::WriteSource(root, QStringLiteral("mail/m.cpp"), "#include \"services/s.h\"\n#include \"controls/c.h\"\n");
    vesktest::WriteSource(root, QStringLiteral("controls/grid/g.cpp"), "#include \"mail/m.h\"\n#include \"analysis/a.h\"\n"
                                                               "#include \"controls/buttons/b.h\"\n#include \"controls/window/w.h\"\n");
    vesktest::WriteSource(root, QStringLiteral("controls/shell/s.cpp"), "#include \"controls/window/w.h\"\n#include \"controls/r.h\"\n");
    vesktest::WriteSource(root, QStringLiteral("analysis/l.cpp"), "#include \"controls/c.h\"\n#include \"admin/u.h\"\n");
    vesktest::WriteSource(root, QStringLiteral("app/m.cpp"), "#include \"admin/u.h\"\n#include \"analysis/c.h\"\n");
    vesktest::WriteSource(root, QStringLiteral("app/detail/d.cpp"), "#include \"app/startup/s.h\"\n#include \"app/request/r.h\"\n");
    vesktest::WriteSource(root, QStringLiteral("app/program/p.cpp"), "#include \"app/main/m.h\"\n#include \"app/detail/d.h\"\n");
    vesktest::WriteSource(root, QStringLiteral("dbutil/u.cpp"), "#include \"controls/c.h\"\n#include \"app/a.h\"\n");
    vesktest::WriteSource(root, QStringLiteral("programs/p.cpp"), "#include \"dbutil/u.h\"\n#include \"app/a.h\"\n");
    const QStringList expected{
        QStringLiteral("analysis/l.cpp: #include \"admin/u.h\""),
        QStringLiteral("app/detail/d.cpp: #include \"app/request/r.h\""),
        QStringLiteral("controls/grid/g.cpp: #include \"analysis/a.h\""),
        QStringLiteral("controls/grid/g.cpp: #include \"controls/window/w.h\""),
        QStringLiteral("controls/shell/s.cpp: #include \"controls/r.h\""),
        QStringLiteral("data/a.cpp: #include \"controls/x.h\""),
        QStringLiteral("data/a.cpp: #include \"data/schema/s.h\""),
        QStringLiteral("data/filter/f.cpp: #include \"data/shell/t.h\""),
        QStringLiteral("dbutil/u.cpp: #include \"app/a.h\""),
        QStringLiteral("mail/m.cpp: #include \"controls/c.h\""),
        QStringLiteral("platform/core/c.cpp: #  include \"data/d.h\""),
        QStringLiteral("services/b.h: #include \"b2.h\""),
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
