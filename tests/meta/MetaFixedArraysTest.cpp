// DArray<int> and the SArray instances: their descriptions, stored forms and damaged input.
#include "MetaSerializeTestUtil.h"

#include "foundation/ConsoleCapture.h"
#include "meta/MetaDArray.h"
#include "meta/MetaSArray.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace metatest;
using streamtest::OpenBytes;
using streamtest::PutU32;
using streamtest::ScratchFolder;

namespace {

using IntDArray = DArray<int>;


// Walks the member list in link order, so comparing the result checks the order of the members as
// well as their names.
std::vector<std::string> MemberNames(MetaClassDescription* d)
{
    std::vector<std::string> names;
    for (MetaMemberDescription* m = d->mpFirstMember; m; m = m->mpNextMember)
        names.push_back(m->mpName);
    return names;
}

// Copies the elements into a vector so that one expectation compares length and contents together.
std::vector<int> Items(const IntDArray& a)
{
    return std::vector<int>(a.begin(), a.end());
}

TEST(DArrayType, DescribedWithSizeAndCapacityAndNoContainerInterface)
{
    MetaClassDescription* d = GetMetaClassDescription<IntDArray>();
    EXPECT_STREQ(d->mpTypeInfoName, "class DArray<int>");
    EXPECT_EQ(MemberNames(d), (std::vector<std::string>{"mSize", "mCapacity"}));
    EXPECT_EQ(d->mFlags & MetaFlag_Container, 0u);
    for (int32_t id : {eMetaOp_Serialize, eMetaOp_ObjectState})
        EXPECT_NE(d->GetOperationSpecialization(id), nullptr) << id;

    // Made empty, copied with the source's elements, freed through the description.
    auto* made = static_cast<IntDArray*>(d->New());
    // An assertion rather than an expectation, because the pointer is dereferenced next.
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->mSize, 0);
    EXPECT_EQ(made->mpStorage, nullptr);
    made->Add(4);
    made->Add(5);
    // Raw aligned bytes, because CopyConstruct builds the object in place. Such a copy is ended
    // with Destroy, which must not free the stack memory, while the object from New goes to
    // Delete.
    alignas(IntDArray) unsigned char place[sizeof(IntDArray)];
    ASSERT_TRUE(d->CopyConstruct(place, made));
    auto* copy = reinterpret_cast<IntDArray*>(place);
    EXPECT_EQ(Items(*copy), (std::vector<int>{4, 5}));
    // The copy takes over the source's capacity, not just its two elements.
    EXPECT_EQ(copy->mCapacity, made->mCapacity);
    d->Destroy(copy);
    d->Delete(made);
}

TEST(DArrayType, StoredAsACountThenTheIntsAndReadBackWithExactlyThatCapacity)
{
    ScratchFolder folder;
    IntDArray written;
    for (int v : {7, -1, 300})
        written.Add(v);
    ASSERT_EQ(WriteObject("c:\\save\\d.bin", &written, GetMetaClassDescription<IntDArray>()), eMetaOp_Succeed);
    bool exact = false;
    // 16 bytes are the count 3 followed by three ints of 4 bytes, with -1 stored as 0xFFFFFFFF.
    // The exact flag guards against bytes left over after them.
    EXPECT_EQ(ReadBody("d.bin", 16, &exact), Ints({3, 7, 0xFFFFFFFFu, 300}));
    EXPECT_TRUE(exact);

    // More than a first batch of 64; the data backs the count, so one block of exactly that size.
    Bytes many = Ints({1000});
    // Element i holds i * 7, so the last one, at index 999, must read back as 6993.
    for (uint32_t i = 0; i < 1000; ++i)
        PutU32(many, i * 7);
    IntDArray read;
    ASSERT_EQ(ReadPlain(read, many), eMetaOp_Succeed);
    ASSERT_EQ(read.mSize, 1000);
    EXPECT_EQ(read.mCapacity, 1000);
    EXPECT_EQ(read[999], 6993);

    // Reading appends; a count of 0 leaves the array as it was.
    IntDArray held;
    held.Add(9);
    // The first number is the count, so 2, 1, 2 adds the two elements 1 and 2 behind the 9 already
    // held.
    ASSERT_EQ(ReadPlain(held, Ints({2, 1, 2})), eMetaOp_Succeed);
    EXPECT_EQ(Items(held), (std::vector<int>{9, 1, 2}));
    // Kept to show that a count of 0 does not even move the elements to another block.
    const int* block = held.mpStorage;
    ASSERT_EQ(ReadPlain(held, Ints({0})), eMetaOp_Succeed);
    EXPECT_EQ(Items(held), (std::vector<int>{9, 1, 2}));
    EXPECT_EQ(held.mpStorage, block);
}

