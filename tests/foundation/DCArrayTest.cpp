/*
 * Pins down the growth, index, copy and destruction rules of DCArray, using ints for capacities,
 * String for contents and Tracked for object lifetimes. The typed calls and those that take an
 * element by untyped pointer work on the same storage, so what one writes is read back through the
 * other. The tests look straight at mSize, mCapacity and mpStorage, because the spare room left
 * after a call is part of what they check. Tracked::alive is shared between tests, so a test that
 * compares it sets it to 0 first.
 */
#include "foundation/ConsoleCapture.h"
#include "foundation/DCArray.h"
#include "foundation/String.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Counts live objects, so leaks and raw slots show up.
struct Tracked {
    Tracked() : value(0) { ++alive; }
    Tracked(int v) : value(v) { ++alive; }
    Tracked(const Tracked& o) : value(o.value) { ++alive; }
    // Assignment replaces the value of an object already counted, so the count must not move.
    // Assigning into a raw slot would show up later as one destructor too many.
    Tracked& operator=(const Tracked& o) = default;
    ~Tracked() { --alive; }
    int value;
    static int alive;
};
int Tracked::alive = 0;

std::vector<std::string> Texts(const DCArray<String>& a)
{
    std::vector<std::string> out;
    for (const String& s : a)
        out.emplace_back(s.CStr());
    return out;
}

DCArray<String> Abc()
{
    DCArray<String> a;
    for (const char* t : {"a", "b", "c"})
        a.AppendElement(String(t));
    return a;
}

}  // namespace

// Appending starts at 10 slots and doubles, so the 11th, 21st and 41st elements give 20, 40 and
// 80. Inserting starts at 4 and doubles, so the 5th element gives 8 and the 9th gives 16.
TEST(DCArray, GrowthStepsDifferBetweenAppendAndInterfaceInsertion)
{
    DCArray<int> appended;
    std::vector<int> capacities;
    for (int i = 0; i < 41; ++i) {
        appended.AppendElement(i);
        capacities.push_back(appended.mCapacity);
    }
    EXPECT_EQ(capacities[0], 10);
    EXPECT_EQ(capacities[10], 20);
    EXPECT_EQ(capacities[20], 40);
    EXPECT_EQ(capacities[40], 80);

    DCArray<int> added;
    std::vector<int> seen;
    for (int i = 0; i < 9; ++i) {
        // An index equal to mSize is the end position, so each of these insertions appends.
        added.AddElement(added.mSize, nullptr, &i, nullptr);
        seen.push_back(added.mCapacity);
    }
    EXPECT_EQ(seen, (std::vector<int>{4, 4, 4, 4, 8, 8, 8, 8, 16}));
    EXPECT_EQ(added.mSize, 9);
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(added[i], i);
}

