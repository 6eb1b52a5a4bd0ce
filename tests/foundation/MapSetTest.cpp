/*
 * Exercises Map and Set both directly by key and through a position-based interface that passes
 * keys and values as untyped pointers. Positions follow the sorted order of the entries, so they
 * can shift when one is added or removed. Calls refused for a missing key or a position outside
 * the entries leave the contents alone, and the tests capture and count the console lines they
 * write.
 */
#include "foundation/ConsoleCapture.h"
#include "foundation/Map.h"
#include "foundation/Set.h"
#include "foundation/String.h"
#include "foundation/Symbol.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Collects the names by position, so a single comparison checks order, count and naming.
template <class M>
std::vector<std::string> Names(M& m)
{
    std::vector<std::string> out;
    for (int i = 0; i < m.GetNumElements(); ++i)
        out.emplace_back(m.GetElementName(i).CStr());
    return out;
}

}  // namespace

TEST(Map, StringKeysOrderByUnsignedBytesAndNameTheirEntries)
{
    Map<String, int> m;
    // The byte 0xE9 is 233 when unsigned and comes after 'b' (98); as a signed char it would be
    // -23 and come before 'B'.
    for (const char* k : {"b", "a", "B", "ab", "\xE9t\xE9", ""})
        m[String(k)] = 1;
    EXPECT_EQ(Names(m), (std::vector<std::string>{"", "B", "a", "ab", "b", "\xE9t\xE9"}));
    EXPECT_EQ(m.GetElementName(6), "");
    EXPECT_EQ(m.GetElementName(-1), "");
}

TEST(Map, SymbolKeysOrderByTheUnsigned64BitValue)
{
    Map<Symbol, int> m;
    // The values expose two wrong orders. Compared as signed numbers, the two with the top bit set
    // would come first; compared by the low half first, 0x00000000FFFFFFFF would come after
    // 0x0000000100000000.
    const uint64_t values[] = {0x8000000000000000ull, 0x0000000100000000ull, 0x00000000FFFFFFFFull, 0xFFFFFFFF00000000ull};
    for (uint64_t v : values)
        m[Symbol::FromCrc64(v)] = 0;
    std::vector<uint64_t> order;
    for (int i = 0; i < m.GetNumElements(); ++i)
        order.push_back(static_cast<Symbol*>(m.GetKey(i))->mCrc64);
    EXPECT_EQ(order, (std::vector<uint64_t>{0x00000000FFFFFFFFull, 0x0000000100000000ull, 0x8000000000000000ull,
                                            0xFFFFFFFF00000000ull}));
    // Plain int keys keep their sign, so -5 comes before 3.
    Map<int, int> ints;
    ints[-5] = 0;
    ints[3] = 0;
    EXPECT_EQ(Names(ints), (std::vector<std::string>{"-5", "3"}));
}

TEST(Map, SetElementStoresUnderTheKeyAndPositionsAreInKeyOrder)
{
    Map<String, int> m;
    const String a("a"), b("b"), c("c");
    const int one = 1, two = 2;
    m.SetElement(99, &b, &one, nullptr);  // the position is not used
    m.AddElement(0, &a, &two, nullptr);
    EXPECT_EQ(m.GetNumElements(), 2);
    m.SetElement(0, &b, &two, nullptr);  // existing key: replaced, count unchanged
    EXPECT_EQ(m.GetNumElements(), 2);
    EXPECT_EQ(*m.FindValue(b), 2);
    m.SetElement(0, &c, nullptr, nullptr);  // null value: default
    EXPECT_EQ(*m.FindValue(c), 0);
    {
        ConsoleCapture capture;
        m.SetElement(0, nullptr, &one, nullptr);  // no key: nothing
        EXPECT_EQ(capture.Lines().size(), 1u);
    }
    EXPECT_EQ(m.GetNumElements(), 3);
    EXPECT_EQ(m.FindValue(String("zz")), nullptr);

    EXPECT_TRUE(m.IsKeyed());
    // The order is now a, b, c. Position 0 is a, stored with the value 2, and removing position 1
    // takes out b.
    EXPECT_EQ(*static_cast<int*>(m.GetElement(0)), 2);
    EXPECT_EQ(*static_cast<String*>(m.GetKey(2)), "c");
    m.RemoveElement(1);
    EXPECT_EQ(Names(m), (std::vector<std::string>{"a", "c"}));
}

TEST(MapSet, PositionsOutsideTheEntriesGiveNullOrChangeNothing)
{
    Map<String, int> m;
    m[String("a")] = 7;
    Set<int> s;
    s.insert(4);
    ConsoleCapture capture;
    // With one entry in each container, 1 is the first position past the end.
    for (int i : {-1, 1, 5}) {
        SCOPED_TRACE(i);
        EXPECT_EQ(m.GetElement(i), nullptr);
        EXPECT_EQ(m.GetKey(i), nullptr);
        EXPECT_EQ(s.GetElement(i), nullptr);
        m.RemoveElement(i);
        s.RemoveElement(i);
        EXPECT_EQ(m.size(), 1u);
        EXPECT_EQ(s.size(), 1u);
    }
    Map<String, int> emptyMap;
    Set<String> emptySet;
    emptyMap.RemoveElement(0);
    emptySet.RemoveElement(0);
    // Each of the three positions makes five refused calls, and the two empty containers add one
    // each: 3 * 5 + 2 = 17.
    EXPECT_EQ(capture.Lines().size(), 3u * 5 + 2) << "one line per refused position";
    // Clearing and resizing through the interface leave both unchanged.
    m.ClearElements();
    m.Resize(0);
    s.ClearElements();
    EXPECT_EQ(m.size(), 1u);
    EXPECT_EQ(s.size(), 1u);
}

TEST(Set, AddElementInsertsOnceAndNamesArePositions)
{
    Set<String> s;
    const String x("x"), a("a");
    s.AddElement(0, nullptr, &x, nullptr);
    s.AddElement(0, nullptr, &x, nullptr);
    // A null value inserts a default String, and the second call finds it already there. With x
    // and a that makes three entries, the default one first and x last.
    s.AddElement(5, nullptr, nullptr, nullptr);
    s.AddElement(5, nullptr, nullptr, nullptr);
    s.AddElement(0, nullptr, &a, nullptr);
    EXPECT_EQ(s.GetNumElements(), 3);
    EXPECT_EQ(*static_cast<String*>(s.GetElement(0)), "");
    EXPECT_EQ(*static_cast<String*>(s.GetElement(1)), "a");
    s.SetElement(0, nullptr, &x, nullptr);  // does nothing
    EXPECT_EQ(*static_cast<String*>(s.GetElement(0)), "");
    EXPECT_EQ(Names(s), (std::vector<std::string>{"0", "1", "2"}));
    EXPECT_FALSE(s.IsKeyed());
    s.RemoveElement(2);
    EXPECT_EQ(s.count(x), 0u);
}

TEST(MapSet, CopiesAreDeep)
{
    Map<String, Set<String>> m;
    m[String("k")].insert(String("v"));
    Map<String, Set<String>> copy(m);
    // The inner Set has to be copied too, or adding "w" here would also show up in m.
    copy[String("k")].insert(String("w"));
    EXPECT_EQ(m[String("k")].size(), 1u);
    Set<String> s;
    s.insert(String("old"));
    s = m[String("k")];
    EXPECT_EQ(s.size(), 1u);
    EXPECT_EQ(s.count(String("v")), 1u);
}
