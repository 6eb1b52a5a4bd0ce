// Reads one member of the animated-value family from arbitrary bytes, then samples it. Byte 0
// chooses: its low two bits the form (0 a keyframed track, 1 a compressed track through a
// scratch block, 2 a constant, 3 a mixer member-wise and then, for a handle type, a handle
// through its own operation), the rest the value type, among every type the family has, handles
// and vertex samples included. The rest is the stream file.
#include "AnimatedValueTypes.h"

#include "animation/AnimOrChore.h"
#include "animation/HandleValues.h"
#include "render/RenderHandleValues.h"
#include "sound/SoundHandleValues.h"
#include "animation/KeyframedValue.h"
#include "animation/LinearAllocator.h"
#include "animation/ZarnVertexSampleValues.h"
#include "meta/MetaOperations.h"
#include "meta/MetaStream.h"
#include "render/mesh/D3DMesh.h"
#include "render/textures/ZarnTexture.h"
#include "meta/FileMemory.h"
#include "resources/HandleObjectInfo.h"
#include "resources/ObjCacheMgr.h"
#include "sound/SoundMeta.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <vector>

namespace {

constexpr float kTimes[] = {-1.0f, 0.0f, 0.25f, 0.5f, 1.0f, 2.5f, 100.0f};

template <class T>
constexpr bool kIsHandle = false;
template <class T>
constexpr bool kIsHandle<Handle<T>> = true;

template <class V>
void Sample(V& value)
{
    for (float time : kTimes)
        value.ComputeValue(time, 1.0f);
    value.ComputeValue(std::nanf(""), 1.0f);
}

template <class T>
void Read(int form, MetaStream& stream)
{
    std::vector<uint8_t> scratch(4096);
    LinearAllocator context;
    context.mpStream = &stream;
    context.mpBase = scratch.data();
    context.mCapacity = int32_t(scratch.size());
    switch (form) {
    case 0: {
        KeyframedValue<T> track;
        track.Serialize(context, 0);
        Sample(track);
        break;
    }
    case 1: {
        CompressedKeys<T> keys;
        keys.Serialize(context, 0);
        Sample(keys);
        // A second read into the same track, as a reload would.
        keys.Serialize(context, 0);
        Sample(keys);
        break;
    }
    case 2: {
        SingleValue<T> constant;
        constant.Serialize(context, 0);
        Sample(constant);
        break;
    }
    default: {
        AnimationMixer<T, 0> mixer;
        MetaClassDescription* d = mixer.GetMetaClassDescription();
        Meta::PerformOperation(&mixer, d, nullptr, eMetaOp_Serialize, &stream);
        mixer.ComputeValue(0.0f, 1.0f);
        if constexpr (kIsHandle<T>) {
            T handle;
            Meta::PerformOperation(&handle, GetMetaClassDescription<T>(), nullptr, eMetaOp_Serialize, &stream);
            String text;
            Meta::PerformOperation(&handle, GetMetaClassDescription<T>(), nullptr, eMetaOp_ToString, &text);
        }
        break;
    }
    }
}

using ReadFn = void (*)(int, MetaStream&);
constexpr ReadFn kTypes[] = {
    &Read<bool>,       &Read<int32_t>,           &Read<float>,
    &Read<Vector3>,    &Read<Quaternion>,        &Read<Color>,
    &Read<String>,     &Read<ScriptEnum>,        &Read<PhonemeKey>,
    &Read<AnimOrChore>, &Read<Handle<D3DMesh>>,  &Read<Handle<SoundData>>,
    &Read<Handle<ZarnTexture>>, &Read<ZarnPositionSample>, &Read<ZarnNormalSample>,
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    PrepareAnimatedValueFuzzing();
    static ObjCacheMgr* sCache = new ObjCacheMgr();
    if (size < 1 || size > (1u << 20))
        return 0;
    auto* file = new FileMemory();
    file->Write(data + 1, int(size - 1));
    file->Seek(0, FileInterface::kSeekSet);
    MetaStream stream;
    if (!stream.OpenRead(file, String("fuzz.anm")))
        return 0;
    kTypes[(data[0] >> 2) % (sizeof(kTypes) / sizeof(kTypes[0]))](data[0] & 3, stream);
    stream.Close();
    // The names read leave no entries behind for the next input.
    sCache->PurgeAll();
    HandleObjectInfo::FreeUnreferencedEntries();
    return 0;
}
