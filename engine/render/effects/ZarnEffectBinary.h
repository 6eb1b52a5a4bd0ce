#pragma once
// The compiled effect resource (".zarnfxb"): the source file and macros an effect was compiled
// from, its name, and blocks of compiled data tagged with the platform each is for. Loaded through
// the object cache; CreateEffect makes the effect from the first block of this platform (id 0).
// The effect made does not refer back to the binary. Main thread only.

#include "foundation/DCArray.h"
#include "foundation/Ptr.h"
#include "foundation/String.h"
#include "meta/MetaType.h"
#include "resources/HandleBase.h"

#include <cstdint>
#include <vector>

class HandleObjectInfo;
class ZarnEffect;

class ZarnEffectBinary {
public:
    static constexpr int32_t kPlatformThis = 0;
    static constexpr int32_t kPlatformOther = 1;

    struct PlatformBlock {
        int32_t mPlatform = kPlatformThis;
        std::vector<uint8_t> mData;
    };

    ZarnEffectBinary() = default;
    // Copies the members and makes a copy of every block, so no block has two owners.
    ZarnEffectBinary(const ZarnEffectBinary& other);
    ZarnEffectBinary& operator=(const ZarnEffectBinary&) = delete;

    // The loaded effect of this name, else one made from the first block of this platform; null
    // with a console line when there is no such block, it is empty, or the device refuses it.
    ZarnEffect* CreateEffect();
    // The resource named after the effect: the name, a dot and the extension.
    static String GetFileName(const String& effectName);
    static Handle<ZarnEffectBinary> GetHandle(const String& effectName);

    String mFxFileName;
    uint64_t mFxFileTimestamp = 0;
    DCArray<String> mFlags;
    String mEffectName;
    std::vector<PlatformBlock> mPlatformData;
    Ptr<HandleObjectInfo> mpCacheEntry;

    // Members through the generic serializer, then the blocks. A block whose size is negative or
    // runs past the data fails the load with a line on "Render".
    static int MetaOperation_Serialize(void* object, MetaClassDescription* description, MetaMemberDescription* member,
                                       void* userData);
    static int MetaOperation_SetHandleObjectInfo(void* object, MetaClassDescription* description,
                                                 MetaMemberDescription* member, void* userData);
};

template <>
struct MetaType<ZarnEffectBinary> {
    static const char* TypeInfoName() { return "class ZarnEffectBinary"; }
    static void InitMetaDescription(MetaClassDescription& description);
};
