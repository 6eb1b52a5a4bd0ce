#include "foundation/String.h"
#include "foundation/StringHeap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

TEST(String, DefaultIsEmptyInPlace)
{
    const String s;
    EXPECT_EQ(s.Length(), 0u);
    EXPECT_EQ(s.Capacity(), 15u);
    EXPECT_STREQ(s.CStr(), "");
    EXPECT_TRUE(String::EmptyString().Empty());
    EXPECT_EQ(String(static_cast<const char*>(nullptr)), "");
    EXPECT_EQ(String::ConstructFromCString(nullptr), "");
}

TEST(String, FifteenCharactersStayInPlaceAndTheSixteenthMovesToTheStringHeap)
{
    String s("abcdefghijklmno");
    EXPECT_TRUE(s.IsInPlace());
    EXPECT_EQ(s.Capacity(), 15u);
    s.Append('p');
    EXPECT_FALSE(s.IsInPlace());
    EXPECT_EQ(s.Capacity(), 31u);  // a 32-byte buffer
    EXPECT_TRUE(StringHeap::InRegion(s.CStr()));
    EXPECT_STREQ(s.CStr(), "abcdefghijklmnop");
}

TEST(String, GrowthFollowsTheCapacityRule)
{
    // Each step needs one character more than the capacity holds; the need's low bits set, or
    // half as much again when that is larger.
    struct Step { uint32_t need; uint32_t capacity; };
    const Step steps[] = {{16, 31}, {32, 47}, {48, 70}, {71, 105}, {106, 157}, {1000, 1007}};
    String s;
    for (const Step& step : steps) {
        ASSERT_TRUE(s.Resize(step.need, 'x'));
        EXPECT_EQ(s.Capacity(), step.capacity) << "need " << step.need;
    }
    String fresh;
    fresh.Reserve(100);
    EXPECT_EQ(fresh.Capacity(), 111u);
    String copied(std::string(16, 'c'));
    EXPECT_EQ(copied.Capacity(), 31u);
}

TEST(String, CapacityNeverShrinksWhileTheStringLives)
{
    String s(std::string(100, 'a'));
    const uint32_t capacity = s.Capacity();
    s.Erase(3);
    EXPECT_EQ(s, "aaa");
    s = "short";
    s.Clear();
    EXPECT_EQ(s.Capacity(), capacity);
    EXPECT_STREQ(s.CStr(), "");
}

TEST(String, CopiesAndMovesOwnTheirBuffers)
{
    String a(std::string(40, 'q'));
    String b(a);
    EXPECT_NE(a.CStr(), b.CStr());
    EXPECT_EQ(a, b);
    String c(std::move(a));
    EXPECT_TRUE(a.Empty());
    EXPECT_EQ(a.Capacity(), 15u);
    EXPECT_EQ(c, b);
    b = std::move(c);
    EXPECT_EQ(b.Length(), 40u);
    b = b;  // self-assignment keeps the text
    EXPECT_EQ(b.Length(), 40u);
}

// Copy assignment gives the source's text and keeps the target's storage: a heap buffer stays (and
// is reused for a short text), an in-place target takes a short text in place and grows for a long
// one; the source is left as it was, and a String assigned to itself keeps its text.
TEST(String, CopyAssignmentKeepsTheTargetsStorage)
{
    const std::string longText(40, 'x');
    const std::string cases[] = {"", "a", "Maya", "fifteen chars!!", "sixteen chars!!!", longText};
    for (const std::string& to : cases) {
        for (const std::string& from : cases) {
            SCOPED_TRACE(to + " <- " + from);
            String target{std::string_view(to)};
            const String source{std::string_view(from)};
            const uint32_t capacity = target.Capacity();
            target = source;
            EXPECT_EQ(target, from);
            EXPECT_EQ(target.Length(), from.size());
            EXPECT_EQ(target.CStr()[from.size()], '\0');
            EXPECT_EQ(source, from);
            if (from.size() <= capacity) {
                EXPECT_EQ(target.Capacity(), capacity);
            } else {
                EXPECT_GE(target.Capacity(), from.size());
            }
            if (!source.IsInPlace()) {
                EXPECT_NE(target.CStr(), source.CStr());
            }
            const String& self = target;
            target = self;
            EXPECT_EQ(target, from);
        }
    }
}

TEST(String, AssignAndAppendAcceptTheirOwnCharacters)
{
    String s("0123456789abcdefghij");
    s.AssignChars(s.CStr() + 5, 10);
    EXPECT_EQ(s, "56789abcde");

    String t("0123456789");
    t.AppendChars(t.CStr(), t.Length());  // grows while reading the old buffer
    EXPECT_EQ(t, "01234567890123456789");
    t.Append(t);
    EXPECT_EQ(t.Length(), 40u);

    String u("abcdefgh");
    u.Insert(2, std::string_view(u.CStr() + 4, 3));  // the source moves with the tail
    EXPECT_EQ(u, "abefgcdefgh");

    String v("0123456789");
    v.Assign(v, 2, 5);  // a sub-range of itself
    EXPECT_EQ(v, "23456");
}

