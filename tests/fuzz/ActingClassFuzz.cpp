// Reads an acting palette class from arbitrary bytes through a memory stream, then copies it
// (by value and into another class), edits and walks the copies: a class reads whole or not at
// all, always keeps a default group, and a read class has no palette outside its groups.
#include "../meta/MetaStreamTestUtil.h"

#include "chore/ActingPaletteClass.h"
#include "foundation/DebugOutput.h"
#include "meta/MetaOperations.h"
#include "meta/MetaTypeRegistration.h"
#include "resources/HandleObjectInfo.h"
#include "resources/ObjCacheMgr.h"
#include "resources/PropertySet.h"

#include <cstddef>
#include <cstdint>

namespace {

void CheckSound(const ActingPaletteClass& c, bool wholeRead)
{
    if (c.GetGroupCount() < 1 || c.GetDefaultGroup() == nullptr)
        __builtin_trap();
    if (!wholeRead && c.GetPaletteCount() != 0)
        __builtin_trap();
    for (int i = 0; wholeRead && i < c.GetPaletteCount(); ++i) {
        if (c.FindGroupByUID(c.GetPalette(i)->mGroupMembershipUID) == nullptr)
            __builtin_trap();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool sReady = [] {
        DebugOutputSetEcho(false);
        Meta::InitializeTypes();
        return true;
    }();
    (void)sReady;
    if (size > (1u << 20))
        return 0;
    {
        ObjCacheMgr cache;
        {
            MetaStream in;
            if (in.OpenRead(streamtest::MemoryFile(streamtest::Bytes(data, data + size)), String("fuzz.style"))) {
                ActingPaletteClass read;
                const bool whole = Meta::PerformOperation(&read, GetMetaClassDescription<ActingPaletteClass>(),
                                                          nullptr, eMetaOp_Serialize, &in) == eMetaOp_Succeed;
                CheckSound(read, whole);
                ActingPaletteClass copy(read);
                CheckSound(copy, whole);
                UID::Generator ids;
                ActingPaletteClass target;
                read.CopyTo(target, ids, copy.GetOverridablePropsHandle());
                target.NewGroup(String());
                for (int i = 0; i < target.GetPaletteCount(); ++i) {
                    ActingPalette* palette = target.GetPalette(i);
                    palette->GetScaleRange();
                    if (palette->GetResourceCount() > 0)
                        palette->RemoveResource(palette->GetResource(0)->GetName());
                }
                if (target.GetPaletteCount() > 0)
                    target.RemoveGroup(target.GetPalette(0)->mGroupMembershipUID, false);
                if (target.GetGroupCount() < 1)
                    __builtin_trap();
            }
        }
        cache.PurgeAll();
    }
    HandleObjectInfo::FreeUnreferencedEntries();
    return 0;
}