TEST(DCArray, InterfaceInsertRemoveAndSetFollowTheirIndexRules)
{
    struct Case {
        const char* what;
        void (*run)(DCArray<String>&);
        std::vector<std::string> expect;
    };
    // The table holds plain function pointers, so its lambdas cannot capture. A static can be
    // named without a capture.
    static const String kNew("new");
    // The three calls treat a bad index differently. With three elements, insertion takes 0 to 3
    // and ignores 4, setting takes 0 to 2 and ignores 3, and removal of 7 falls back to the last
    // element. Negative indexes change nothing, and a null value gives an empty String.
    const Case cases[] = {
        {"insert at 0", [](DCArray<String>& a) { a.AddElement(0, nullptr, &kNew, nullptr); }, {"new", "a", "b", "c"}},
        {"insert in middle", [](DCArray<String>& a) { a.AddElement(2, nullptr, &kNew, nullptr); }, {"a", "b", "new", "c"}},
        {"insert at end", [](DCArray<String>& a) { a.AddElement(3, nullptr, &kNew, nullptr); }, {"a", "b", "c", "new"}},
        {"insert null value", [](DCArray<String>& a) { a.AddElement(1, nullptr, nullptr, nullptr); }, {"a", "", "b", "c"}},
        {"insert past end", [](DCArray<String>& a) { a.AddElement(4, nullptr, &kNew, nullptr); }, {"a", "b", "c"}},
        {"insert negative", [](DCArray<String>& a) { a.AddElement(-1, nullptr, &kNew, nullptr); }, {"a", "b", "c"}},
        {"remove 1", [](DCArray<String>& a) { a.RemoveElement(1); }, {"a", "c"}},
        {"remove past end drops last", [](DCArray<String>& a) { a.RemoveElement(7); }, {"a", "b"}},
        {"remove negative", [](DCArray<String>& a) { a.RemoveElement(-1); }, {"a", "b", "c"}},
        {"set 1", [](DCArray<String>& a) { a.SetElement(1, nullptr, &kNew, nullptr); }, {"a", "new", "c"}},
        {"set null value", [](DCArray<String>& a) { a.SetElement(0, nullptr, nullptr, nullptr); }, {"", "b", "c"}},
        {"set past end", [](DCArray<String>& a) { a.SetElement(3, nullptr, &kNew, nullptr); }, {"a", "b", "c"}},
        {"set negative", [](DCArray<String>& a) { a.SetElement(-2, nullptr, &kNew, nullptr); }, {"a", "b", "c"}},
        {"insert own element while full",
         [](DCArray<String>& a) {
             a.SetCapacity(3);
             // The argument points into the block this insertion has to replace, so the text must
             // be read before the old block is released.
             a.AddElement(0, nullptr, &a[2], nullptr);
         },
         {"c", "a", "b", "c"}},
        {"insert own element shifted",
         [](DCArray<String>& a) { a.AddElement(0, nullptr, &a[1], nullptr); }, {"b", "a", "b", "c"}},
        {"append own element while full",
         [](DCArray<String>& a) {
             a.SetCapacity(3);
             a.AppendElement(a[0]);
         },
         {"a", "b", "c", "a"}},
    };
    ConsoleCapture quiet;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DCArray<String> a = Abc();
        c.run(a);
        EXPECT_EQ(Texts(a), c.expect);
    }
    DCArray<String> empty;
    // With no last element to fall back on, removal must leave the size at 0 and not take it to
    // -1.
    empty.RemoveElement(0);
    EXPECT_EQ(empty.mSize, 0);
}

TEST(DCArray, ReadsOutsideTheElementsGiveNullWithAConsoleLine)
{
    DCArray<String> a = Abc();
    ConsoleCapture capture;
    EXPECT_EQ(a.GetElement(3), nullptr);
    EXPECT_EQ(a.GetElement(-1), nullptr);
    ASSERT_EQ(capture.Lines().size(), 2u);
    EXPECT_EQ(capture.Lines()[0].text, "DCArray::GetElement: index 3 is out of range (3 elements)");
    ASSERT_NE(a.GetElement(2), nullptr);
    EXPECT_EQ(*static_cast<String*>(a.GetElement(2)), "c");
    // Names come from the index alone, without a range check: 3 and 12 give their digits though
    // only 0 to 2 exist.
    EXPECT_EQ(a.GetElementName(3), "3");
    EXPECT_EQ(a.GetElementName(12), "12");
    EXPECT_EQ(a.GetNumElements(), 3);
    EXPECT_FALSE(a.IsKeyed());
    EXPECT_EQ(a.GetKey(0), nullptr);
}

