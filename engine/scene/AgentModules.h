#pragma once
// Which modules an agent gets is decided by its properties alone: each module has a property set
// of its own ("module_camera.prop" for the camera) holding its keys with their defaults, and an
// agent whose runtime set has that set among its parents, at any depth, gets the module when it
// is set up. The sets are bound by name at start-up and load through the object cache on first
// use; the module files themselves are written by WriteAllModuleDefaults, a maintenance step that
// start-up never runs (games ship the files).

#include "foundation/MetaDescriptionHook.h"
#include "foundation/Symbol.h"
#include "meta/MetaType.h"
#include "resources/HandleBase.h"

class Agent;
class MetaClassDescription;
class PropertySet;

class AgentModules {
public:
    // The module property sets, in the order they are bound.
    enum ModuleSet {
        eScene,
        eLight,
        eCamera,
        eSelectable,
        eSkeleton,
        eRenderable,
        ePathTo,
        eNavCam,
        eText,
        eRollover,
        eTrigger,
        eDialog,
        eFootSteps,
        eWalkAnimator,
        eStyle,
        eCursor,
        eLipSync,
        eMoviePlayer,
        eAfterEffect,
        eModuleSetCount
    };

    static const char* GetModuleFileName(int set);
    static const Handle<PropertySet>& GetModuleProps(int set);

    // Start-up, once the preference files are set up: binds every module set's handle by name.
    static void InitModuleProps();
    // Shutdown: lets the handles go.
    static void ReleaseModuleProps();

    // Runs every module's attach operation in the module list's order. A module whose set does
    // not load attaches nothing.
    static void AttachModules(Agent& agent);
    // The attach operation of a module that is one object made for its agent: when the agent has
    // a node and its runtime set has the module's set among its parents, a T is made, given its
    // agent through bind and added to the agent's node under the empty name.
    template <class T, void (T::*bind)(Agent*) = &T::SetAgent>
    static void AttachObject(Agent& agent, const Handle<PropertySet>& moduleProps)
    {
        if (!CanAttach(agent, moduleProps))
            return;
        T* object = new T();
        if (object == nullptr) {
            NoRoomFor(agent, GetMetaClassDescription<T>());
            return;
        }
        (object->*bind)(&agent);
        AddToNode(agent, object, GetMetaClassDescription<T>());
    }

    // Writes "module_null.prop" and then every module's file through its default writer; true
    // when every file written was written whole.
    static bool WriteAllModuleDefaults();
    // Writes one module file under the game data's "Properties\Modules\": an empty set filled by
    // fill, stored whole. False, and nothing written, when the file cannot be made.
    static bool WriteModuleFile(const char* fileName, void (*fill)(PropertySet& set));
    // Gives a module file's key the default value of a type that a room above the scene's
    // describes: that room registers the type at start-up, before any module file is written,
    // and the key takes the type its registration named.
    template <class T>
    static void WriteDefaultDescribedAbove(PropertySet& set, Symbol key)
    {
        const T value{};
        WriteDefault(set, key, &value, MetaDescriptionHook<T>::Get());
    }

    // The same for an empty handle of a resource type of a room above, found by the name its
    // handle type is registered under (every handle has the layout of HandleBase).
    static void WriteEmptyHandleDescribedAbove(PropertySet& set, Symbol key, const char* handleTypeName);

private:
    static bool CanAttach(Agent& agent, const Handle<PropertySet>& moduleProps);
    static void NoRoomFor(const Agent& agent, const MetaClassDescription* type);
    static void AddToNode(Agent& agent, void* object, MetaClassDescription* type);
    // Nothing is written for a type nobody has described.
    static void WriteDefault(PropertySet& set, Symbol key, const void* value, MetaClassDescription* type);
};
