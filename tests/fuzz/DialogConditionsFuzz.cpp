// Reads, from one stream of arbitrary bytes, a condition set and then node criteria. What was
// read is copied, tested, renewed and stored again: a set reads whole or not at all, and nothing
// read may leave a null or foreign condition behind.
#include "DialogFuzz.h"
#include "../meta/MetaStreamTestUtil.h"

#include "dialog/graph/DlgCondition.h"
#include "dialog/graph/DlgNodeCriteria.h"
#include "meta/FileMemory.h"
#include "resources/HandleObjectInfo.h"
#include "resources/ObjCacheMgr.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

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
                DlgConditionSet set;
                DlgNodeCriteria criteria;
                const bool setRead = ReadPart(in, &set, GetMetaClassDescription<DlgConditionSet>());
                if (!setRead && set.GetNumConditions() != 0)
                    std::abort();  // a failed read leaves nothing behind
                if (setRead)
                    ReadPart(in, &criteria, GetMetaClassDescription<DlgNodeCriteria>());
                for (int i = 0; i < set.GetNumConditions(); ++i) {
                    if (set.GetCondition(i) == nullptr)
                        std::abort();
                }
                for (int id = 0; id <= 15; ++id)
                    criteria.Test(id, id * 0x11);
                DlgConditionSet copy(set);
                Meta::PerformOperation(&copy, GetMetaClassDescription<DlgConditionSet>(), nullptr, eMetaOp_Op31,
                                       nullptr);
                dialogfuzz::StoreAgain(&copy, GetMetaClassDescription<DlgConditionSet>());
                dialogfuzz::StoreAgain(&criteria, GetMetaClassDescription<DlgNodeCriteria>());
            }
        }
        cache.PurgeAll();
    }
    HandleObjectInfo::FreeUnreferencedEntries();
    return 0;
}
