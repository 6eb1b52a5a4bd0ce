/*
 * Runs the object operations that a type description offers, New, Construct, CopyConstruct,
 * Destroy and Delete, through untyped pointers. Built-in values are compared byte by byte, text as
 * String objects, and EnumBase by the fields of its description. What New returns goes back to
 * Delete, while a copy made in the test's own memory ends with Destroy.
 */
#include "meta/MetaEnum.h"
#include "meta/MetaIntrinsicTypes.h"
#include "meta/MetaSymbolTypes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

TEST(ObjectOperations, BuiltInValuesAreMadeZeroAndCopiedByteForByte)
{
    MetaClassDescription* types[] = {
        GetMetaClassDescription<bool>(),     GetMetaClassDescription<char>(),           GetMetaClassDescription<unsigned char>(),
        GetMetaClassDescription<short>(),    GetMetaClassDescription<unsigned short>(), GetMetaClassDescription<int>(),
        GetMetaClassDescription<unsigned int>(), GetMetaClassDescription<Long32>(),     GetMetaClassDescription<ULong32>(),
        GetMetaClassDescription<float>(),    GetMetaClassDescription<double>(),         GetMetaClassDescription<uint64_t>(),
        GetMetaClassDescription<Symbol>(),
    };
    for (MetaClassDescription* d : types) {
        SCOPED_TRACE(d->GetTypeName().CStr());
        const size_t size = size_t(d->mClassSize);
        void* made = d->New();
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(std::vector<uint8_t>(static_cast<uint8_t*>(made), static_cast<uint8_t*>(made) + size),
                  std::vector<uint8_t>(size, 0));
        // The 0xAB filling makes sure that zeros seen after Construct were written by it.
        std::vector<uint8_t> memory(size, 0xAB);
        EXPECT_TRUE(d->Construct(memory.data()));
        EXPECT_EQ(memory, std::vector<uint8_t>(size, 0));
        std::vector<uint8_t> source(size);
        for (size_t i = 0; i < size; ++i)
            source[i] = uint8_t(i == 0 ? 1 : 0x40 + i);  // a bool stays a valid bool
        EXPECT_TRUE(d->CopyConstruct(memory.data(), source.data()));
        EXPECT_EQ(memory, source);
        // Destroy leaves the bytes of a built-in value as they were, so memory still equals
        // source.
        d->Destroy(memory.data());
        EXPECT_EQ(memory, source);
        d->Delete(made);
        d->Delete(nullptr);
        EXPECT_FALSE(d->Construct(nullptr));
        EXPECT_FALSE(d->CopyConstruct(nullptr, source.data()));
    }
}

TEST(ObjectOperations, StringsAreMadeEmptyAndCopiedDeeply)
{
    for (MetaClassDescription* d : {GetMetaClassDescription<String>(), GetMetaClassDescription<DebugString>()}) {
        auto* made = static_cast<String*>(d->New());
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(*made, "");
        // The text does not fit inline, so a plain byte copy would share the source's pointer and
        // CStr() would be equal.
        const String source("a text longer than the inline buffer of fifteen");
        // The copy lives in storage of this function, so it is ended with Destroy; Delete is for
        // what New returned.
        alignas(String) unsigned char memory[sizeof(String)];
        EXPECT_TRUE(d->CopyConstruct(memory, &source));
        auto* copy = reinterpret_cast<String*>(memory);
        EXPECT_EQ(*copy, source);
        EXPECT_NE(copy->CStr(), source.CStr());
        d->Destroy(copy);
        d->Delete(made);
    }
}

TEST(ObjectOperations, EnumBaseIsAnEmptyUnstoredType)
{
    MetaClassDescription* d = GetMetaClassDescription<EnumBase>();
    // The whole flag word is compared, so one further flag on EnumBase fails the test.
    EXPECT_EQ(d->mFlags, MetaFlag_NotSerialized | MetaFlag_Initialized);
    EXPECT_EQ(d->mpFirstMember, nullptr);
    EXPECT_EQ(d->mMetaOperationsList, nullptr);
    void* made = d->New();
    ASSERT_NE(made, nullptr);
    d->Delete(made);
    EXPECT_EQ(d->mpVTable->CastToConcreteObject, nullptr);
}

} // namespace
