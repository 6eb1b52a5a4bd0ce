/*
 * Checks how the array, map, set and list templates behave when driven through their type
 * descriptions. Most tests hand-build a byte body that starts with an element count, run it
 * through the serialize operation and compare the resulting elements, or write a container and
 * compare the bytes. Reading adds to what a container already holds, while reading from text
 * replaces it. Damaged input gets the closest attention: a failed read has to mark the stream, and
 * memory use has to follow the data present instead of the count it claims. Element types need
 * their description specialised at global scope, which is why the unnamed namespace closes and
 * reopens.
 */
#include "MetaSerializeTestUtil.h"

#include "foundation/ConsoleCapture.h"
#include "meta/MetaContainerTypes.h"
#include "meta/MetaFoundationTypes.h"

#include <gtest/gtest.h>

#include <vector>

using namespace metatest;
using streamtest::OpenBytes;
using streamtest::PutString;
using streamtest::PutU32;
using streamtest::ScratchFolder;

namespace {

using IntArray = DCArray<int>;
using StringArray = DCArray<String>;
using StringIntMap = Map<String, int, std::less<String>>;
using StringSet = Set<String, std::less<String>>;
using IntList = List<int>;


// Copies a range into a vector so that one comparison covers both length and order. The element
// type comes from what the iterator yields, stripped of reference and const, so the same helper
// serves arrays, sets and lists.
template <class C>
auto Items(const C& c)
{
    return std::vector<std::remove_cvref_t<decltype(*c.begin())>>(c.begin(), c.end());
}

TEST(ContainerTypes, DescriptionsCarryTheirNamesFlagsAndMembers)
{
    MetaClassDescription* array = GetMetaClassDescription<IntArray>();
    EXPECT_EQ(array->GetTypeName(), "DCArray<int>");
    EXPECT_EQ(array->mFlags, MetaFlag_Container | MetaFlag_Initialized);
    std::vector<std::string> names;
    // Members form a linked list in the order they were added, with the base class entry ahead of
    // the fields.
    for (MetaMemberDescription* m = array->mpFirstMember; m; m = m->mpNextMember)
        names.push_back(m->mpName);
    EXPECT_EQ(names, (std::vector<std::string>{"Baseclass_ContainerInterface", "mSize", "mCapacity"}));
    IntArray ints;
    ints.AppendElement(4);
    // The cast is compared with the compiler's own conversion, so a wrong base offset in the
    // description would show here.
    EXPECT_EQ(array->CastToBase(&ints, GetMetaClassDescription<ContainerInterface>()),
              static_cast<ContainerInterface*>(&ints));
    // The offset is measured on a live object, because offsetof is not guaranteed for a class that
    // is not standard layout.
    EXPECT_EQ(array->FindMember("mSize")->mOffset, int32_t(reinterpret_cast<char*>(&ints.mSize) - reinterpret_cast<char*>(&ints)));

    MetaClassDescription* map = GetMetaClassDescription<StringIntMap>();
    EXPECT_EQ(map->GetTypeName(), "Map<String,int,less<String>>");
    EXPECT_STREQ(map->mpTypeInfoName, "class Map<class String,int,struct std::less<class String> >");
    EXPECT_EQ(GetMetaClassDescription<StringSet>()->GetTypeName(), "Set<String,less<String>>");
    // Unlike the array, a list does not carry the container flag, so code that tests the flag will
    // not treat it as one.
    EXPECT_EQ(GetMetaClassDescription<IntList>()->mFlags, MetaFlag_Initialized);
    EXPECT_EQ(GetMetaClassDescription<ContainerInterface>()->New(), nullptr);
    // Describing a container names its element type for generic callers.
    EXPECT_EQ(ints.GetContainerDataClassDescription(), GetMetaClassDescription<int>());
}

TEST(ContainerTypes, EachContainerWritesACountThenItsElements)
{
    ScratchFolder folder;
    IntArray ints;
    for (int v : {1, 2, 3})
        ints.AppendElement(v);
    ASSERT_EQ(WriteObject("c:\\save\\a.bin", &ints, GetMetaClassDescription<IntArray>()), eMetaOp_Succeed);
    bool exact = false;
    // Sixteen bytes: a four-byte count of 3 followed by three four-byte ints.
    EXPECT_EQ(ReadBody("a.bin", 16, &exact), Ints({3, 1, 2, 3}));
    EXPECT_TRUE(exact);

    StringIntMap empty;
    ASSERT_EQ(WriteObject("c:\\save\\m.bin", &empty, GetMetaClassDescription<StringIntMap>()), eMetaOp_Succeed);
    // An empty container still writes its count, so the body is four zero bytes, not nothing.
    EXPECT_EQ(ReadBody("m.bin", 4, &exact), Ints({0}));
    EXPECT_TRUE(exact);

    // Keys in order, each followed by its value.
    StringIntMap map{{"b", 2}, {"a", 1}};
    ASSERT_EQ(WriteObject("c:\\save\\m2.bin", &map, GetMetaClassDescription<StringIntMap>()), eMetaOp_Succeed);
    // The map was filled with "b" first, yet "a" is expected first: the stored order is the map's
    // sorted order, not that of insertion.
    Bytes expected = Ints({2});
    PutString(expected, "a");
    PutU32(expected, 1);
    PutString(expected, "b");
    PutU32(expected, 2);
    EXPECT_EQ(ReadBody("m2.bin", int(expected.size()), &exact), expected);
    EXPECT_TRUE(exact);

    IntList list{7, 8};
    ASSERT_EQ(WriteObject("c:\\save\\l.bin", &list, GetMetaClassDescription<IntList>()), eMetaOp_Succeed);
    EXPECT_EQ(ReadBody("l.bin", 12, &exact), Ints({2, 7, 8}));
    EXPECT_TRUE(exact);
}

TEST(ContainerTypes, ReadingAppendsToWhatTheContainerHolds)
{
    IntArray fresh;
    ASSERT_EQ(ReadPlain(fresh, Ints({3, 1, 2, 3})), eMetaOp_Succeed);
    EXPECT_EQ(Items(fresh), (std::vector<int>{1, 2, 3}));
    // Room is made for exactly the stored count, three here.
    EXPECT_EQ(fresh.mCapacity, 3);

    // With 9 already held, a stored count of 3 gives four elements, and the old one stays in
    // front.
    IntArray held;
    held.AppendElement(9);
    ASSERT_EQ(ReadPlain(held, Ints({3, 1, 2, 3})), eMetaOp_Succeed);
    EXPECT_EQ(Items(held), (std::vector<int>{9, 1, 2, 3}));

    // A key stored twice keeps the value read last; entries held before stay.
    StringIntMap map{{"z", 26}};
    Bytes body = Ints({2});
    PutString(body, "k");
    PutU32(body, 1);
    PutString(body, "k");
    PutU32(body, 5);
    ASSERT_EQ(ReadPlain(map, body), eMetaOp_Succeed);
    // Two stored entries share the key "k", so the map gains one entry beside "z" and its size is
    // 2, not 3.
    EXPECT_EQ(map.size(), 2u);
    EXPECT_EQ(map["k"], 5);
    EXPECT_EQ(map["z"], 26);

    StringSet set;
    // The stored count says how many elements to read, not how many the set ends up with: two
    // equal strings leave one.
    Bytes twice = Ints({2});
    PutString(twice, "same");
    PutString(twice, "same");
    ASSERT_EQ(ReadPlain(set, twice), eMetaOp_Succeed);
    EXPECT_EQ(Items(set), (std::vector<String>{"same"}));

    IntList list{1};
    ASSERT_EQ(ReadPlain(list, Ints({2, 5, 6})), eMetaOp_Succeed);
    EXPECT_EQ(Items(list), (std::vector<int>{1, 5, 6}));

    StringArray strings;
    Bytes text = Ints({2});
    PutString(text, "one");
    PutString(text, "two");
    ASSERT_EQ(ReadPlain(strings, text), eMetaOp_Succeed);
    EXPECT_EQ(Items(strings), (std::vector<String>{"one", "two"}));
}

TEST(ContainerTypes, BadStoredCountsReadNothingAndMarkTheStream)
{
    struct Case {
        const char* mName;
        Bytes mBody;
    };
    // As a signed int the first count is -1. The third claims nine elements with eight bytes left,
    // so even one byte per element could not be met. The last is the largest signed int, with four
    // bytes behind it.
    const Case cases[] = {
        {"negative", Ints({0xFFFFFFFFu, 1, 2})},
        {"most negative", Ints({0x80000000u})},
        {"more than the bytes left", Ints({9, 1, 2})},
        {"huge", Ints({0x7FFFFFFFu, 1})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mName);
        ConsoleCapture console;
        uint32_t flags = 0;
        IntArray array;
        // An element held beforehand shows that a refused count neither adds to the array nor
        // clears it.
        array.AppendElement(9);
        EXPECT_EQ(ReadPlain(array, c.mBody, &flags), eMetaOp_Fail);
        EXPECT_TRUE(flags & MetaStream::kErrorUnusable);
        EXPECT_EQ(Items(array), std::vector<int>{9});
        StringIntMap map;
        EXPECT_EQ(ReadPlain(map, c.mBody, &flags), eMetaOp_Fail);
        EXPECT_TRUE(flags & MetaStream::kErrorUnusable);
        EXPECT_TRUE(map.empty());
        StringSet set;
        EXPECT_EQ(ReadPlain(set, c.mBody, &flags), eMetaOp_Fail);
        EXPECT_TRUE(set.empty());
        IntList list;
        EXPECT_EQ(ReadPlain(list, c.mBody, &flags), eMetaOp_Fail);
        EXPECT_TRUE(list.empty());
    }
    // A count the data can hold but whose elements run out fails the read too.
    StringArray strings;
    uint32_t flags = 0;
    ConsoleCapture console;
    // The first string takes its length of 1 and the 'x'. Three zero bytes of that word remain,
    // too few for the four-byte length of the second string.
    EXPECT_EQ(ReadPlain(strings, Ints({2, 1, 'x'}), &flags), eMetaOp_Fail);
    EXPECT_TRUE(flags & MetaStream::kErrorUnusable);
}

// A 200-byte record whose stored form is one text: the stored bytes of an element say little of
// what it takes in memory.
struct BigRecord {
    String mName;
    // The padding fills the record up to 200 bytes. It is left out of the description, so it is
    // never stored.
    char mPad[200 - sizeof(String)] = {};
};

} // namespace

