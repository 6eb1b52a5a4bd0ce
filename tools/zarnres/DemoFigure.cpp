// The demo's skinned figure: "demo_figure.skl" (three joints: root, neck and head in a column),
// "demo_figure.d3dmesh" (a torso, neck, head and nose skinned to them, the torso's top shared by
// root and neck), "demo_figure_sway.anm" (the neck bowing forward and back), the look-at chore
// "demo_figure_look.chore" (its head turned toward the camera within limits) and the class set
// "demo_figure.prop" (the skeleton module's set beside it comes with the module defaults).

#include "DemoBoxes.h"
#include "PaintTexture.h"
#include "ResourceWriter.h"

#include "AnimationFileWriter.h"
#include "animation/AnimatedValueMeta.h"
#include "animation/AnimationValueInterfaceBase.h"
#include "animation/KeyframedValue.h"
#include "animation/Procedural_LookAt.h"
#include "chore/Chore.h"
#include "chore/ChoreAgent.h"
#include "chore/ChoreResource.h"
#include "foundation/Quaternion.h"
#include "meta/MetaStream.h"
#include "meta/MetaContainerTypes.h"
#include "meta/MetaFoundationTypes.h"
#include "meta/MetaIntrinsicTypes.h"
#include "resources/HandleMeta.h"
#include "resources/ObjCacheMgr.h"
#include "resources/PropertySet.h"
#include "scene/Skeleton.h"

#include <cmath>
#include <utility>

