// Loads one resource of a type chosen by the first input byte from the rest of the bytes, through
// the object cache and so through the type description's load operation (or the default load and
// its serializer), on a recording device; then drops it. Every input loads or fails whole.
#include "FuzzBytesDirectory.h"
#include "RecordingDeviceFuzz.h"

#include "animation/AnimOrChore.h"
#include "animation/Animation.h"
#include "chore/Chore.h"
#include "chore/PhonemeTable.h"
#include "chore/Rules.h"
#include "language/scripted/LanguageDatabase.h"
#include "language/LanguageMeta.h"
#include "language/scripted/LanguageResource.h"
#include "language/scripted/LegacyLanguageMeta.h"
#include "meta/MetaTypeRegistration.h"
#include "render/textures/ZarnTexture.h"
#include "resources/HandleObjectInfo.h"
#include "resources/ObjCacheMgr.h"
#include "resources/PropertySet.h"
#include "sound/SoundMeta.h"
#include "../joints/ScopedJoints.h"
#include "chore/ChoreJoints.h"

#include <cstddef>
#include <cstdint>
#include <iterator>

namespace {

struct FuzzedType {
    const char* mpName;
    MetaClassDescriptionGetter mpGetter;
};

// The first byte picks one, modulo the count; the seeds are written in this order.
const FuzzedType kTypes[] = {
    {"fuzz.anm", &GetMetaClassDescription<Animation>},
    {"fuzz.prop", &GetMetaClassDescription<PropertySet>},
    {"fuzz.snd", &GetMetaClassDescription<SoundData>},
    {"fuzz.langres", &GetMetaClassDescription<LanguageResource>},
    {"fuzz.langdb", &GetMetaClassDescription<LanguageDatabase>},
    {"fuzz.d3dtx", &GetMetaClassDescription<ZarnTexture>},
    {"fuzz.chore", &GetMetaClassDescription<Chore>},
    {"fuzz.rules", &GetMetaClassDescription<Rules>},
    {"fuzz.aam", &GetMetaClassDescription<ActorAgentMapper>},
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static FuzzBytesDirectory* sDirectory = [] {
        StartFuzzRecordingDevice([] { Meta::InitializeTypes(); });
        // A rule set read here finds no game logic: the dialogs that keep it are not linked.
        static ScopedJoints<ChoreJoints> sJoints;
        sJoints->GetGameLogic = [] { return Handle<PropertySet>(); };
        return &FuzzBytesDirectory::Mount("");
    }();
    if (size < 1 || size > (1u << 20))
        return 0;
    const FuzzedType& type = kTypes[data[0] % std::size(kTypes)];
    sDirectory->mBytes.assign(data + 1, data + size);
    {
        ObjCacheMgr cache;
        {
            HandleBase handle;
            handle.SetObjectByName(String(type.mpName), type.mpGetter());
            HandleObjectInfo* entry = handle.GetHandleObjectInfo();
            const bool loaded = entry != nullptr && entry->Load();
            // A failed load keeps nothing half-read.
            if (entry != nullptr && !loaded && entry->GetObject() != nullptr)
                __builtin_trap();
        }
        PropertySet::ProcessAllModified();
        cache.ClearNonPurgableFlags();
        cache.PurgeAll();
    }
    HandleObjectInfo::FreeUnreferencedEntries();
    return 0;
}
