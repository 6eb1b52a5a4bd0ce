#pragma once
// The agent modules that the rooms above the scene own, one row each: how the module attaches to an
// agent being set up, and how its file of default keys is written. The scene's module list
// (AgentModules) runs the attach operations in its order and the writers in theirs, beside the
// modules the scene owns itself. Filled once by engine/services/EngineWiring.cpp, as a table of
// joints is: a row left out of the fill does not compile, and one the fill leaves unfilled stops
// the start (JointTables::CheckStartUp). Adding a module owned above adds a row here, its name in
// kNames and its fill there.

#include "foundation/JointTables.h"
#include "resources/HandleBase.h"

#include <cstdint>

class Agent;
class PropertySet;

// One module as the room that owns it describes it. Each row says which of three it is, by the
// function that makes it; a row made by none is unfilled, and start-up refuses it as it refuses an
// empty joint.
class AgentModuleDescription {
public:
    // Called only when the agent's runtime set has the module's set among its parents and the
    // module's own condition holds; it makes the module and adds it to the agent's node.
    using Attach = void (*)(Agent& agent, const Handle<PropertySet>& moduleProps);
    // False when the module's file could not be written.
    using WriteDefaults = bool (*)();

    enum class Kind : uint8_t {
        kUnfilled,
        kModule,          // attaches a module object and writes its file of defaults
        kKeysOnly,        // attaches nothing: its file of defaults gives the agent keys only
        kSuppliedByGame,  // attaches a module object; its file comes with the game, nothing writes it
    };

    // Explicit, so that a table's designated initialiser that leaves a row out does not compile.
    explicit constexpr AgentModuleDescription() = default;

    static constexpr AgentModuleDescription Module(Attach attach, WriteDefaults writeDefaults)
    {
        return AgentModuleDescription(Kind::kModule, attach, writeDefaults);
    }
    static constexpr AgentModuleDescription KeysOnly(WriteDefaults writeDefaults)
    {
        return AgentModuleDescription(Kind::kKeysOnly, nullptr, writeDefaults);
    }
    static constexpr AgentModuleDescription SuppliedByGame(Attach attach)
    {
        return AgentModuleDescription(Kind::kSuppliedByGame, attach, nullptr);
    }

    // The row says what it is and has exactly the functions its kind needs.
    constexpr bool IsFilled() const
    {
        switch (mKind) {
        case Kind::kModule:
            return mpAttach != nullptr && mpWriteDefaults != nullptr;
        case Kind::kKeysOnly:
            return mpAttach == nullptr && mpWriteDefaults != nullptr;
        case Kind::kSuppliedByGame:
            return mpAttach != nullptr && mpWriteDefaults == nullptr;
        case Kind::kUnfilled:
            break;
        }
        return false;
    }

    Kind mKind = Kind::kUnfilled;
    Attach mpAttach = nullptr;
    WriteDefaults mpWriteDefaults = nullptr;

private:
    constexpr AgentModuleDescription(Kind kind, Attach attach, WriteDefaults writeDefaults)
        : mKind(kind)
        , mpAttach(attach)
        , mpWriteDefaults(writeDefaults)
    {
    }
};

struct AgentModuleTable {
    AgentModuleDescription SkeletonInstance;       // animation
    AgentModuleDescription Renderable;             // render
    AgentModuleDescription Text;                   // render
    AgentModuleDescription Rollover;               // render
    AgentModuleDescription Cursor;                 // render
    AgentModuleDescription AfterEffect;            // render
    AgentModuleDescription Style;                  // chore
    AgentModuleDescription LipSync;                // chore
    AgentModuleDescription MoviePlayer;            // app
    AgentModuleDescription DialogChoice;           // dialog
    AgentModuleDescription DlgChoicePresentation;  // dialog
    AgentModuleDescription PathTo;                 // navigation
    AgentModuleDescription NavCam;                 // navigation
    AgentModuleDescription FootSteps;              // navigation
    AgentModuleDescription WalkAnimator;           // navigation

    static const AgentModuleTable& Get() { return sJoints; }
    static constexpr const char* kNames[] = {
        "SkeletonInstance", "Renderable", "Text",         "Rollover",     "Cursor",
        "AfterEffect",      "Style",      "LipSync",      "MoviePlayer",  "DialogChoice",
        "DlgChoicePresentation", "PathTo", "NavCam",      "FootSteps",    "WalkAnimator",
    };

private:
    friend struct JointWiring;
    template <class>
    friend class ScopedJoints;
    // Named as the tables of joints name theirs: the wiring and the tests reach them alike.
    static AgentModuleTable sJoints;
    static const JointTable kTable;
};
