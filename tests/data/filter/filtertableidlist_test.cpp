// The sorted ID list and its sort keys: order of every key kind, inserts, removals,
// text IDs and the memory budget.
#include "data/filter/filtertableidlist.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <unordered_map>

namespace {

QByteArray NumberKey(double v)
{
    QByteArray k;
    FilterKeys::AppendNumber(k, v);
    return k;
}

QByteArray IntegerKey(qint64 v)
{
    QByteArray k;
    FilterKeys::AppendInteger(k, v);
    return k;
}

QByteArray TextKey(const QString& v)
{
    QByteArray k;
    FilterKeys::AppendText(k, v);
    return k;
}

// IDs of the list in list order.
std::vector<qint64> Ids(const TFilterIDList& list)
{
    std::vector<qint64> ids;
    for (int i = 0; i < list.Count(); ++i)
        ids.push_back(list.ID(i));
    return ids;
}

} // namespace

TEST(FilterKeys, NumbersKeepTrueAscendingOrder)
{
    // Negative values, zero and values of 100000000 and more keep their numeric order.
    const std::vector<double> values = {-5, 0, 3, -1, 123456789.5, 100000000, -99999999999.25,
                                        0.00001, -0.00001, 1e15, -1e15, 99999999.99999};
    TFilterIDList list;
    for (size_t i = 0; i < values.size(); ++i)
        list.Append(NumberKey(values[i]), qint64(i));
    list.Sort();
    std::vector<double> sorted = values;
    std::sort(sorted.begin(), sorted.end());
    for (int i = 0; i < list.Count(); ++i)
        EXPECT_EQ(values[size_t(list.ID(i))], sorted[size_t(i)]) << "position " << i;
}

TEST(FilterKeys, IntegersKeepOrderBelowMinus32767)
{
    const std::vector<qint64> values = {5, -32768, -1, 0, -2147483647, 2147483647, -40000, 32767};
    TFilterIDList list;
    for (size_t i = 0; i < values.size(); ++i)
        list.Append(IntegerKey(values[i]), qint64(i));
    list.Sort();
    for (int i = 1; i < list.Count(); ++i)
        EXPECT_LT(values[size_t(list.ID(i - 1))], values[size_t(list.ID(i))]);
}

TEST(FilterKeys, TextIgnoresCaseAndShorterTextComesFirst)
{
    TFilterIDList list;
    list.Append(TextKey("banana"), 1);
    list.Append(TextKey("Apple pie"), 2);
    list.Append(TextKey("apple"), 3);
    list.Append(TextKey(""), 4);
    list.Append(TextKey("APPLE"), 5);
    list.Sort();
    // Equal keys (apple/APPLE) are decided by the ID.
    EXPECT_EQ(Ids(list), (std::vector<qint64>{4, 3, 5, 2, 1}));
}

TEST(FilterKeys, SeveralFieldsOrderByFirstThenSecond)
{
    // A first text longer than any padding must not shift the second field's piece.
    auto key = [](const QString& a, qint64 b) {
        QByteArray k;
        FilterKeys::AppendText(k, a);
        FilterKeys::AppendInteger(k, b);
        return k;
    };
    TFilterIDList list;
    list.Append(key("ab", 2), 1);
    list.Append(key("abcdefghijklmnop", 1), 2);
    list.Append(key("ab", 1), 3);
    list.Append(key("a", 9), 4);
    list.Sort();
    EXPECT_EQ(Ids(list), (std::vector<qint64>{4, 3, 1, 2}));
}

TEST(FilterKeys, SetFlagsComeFirst)
{
    TFilterIDList list;
    QByteArray clear, set;
    FilterKeys::AppendFlag(clear, false);
    FilterKeys::AppendFlag(set, true);
    list.Append(clear, 1);
    list.Append(set, 2);
    list.Append(clear, 3);
    list.Append(set, 4);
    list.Sort();
    EXPECT_EQ(Ids(list), (std::vector<qint64>{2, 4, 1, 3}));
}

