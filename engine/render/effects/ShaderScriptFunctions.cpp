// The shader script functions that change how an agent's mesh is lit and textured: light groups,
// texture transforms and visibility, texture and light-map replacements and toon outline colours.
// Missing agents, mesh objects, meshes and textures make them do nothing; none reports a script
// error. Each reads its arguments, clears the stack and returns exactly its results.

#include "render/effects/ShaderScriptArguments.h"

#include "foundation/ConsoleLine.h"
#include "foundation/Map.h"
#include "foundation/Set.h"
#include "meta/MetaContainerTypes.h"
#include "meta/MetaFoundationTypes.h"
#include "meta/MetaIntrinsicTypes.h"
#include "resources/HandleMeta.h"
#include "resources/PropertySet.h"
#include "scene/Node.h"
#include "scene/SceneScriptArguments.h"
#include "script/ScriptHandles.h"
#include "script/ScriptManager.h"
#include "script/ScriptRegistration.h"

#include <cctype>
#include <cstdio>

#include <vector>

extern "C" {
#include "lua.h"
}

namespace ShaderScript {

RenderObject_Mesh* MeshObjectOf(const Ptr<Agent>& agent)
{
    return agent && agent->mpNode ? agent->mpNode->GetObject<RenderObject_Mesh>(Symbol(), false) : nullptr;
}

D3DMesh* MeshOf(RenderObject_Mesh* object)
{
    if (object == nullptr)
        return nullptr;
    Handle<D3DMesh> handle = object->GetMeshHandle();
    return handle.IsEmpty() ? nullptr : handle.GetObject();
}

String StringArgument(lua_State* L, int index)
{
    return lua_type(L, index) == LUA_TSTRING ? String(lua_tostring(L, index)) : String();
}

Color ColorArgument(lua_State* L, int index)
{
    Color colour(0.0f, 0.0f, 0.0f, 1.0f);
    if (!lua_isnone(L, index))
        ScriptManager::ToColor(L, index, colour);
    return colour;
}

bool Uses(const RenderObject_Mesh::TextureInstance& instance, const Handle<ZarnTexture>& texture)
{
    const HandleObjectInfo* mine = instance.mhTexture.GetHandleObjectInfo();
    const HandleObjectInfo* theirs = texture.GetHandleObjectInfo();
    if (mine != nullptr || theirs != nullptr)
        return mine == theirs;
    return false;
}

int LastIndexOf(const DCArray<String>& names, const String& name)
{
    // Resource names are case-blind: the cache keeps them lower case, meshes as they were written.
    const auto same = [](const String& a, const String& b) {
        if (a.Length() != b.Length())
            return false;
        for (size_t k = 0; k < a.Length(); ++k) {
            if (std::tolower(static_cast<unsigned char>(a.c_str()[k])) !=
                std::tolower(static_cast<unsigned char>(b.c_str()[k])))
                return false;
        }
        return true;
    };
    for (int i = names.GetSize() - 1; i >= 0; --i) {
        if (same(names[i], name))
            return i;
    }
    return -1;
}

}  // namespace ShaderScript

