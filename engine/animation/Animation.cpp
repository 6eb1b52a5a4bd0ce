/*
 * Holds an animation's values and decides how each one dies. A value may lie inside one shared
 * block, where it is destroyed in place and its memory goes with the block, or be an allocation of
 * its own, which is deleted. Values enter through AddAnimatedValue or are moved over whole from
 * another animation, and leave through RemoveAnimatedValue or Clear. The block pointer and its
 * size must therefore stay in step with the values for as long as these live. The second half
 * describes the type to the meta system and registers it at start-up.
 */
#include "animation/Animation.h"

#include "foundation/Heap.h"
#include "meta/MetaContainerTypes.h"
#include "meta/MetaFoundationTypes.h"
#include "meta/MetaIntrinsicTypes.h"
#include "meta/MetaMember.h"
#include "meta/MetaOperations.h"
#include "meta/MetaPointerTypes.h"
#include "meta/MetaSymbolTypes.h"
#include "meta/MetaTypeRegistration.h"
#include "resources/HandleMeta.h"
#include "resources/HandleObjectInfo.h"

// Copying is a move: the values pass to the new object and the source is left without them, which
// is why the parameter is not const.
Animation::Animation(Animation& other)
{
    TakeValuesFrom(other);
}

// Clear has to run while the members still exist, since it needs the block's bounds to choose how
// each value is released.
Animation::~Animation()
{
    Clear();
    mpObjectInfo = nullptr;
}

MetaClassDescription* Animation::GetMetaClassDescription() const
{
    return ::GetMetaClassDescription<Animation>();
}

// The range is half open: with a block at address 1000 of size 64, 1000 to 1063 are inside and
// 1064 is not. Without a block nothing is inside, so each value counts as a separate allocation.
bool Animation::InValueBlock(const void* value) const
{
    const auto* at = static_cast<const uint8_t*>(value);
    return mpValueBlock != nullptr && at >= mpValueBlock && at < mpValueBlock + mValueBlockSize;
}

void Animation::DestroyValue(AnimationValueInterfaceBase* value)
{
    if (value == nullptr)
        return;
    // A value in the block gets only its destructor call, because its memory is part of a larger
    // allocation; delete would hand the heap an address it never gave out.
    if (InValueBlock(value))
        value->~AnimationValueInterfaceBase();
    else
        delete value;
}

void Animation::Clear()
{
    // Values go before the block: their destructors run on memory inside it, and DestroyValue
    // still compares against its bounds.
    for (int i = 0; i < mValues.GetSize(); ++i) {
        AnimationValueInterfaceBase* value = mValues[i].Get();
        // The slot lets go while the value still exists, so no Ptr refers to an object already
        // destroyed.
        mValues[i] = nullptr;
        DestroyValue(value);
    }
    // Only the count is reset. The array keeps its capacity, which TakeValuesFrom can then reuse.
    mValues.mSize = 0;
    GetHeap().Free(mpValueBlock);
    GetHeap().Free(mpKeyBuffer);
    // With the pointers nulled and the count at zero, clearing again, as the destructor does,
    // finds nothing to release twice.
    mpValueBlock = nullptr;
    mpKeyBuffer = nullptr;
    mValueBlockSize = 0;
    mLength = 0.0f;
}

void Animation::TakeValuesFrom(Animation& other)
{
    // Without this test, Clear would destroy the very values that are to be taken.
    if (&other == this)
        return;
    Clear();
    mName = other.mName;
    mLength = other.mLength;
    const int count = other.mValues.GetSize();
    // Room is secured before anything moves. Clear left the count at zero, so a capacity of at
    // least count lets the appends below run without growing the array.
    if (mValues.mCapacity < count)
        mValues.SetCapacity(other.mValues.mCapacity);
    if (mValues.mCapacity >= count) {
        for (int i = 0; i < count; ++i)
            mValues.AppendElement(other.mValues[i]);
        // Block, size and key buffer change hands together with the values; otherwise this object
        // would take block values for separate allocations and delete them.
        mpValueBlock = other.mpValueBlock;
        mValueBlockSize = other.mValueBlockSize;
        mpKeyBuffer = other.mpKeyBuffer;
        // Until this loop both arrays name the same values. Emptying the source's slots and fields
        // leaves this object as the sole owner.
        for (int i = 0; i < count; ++i)
            other.mValues[i] = nullptr;
        other.mValues.mSize = 0;
        other.mpValueBlock = nullptr;
        other.mpKeyBuffer = nullptr;
        other.mValueBlockSize = 0;
    }
    // Without room for the pointers the values stay where they are: two owners would free them twice.
}

