/*
 * Checks a list of texts ordered by weight, and the keys under which the entries are kept. A keyed
 * list folds a type number into the key so that one text can stand once per type; a plain list
 * uses the lower-cased text alone. Adding a weight to a known key raises its total and moves the
 * entry to its new place.
 */
#include "services/zorvweightlist.h"

#include <gtest/gtest.h>

namespace {

QStringList Describe(const TZorvWeightList& list)
{
    QStringList out;
    for (int i = 0; i < list.Count(); ++i)
        out << list.Strings(i) + QLatin1Char('=') + QString::number(list.GetWeight(i));
    return out;
}

} // namespace

TEST(ZorvWeightList, KeysOfKeyedAndPlainLists)
{
    const TZorvWeightList keyed(true);
    const TZorvWeightList plain(false);
    EXPECT_EQ(keyed.MakeKey(QStringLiteral("Apple"), 3), QStringLiteral("apple:000003"));
    EXPECT_EQ(keyed.MakeKey(QStringLiteral("x"), 123456), QStringLiteral("x:123456"));
    EXPECT_EQ(plain.MakeKey(QStringLiteral("000042"), 3), QStringLiteral("000042"));
    EXPECT_EQ(plain.MakeKey(QStringLiteral("AbC"), 0), QStringLiteral("abc"));

    struct Case {
        const char* key;
        const char* text;
        int type;
    };
    // The type takes a fixed tail of seven characters, a colon and six digits, so a hyphen in the
    // text does no harm. A tail that is no number gives type 0, and a key shorter than the tail
    // gives an empty text.
    const Case cases[] = {
        {"apple:000003", "apple", 3},
        {"e-mail:000001", "e-mail", 1},
        {"apple:00000x", "apple", 0},
        {"short", "", 0},
    };
    for (const Case& c : cases) {
        QString text;
        int type = -1;
        keyed.SplitKey(QString::fromUtf8(c.key), text, type);
        EXPECT_EQ(text, QString::fromUtf8(c.text)) << c.key;
        EXPECT_EQ(type, c.type) << c.key;
    }
    QString text;
    int type = -1;
    plain.SplitKey(QStringLiteral("apple:000003"), text, type);
    EXPECT_EQ(text, QStringLiteral("apple:000003"));
    EXPECT_EQ(type, 0);
}

TEST(ZorvWeightList, HeaviestFirstNewestFirstAmongEquals)
{
    TZorvWeightList list(false);
    struct Step {
        const char* text;
        int weight;
        QStringList after;
    };
    // Each step builds on the list left by the one before. "C" raises c from 1 to 2 and puts it
    // ahead of b and a, which already weigh 2.
    const Step steps[] = {
        {"a", 2, {"a=2"}},
        {"b", 2, {"b=2", "a=2"}},          // equal weight: the newer goes first
        {"c", 1, {"b=2", "a=2", "c=1"}},
        {"d", 5, {"d=5", "b=2", "a=2", "c=1"}},
        {"C", 1, {"d=5", "c=2", "b=2", "a=2"}},   // weights add up; keys ignore case
        {"a", 4, {"a=6", "d=5", "c=2", "b=2"}},
        {"e", 0, {"a=6", "d=5", "c=2", "b=2", "e=0"}},
    };
    for (const Step& s : steps) {
        list.AddWeight(QString::fromUtf8(s.text), 0, s.weight);
        EXPECT_EQ(Describe(list), s.after) << s.text;
    }
    EXPECT_EQ(list.IndexOf(QStringLiteral("c")), 2);
    EXPECT_EQ(list.IndexOf(QStringLiteral("zz")), -1);
    list.Delete(0);
    EXPECT_EQ(Describe(list), (QStringList{"d=5", "c=2", "b=2", "e=0"}));
    list.Clear();
    EXPECT_EQ(list.Count(), 0);
}
