/*
 * Pins the registered names of the animation value types, their mixers and the handle types,
 * together with the 64-bit symbols made from those names, so that a renamed type or a change in
 * hashing shows up as a mismatch. One table reaches each description through its C++ type and
 * checks that the symbol leads back to the same one; the other knows only text and symbol and has
 * to find the description by them. The last test looks at the raw type names, which still carry
 * their class and struct keywords. A lookup by symbol relies on the start-up registration, so each
 * test runs Meta::InitializeTypes before its first one.
 */
#include "animation/AnimatedValueMeta.h"
#include "animation/CompressedPhonemeKeys.h"
#include "animation/CompressedQuaternionKeys2.h"
#include "animation/CompressedVector3Keys2.h"
#include "meta/MetaTypeRegistration.h"

#include <gtest/gtest.h>

namespace {

// A row for a type that can be named here in C++. Since the description is reached through the
// type itself, the test can compare it by address with the one found by symbol.
struct NameRow {
    // A function rather than a finished description: the table then holds only addresses and
    // constants, and no description is asked for until the test loop calls the getter, after the
    // types are registered.
    MetaClassDescription* (*getter)();
    // The name without class or struct keywords and without the blank between closing brackets:
    // the raw "class KeyframedValue<class Quaternion>" is "KeyframedValue<Quaternion>" here.
    const char* cleaned;
    // Kept as a literal on purpose: a value taken from Symbol at run time would change along with
    // the hashing, and the check would only compare the code with itself.
    uint64_t symbol;  // CRC-64 (ECMA-182) of the cleaned name in lower case, computed apart
};

// Gives each type a plain function of the one signature that NameRow holds, so that unrelated
// types fit into the same table as &Get<T>.
template <class T>
MetaClassDescription* Get()
{
    return GetMetaClassDescription<T>();
}

// Nine single types come first, then three rows for each value type: interface, keyframed value
// and single value. The names use the registered spelling of the argument, so int32_t appears as
// "int". A value type listed here has four more rows in kFoundNames, for its sample, sample array,
// compressed keys and mixer, so renaming one touches seven rows, each with a new symbol.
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
        // Called only now, after the start-up pass, so the description is looked at in its
        // registered state.
        MetaClassDescription* d = row.getter();
        // The text is compared as well as the symbol because the symbol is made from lower case:
        // "keyframedvalue<bool>" would have the same symbol as "KeyframedValue<bool>", and only
        // this line would tell them apart.
        EXPECT_EQ(d->GetTypeName(), row.cleaned);
        EXPECT_EQ(d->mHash.mCrc64, row.symbol) << row.cleaned;
        // The way back, from number to description. It has to give the very same object, so a
        // second description registered under this symbol and found in its place would fail here,
        // even with an equal name.
        EXPECT_EQ(MetaClassDescription::FindByHash(Symbol::FromCrc64(row.symbol)), d) << row.cleaned;
    }
}

// The rest of the family, the mixers and the handle types, found by name after the start-up
// pass: the samples and their arrays, the compressed tracks and mixers of every value type, and
// every handle type with its mixer (a resource class that gets a handle adds its two rows).
struct FoundRow {
    // With no getter in the row, the text and the symbol are all that identifies the type, so
    // resource classes such as Font or Scene can be listed without their C++ declarations.
    const char* cleaned;
    uint64_t symbol;  // computed apart, as above
};

