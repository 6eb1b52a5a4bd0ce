/*
 * Looks up which agent stands for an actor, and whether a name is an actor key or a listed action
 * actor. The member queries work on one map; the Game functions first open the map named in the
 * preferences through a local handle, then ask it the same question. No opened map is kept between
 * those calls, so a map that cannot be opened is reported again on each one.
 */
#include "language/ActorAgentMapper.h"

#include "foundation/ConsoleLine.h"
#include "language/LanguageMeta.h"
#include "language/LanguagePrefs.h"
#include "meta/MetaIntrinsicTypes.h"

namespace {

constexpr int kMissingActorKind = 2;

// The game's map, or null after the Part's warnings: one when it cannot be opened, and one more
// before it when the preferences do not name it.
const ActorAgentMapper* OpenGameMap(Handle<ActorAgentMapper>& handle)
{
    String name;
    // Without a preferences object, name stays empty and the handle unset, so only the second
    // warning is printed.
    if (LanguagePrefs::GetPrefs().GetObject() != nullptr) {
        if (LanguagePrefs::GetString("Actor to Agent Map", name))
            handle.SetObjectByName(name);
        else
            ConsoleLine(0, nullptr) << "warning: actor agent map not specified in prefs";
    }
    // The name may belong to a resource of another type; only a map is used as one.
    const bool isMap = handle.GetObjectDescription() == GetMetaClassDescription<ActorAgentMapper>();
    const ActorAgentMapper* map = isMap ? handle.GetObject() : nullptr;
    if (map == nullptr)
        ConsoleLine(0, nullptr) << "warning: unable to open actor agent map: " << name;
    // The map is reached through the caller's handle, which callers keep in scope until they have
    // finished with the pointer.
    return map;
}

}  // namespace

ActorAgentMapper::ActorAgentMapper() { mActorAgentMap.mPropertyFlags.Set(kActorMapSet); }

ActorAgentMapper::ActorAgentMapper(const ActorAgentMapper& other)
    : mActorAgentMap(other.mActorAgentMap), mActionActors(other.mActionActors)
{
}

bool ActorAgentMapper::FindAgent(const String& actor, String& agent) const
{
    const auto it = mActorAgentMap.mKeyMap.find(Symbol(actor));
    if (it == mActorAgentMap.mKeyMap.end())
        return false;
    const PropertySet::KeyInfo* info = it->second;
    // A value of another type names no agent.
    if (info == nullptr || info->IsRemovalPending() || info->GetValue() == nullptr ||
        info->GetValueType() != GetMetaClassDescription<String>())
        return false;
    // The type comparison above is what makes this cast valid; on every false return agent keeps
    // its earlier value.
    agent = *static_cast<const String*>(info->GetValue());
    return true;
}

bool ActorAgentMapper::HasActorKey(const String& name) const
{
    const auto it = mActorAgentMap.mKeyMap.find(Symbol(name));
    // Looser than FindAgent: a key whose value is missing or not a String still counts, so this
    // can be true where FindAgent fails.
    return it != mActorAgentMap.mKeyMap.end() && it->second != nullptr && !it->second->IsRemovalPending();
}

bool ActorAgentMapper::IsActionActor(const String& name) const
{
    for (const String& actor : mActionActors) {
        // A linear scan that ignores case, over a list separate from the map's keys; a name may be
        // in one and not the other.
        if (actor.EqualsNoCase(name))
            return true;
    }
    return false;
}

String ActorAgentMapper::GameActorToAgent(const String& actor)
{
    Handle<ActorAgentMapper> handle;
    const ActorAgentMapper* map = OpenGameMap(handle);
    String agent;
    // A map that failed to open has already been reported, so this warning is only for a missing
    // agent; both cases return an empty string.
    if (map != nullptr && !map->FindAgent(actor, agent))
        ConsoleLine(kMissingActorKind, nullptr) << " warning: unable to find agent for actor: " << actor;
    return agent;
}

bool ActorAgentMapper::GameHasActorKey(const String& name)
{
    Handle<ActorAgentMapper> handle;
    const ActorAgentMapper* map = OpenGameMap(handle);
    // False can mean either that the key is absent or that no map could be opened.
    return map != nullptr && map->HasActorKey(name);
}

bool ActorAgentMapper::GameIsActorName(const String& name)
{
    Handle<ActorAgentMapper> handle;
    const ActorAgentMapper* map = OpenGameMap(handle);
    return map != nullptr && map->IsActionActor(name);
}