// This specialisation has to come before the first use of the record's description, since a
// template cannot be specialised after it has been instantiated for that type.
template <>
struct MetaType<BigRecord> {
    static const char* TypeInfoName() { return "struct BigRecord"; }
    static void InitMetaDescription(MetaClassDescription& d)
    {
        // Static because the description links to the member object by pointer, so the object must
        // outlive this call.
        static MetaMemberDescription name;
        Meta::InitMember(name, "mName", 0, 0, &GetMetaClassDescription<String>);
        d.AddMember(&name);
    }
};

namespace {

TEST(ContainerTypes, AStoredCountTheDataDoesNotBackTakesNoMemoryUpFront)
{
    static_assert(sizeof(BigRecord) == 200);
    struct Case {
        const char* mName;
        Bytes mBody;
        int32_t mElementsRead;
    };
    // Three whole records, then a section size that runs past the data.
    Bytes threeThenDamage = Ints({60000});
    for (const char* name : {"a", "b", "c"}) {
        // A section size counts itself: four bytes for the size, four for the text length and one
        // for the letter make 9.
        PutU32(threeThenDamage, 4 + 4 + 1);
        PutString(threeThenDamage, name);
    }
    PutU32(threeThenDamage, 0x7FFFFFF0u);
    // Zero padding brings the body to 240000 bytes. The count of 60000 then passes a check against
    // the bytes left, so the failure has to come from the fourth record's size.
    threeThenDamage.resize(60000 * 4, 0);
    const Case cases[] = {
        {"a million in eight bytes", Ints({1000000, 0, 0}), 0},
        {"sixty thousand, three of them whole", threeThenDamage, 4},
    };
    MetaClassDescription* recordType = GetMetaClassDescription<BigRecord>();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mName);
        ConsoleCapture console;
        DCArray<BigRecord> array;
        // A stream whose version table names the record's layout.
        Bytes file = {'E', 'R', 'T', 'M'};
        PutU32(file, 1);
        // Hash and version are taken from the running description, so the table keeps matching
        // when the record's layout changes.
        streamtest::PutU64(file, recordType->mHash.mCrc64);
        PutU32(file, SerializedVersionInfo::GetCompiled(recordType)->mVersionCrc);
        file.insert(file.end(), c.mBody.begin(), c.mBody.end());
        MetaStream stream;
        ASSERT_TRUE(streamtest::OpenBytes(stream, file));
        EXPECT_EQ(Meta::PerformOperation(&array, GetMetaClassDescription<DCArray<BigRecord>>(), nullptr,
                                         eMetaOp_Serialize, &stream),
                  eMetaOp_Fail);
        const uint32_t flags = stream.GetErrorFlags();
        EXPECT_TRUE(flags & MetaStream::kErrorUnusable);
        EXPECT_FALSE(console.Lines().empty());
        // Room for the first batch at most, never for the count the file claims.
        EXPECT_LE(array.mCapacity, 64);
        EXPECT_LE(array.GetSize(), 64);
        // A positive mElementsRead only selects the content check; the number itself is not
        // compared.
        if (c.mElementsRead > 0) {
            // Whole records read ahead of the damage stay in the array. The size must be asserted
            // first, because the next line indexes the third element.
            ASSERT_GE(array.GetSize(), 3);
            EXPECT_EQ(array[2].mName, "c");
        }
    }

    // A long array that the data does back still reads whole, batch after batch.
    Bytes many = Ints({1000});
    for (uint32_t i = 0; i < 1000; ++i)
        PutU32(many, i * 3);
    IntArray numbers;
    ASSERT_EQ(ReadPlain(numbers, many), eMetaOp_Succeed);
    ASSERT_EQ(numbers.GetSize(), 1000);
    EXPECT_EQ(numbers[999], 2997);
}

