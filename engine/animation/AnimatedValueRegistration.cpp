// Start-up registration of the animated-value family and the value types registered with it.
#include "animation/AnimatedValueMeta.h"
#include "animation/CompressedPhonemeKeys.h"
#include "animation/CompressedQuaternionKeys2.h"
#include "animation/CompressedVector3Keys2.h"
#include "animation/PhonemeNameTable.h"
#include "meta/MetaTypeRegistration.h"

namespace {

// Builds the six descriptions that go with one value type. The results are dropped on purpose: a
// description is built on the first call of its getter, so the call itself is the registration.
template <class T>
void DescribeValueFamily()
{
    GetMetaClassDescription<AnimatedValueInterface<T>>();
    GetMetaClassDescription<KeyframedValue<T>>();
    GetMetaClassDescription<typename KeyframedValue<T>::Sample>();
    GetMetaClassDescription<DCArray<typename KeyframedValue<T>::Sample>>();
    GetMetaClassDescription<CompressedKeys<T>>();
    GetMetaClassDescription<SingleValue<T>>();
}

// The bit-packed tracks are read before any other value type; the phoneme names they index
// are made with them.
void RegisterBitPackedTracks()
{
    PhonemeNameTable::Initialize();
    GetMetaClassDescription<CompressedPhonemeKeys>();
    GetMetaClassDescription<CompressedQuaternionKeys2>();
    GetMetaClassDescription<CompressedVector3Keys2>();
}

// Types that DescribeValueFamily does not reach by itself as registrations of their own: two plain
// value types and the two single-value classes that are not templates over T.
void RegisterValueTypes()
{
    GetMetaClassDescription<PhonemeKey>();
    GetMetaClassDescription<ScriptEnum>();
    GetMetaClassDescription<SingleQuaternionValue>();
    GetMetaClassDescription<SingleVector3Value>();
}

// The two untemplated interfaces are described once here, outside the family helper. Ten value
// types with six descriptions each then make sixty; a further value type needs its own line.
void RegisterAnimatedValues()
{
    GetMetaClassDescription<AnimationValueInterfaceBase>();
    GetMetaClassDescription<KeyframedValueInterface>();
    DescribeValueFamily<AnimOrChore>();
    DescribeValueFamily<bool>();
    DescribeValueFamily<Color>();
    DescribeValueFamily<float>();
    DescribeValueFamily<int32_t>();
    DescribeValueFamily<PhonemeKey>();
    DescribeValueFamily<Quaternion>();
    DescribeValueFamily<ScriptEnum>();
    DescribeValueFamily<String>();
    DescribeValueFamily<Vector3>();
}

// One record for each group, because a record pairs a single group with a single function. Work
// that belongs to another group needs another function and record.
MetaTypeRegistration sBitPackedTracks(MetaTypeGroup::First, &RegisterBitPackedTracks);
MetaTypeRegistration sValueTypes(MetaTypeGroup::Further, &RegisterValueTypes);
MetaTypeRegistration sAnimatedValues(MetaTypeGroup::AnimatedValues, &RegisterAnimatedValues);

} // namespace
