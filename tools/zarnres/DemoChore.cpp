// The demo's chore, "demo_wave.chore": a second and a half long, one resource ("demo_wave.anm", 2
// seconds at priority 1, in blocks [0, 3] then [0, 2], without control values) that both agents,
// "Demo Actor" and "Guide", play. The demo reads it for four frames after its clock starts: even
// frames of the longest game step (0.2 s) end that before the chore does.

#include "ResourceWriter.h"

#include "chore/Chore.h"
#include "chore/ChoreAgent.h"
#include "chore/ChoreResource.h"
#include "resources/ObjCacheMgr.h"

namespace {

constexpr const char* kChoreName = "demo_wave.chore";

bool WriteDemoChore(ResourceWriterContext& context)
{
    // The resource's handle names its animation through the cache, as a read chore's does.
    ObjCacheMgr cache;
    Chore chore;
    chore.mName = String(kChoreName);
    chore.mLength = 1.5f;
    ChoreResource* wave = chore.AddResource();
    wave->mResName = String("demo_wave.anm");
    wave->mhObject.SetObjectByName(wave->mResName, nullptr);
    wave->mResLength = 2.0f;
    wave->mPriority = 1;
    for (float end : {3.0f, 2.0f}) {
        ChoreResource::Block block;
        block.mEndTime = end;
        wave->mBlocks.AppendElement(block);
    }
    for (const char* name : {"Demo Actor", "Guide"}) {
        ChoreAgent* agent = chore.AddAgent();
        agent->mAgentName = String(name);
        agent->AddResource(0);
    }
    return context.Write(kChoreName, chore);
}

ResourceWriter sDemoChore("demo-chore", "the demo's chore", &WriteDemoChore);

} // namespace
