/*
 * Builds the descriptions of the foundation's value types. Each Init function links member
 * records, made from a name, an offset and a type getter, and then, for some types, installs nodes
 * that override single operations. The operation functions share one signature: object is the
 * value worked on, and userData is a String, a MetaEquivalence, a MetaInterpolate or a
 * MetaConvertFromInfo, depending on the operation. Records and nodes are function statics whose
 * addresses go to the description, so each Init function serves one description.
 */
#include "meta/MetaFoundationTypes.h"

#include "foundation/FloatText.h"
#include "meta/MetaMember.h"
#include "meta/MetaOperations.h"

#include <cstddef>
#include <cstring>

namespace {

// Its address is what the member records take as their type getter, so a record names its type by
// a function and not by a finished description.
template <class T>
MetaClassDescription* Describe()
{
    return GetMetaClassDescription<T>();
}

// Links a list of members of one type at the given offsets.
void AddMembers(MetaClassDescription& d, MetaMemberDescription* records, const char* const* names,
                const size_t* offsets, int count, MetaClassDescriptionGetter type)
{
    // The three arrays run in parallel: entry i of each describes the same member, and count must
    // not exceed the shortest. The records must outlive the description, which is why callers pass
    // statics.
    for (int i = 0; i < count; ++i) {
        Meta::InitMember(records[i], names[i], offsets[i], 0, type);
        d.AddMember(&records[i]);
    }
}

// ---- Operations shared by the value types ----

template <class T>
int ToStringText(void* object, MetaClassDescription*, MetaMemberDescription*, void* userData)
{
    // A null userData is no error here: nothing is written and the operation still succeeds.
    // FromStringText fails in that case, as it has no text to read.
    if (userData != nullptr)
        *static_cast<String*>(userData) = static_cast<const T*>(object)->ToString();
    return eMetaOp_Succeed;
}

template <class T>
int FromStringText(void* object, MetaClassDescription*, MetaMemberDescription*, void* userData)
{
    if (userData == nullptr)
        return eMetaOp_Fail;
    static_cast<T*>(object)->FromString(static_cast<const String*>(userData)->CStr());
    return eMetaOp_Succeed;
}

template <class T>
int EquivalenceOf(void* object, MetaClassDescription*, MetaMemberDescription*, void* userData)
{
    // The answer goes into mbEqual, while the return value only says that the comparison ran.
    // userData must not be null, and mpOther must point to another T, since neither is checked.
    auto* eq = static_cast<MetaEquivalence*>(userData);
    eq->mbEqual = static_cast<const T*>(object)->IsEquivalent(*static_cast<const T*>(eq->mpOther));
    return eMetaOp_Succeed;
}

int InterpolateVector3(void* object, MetaClassDescription*, MetaMemberDescription*, void* userData)
{
    auto* in = static_cast<MetaInterpolate*>(userData);
    Vector3& value = *static_cast<Vector3*>(object);
    const Vector3& target = *static_cast<const Vector3*>(in->mpTarget);
    // The object is both the start value and the result, so a second call goes on from the blended
    // value. From (0,0,0) to (10,20,30) with mT 0.25 the result is (2.5,5,7.5). mT is not clamped
    // here.
    value = value + (target - value) * in->mT;
    return eMetaOp_Succeed;
}

int ColorToString(void* object, MetaClassDescription*, MetaMemberDescription*, void* userData)
{
    const Color& c = *static_cast<const Color*>(object);
    // The order r, g, b, a is the text format; ColorFromString takes its four values in the same
    // order, so the two must change together.
    const float values[4] = {c.r, c.g, c.b, c.a};
    if (userData != nullptr)
        *static_cast<String*>(userData) = WriteFloatList(values, 4);
    return eMetaOp_Succeed;
}

int ColorFromString(void* object, MetaClassDescription*, MetaMemberDescription*, void* userData)
{
    if (userData == nullptr)
        return eMetaOp_Fail;
    float values[4];
    ReadFloatList(static_cast<const String*>(userData)->CStr(), values, 4);
    *static_cast<Color*>(object) = Color(values[0], values[1], values[2], values[3]);
    return eMetaOp_Succeed;
}

int ColorEquivalence(void* object, MetaClassDescription*, MetaMemberDescription*, void* userData)
{
    auto* eq = static_cast<MetaEquivalence*>(userData);
    // Color is compared with its own operator ==, where the types using EquivalenceOf go through
    // IsEquivalent.
    eq->mbEqual = *static_cast<const Color*>(object) == *static_cast<const Color*>(eq->mpOther);
    return eMetaOp_Succeed;
}

int FlagsConvertFrom(void* object, MetaClassDescription*, MetaMemberDescription*, void* userData)
{
    auto* from = static_cast<MetaConvertFromInfo*>(userData);
    // Only a source described as int is accepted. The pointers are tested before the type, and any
    // refusal leaves mFlags untouched.
    if (from == nullptr || from->mpFromObject == nullptr || from->mpFromObjDescription != GetMetaClassDescription<int>())
        return eMetaOp_Fail;
    std::memcpy(&static_cast<Flags*>(object)->mFlags, from->mpFromObject, sizeof(int32_t));
    return eMetaOp_Succeed;
}

void Install(MetaClassDescription& d, MetaOperationDescription* nodes, int count)
{
    // Each node's address is handed over, so the array must be static and must not be installed
    // into a second description.
    for (int i = 0; i < count; ++i)
        d.InstallSpecializedMetaOperation(&nodes[i]);
}

} // namespace

