// Reads a chore from arbitrary bytes through a memory stream, then edits and stores what was read:
// a chore reads whole or not at all, its counts match its arrays, its agents list only its
// resources, and whatever it reads can be stored again. Byte 0: bit 0 reads as an archive entry
// without section sizes, bit 1 without debug strings. The rest is the stream file.
#include "chore/Chore.h"
#include "chore/ChoreAgent.h"
#include "chore/ChoreResource.h"
#include "foundation/DebugOutput.h"
#include "meta/MetaOperations.h"
#include "meta/MetaStream.h"
#include "meta/MetaTypeRegistration.h"
#include "meta/FileMemory.h"
#include "resources/HandleObjectInfo.h"
#include "resources/ObjCacheMgr.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

class EntryFile : public FileMemory {
public:
    EntryFile(bool sections, bool debugStrings) : mbSections(sections), mbDebugStrings(debugStrings) {}
    bool IsFirstOptionClear() override { return mbDebugStrings; }
    bool IsSecondOptionClear() override { return mbSections; }

private:
    bool mbSections;
    bool mbDebugStrings;
};

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

void Exercise(Chore& chore)
{
    Check(chore.mNumResources == chore.GetNumResources() && chore.mNumAgents == chore.GetNumAgents());
    for (const Ptr<ChoreAgent>& agent : chore.mPtrAgents) {
        for (int32_t index : agent->mResources)
            Check(index >= 0 && index < chore.GetNumResources());
        Check(chore.FindAgent(agent->mAgentName) >= 0);
    }
    MetaStream out;
    if (out.Open(String("fuzz_out.chore"), MetaStream::eMode_Write)) {
        Meta::PerformOperation(&chore, GetMetaClassDescription<Chore>(), nullptr, eMetaOp_Serialize, &out);
        out.Discard();
    }
    chore.SetLength(0.0f);
    if (chore.GetNumResources() > 0)
        chore.RemoveResource(chore.GetNumResources() / 2);
    if (chore.GetNumAgents() > 0)
        chore.RemoveAgent(0);
    Check(chore.mNumResources == chore.GetNumResources() && chore.mNumAgents == chore.GetNumAgents());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool sPrepared = [] {
        DebugOutputSetEcho(false);
        Meta::InitializeTypes();
        return true;
    }();
    (void)sPrepared;
    if (size < 1 || size > (1u << 20))
        return 0;
    {
        ObjCacheMgr cache;
        {
            auto* file = new EntryFile((data[0] & 1) == 0, (data[0] & 2) == 0);
            file->Write(data + 1, int(size - 1));
            file->Seek(0, FileInterface::kSeekSet);
            MetaStream in;
            if (in.OpenRead(file, String("fuzz.chore"))) {
                Chore chore;
                const bool read = Meta::PerformOperation(&chore, GetMetaClassDescription<Chore>(), nullptr,
                                                         eMetaOp_Serialize, &in) != eMetaOp_Fail;
                in.Close();
                if (read)
                    Exercise(chore);
                else
                    Check(chore.GetNumResources() == 0 && chore.GetNumAgents() == 0);
            }
        }
        cache.ClearNonPurgableFlags();
        cache.PurgeAll();
    }
    HandleObjectInfo::FreeUnreferencedEntries();
    return 0;
}