namespace {

constexpr const char* kSwayName = "demo_figure_sway.anm";
enum : uint8_t { kRoot = 0, kNeck = 1, kHead = 2 };

Handle<PropertySet> CachedSet(ObjCacheMgr& cache, const char* name)
{
    auto* set = static_cast<PropertySet*>(GetMetaClassDescription<PropertySet>()->New());
    return Handle<PropertySet>(cache.AddCachedObject<PropertySet>(String(name), set));
}

bool WriteSkeleton(ResourceWriterContext& context)
{
    Skeleton skeleton;
    const struct {
        const char* mpName;
        int32_t mParent;
        Vector3 mLocal;
    } joints[] = {
        {"root", -1, Vector3(0, 0, 0)},
        {"neck", kRoot, Vector3(0, 1.1f, 0)},
        {"head", kNeck, Vector3(0, 0.45f, 0)},
    };
    for (const auto& joint : joints) {
        Skeleton::Entry entry;
        entry.mJointName = Symbol(joint.mpName);
        entry.mParentIndex = joint.mParent;
        if (joint.mParent >= 0)
            entry.mParentName = Symbol(joints[joint.mParent].mpName);
        entry.mLocalPos = joint.mLocal;
        skeleton.mEntries.AppendElement(entry);
    }
    return context.Write("demo_figure.skl", skeleton);
}

// Rest pose, in the figure's own space (it faces +z): a torso up to 1.1, the neck to 1.4 and the
// head above it, with a nose that shows where the head looks.
DemoBoxes::Influence Weigh(const Vector3& p)
{
    DemoBoxes::Influence in;
    if (p.y >= 1.45f) {
        in.mBones = {kHead, kHead, kHead};
    } else if (p.y >= 1.15f) {
        in.mBones = {kNeck, kNeck, kNeck};
    } else if (p.y >= 1.05f) {
        in.mBones = {kRoot, kNeck, kNeck};
        in.mWeights = {0.4f, 0.6f, 0.0f};
    }
    return in;
}

bool WriteMesh(ResourceWriterContext& context)
{
    ObjCacheMgr cache;
    ZarnTexture clay;
    if (!PaintTexture(clay, 16, false, "demo_figure.d3dtx", [](uint32_t x, uint32_t y, uint8_t* t) {
            const bool edge = x == 0 || y == 0 || x == 15 || y == 15;
            t[0] = edge ? 30 : 70, t[1] = edge ? 60 : 120, t[2] = edge ? 110 : 210, t[3] = 255;
        }) ||
        !context.Write("demo_figure.d3dtx", clay))
        return false;

    DemoBoxes boxes;
    boxes.Add(Vector3(0, 0.55f, 0), Vector3(0.28f, 0.55f, 0.16f), Weigh);
    boxes.Add(Vector3(0, 1.25f, 0), Vector3(0.08f, 0.15f, 0.08f), Weigh);
    boxes.Add(Vector3(0, 1.72f, 0), Vector3(0.2f, 0.22f, 0.2f), Weigh);
    boxes.Add(Vector3(0, 1.7f, 0.27f), Vector3(0.05f, 0.06f, 0.08f), Weigh);
    D3DMesh mesh;
    if (!boxes.Build(mesh, "demo_figure", false))
        return false;
    DCArray<D3DMesh::PaletteEntry> palette;
    for (const char* bone : {"root", "neck", "head"}) {
        D3DMesh::PaletteEntry entry;
        entry.mBoneName = Symbol(bone);
        palette.AppendElement(entry);
    }
    mesh.mBonePalettes.AppendElement(palette);
    D3DMesh::TriangleSet& set = mesh.mTriangleSets[0];
    set.mBonePaletteIndex = 0;
    set.mhDiffuseMap = Handle<ZarnTexture>(String("demo_figure.d3dtx"));
    return context.Write("demo_figure.d3dmesh", mesh);
}

KeyframedValueSample<Quaternion> Bow(float time, float degrees)
{
    const float h = degrees * 0.017453292f * 0.5f;
    KeyframedValueSample<Quaternion> sample;
    sample.mTime = time;
    sample.mValue = Quaternion(std::sin(h), 0.0f, 0.0f, std::cos(h));
    sample.mTangentMode = eTangentKnot;
    return sample;
}

bool WriteSway(ResourceWriterContext& context)
{
    KeyframedValue<Quaternion> neck;
    neck.mName = Symbol("neck");
    neck.SetKind(AnimationValueInterfaceBase::eKindSkeletonNode);
    neck.mSamples.AppendElement(Bow(0.0f, 15.0f));
    neck.mSamples.AppendElement(Bow(1.0f, -15.0f));
    neck.mSamples.AppendElement(Bow(2.0f, 15.0f));
    AnimationFile file;
    file.mVersion = 2;
    file.mName = Symbol(kSwayName);
    file.mLength = 2.0f;
    file.mGroups.push_back({GetMetaClassDescription<KeyframedValue<Quaternion>>(), Symbol(), 0, {&neck}});
    if (!WriteAnimationFile(String(ResourceWriterContext::kEngineFolder) + kSwayName, file))
        return false;
    context.NoteWritten(kSwayName);
    return true;
}

// The engine writes animations without their values (only tools make values), and a look-at
// is written as an animation; inside the chore its one value must be stored, so while the chore is
// written the look-at's serializer is this tool's, which writes the value as an "anm" body holds it.
int WriteLookAtWithValue(void* object, MetaClassDescription*, MetaMemberDescription*, void* userData)
{
    auto* lookAt = static_cast<Procedural_LookAt*>(object);
    auto* stream = static_cast<MetaStream*>(userData);
    Procedural_LookAt_Value* value = lookAt != nullptr ? lookAt->GetLookAtValue() : nullptr;
    if (value == nullptr || stream == nullptr || stream->GetMode() != MetaStream::eMode_Write)
        return eMetaOp_Fail;
    AnimationFile body;
    body.mName = lookAt->mName;
    body.mLength = lookAt->mLength;
    body.mGroups.push_back({GetMetaClassDescription<Procedural_LookAt_Value>(), Symbol(), 0, {value}});
    return WriteAnimationBody(*stream, body) ? eMetaOp_Succeed : eMetaOp_Fail;
}

struct LookAtWriterInPlace {
    LookAtWriterInPlace() { std::swap(Slot(), mSaved); }
    ~LookAtWriterInPlace() { std::swap(Slot(), mSaved); }
    static MetaOperation& Slot()
    {
        return GetMetaClassDescription<Procedural_LookAt>()->mOperationTable[eMetaOp_Serialize];
    }
    MetaOperation mSaved = &WriteLookAtWithValue;
};

// The look-at lives inside the chore; its keys are the chore resource's.
bool WriteLookChore(ResourceWriterContext& context)
{
    ObjCacheMgr cache;
    LookAtWriterInPlace writer;
    Chore chore;
    chore.mName = String("demo_figure_look.chore");
    chore.mLength = 1.0f;
    ChoreResource* look = chore.AddResource();
    look->mResName = String("demo_figure_head_look");
    look->mbEmbedded = true;
    auto* lookAt = static_cast<Procedural_LookAt*>(GetMetaClassDescription<Procedural_LookAt>()->New());
    look->mhObject = cache.AddCachedObject<Procedural_LookAt>(look->mResName, lookAt);
    look->mResLength = 1.0f;
    look->mPriority = 2;
    ChoreResource::Block block;
    block.mEndTime = 1.0f;
    look->mBlocks.AppendElement(block);
    PropertySet& keys = look->mResourceProperties;
    keys.SetKeyValue(Symbol("Use Private Node"), true);
    keys.SetKeyValue(Symbol("Target Agent"), String("cam"));
    keys.SetKeyValue(Symbol("Host Agent Node"), String("head"));
    DCArray<Procedural_LookAt::Constraint> constraints;
    constraints.AppendElement(Procedural_LookAt::Constraint{85, -85, 35, -20, 0, 0});
    keys.SetKeyValue(Symbol("Constraints"), constraints);
    ChoreAgent* agent = chore.AddAgent();
    agent->mAgentName = String("Demo Figure");
    agent->AddResource(0);
    return context.Write("demo_figure_look.chore", chore);
}

bool WriteClass(ResourceWriterContext& context)
{
    ObjCacheMgr cache;
    // The module sets are stand-ins: the class names them, and the game finds the real ones.
    const Handle<PropertySet> renderable = CachedSet(cache, "module_renderable.prop");
    const Handle<PropertySet> skeletonModule = CachedSet(cache, "module_skeleton.prop");
    const Handle<PropertySet> figure = CachedSet(cache, "demo_figure.prop");
    figure.GetObject()->AddParent(renderable, false);
    figure.GetObject()->AddParent(skeletonModule, false);
    figure.GetObject()->SetKeyValue(Symbol("D3D Mesh"), Handle<D3DMesh>(String("demo_figure.d3dmesh")));
    figure.GetObject()->SetKeyValue(Symbol("Skeleton File"), Handle<Skeleton>(String("demo_figure.skl")));
    return context.Write("demo_figure.prop", *figure.GetObject());
}

bool WriteDemoFigure(ResourceWriterContext& context)
{
    return WriteSkeleton(context) && WriteMesh(context) && WriteSway(context) && WriteLookChore(context) &&
           WriteClass(context);
}

ResourceWriter sDemoFigure("demo-figure",
                           "the demo's skinned figure: its skeleton, mesh, sway, look-at chore and class set",
                           &WriteDemoFigure);

} // namespace