// Value types already in kNames have four rows here. Those missing there, such as AnimOrChore, the
// mesh, sound and texture handles and the two vertex buffer samples, have all seven. These three
// handle types have their mixer among the seven, so only their plain Handle row stands in the list
// at the end. The second mixer argument is part of the name: "AnimationMixer<Vector3,1>" is a type
// apart from "AnimationMixer<Vector3,0>", with a symbol of its own.
const FoundRow kFoundNames[] = {
    {"KeyframedValue<bool>::Sample", 0x5C7125AC81ED2BF7ull},
    {"DCArray<KeyframedValue<bool>::Sample>", 0x2EFDDB0CE55AB6A6ull},
    {"CompressedKeys<bool>", 0xC0E90B6129B2DADAull},
    {"AnimationMixer<bool,0>", 0x63FC3571CB8233C0ull},
    {"KeyframedValue<int>::Sample", 0x7A8B06CCC243C6EAull},
    {"DCArray<KeyframedValue<int>::Sample>", 0xD992E1D329469995ull},
    {"CompressedKeys<int>", 0x7F7A0E1D5BB715F4ull},
    {"AnimationMixer<int,0>", 0x3A1C19DE530AF0FEull},
    {"KeyframedValue<float>::Sample", 0xE2EB8A63E2065E7Eull},
    {"DCArray<KeyframedValue<float>::Sample>", 0xCBF0AB8D9CB98AEFull},
    {"CompressedKeys<float>", 0x79AC7384BA26F801ull},
    {"AnimationMixer<float,0>", 0x39FD681E3A5B0C6Full},
    {"KeyframedValue<Vector3>::Sample", 0x6E9B3398F0B327AFull},
    {"DCArray<KeyframedValue<Vector3>::Sample>", 0xD6A50A09FEA7E4A6ull},
    {"CompressedKeys<Vector3>", 0x108A4BDBA5C4323Cull},
    {"AnimationMixer<Vector3,0>", 0x0F0D2304E2596770ull},
    {"KeyframedValue<Quaternion>::Sample", 0x9C5798C4ACDCDEFEull},
    {"DCArray<KeyframedValue<Quaternion>::Sample>", 0xF47CD36D533ECCB5ull},
    {"CompressedKeys<Quaternion>", 0x9A946F2A83FC7658ull},
    {"AnimationMixer<Quaternion,0>", 0xF01D14E2BF8E5C0Dull},
    {"KeyframedValue<Color>::Sample", 0x0A5030BE2C2B62C7ull},
    {"DCArray<KeyframedValue<Color>::Sample>", 0x02A9ACE31B9DB46Dull},
    {"CompressedKeys<Color>", 0xDF30362E292BEF14ull},
    {"AnimationMixer<Color,0>", 0x2F1EAAA5CE4E7806ull},
    {"KeyframedValue<String>::Sample", 0x64BCEAD0F0233316ull},
    {"DCArray<KeyframedValue<String>::Sample>", 0xE4E5A2E3EC044937ull},
    {"CompressedKeys<String>", 0x3A7B60443850419Eull},
    {"AnimationMixer<String,0>", 0x44BBF405AE31168Aull},
    {"KeyframedValue<ScriptEnum>::Sample", 0x0F8213B836FAC58Cull},
    {"DCArray<KeyframedValue<ScriptEnum>::Sample>", 0x762110F462C81422ull},
    {"CompressedKeys<ScriptEnum>", 0x808E66877691132Bull},
    {"AnimationMixer<ScriptEnum,0>", 0x00CF5E0C47D883F7ull},
    {"KeyframedValue<PhonemeKey>::Sample", 0x345ED4751AC4A74Full},
    {"DCArray<KeyframedValue<PhonemeKey>::Sample>", 0x55D6BA6E0B33DB18ull},
    {"CompressedKeys<PhonemeKey>", 0x50B02BA98CAEB2F0ull},
    {"AnimationMixer<PhonemeKey,0>", 0xB60F63640CDFCD36ull},
    {"AnimatedValueInterface<AnimOrChore>", 0xCF8A73B34BC665CCull},
    {"KeyframedValue<AnimOrChore>", 0xE2ACF7CEBEA09992ull},
    {"SingleValue<AnimOrChore>", 0x255105CE38A142D8ull},
    {"KeyframedValue<AnimOrChore>::Sample", 0x23F45A685C64F85Full},
    {"DCArray<KeyframedValue<AnimOrChore>::Sample>", 0x336AA0370832E993ull},
    {"CompressedKeys<AnimOrChore>", 0x8EFB0961ECAFBCC7ull},
    {"AnimationMixer<AnimOrChore,0>", 0xC403BECF8DAE4BDEull},
    {"AnimatedValueInterface<Handle<D3DMesh>>", 0x2B1A694F2F80DEECull},
    {"KeyframedValue<Handle<D3DMesh>>", 0x5AB7A3011948922Bull},
    {"SingleValue<Handle<D3DMesh>>", 0x9D25F5E686CCDF56ull},
    {"KeyframedValue<Handle<D3DMesh>>::Sample", 0x6113DD4685B2760Cull},
    {"DCArray<KeyframedValue<Handle<D3DMesh>>::Sample>", 0xFBC46015AD30C413ull},
    {"CompressedKeys<Handle<D3DMesh>>", 0x230136B8537EB13Bull},
    {"AnimationMixer<Handle<D3DMesh>,0>", 0x579B9A3488C53E7Bull},
    {"AnimatedValueInterface<Handle<SoundData>>", 0xE7D7C131B05A9D80ull},
    {"KeyframedValue<Handle<SoundData>>", 0x13701CC75D2E8F76ull},
    {"SingleValue<Handle<SoundData>>", 0x3273A62083938947ull},
    {"KeyframedValue<Handle<SoundData>>::Sample", 0xCC644D410F58E65Cull},
    {"DCArray<KeyframedValue<Handle<SoundData>>::Sample>", 0x858C44125C5F73D9ull},
    {"CompressedKeys<Handle<SoundData>>", 0xF880FF729209B860ull},
    {"AnimationMixer<Handle<SoundData>,0>", 0x60EA54AE29586668ull},
    {"AnimatedValueInterface<Handle<ZarnTexture>>", 0xBAAD21F95ACF1F67ull},
    {"KeyframedValue<Handle<ZarnTexture>>", 0x684A63C5A124E028ull},
    {"SingleValue<Handle<ZarnTexture>>", 0x37E207144837DA17ull},
    {"KeyframedValue<Handle<ZarnTexture>>::Sample", 0xD305B11D6106186Full},
    {"DCArray<KeyframedValue<Handle<ZarnTexture>>::Sample>", 0xAF46E96A46E6F0EFull},
    {"CompressedKeys<Handle<ZarnTexture>>", 0xA8C1B509FD2A2C4Bull},
    {"AnimationMixer<Handle<ZarnTexture>,0>", 0xC089FED8247032B9ull},
    {"AnimatedValueInterface<ZarnVertexBufferSample<ZarnPositionSampleData>>", 0x78B0CBF0F26EAE17ull},
    {"KeyframedValue<ZarnVertexBufferSample<ZarnPositionSampleData>>", 0x97D23B6DF83D0CF6ull},
    {"SingleValue<ZarnVertexBufferSample<ZarnPositionSampleData>>", 0x01825FCD508D4FA6ull},
    {"KeyframedValue<ZarnVertexBufferSample<ZarnPositionSampleData>>::Sample", 0xCD01A01E7D12F114ull},
    {"DCArray<KeyframedValue<ZarnVertexBufferSample<ZarnPositionSampleData>>::Sample>", 0x095CE08937CF7006ull},
    {"CompressedKeys<ZarnVertexBufferSample<ZarnPositionSampleData>>", 0xAA749FE0A359619Dull},
    {"AnimationMixer<ZarnVertexBufferSample<ZarnPositionSampleData>,0>", 0x0CD9D6C7A787AAC6ull},
    {"AnimatedValueInterface<ZarnVertexBufferSample<ZarnNormalSampleData>>", 0xCF069583B2194240ull},
    {"KeyframedValue<ZarnVertexBufferSample<ZarnNormalSampleData>>", 0xEF67A335E2BE6CC4ull},
    {"SingleValue<ZarnVertexBufferSample<ZarnNormalSampleData>>", 0xCD12DF458DA370F7ull},
    {"KeyframedValue<ZarnVertexBufferSample<ZarnNormalSampleData>>::Sample", 0xEE266F5BB965C89Dull},
    {"DCArray<KeyframedValue<ZarnVertexBufferSample<ZarnNormalSampleData>>::Sample>", 0xA3B568B5CB602E0Cull},
    {"CompressedKeys<ZarnVertexBufferSample<ZarnNormalSampleData>>", 0x2B2159790569F0E4ull},
    {"AnimationMixer<ZarnVertexBufferSample<ZarnNormalSampleData>,0>", 0x49B05082F0BA64B1ull},
    {"AnimationMixer<Vector3,1>", 0xA008096FB1D7B879ull},
    {"Handle<ActorAgentMapper>", 0x83AFDE994EFEA3D9ull},
    {"AnimationMixer<Handle<ActorAgentMapper>,0>", 0x9995742F8E515DD7ull},
    {"Handle<AnimOrChore>", 0x7D5B490DEF40D9C2ull},
    {"AnimationMixer<Handle<AnimOrChore>,0>", 0x5DE835754473E610ull},
    {"Handle<Animation>", 0x3057C880E751D8C5ull},
    {"AnimationMixer<Handle<Animation>,0>", 0xDC8C61E892DB1B24ull},
    {"Handle<AudioData>", 0x02C723D77F0C4B32ull},
    {"AnimationMixer<Handle<AudioData>,0>", 0xA182A68DD47530D6ull},
    {"Handle<Chore>", 0x6643AF6DCCCC81A9ull},
    {"AnimationMixer<Handle<Chore>,0>", 0x4F8B9F5AC21B2DE1ull},
    {"Handle<D3DMesh>", 0x73E09E0F84717F0Aull},
    {"Handle<DialogResource>", 0xABD836B706872262ull},
    {"AnimationMixer<Handle<DialogResource>,0>", 0x500458C86B6694F1ull},
    {"Handle<Font>", 0x3F9231D57F64F520ull},
    {"AnimationMixer<Handle<Font>,0>", 0x8BAD6DCE08C4D509ull},
    {"Handle<InputMapper>", 0xB930FF00A4687C7Eull},
    {"AnimationMixer<Handle<InputMapper>,0>", 0xE0130B377D974611ull},
    {"Handle<LanguageDatabase>", 0x12CD3F0920AE1380ull},
    {"AnimationMixer<Handle<LanguageDatabase>,0>", 0x293E4AF732796182ull},
    {"Handle<LanguageRes>", 0xE6BFEB560D4CFEA7ull},
    {"AnimationMixer<Handle<LanguageRes>,0>", 0xB401114284736F53ull},
    {"Handle<LanguageResource>", 0xC23697BBFB06DD17ull},
    {"AnimationMixer<Handle<LanguageResource>,0>", 0x703323B3DAB44D43ull},
    {"Handle<PropertySet>", 0x387E6B9CA558AC8Dull},
    {"AnimationMixer<Handle<PropertySet>,0>", 0x5B1CEFA5095F63C5ull},
    {"Handle<SaveGame>", 0x46DE57E6E6C4DF4Aull},
    {"AnimationMixer<Handle<SaveGame>,0>", 0xDC5198983DDE272Eull},
    {"Handle<Scene>", 0x9EE5E31EF2F71F0Eull},
    {"AnimationMixer<Handle<Scene>,0>", 0x4D376501AF3654C5ull},
    {"Handle<Skeleton>", 0x823DB9F90B846250ull},
    {"AnimationMixer<Handle<Skeleton>,0>", 0x9E37A76CB6724F7Full},
    {"Handle<SoundData>", 0xDF2C74713A04DDA7ull},
    {"Handle<VoiceData>", 0x61D00957E63D7435ull},
    {"AnimationMixer<Handle<VoiceData>,0>", 0xAE3C93933856B81Aull},
    {"Handle<WalkBoxes>", 0x471A8A4511F0CCA6ull},
    {"AnimationMixer<Handle<WalkBoxes>,0>", 0xF673D259BE7147F5ull},
    {"Handle<ZarnTexture>", 0xF9D059DA243BE6A4ull},
};

