// Reads a rule set from arbitrary bytes through a memory stream, then runs every rule on a game
// logic set and on the agents they name (none exist), so that evaluation meets whatever was read.
#include "../joints/ScopedJoints.h"
#include "../meta/MetaStreamTestUtil.h"

#include "chore/ChoreJoints.h"
#include "chore/Rule.h"
#include "chore/Rules.h"
#include "foundation/DebugOutput.h"
#include "meta/MetaIntrinsicTypes.h"
#include "meta/MetaOperations.h"
#include "meta/MetaTypeRegistration.h"
#include "resources/HandleObjectInfo.h"
#include "resources/ObjCacheMgr.h"
#include "resources/PropertySet.h"
#include "resources/SaveGame.h"

#include <cstddef>
#include <cstdint>

namespace {

Handle<PropertySet> sLogic;

Handle<PropertySet> FuzzLogic()
{
    return sLogic;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool sReady = [] {
        DebugOutputSetEcho(false);
        Meta::InitializeTypes();
        // The game's logic set is the dialogs' to keep, and the dialogs lie above this harness.
        static ScopedJoints<ChoreJoints> sJoints;
        sJoints->GetGameLogic = &FuzzLogic;
        return true;
    }();
    (void)sReady;
    if (size > (1u << 20))
        return 0;
    {
        ObjCacheMgr cache;
        sLogic = SaveGame::GetRuntimeProperties(String("runtime_game_logic.prop"));
        if (PropertySet* logic = sLogic.GetObject()) {
            logic->SetKeyValue(Symbol("Door Locked"), false);
            logic->SetKeyValue(Symbol("Door Open"), false);
            logic->SetKeyValue(Symbol("Door Knocked"), false);
        }
        {
            MetaStream in;
            if (in.OpenRead(streamtest::MemoryFile(streamtest::Bytes(data, data + size)), String("fuzz.rules"))) {
                Rules read;
                const bool ok = Meta::PerformOperation(&read, GetMetaClassDescription<Rules>(), nullptr,
                                                       eMetaOp_Serialize, &in) != eMetaOp_Fail;
                if (!ok && !read.mRuleMap.empty())
                    __builtin_trap();
                read.ExecuteAll();
                for (auto& [name, rule] : read.mRuleMap) {
                    Rule copy(*rule);
                    (void)copy.TestConditions();
                    (void)copy.IsEmpty();
                }
            }
        }
        PropertySet::ProcessAllModified();
        sLogic = Handle<PropertySet>();
        cache.ClearNonPurgableFlags();
        cache.PurgeAll();
    }
    HandleObjectInfo::FreeUnreferencedEntries();
    return 0;
}
