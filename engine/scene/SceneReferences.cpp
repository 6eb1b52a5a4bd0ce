// Referenced scenes: a scene takes the agents of the scenes it references as its own, each
// inheriting the referenced definition down the whole chain. References come from untrusted
// files, so every walk keeps the scenes on its path and cuts a cycle instead of recursing on.
#include "scene/Scene.h"

#include "foundation/ConsoleLine.h"
#include "resources/HandleObjectInfo.h"
#include "scene/Agent.h"

#include <functional>
#include <set>
#include <string>

namespace {

// The scene a handle resolves to, loading it when needed; null when it cannot be had.
Scene* ResolveScene(const Handle<Scene>& handle)
{
    HandleObjectInfo* entry = handle.GetHandleObjectInfo();
    // The class is compared before GetObject, so an entry holding another kind of resource gives
    // null and is never read as a Scene.
    if (entry == nullptr || entry->GetClassDescription() != GetMetaClassDescription<Scene>())
        return nullptr;
    return handle.GetObject();
}

// Tells a scene that the cache has put away from one that was never there. AddReference,
// RemoveReferencedScene and CreateReferencedAgents still accept a handle that does not resolve
// when this holds. A handle without an entry gives false.
bool IsUnloadedByCache(const HandleBase& handle)
{
    HandleObjectInfo* entry = handle.GetHandleObjectInfo();
    return entry != nullptr && entry->HasFlag(HandleObjectInfo::eUnloadedByCache);
}

// The scenes of one walk from its start down to the scene being visited.
class ReferencePath {
public:
    explicit ReferencePath(const char* walk) : mWalk(walk) {}

    bool Contains(const Scene* scene) const
    {
        // Compares addresses, not names. Only the scenes between the start and the current one are
        // listed, so a scene reached by two separate branches is no cycle.
        for (const Scene* s : mScenes) {
            if (s == scene)
                return true;
        }
        return false;
    }
    // Says once which scenes form the cycle: every walk over them meets it again.
    void ReportCycle(const Scene& repeated)
    {
        if (mbReported)
            return;
        // Set before the text is built, so one walk reports at most one cycle, even if it meets
        // several different ones.
        mbReported = true;
        std::string path;
        for (const Scene* s : mScenes)
            path.append("\"").append(s->GetName().c_str()).append("\" -> ");
        path.append("\"").append(repeated.GetName().c_str()).append("\"");
        // Shared by all walks for the whole run and keyed by the path text. If A references B and
        // B references A, a walk from A gives "A" -> "B" -> "A", and that text is printed once,
        // whichever walk met it first.
        static std::set<std::string> sReported;
        if (!sReported.insert(path).second)
            return;
        ConsoleLine(0, nullptr) << mWalk << ": cyclic scene reference " << path.c_str() << "; skipped\n";
    }
    void Push(const Scene* scene) { mScenes.AppendElement(scene); }
    // Takes off the last scene, so each Pop needs its own earlier Push; on an empty path the index
    // would be -1.
    void Pop() { mScenes.RemoveElement(mScenes.GetSize() - 1); }

private:
    const char* mWalk;
    DCArray<const Scene*> mScenes;
    bool mbReported = false;
};

// Visits every element of the reference tree below scene whose scene loads, depth first.
void WalkReferences(Scene& scene, ReferencePath& path, const std::function<void(HandleLock<Scene>&)>& visit)
{
    // The scene stays on the path while everything below it is walked, and comes off at the end so
    // that sibling branches start from the same path.
    path.Push(&scene);
    for (int i = 0; i < scene.mReferencedScenes.GetSize(); ++i) {
        HandleLock<Scene>& element = scene.mReferencedScenes[i];
        Scene* referenced = ResolveScene(element);
        if (referenced == nullptr)
            continue;
        if (path.Contains(referenced)) {
            path.ReportCycle(*referenced);
            continue;
        }
        // Called once per element, not once per scene. If A references B and C, and both reference
        // D, D is visited twice, so a locking walk counts it twice and the matching unlocking walk
        // takes both back. The visitor must not change the reference lists, since element points
        // into one.
        visit(element);
        WalkReferences(*referenced, path, visit);
    }
    path.Pop();
}

// Changes the count on the cache entry, which every handle to that scene shares. An element
// without an entry is left out.
void AddLock(HandleLock<Scene>& element, int delta)
{
    if (HandleObjectInfo* entry = element.GetHandleObjectInfo())
        entry->ModifyLockCount(delta);
}

// Matches by cache entry, so the scene need not be loaded to be found. Returns the first match, or
// -1.
int FindReference(const Scene& scene, const HandleBase& handle)
{
    for (int i = 0; i < scene.mReferencedScenes.GetSize(); ++i) {
        if (scene.mReferencedScenes[i].GetHandleObjectInfo() == handle.GetHandleObjectInfo())
            return i;
    }
    return -1;
}

// Target is the same-named information one level up, and receives the handle of the scene visited
// here if that scene has the agent too. With A referencing B and B referencing C, all holding
// "Door", a walk from A sets the source of B's Door to C and that of A's Door to B.
void LinkReferenceSourcesWalk(Scene::AgentInfo& info, const Handle<Scene>& handle, Scene::AgentInfo* target,
                              ReferencePath& path)
{
    Scene* scene = ResolveScene(handle);
    if (scene == nullptr)
        return;
    if (path.Contains(scene)) {
        path.ReportCycle(*scene);
        return;
    }
    Scene::AgentInfo* own = scene->FindAgentInfo(info.mAgentName.View());
    path.Push(scene);
    // All references are walked with the same target, so when several of them hold the agent, the
    // last one in the list becomes its source. If this scene lacks the agent, own is null and its
    // direct references link nothing to it.
    for (int i = 0; i < scene->mReferencedScenes.GetSize(); ++i) {
        const Handle<Scene> below(scene->mReferencedScenes[i].GetHandleObjectInfo());
        LinkReferenceSourcesWalk(info, below, own, path);
    }
    path.Pop();
    if (own != nullptr && target != nullptr)
        target->mhSourceScene = handle;
}

} // namespace