// No type is asked for through C++ here, so a type that drops out of the start-up registration is
// not brought back by the test itself and shows up as a failed lookup.
TEST(AnimatedValueNames, TheWholeFamilyAndEveryHandleTypeAreRegisteredUnderTheirGoldenNames)
{
    // Each test makes this call for itself, since tests can be run singly or in another order.
    // When they run in one process it is called repeatedly and has to bear that.
    Meta::InitializeTypes();
    for (const FoundRow& row : kFoundNames) {
        // FromCrc64 takes the finished number and hashes no text, so the search depends on the
        // literal in the row alone.
        MetaClassDescription* d = MetaClassDescription::FindByHash(Symbol::FromCrc64(row.symbol));
        // ASSERT and not EXPECT, as the next lines go through the pointer. The test therefore ends
        // at the first missing row, and the rows after it are checked only once that one is found
        // again.
        ASSERT_NE(d, nullptr) << row.cleaned;
        EXPECT_EQ(d->GetTypeName(), row.cleaned);
        // Here the symbol is made from the text at run time. The literals come from lower-case
        // names while this text has capitals, so the line also holds Symbol to ignoring case.
        EXPECT_EQ(d->mHash, Symbol(row.cleaned)) << row.cleaned;
    }
}

TEST(AnimatedValueNames, TemplateNamesAreSpelledFromTheirArgumentsRegisteredNames)
{
    // The raw name is a C string, hence STREQ, which compares the characters where EXPECT_EQ on
    // two char pointers would compare addresses. When this test runs alone, the first three names
    // are read before the start-up pass, so asking for a description through its type has to be
    // enough to spell the name.
    EXPECT_STREQ(GetMetaClassDescription<KeyframedValue<Quaternion>>()->mpTypeInfoName,
                 "class KeyframedValue<class Quaternion>");
    // The keyword inside the brackets belongs to the argument, not to the template: PhonemeKey
    // brings its own "struct" although SingleValue is a "class".
    EXPECT_STREQ(GetMetaClassDescription<SingleValue<PhonemeKey>>()->mpTypeInfoName,
                 "class SingleValue<struct PhonemeKey>");
    // A built-in type has no keyword to bring, so float stands bare.
    EXPECT_STREQ(GetMetaClassDescription<AnimatedValueInterface<float>>()->mpTypeInfoName,
                 "class AnimatedValueInterface<float>");
    // Needed from here on, because the next description is looked up by symbol and not through its
    // C++ type.
    Meta::InitializeTypes();
    // A blank between two closing brackets, as the raw names of nested templates have it.
    EXPECT_STREQ(MetaClassDescription::FindByHash(Symbol("KeyframedValue<Handle<SoundData>>"))->mpTypeInfoName,
                 "class KeyframedValue<class Handle<class SoundData> >");
}

} // namespace
