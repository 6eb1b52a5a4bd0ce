// The type descriptions of the light module and of its light type.
#include "scene/LightInstance.h"

#include "foundation/ConsoleLine.h"

#include "meta/MetaContainerTypes.h"
#include "meta/MetaFoundationTypes.h"
#include "meta/MetaIntrinsicTypes.h"
#include "meta/MetaMember.h"
#include "meta/MetaOperation.h"
#include "meta/MetaOperations.h"
#include "meta/MetaPointerTypes.h"
#include "meta/MetaTypeRegistration.h"
#include "script/ScriptManager.h"

#include <cstddef>
#include <cstdio>

namespace {

// Lights are made by their agents' set-up only.
void* NewLight()
{
    // ObjOwner::GetObject with create set gets this null, appends an entry without an object and
    // returns null; later lookups count such an entry as absent.
    return nullptr;
}
void DeleteLight(void* object)
{
    // Ends in LightInstance's own operator delete after the destructor. ObjOwner comes here
    // through the type description when a node drops its modules.
    delete static_cast<LightInstance*>(object);
}
void LeaveAlone(void*) {}
// A light's copy operations are deleted, so a generic copy leaves the target as it was.
void CopyNothing(void*, const void*) {}
void DestroyLight(void* object)
{
    // Runs the destructor alone and leaves the storage to the caller, unlike DeleteLight.
    static_cast<LightInstance*>(object)->~LightInstance();
}

// The kinds a light can be, by the number a scene or script gives and the word an author may write.
struct LightKind {
    int32_t mType;
    const char* mpWord;
};
// Read by LightTypeFromString for both words and numbers. IsLightType and the text of
// ReportNoLightType state the same range on their own, so a new kind has to be added in all three
// places.
constexpr LightKind kLightKinds[] = {{0, "directional"}, {1, "point"}, {2, "ambient"}};

bool IsLightType(int32_t type)
{
    return type >= 0 && type <= 2;
}

void ReportNoLightType(const String& given)
{
    ConsoleLine(0, nullptr) << "Light Type " << given
                            << " is not a light type: 0 (directional), 1 (point) or 2 (ambient)";
}

// Operation 6: a whole number that names a kind; any other number is refused with a line.
int LightTypeConvertFrom(void* object, MetaClassDescription* description, MetaMemberDescription* member,
                         void* userData)
{
    auto* from = static_cast<MetaConvertFromInfo*>(userData);
    if (object == nullptr || from == nullptr || from->mpFromObject == nullptr)
        return eMetaOp_Fail;
    // The value is checked before it is stored: a 2 is written, while a 3 is reported and the
    // object keeps the type it had.
    if (from->mpFromObjDescription == GetMetaClassDescription<int>()) {
        const int32_t type = *static_cast<const int32_t*>(from->mpFromObject);
        if (!IsLightType(type)) {
            ReportNoLightType(String::ConstructFromInt(type));
            return eMetaOp_Fail;
        }
        static_cast<LightType*>(object)->mLightType = type;
        return eMetaOp_Succeed;
    }
    // A float is refused even when it is whole, so 1.0 does not pass as 1 and nothing is rounded.
    // %g gives at most six significant digits and an exponent, which fits the 32 characters.
    if (from->mpFromObjDescription == GetMetaClassDescription<float>()) {
        char text[32];
        std::snprintf(text, sizeof(text), "%g", double(*static_cast<const float*>(from->mpFromObject)));
        ReportNoLightType(String(text));
        return eMetaOp_Fail;
    }
    // Sources other than int and float take the general conversion, without the range check above.
    return Meta::MetaOperation_ConvertFromDefault(object, description, member, userData);
}

// Operation 10: the word of a kind in any case, or its number; anything else is refused with a line.
int LightTypeFromString(void* object, MetaClassDescription*, MetaMemberDescription*, void* userData)
{
    const auto* text = static_cast<const String*>(userData);
    if (object == nullptr || text == nullptr)
        return eMetaOp_Fail;
    for (const LightKind& kind : kLightKinds) {
        // "Point", "POINT" and "1" all give type 1. The number is compared as text, so "01" or "1
        // " matches nothing and falls through to the refusal.
        if (text->EqualsNoCase(kind.mpWord) || *text == String::ConstructFromInt(kind.mType)) {
            static_cast<LightType*>(object)->mLightType = kind.mType;
            return eMetaOp_Succeed;
        }
    }
    // The quotes keep an empty or blank text visible in the line.
    ReportNoLightType("\"" + *text + "\"");
    return eMetaOp_Fail;
}

void RegisterLightTypes()
{
    GetMetaClassDescription<LightType>();
    GetMetaClassDescription<LightInstance>();
}

MetaTypeRegistration sLightTypes(MetaTypeGroup::Further, &RegisterLightTypes);

} // namespace

