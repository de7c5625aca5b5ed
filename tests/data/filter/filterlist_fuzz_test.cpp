// Seeded random filter lists saved as views, in memo text and in files, and loaded back:
// each loads as it was saved, or saving refuses it with the program's Exception and
// writes nothing. The saved texts, damaged, load without failing. Each input runs under
// a watchdog, so a loop ends the program instead of blocking the suite.
#include "data/filter/filterlist.h"

#include "data/inimemo.h"
#include "data/schema/schemanames.h"
#include "platform/core/exception.h"
#include "hangwatch.h"
#include "mutate.h"
#include "testenv.h"

#include <gtest/gtest.h>
#include <memory>
#include <random>

namespace {

using vesktest::Pick;
using vesktest::Rng;

QString RandomText(Rng& rng, int maxPieces, bool breaks)
{
    static const char* const pieces[] = {"a", "Q", "7", " ", ".", ".1", "[", "]", "=", "'", ";", ":", "\t",
                                         "\\", "\"", "{", "}", "*", "%", "_", "Status_", "Log"};
    QString text;
    const int n = Pick(rng, maxPieces + 1);
    for (int i = 0; i < n; ++i) {
        const int p = Pick(rng, 30);
        if (p < int(std::size(pieces)))
            text += QString::fromLatin1(pieces[p]);
        else if (p < 26)
            text += QChar(u"\u00e9\u0416\u20ac\u00a0"[p - int(std::size(pieces))]);
        else if (breaks && p == 26)
            text += QString::fromLatin1(Pick(rng, 2) ? "\r\n" : "\n");
        else
            text += QChar(u'a' + Pick(rng, 26));
    }
    return text;
}

// A list as the program makes them: one value for a single-value item, one or more for a
// list, one or two for a range (an excluded end only with two). Now and then a field
// name or value the form cannot hold.
void FillRandomList(Rng& rng, TFilterList& list, bool& storable)
{
    storable = true;
    for (int n = Pick(rng, 6); n > 0; --n) {
        TFilterItem* item = list.AddItem();
        item->FieldName = RandomText(rng, 4, Pick(rng, 20) == 0);
        item->Kind = (unsigned char)Pick(rng, 3);
        const int values = item->Kind == fkSingleValue ? 1 : item->Kind == fkValueList ? 1 + Pick(rng, 5) : 1 + Pick(rng, 2);
        for (int v = 0; v < values; ++v)
            item->Values << RandomText(rng, 5, Pick(rng, 30) == 0);
        item->MatchCase = Pick(rng, 2);
        item->MatchWhole = Pick(rng, 2);
        item->MatchNot = Pick(rng, 2);
        item->Changed = Pick(rng, 3);
        item->ExcludeStart = item->Kind == fkRange && Pick(rng, 2);
        item->ExcludeEnd = item->Kind == fkRange && values == 2 && Pick(rng, 2);
        item->Level = Pick(rng, 6);
        const QString& name = item->FieldName;
        if (name.contains(QLatin1Char('\n')) || name.contains(QLatin1Char('=')) || name.startsWith(QLatin1Char('[')) ||
            name.startsWith(QLatin1Char(' ')))
            storable = false;
        for (const QString& value : item->Values)
            storable = storable && !value.contains(QLatin1Char('\n'));
    }
}

void ExpectSameLists(const TFilterList& saved, const TFilterList& loaded)
{
    ASSERT_EQ(loaded.Count(), saved.Count());
    for (int i = 0; i < saved.Count(); ++i) {
        const TFilterItem* a = saved.GetItem(i);
        const TFilterItem* b = loaded.GetItem(i);
        SCOPED_TRACE(i);
        // Names load in the program's form.
        EXPECT_EQ(b->FieldName, MapLegacyFieldNameOf(a->FieldName));
        EXPECT_EQ(b->Kind, a->Kind);
        EXPECT_EQ(b->Values, a->Values);
        EXPECT_EQ(b->MatchCase, a->MatchCase);
        EXPECT_EQ(b->MatchWhole, a->MatchWhole);
        EXPECT_EQ(b->MatchNot, a->MatchNot);
        EXPECT_EQ(b->Changed, a->Changed);
        EXPECT_EQ(b->ExcludeStart, a->ExcludeStart);
        EXPECT_EQ(b->ExcludeEnd, a->ExcludeEnd);
        EXPECT_EQ(b->Level, a->Level);
    }
}

QString Mutate(Rng& rng, const QString& text)
{
    vesktest::Damage damage{{"\r\n", "=", ".", ".Type=1", ".Type=2", ".Count=999999", ".Level=-3", ".RangeEnd=", "[V:Filters]\r\n", "[V:Filters.Detail]\r\n", "'", "9"}};
    damage.MaxEdits = 4;
    damage.MaxRemove = 10;
    damage.MaxCopy = 60;
    return vesktest::Mutate(rng, text, damage);
}

} // namespace

