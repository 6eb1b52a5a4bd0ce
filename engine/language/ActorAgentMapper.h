#pragma once
// The actor-to-agent map ("aam"): dialog lines name the actors who speak them, scenes hold agents
// whose names need not match. One map, named by the preference "Actor to Agent Map", serves the
// whole game; actor names are compared as Symbols (so without regard to ASCII case).

#include "foundation/Set.h"
#include "foundation/String.h"
#include "resources/PropertySet.h"

class ActorAgentMapper {
public:
    // mPropertyFlags bit of the map's set.
    static constexpr int32_t kActorMapSet = 0x40;

    ActorAgentMapper();
    // The copy's map holds no actor keys (a property set copies empty); the action actors copy.
    ActorAgentMapper(const ActorAgentMapper& other);
    ActorAgentMapper& operator=(const ActorAgentMapper&) = delete;

    // The game's map: the agent of an actor, or empty with a warning.
    static String GameActorToAgent(const String& actor);
    static bool GameHasActorKey(const String& name);
    static bool GameIsActorName(const String& name);

    // The same questions of this map (keys of the map itself, not of its parents).
    bool FindAgent(const String& actor, String& agent) const;
    bool HasActorKey(const String& name) const;
    bool IsActionActor(const String& name) const;

    // Actor name (a Symbol key) to agent name (a String value).
    PropertySet mActorAgentMap;
    Set<String> mActionActors;
};
