#pragma once
// The engine tests' way to stand agents in a room without files: a scene and class property
// sets made in memory and held by the cache under their names.

#include "meta/MetaType.h"
#include "resources/HandleMeta.h"
#include "resources/ObjCacheMgr.h"
#include "resources/PropertySet.h"
#include "scene/AgentModules.h"
#include "scene/Scene.h"

#include <initializer_list>
#include <string>

// An active scene of that name, cached as "<name>.scene".
inline Scene* MakeActiveScene(const char* name)
{
    auto* scene = static_cast<Scene*>(GetMetaClassDescription<Scene>()->New());
    scene->SetName(String(name));
    ObjCacheMgr::Get()->AddCachedObject<Scene>(String((std::string(name) + ".scene").c_str()), scene);
    scene->Activate();
    return scene;
}

// A class property set with the defaults of those modules as its parents, cached under the name.
inline Handle<PropertySet> MakeModuleClassSet(const char* name, std::initializer_list<int> modules)
{
    auto* set = static_cast<PropertySet*>(GetMetaClassDescription<PropertySet>()->New());
    Handle<PropertySet> handle(ObjCacheMgr::Get()->AddCachedObject<PropertySet>(String(name), set));
    for (int module : modules)
        set->AddParent(AgentModules::GetModuleProps(module), false);
    return handle;
}