TEST(ContainerTypes, ADamagedNestedArrayStopsAtTheFirstUnreadableElement)
{
    // Forty outer elements fit the count check, but the data ends after the first inner count.
    Bytes body = Ints({40});
    for (int i = 0; i < 10; ++i)
        PutU32(body, 0);
    // Forty-four bytes follow the outer count of 40, enough to pass a check of one byte per
    // element. This last word claims nine strings with no data behind it.
    PutU32(body, 9);
    ConsoleCapture console;
    DCArray<DCArray<String>> nested;
    uint32_t flags = 0;
    EXPECT_EQ(ReadPlain(nested, body, &flags), eMetaOp_Fail);
    EXPECT_TRUE(flags & MetaStream::kErrorUnusable);
    // Carrying on after the first failure could log a message for each of the many outer elements
    // still due, so the small limit shows that reading stopped.
    EXPECT_LE(console.Lines().size(), 3u);
}

TEST(ContainerTypes, ArrayEquivalenceComparesSizesThenElements)
{
    struct Case {
        std::vector<String> mA, mB;
        bool mEqual;
    };
    const Case cases[] = {
        {{"a", "b"}, {"a", "b"}, true},
        {{"a", "b"}, {"a"}, false},
        {{"a", "b"}, {"a", "c"}, false},
        {{}, {}, true},
    };
    for (const Case& c : cases) {
        StringArray a, b;
        for (const String& s : c.mA)
            a.AppendElement(s);
        for (const String& s : c.mB)
            b.AppendElement(s);
        // The flag starts as the opposite of the expected answer, so a handler that wrote nothing
        // would fail every case.
        MetaEquivalence eq{!c.mEqual, &b};
        EXPECT_EQ(Meta::PerformOperation(&a, GetMetaClassDescription<StringArray>(), nullptr, eMetaOp_Equivalence, &eq),
                  eMetaOp_Succeed);
        EXPECT_EQ(eq.mbEqual, c.mEqual);
    }
}