TEST(DCArray, CopiesAreDeepAndKeepTheSpareCapacity)
{
    DCArray<String> a;
    // Five default elements are inserted at the end. The fifth takes the capacity from 4 to 8,
    // leaving three spare slots that the copy must keep.
    for (int i = 0; i < 5; ++i)
        a.AddElement(i, nullptr, nullptr, nullptr);
    a[0] = "a fairly long text that needs its own buffer";
    DCArray<String> b(a);
    EXPECT_EQ(b.mSize, 5);
    EXPECT_EQ(b.mCapacity, 8);
    b[0] = "changed";
    EXPECT_EQ(a[0], "a fairly long text that needs its own buffer");
    DCArray<String> c;
    // The target starts with an element of its own, so the assignment has to replace it, not add
    // to it.
    c.AppendElement("x");
    c = a;
    EXPECT_EQ(c.mSize, 5);
    EXPECT_EQ(c[0], a[0]);
    DCArray<String> nested_source = Abc();
    DCArray<DCArray<String>> nested;
    nested.AppendElement(nested_source);
    DCArray<DCArray<String>> nestedCopy(nested);
    // This leaves the original alone only if the inner array was copied as an object. A byte copy
    // would share its storage and change nested as well.
    nestedCopy[0][0] = "z";
    EXPECT_EQ(nested[0][0], "a");
}

TEST(DCArray, EveryElementIsDestroyedExactlyOnce)
{
    Tracked::alive = 0;
    {
        DCArray<Tracked> a;
        // The temporaries die at the end of each statement, so only the 25 stored elements stay
        // counted, even after the block has grown past 10 and 20 slots.
        for (int i = 0; i < 25; ++i)
            a.AppendElement(Tracked(i));
        EXPECT_EQ(Tracked::alive, 25);
        a.RemoveElement(0);
        // Index 100 removes the last element, so the two removals take the count from 25 to 23.
        a.RemoveElement(100);
        EXPECT_EQ(Tracked::alive, 23);
        const int capacity = a.mCapacity;
        a.ClearElements();
        EXPECT_EQ(Tracked::alive, 0);
        EXPECT_EQ(a.mCapacity, capacity);
        for (int i = 0; i < 6; ++i)
            a.AppendElement(Tracked(i));
        DCArray<Tracked> copy(a);
        EXPECT_EQ(Tracked::alive, 12);
    }
    EXPECT_EQ(Tracked::alive, 0);
}

TEST(DCArray, ResizeDestroysDroppedElementsAndConstructsNewOnes)
{
    struct Case {
        int from, to;
    };
    for (Case c : {Case{5, 2}, Case{2, 5}, Case{3, 3}, Case{4, 0}, Case{0, 3}}) {
        SCOPED_TRACE(std::to_string(c.from) + " -> " + std::to_string(c.to));
        Tracked::alive = 0;
        {
            DCArray<Tracked> a;
            // Values start at 1 so that a kept element differs from a newly constructed one, which
            // holds 0.
            for (int i = 0; i < c.from; ++i)
                a.AppendElement(Tracked(i + 1));
            const int capacity = a.mCapacity;
            a.Resize(c.to);
            EXPECT_EQ(a.mSize, c.to);
            EXPECT_EQ(Tracked::alive, c.to);
            // A non-zero target is added to the old capacity even when shrinking: 5 to 2 goes from
            // 10 slots to 12. Resizing to 0 keeps the capacity.
            EXPECT_EQ(a.mCapacity, c.to == 0 ? capacity : capacity + c.to);
            for (int i = 0; i < c.to; ++i)
                EXPECT_EQ(a[i].value, i < c.from ? i + 1 : 0);
        }
        EXPECT_EQ(Tracked::alive, 0);
    }
    DCArray<Tracked> a;
    ConsoleCapture capture;
    a.Resize(-1);
    EXPECT_EQ(capture.Lines().size(), 1u);
    EXPECT_EQ(a.mSize, 0);
}

TEST(DCArray, AddDefaultElementGrowsByTheInsertionStep)
{
    DCArray<int> a;
    for (int i = 0; i < 5; ++i)
        *a.AddDefaultElement() = i;
    EXPECT_EQ(a.mCapacity, 8);
    EXPECT_EQ(a[4], 4);
    // The move hands over the elements and leaves the source empty with no block.
    DCArray<int> moved(std::move(a));
    EXPECT_EQ(moved.mSize, 5);
    EXPECT_EQ(a.mSize, 0);
    EXPECT_EQ(a.mpStorage, nullptr);
}
