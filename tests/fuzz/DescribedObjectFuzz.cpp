// Reads a described object (a base class, bool, float, String, Symbol, unsigned long and double
// members), an array of plain vectors, and the two packed animation constants (a vector code and a
// rotation code) from arbitrary bytes. The first two bytes give the
// length n of a version record that follows; every version record the reader asks for is those n
// bytes, so older-layout remapping is reached. The rest is the stream file.
#include "FuzzBytesDirectory.h"
#include "animation/LinearAllocator.h"
#include "animation/SingleValue.h"
#include "foundation/DebugOutput.h"
#include "meta/MetaIntrinsicTypes.h"
#include "meta/MetaMember.h"
#include "meta/MetaOperations.h"
#include "meta/MetaStream.h"
#include "meta/MetaSymbolTypes.h"
#include "meta/SerializedVersionInfo.h"
#include "resources/FileMemory.h"
#include "resources/FileSysBase.h"
#include "resources/FileSys_Directory.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

struct FuzzBase {
    int mId = 0;
};
struct FuzzItem : FuzzBase {
    bool mFlag = false;
    float mWeight = 0;
    String mLabel;
    Symbol mKey;
    ULong32 mCount;
    double mRatio = 0;
};
struct FuzzVec {
    float x = 0, y = 0, z = 0;
};


} // namespace

template <>
struct MetaType<FuzzBase> {
    static const char* TypeInfoName() { return "class FuzzBase"; }
    static void InitMetaDescription(MetaClassDescription& d)
    {
        static MetaMemberDescription id;
        Meta::InitMember(id, "mId", 0, 0, &GetMetaClassDescription<int>);
        d.AddMember(&id);
    }
};

template <>
struct MetaType<FuzzItem> {
    static const char* TypeInfoName() { return "class FuzzItem"; }
    static void InitMetaDescription(MetaClassDescription& d)
    {
        static MetaMemberDescription m[7];
        Meta::InitMember(m[0], "Baseclass_FuzzBase", 0, MemberFlag_BaseClass, &GetMetaClassDescription<FuzzBase>);
        Meta::InitMember(m[1], "mFlag", Meta::OffsetIn(&FuzzItem::mFlag), 0, &GetMetaClassDescription<bool>);
        Meta::InitMember(m[2], "mWeight", Meta::OffsetIn(&FuzzItem::mWeight), 0, &GetMetaClassDescription<float>);
        Meta::InitMember(m[3], "mLabel", Meta::OffsetIn(&FuzzItem::mLabel), 0, &GetMetaClassDescription<String>);
        Meta::InitMember(m[4], "mKey", Meta::OffsetIn(&FuzzItem::mKey), 0, &GetMetaClassDescription<Symbol>);
        Meta::InitMember(m[5], "mCount", Meta::OffsetIn(&FuzzItem::mCount), 0, &GetMetaClassDescription<ULong32>);
        Meta::InitMember(m[6], "mRatio", Meta::OffsetIn(&FuzzItem::mRatio), 0, &GetMetaClassDescription<double>);
        for (auto& member : m)
            d.AddMember(&member);
    }
};

template <>
struct MetaType<FuzzVec> {
    static const char* TypeInfoName() { return "struct FuzzVec"; }
    static void InitMetaDescription(MetaClassDescription& d)
    {
        d.mFlags |= MetaFlag_NoBlock;
        static MetaMemberDescription x, y, z;
        Meta::InitMember(x, "x", 0, 0, &GetMetaClassDescription<float>);
        Meta::InitMember(y, "y", 4, 0, &GetMetaClassDescription<float>);
        Meta::InitMember(z, "z", 8, 0, &GetMetaClassDescription<float>);
        d.AddMember(&x);
        d.AddMember(&y);
        d.AddMember(&z);
    }
};

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static FuzzBytesDirectory* sDirectory = [] {
        DebugOutputSetEcho(false);
        Meta::InitializeIntrinsicTypes();
        GetMetaClassDescription<Symbol>();
        GetMetaClassDescription<FuzzItem>();
        GetMetaClassDescription<FuzzVec>();
        static FileSysBase fs;
        static FuzzBytesDirectory directory(".vers");
        fs.AddDirectory(&directory, false);
        return &directory;
    }();
    if (size < 2 || size > (1u << 20))
        return 0;
    const size_t recordLength = size_t(data[0]) | size_t(data[1]) << 8;
    if (recordLength > size - 2)
        return 0;
    sDirectory->mBytes.assign(data + 2, data + 2 + recordLength);
    SerializedVersionInfo::ClearCache();

    auto* file = new FileMemory();
    file->Write(data + 2 + recordLength, int(size - 2 - recordLength));
    file->Seek(0, FileInterface::kSeekSet);
    MetaStream stream;
    if (!stream.OpenRead(file, String("fuzz.bin")))
        return 0;
    FuzzItem item;
    Meta::PerformOperation(&item, GetMetaClassDescription<FuzzItem>(), nullptr, eMetaOp_Serialize, &stream);
    FuzzVec vectors[4];
    Meta::SerializeElements(vectors, 4, GetMetaClassDescription<FuzzVec>(), stream);
    LinearAllocator context;
    context.mpStream = &stream;
    SingleVector3Value position;
    position.Serialize(context, 0);
    SingleQuaternionValue rotation;
    rotation.Serialize(context, 0);
    stream.Close();
    return 0;
}
