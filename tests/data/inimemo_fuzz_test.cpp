// Seeded random and mutated INI texts: texts made by the writers from random names and
// values, then damaged. Every write reads back in its documented form (line breaks made
// blanks), earlier writes survive later ones, names the format cannot hold are refused
// with the program's Exception, and reading a damaged text never fails. Each input runs
// under a watchdog, so a loop ends the program instead of blocking the suite.
#include "data/inimemo.h"

#include "platform/core/exception.h"
#include "hangwatch.h"
#include "mutate.h"
#include "testenv.h"

#include <QFile>
#include <gtest/gtest.h>
#include <map>
#include <random>

namespace {

using vesktest::Pick;
using vesktest::Rng;

// Short texts from pieces that mean something to the format, and some that mean nothing.
QString RandomText(Rng& rng, int maxPieces)
{
    static const char* const pieces[] = {"a", "B", "z", "7", " ", "[", "]", "=", "'", ";", ".", "\r", "\n", "\r\n",
                                         "\t", "\\", "\"", "$", "#", "{", "}", "Lines", "0", "1", "-1"};
    static const char16_t wide[] = {0x00e9, 0x0416, 0x20ac, 0x00a0, 0x0001};
    QString text;
    const int n = Pick(rng, maxPieces + 1);
    for (int i = 0; i < n; ++i) {
        const int p = Pick(rng, 40);
        if (p < int(std::size(pieces)))
            text += QString::fromLatin1(pieces[p]);
        else if (p < 35)
            text += QChar(wide[p % std::size(wide)]);
        else if (p == 35)
            text += QString::fromUtf8("\xF0\x9F\x98\x80"); // a pair of surrogates, never half of one
        else
            text += QChar(u'a' + Pick(rng, 26));
    }
    return text;
}

QString Flat(QString text)
{
    text.replace(QLatin1String("\r\n"), QLatin1String(" "));
    text.replace(QLatin1Char('\r'), QLatin1Char(' '));
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return text;
}

QString Upper(const QString& text) { return TIniMemo::KeyOf(text); }

bool SectionRefused(const QString& section) { return Flat(section).contains(QLatin1Char(']')); }
bool KeyRefused(const QString& key)
{
    const QString k = Flat(key);
    return k.contains(QLatin1Char('=')) || k.startsWith(QLatin1Char('[')) || k.startsWith(QLatin1Char(' '));
}

QStringList SplitLines(const QString& text)
{
    QStringList lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i) != QLatin1Char('\r') && text.at(i) != QLatin1Char('\n'))
            continue;
        lines.append(text.mid(start, i - start));
        if (text.at(i) == QLatin1Char('\r') && i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n'))
            ++i;
        start = i + 1;
    }
    if (start < text.size())
        lines.append(text.mid(start));
    return lines;
}

// What each key written should read back as, per upper-cased section and key.
using Model = std::map<std::pair<QString, QString>, QString>;

void ForgetSection(Model& model, const QString& section)
{
    const QString s = Upper(Flat(section));
    for (auto it = model.begin(); it != model.end();)
        it = it->first.first == s ? model.erase(it) : std::next(it);
}