TEST(ContainerTypes, ObjectStateCoversEveryElementAndKey)
{
    // Each call starts from a fresh state, so checksums of different containers can be compared
    // directly.
    auto state = [](auto& container) {
        MetaObjectState s;
        Meta::PerformOperation(&container, GetMetaClassDescription<std::remove_reference_t<decltype(container)>>(),
                               nullptr, eMetaOp_ObjectState, &s);
        return s.mChecksum;
    };
    IntArray empty;
    EXPECT_EQ(state(empty), 0u);
    IntArray a, b;
    a.AppendElement(1);
    b.AppendElement(2);
    EXPECT_NE(state(a), state(b));
    // m1 and m2 differ only in the key, m1 and m3 only in the value, so leaving either out of the
    // checksum would make a pair match.
    StringIntMap m1{{"a", 1}}, m2{{"b", 1}}, m3{{"a", 2}};
    EXPECT_NE(state(m1), state(m2));
    EXPECT_NE(state(m1), state(m3));
    IntList l1{1}, l2{1};
    // Two separate lists with equal contents must agree, so the checksum may not depend on
    // addresses.
    EXPECT_EQ(state(l1), state(l2));
}

TEST(ContainerTypes, ArraysReadTextAsCommaSeparatedElements)
{
    struct Case {
        const char* mText;
        std::vector<int> mExpected;
    };
    // An empty field between commas counts as an element and reads 0, so "4,,5" gives three
    // elements. Wholly empty text gives no elements, not a single 0.
    const Case cases[] = {
        {"1,2,3", {1, 2, 3}},
        {"7", {7}},
        {"4,,5", {4, 0, 5}},
        {"", {}},
    };
    for (const Case& c : cases) {
        IntArray array;
        // The 99 is missing from the expected lists: text replaces the contents, where a stream
        // read would append.
        array.AppendElement(99);
        String text(c.mText);
        EXPECT_EQ(Meta::PerformOperation(&array, GetMetaClassDescription<IntArray>(), nullptr, eMetaOp_FromString, &text),
                  eMetaOp_Succeed);
        EXPECT_EQ(Items(array), c.mExpected) << c.mText;
    }
    // Writing as text leaves the output as it is.
    IntArray array;
    String out("kept");
    EXPECT_EQ(Meta::PerformOperation(&array, GetMetaClassDescription<IntArray>(), nullptr, eMetaOp_ToString, &out),
              eMetaOp_Succeed);
    EXPECT_EQ(out, "kept");
}