namespace Meta {

void InitFlagsDescription(MetaClassDescription& d)
{
    static MetaMemberDescription sMember;
    InitMember(sMember, "mFlags", offsetof(Flags, mFlags), 0, &Describe<int>);
    d.AddMember(&sMember);
    // Braced in the order id, function, and a null last field.
    static MetaOperationDescription sNodes[] = {
        {eMetaOp_ConvertFrom, &FlagsConvertFrom, nullptr},
        {4, &MetaOperation_Return1, nullptr},
    };
    Install(d, sNodes, 2);
}

void InitVector2Description(MetaClassDescription& d)
{
    static MetaMemberDescription sMembers[2];
    static const char* const kNames[] = {"x", "y"};
    static const size_t kOffsets[] = {offsetof(Vector2, x), offsetof(Vector2, y)};
    // No nodes follow: this type has its two float members and no specialized operation.
    AddMembers(d, sMembers, kNames, kOffsets, 2, &Describe<float>);
}

void InitVector3Description(MetaClassDescription& d)
{
    static MetaMemberDescription sMembers[3];
    static const char* const kNames[] = {"x", "y", "z"};
    static const size_t kOffsets[] = {offsetof(Vector3, x), offsetof(Vector3, y), offsetof(Vector3, z)};
    AddMembers(d, sMembers, kNames, kOffsets, 3, &Describe<float>);
    // Three little-endian floats: stored as the memory image, so arrays of them move in one go.
    static MetaOperationDescription sNodes[] = {
        {eMetaOp_Serialize, &MetaOperation_SerializeMemoryImage, nullptr},
        {eMetaOp_ToString, &ToStringText<Vector3>, nullptr},
        {eMetaOp_FromString, &FromStringText<Vector3>, nullptr},
        {eMetaOp_Equivalence, &EquivalenceOf<Vector3>, nullptr},
        {eMetaOp_CreateAnimMixer, &Meta::MetaOperation_CreateAnimMixer, nullptr},
        {eMetaOp_Interpolate, &InterpolateVector3, nullptr},
    };
    // The count is written by hand and must follow the list above: a node added without raising it
    // would never be installed, and a count past the end would read beyond the array.
    Install(d, sNodes, 6);
}

void InitQuaternionDescription(MetaClassDescription& d)
{
    static MetaMemberDescription sMembers[4];
    static const char* const kNames[] = {"x", "y", "z", "w"};
    static const size_t kOffsets[] = {offsetof(Quaternion, x), offsetof(Quaternion, y), offsetof(Quaternion, z),
                                      offsetof(Quaternion, w)};
    AddMembers(d, sMembers, kNames, kOffsets, 4, &Describe<float>);
    // The same set as for Vector3 except for interpolation, which has no node here.
    static MetaOperationDescription sNodes[] = {
        {eMetaOp_Serialize, &MetaOperation_SerializeMemoryImage, nullptr},
        {eMetaOp_ToString, &ToStringText<Quaternion>, nullptr},
        {eMetaOp_FromString, &FromStringText<Quaternion>, nullptr},
        {eMetaOp_Equivalence, &EquivalenceOf<Quaternion>, nullptr},
        {eMetaOp_CreateAnimMixer, &Meta::MetaOperation_CreateAnimMixer, nullptr},
    };
    Install(d, sNodes, 5);
}

void InitColorDescription(MetaClassDescription& d)
{
    static MetaMemberDescription sMembers[4];
    static const char* const kNames[] = {"r", "g", "b", "a"};
    static const size_t kOffsets[] = {offsetof(Color, r), offsetof(Color, g), offsetof(Color, b), offsetof(Color, a)};
    AddMembers(d, sMembers, kNames, kOffsets, 4, &Describe<float>);
    // There is no serialization node, so unlike Vector3 and Quaternion this type is not given the
    // memory-image routine. Text and comparison use the Color functions above instead of the
    // templates.
    static MetaOperationDescription sNodes[] = {
        {eMetaOp_ToString, &ColorToString, nullptr},
        {eMetaOp_FromString, &ColorFromString, nullptr},
        {eMetaOp_Equivalence, &ColorEquivalence, nullptr},
        {eMetaOp_CreateAnimMixer, &Meta::MetaOperation_CreateAnimMixer, nullptr},
    };
    Install(d, sNodes, 4);
}

void InitFloatRangeDescription(MetaClassDescription& d)
{
    static MetaMemberDescription sMembers[2];
    static const char* const kNames[] = {"min", "max"};
    static const size_t kOffsets[] = {offsetof(TRange<float>, min), offsetof(TRange<float>, max)};
    AddMembers(d, sMembers, kNames, kOffsets, 2, &Describe<float>);
}

void InitRectDescription(MetaClassDescription& d)
{
    static MetaMemberDescription sMembers[4];
    static const char* const kNames[] = {"left", "right", "top", "bottom"};
    // Both horizontal edges come before the vertical ones. Names and offsets pair up by index, so
    // a change of order has to be made in both lists.
    static const size_t kOffsets[] = {offsetof(Rect, left), offsetof(Rect, right), offsetof(Rect, top),
                                      offsetof(Rect, bottom)};
    AddMembers(d, sMembers, kNames, kOffsets, 4, &Describe<int>);
}

void InitBoundingBoxDescription(MetaClassDescription& d)
{
    static MetaMemberDescription sMembers[2];
    static const char* const kNames[] = {"mMin", "mMax"};
    static const size_t kOffsets[] = {offsetof(BoundingBox, mMin), offsetof(BoundingBox, mMax)};
    // The corners are members of type Vector3, not six floats, so each of them is handled through
    // Vector3's own description.
    AddMembers(d, sMembers, kNames, kOffsets, 2, &Describe<Vector3>);
}

void InitSphereDescription(MetaClassDescription& d)
{
    // The two members differ in type, and AddMembers takes one getter for its whole list, so they
    // are set up one by one. InitMember fills a record before AddMember links it.
    static MetaMemberDescription sCenter, sRadius;
    InitMember(sCenter, "mCenter", offsetof(Sphere, mCenter), 0, &Describe<Vector3>);
    InitMember(sRadius, "mRadius", offsetof(Sphere, mRadius), 0, &Describe<float>);
    d.AddMember(&sCenter);
    d.AddMember(&sRadius);
}

void InitTransformDescription(MetaClassDescription& d)
{
    // Set up singly for the same reason as the sphere's members; the rotation is linked ahead of
    // the translation.
    static MetaMemberDescription sRot, sTrans;
    InitMember(sRot, "mRot", offsetof(Transform, mRot), 0, &Describe<Quaternion>);
    InitMember(sTrans, "mTrans", offsetof(Transform, mTrans), 0, &Describe<Vector3>);
    d.AddMember(&sRot);
    d.AddMember(&sTrans);
}

void InitPolarDescription(MetaClassDescription& d)
{
    static MetaMemberDescription sMembers[3];
    static const char* const kNames[] = {"mR", "mTheta", "mPhi"};
    static const size_t kOffsets[] = {offsetof(Polar, mR), offsetof(Polar, mTheta), offsetof(Polar, mPhi)};
    AddMembers(d, sMembers, kNames, kOffsets, 3, &Describe<float>);
    // All three within 1e-6: two directions that share only a length are not the same value.
    static MetaOperationDescription sNode = {eMetaOp_Equivalence, &EquivalenceOf<Polar>, nullptr};
    // A single node needs no array, so it is installed directly and not through Install.
    d.InstallSpecializedMetaOperation(&sNode);
}

} // namespace Meta