TEST(FilterIDList, InsertRemoveAndFind)
{
    TFilterIDList list;
    for (int i = 0; i < 10; ++i)
        list.Append(IntegerKey(i * 10), 100 + i);
    list.Sort();
    EXPECT_EQ(list.Insert(IntegerKey(25), 7), 3);
    EXPECT_EQ(list.IndexOfID(7), 3);
    EXPECT_EQ(list.IDText(3), "7");
    EXPECT_EQ(list.RemoveIDs({7, 100, 109, 555}), 3);
    EXPECT_EQ(list.Count(), 8);
    EXPECT_EQ(list.IndexOfID(100), -1);
    EXPECT_EQ(list.ID(0), 101);

    list.InsertSorted({{IntegerKey(-1), 1}, {IntegerKey(1000), 2}, {IntegerKey(35), 3}});
    EXPECT_EQ(Ids(list), (std::vector<qint64>{1, 101, 102, 103, 3, 104, 105, 106, 107, 108, 2}));
    list.Delete(0);
    list.Delete(99); // out of range: nothing
    EXPECT_EQ(list.Count(), 10);
    EXPECT_EQ(list.IndexOfIDText(" 3"), 3);
}

TEST(FilterIDList, TextIDs)
{
    TFilterIDList list;
    list.AppendText(TextKey("b"), "KEY-B");
    list.AppendText(TextKey("a"), "Key-A\rsecond");
    list.Sort();
    EXPECT_TRUE(list.HasTextIDs());
    EXPECT_EQ(list.IDText(0), "Key-A\rsecond");
    EXPECT_EQ(list.IndexOfIDText("key-b"), 1);
    EXPECT_EQ(list.InsertText(TextKey("aa"), "C"), 1);
    EXPECT_EQ(list.ID(0), 0);
    EXPECT_THROW(list.Append(TextKey("x"), 5), std::exception);
    list.Clear();
    EXPECT_FALSE(list.HasTextIDs());
    list.Append(TextKey("x"), 5);
    EXPECT_EQ(list.IDText(0), "5");
}

TEST(FilterIDList, ManyInsertsAndRemovalsKeepOrderAndCompactKeys)
{
    std::mt19937 rng(7);
    TFilterIDList list;
    for (int i = 0; i < 5000; ++i)
        list.Append(IntegerKey(qint64(rng() % 1000)), i);
    list.Sort();
    for (int round = 0; round < 200; ++round) {
        std::vector<qint64> gone;
        std::vector<std::pair<QByteArray, qint64>> back;
        for (int j = 0; j < 20; ++j) {
            const qint64 id = qint64(rng() % 5000);
            gone.push_back(id);
        }
        list.RemoveIDs(gone);
        for (qint64 id : gone)
            if (list.IndexOfID(id) < 0 && std::none_of(back.begin(), back.end(), [&](auto& p) { return p.second == id; }))
                back.push_back({IntegerKey(qint64(rng() % 1000)), id});
        list.InsertSorted(back);
    }
    EXPECT_EQ(list.Count(), 5000);
    for (int i = 1; i < list.Count(); ++i)
        ASSERT_LE(list.Key(i - 1), list.Key(i));
    EXPECT_LT(list.MemoryBytes(), 5000 * 100);
}

// The list against a plain sorted vector through thousands of random inserts, removals by
// ID and by position, with keys that repeat and blocks that split and empty: every
// position, ID lookup and key stays the same as the vector's.
TEST(FilterIDList, AgreesWithASortedVectorThroughRandomChanges)
{
    std::mt19937 rng(11);
    using Item = std::pair<qint64, qint64>; // key value, ID
    std::vector<Item> model;
    TFilterIDList list;
    qint64 nextId = 1;
    for (; nextId <= 3000; ++nextId) {
        const qint64 key = qint64(rng() % 50);
        list.Append(IntegerKey(key), nextId);
        model.push_back({key, nextId});
    }
    list.Sort();
    std::sort(model.begin(), model.end());
    auto check = [&](int round) {
        ASSERT_EQ(list.Count(), int(model.size())) << "round " << round;
        for (size_t i = 0; i < model.size(); ++i) {
            ASSERT_EQ(list.ID(int(i)), model[i].second) << "round " << round << " position " << i;
            ASSERT_EQ(list.Key(int(i)), IntegerKey(model[i].first));
        }
    };
    for (int round = 0; round < 400; ++round) {
        const int action = int(rng() % 4);
        if (action == 0) {
            // A burst of inserts at one key: a block fills and splits.
            const qint64 key = qint64(rng() % 50);
            for (int j = 0; j < 40; ++j, ++nextId) {
                const int at = list.Insert(IntegerKey(key), nextId);
                const auto it = std::upper_bound(model.begin(), model.end(), Item{key, nextId});
                ASSERT_EQ(at, int(it - model.begin()));
                model.insert(it, {key, nextId});
            }
        } else if (action == 1 && !model.empty()) {
            std::vector<qint64> ids;
            for (int j = 0; j < 10; ++j)
                ids.push_back(model[rng() % model.size()].second);
            ids.push_back(-5); // not listed
            std::sort(ids.begin(), ids.end());
            ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
            const auto before = model.size();
            std::erase_if(model, [&](const Item& item) { return std::binary_search(ids.begin(), ids.end(), item.second); });
            EXPECT_EQ(list.RemoveIDs(ids), int(before - model.size()));
        } else if (action == 2 && !model.empty()) {
            // A run of removals by position empties whole blocks.
            const size_t at = rng() % model.size();
            for (int j = 0; j < 300 && at < model.size(); ++j) {
                list.Delete(int(at));
                model.erase(model.begin() + ptrdiff_t(at));
            }
        } else if (!model.empty()) {
            const Item item = model[rng() % model.size()];
            const auto it = std::lower_bound(model.begin(), model.end(), item);
            EXPECT_EQ(list.IndexOfID(item.second), int(it - model.begin()));
            EXPECT_EQ(list.IndexOfID(nextId + 1000), -1);
        }
        if (round % 50 == 0)
            check(round);
    }
    check(-1);
}