// ---- Informations ----

Scene::AgentInfo::AgentInfo(const AgentInfo& other)
    : ListNode<AgentInfo, 0>(), mAgentName(other.mAgentName), mAgentSceneProps(other.mAgentSceneProps),
      mhRuntimeProps(other.mhRuntimeProps), mhSourceScene(other.mhSourceScene)
{
    // The list node starts fresh and mpAgent is not taken over, so the copy belongs to no list;
    // the caller has to list it, as Import does.
    CopySceneProps(other);
}

Scene::AgentInfo& Scene::AgentInfo::operator=(const AgentInfo& other)
{
    // Without this, assigning an information to itself would clear the very keys it is about to
    // copy.
    if (this == &other)
        return *this;
    mAgentName = other.mAgentName;
    // Old parents and keys go first, because CopySceneProps only adds to what is there. The list
    // position and mpAgent of this information stay as they are.
    mAgentSceneProps.DetachFromParents();
    mAgentSceneProps.ClearKeys(false);
    CopySceneProps(other);
    mhRuntimeProps = other.mhRuntimeProps;
    mhSourceScene = other.mhSourceScene;
    return *this;
}

void Scene::AgentInfo::CopySceneProps(const AgentInfo& other)
{
    // Reading the source's keys changes nothing in it.
    auto& source = const_cast<PropertySet&>(other.mAgentSceneProps);
    mAgentSceneProps.ImportKeysFrom(source, false, false, Handle<PropertySet>());
    for (const Handle<PropertySet>& parent : source.GetParentList())
        mAgentSceneProps.AddParent(parent, false);
    // The flags include eAgentInfoProps when the source carries it, so a copy used as a parent is
    // still recognised by UnlinkSourceProps.
    mAgentSceneProps.mPropertyFlags = source.mPropertyFlags;
}

// Only fills in mhSourceScene along the tree; LinkSourceProps later turns those handles into
// property set parents. With a null target the handle of the top scene itself is stored nowhere,
// only the levels below it are linked.
void Scene::AgentInfo::LinkReferenceSources(const Handle<Scene>& scene, AgentInfo* target)
{
    ReferencePath path("Scene::AgentInfo::LinkReferenceSources");
    LinkReferenceSourcesWalk(*this, scene, target, path);
}

// Climbs from information to information through mhSourceScene. If Door in A has source B and Door
// in B has source C, B's set becomes a parent of A's and C's a parent of B's. The climb ends at
// the first information whose source scene is not to be had.
void Scene::AgentInfo::LinkSourceProps()
{
    ReferencePath path("Scene::AgentInfo::LinkSourceProps");
    AgentInfo* info = this;
    while (true) {
        Scene* source = GetLoadedScene(info->mhSourceScene);
        if (source == nullptr)
            return;
        if (path.Contains(source)) {
            path.ReportCycle(*source);
            return;
        }
        // Without a same-named information there is nothing to inherit from.
        AgentInfo* parent = source->FindAgentInfo(info->mAgentName.View());
        // An information whose source is its own scene finds itself here, and would otherwise
        // become its own parent.
        if (parent == nullptr || parent == info)
            return;
        path.Push(source);
        // The mark by which unlinking finds the parent again, also on a scene never activated.
        parent->mAgentSceneProps.mPropertyFlags.Set(eAgentInfoProps);
        info->mAgentSceneProps.AddParent(parent->mAgentSceneProps.GetHandleToSelf(), true);
        info = parent;
    }
}

