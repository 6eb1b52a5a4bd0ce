// The first byte picks one described dialog-graph class (every node class, the case, the element,
// the folder's child, the three conditions and the node criteria); the rest is a stream read into
// a new object of that class member by member through its description, which is then cast to
// its complete object, stored again and freed through the description.
#include "DialogFuzz.h"
#include "../meta/MetaStreamTestUtil.h"

#include "dialog/graph/DlgBranchNodes.h"
#include "dialog/graph/DlgCondition.h"
#include "dialog/graph/DlgFolder.h"
#include "dialog/graph/DlgNodeExchange.h"
#include "dialog/graph/DlgNodeWait.h"
#include "dialog/graph/DlgSimpleNodes.h"
#include "meta/FileMemory.h"
#include "resources/HandleObjectInfo.h"
#include "resources/ObjCacheMgr.h"

#include <cstddef>
#include <cstdint>
#include <iterator>

namespace {

using Getter = MetaClassDescription* (*)();

const Getter kTypes[] = {
    &GetMetaClassDescription<DlgNodeChore>,       &GetMetaClassDescription<DlgNodeConditional>,
    &GetMetaClassDescription<DlgNodeExchange>,    &GetMetaClassDescription<DlgNodeExit>,
    &GetMetaClassDescription<DlgNodeIdle>,        &GetMetaClassDescription<DlgNodeJump>,
    &GetMetaClassDescription<DlgNodeLogic>,       &GetMetaClassDescription<DlgNodeNotes>,
    &GetMetaClassDescription<DlgNodeScript>,      &GetMetaClassDescription<DlgNodeSequence>,
    &GetMetaClassDescription<DlgNodeStart>,       &GetMetaClassDescription<DlgNodeText>,
    &GetMetaClassDescription<DlgNodeWait>,        &GetMetaClassDescription<DlgConditionalCase>,
    &GetMetaClassDescription<DlgNodeSequence::Element>, &GetMetaClassDescription<DlgFolderChild>,
    &GetMetaClassDescription<DlgConditionInput>,  &GetMetaClassDescription<DlgConditionRule>,
    &GetMetaClassDescription<DlgConditionTime>,   &GetMetaClassDescription<DlgNodeCriteria>,
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    dialogfuzz::PrepareOnce();
    if (size < 1 || size > (1u << 20))
        return 0;
    {
        ObjCacheMgr cache;
        MetaClassDescription* type = kTypes[data[0] % std::size(kTypes)]();
        void* object = type->New();
        MetaStream in;
        if (object != nullptr &&
            in.OpenRead(streamtest::MemoryFile(streamtest::Bytes(data + 1, data + size)), String("fuzz.bin"))) {
            Meta::PerformOperation(object, type, nullptr, eMetaOp_Serialize, &in);
            void* complete = object;
            MetaClassDescription* concrete = type;
            type->CastToConcreteObject(&complete, &concrete);
            dialogfuzz::StoreAgain(complete, concrete);
        }
        if (object != nullptr)
            type->Delete(object);
        cache.PurgeAll();
    }
    HandleObjectInfo::FreeUnreferencedEntries();
    return 0;
}