TEST(ContainerTypes, NestedArraysAndValueElementsRoundTrip)
{
    ScratchFolder folder;
    DCArray<DCArray<String>> nested;
    DCArray<String> row;
    row.AppendElement("x");
    row.AppendElement("yz");
    nested.AppendElement(row);
    // An empty inner array checks that a row without elements keeps its place in the outer array.
    nested.AppendElement(DCArray<String>());
    DCArray<Vector3> points;
    points.AppendElement(Vector3(1, 2, 3));
    points.AppendElement(Vector3(-4, 5.5f, 6));
    ASSERT_EQ(WriteObject("c:\\save\\n.bin", &nested, GetMetaClassDescription<DCArray<DCArray<String>>>()),
              eMetaOp_Succeed);
    ASSERT_EQ(WriteObject("c:\\save\\p.bin", &points, GetMetaClassDescription<DCArray<Vector3>>()), eMetaOp_Succeed);
    DCArray<DCArray<String>> nestedBack;
    DCArray<Vector3> pointsBack;
    ASSERT_EQ(ReadObject("n.bin", &nestedBack, GetMetaClassDescription<DCArray<DCArray<String>>>()), eMetaOp_Succeed);
    ASSERT_EQ(ReadObject("p.bin", &pointsBack, GetMetaClassDescription<DCArray<Vector3>>()), eMetaOp_Succeed);
    ASSERT_EQ(nestedBack.GetSize(), 2);
    EXPECT_EQ(Items(nestedBack[0]), (std::vector<String>{"x", "yz"}));
    EXPECT_EQ(nestedBack[1].GetSize(), 0);
    EXPECT_EQ(Items(pointsBack), Items(points));
}

} // namespace