// Undoes LinkSourceProps for the whole chain, not just for this information: the sets in the
// source scenes lose their marked parents too.
void Scene::AgentInfo::UnlinkSourceProps()
{
    ReferencePath path("Scene::AgentInfo::UnlinkSourceProps");
    DCArray<AgentInfo*> chain;
    AgentInfo* info = this;
    while (info != nullptr) {
        // Added before its source is looked up, so the last information of the chain is also
        // cleared of marked parents.
        chain.AppendElement(info);
        Scene* source = GetLoadedScene(info->mhSourceScene);
        if (source == nullptr)
            break;
        if (path.Contains(source)) {
            path.ReportCycle(*source);
            break;
        }
        path.Push(source);
        AgentInfo* next = source->FindAgentInfo(info->mAgentName.View());
        info = next != info ? next : nullptr;
    }
    // From the bottom of the chain up, as the recursion would.
    for (int i = chain.GetSize() - 1; i >= 0; --i) {
        PropertySet& props = chain[i]->mAgentSceneProps;
        Set<Handle<PropertySet>> parents;
        // The parents are gathered into a separate set, so removing one does not disturb the loop
        // over them.
        props.GetParents(parents, false);
        for (const Handle<PropertySet>& parent : parents) {
            const PropertySet* set = parent.GetObject();
            // Only sets marked as an information's scene properties are removed; the agent's
            // ordinary parent sets stay.
            if (set != nullptr && set->mPropertyFlags.Test(eAgentInfoProps))
                props.RemoveParent(parent, 0);
        }
    }
}

// ---- The reference list ----

void Scene::AddReference(const Handle<Scene>& scene)
{
    // A scene that cannot be loaded is refused, unless the cache has merely unloaded it.
    if (scene.IsEmpty() || (ResolveScene(scene) == nullptr && !IsUnloadedByCache(scene)))
        return;
    if (FindReference(*this, scene) >= 0)
        return;
    mReferencedScenes.AppendElement(HandleLock<Scene>(scene));
    // Locks are taken here only if the scene already holds them on its references. Adding B, which
    // references C, then raises both B and C by one.
    if (mbReferencesLocked) {
        HandleLock<Scene>& element = mReferencedScenes[mReferencedScenes.GetSize() - 1];
        AddLock(element, 1);
        if (Scene* referenced = ResolveScene(element)) {
            ReferencePath path("Scene::AddReference");
            // This scene goes on the path first, so a reference back to it from below is cut as it
            // would be in a walk started here.
            path.Push(this);
            WalkReferences(*referenced, path, [](HandleLock<Scene>& e) { AddLock(e, 1); });
        }
    }
    // Goes over the whole list, not just the new reference; agents made from earlier references
    // are met again and skipped there.
    CreateReferencedAgents();
}

void Scene::MoveReferencedSceneToFront(const Handle<Scene>& scene)
{
    const int index = FindReference(*this, scene);
    // Covers both a scene that is not referenced and one that is already first.
    if (index <= 0)
        return;
    HandleLock<Scene> element = mReferencedScenes[index];
    mReferencedScenes.RemoveElement(index);
    // An empty slot at the end makes room for the shift. Moving C in [A, B, C] gives [A, B], then
    // [A, B, empty], then [A, A, B], and finally [C, A, B]. The order counts because
    // CreateReferencedAgents gives a new information the first reference that holds its name.
    mReferencedScenes.AppendElement(HandleLock<Scene>());
    for (int i = mReferencedScenes.GetSize() - 1; i > 0; --i)
        mReferencedScenes[i] = mReferencedScenes[i - 1];
    mReferencedScenes[0] = element;
}

void Scene::RemoveReferencedScene(const Handle<Scene>& scene)
{
    if (scene.IsEmpty() || (ResolveScene(scene) == nullptr && !IsUnloadedByCache(scene)))
        return;
    const int index = FindReference(*this, scene);
    if (index < 0)
        return;
    // The locks that adding it (or activation) took on its whole tree go back with it.
    if (mbReferencesLocked) {
        HandleLock<Scene>& element = mReferencedScenes[index];
        if (Scene* referenced = ResolveScene(element)) {
            ReferencePath path("Scene::RemoveReferencedScene");
            path.Push(this);
            // Mirrors the walk in AddReference; the counts only balance if the reference lists
            // below are the same as when the locks were taken.
            WalkReferences(*referenced, path, [](HandleLock<Scene>& e) { AddLock(e, -1); });
        }
        AddLock(element, -1);
    }
    mReferencedScenes.RemoveElement(index);
    // Only the agents are queued for removal; their informations stay listed. Agents whose source
    // is another scene are untouched.
    for (AgentInfo* info = mAgentList.GetHead(); info != nullptr; info = AgentInfoList::Next(info)) {
        if (info->mhSourceScene.GetHandleObjectInfo() == scene.GetHandleObjectInfo()) {
            if (Agent* agent = info->mpAgent.Get())
                QueueAgentRemoval(*agent);
        }
    }
}