// A linear search in array order, so of several matches the earliest wins. A null valueType and a
// kind of 0 each match anything; descriptions are compared by address. The result is null when
// nothing fits.
Ptr<AnimationValueInterfaceBase> Animation::FindAnimatedValue(Symbol name, MetaClassDescription* valueType,
                                                              int32_t kind) const
{
    for (const Ptr<AnimationValueInterfaceBase>& value : mValues) {
        if (value == nullptr)
            continue;
        if (valueType != nullptr && value->GetValueClassDescription() != valueType)
            continue;
        if (kind != 0 && value->GetKind() != kind)
            continue;
        if (value->mName == name)
            return value;
    }
    return nullptr;
}

// Expects a Ptr of the caller's own, such as the one FindAnimatedValue returns, not a slot of
// mValues, because the shift rewrites the slots. If the value is not in this animation, nothing is
// destroyed and the Ptr stays set.
void Animation::RemoveAnimatedValue(Ptr<AnimationValueInterfaceBase>& value)
{
    AnimationValueInterfaceBase* target = value.Get();
    if (target == nullptr)
        return;
    const int count = mValues.GetSize();
    for (int i = 0; i < count; ++i) {
        if (mValues[i].Get() != target)
            continue;
        // Closes the gap and keeps the order, on which the search depends. With four values and i
        // = 1, slots 2 and 3 move to 1 and 2, slot 3 is emptied and the count becomes 3.
        for (int k = i; k + 1 < count; ++k)
            mValues[k] = mValues[k + 1];
        mValues[count - 1] = nullptr;
        mValues.mSize = count - 1;
        // The caller's Ptr is emptied before the value is destroyed. For a value in the block, the
        // memory itself stays taken until Clear.
        value = nullptr;
        DestroyValue(target);
        return;
    }
}

// Takes ownership; null is ignored. The value must not be in the array already, or Clear would
// destroy it twice.
void Animation::AddAnimatedValue(AnimationValueInterfaceBase* value)
{
    if (value != nullptr)
        mValues.AppendElement(value);
}

// ---- Type description ----

int Animation::MetaOperation_SetObjectInfo(void* object, MetaClassDescription*, MetaMemberDescription*, void* userData)
{
    if (object == nullptr)
        return eMetaOp_Fail;
    // A null userData is accepted here, unlike in the operations below, and leaves the animation
    // with no entry.
    static_cast<Animation*>(object)->mpObjectInfo = static_cast<HandleObjectInfo*>(userData);
    return eMetaOp_Succeed;
}

int Animation::MetaOperation_GetLength(void* object, MetaClassDescription*, MetaMemberDescription*, void* userData)
{
    if (object == nullptr || userData == nullptr)
        return eMetaOp_Fail;
    *static_cast<float*>(userData) = static_cast<Animation*>(object)->mLength;
    return eMetaOp_Succeed;
}

int Animation::MetaOperation_ObjectState(void* object, MetaClassDescription* description, MetaMemberDescription* member,
                                         void* userData)
{
    if (object == nullptr)
        return eMetaOp_Fail;
    int result = Meta::MetaOperation_ObjectStateDefault(object, description, member, userData);
    // A failing value does not stop the loop: if the second of three fails, the third is still
    // visited and the whole reports failure.
    for (const Ptr<AnimationValueInterfaceBase>& value : static_cast<Animation*>(object)->mValues) {
        if (value == nullptr)
            continue;
        // Object and description both come from the value's own virtuals, so they match even where
        // the base pointer is not the start of the concrete object.
        if (Meta::MetaOperation_ObjectStateDefault(value->GetConcreteObject(), value->GetMetaClassDescription(), nullptr,
                                                   userData) == eMetaOp_Fail)
            result = eMetaOp_Fail;
    }
    return result;
}

int Animation::MetaOperation_Serialize(void* object, MetaClassDescription*, MetaMemberDescription*, void* userData)
{
    if (object == nullptr || userData == nullptr)
        return eMetaOp_Fail;
    return static_cast<Animation*>(object)->Serialize(*static_cast<MetaStream*>(userData)) ? eMetaOp_Succeed
                                                                                            : eMetaOp_Fail;
}