void MetaType<LightType>::InitMetaDescription(MetaClassDescription& d)
{
    // Static, because d is given the address of this record and of the operations below, not a
    // local that ends with this call.
    static MetaMemberDescription sMember;
    Meta::InitMember(sMember, "mLightType", offsetof(LightType, mLightType), 0, &GetMetaClassDescription<int>);
    d.AddMember(&sMember);
    static MetaOperationDescription sOps[] = {
        {4, &Meta::MetaOperation_Return1, nullptr},
        {34, &Meta::MetaOperation_Return1, nullptr},
        {eMetaOp_ConvertFrom, &LightTypeConvertFrom, nullptr},
        {eMetaOp_FromString, &LightTypeFromString, nullptr},
    };
    for (MetaOperationDescription& op : sOps)
        d.InstallSpecializedMetaOperation(&op);
    // A script sets a light's type by its number, and reads it back as one.
    ScriptManager::ReadAsNumber(&d);
}

const MetaClassOperations* MetaType<LightInstance>::GetObjectOperations()
{
    static constexpr MetaClassOperations sOperations{&NewLight, &DeleteLight, &LeaveAlone, &CopyNothing,
                                                     &DestroyLight, nullptr};
    return &sOperations;
}

void MetaType<LightInstance>::InitMetaDescription(MetaClassDescription& d)
{
    using L = LightInstance;
    // The size 8 stands here, in the table below and in the loop; a further member must raise all
    // three. Fields absent from the table, such as mMinDistance and mbTurnedOn, are not described
    // to the meta system.
    static MetaMemberDescription sMembers[8];
    // Only a source for the loop, so it may live on the stack; the records that d points at are
    // sMembers. LightInstance adds fields to those of its ListNode base, so it is not standard
    // layout and plain offsetof, as used for LightType, is not guaranteed for it.
    const struct {
        const char* mpName;
        size_t mOffset;
        MetaClassDescriptionGetter mpGetter;
    } members[8] = {
        {"mpAgent", Meta::OffsetInStorage(&L::mpAgent), &GetMetaClassDescription<Ptr<PtrBase>>},
        {"mColor", Meta::OffsetInStorage(&L::mColor), &GetMetaClassDescription<Color>},
        {"mIntensity", Meta::OffsetInStorage(&L::mIntensity), &GetMetaClassDescription<float>},
        {"mMaxDistance", Meta::OffsetInStorage(&L::mMaxDistance), &GetMetaClassDescription<float>},
        {"mDimmer", Meta::OffsetInStorage(&L::mDimmer), &GetMetaClassDescription<float>},
        {"mLightType", Meta::OffsetInStorage(&L::mLightType), &GetMetaClassDescription<LightType>},
        {"mGroups", Meta::OffsetInStorage(&L::mGroups), &GetMetaClassDescription<Set<String>>},
        {"mbDynamicOnLightMap", Meta::OffsetInStorage(&L::mbDynamicOnLightMap), &GetMetaClassDescription<bool>},
    };
    for (int i = 0; i < 8; ++i) {
        Meta::InitMember(sMembers[i], members[i].mpName, members[i].mOffset, 0, members[i].mpGetter);
        d.AddMember(&sMembers[i]);
    }
}