// One random write on the memo, checked at once, and recorded in the model.
void RandomWrite(Rng& rng, TIniMemo& memo, Model& model, const QStringList& knownSections)
{
    const QString section = !knownSections.isEmpty() && Pick(rng, 2) ? knownSections.at(Pick(rng, int(knownSections.size())))
                                                                      : RandomText(rng, 4);
    const QString key = RandomText(rng, 4);
    const QString value = RandomText(rng, 8);
    const int op = Pick(rng, 6);
    QList<std::pair<QString, QString>> values;
    if (op == 4) {
        for (int i = Pick(rng, 4); i > 0; --i)
            values.append({RandomText(rng, 3), RandomText(rng, 6)});
    }
    try {
        if (op <= 2) {
            memo.WriteString(section, key, value);
            EXPECT_FALSE(SectionRefused(section) || KeyRefused(key));
            model[{Upper(Flat(section)), Upper(Flat(key))}] = Flat(value);
            EXPECT_EQ(memo.ReadString(Flat(section), Flat(key), QStringLiteral("<none>")), Flat(value));
        } else if (op == 3) {
            memo.WriteLines(section, value);
            EXPECT_FALSE(SectionRefused(section));
            ForgetSection(model, section);
            qsizetype end = value.size();
            while (end > 0 && value.at(end - 1).unicode() <= ' ')
                --end;
            const QStringList expected = SplitLines(value.left(end));
            QStringList back;
            memo.ReadLines(Flat(section), back);
            EXPECT_EQ(back, expected);
            if (!expected.isEmpty()) {
                model[{Upper(Flat(section)), QStringLiteral("LINES")}] = QString::number(expected.size());
                for (int i = 0; i < expected.size(); ++i)
                    model[{Upper(Flat(section)), QString::number(i)}] = expected.at(i);
            }
        } else if (op == 4) {
            memo.WriteSectionValues(section, values);
            EXPECT_FALSE(SectionRefused(section));
            for (const auto& [k, v] : values)
                EXPECT_FALSE(KeyRefused(k));
            ForgetSection(model, section);
            for (const auto& [k, v] : values)
                model.insert({{Upper(Flat(section)), Upper(Flat(k))}, Flat(v)}); // the first line of a key wins
            QHash<QString, QString> back;
            memo.ReadSectionValues(Flat(section), back);
            for (const auto& [k, v] : values)
                EXPECT_EQ(back.value(Upper(Flat(k)), QStringLiteral("<none>")),
                          model.at({Upper(Flat(section)), Upper(Flat(k))}));
        } else {
            memo.EraseSection(Flat(section));
            ForgetSection(model, section);
            EXPECT_EQ(memo.FindSection(Flat(section)), -1);
        }
    } catch (const Exception& e) {
        // Refused: only names the format cannot hold, or characters an older file's
        // encoding cannot store.
        const bool encoding = e.Message().contains(QLatin1String("Windows-1252"));
        bool badKey = op <= 2 && KeyRefused(key);
        for (const auto& [k, v] : values)
            badKey = badKey || KeyRefused(k);
        EXPECT_TRUE(encoding || (op != 5 && SectionRefused(section)) || badKey) << e.Message().toStdString();
    }
}

void CheckModel(TIniMemo& memo, const Model& model)
{
    for (const auto& [names, value] : model) {
        QHash<QString, QString> values;
        memo.ReadSectionValues(names.first, values);
        // Section names compare upper-cased, so the upper-cased name finds the section.
        EXPECT_EQ(values.value(names.second, QStringLiteral("<none>")), value)
            << names.first.toStdString() << " / " << names.second.toStdString();
    }
}

// Everything a reader can be asked, with names from the text itself and random ones.
void ReadEverything(Rng& rng, TIniMemo& memo)
{
    QStringList names = {QString(), QStringLiteral("Lines")};
    for (const QString& line : memo.Lines) {
        if (line.startsWith(QLatin1Char('[')))
            names << line.mid(1, line.indexOf(QLatin1Char(']')) - 1);
        else if (line.contains(QLatin1Char('=')))
            names << line.left(line.indexOf(QLatin1Char('=')));
    }
    for (int i = 0; i < 4; ++i)
        names << RandomText(rng, 3);
    QStringList list;
    QHash<QString, QString> values;
    memo.SectionCount();
    for (const QString& section : names) {
        memo.FindSection(section);
        memo.ReadSection(section, list);
        memo.ReadSectionLines(section, list);
        memo.ReadLines(section, list);
        EXPECT_LE(list.size(), memo.SectionKeyCount(section));
        memo.ReadSectionValues(section, values);
        const QString key = names.at(Pick(rng, int(names.size())));
        memo.ReadString(section, key, QString());
        memo.ReadInteger(section, key, 0);
        memo.ReadBool(section, key, false);
        memo.ReadNumberText(section, key, QString());
    }
}