int Animation::MetaOperation_SetObjectName(void* object, MetaClassDescription*, MetaMemberDescription*, void* userData)
{
    if (object == nullptr || userData == nullptr)
        return eMetaOp_Fail;
    static_cast<Animation*>(object)->mName = Symbol(*static_cast<const String*>(userData));
    return eMetaOp_Succeed;
}

// Pointers to values share the description of the generic Ptr<PtrBase>. The specialisation must be
// declared before code that would instantiate the general template for this type.
template <>
MetaClassDescription* GetMetaClassDescription<Ptr<AnimationValueInterfaceBase>>()
{
    return GetMetaClassDescription<Ptr<PtrBase>>();
}

const MetaClassOperations* MetaType<Animation>::GetObjectOperations()
{
    // Copying moves the values, so the source of a copy is not const.
    static constexpr MetaClassOperations sOperations{
        &MetaDetail::NewObject<Animation>, &MetaDetail::DeleteObject<Animation>, &MetaDetail::ConstructObject<Animation>,
        [](void* memory, const void* source) { new (memory) Animation(*static_cast<Animation*>(const_cast<void*>(source))); },
        &MetaDetail::DestroyObject<Animation>,
        [](void** object, MetaClassDescription** description) {
            auto* animation = static_cast<Animation*>(*object);
            *description = animation->GetMetaClassDescription();
            *object = animation->GetConcreteObject();
        }};
    return &sOperations;
}

void MetaType<Animation>::InitMetaDescription(MetaClassDescription& d)
{
    d.mpExt = "anm";
    using Meta::OffsetIn;
    // Static because the description links to these records themselves, not to copies made here.
    static MetaMemberDescription sMembers[5];
    Meta::InitMember(sMembers[0], "mVersion", OffsetIn(&Animation::mVersion), 0, &GetMetaClassDescription<int>);
    Meta::InitMember(sMembers[1], "mFlags", OffsetIn(&Animation::mFlags), 0, &GetMetaClassDescription<Flags>);
    Meta::InitMember(sMembers[2], "mName", OffsetIn(&Animation::mName), 0, &GetMetaClassDescription<Symbol>);
    Meta::InitMember(sMembers[3], "mLength", OffsetIn(&Animation::mLength), 0, &GetMetaClassDescription<float>);
    // The flag keeps the pointer array out of member-wise serialization; the type's own Serialize
    // operation is installed below.
    Meta::InitMember(sMembers[4], "mValues", OffsetIn(&Animation::mValues), MemberFlag_NotSerialized,
                     &GetMetaClassDescription<DCArray<Ptr<AnimationValueInterfaceBase>>>);
    for (MetaMemberDescription& member : sMembers)
        d.AddMember(&member);
    static MetaOperationDescription sOperations[] = {
        {eMetaOp_SetHandleObjectInfo, &Animation::MetaOperation_SetObjectInfo, nullptr},
        {eMetaOp_AddToChoreInst, &Animation::MetaOperation_AddToChoreInst, nullptr},
        {eMetaOp_GetLength, &Animation::MetaOperation_GetLength, nullptr},
        {eMetaOp_ObjectState, &Animation::MetaOperation_ObjectState, nullptr},
        {eMetaOp_Serialize, &Animation::MetaOperation_Serialize, nullptr},
        {eMetaOp_SetObjectName, &Animation::MetaOperation_SetObjectName, nullptr},
    };
    for (MetaOperationDescription& operation : sOperations)
        d.InstallSpecializedMetaOperation(&operation);
}

namespace {

void RegisterAnimationArrays()
{
    GetMetaClassDescription<DCArray<Ptr<AnimationValueInterfaceBase>>>();
}

// "anm" names are found by their extension once the start-up pass has run.
void RegisterAnimationTypes()
{
    GetMetaClassDescription<Animation>();
    GetMetaClassDescription<Handle<Animation>>();
}

// The array and the animation types belong to different groups, hence two functions and two
// records.
MetaTypeRegistration sAnimationArrays(MetaTypeGroup::Arrays, &RegisterAnimationArrays);
MetaTypeRegistration sAnimationTypes(MetaTypeGroup::Resources, &RegisterAnimationTypes);

} // namespace
