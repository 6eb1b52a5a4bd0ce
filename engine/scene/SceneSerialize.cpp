// Reading and writing a scene: the stored members, then the agent informations in one section.
// A read that fails anywhere fails as a whole, so the cache never hands out a half-read scene.
#include "scene/Scene.h"

#include "foundation/ConsoleLine.h"
#include "meta/MetaContainerTypes.h"
#include "meta/MetaOperations.h"
#include "meta/MetaStream.h"

namespace {

// Keeps the property-set post-load work of one scene together, whatever way the read ends.
struct PostLoadBatch {
    PostLoadBatch() { PropertySet::BeginPostLoadBatch(); }
    ~PostLoadBatch() { PropertySet::EndPostLoadBatch(); }
    PostLoadBatch(const PostLoadBatch&) = delete;
    PostLoadBatch& operator=(const PostLoadBatch&) = delete;
};

// Handles both directions: the count first, then one information after another, all inside one
// block. On a false return the list may hold part of the entries, and the calling Scene operation
// clears them after a failed read.
bool SerializeAgentList(Scene& scene, MetaStream& stream)
{
    const bool reading = stream.GetMode() == MetaStream::eMode_Read;
    MetaClassDescription* infoType = GetMetaClassDescription<Scene::AgentInfo>();
    PostLoadBatch batch;
    if (!stream.BeginBlock())
        return false;
    // Writing needs the real length. A read arrives here with an empty list, since the caller
    // refuses a scene that holds agents, so the count is 0 until ReadContainerCount sets it.
    int32_t count = 0;
    for (Scene::AgentInfo* info = scene.mAgentList.GetHead(); info != nullptr; info = Scene::AgentInfoList::Next(info))
        ++count;
    if (reading ? !Meta::ReadContainerCount(stream, count, "Scene agent list") : !Meta::WriteContainerCount(stream, count))
        return false;
    if (!reading) {
        for (Scene::AgentInfo* info = scene.mAgentList.GetHead(); info != nullptr;
             info = Scene::AgentInfoList::Next(info)) {
            if (Meta::PerformOperation(info, infoType, nullptr, eMetaOp_Serialize, &stream) == eMetaOp_Fail)
                return false;
        }
        return stream.EndBlock();
    }
    for (int32_t i = 0; i < count; ++i) {
        auto* info = new Scene::AgentInfo();
        if (info == nullptr)
            return false;
        // Linked in before it is read, so an information whose read fails is still reachable
        // through the scene when the caller clears the list.
        scene.mAgentList.PushBack(info);
        // The stream is asked as well as the result, so a failed stream stops the loop here
        // instead of running on to the stored count.
        if (Meta::PerformOperation(info, infoType, nullptr, eMetaOp_Serialize, &stream) == eMetaOp_Fail ||
            stream.IsFailed())
            return false;
    }
    return stream.EndBlock() && !stream.IsFailed();
}

} // namespace

int Scene::MetaOperation_Serialize(void* object, MetaClassDescription* type, MetaMemberDescription* member,
                                   void* userData)
{
    if (object == nullptr || userData == nullptr)
        return eMetaOp_Fail;
    auto& scene = *static_cast<Scene*>(object);
    auto& stream = *static_cast<MetaStream*>(userData);
    const bool reading = stream.GetMode() == MetaStream::eMode_Read;
    // Reading appends to the list, so a scene that already holds agents would end up with old and
    // new ones mixed.
    if (reading && (scene.mbActive || scene.mAgentList.GetHead() != nullptr)) {
        ConsoleLine(0, nullptr) << "Scene::Serialize: \"" << scene.mName << "\" already holds agents; not read";
        return eMetaOp_Fail;
    }
    // The order is the stored layout: members first, agents after. The list is not touched once
    // the members have failed.
    if (Meta::MetaOperation_SerializeDefault(object, type, member, userData) == eMetaOp_Fail || stream.IsFailed() ||
        !SerializeAgentList(scene, stream)) {
        if (reading) {
            ConsoleLine(0, nullptr) << "Scene::Serialize: the scene \"" << scene.mName << "\" is damaged";
            scene.ClearAgentInfos();
        }
        return eMetaOp_Fail;
    }
    if (!reading)
        return eMetaOp_Succeed;

    // Indexes the complete list first; the loop below then takes the transient ones out through
    // UnlinkAgentInfo.
    scene.IndexAgentInfos();
    AgentInfo* info = scene.mAgentList.GetHead();
    while (info != nullptr) {
        // Fetched before the delete, which would take the link to the next entry with it.
        AgentInfo* next = AgentInfoList::Next(info);
        // Transient informations are dropped on reading only. The write loop stores each entry of
        // the list, which keeps the stored count true.
        if (info->IsTransient()) {
            scene.UnlinkAgentInfo(info);
            delete info;
        }
        info = next;
    }
    return eMetaOp_Succeed;
}

int Scene::AgentInfo::MetaOperation_Serialize(void* object, MetaClassDescription* type, MetaMemberDescription* member,
                                              void* userData)
{
    if (object == nullptr || userData == nullptr)
        return eMetaOp_Fail;
    auto& info = *static_cast<AgentInfo*>(object);
    auto& stream = *static_cast<MetaStream*>(userData);
    // Source links exist only in memory: the file names the information's own parents.
    const bool unlink = stream.GetMode() == MetaStream::eMode_Write && GetLoadedScene(info.mhSourceScene) != nullptr;
    if (unlink)
        info.UnlinkSourceProps();
    // The result is held back so that the source links return even after a failed write.
    const int result = Meta::MetaOperation_SerializeDefault(object, type, member, userData);
    if (unlink)
        info.LinkSourceProps();
    return result;
}
