#pragma once
// The small chores the chore tests and the fuzz seeds write with our own writer, and the writing.

#include "../meta/MetaStreamTestUtil.h"

#include "chore/Chore.h"
#include "chore/ChoreAgent.h"
#include "chore/ChoreResource.h"
#include "meta/MetaIntrinsicTypes.h"
#include "meta/MetaOperations.h"
#include "meta/MetaStream.h"
#include "resources/HandleMeta.h"
#include "resources/HandleObjectInfo.h"
#include "resources/ObjCacheMgr.h"
#include "resources/PropertySet.h"

#include <cstring>
#include <string>

namespace choretest {

using streamtest::Bytes;

// The file our writer makes of the chore, its body plain (where byte patterns can be found) or
// enciphered as the engine writes by default; empty when writing failed.
inline Bytes WriteChore(Chore& chore, bool plain = true)
{
    MetaStream out;
    if (!out.Open(String("c:\\save\\test.chore"), MetaStream::eMode_Write))
        return Bytes();
    if (plain)
        out.SetPlainBody();
    if (Meta::PerformOperation(&chore, GetMetaClassDescription<Chore>(), nullptr, eMetaOp_Serialize, &out) ==
        eMetaOp_Fail) {
        out.Discard();
        return Bytes();
    }
    return streamtest::CloseIntoBytes(out);
}

// Where a byte pattern first lies in the bytes; npos when nowhere.
inline size_t Find(const Bytes& bytes, const void* pattern, size_t size)
{
    const auto* p = static_cast<const uint8_t*>(pattern);
    for (size_t i = 0; i + size <= bytes.size(); ++i) {
        if (std::memcmp(bytes.data() + i, p, size) == 0)
            return i;
    }
    return std::string::npos;
}

inline ChoreResource::Block MakeBlock(float start, float end, bool looping = false, float scale = 1.0f)
{
    ChoreResource::Block block;
    block.mStartTime = start;
    block.mEndTime = end;
    block.mbLoopingBlock = looping;
    block.mScale = scale;
    return block;
}

// A resource naming a file of the cache (resolved by its extension, as a reader would).
inline ChoreResource* AddNamedResource(Chore& chore, const char* name)
{
    ChoreResource* resource = chore.AddResource();
    resource->mResName = String(name);
    resource->mhObject.SetObjectByName(resource->mResName, nullptr);
    return resource;
}

// Two resources with blocks and filters, and two agents, one of them attached.
inline void FillTwoResources(Chore& chore)
{
    chore.mName = String("two.chore");
    chore.mLength = 3.0f;
    chore.mbEndPause = true;
    chore.mRenderDelay = 2;
    chore.mChoreSceneFile = String("demo.scene");
    ChoreResource* wave = AddNamedResource(chore, "wave.anm");
    wave->mBlocks.AppendElement(MakeBlock(0.0f, 3.0f));
    wave->mBlocks.AppendElement(MakeBlock(1.0f, 2.0f, true, 0.5f));
    wave->mBlocks[1].mbSelected = true;
    wave->mFlags.Set(ChoreResource::eNoMoverValues);
    ChoreResource* talk = AddNamedResource(chore, "talk.chore");
    talk->mPriority = 5;
    talk->mResLength = 1.25f;
    talk->mResourceGroup = String("face");
    talk->mFlags.Set(ChoreResource::eMusicChannel | 0x100);
    talk->mResourceGroupInclude[String("arms")] = 0.5f;
    talk->mResourceGroupInclude[String("head")] = 1.0f;
    talk->mResourceProperties.SetKeyValue(Symbol("Mood"), 3);
    talk->mbEnabled = false;
    talk->mAAStatus = 2;
    ChoreAgent* guide = chore.AddAgent();
    guide->mAgentName = String("Guide");
    guide->AddResource(0);
    guide->AddResource(1);
    guide->mFlags.Set(ChoreAgent::eFilterNonSkeletonValues);
    guide->mAttachment.mbDoAttach = true;
    guide->mAttachment.mAttachTo = String("Demo Actor");
    guide->mAttachment.mAttachToNode = String("hand_r");
    guide->mAttachment.mAttachPos = Vector3(1.0f, 2.0f, 3.0f);
    guide->mAttachment.mAttachQuat = Quaternion(0.0f, 0.6f, 0.0f, 0.8f);
    guide->mAttachment.mbAttachPreserveWorldPos = false;
    guide->mAABinding.mActorName = Symbol("GUIDE_ACTOR");
    ChoreAgent* actor = chore.AddAgent();
    actor->mAgentName = String("Demo Actor");
    actor->AddResource(1);
}

// One resource whose object, a small property set, lies inside the chore.
inline void FillEmbedded(Chore& chore, ObjCacheMgr& cache, const char* name = "note.prop")
{
    chore.mName = String("embedded.chore");
    auto* set = static_cast<PropertySet*>(GetMetaClassDescription<PropertySet>()->New());
    set->SetKeyValue(Symbol("Colour"), 7);
    ChoreResource* resource = chore.AddResource();
    resource->mResName = String(name);
    resource->mbEmbedded = true;
    // An entry of the name may be left from an earlier read, without its object.
    Ptr<HandleObjectInfo> entry = cache.FindOrAddCachedObject(resource->mResName, GetMetaClassDescription<PropertySet>());
    if (entry->GetObject() == nullptr) {
        entry->ClearFlag(HandleObjectInfo::eNeedsLoad | HandleObjectInfo::eUnloadedByCache);
        entry->SetFlag(HandleObjectInfo::eLoaded);
        entry->SetObject(set);
    } else {
        GetMetaClassDescription<PropertySet>()->Delete(set);
    }
    resource->mhObject = entry;
    ChoreAgent* agent = chore.AddAgent();
    agent->mAgentName = String("Guide");
    agent->AddResource(0);
}

// One resource whose object, a chore with one agent, lies inside the chore.
inline void FillEmbeddedChore(Chore& chore, ObjCacheMgr& cache)
{
    auto* inner = static_cast<Chore*>(GetMetaClassDescription<Chore>()->New());
    inner->mName = String("inner.chore");
    inner->AddAgent()->mAgentName = String("Inner Guide");
    chore.mName = String("outer.chore");
    ChoreResource* resource = chore.AddResource();
    resource->mResName = String("inner.chore");
    resource->mbEmbedded = true;
    resource->mhObject = cache.AddCachedObject<Chore>(resource->mResName, inner);
}

} // namespace choretest