// Resolving loads each scene on the way, so this also brings in the whole tree.
// UnlockReferencedScenes must follow once for each call, over the same reference lists.
void Scene::LockReferencedScenes()
{
    ReferencePath path("Scene::LockReferencedScenes");
    WalkReferences(*this, path, [](HandleLock<Scene>& e) { AddLock(e, 1); });
}

void Scene::UnlockReferencedScenes()
{
    ReferencePath path("Scene::UnlockReferencedScenes");
    WalkReferences(*this, path, [](HandleLock<Scene>& e) { AddLock(e, -1); });
}

void Scene::CreateReferencedAgents()
{
    for (int i = 0; i < mReferencedScenes.GetSize(); ++i) {
        const Handle<Scene> element(mReferencedScenes[i].GetHandleObjectInfo());
        Scene* referenced = ResolveScene(element);
        // A scene that references itself is passed over, as its agents are already its own.
        if (referenced == nullptr || referenced == this)
            continue;
        for (AgentInfo* source = referenced->mAgentList.GetHead(); source != nullptr;
             source = AgentInfoList::Next(source)) {
            // Sets the sources below the referenced scene first, so that the chain from the new
            // agent reaches past the direct reference.
            source->LinkReferenceSources(referenced->GetHandle(), nullptr);
            // An information this scene already has is reused, with its own scene properties,
            // instead of being replaced by a new one.
            AgentInfo* info = FindAgentInfo(source->mAgentName.View());
            if (info == nullptr) {
                info = new AgentInfo();
                if (info == nullptr)
                    return;
                info->mAgentName = source->mAgentName;
                info->mhSourceScene = element;
                ListAgentInfo(info);
                // The map key is the lower-case name, while the information keeps the name as
                // written.
                mAgentInfoMap[info->mAgentName.ToLowerCopy()] = info;
            }
            if (info->mpAgent) {
                ConsoleLine(0, nullptr) << "Scene::CreateReferencedAgents" << ": An agent named \""
                                        << source->mAgentName << "\" already exists\n";
                ConsoleLine(0, nullptr) << "Scene::CreateReferencedAgents" << ": Can't create referenced agent.\n";
                continue;
            }
            // An existing source is kept while it resolves or is only unloaded by the cache;
            // otherwise this reference takes its place.
            if (info->mhSourceScene.IsEmpty() ||
                (ResolveScene(info->mhSourceScene) == nullptr && !IsUnloadedByCache(info->mhSourceScene)))
                info->mhSourceScene = element;
            CreateAgentFromInfo(*info);
        }
    }
}

void Scene::UnlinkAllSourceProps()
{
    for (AgentInfo* info = mAgentList.GetHead(); info != nullptr; info = AgentInfoList::Next(info)) {
        // Informations may share part of a chain; a later one then finds sets with no marked
        // parent left, and nothing more is removed.
        if (GetLoadedScene(info->mhSourceScene) != nullptr)
            info->UnlinkSourceProps();
    }
}

void Scene::Import(const Handle<Scene>& scene, const String& filter)
{
    Scene* source = ResolveScene(scene);
    if (source == nullptr || source == this)
        return;
    for (AgentInfo* info = source->mAgentList.GetHead(); info != nullptr; info = AgentInfoList::Next(info)) {
        // The filter is a case-sensitive part of the name: "Door" takes "FrontDoor" but not
        // "backdoor". An empty filter takes every agent.
        if (!filter.Empty() && info->mAgentName.View().find(filter.View()) == std::string_view::npos)
            continue;
        if (FindAgentInfo(info->mAgentName.View()) != nullptr) {
            ConsoleLine(0, nullptr) << "Scene::Import" << ": Can't import \"" << info->mAgentName
                                    << "\", an agent with the same name already exists in \"" << mName << "\".\n";
            continue;
        }
        // A full copy that keeps the original's own source scene; the scene imported from is not
        // added to the references.
        auto* copy = new AgentInfo(*info);
        if (copy == nullptr)
            return;
        ListAgentInfo(copy);
        CreateAgentFromInfo(*copy);
        mAgentInfoMap[copy->mAgentName.ToLowerCopy()] = copy;
    }
}
