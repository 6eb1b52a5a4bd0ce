// The vertex-sample value types: their descriptions, the family instances and registration.
#include "animation/ZarnVertexSampleValues.h"

#include "animation/AnimationMixerImpl.h"
#include "animation/CompressedKeysImpl.h"
#include "animation/KeyframedValueImpl.h"
#include "animation/SingleValueImpl.h"
#include "meta/MetaStream.h"
#include "meta/MetaTypeRegistration.h"

// Instantiating the templates explicitly, with the Impl headers included above, places the code
// for both sample kinds in this translation unit.
template class AnimatedValueInterface<ZarnPositionSample>;
template class AnimatedValueInterface<ZarnNormalSample>;
template class KeyframedValue<ZarnPositionSample>;
template class KeyframedValue<ZarnNormalSample>;
template class SingleValue<ZarnPositionSample>;
template class SingleValue<ZarnNormalSample>;
template class CompressedKeys<ZarnPositionSample>;
template class CompressedKeys<ZarnNormalSample>;
template class AnimationMixer<ZarnPositionSample, 0>;
template class AnimationMixer<ZarnNormalSample, 0>;

template <class D>
int ZarnVertexBufferSample<D>::MetaOperation_Serialize(void* object, MetaClassDescription*, MetaMemberDescription*,
                                                       void* userData)
{
    // Both pointers arrive untyped, so object must really be a sample of this D and userData a
    // MetaStream; only null is detected.
    if (object == nullptr || userData == nullptr)
        return eMetaOp_Fail;
    return static_cast<ZarnVertexBufferSample*>(object)->Serialize(*static_cast<MetaStream*>(userData))
               ? eMetaOp_Succeed
               : eMetaOp_Fail;
}

template <class D>
int ZarnVertexBufferSample<D>::MetaOperation_CreateMixer(void*, MetaClassDescription*, MetaMemberDescription*,
                                                         void* userData)
{
    // userData is the address of an AnimationMixerBase pointer that receives the new mixer. No
    // other pointer to it is kept, so the caller takes it over. With a null userData nothing is
    // created, yet the operation still succeeds.
    if (userData != nullptr)
        *static_cast<AnimationMixerBase**>(userData) = new AnimationMixer<ZarnVertexBufferSample<D>, 0>();
    return eMetaOp_Succeed;
}

// These must follow the two member definitions above, since an explicit instantiation covers only
// members already defined at that point.
template class ZarnVertexBufferSample<ZarnPositionSampleData>;
template class ZarnVertexBufferSample<ZarnNormalSampleData>;

namespace {

template <class D>
void InitSampleDescription(MetaClassDescription& d)
{
    // Each D gets its own static array, so the position and normal descriptions do not share
    // operation nodes. No members are added: the block pointer is reached only through the
    // serialize operation.
    static MetaOperationDescription sNodes[] = {
        {eMetaOp_Serialize, &ZarnVertexBufferSample<D>::MetaOperation_Serialize, nullptr},
        {eMetaOp_CreateAnimMixer, &ZarnVertexBufferSample<D>::MetaOperation_CreateMixer, nullptr},
    };
    for (MetaOperationDescription& node : sNodes)
        d.InstallSpecializedMetaOperation(&node);
}

// Keeps positions and normals in step by requesting the same set of descriptions for either,
// including the nested Sample type and the array of it.
template <class T>
void DescribeVertexFamily()
{
    GetMetaClassDescription<T>();
    GetMetaClassDescription<AnimatedValueInterface<T>>();
    GetMetaClassDescription<KeyframedValue<T>>();
    GetMetaClassDescription<typename KeyframedValue<T>::Sample>();
    GetMetaClassDescription<DCArray<typename KeyframedValue<T>::Sample>>();
    GetMetaClassDescription<CompressedKeys<T>>();
    GetMetaClassDescription<SingleValue<T>>();
    GetMetaClassDescription<AnimationMixer<T, 0>>();
}

void RegisterVertexSamples()
{
    // Both sample kinds share this one block type, so it is requested once, outside the family
    // template.
    GetMetaClassDescription<ZarnVertexSampleDataBase>();
    DescribeVertexFamily<ZarnPositionSample>();
    DescribeVertexFamily<ZarnNormalSample>();
}

MetaTypeRegistration sVertexSamples(MetaTypeGroup::AnimatedValues, &RegisterVertexSamples);

} // namespace

void MetaType<ZarnPositionSample>::InitMetaDescription(MetaClassDescription& d)
{
    InitSampleDescription<ZarnPositionSampleData>(d);
}

void MetaType<ZarnNormalSample>::InitMetaDescription(MetaClassDescription& d)
{
    InitSampleDescription<ZarnNormalSampleData>(d);
}