// Every short length from every place of the String's own text, in place and on the heap: the
// source overlaps what it is copied over.
TEST(String, AssignCharsOfEveryShortLengthFromItsOwnText)
{
    for (const std::string& text : {std::string("0123456789abcde"), std::string("0123456789abcdefghijklmn")}) {
        for (uint32_t count = 1; count <= 15; ++count) {
            for (uint32_t at = 0; at + count <= text.size(); ++at) {
                String s{std::string_view(text)};
                s.AssignChars(s.CStr() + at, count);
                EXPECT_EQ(s, text.substr(at, count)) << text << " at " << at << " count " << count;
                EXPECT_EQ(s.CStr()[count], '\0');
                String other("x");
                other.AssignChars(text.data() + at, count);
                EXPECT_EQ(other, text.substr(at, count));
            }
        }
    }
}

TEST(String, OutOfRangePositionsClamp)
{
    struct Case { const char* text; uint32_t pos; uint32_t count; const char* erased; const char* sub; };
    const Case cases[] = {
        {"hello", 0, String::npos, "", "hello"},
        {"hello", 2, 100, "he", "llo"},
        {"hello", 5, 1, "hello", ""},
        {"hello", 99, 1, "hello", ""},
        {"hello", 1, 0, "hello", ""},
        {"hello", 0xFFFFFFFFu, 0xFFFFFFFFu, "hello", ""},
    };
    for (const Case& c : cases) {
        String s(c.text);
        s.Erase(c.pos, c.count);
        EXPECT_EQ(s, c.erased) << c.pos << "," << c.count;
        EXPECT_EQ(String(c.text).Substr(c.pos, c.count), c.sub) << c.pos << "," << c.count;
        String a;
        a.Assign(String(c.text), c.pos, c.count);
        EXPECT_EQ(a, c.sub);
        String r(c.text);
        r.Replace(c.pos, c.count, "X");
        EXPECT_EQ(r.Length(), std::string(c.text).size() - std::string(c.sub).size() + 1);
    }
    EXPECT_EQ(String("abc")[3], '\0');
    EXPECT_EQ(String("abc")[1000], '\0');
}

TEST(String, ComparesUnsignedBytesThenLength)
{
    const char* ordered[] = {"", "a", "ab", "abc", "abd", "b", "\x7F", "\x80", "\xFF"};
    const size_t n = std::size(ordered);
    for (size_t i = 0; i < n; ++i)
        for (size_t j = 0; j < n; ++j) {
            EXPECT_EQ(String(ordered[i]).LessThan(String(ordered[j])), i < j) << i << " " << j;
            EXPECT_EQ(String(ordered[i]) < String(ordered[j]), i < j);
        }
    // A zero byte inside the text takes part in the comparison.
    EXPECT_TRUE(String("a", 1) < String("a\0", 2));
    std::map<String, int> m{{"b", 2}, {"a", 1}};
    EXPECT_EQ(m.begin()->first, "a");
}

TEST(String, ConcatenationForms)
{
    const String a("left-");
    EXPECT_EQ(String::Concat(a, String("right")), "left-right");
    EXPECT_EQ(String::ConcatChars(a, "text"), "left-text");
    EXPECT_EQ(String::ConcatCStr("text-", a), "text-left-");
    EXPECT_EQ(a + "x" + 'y' + String("z"), "left-xyz");
    EXPECT_EQ("pre" + a, "preleft-");
    String s;
    for (int i = 0; i < 1000; ++i)
        s += "0123456789";
    EXPECT_EQ(s.Length(), 10000u);
    EXPECT_EQ(s.Find("9012", 5000), 5009u);
    EXPECT_EQ(s.RFind('0'), 9990u);
}

TEST(String, StringHeapFallsBackToTheEngineHeapAndFreesByAddress)
{
    // Fill the pool with large buffers until one comes from the engine heap.
    std::vector<String> hogs;
    bool fellBack = false;
    for (int i = 0; i < 64 && !fellBack; ++i) {
        hogs.emplace_back(std::string(100000, char('a' + i % 26)));
        fellBack = !StringHeap::InRegion(hogs.back().CStr());
    }
    ASSERT_TRUE(fellBack);
    EXPECT_EQ(hogs.back()[99999], char('a' + (hogs.size() - 1) % 26));
    hogs.clear();  // pool blocks go back to the pool, the engine-heap block to the engine heap

    void* outside = StringHeap::Allocate(0);  // the pool refuses 0 bytes; the engine heap does not
    ASSERT_NE(outside, nullptr);
    EXPECT_FALSE(StringHeap::InRegion(outside));
    StringHeap::Free(outside, 0);

    // The pool is whole again: a buffer of almost its size fits inside it.
    String big(std::string(2000000, 'z'));
    EXPECT_TRUE(StringHeap::InRegion(big.CStr()));
}
