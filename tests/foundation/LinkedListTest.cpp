/*
 * Checks an intrusive list, whose links live inside the objects themselves, together with its
 * removal-proof walk and the copying container List. The LinkedList tests link Items, change the
 * list and often read it back through Order, which turns it into a string of names and checks the
 * links in both directions. Stack items are only ever unlinked, while heap items are freed through
 * DeleteAll and DeleteAllExcept and counted in the shared Item::destroyed.
 */
#include "foundation/LinkedList.h"
#include "foundation/List.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Two ListNode bases with different numbers give each item two separate pairs of links, so it can
// be in two lists at once.
struct Item : ListNode<Item, 0>, ListNode<Item, 1> {
    explicit Item(char n) : name(n) {}
    virtual ~Item() { ++destroyed; }
    char name;
    static int destroyed;
};
// Shared by the tests and also raised by stack items going out of scope, so a test sets it to zero
// just before the step it counts.
int Item::destroyed = 0;

// Both bases have prev and next, so naming them on an Item would be ambiguous; converting to one
// base picks the pair.
const ListNode<Item, 0>& Links0(const Item& it)
{
    return it;
}

// Walks from the head by Next and from the tail by Prev, putting each backward step in front, so
// that intact links give the same string twice.
template <int N>
std::string Order(const LinkedList<Item, N>& list)
{
    std::string forward;
    for (Item* it = list.head; it != nullptr; it = LinkedList<Item, N>::Next(it))
        forward += it->name;
    std::string backward;
    for (Item* it = list.tail; it != nullptr; it = LinkedList<Item, N>::Prev(it))
        backward.insert(backward.begin(), it->name);
    // Both walks must agree and the count must match, or the links are broken.
    EXPECT_EQ(forward, backward);
    EXPECT_EQ(list.count, int(forward.size()));
    return forward;
}

}  // namespace

