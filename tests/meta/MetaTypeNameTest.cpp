/*
 * Fixes the spelling rules for type names and the symbols computed from them. Raw names such as
 * "class String" are cleaned to "String", and both forms are hashed, so a description can be found
 * by either one. Further tests build template names, rewrite legacy names and compare the
 * descriptions of the intrinsic types with fixed names, flags and sizes. The golden values matter
 * because a change in cleaning or hashing would change the hashes by which types are found.
 */
#include "meta/MetaClassDescription.h"
#include "meta/MetaIntrinsicTypes.h"
#include "meta/MetaType.h"

#include <gtest/gtest.h>

#include <cstring>
#include <utility>

namespace {

// Symbols of the cleaned names, computed independently (CRC-64/ECMA-182 over lower-cased bytes).
struct NameCase {
    const char* undecorated;
    const char* cleaned;
    uint64_t cleanedSymbol;
};

TEST(MetaTypeName, CleaningAndSymbolsMatchTheGoldenValues)
{
    const NameCase cases[] = {
        {"class DCArray<class String>", "DCArray<String>", 0x24642A39023F0F34ULL},
        {"class Map<class String,int,struct std::less<class String> >", "Map<String,int,less<String>>", 0x8E0C950E1D3BF60CULL},
        {"int", "int", 0x99D7C52EA7F0F97DULL},
        {"unsigned long", "unsignedlong", 0xFC96DFDEDE31FB4AULL},
        {"class String", "String", 0xCD9C6E605F5AF4B4ULL},
        {"unsigned __int64", "unsigned__int64", 0xDDE3A9E749A30518ULL},
    };
    for (const NameCase& c : cases) {
        const String cleaned = Meta::CleanTypeName(c.undecorated);
        EXPECT_EQ(cleaned, c.cleaned) << c.undecorated;
        EXPECT_EQ(Symbol(cleaned).mCrc64, c.cleanedSymbol) << c.undecorated;
    }
    // The customary check input for CRC routines; it tests the hash apart from the cleaning.
    EXPECT_EQ(Symbol("123456789").mCrc64, 0x6C40DF5F0B497347ULL);
    // "class ", "std::", the space and "struct " go, while the "::" after a stays because it does
    // not belong to a removed word.
    EXPECT_EQ(Meta::CleanTypeName("class a::std::b <struct c>"), "a::b<c>");
    EXPECT_EQ(Meta::CleanTypeName(nullptr), "");
}

// Each word goes where it stands, and a match that removing another one joins up stays.
TEST(MetaTypeName, CleaningRemovesEveryWordOnceInOrder)
{
    // In "clclass ass x" the inner "class " is removed, which joins up a new "class " that stays;
    // dropping the spaces then gives "classx".
    const std::pair<const char*, const char*> cases[] = {
        {"clclass ass x", "classx"},
        {"class class struct std::std::a", "a"},
        {"  a  b  ", "ab"},
        {"std:std::", "std:"},
        {"", ""},
        {"class ", ""},
    };
    for (const auto& [name, cleaned] : cases)
        EXPECT_EQ(Meta::CleanTypeName(name), cleaned) << name;
}

TEST(MetaTypeName, TemplateNamesAreSpelledAsTheTypeInformationGivesThem)
{
    // The result is used as an argument of the next call. As it ends in '>', a space goes before
    // the closing bracket of the outer name, but none follows "class String".
    const char* less = Meta::TemplateTypeName("struct std::less", {"class String"});
    const char* map = Meta::TemplateTypeName("class Map", {"class String", "int", less});
    EXPECT_STREQ(map, "class Map<class String,int,struct std::less<class String> >");
    EXPECT_STREQ(Meta::TemplateTypeName("class DCArray", {"class String"}), "class DCArray<class String>");
    // The same text is handed out once and lives on.
    EXPECT_EQ(map, Meta::TemplateTypeName("class Map", {"class String", "int", less}));
}

TEST(MetaTypeName, LegacyNamesReplaceOnlyTheFirstOccurrenceOfEach)
{
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"D3DTexture", "ZarnTexture"},
        {"Handle<D3DTexture>", "Handle<ZarnTexture>"},
        {"Map<D3DTexture,D3DTexture>", "Map<ZarnTexture,D3DTexture>"},
        {"D3DVertexBuffer D3DIndexBuffer D3DPixelShader", "ZarnVertexBuffer ZarnIndexBuffer ZarnPixelShader"},
        {"Texture", "Texture"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Meta::LegacyTypeNameToCurrent(String(c.in)), c.out) << c.in;
}

// Releasing before and after each test makes its descriptions from scratch and leaves none to the
// next test.
class MetaIntrinsics : public ::testing::Test {
protected:
    void SetUp() override { Meta::ReleaseAllDescriptions(); }
    void TearDown() override { Meta::ReleaseAllDescriptions(); }
};

// The name is hashed twice: mHash from the cleaned form and mTypeInfoHash from the raw one. For
// "class String" these are the symbols of "String" and "class String".
template <class T>
void ExpectIntrinsic(const char* name, uint32_t flags, int32_t size)
{
    const MetaClassDescription* d = GetMetaClassDescription<T>();
    EXPECT_STREQ(d->mpTypeInfoName, name);
    EXPECT_EQ(d->mFlags, flags | MetaFlag_Initialized) << name;
    EXPECT_EQ(d->mClassSize, size) << name;
    EXPECT_EQ(d->mHash, Symbol(Meta::CleanTypeName(name))) << name;
    EXPECT_EQ(d->mTypeInfoHash, Symbol(name)) << name;
}

TEST_F(MetaIntrinsics, KeepTheirNamesFlagsAndStoredSizes)
{
    ExpectIntrinsic<bool>("bool", 0x6, 1);
    ExpectIntrinsic<char>("char", 0x6, 1);
    ExpectIntrinsic<unsigned char>("unsigned char", 0x6, 1);
    ExpectIntrinsic<short>("short", 0x6, 2);
    ExpectIntrinsic<unsigned short>("unsigned short", 0x6, 2);
    ExpectIntrinsic<int>("int", 0x6, 4);
    ExpectIntrinsic<unsigned int>("unsigned int", 0x6, 4);
    // Long32 and ULong32 keep the names "long" and "unsigned long" at 4 bytes, whatever the width
    // of long on the host.
    ExpectIntrinsic<Long32>("long", 0x6, 4);
    ExpectIntrinsic<ULong32>("unsigned long", 0x6, 4);
    ExpectIntrinsic<float>("float", 0x6, 4);
    ExpectIntrinsic<double>("double", 0x6, 8);
    ExpectIntrinsic<uint64_t>("unsigned __int64", 0x6, 8);
    ExpectIntrinsic<String>("class String", 0x4, int32_t(sizeof(String)));
}

TEST_F(MetaIntrinsics, NamesDifferingOnlyInCaseShareTheirSymbol)
{
    EXPECT_EQ(Symbol("class String"), Symbol("CLASS string"));
    // The description has to be made before FindByHash can return it. The two lookups below use
    // the cleaned and the raw name, each in a different case.
    GetMetaClassDescription<String>();
    EXPECT_EQ(MetaClassDescription::FindByHash(Symbol("STRING")), GetMetaClassDescription<String>());
    EXPECT_EQ(MetaClassDescription::FindByHash(Symbol("Class String")), GetMetaClassDescription<String>());
}

} // namespace
