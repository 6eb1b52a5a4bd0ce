// Reads, from one stream of arbitrary bytes, a child set of a test child class, then an object's
// property sets, then visibility conditions (rules read through the test rule type). What was
// read is copied, walked, dumped and stored again: a set reads whole or not at all, and nothing
// read may leave a null or foreign child behind.
#include "DialogFuzz.h"
#include "../meta/MetaStreamTestUtil.h"

#include "meta/FileMemory.h"
#include "resources/HandleObjectInfo.h"
#include "resources/ObjCacheMgr.h"
#include "resources/PropertySet.h"

#include <cstddef>
#include <cstdint>

namespace {

bool ReadPart(MetaStream& in, void* object, MetaClassDescription* type)
{
    return Meta::PerformOperation(object, type, nullptr, eMetaOp_Serialize, &in) == eMetaOp_Succeed;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    dialogfuzz::PrepareOnce();
    if (size > (1u << 20))
        return 0;
    {
        ObjCacheMgr cache;
        {
            MetaStream in;
            if (in.OpenRead(streamtest::MemoryFile(streamtest::Bytes(data, data + size)), String("fuzz.bin"))) {
                dlgtest::TestChildSet set;
                DlgObjectProps props;
                DlgVisibilityConditions vis;
                if (ReadPart(in, &set, GetMetaClassDescription<dlgtest::TestChildSet>()) &&
                    ReadPart(in, &props, GetMetaClassDescription<DlgObjectProps>()))
                    ReadPart(in, &vis, GetMetaClassDescription<DlgVisibilityConditions>());
                dialogfuzz::NullWriter writer;
                for (int i = 0; i < set.GetNumChildren(); ++i) {
                    DlgChild* child = set.GetChild(i);
                    DlgChild::MetaOperation_Dump(child, nullptr, nullptr, &writer);
                    child->mVisCond.HasRule(true);
                }
                dlgtest::TestChildSet copy(set);
                copy.CopyFrom(set);
                DlgObjectProps propsCopy(props);
                DlgVisibilityConditions visCopy(vis);
                visCopy.InheritFrom(vis);
                dialogfuzz::StoreAgain(&copy, GetMetaClassDescription<dlgtest::TestChildSet>());
                dialogfuzz::StoreAgain(&propsCopy, GetMetaClassDescription<DlgObjectProps>());
                dialogfuzz::StoreAgain(&visCopy, GetMetaClassDescription<DlgVisibilityConditions>());
            }
        }
        cache.PurgeAll();
    }
    HandleObjectInfo::FreeUnreferencedEntries();
    return 0;
}