TEST(LinkedList, OperationsKeepOrderLinksAndCount)
{
    struct Case {
        const char* what;
        void (*run)(LinkedList<Item>&, Item*);
        const char* expect;
    };
    // Items a..e are passed as p[0..4]; a,b,c start linked in that order unless a case clears them.
    const Case cases[] = {
        {"push front", [](LinkedList<Item>& l, Item* p) { l.PushFront(&p[3]); l.PushFront(&p[4]); }, "edabc"},
        {"push back", [](LinkedList<Item>& l, Item* p) { l.PushBack(&p[3]); l.PushBack(&p[4]); }, "abcde"},
        {"insert at head", [](LinkedList<Item>& l, Item* p) { l.Insert(&p[0], &p[3]); }, "dabc"},
        {"insert null appends", [](LinkedList<Item>& l, Item* p) { l.Insert(nullptr, &p[3]); }, "abcd"},
        {"insert in middle", [](LinkedList<Item>& l, Item* p) { l.Insert(&p[2], &p[3]); }, "abdc"},
        {"remove head", [](LinkedList<Item>& l, Item* p) { l.Remove(&p[0]); }, "bc"},
        {"remove tail", [](LinkedList<Item>& l, Item* p) { l.Remove(&p[2]); }, "ab"},
        {"remove middle", [](LinkedList<Item>& l, Item* p) { l.Remove(&p[1]); }, "ac"},
        {"remove twice", [](LinkedList<Item>& l, Item* p) { l.Remove(&p[1]); l.Remove(&p[1]); }, "ac"},
        {"remove unlinked", [](LinkedList<Item>& l, Item* p) { l.Remove(&p[4]); }, "abc"},
        {"remove all", [](LinkedList<Item>& l, Item*) { l.RemoveAll(); }, ""},
        {"remove then reinsert", [](LinkedList<Item>& l, Item* p) { l.Remove(&p[0]); l.PushBack(&p[0]); }, "bca"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Item items[] = {Item('a'), Item('b'), Item('c'), Item('d'), Item('e')};
        LinkedList<Item> list;
        for (int i = 0; i < 3; ++i)
            list.PushBack(&items[i]);
        c.run(list, items);
        EXPECT_EQ(Order(list), c.expect);
        for (Item& it : items) {
            // An item outside the list must have null links. After "remove middle" this covers b,
            // which was unlinked, as well as d and e, which never were in the list.
            if (!list.Contains(&it)) {
                EXPECT_EQ(Links0(it).prev, nullptr);
                EXPECT_EQ(Links0(it).next, nullptr);
            }
        }
        list.RemoveAll();
    }
}

// A single object is head and tail at once, so removing it has to clear both ends.
TEST(LinkedList, RemovingTheOnlyObjectEmptiesTheList)
{
    Item a('a');
    LinkedList<Item> list;
    list.PushBack(&a);
    list.Remove(&a);
    EXPECT_EQ(list.head, nullptr);
    EXPECT_EQ(list.tail, nullptr);
    EXPECT_EQ(list.count, 0);
}

TEST(LinkedList, AnObjectSitsInTwoListsThroughSeparateBases)
{
    Item a('a'), b('b'), c('c');
    LinkedList<Item, 0> first;
    LinkedList<Item, 1> second;
    first.PushBack(&a);
    first.PushBack(&b);
    first.PushBack(&c);
    second.PushFront(&a);
    second.PushFront(&b);
    second.PushFront(&c);
    // Changes only the links of base 0. The second list still holds b, and its three pushes to the
    // front leave the order c, b, a.
    first.Remove(&b);
    EXPECT_EQ(Order(first), "ac");
    EXPECT_EQ(Order(second), "cba");
    first.RemoveAll();
    second.RemoveAll();
}

TEST(LinkedList, CopyOfALinkedObjectIsInNoList)
{
    Item a('a'), b('b');
    LinkedList<Item> list;
    list.PushBack(&a);
    list.PushBack(&b);
    // A copy that took over the links would point at neighbours that do not point back to it, so
    // it has to start unlinked.
    Item copy(a);
    EXPECT_EQ(Links0(copy).next, nullptr);
    a = b;  // assignment keeps a's own place
    // Both items are now named b; two letters show that a kept its place while taking the new
    // name.
    EXPECT_EQ(Order(list), "bb");
    list.RemoveAll();
}

TEST(LinkedList, DeleteAllDeletesEveryObjectAndDeleteAllExceptSparesTheKept)
{
    LinkedList<Item> list;
    list.DeleteAll();  // empty: nothing happens
    EXPECT_EQ(list.count, 0);

    Item::destroyed = 0;
    for (char n : std::string("abc"))
        list.PushBack(new Item(n));
    list.DeleteAll();
    EXPECT_EQ(Item::destroyed, 3);
    EXPECT_EQ(list.head, nullptr);

    // Lives on the stack, so the list must not delete it, and the predicate spares it. It is
    // unlinked all the same: only x is destroyed, yet the count drops to 0.
    Item kept('k');
    list.PushBack(new Item('x'));
    list.PushBack(&kept);
    Item::destroyed = 0;
    list.DeleteAllExcept([&](Item* it) { return it == &kept; });
    EXPECT_EQ(Item::destroyed, 1);
    EXPECT_EQ(list.count, 0);
    EXPECT_EQ(Links0(kept).next, nullptr);
}

TEST(List, CopiesAreDeepAndDestructionDestroysEveryElement)
{
    List<std::string> a;
    a.push_back("one");
    a.push_back("two");
    List<std::string> b(a);
    b.front() = "changed";
    // At this point b holds "changed" and "two", and copies of a's two strings go in front of
    // them, while a itself must stay as it was.
    b.insert(b.begin(), a.begin(), a.end());
    EXPECT_EQ(std::vector<std::string>(a.begin(), a.end()), (std::vector<std::string>{"one", "two"}));
    EXPECT_EQ(std::vector<std::string>(b.begin(), b.end()),
              (std::vector<std::string>{"one", "two", "changed", "two"}));
    b.clear();
    EXPECT_EQ(b.size(), 0u);

    // Both constructors add one and the destructor takes one away, so the temporaries passed to
    // push_back cancel out. Five elements in each of two lists make 10, and 0 afterwards means
    // that none was left over or destroyed twice.
    struct Counted {
        int* alive;
        explicit Counted(int* a) : alive(a) { ++*alive; }
        Counted(const Counted& o) : alive(o.alive) { ++*alive; }
        ~Counted() { --*alive; }
    };
    int alive = 0;
    {
        List<Counted> list;
        for (int i = 0; i < 5; ++i)
            list.push_back(Counted(&alive));
        List<Counted> copy(list);
        EXPECT_EQ(alive, 10);
    }
    EXPECT_EQ(alive, 0);
}

// Each case changes the list right after Next() has handed out the item named mAt, so the walk
// needs a place that survives removals. With "next" at b, c is unlinked before its turn and d
// follows, giving "abd"; with "all" nothing is left and the walk ends at "ab".
TEST(LinkedListWalk, StepsPastWhatLeavesTheListWhileItWalks)
{
    struct Case {
        const char* mName;
        char mAt;        // the item after which the change happens
        const char* mChange;  // "next", "self", "all" or "none"
        const char* mVisited;
    };
    const Case cases[] = {
        {"nothing changes", 'b', "none", "abcd"},
        {"the current item leaves", 'b', "self", "abcd"},
        {"the next item leaves and is never visited", 'b', "next", "abd"},
        {"every item leaves", 'b', "all", "ab"},
        {"the last item unlinks itself", 'd', "self", "abcd"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mName);
        Item a('a'), b('b'), cc('c'), d('d');
        LinkedList<Item, 0> list;
        for (Item* it : {&a, &b, &cc, &d})
            list.PushBack(it);
        std::string visited;
        LinkedList<Item, 0>::Walk walk(list);
        while (Item* it = walk.Next()) {
            visited += it->name;
            if (it->name != c.mAt)
                continue;
            const std::string change = c.mChange;
            if (change == "self")
                list.Remove(it);
            else if (change == "next" && LinkedList<Item, 0>::Next(it) != nullptr)
                list.Remove(LinkedList<Item, 0>::Next(it));
            else if (change == "all")
                list.RemoveAll();
        }
        EXPECT_EQ(visited, c.mVisited);
    }
}

TEST(LinkedListWalk, NestedWalksAndWalksOfOtherListsKeepTheirOwnPlaces)
{
    Item a('a'), b('b'), c('c'), x('x'), y('y');
    LinkedList<Item, 0> list, other;
    for (Item* it : {&a, &b, &c})
        list.PushBack(it);
    other.PushBack(&x);
    other.PushBack(&y);
    std::string visited;
    LinkedList<Item, 0>::Walk outer(list);
    // With a outside, the inner walk visits A and C, since b leaves while both walks would go
    // there next, and then come x and y. The outer walk goes on to c and the same follows, which
    // gives "aACxy" and "cACxy".
    while (Item* it = outer.Next()) {
        visited += it->name;
        LinkedList<Item, 0>::Walk inner(list);
        LinkedList<Item, 0>::Walk elsewhere(other);
        while (Item* in = inner.Next()) {
            // The inner walk takes away the item the outer one would visit next.
            if (it == &a && in == &a)
                list.Remove(&b);
            // Capital letters mark the inner walk's visits, so 'c' is added as 'C'.
            visited += char(in->name - 'a' + 'A');
        }
        while (Item* e = elsewhere.Next())
            visited += e->name;
    }
    EXPECT_EQ(visited, "aACxycACxy");
}