namespace {

using namespace ShaderScript;
using StringMap = Map<String, String>;

ScriptFunctionGroup sShaderGroup;

const Symbol kLightingGroups("Render Lighting Groups");
const Symbol kLightGroups("Light Groups");
const Symbol kLightMapOverrides("Render LightMap Overrides");

// A texture argument and whether it loads.
struct TextureArgument {
    Handle<ZarnTexture> mHandle;
    bool Loads() { return !mHandle.IsEmpty() && mHandle.GetObject() != nullptr; }
};

TextureArgument TextureAt(lua_State* L, int index)
{
    return TextureArgument{ScriptManager::ToHandle<ZarnTexture>(L, index)};
}

// The agent's mesh object made ready to draw, so its texture instances exist.
RenderObject_Mesh* PreparedMeshObject(const Ptr<Agent>& agent)
{
    RenderObject_Mesh* object = MeshObjectOf(agent);
    if (object != nullptr)
        object->PrepareToDraw();
    return object;
}

// ShaderSetLightGroup(agent, group name [, in scene properties = true]) → nothing; puts every
// diffuse texture of the agent's mesh into the lighting group, recorded in the agent's scene (or
// own) properties.
int luaShaderSetLightGroup(lua_State* L)
{
    Ptr<Agent> agent = LuaGetAgent(L, 1);
    const String name = StringArgument(L, 2);
    const bool toParent = lua_gettop(L) == 3 ? lua_toboolean(L, 3) != 0 : true;
    lua_settop(L, 0);
    RenderObject_Mesh* object = MeshObjectOf(agent);
    const D3DMesh* mesh = MeshOf(object);
    if (mesh == nullptr)
        return 0;
    Handle<PropertySet> target = toParent ? agent->GetParentProps() : Handle<PropertySet>(agent->mhProps);
    PropertySet* props = target.IsEmpty() ? nullptr : target.GetObject();
    if (props == nullptr)
        return 0;
    StringMap groups;
    props->GetKeyValue(kLightingGroups, groups);
    for (const String& texture : mesh->mDiffuseTextureNames)
        groups[texture] = name;
    props->SetKeyValue(kLightingGroups, groups);
    return 0;
}

// "LightAddGroup" and "LightRemoveGroup": the two lines, then the group in or out of the light's
// first parent set.
int ChangeLightGroup(lua_State* L, bool add)
{
    Ptr<Agent> agent = LuaGetAgent(L, 1);
    const String group = StringArgument(L, 2);
    lua_settop(L, 0);
    if (!agent)
        return 0;
    ConsoleLine(5, "ScriptOutput") << (add ? "light agent name in  LightAddGroup  is: "
                                           : "light agent name in  LightRemoveGroup is: ")
                                   << agent->mName.c_str();
    ConsoleLine(5, "ScriptOutput") << (add ? "light group name in  LightAddGroup  is: "
                                           : "light group name in  LightRemoveGroup is: ")
                                   << group.c_str();
    Handle<PropertySet> parent = agent->GetParentProps();
    PropertySet* props = parent.IsEmpty() ? nullptr : parent.GetObject();
    if (props == nullptr)
        return 0;
    Set<String> groups;
    props->GetKeyValue(kLightGroups, groups);
    const bool present = groups.find(group) != groups.end();
    if (add == present)
        return 0;
    if (add)
        groups.insert(group);
    else
        groups.erase(group);
    props->SetKeyValue(kLightGroups, groups);
    return 0;
}

// LightAddGroup(light agent, group name) → nothing; the light lights that group too.
int luaLightAddGroup(lua_State* L) { return ChangeLightGroup(L, true); }
// LightRemoveGroup(light agent, group name) → nothing; the light no longer lights that group.
int luaLightRemoveGroup(lua_State* L) { return ChangeLightGroup(L, false); }

// The texture-transform setters: (agent, texture, number) → nothing; one member of every texture
// instance of the agent's mesh that draws the texture becomes the number. Nothing for a missing
// agent or mesh object, or a texture that does not load.
template <float RenderObject_Mesh::TextureInstance::*Member>
int SetTextureValue(lua_State* L)
{
    Ptr<Agent> agent = LuaGetAgent(L, 1);
    TextureArgument texture = TextureAt(L, 2);
    const float value = float(lua_tonumber(L, 3));
    lua_settop(L, 0);
    RenderObject_Mesh* object = PreparedMeshObject(agent);
    if (object == nullptr || !texture.Loads())
        return 0;
    for (RenderObject_Mesh::TextureInstance& instance : object->mTextureInstances) {
        if (Uses(instance, texture.mHandle))
            instance.*Member = value;
    }
    return 0;
}

// ShaderHideTexture(agent, texture, hide) → nothing; hides or shows the mesh's parts drawn with the
// texture.
int luaShaderHideTexture(lua_State* L)
{
    Ptr<Agent> agent = LuaGetAgent(L, 1);
    TextureArgument texture = TextureAt(L, 2);
    const bool hide = lua_toboolean(L, 3) != 0;
    lua_settop(L, 0);
    RenderObject_Mesh* object = PreparedMeshObject(agent);
    if (object == nullptr || !texture.Loads())
        return 0;
    for (RenderObject_Mesh::TextureInstance& instance : object->mTextureInstances) {
        if (Uses(instance, texture.mHandle))
            instance.bHide = hide;
    }
    return 0;
}

// ShaderSwapTexture(agent, texture, new texture) → nothing; every use of the texture in the agent's
// mesh draws the new one.
int luaShaderSwapTexture(lua_State* L)
{
    Ptr<Agent> agent = LuaGetAgent(L, 1);
    TextureArgument from = TextureAt(L, 2);
    TextureArgument to = TextureAt(L, 3);
    lua_settop(L, 0);
    RenderObject_Mesh* object = PreparedMeshObject(agent);
    if (object == nullptr || !from.Loads() || !to.Loads())
        return 0;
    for (RenderObject_Mesh::TextureInstance& instance : object->mTextureInstances) {
        if (Uses(instance, from.mHandle))
            instance.mhTexture = to.mHandle;
    }
    return 0;
}

// Replaces the instance of the last name equal to the replaced texture's name.
int OverrideOne(lua_State* L, bool lightMap)
{
    Ptr<Agent> agent = LuaGetAgent(L, 1);
    TextureArgument replaced = TextureAt(L, 2);
    TextureArgument with = TextureAt(L, 3);
    lua_settop(L, 0);
    RenderObject_Mesh* object = PreparedMeshObject(agent);
    const D3DMesh* mesh = MeshOf(object);
    if (mesh == nullptr || !replaced.Loads() || !with.Loads())
        return 0;
    const DCArray<String>& names = lightMap ? mesh->mLightMapTextureNames : mesh->mDiffuseTextureNames;
    DCArray<RenderObject_Mesh::TextureInstance>& instances =
        lightMap ? object->mLightMapTextureInstances : object->mTextureInstances;
    const int i = LastIndexOf(names, replaced.mHandle.GetObjectName());
    if (i >= 0 && i < instances.GetSize())
        instances[i].mhTexture = with.mHandle;
    return 0;
}

// ShaderOverrideTexture(agent, texture, new texture) → nothing; the mesh's diffuse texture of that
// name draws the new one.
int luaShaderOverrideTexture(lua_State* L) { return OverrideOne(L, false); }
// ShaderOverrideLightMapTexture(agent, light map, new light map) → nothing; the mesh's light map of
// that name draws the new one.
int luaShaderOverrideLightMapTexture(lua_State* L) { return OverrideOne(L, true); }

// ShaderOverrideLightMapTextures(agent, old base name, new base name [, remember]) → nothing;
// replaces the numbered light maps "base_000.d3dtx", "base_001.d3dtx" ... while both exist;
// remember keeps the overrides in the scene properties.
int luaShaderOverrideLightMapTextures(lua_State* L)
{
    Ptr<Agent> agent = LuaGetAgent(L, 1);
    const String oldBase = StringArgument(L, 2);
    const String newBase = StringArgument(L, 3);
    const bool remember = lua_toboolean(L, 4) != 0;
    lua_settop(L, 0);
    RenderObject_Mesh* object = PreparedMeshObject(agent);
    const D3DMesh* mesh = MeshOf(object);
    if (mesh == nullptr)
        return 0;
    StringMap overrides;
    // Each number names a light map that is one of the mesh's; the series ends at the first gap,
    // so the loop ends after at most as many turns as the mesh has light maps.
    for (int k = 0;; ++k) {
        char suffix[32];
        std::snprintf(suffix, sizeof(suffix), "_%03d.d3dtx", k);
        const String oldName = oldBase + suffix;
        const String newName = newBase + suffix;
        Handle<ZarnTexture> replacement(newName);
        Handle<ZarnTexture> original(oldName);
        if (replacement.GetObject() == nullptr || original.GetObject() == nullptr)
            break;
        const int i = LastIndexOf(mesh->mLightMapTextureNames, oldName);
        if (i < 0)
            break;
        if (i < object->mLightMapTextureInstances.GetSize())
            object->mLightMapTextureInstances[i].mhTexture = replacement;
        if (remember)
            overrides[oldName] = newName;
    }
    if (remember) {
        Handle<PropertySet> parent = agent->GetParentProps();
        if (PropertySet* props = parent.IsEmpty() ? nullptr : parent.GetObject())
            props->SetKeyValue(kLightMapOverrides, overrides);
    }
    return 0;
}

// ShaderSetRenderScale(agent, texture, scale vector) → nothing; the shader scale of the mesh's
// parts drawn with the texture.
int luaShaderSetRenderScale(lua_State* L)
{
    Ptr<Agent> agent = LuaGetAgent(L, 1);
    // The texture need not load: instances are matched by the resource it names.
    const Handle<ZarnTexture> texture = ScriptManager::ToHandle<ZarnTexture>(L, 2);
    Vector3 scale;
    ScriptManager::ToVector3(L, 3, scale);
    lua_settop(L, 0);
    RenderObject_Mesh* object = PreparedMeshObject(agent);
    if (MeshOf(object) == nullptr || texture.IsEmpty())
        return 0;
    for (RenderObject_Mesh::TextureInstance& instance : object->mTextureInstances) {
        if (Uses(instance, texture))
            instance.mShaderScale = scale;
    }
    return 0;
}

// ShaderSetToonOutlineColor(agent, texture, colour) → nothing; the outline colour of the mesh's
// parts drawn with the texture.
int luaShaderSetToonOutlineColor(lua_State* L)
{
    Ptr<Agent> agent = LuaGetAgent(L, 1);
    TextureArgument texture = TextureAt(L, 2);
    const Color colour = ColorArgument(L, 3);
    lua_settop(L, 0);
    D3DMesh* mesh = MeshOf(MeshObjectOf(agent));
    if (mesh == nullptr || !texture.Loads())
        return 0;
    // The shared mesh changes: every agent drawing it takes the colour.
    const ZarnTexture* wanted = texture.mHandle.GetObject();
    for (D3DMesh::TriangleSet& set : mesh->mTriangleSets) {
        if (!set.mhDiffuseMap.IsEmpty() && set.mhDiffuseMap.GetObject() == wanted)
            set.mToonOutlineColor = colour;
    }
    return 0;
}

// ShaderOverrideAllToonOutlineColors(agent, colour) → a table of the mesh's previous outline
// colours (empty without a mesh); sets every outline to the colour.
int luaShaderOverrideAllToonOutlineColors(lua_State* L)
{
    Ptr<Agent> agent = LuaGetAgent(L, 1);
    const Color colour = ColorArgument(L, 2);
    lua_settop(L, 0);
    lua_newtable(L);
    D3DMesh* mesh = MeshOf(MeshObjectOf(agent));
    if (mesh == nullptr)
        return 1;
    for (int i = 0; i < mesh->mTriangleSets.GetSize(); ++i) {
        D3DMesh::TriangleSet& set = mesh->mTriangleSets[i];
        lua_pushnumber(L, lua_Number(i + 1));
        ScriptManager::PushColor(L, set.mToonOutlineColor);
        lua_settable(L, -3);
        set.mToonOutlineColor = colour;
    }
    return 1;
}

// ShaderRestoreAllToonOutlineColorsFromTable(agent, table of colours) → nothing; sets the mesh's
// outline colours in order from the table.
int luaShaderRestoreAllToonOutlineColorsFromTable(lua_State* L)
{
    Ptr<Agent> agent = LuaGetAgent(L, 1);
    D3DMesh* mesh = MeshOf(MeshObjectOf(agent));
    if (mesh == nullptr || !lua_istable(L, 2)) {
        lua_settop(L, 0);
        return 0;
    }
    lua_settop(L, 2);
    // The colours are read first: a colour's fields may be script getters, which can unload the
    // mesh; it is looked up again afterwards.
    const int wanted = mesh->mTriangleSets.GetSize();
    std::vector<Color> colours;
    lua_pushnil(L);
    while (int(colours.size()) < wanted && lua_next(L, 2) != 0) {
        Color colour(0.0f, 0.0f, 0.0f, 1.0f);
        if (lua_istable(L, -1))
            ScriptManager::ToColor(L, lua_gettop(L), colour);
        colours.push_back(colour);
        lua_pop(L, 1);
    }
    lua_settop(L, 0);
    mesh = MeshOf(MeshObjectOf(agent));
    if (mesh == nullptr)
        return 0;
    for (size_t i = 0; i < colours.size() && int(i) < mesh->mTriangleSets.GetSize(); ++i)
        mesh->mTriangleSets[int(i)].mToonOutlineColor = colours[i];
    return 0;
}

// ShaderOverrideAllTextures(agent, texture) → a table of the mesh's diffuse texture names (empty
// without a mesh); every diffuse texture draws the given one.
int luaShaderOverrideAllTextures(lua_State* L)
{
    Ptr<Agent> agent = LuaGetAgent(L, 1);
    TextureArgument texture = TextureAt(L, 2);
    lua_settop(L, 0);
    lua_newtable(L);
    RenderObject_Mesh* object = PreparedMeshObject(agent);
    const D3DMesh* mesh = MeshOf(object);
    if (mesh == nullptr || !texture.Loads())
        return 1;
    for (int i = 0; i < mesh->mDiffuseTextureNames.GetSize(); ++i) {
        lua_pushnumber(L, lua_Number(i + 1));
        lua_pushstring(L, mesh->mDiffuseTextureNames[i].c_str());
        lua_settable(L, -3);
        if (i < object->mTextureInstances.GetSize())
            object->mTextureInstances[i].mhTexture = texture.mHandle;
    }
    return 1;
}

// ShaderRestoreAllTexturesFromTable(agent, table of textures) → nothing; sets the mesh's diffuse
// textures in order from the table.
int luaShaderRestoreAllTexturesFromTable(lua_State* L)
{
    Ptr<Agent> agent = LuaGetAgent(L, 1);
    RenderObject_Mesh* object = PreparedMeshObject(agent);
    const D3DMesh* mesh = MeshOf(object);
    if (mesh == nullptr || !lua_istable(L, 2)) {
        lua_settop(L, 0);
        return 0;
    }
    lua_settop(L, 2);
    int i = 0;
    lua_pushnil(L);
    while (i < mesh->mDiffuseTextureNames.GetSize() && lua_next(L, 2) != 0) {
        const Handle<ZarnTexture> texture = ScriptManager::ToHandle<ZarnTexture>(L, lua_gettop(L));
        if (i < object->mTextureInstances.GetSize())
            object->mTextureInstances[i].mhTexture = texture;
        ++i;
        lua_pop(L, 1);
    }
    lua_settop(L, 0);
    return 0;
}

using TI = RenderObject_Mesh::TextureInstance;

ScriptRegistration sShaderSetLightGroup(sShaderGroup, luaShaderSetLightGroup, "ShaderSetLightGroup");
ScriptRegistration sLightAddGroup(sShaderGroup, luaLightAddGroup, "LightAddGroup");
ScriptRegistration sLightRemoveGroup(sShaderGroup, luaLightRemoveGroup, "LightRemoveGroup");
// ShaderSetMoveU(agent, texture, offset) → nothing; shifts the texture along U where the agent's
// mesh draws it. Nothing for a missing agent or mesh object, or a texture that does not load.
ScriptRegistration sShaderSetMoveU(sShaderGroup, SetTextureValue<&TI::mXlateU>, "ShaderSetMoveU");
// ShaderSetMoveV(agent, texture, offset) → nothing; shifts the texture along V where the agent's
// mesh draws it. Nothing for a missing agent or mesh object, or a texture that does not load.
ScriptRegistration sShaderSetMoveV(sShaderGroup, SetTextureValue<&TI::mXlateV>, "ShaderSetMoveV");
// ShaderSetScaleU(agent, texture, scale) → nothing; scales the texture along U where the agent's
// mesh draws it. Nothing for a missing agent or mesh object, or a texture that does not load.
ScriptRegistration sShaderSetScaleU(sShaderGroup, SetTextureValue<&TI::mScaleU>, "ShaderSetScaleU");
// ShaderSetScaleV(agent, texture, scale) → nothing; scales the texture along V where the agent's
// mesh draws it. Nothing for a missing agent or mesh object, or a texture that does not load.
ScriptRegistration sShaderSetScaleV(sShaderGroup, SetTextureValue<&TI::mScaleV>, "ShaderSetScaleV");
// ShaderSetRotate(agent, texture, degrees) → nothing; turns the texture by the angle where the
// agent's mesh draws it. Nothing for a missing agent or mesh object, or a texture that does not
// load.
ScriptRegistration sShaderSetRotate(sShaderGroup, SetTextureValue<&TI::mRotate>, "ShaderSetRotate");
ScriptRegistration sShaderHideTexture(sShaderGroup, luaShaderHideTexture, "ShaderHideTexture");
ScriptRegistration sShaderSwapTexture(sShaderGroup, luaShaderSwapTexture, "ShaderSwapTexture");
ScriptRegistration sShaderOverrideTexture(sShaderGroup, luaShaderOverrideTexture, "ShaderOverrideTexture");
ScriptRegistration sShaderOverrideLightMapTexture(sShaderGroup, luaShaderOverrideLightMapTexture,
                                                  "ShaderOverrideLightMapTexture");
ScriptRegistration sShaderOverrideLightMapTextures(sShaderGroup, luaShaderOverrideLightMapTextures,
                                                   "ShaderOverrideLightMapTextures");
ScriptRegistration sShaderSetRenderScale(sShaderGroup, luaShaderSetRenderScale, "ShaderSetRenderScale");
ScriptRegistration sShaderSetToonOutlineColor(sShaderGroup, luaShaderSetToonOutlineColor, "ShaderSetToonOutlineColor");
ScriptRegistration sShaderOverrideAllToonOutlineColors(sShaderGroup, luaShaderOverrideAllToonOutlineColors,
                                                       "ShaderOverrideAllToonOutlineColors");
ScriptRegistration sShaderRestoreAllToonOutlineColorsFromTable(sShaderGroup, luaShaderRestoreAllToonOutlineColorsFromTable,
                                                               "ShaderRestoreAllToonOutlineColorsFromTable");
ScriptRegistration sShaderOverrideAllTextures(sShaderGroup, luaShaderOverrideAllTextures, "ShaderOverrideAllTextures");
ScriptRegistration sShaderRestoreAllTexturesFromTable(sShaderGroup, luaShaderRestoreAllTexturesFromTable,
                                                      "ShaderRestoreAllTexturesFromTable");

}  // namespace
