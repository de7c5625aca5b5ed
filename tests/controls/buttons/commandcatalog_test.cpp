// The command catalogue as a table: each identifier stands at its own entry with a caption,
// a key and (where it has a menu item) an object name that no other command has, and the
// look-ups by key and by name find it. (That every picture is in the fallback theme is the
// command icons' test.)
#include "controls/buttons/commandcatalog.h"

#include <QSet>
#include <gtest/gtest.h>

TEST(CommandCatalog, EveryCommandHasACaptionAndAKeyAndANameOfItsOwn)
{
    QSet<QString> keys;
    QSet<QString> names;
    QStringList faults;
    const QList<TCommandId> ids = AllCommands();
    ASSERT_FALSE(ids.isEmpty());
    for (TCommandId id : ids) {
        const TCommandEntry& e = CommandEntry(id);
        const QString key = QLatin1String(e.Key);
        const QString name = QLatin1String(e.ObjectName);
        if (e.Id != id)
            faults << key + ": stands at another identifier's place";
        if (QString::fromLatin1(e.Caption).trimmed().isEmpty())
            faults << key + ": no caption";
        if (key.isEmpty() || keys.contains(key))
            faults << key + ": key empty or taken";
        keys.insert(key);
        if (!name.isEmpty()) {
            if (names.contains(name))
                faults << key + ": object name " + name + " taken";
            names.insert(name);
            if (FindCommandByObjectName(name) != &e)
                faults << key + ": not found by its name";
        }
        if (FindCommandByKey(key) != &e)
            faults << key + ": not found by its key";
        // A menu caption's accelerator is one letter or digit ("&&" is a plain "&").
        const QString caption = QString::fromLatin1(e.Caption);
        int accelerators = 0;
        for (qsizetype i = 0; i < caption.size(); ++i) {
            if (caption.at(i) != QLatin1Char('&'))
                continue;
            if (i + 1 < caption.size() && caption.at(i + 1) == QLatin1Char('&')) {
                ++i;
                continue;
            }
            ++accelerators;
            if (i + 1 >= caption.size() || !caption.at(i + 1).isLetterOrNumber())
                faults << key + ": accelerator on no letter";
        }
        if (accelerators > 1)
            faults << key + ": more than one accelerator";
        const QString hint = QLatin1String(e.Hint);
        if (hint.count(QLatin1Char('|')) > 1)
            faults << key + ": hint with more than one bar";
    }
    EXPECT_TRUE(faults.isEmpty()) << faults.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(FindCommandByKey(QStringLiteral("no-such-command")), nullptr);
    EXPECT_EQ(FindCommandByObjectName(QString()), nullptr);
}
