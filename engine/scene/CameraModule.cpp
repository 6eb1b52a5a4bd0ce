// The camera as an agent module: its keys and their defaults, binding to an agent, the attach
// operation, the module file and the type description.
#include "scene/Camera.h"

#include "foundation/Method1.h"
#include "meta/MetaIntrinsicTypes.h"
#include "meta/MetaMember.h"
#include "meta/MetaPointerTypes.h"
#include "meta/MetaTypeRegistration.h"
#include "resources/PropertySet.h"
#include "scene/Agent.h"
#include "scene/AgentModules.h"
#include "scene/Node.h"

#include <new>

namespace {

// One camera key: its callback (float or bool) and its default.
struct CameraKey {
    // One of the two setters is null in each row, and which one it is also decides the key's type:
    // a row without mpSetFloat is a bool key.
    const char* mpName;
    void (Camera::*mpSetFloat)(float);
    void (Camera::*mpSetBool)(bool);
    // For a bool key 0 means false and anything else true, so "Cull Objects" with 1.0 starts on
    // and "Camera Push" with 0.0 starts off.
    float mDefault;
};

// In the order the camera hooks them and the module file lists them.
const CameraKey kCameraKeys[] = {
    {"Field of View", &Camera::SetFOV, nullptr, 60.0f},
    {"Clip Plane - Near", &Camera::SetNearClip, nullptr, 0.01f},
    {"Clip Plane - Far", &Camera::SetFarClip, nullptr, 200.0f},
    {"Camera Push", nullptr, &Camera::SetPushed, 0.0f},
    {"Cull Objects", nullptr, &Camera::SetCullObjects, 1.0f},
    {"Depth Of Field Enabled", nullptr, &Camera::SetDOFEnabled, 0.0f},
    {"Depth Of Field - Near", &Camera::SetDOFNear, nullptr, 2.0f},
    {"Depth Of Field - Far", &Camera::SetDOFFar, nullptr, 4.0f},
    {"Depth Of Field Fall Off - Near", &Camera::SetDOFNearRamp, nullptr, 1.0f},
    {"Depth Of Field Fall Off - Far", &Camera::SetDOFFarRamp, nullptr, 4.0f},
};

// Writes each default with the type its setter takes, so that the stored value matches the
// callback SetAgent hooks to the same key.
void FillDefaults(PropertySet& set)
{
    for (const CameraKey& key : kCameraKeys) {
        if (key.mpSetFloat != nullptr)
            set.SetKeyValue(Symbol(key.mpName), key.mDefault);
        else
            set.SetKeyValue(Symbol(key.mpName), key.mDefault != 0.0f);
    }
}

void RegisterCameraTypes()
{
    GetMetaClassDescription<Camera>();
}

MetaTypeRegistration sCameraTypes(MetaTypeGroup::Further, &RegisterCameraTypes);

} // namespace

// Moves the camera from its old agent's keys to the new one's. A null agent only unbinds, and the
// camera keeps the values it last had. An agent without runtime properties is still remembered in
// mpAgent, but no key is hooked.
void Camera::SetAgent(Agent* agent)
{
    // Bound again: the old agent's keys no longer reach this camera.
    if (PropertySet* old = mpAgent ? mpAgent->GetRuntimeProps() : nullptr)
        old->RemoveAllCallbacks(this);
    // Set before any callback runs, so the setters called at the end already see the new agent.
    mpAgent = agent;
    PropertySet* props = agent != nullptr ? agent->GetRuntimeProps() : nullptr;
    if (props == nullptr)
        return;
    for (const CameraKey& key : kCameraKeys) {
        // A callback the function-object pool cannot give is attached as null: the key then
        // simply does not reach the camera.
        FunctionBase* callback = key.mpSetFloat != nullptr
                                     ? static_cast<FunctionBase*>(new Method1<Camera, float>(this, key.mpSetFloat))
                                     : new Method1<Camera, bool>(this, key.mpSetBool);
        props->AddKeyCallback(Symbol(key.mpName), callback);
    }
    // Hooking a key does not by itself bring its value over. This call comes after the loop so
    // that every hooked setter takes what the agent's set holds now, not just later changes.
    props->CallCallbacksOfOwner(this);
}

// An agent gets a camera only if it has runtime properties and a node, and has the module's set
// among its parents; otherwise nothing is changed or reported.
void Camera::AttachModule(Agent& agent, const Handle<PropertySet>& moduleProps)
{
    PropertySet* props = agent.GetRuntimeProps();
    if (props == nullptr || !agent.mpNode || !props->HasParent(moduleProps, true))
        return;
    Camera* camera = new Camera();
    if (camera == nullptr)
        return;
    // Bound before it joins the node, so the node receives a camera that already has its agent's
    // values.
    camera->SetAgent(&agent);
    agent.mpNode->AddObject(camera, Symbol());
}

// The file is filled from kCameraKeys, the table SetAgent also hooks from, so a key added there
// reaches both.
bool Camera::WriteModuleDefaults()
{
    return AgentModules::WriteModuleFile("module_camera.prop", &FillDefaults);
}

void MetaType<Camera>::InitMetaDescription(MetaClassDescription& d)
{
    struct Member {
        const char* mpName;
        size_t mOffset;
        MetaClassDescriptionGetter mpGetter;
    };
    const Member members[] = {
        {"mpAgent", Meta::OffsetIn(&Camera::mpAgent), &GetMetaClassDescription<Ptr<PtrBase>>},
        {"mHFOV", Meta::OffsetIn(&Camera::mHFOV), &GetMetaClassDescription<float>},
        {"mNearClip", Meta::OffsetIn(&Camera::mNearClip), &GetMetaClassDescription<float>},
        {"mFarClip", Meta::OffsetIn(&Camera::mFarClip), &GetMetaClassDescription<float>},
        {"mDOFNear", Meta::OffsetIn(&Camera::mDOFNear), &GetMetaClassDescription<float>},
        {"mDOFFar", Meta::OffsetIn(&Camera::mDOFFar), &GetMetaClassDescription<float>},
        {"mDOFNearRamp", Meta::OffsetIn(&Camera::mDOFNearRamp), &GetMetaClassDescription<float>},
        {"mDOFFarRamp", Meta::OffsetIn(&Camera::mDOFFarRamp), &GetMetaClassDescription<float>},
        {"mbDOFEnabled", Meta::OffsetIn(&Camera::mbDOFEnabled), &GetMetaClassDescription<bool>},
    };
    // Static because AddMember is handed the address of each element, which has to stay valid
    // after this function returns.
    static MetaMemberDescription sMembers[std::size(members)];
    for (size_t i = 0; i < std::size(members); ++i) {
        Meta::InitMember(sMembers[i], members[i].mpName, members[i].mOffset, 0, members[i].mpGetter);
        d.AddMember(&sMembers[i]);
    }
}
