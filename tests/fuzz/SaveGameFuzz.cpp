// Reads a save game from arbitrary bytes and puts it in place in a fresh cache (the object, the
// run-time and additional sets, the agent records handed to a set-up pass) and reads its picture
// through the trailer. The picture is a stand-in texture: a count and that many bytes.
#include "FuzzBytesDirectory.h"
#include "foundation/ByteOrder.h"
#include "foundation/DebugOutput.h"
#include "meta/MetaFoundationTypes.h"
#include "meta/MetaIntrinsicTypes.h"
#include "meta/MetaOperations.h"
#include "meta/MetaStream.h"
#include "meta/FileSysBase.h"
#include "resources/ObjCacheMgr.h"
#include "resources/PropertySet.h"
#include "resources/SaveGame.h"
#include "resources/SaveGameFile.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace {

struct FuzzImage {
    std::vector<uint8_t> mPixels;
};

// Checks each step before going on, so bad input ends in eMetaOp_Fail: the stream must be in read
// mode and give four count bytes, then the pixels. A count of 3 with two bytes left fails before
// anything is resized.
int SerializeImage(void* object, MetaClassDescription*, MetaMemberDescription*, void* userData)
{
    auto& image = *static_cast<FuzzImage*>(object);
    auto& stream = *static_cast<MetaStream*>(userData);
    uint8_t count[4];
    if (stream.GetMode() != MetaStream::eMode_Read || stream.ReadData(count, 4) != 4)
        return eMetaOp_Fail;
    const uint32_t n = LoadU32LE(count);
    // The count comes straight from the input, so it is held to the bytes left before resize;
    // otherwise four bytes could ask for an allocation of almost 4 GiB.
    if (n > uint32_t(stream.GetRemainingBytes()))
        return eMetaOp_Fail;
    image.mPixels.resize(n);
    // An empty picture succeeds without a read, since data() of an empty vector may be null.
    return n == 0 || stream.ReadData(image.mPixels.data(), int(n)) == int(n) ? eMetaOp_Succeed : eMetaOp_Fail;
}

} // namespace

template <>
struct MetaType<FuzzImage> {
    static const char* TypeInfoName() { return "class FuzzImage"; }
    static void InitMetaDescription(MetaClassDescription& d)
    {
        d.mpExt = "d3dtx";
        // Static, because its address is handed to the description and must stay valid after this
        // function returns.
        static MetaOperationDescription sSerialize{eMetaOp_Serialize, &SerializeImage, nullptr};
        d.InstallSpecializedMetaOperation(&sSerialize);
    }
};

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Runs on the first input only; later inputs reuse the mounted directory and replace just its
    // mBytes.
    static FuzzBytesDirectory* sDirectory = [] {
        DebugOutputSetEcho(false);
        Meta::InitializeIntrinsicTypes();
        GetMetaClassDescription<Flags>();
        GetMetaClassDescription<PropertySet>();
        GetMetaClassDescription<Handle<PropertySet>>();
        SaveGame::RegisterType();
        GetMetaClassDescription<FuzzImage>();
        static FileSysBase fs;
        static FuzzBytesDirectory directory(".save");
        fs.AddDirectory(&directory, false);
        return &directory;
    }();
    if (size > (1u << 20))
        return 0;
    sDirectory->mBytes.assign(data, data + size);
    {
        // Declared before save and picture, so it is destroyed after both of them.
        ObjCacheMgr cache;
        SaveGameFile::StoredSave save;
        std::string hostPath;
        if (SaveGameFile::ReadSave(String("fuzz.save"), save, hostPath) == SaveGameFile::Fault::None) {
            SaveGame::GetRestoredGame() = save.mGame;
            SaveGameFile::PutInPlace(save);
            Set<String> names;
            SaveGame::CollectRuntimePropNames(names);
            for (SaveGame::AgentInfo* record : SaveGame::BeginAgentPass())
                record->mApplied = 1;
            SaveGame::EndAgentPass();
        }
        // Stands outside the branch above, so the picture is tried even when ReadSave reports a
        // fault.
        MetaStream picture;
        bool carriesPicture = false;
        if (SaveGameFile::OpenPicture(String("fuzz.save"), picture, carriesPicture)) {
            FuzzImage image;
            Meta::PerformOperation(&image, GetMetaClassDescription<FuzzImage>(), nullptr, eMetaOp_Serialize, &picture);
            picture.Close();
        }
        SaveGame::Shutdown();
        // The restored game outlives this call, so a default one replaces it and the next input
        // does not start from this one's state.
        SaveGame::GetRestoredGame() = SaveGame();
        PropertySet::ProcessAllModified();
        cache.ClearNonPurgableFlags();
        cache.PurgeAll();
    }
    // Waits until the block has closed, when the handles held by its locals are gone.
    HandleObjectInfo::FreeUnreferencedEntries();
    return 0;
}
