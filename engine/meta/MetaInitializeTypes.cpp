// The start-up pass over every described type. This file is the list: the foundation's and this
// library's types are called here, group by group; other subsystems add theirs through a
// MetaTypeRegistration record in the group named beside them below (see MetaTypeRegistration.h).
#include "meta/MetaTypeRegistration.h"

#include "meta/MetaContainerTypes.h"
#include "meta/MetaEnum.h"
#include "meta/MetaFoundationTypes.h"
#include "meta/MetaIntrinsicTypes.h"
#include "meta/MetaSymbolTypes.h"

namespace {

MetaTypeRegistration* gHead = nullptr;
MetaTypeRegistration* gTail = nullptr;

template <class T>
void Describe()
{
    GetMetaClassDescription<T>();
}

using StringLess = std::less<String>;

struct Step {
    MetaTypeGroup mGroup;
    void (*mpRegister)();
};

// The types of the foundation and of this library, in the order of the pass within each group.
// The other subsystems add theirs after this list, in their groups, each through the
// MetaTypeRegistration record beside its descriptions (none describes DCArray<Handle<ZarnTexture>>
// or Map<String,StyleGuideRef> yet):
//   Arrays:    DCArray<Handle<T>> for Rules, ZarnTexture
//   Dialog:    DialogItem::EnumPlaybackMode, Dlg and Handle<Dlg>, the Dlg* condition classes and
//              the nodes with child sets, DlgNodeSequence::Element, Map<DlgObjID,int,DlgObjIDLess>,
//              DlgNodeInstanceSequence::ElemInstanceData and its DCArray
//   Further:   Handle<D3DMesh>, Handle<PhonemeTable>, Map<int,LanguageResource>,
//              Map<String,StyleGuideRef>, MovieCaptureInfo, NavCam::EnumMode, PhonemeTable
//   Resources: ActorAgentMapper, AnimOrChore, Chore, DialogResource,
//              InputMapper, LanguageDatabase, LanguageResource, PropertySet, Rule, Rules,
//              SaveGame, Scene, StyleGuide, StyleGuideRef, ZarnTexture, each followed by Handle<T>
//   AnimatedValues: KeyframedValue, CompressedKeys and SingleValue of AnimOrChore, bool, Color,
//              float, Handle<D3DMesh>, Handle<PhonemeTable>, Handle<SoundData>,
//              Handle<ZarnTexture>, int, PhonemeKey, Quaternion, ScriptEnum, String, the two
//              vertex-buffer samples, Vector3 (with their samples, sample arrays, typed views and
//              AnimationMixer<T,0>); AnimationMixer<Vector3,1>; and AnimationMixer<Handle<T>,0>
//              for every resource type T with a handle description. Each resource type's room
//              registers its handle values and mixer (animation/HandleValueFamily.h).
const Step kSteps[] = {
    {MetaTypeGroup::First, &Describe<Color>},

    {MetaTypeGroup::Arrays, &Describe<DCArray<bool>>},
    {MetaTypeGroup::Arrays, &Describe<DCArray<Color>>},
    {MetaTypeGroup::Arrays, &Describe<DCArray<DCArray<String>>>},
    {MetaTypeGroup::Arrays, &Describe<DCArray<float>>},
    {MetaTypeGroup::Arrays, &Describe<DCArray<int>>},
    {MetaTypeGroup::Arrays, &Describe<DCArray<String>>},
    {MetaTypeGroup::Arrays, &Describe<DCArray<Vector3>>},

    {MetaTypeGroup::Further, &Describe<Map<String, bool, StringLess>>},
    {MetaTypeGroup::Further, &Describe<Map<String, int, StringLess>>},
    {MetaTypeGroup::Further, &Describe<Map<String, float, StringLess>>},
    {MetaTypeGroup::Further, &Describe<Map<String, String, StringLess>>},
    {MetaTypeGroup::Further, &Describe<Polar>},
    {MetaTypeGroup::Further, &Describe<Rect>},
    {MetaTypeGroup::Further, &Describe<Set<String, StringLess>>},
    {MetaTypeGroup::Further, &Describe<Symbol>},
    {MetaTypeGroup::Further, &Describe<TRange<float>>},
    {MetaTypeGroup::Further, &Describe<Vector2>},
    {MetaTypeGroup::Further, &Describe<Vector3>},
    // Foundation types that are only ever members; described here so that every type that
    // exists is known by name from the start.
    {MetaTypeGroup::Further, &Describe<Flags>},
    {MetaTypeGroup::Further, &Describe<BoundingBox>},
    {MetaTypeGroup::Further, &Describe<Sphere>},
    {MetaTypeGroup::Further, &Describe<Transform>},
};

// The built-in types with their operations (each id once per type), DebugString with its second
// record, and the value types that get mixers and interpolation with them.
void RegisterBuiltInTypes()
{
    Meta::InitializeIntrinsicTypes();
    GetMetaClassDescription<DebugString>();
    static constinit MetaClassDescription sSecondDebugString;
    Meta::InitSecondDebugStringDescription(sSecondDebugString);
    GetMetaClassDescription<Vector3>();
    GetMetaClassDescription<Quaternion>();
    GetMetaClassDescription<Color>();
    // Found by name by the default conversion (containers element by element, enumerations
    // into int).
    GetMetaClassDescription<ContainerInterface>();
    GetMetaClassDescription<EnumBase>();
}

} // namespace

bool Meta::KeyToText(const void* key, MetaClassDescription* type, String& out)
{
    if (type == nullptr || type->GetOperationSpecialization(eMetaOp_ToString) == nullptr)
        return false;
    return Meta::PerformOperation(const_cast<void*>(key), type, nullptr, eMetaOp_ToString, &out) != eMetaOp_Fail;
}

MetaTypeRegistration::MetaTypeRegistration(MetaTypeGroup group, Function registerTypes)
    : mGroup(group), mpRegister(registerTypes)
{
    if (gTail != nullptr)
        gTail->mpNext = this;
    else
        gHead = this;
    gTail = this;
}

MetaTypeRegistration* MetaTypeRegistration::GetHead()
{
    return gHead;
}

namespace Meta {

void InitializeTypes()
{
    RegisterBuiltInTypes();
    for (int32_t group = 0; group < int32_t(MetaTypeGroup::Count); ++group) {
        for (const Step& step : kSteps) {
            if (int32_t(step.mGroup) == group)
                step.mpRegister();
        }
        for (MetaTypeRegistration* r = gHead; r; r = r->mpNext) {
            if (int32_t(r->mGroup) == group && r->mpRegister != nullptr)
                r->mpRegister();
        }
    }
}

} // namespace Meta
