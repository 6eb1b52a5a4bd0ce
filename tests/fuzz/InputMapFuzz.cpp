// Loads an "imap" from arbitrary bytes through the object cache and dispatches one event through
// it: the first mapping's code and type, from a named agent, to script functions looked up by the
// mapping's names in a live script state.
#include "../joints/ScriptJointsAlone.h"
#include "FuzzBytesDirectory.h"
#include "app/input/InputMapper.h"
#include "app/input/InputMapperMeta.h"
#include "foundation/DebugOutput.h"
#include "meta/MetaIntrinsicTypes.h"
#include "meta/FileSysBase.h"
#include "resources/HandleBase.h"
#include "resources/ObjCacheMgr.h"
#include "scene/Agent.h"
#include "script/ScriptManager.h"

#include <cstddef>
#include <cstdint>

namespace {

// Held for the whole run: an agent never goes while events may name it.
Agent* TheAgent()
{
    static Ptr<Agent>* sAgent = new Ptr<Agent>(Agent::Create(String("Fuzz Agent"), nullptr));
    return sAgent->Get();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The scripts run here without the rooms above them.
    static ScriptJointsAlone sScriptJoints;
    static FuzzBytesDirectory* sDirectory = [] {
        DebugOutputSetEcho(false);
        Meta::InitializeIntrinsicTypes();
        InputMapperMeta::RegisterTypes();
        static FileSysBase fs;
        static FuzzBytesDirectory directory(".imap");
        fs.AddDirectory(&directory, false);
        sScriptJoints->GetAgentName = &Agent::GetScriptName;
        return &directory;
    }();
    if (size > (1u << 20))
        return 0;
    sDirectory->mBytes.assign(data, data + size);
    ScriptManager::CreateState();
    {
        ObjCacheMgr cache;
        {
            Handle<InputMapper> handle(String("fuzz.imap"));
            if (InputMapper* mapper = handle.GetObject()) {
                InputMapper::SetInputEnabled(true);
                mapper->Activate(true);
                InputMapper::ProcessFrame();
                const bool any = mapper->GetEventCount() > 0;
                InputMapper::QueueEvent(any ? mapper->GetMappedEvents()[0].mInputCode : 0,
                                        any ? mapper->GetMappedEvents()[0].mEvent : 0, 0.5f, 0.5f,
                                        TheAgent(), -1, nullptr);
                InputMapper::ProcessFrame();
                InputMapper::DeactivateAll();
            }
        }
        cache.PurgeAll();
    }
    ScriptManager::Shutdown();
    HandleObjectInfo::FreeUnreferencedEntries();
    return 0;
}