namespace {

TEST(ContainerTypes, GenericWorkReachesTheElementsThroughTheInterface)
{
    // Conversion between arrays goes element by element through the element types.
    GetMetaClassDescription<ContainerInterface>();
    DCArray<unsigned int> from;
    from.AppendElement(7u);
    from.AppendElement(8u);
    IntArray to;
    MetaConvertFromInfo info{&from, GetMetaClassDescription<DCArray<unsigned int>>()};
    EXPECT_EQ(Meta::PerformOperation(&to, GetMetaClassDescription<IntArray>(), nullptr, eMetaOp_ConvertFrom, &info),
              eMetaOp_Succeed);
    EXPECT_EQ(Items(to), (std::vector<int>{7, 8}));

    // Collecting sub-objects of a type finds each element.
    DCArray<Vector3> points;
    points.AppendElement(Vector3(1, 0, 0));
    points.AppendElement(Vector3(0, 1, 0));
    // The set behind this object is made by NewVoidPtrSet and has to be released with
    // DeleteVoidPtrSet once the checks are done.
    MetaCollectTyped collect = StdSet::NewVoidPtrSet(GetMetaClassDescription<Vector3>());
    EXPECT_EQ(Meta::PerformOperation(&points, GetMetaClassDescription<DCArray<Vector3>>(), nullptr,
                                     eMetaOp_CollectTyped, &collect),
              eMetaOp_Succeed);
    ASSERT_NE(collect.mpObjects, nullptr);
    EXPECT_EQ(collect.mpObjects->size(), 2u);
    // Looking up the element's own address shows that the set points into the array and not at
    // copies.
    EXPECT_EQ(collect.mpObjects->count(&points[1]), 1u);
    StdSet::DeleteVoidPtrSet(collect);
}

// Numbers and vectors are read in one transfer into slots made for nothing else; a transfer the
// data cuts short leaves default elements behind, never what the block held before.
TEST(ContainerTypes, ArraysReadInOneTransferAndACutTransferLeavesDefaults)
{
    MetaClassDescription* vectorType = GetMetaClassDescription<Vector3>();
    // A stream whose version table names this build's layout of Vector3.
    auto file = [&](const Bytes& body) {
        Bytes bytes = {'E', 'R', 'T', 'M'};
        PutU32(bytes, 1);
        streamtest::PutU64(bytes, vectorType->mHash.mCrc64);
        PutU32(bytes, SerializedVersionInfo::GetCompiled(vectorType)->mVersionCrc);
        bytes.insert(bytes.end(), body.begin(), body.end());
        return bytes;
    };
    auto read = [](DCArray<Vector3>& array, const Bytes& bytes) {
        MetaStream stream;
        EXPECT_TRUE(streamtest::OpenBytes(stream, bytes));
        return Meta::PerformOperation(&array, GetMetaClassDescription<DCArray<Vector3>>(), nullptr, eMetaOp_Serialize,
                                      &stream);
    };
    // A count of 2, then the float bits of (1, 2, 3) and (-1, 0, 0.5): 28 bytes in total.
    const Bytes whole = Ints({2, 0x3F800000u, 0x40000000u, 0x40400000u, 0xBF800000u, 0, 0x3F000000u});
    // The cases below rest on this: only a type stored just as it lies in memory can be read as
    // one block.
    ASSERT_TRUE(Meta::IsStoredAsMemoryImage(vectorType));
    {
        DCArray<Vector3> array;
        array.AppendElement(Vector3(9, 9, 9));
        ASSERT_EQ(read(array, file(whole)), eMetaOp_Succeed);
        EXPECT_EQ(Items(array), (std::vector<Vector3>{Vector3(9, 9, 9), Vector3(1, 2, 3), Vector3(-1, 0, 0.5f)}));
    }
    // Of the 24 element bytes these cuts leave 23, 16 and 11: part of the last float missing, one
    // vector and a third, and less than one vector. The count of 2 still passes in each case.
    for (size_t cut : {size_t(1), size_t(8), size_t(13)}) {
        SCOPED_TRACE(cut);
        ConsoleCapture console;
        // A block that held other values before, so that leftovers would show.
        DCArray<Vector3> array;
        for (int i = 0; i < 3; ++i)
            array.AppendElement(Vector3(7, 7, 7));
        array.ClearElements();
        const Bytes shorter(whole.begin(), whole.end() - std::ptrdiff_t(cut));
        EXPECT_EQ(read(array, file(shorter)), eMetaOp_Fail);
        // Even with 16 bytes present, enough for the whole first vector, no element may show (1,
        // 2, 3); what remains is default throughout.
        for (const Vector3& v : array)
            EXPECT_EQ(v, Vector3(0, 0, 0));
    }
}

} // namespace
