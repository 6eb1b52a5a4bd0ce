// Reads one scripted-dialog element from arbitrary bytes: the first byte picks a line, a text,
// an exchange, a note collection, an item, a branch or a dialog, read through a MetaStream from
// the rest. What was read is walked, copied into a resource and stored again; a failed read must
// leave the object whole enough to destroy.
#include "DialogFuzz.h"
#include "../meta/MetaStreamTestUtil.h"

#include "dialog/NoteCollectionMeta.h"
#include "dialog/scripted/DialogBranch.h"
#include "dialog/scripted/DialogElementsMeta.h"
#include "dialog/scripted/DialogExchange.h"
#include "dialog/scripted/DialogItem.h"
#include "dialog/scripted/DialogLine.h"
#include "dialog/scripted/DialogResource.h"
#include "meta/FileMemory.h"
#include "resources/HandleObjectInfo.h"
#include "resources/ObjCacheMgr.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace {

template <class T>
void ReadElement(MetaStream& in, DialogResource& resource)
{
    auto element = std::make_unique<T>();
    MetaClassDescription* type = GetMetaClassDescription<T>();
    const bool read = Meta::PerformOperation(element.get(), type, nullptr, eMetaOp_Serialize, &in) == eMetaOp_Succeed;
    element->mpResource = &resource;
    // Child keys name nothing in this resource: every walk must skip them.
    element->PropagateParentUIDs();
    element->HasValidUIDs();
    DArray<int32_t> ids;
    element->CollectLangResIDs(ids, false, true);
    element->GetDisplayName(false);
    if (read) {
        dialogfuzz::StoreAgain(element.get(), type);
        element->mpResource = nullptr;
        if constexpr (std::is_same_v<T, DialogLine>)
            resource.AddResLineCopy(element.get());
        if constexpr (std::is_same_v<T, DialogText>)
            resource.AddResTextCopy(element.get());
        if constexpr (std::is_same_v<T, DialogExchange>)
            resource.AddResExchangeCopy(element.get());
    }
    element->mpResource = nullptr;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    dialogfuzz::PrepareOnce();
    if (size < 1 || size > (1u << 20))
        return 0;
    {
        ObjCacheMgr cache;
        {
            DialogResource resource;
            MetaStream in;
            if (in.OpenRead(streamtest::MemoryFile(streamtest::Bytes(data + 1, data + size)), String("fuzz.bin"))) {
                switch (data[0] % 7) {
                case 0: ReadElement<DialogLine>(in, resource); break;
                case 1: ReadElement<DialogText>(in, resource); break;
                case 2: ReadElement<DialogExchange>(in, resource); break;
                case 3: {
                    NoteCollection notes;
                    if (Meta::PerformOperation(&notes, GetMetaClassDescription<NoteCollection>(), nullptr,
                                               eMetaOp_Serialize, &in) == eMetaOp_Succeed) {
                        NoteCollection copy(notes);
                        copy.AddNote(nullptr);
                        dialogfuzz::StoreAgain(&copy, GetMetaClassDescription<NoteCollection>());
                    }
                    break;
                }
                case 4: ReadElement<DialogItem>(in, resource); break;
                case 5: ReadElement<DialogBranch>(in, resource); break;
                default: ReadElement<DialogDialog>(in, resource); break;
                }
            }
        }
        cache.PurgeAll();
    }
    HandleObjectInfo::FreeUnreferencedEntries();
    return 0;
}
