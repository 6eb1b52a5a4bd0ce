// The demo's walker: "demo_walker.prop", a class set with the walk animator's and path-to module
// sets among its parents, an idle ("demo_idle.anm": one float key "Demo Idle" going 0, 1, 0 over a
// second), a walk ("demo_walk.anm": its "relativeNode" mover value one unit a second straight
// ahead) and a shadow made from "demo_shadow.prop".

#include "ResourceWriter.h"

#include "AnimationFileWriter.h"
#include "animation/AnimOrChore.h"
#include "animation/AnimatedValueMeta.h"
#include "animation/AnimationValueInterfaceBase.h"
#include "animation/KeyframedValue.h"
#include "meta/MetaIntrinsicTypes.h"
#include "resources/HandleMeta.h"
#include "resources/ObjCacheMgr.h"
#include "resources/PropertySet.h"

namespace {

// Builds two animations and two property sets in memory and writes them as four files that refer
// to one another by name. The animations go through WriteAnimation, which writes into the engine
// folder, and the sets through the context's Write. The walker set is filled last, since it names
// both animations and the shadow set. These two constants serve both for writing the animations
// and for the walker's references, so the names stay in step.
constexpr const char* kIdleName = "demo_idle.anm";
constexpr const char* kWalkName = "demo_walk.anm";

// T is deduced from the value, so a float key needs 0.0f: a plain 0 would make an int sample that
// does not fit the float value's list.
template <class T>
KeyframedValueSample<T> Knot(float time, const T& value)
{
    KeyframedValueSample<T> sample;
    sample.mTime = time;
    sample.mValue = value;
    sample.mTangentMode = eTangentKnot;
    return sample;
}

// The type is passed apart from the value, which arrives as its base class, so the compiler cannot
// catch a mismatch: it must describe the value's real class.
bool WriteAnimation(ResourceWriterContext& context, const char* name, MetaClassDescription* type,
                    AnimationValueInterfaceBase& value)
{
    AnimationFile file;
    file.mVersion = 2;
    file.mName = Symbol(name);
    // Both animations have their last key at 1.0, so the length covers exactly their keys.
    file.mLength = 1.0f;
    // The group holds only the address of the caller's value, which must live until the file is
    // written below.
    file.mGroups.push_back({type, Symbol(), 0, {&value}});
    if (!WriteAnimationFile(String(ResourceWriterContext::kEngineFolder) + name, file))
        return false;
    context.NoteWritten(name);
    return true;
}

AnimOrChore Animation(const char* name)
{
    AnimOrChore value;
    value.SetFromName(String(name));
    return value;
}

// Each write stands to the left of "&& written", so a failed one does not keep the later files
// from being tried, yet still makes the result false.
bool WriteDemoWalker(ResourceWriterContext& context)
{
    KeyframedValue<float> idle;
    idle.mName = Symbol("Demo Idle");
    idle.mFlags = AnimationValueInterfaceBase::eValueProperty;
    idle.mSamples.AppendElement(Knot(0.0f, 0.0f));
    idle.mSamples.AppendElement(Knot(0.5f, 1.0f));
    idle.mSamples.AppendElement(Knot(1.0f, 0.0f));
    bool written = WriteAnimation(context, kIdleName, GetMetaClassDescription<KeyframedValue<float>>(), idle);

    KeyframedValue<Vector3> walk;
    walk.mName = Symbol("relativeNode");
    walk.SetKind(AnimationValueInterfaceBase::eKindAgentNode);
    // Equal keys at 0 and 1 hold the value at (0, 0, 1) throughout, so one pass of 1.0 s covers
    // one unit.
    walk.mSamples.AppendElement(Knot(0.0f, Vector3(0.0f, 0.0f, 1.0f)));
    walk.mSamples.AppendElement(Knot(1.0f, Vector3(0.0f, 0.0f, 1.0f)));
    written = WriteAnimation(context, kWalkName, GetMetaClassDescription<KeyframedValue<Vector3>>(), walk) && written;

    ObjCacheMgr cache;
    auto* shadow = static_cast<PropertySet*>(GetMetaClassDescription<PropertySet>()->New());
    // Cached under the name it is written with, which the walker's "Shadow Properties" handle also
    // uses.
    cache.AddCachedObject<PropertySet>(String("demo_shadow.prop"), shadow);
    shadow->AddParent(Handle<PropertySet>(String("module_null.prop")), false);
    written = context.Write("demo_shadow.prop", *shadow) && written;

    auto* walker = static_cast<PropertySet*>(GetMetaClassDescription<PropertySet>()->New());
    cache.AddCachedObject<PropertySet>(String("demo_walker.prop"), walker);
    // The parents are stored by name; empty stand-ins let the set take them without the files.
    for (const char* module : {"module_walk_animator.prop", "module_path_to.prop"}) {
        auto* standIn = static_cast<PropertySet*>(GetMetaClassDescription<PropertySet>()->New());
        walker->AddParent(Handle<PropertySet>(cache.AddCachedObject<PropertySet>(String(module), standIn)), false);
    }
    // Same name and value type as the idle animation's value; a change to one must be made in the
    // other.
    walker->SetKeyValue(Symbol("Demo Idle"), 0.0f);
    walker->SetKeyValue(Symbol("Walk Animation - Idle"), Animation(kIdleName));
    walker->SetKeyValue(Symbol("Walk Animation - Forward"), Animation(kWalkName));
    walker->SetKeyValue(Symbol("Shadow Properties"), Handle<PropertySet>(String("demo_shadow.prop")));
    return context.Write("demo_walker.prop", *walker) && written;
}

ResourceWriter sDemoWalker("demo-walker", "the demo's walker class set, its idle and walk animations and its shadow",
                           &WriteDemoWalker);

} // namespace