// A list large enough that its ID index is built region by region: every ID is found at
// its first position, also IDs held twice and negative ones, and removals find every copy.
TEST(FilterIDList, LargeListFindsEveryIDThroughItsIndex)
{
    std::mt19937 rng(5);
    using Item = std::pair<qint64, qint64>; // key value, ID
    std::vector<Item> model;
    TFilterIDList list;
    for (qint64 id = -1000; id < 70000; ++id) {
        const int copies = id % 97 == 0 ? 2 : 1;
        for (int c = 0; c < copies; ++c) {
            const qint64 key = qint64(rng() % 5000);
            list.Append(IntegerKey(key), id);
            model.push_back({key, id});
        }
    }
    list.Sort();
    std::sort(model.begin(), model.end());
    std::unordered_map<qint64, int> first;
    for (size_t i = model.size(); i-- > 0;)
        first[model[i].second] = int(i);
    for (const auto& [id, at] : first)
        ASSERT_EQ(list.IndexOfID(id), at) << "ID " << id;
    EXPECT_EQ(list.IndexOfID(70000), -1);
    EXPECT_EQ(list.IndexOfID(-1001), -1);
    EXPECT_EQ(list.RemoveIDs({0, 97, -970, 5}), 7);
    EXPECT_EQ(list.Count(), int(model.size()) - 7);
    for (qint64 id : {0, 97, -970, 5})
        EXPECT_EQ(list.IndexOfID(id), -1);
}

// Sort against a plain sort of the same entries, for inputs a quicksort finds hard: in
// order, reversed, all keys equal, few keys, organ pipe, and keys alike in their first 16
// bytes that differ only further on.
TEST(FilterIDList, SortOrdersEveryInputLikeAPlainSort)
{
    const int n = 20000;
    struct Case
    {
        const char* name;
        std::function<QByteArray(int)> key;
    };
    const QString longStart = QStringLiteral("a text longer than sixteen bytes ");
    const std::vector<Case> cases = {
        {"ascending", [](int i) { return IntegerKey(i); }},
        {"descending", [](int i) { return IntegerKey(-i); }},
        {"all equal", [](int) { return IntegerKey(7); }},
        {"three keys", [](int i) { return IntegerKey(i % 3); }},
        {"organ pipe", [](int i) { return IntegerKey(i < n / 2 ? i : n - i); }},
        {"long texts", [&](int i) { return TextKey(longStart + QString::number((i * 7919) % 1000)); }},
    };
    for (const Case& c : cases) {
        TFilterIDList list;
        std::vector<std::pair<QByteArray, qint64>> model;
        // IDs in a scrambled order, so equal keys must be put in ID order by the sort.
        for (int i = 0; i < n; ++i) {
            const qint64 id = (qint64(i) * 7) % n;
            list.Append(c.key(i), id);
            model.push_back({c.key(i), id});
        }
        list.Sort();
        std::sort(model.begin(), model.end());
        ASSERT_EQ(list.Count(), n) << c.name;
        for (int i = 0; i < n; ++i) {
            ASSERT_EQ(list.ID(i), model[size_t(i)].second) << c.name << " position " << i;
            ASSERT_EQ(list.Key(i), model[size_t(i)].first) << c.name << " position " << i;
        }
    }
}
