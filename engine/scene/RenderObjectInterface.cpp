/*
 * Ties a render object's lifetime to its scene's draw list and to the references that name it.
 * Construction joins the scene; destruction unbinds the references and then leaves the scene. In
 * between, a layer change takes the object out and puts it back, while Render only raises a flag
 * that TakeSelfDrawRequest reads and clears. The rest describes the class to the meta system.
 */
#include "scene/RenderObjectInterface.h"

#include "meta/MetaIntrinsicTypes.h"
#include "meta/MetaMember.h"
#include "meta/MetaPointerTypes.h"
#include "resources/PropertySet.h"
#include "scene/Agent.h"
#include "scene/Scene.h"

RenderObjectInterface::RenderObjectInterface(Scene* scene, Agent* agent, int32_t renderLayer)
    : mRenderLayer(renderLayer), mpScene(scene), mpAgent(agent)
{
    if (mpScene != nullptr)
        mpScene->AddRenderObject(this);
}

RenderObjectInterface::~RenderObjectInterface()
{
    // Items queued since the last flush must not call back into a dead object.
    while (RenderObjectReference* reference = mReferences.GetHead()) {
        // Clearing the pointer makes the reference's own later Bind(nullptr) return early instead
        // of touching this destroyed list.
        mReferences.Remove(reference);
        reference->mpObject = nullptr;
    }
    // Null here when the scene died first, since its destructor calls ForgetScene.
    if (mpScene != nullptr)
        mpScene->RemoveRenderObject(this);
}

void RenderObjectInterface::Render(int32_t /*pass*/)
{
    // Two calls before the flag is taken still count as one request.
    mbSelfDrawRequested = true;
}

void RenderObjectInterface::SetRenderLayer(int32_t layer)
{
    if (layer == mRenderLayer)
        return;
    // Leave while mRenderLayer still holds the old value: the scene tracks the last object of each
    // layer, so a move from 0 to 5 must leave under 0 and join under 5.
    if (mpScene != nullptr)
        mpScene->RemoveRenderObject(this);
    mRenderLayer = layer;
    if (mpScene != nullptr)
        mpScene->AddRenderObject(this);
}

bool RenderObjectInterface::IsAgentHidden() const
{
    // An object without an agent counts as shown.
    return mpAgent != nullptr && mpAgent->IsHidden();
}

Handle<PropertySet> RenderObjectInterface::GetGlobalProps()
{
    // Never freed: handles to it may outlive any exit-time destruction order.
    static PropertySet* const sGlobalProps = new PropertySet();
    return sGlobalProps->GetHandleToSelf();
}

namespace {

void DeleteRenderObject(void* object)
{
    delete static_cast<RenderObjectInterface*>(object);
}

void DestroyRenderObject(void* object)
{
    // Ends the object without freeing its storage, unlike DeleteRenderObject; the virtual
    // destructor reaches the derived class in both.
    static_cast<RenderObjectInterface*>(object)->~RenderObjectInterface();
}

} // namespace

const MetaClassOperations* MetaType<RenderObjectInterface>::GetObjectOperations()
{
    static constexpr MetaClassOperations sOperations{nullptr, &DeleteRenderObject, nullptr, nullptr,
                                                     &DestroyRenderObject, nullptr};
    return &sOperations;
}

void MetaType<RenderObjectInterface>::InitMetaDescription(MetaClassDescription& d)
{
    // The scene and agent links are run-time pointers, described as counted pointers: never stored.
    using R = RenderObjectInterface;
    // Static because the description is handed the addresses of these entries.
    static MetaMemberDescription sMembers[3];
    Meta::InitMember(sMembers[0], "mpScene", Meta::OffsetInStorage(&R::mpScene), 0,
                     &GetMetaClassDescription<Ptr<PtrBase>>);
    Meta::InitMember(sMembers[1], "mpAgent", Meta::OffsetInStorage(&R::mpAgent), 0,
                     &GetMetaClassDescription<Ptr<PtrBase>>);
    Meta::InitMember(sMembers[2], "mRenderLayer", Meta::OffsetInStorage(&R::mRenderLayer), 0,
                     &GetMetaClassDescription<int>);
    for (MetaMemberDescription& member : sMembers)
        d.AddMember(&member);
}
