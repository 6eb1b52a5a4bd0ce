#pragma once
// The agent modules that the rooms above the scene own, one row each: how the module attaches to an
// agent being set up, and how its file of default keys is written. The scene's module list
// (AgentModules) runs the attach operations in its order and the writers in theirs, beside the
// modules the scene owns itself. Filled once by engine/services/EngineWiring.cpp, as a table of
// joints is: a row left out of the fill does not compile. Adding a module owned above adds a row
// here and its fill there.

#include "resources/HandleBase.h"

class Agent;
class PropertySet;

// One module as the room that owns it describes it.
class AgentModuleDescription {
public:
    // Called only when the agent's runtime set has the module's set among its parents and the
    // module's own condition holds; it makes the module and adds it to the agent's node.
    using Attach = void (*)(Agent& agent, const Handle<PropertySet>& moduleProps);
    // False when the module's file could not be written.
    using WriteDefaults = bool (*)();

    // Explicit, so that a table's designated initialiser that leaves a row out does not compile.
    explicit constexpr AgentModuleDescription() = default;
    // A module of keys only attaches nothing (null); one whose file the game supplies has no
    // writer (null).
    constexpr AgentModuleDescription(Attach attach, WriteDefaults writeDefaults)
        : mpAttach(attach)
        , mpWriteDefaults(writeDefaults)
    {
    }

    Attach mpAttach = nullptr;
    WriteDefaults mpWriteDefaults = nullptr;
};

struct AgentModuleTable {
    AgentModuleDescription SkeletonInstance;       // animation
    AgentModuleDescription Renderable;             // render
    AgentModuleDescription Text;                   // render
    AgentModuleDescription Rollover;               // render
    AgentModuleDescription Cursor;                 // render: keys only
    AgentModuleDescription AfterEffect;            // render
    AgentModuleDescription Style;                  // chore
    AgentModuleDescription LipSync;                // chore
    AgentModuleDescription MoviePlayer;            // app
    AgentModuleDescription DialogChoice;           // dialog: a file of keys only
    AgentModuleDescription DlgChoicePresentation;  // dialog: a file of keys only
    AgentModuleDescription PathTo;                 // navigation
    AgentModuleDescription NavCam;                 // navigation
    AgentModuleDescription FootSteps;              // navigation
    AgentModuleDescription WalkAnimator;           // navigation

    static const AgentModuleTable& Get() { return sJoints; }

private:
    friend struct JointWiring;
    template <class>
    friend class ScopedJoints;
    // Named as the tables of joints name theirs: the wiring and the tests reach them alike.
    static AgentModuleTable sJoints;
};
