#pragma once
// Acting palette classes made with the engine's own classes and written by their own serializer,
// whole and damaged. Header-only, so that the fuzz seed writer and the benchmark use them too.
// Writing needs a file system with a write folder (special directory 2).

#include "../meta/MetaStreamTestUtil.h"

#include "chore/ActingPaletteClass.h"
#include "meta/MetaOperations.h"
#include "meta/MetaStream.h"

#include <cstdint>
#include <string>
#include <vector>

namespace actingtest {

using streamtest::Bytes;

// The file bytes of an object written through its type's serializer (plain body, so that the
// bytes can be patched); empty when writing fails.
inline Bytes WriteObject(void* object, MetaClassDescription* type, const char* path = "c:\\save\\acting.bin")
{
    MetaStream out;
    if (!out.Open(String(path), MetaStream::eMode_Write))
        return {};
    out.SetPlainBody();
    if (Meta::PerformOperation(object, type, nullptr, eMetaOp_Serialize, &out) != eMetaOp_Succeed) {
        out.Discard();
        return {};
    }
    return streamtest::CloseIntoBytes(out);
}

inline Bytes WriteClass(ActingPaletteClass& paletteClass, const char* path = "c:\\save\\acting.bin")
{
    return WriteObject(&paletteClass, GetMetaClassDescription<ActingPaletteClass>(), path);
}

// Reads the object from bytes; false when the operation or the stream failed.
inline bool ReadObject(const Bytes& bytes, void* object, MetaClassDescription* type)
{
    MetaStream in;
    if (!streamtest::OpenBytes(in, bytes))
        return false;
    const int result = Meta::PerformOperation(object, type, nullptr, eMetaOp_Serialize, &in);
    return result == eMetaOp_Succeed && !in.IsFailed();
}

inline bool ReadClass(const Bytes& bytes, ActingPaletteClass& paletteClass)
{
    return ReadObject(bytes, &paletteClass, GetMetaClassDescription<ActingPaletteClass>());
}

// Two groups ("Default", overriding the idle transition time with 2.0, and "Angry", without an
// override) and one palette in each with two resources; keys set at the class, a palette and a
// resource.
inline void FillTwoGroupClass(ActingPaletteClass& c)
{
    c.mName = "Townsfolk";
    c.mAlternateNames.AppendElement(String("Villager"));
    c.SetPriority(5);
    ActingPaletteGroup* calm = c.GetDefaultGroup();
    calm->mIdleTransitionTimeOverride = 2.0f;
    calm->mIdle.SetFromName(String("calm_idle.anm"));
    calm->mTalkingIdle.SetFromName(String("calm_talk.anm"));
    ActingPaletteGroup* angry = c.NewGroup(String("Angry"));
    angry->mIdleTransitionTimeOverride = -1.0f;
    angry->mWeight = 0.5f;
    angry->mIdle.SetFromName(String("angry_idle.chore"));
    angry->mTransitionIn.SetFromName(String("get_angry.anm"));

    ActingPalette* chatter = c.NewPalette();
    chatter->mName = "Chatter";
    chatter->mActiveDuring.mVal = ActingPalette::eActiveAlways;
    chatter->mTimeBetweenActions = TRange<float>(1.0f, 3.0f);
    chatter->SetFadeTime(0.25f);
    chatter->AddResource(String("wave.anm"))->SetPreDelay(1.5f);
    chatter->AddResource(String("nod.chore"));

    ActingPalette* rant = c.NewPalette();
    rant->mName = "Rant";
    rant->mGroupMembershipUID = angry->miUniqueID;
    rant->mActiveDuring.mVal = ActingPalette::eActiveListening;
    rant->mFirstActionEndRel.mVal = ActingPalette::eEndRelEnd;
    rant->mSpilloutBufPreRange = TRange<float>(0.5f, 0.75f);
    rant->AddResource(String("stomp.anm"));
    rant->AddResource(String("shout.chore"));
}

// Offsets of the three kinds of stored counts in a class file: the palette count, the group
// count and the first palette's resource count (-1 without palettes). Found by reading the file
// part by part as the class's serializer does.
struct CountOffsets {
    int mPalettes = -1;
    int mGroups = -1;
    int mFirstResources = -1;
};

inline CountOffsets FindCountOffsets(const Bytes& bytes)
{
    CountOffsets offsets;
    MetaStream in;
    if (!streamtest::OpenBytes(in, bytes))
        return offsets;
    ActingPaletteClass scratch;
    Meta::MetaOperation_SerializeDefault(&scratch, GetMetaClassDescription<ActingPaletteClass>(), nullptr, &in);
    offsets.mPalettes = in.GetDataOffset();
    int32_t palettes = 0;
    in.ReadData(&palettes, 4);
    for (int32_t i = 0; i < palettes; ++i) {
        ActingPalette palette;
        Meta::MetaOperation_SerializeDefault(&palette, GetMetaClassDescription<ActingPalette>(), nullptr, &in);
        if (i == 0)
            offsets.mFirstResources = in.GetDataOffset();
        int32_t resources = 0;
        in.ReadData(&resources, 4);
        for (int32_t r = 0; r < resources; ++r) {
            ActingResource resource;
            Meta::PerformOperation(&resource, GetMetaClassDescription<ActingResource>(), nullptr, eMetaOp_Serialize,
                                   &in);
        }
    }
    offsets.mGroups = in.GetDataOffset();
    return offsets;
}

inline Bytes WithCount(Bytes bytes, int offset, uint32_t count)
{
    if (offset >= 0 && size_t(offset) + 4 <= bytes.size()) {
        for (int i = 0; i < 4; ++i)
            bytes[size_t(offset) + size_t(i)] = uint8_t(count >> (8 * i));
    }
    return bytes;
}

// The named seeds of the fuzz harness: whole classes, classes needing each repair, and damaged
// ones (cut short, counts that the data cannot hold).
inline std::vector<std::pair<std::string, Bytes>> SeedFiles()
{
    std::vector<std::pair<std::string, Bytes>> seeds;
    Bytes whole;
    {
        ActingPaletteClass c;
        FillTwoGroupClass(c);
        whole = WriteClass(c);
        seeds.emplace_back("two-groups", whole);
    }
    {
        ActingPaletteClass c;
        FillTwoGroupClass(c);
        c.RemoveAllGroups();
        seeds.emplace_back("no-group", WriteClass(c));
    }
    {
        ActingPaletteClass c;
        FillTwoGroupClass(c);
        c.GetPalette(0)->miUniqueID = 0;
        seeds.emplace_back("palette-id-0", WriteClass(c));
    }
    {
        ActingPaletteClass c;
        FillTwoGroupClass(c);
        c.GetPalette(1)->mGroupMembershipUID = 99;
        seeds.emplace_back("palette-group-missing", WriteClass(c));
    }
    seeds.emplace_back("cut-short", Bytes(whole.begin(), whole.begin() + long(whole.size() * 2 / 3)));
    const CountOffsets offsets = FindCountOffsets(whole);
    seeds.emplace_back("palette-count-huge", WithCount(whole, offsets.mPalettes, 0x7FFFFFFF));
    seeds.emplace_back("group-count-huge", WithCount(whole, offsets.mGroups, 0x7FFFFFFF));
    seeds.emplace_back("resource-count-huge", WithCount(whole, offsets.mFirstResources, 0x7FFFFFFF));
    return seeds;
}

} // namespace actingtest