QString Mutate(Rng& rng, const QString& text)
{
    vesktest::Damage damage{{"[", "]", "=", "'", "\r", "\n", "\r\n", " ", "[A]\r\n", "Lines=99\r\n", "Lines=-5\r\n", "0=", "\r\n\r\n"}};
    damage.MaxEdits = 4;
    damage.MaxRemove = 8;
    damage.MaxCopy = 40;
    damage.Overwrite = true;
    return vesktest::Mutate(rng, text, damage);
}

} // namespace

TEST(IniMemoFuzz, WrittenTextsReadBackAndDamagedTextsReadWithoutFailing)
{
    vesktest::HangWatch watch(std::chrono::seconds(30));
    for (unsigned seed = 1; seed <= 300; ++seed) {
        Rng rng(seed);
        TIniMemo memo;
        memo.TextOnly = true;
        Model model;
        QStringList sections;
        watch.Run("INI writes, seed " + std::to_string(seed), [&] {
            for (int op = 0; op < 25; ++op) {
                if (Pick(rng, 3) == 0)
                    sections << RandomText(rng, 3);
                RandomWrite(rng, memo, model, sections);
            }
            CheckModel(memo, model);
        });
        if (::testing::Test::HasFailure()) {
            ADD_FAILURE() << "seed " << seed;
            return;
        }
        const QString seedText = memo.Lines.join(QStringLiteral("\r\n"));
        for (int m = 0; m < 10; ++m) {
            const QString text = Mutate(rng, seedText);
            watch.Run("damaged INI text, seed " + std::to_string(seed) + ": " +
                          vesktest::HangWatch::Printable(text.toStdString()),
                      [&] {
                          TIniMemo damaged;
                          damaged.TextOnly = true;
                          damaged.Lines = SplitLines(text);
                          ReadEverything(rng, damaged);
                          // Writes into a damaged text still read back.
                          Model fresh;
                          for (int op = 0; op < 4; ++op)
                              RandomWrite(rng, damaged, fresh, sections);
                          CheckModel(damaged, fresh);
                      });
        }
        if (::testing::Test::HasFailure()) {
            ADD_FAILURE() << "seed " << seed;
            return;
        }
    }
}

// The file back end: the same writes give the same text as in memory; a damaged file,
// valid UTF-8 or not, reads without failing and takes writes that read back.
TEST(IniMemoFuzz, FilesHoldWhatMemoryHolds)
{
    vesktest::HangWatch watch(std::chrono::seconds(30));
    const QString dir = vesktest::newTempDir(QStringLiteral("inifuzz"));
    for (unsigned seed = 1; seed <= 25; ++seed) {
        const QString path = dir + QStringLiteral("/f%1.ini").arg(seed);
        watch.Run("INI file, seed " + std::to_string(seed), [&] {
            Rng memoRng(seed), fileRng(seed);
            TIniMemo memo;
            memo.TextOnly = true;
            TIniMemo file(path);
            Model memoModel, fileModel;
            for (int op = 0; op < 12; ++op) {
                RandomWrite(memoRng, memo, memoModel, {});
                RandomWrite(fileRng, file, fileModel, {});
            }
            TIniMemo reread(path);
            CheckModel(reread, fileModel);
            // Booleans are the one difference between the two forms, and none were written.
            EXPECT_EQ(reread.Lines, memo.Lines);
            CheckModel(memo, fileModel);

            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            QByteArray bytes = f.readAll();
            f.close();
            Rng rng(seed * 7919u);
            for (int m = 0; m < 6 && !bytes.isEmpty(); ++m)
                bytes[Pick(rng, int(bytes.size()))] = char(0x80 + Pick(rng, 128));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(bytes);
            f.close();
            TIniMemo damaged(path);
            ReadEverything(rng, damaged);
            Model fresh;
            for (int op = 0; op < 3; ++op)
                RandomWrite(rng, damaged, fresh, {});
            TIniMemo again(path);
            CheckModel(again, fresh);
        });
    }
}