TEST(DArrayType, ABadCountFailsWithOneLineBeforeAnythingIsReserved)
{
    struct Case {
        const char* mName;
        Bytes mBody;
    };
    // As an int, 0xFFFFFFFE is -2. A count of 9 is followed by only 8 bytes, and 0x7FFFFFFF by
    // none at all.
    const Case cases[] = {
        {"negative", Ints({0xFFFFFFFEu, 1, 2})},
        {"larger than the bytes left", Ints({9, 1, 2})},
        {"huge", Ints({0x7FFFFFFFu})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mName);
        // A fresh capture and a fresh array per case, so the expected single line and the
        // untouched storage belong to that case alone.
        ConsoleCapture console;
        IntDArray array;
        uint32_t flags = 0;
        EXPECT_EQ(ReadPlain(array, c.mBody, &flags), eMetaOp_Fail);
        EXPECT_TRUE(flags & MetaStream::kErrorUnusable);
        EXPECT_EQ(console.Count("DArray: stored count"), 1u);
        EXPECT_EQ(array.mCapacity, 0);
        EXPECT_EQ(array.mpStorage, nullptr);
    }
    // Elements cut short: the count passes the check, the last int does not arrive.
    ConsoleCapture console;
    IntDArray array;
    // Two ints need 8 bytes but only 5 follow: the whole int 5 and one stray byte. A count of 2 is
    // still not larger than the 5 bytes left.
    Bytes cut = Ints({2, 5});
    cut.push_back(1);
    uint32_t flags = 0;
    EXPECT_EQ(ReadPlain(array, cut, &flags), eMetaOp_Fail);
    EXPECT_TRUE(flags & MetaStream::kErrorUnusable);
    // Only an upper bound: how many elements remain after the failed read is left open, but it may
    // not exceed the stored count.
    EXPECT_LE(array.mSize, 2);
    // The cut transfer leaves zeros, not part of what was stored.
    for (int v : array)
        EXPECT_EQ(v, 0);
}

// Checks one fixed array type against its type information name and element count. The name is
// also the trace text, so a failure tells which instance it came from.
template <class A>
void ExpectFixedArray(const char* name, int count)
{
    SCOPED_TRACE(name);
    MetaClassDescription* d = GetMetaClassDescription<A>();
    EXPECT_STREQ(d->mpTypeInfoName, name);
    EXPECT_EQ(d->mpFirstMember, nullptr);
    // Indexing yields a reference, which is stripped to get the element type. Four unsigned shorts
    // give 2 * 4 = 8 bytes, so the size has no room for a count or padding.
    EXPECT_EQ(d->mClassSize, int32_t(sizeof(typename std::remove_cvref_t<decltype(A().mData[0])>) * count));
    EXPECT_NE(d->GetOperationSpecialization(eMetaOp_Serialize), nullptr);
    // New zeroes every element.
    auto* made = static_cast<A*>(d->New());
    ASSERT_NE(made, nullptr);
    for (const auto& element : *made)
        EXPECT_EQ(element, 0);
    d->Delete(made);
}

TEST(SArrayType, EachInstanceIsNamedAndZeroedAndHasNoMembers)
{
    ExpectFixedArray<SArray<unsigned short, 4>>("class SArray<unsigned short,4>", 4);
    ExpectFixedArray<SArray<int, 3>>("class SArray<int,3>", 3);
    ExpectFixedArray<SArray<float, 3>>("class SArray<float,3>", 3);
    ExpectFixedArray<SArray<int, 4>>("class SArray<int,4>", 4);
}

TEST(SArrayType, StoredAsItsElementsWithoutACount)
{
    ScratchFolder folder;
    SArray<int, 3> triple;
    triple[0] = 10;
    triple[1] = -2;
    triple[2] = 77;
    ASSERT_EQ(WriteObject("c:\\save\\s.bin", &triple, GetMetaClassDescription<SArray<int, 3>>()), eMetaOp_Succeed);
    bool exact = false;
    // Three ints make 12 bytes with no count in front; -2 is stored as 0xFFFFFFFE.
    EXPECT_EQ(ReadBody("s.bin", 12, &exact), Ints({10, 0xFFFFFFFEu, 77}));
    EXPECT_TRUE(exact);

    SArray<unsigned short, 4> shorts;
    // Pairs of bytes with the low one first: 1, 2, 3 and 65535.
    const Bytes packed = {1, 0, 2, 0, 3, 0, 0xFF, 0xFF};
    ASSERT_EQ(ReadPlain(shorts, packed), eMetaOp_Succeed);
    EXPECT_EQ(shorts[3], 0xFFFF);
    EXPECT_EQ(shorts[0], 1);

    // Fewer bytes than the elements need: the read fails and reads nothing past the end.
    ConsoleCapture console;
    SArray<float, 3> floats;
    uint32_t flags = 0;
    // Three floats need 12 bytes and 6 are given: a whole 1.0f and half of the second element.
    EXPECT_EQ(ReadPlain(floats, Bytes{0, 0, 0x80, 0x3F, 0, 0}, &flags), eMetaOp_Fail);
    EXPECT_TRUE(flags & MetaStream::kErrorUnusable);
}

} // namespace
