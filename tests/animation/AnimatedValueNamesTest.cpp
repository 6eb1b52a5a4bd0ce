#include "animation/AnimatedValueMeta.h"
#include "animation/CompressedPhonemeKeys.h"
#include "animation/CompressedQuaternionKeys2.h"
#include "animation/CompressedVector3Keys2.h"
#include "meta/MetaTypeRegistration.h"

#include <gtest/gtest.h>

namespace {

struct NameRow {
    MetaClassDescription* (*getter)();
    const char* cleaned;
    uint64_t symbol;  // CRC-64 (ECMA-182) of the cleaned name in lower case, computed apart
};

template <class T>
MetaClassDescription* Get()
{
    return GetMetaClassDescription<T>();
}

const NameRow kNames[] = {
    {&Get<AnimationValueInterfaceBase>, "AnimationValueInterfaceBase", 0x88E2A4048B7CAC53ull},
    {&Get<KeyframedValueInterface>, "KeyframedValueInterface", 0x7A8562DB047D102Cull},
    {&Get<PhonemeKey>, "PhonemeKey", 0x7C3B4835AC024C7Eull},
    {&Get<ScriptEnum>, "ScriptEnum", 0xEAB763402F4836AFull},
    {&Get<SingleVector3Value>, "SingleVector3Value", 0x5F92F79D3FDCAC13ull},
    {&Get<SingleQuaternionValue>, "SingleQuaternionValue", 0x0684B3A160B2AED9ull},
    {&Get<CompressedVector3Keys2>, "CompressedVector3Keys2", 0xF8E76EC13E469046ull},
    {&Get<CompressedQuaternionKeys2>, "CompressedQuaternionKeys2", 0xB36577F91D1BF28Cull},
    {&Get<CompressedPhonemeKeys>, "CompressedPhonemeKeys", 0x3D2DBF388BFDE0A4ull},
    {&Get<AnimatedValueInterface<bool>>, "AnimatedValueInterface<bool>", 0x954B47E44A5FFA6Eull},
    {&Get<KeyframedValue<bool>>, "KeyframedValue<bool>", 0xD713BF2F0EEF6FE0ull},
    {&Get<SingleValue<bool>>, "SingleValue<bool>", 0xD1F049E6EAEA09DDull},
    {&Get<AnimatedValueInterface<int32_t>>, "AnimatedValueInterface<int>", 0x586DF4E458014768ull},
    {&Get<KeyframedValue<int32_t>>, "KeyframedValue<int>", 0x4492C4CEA3C7D14Dull},
    {&Get<SingleValue<int32_t>>, "SingleValue<int>", 0x80F1EBB9FABAC892ull},
    {&Get<AnimatedValueInterface<float>>, "AnimatedValueInterface<float>", 0x6C1B0BA38A23328Dull},
    {&Get<KeyframedValue<float>>, "KeyframedValue<float>", 0x6B070125830EF084ull},
    {&Get<SingleValue<float>>, "SingleValue<float>", 0x44236D53DBFE4C7Dull},
    {&Get<AnimatedValueInterface<Vector3>>, "AnimatedValueInterface<Vector3>", 0xCB17BA9E6EF9F5A9ull},
    {&Get<KeyframedValue<Vector3>>, "KeyframedValue<Vector3>", 0xF6F394AF6E4003ADull},
    {&Get<SingleValue<Vector3>>, "SingleValue<Vector3>", 0x6B77C806C0E23EA1ull},
    {&Get<AnimatedValueInterface<Quaternion>>, "AnimatedValueInterface<Quaternion>", 0x918069BEE7BDA403ull},
    {&Get<KeyframedValue<Quaternion>>, "KeyframedValue<Quaternion>", 0x1019453EB19C1ABDull},
    {&Get<SingleValue<Quaternion>>, "SingleValue<Quaternion>", 0xCECACE3A835CB7EEull},
    {&Get<AnimatedValueInterface<Color>>, "AnimatedValueInterface<Color>", 0xCA874E09192E2598ull},
    {&Get<KeyframedValue<Color>>, "KeyframedValue<Color>", 0xCD9B448F1003E791ull},
    {&Get<SingleValue<Color>>, "SingleValue<Color>", 0xE2BF28F948F35B68ull},
    {&Get<AnimatedValueInterface<String>>, "AnimatedValueInterface<String>", 0xE0FDB8250AD3923Dull},
    {&Get<KeyframedValue<String>>, "KeyframedValue<String>", 0x72D57A55D36D2C57ull},
    {&Get<SingleValue<String>>, "SingleValue<String>", 0x86877501EAEBB05Dull},
    {&Get<AnimatedValueInterface<ScriptEnum>>, "AnimatedValueInterface<ScriptEnum>", 0x8B9A601312D0C170ull},
    {&Get<KeyframedValue<ScriptEnum>>, "KeyframedValue<ScriptEnum>", 0x0A034C9344F17FCEull},
    {&Get<SingleValue<ScriptEnum>>, "SingleValue<ScriptEnum>", 0xD4D0C7977631D29Dull},
    {&Get<AnimatedValueInterface<PhonemeKey>>, "AnimatedValueInterface<PhonemeKey>", 0x5BA42D3DE8EF60ABull},
    {&Get<KeyframedValue<PhonemeKey>>, "KeyframedValue<PhonemeKey>", 0xDA3D01BDBECEDE15ull},
    {&Get<SingleValue<PhonemeKey>>, "SingleValue<PhonemeKey>", 0x04EE8AB98C0E7346ull},
};

TEST(AnimatedValueNames, EveryRegisteredNameCleansToItsGoldenTextAndSymbol)
{
    // The start-up pass registers them all; each is then found by its stored symbol.
    Meta::InitializeTypes();
    for (const NameRow& row : kNames) {
        MetaClassDescription* d = row.getter();
        EXPECT_EQ(d->GetTypeName(), row.cleaned);
        EXPECT_EQ(d->mHash.mCrc64, row.symbol) << row.cleaned;
        EXPECT_EQ(MetaClassDescription::FindByHash(Symbol::FromCrc64(row.symbol)), d) << row.cleaned;
    }
}

TEST(AnimatedValueNames, TemplateNamesAreSpelledFromTheirArgumentsRegisteredNames)
{
    EXPECT_STREQ(GetMetaClassDescription<KeyframedValue<Quaternion>>()->mpTypeInfoName,
                 "class KeyframedValue<class Quaternion>");
    EXPECT_STREQ(GetMetaClassDescription<SingleValue<PhonemeKey>>()->mpTypeInfoName,
                 "class SingleValue<struct PhonemeKey>");
    EXPECT_STREQ(GetMetaClassDescription<AnimatedValueInterface<float>>()->mpTypeInfoName,
                 "class AnimatedValueInterface<float>");
}

} // namespace