TEST(FilterListFuzz, SavedViewsLoadAsSavedOrAreRefused)
{
    vesktest::HangWatch watch(std::chrono::seconds(30));
    const QString dir = vesktest::newTempDir(QStringLiteral("viewfuzz"));
    int saved = 0, refused = 0;
    for (unsigned seed = 1; seed <= 1500; ++seed) {
        Rng rng(seed);
        TFilterList list;
        bool storable = true;
        FillRandomList(rng, list, storable);
        // Every tenth view goes to a file, the others to memo text.
        std::unique_ptr<TIniMemo> memo(seed % 10 == 0 ? new TIniMemo(dir + QStringLiteral("/v%1.ini").arg(seed))
                                                      : new TIniMemo);
        memo->TextOnly = !memo->IsFileBackEnd();
        memo->WriteString(QStringLiteral("Other"), QStringLiteral("Key"), QStringLiteral("kept"));
        watch.Run("filter list, seed " + std::to_string(seed), [&] {
            try {
                list.SaveToIni(memo.get(), QStringLiteral("V"));
                EXPECT_TRUE(storable);
                ++saved;
            } catch (const Exception& e) {
                EXPECT_FALSE(storable) << e.Message().toStdString();
                EXPECT_EQ(memo->FindSection(QStringLiteral("V:Filters")), -1);
                ++refused;
                return;
            }
            TFilterList back;
            back.LoadFromIni(memo.get(), QStringLiteral("V"));
            ExpectSameLists(list, back);
            EXPECT_EQ(memo->ReadString(QStringLiteral("Other"), QStringLiteral("Key"), QString()), QStringLiteral("kept"));
        });
        if (::testing::Test::HasFailure()) {
            ADD_FAILURE() << "seed " << seed;
            return;
        }
        if (!storable)
            continue;
        memo->FindSection(QString()); // loads a file's text into Lines
        const QString text = memo->Lines.join(QStringLiteral("\r\n"));
        for (int m = 0; m < 8; ++m) {
            const QString damaged = Mutate(rng, text);
            watch.Run("damaged view, seed " + std::to_string(seed) + ": " +
                          vesktest::HangWatch::Printable(damaged.toStdString()),
                      [&] {
                          TIniMemo memoText;
                          memoText.TextOnly = true;
                          memoText.Lines = damaged.split(QStringLiteral("\r\n"));
                          TFilterList back;
                          try {
                              back.LoadFromIni(&memoText, QStringLiteral("V"));
                          } catch (const EDamagedIni&) {
                              // A level beyond any the program writes: refused whole.
                              EXPECT_EQ(back.Count(), 0);
                              return;
                          }
                          for (int i = 0; i < back.Count(); ++i)
                              EXPECT_LE(back.GetItem(i)->Values.size(), memoText.Lines.size() + 1);
                          // What loads saves again, and loads the same once more.
                          TIniMemo again;
                          again.TextOnly = true;
                          try {
                              back.SaveToIni(&again, QStringLiteral("V"));
                          } catch (const Exception&) {
                              return;
                          }
                          TFilterList twice;
                          twice.LoadFromIni(&again, QStringLiteral("V"));
                          for (int i = 0; i < back.Count() && i < twice.Count(); ++i) {
                              if (back.GetItem(i)->Kind > fkRange)
                                  return; // a kind that tests nothing keeps no values
                          }
                          ExpectSameLists(back, twice);
                      });
        }
        if (::testing::Test::HasFailure()) {
            ADD_FAILURE() << "seed " << seed;
            return;
        }
    }
    // Both outcomes were met.
    EXPECT_GT(saved, 500);
    EXPECT_GT(refused, 20);
}
