// The mesh script functions: a mesh's vertex count, and the blend mode and diffuse texture of its
// triangle sets. A name of no mesh (or of a mesh that fails to load) changes nothing and gives the
// empty answer; each function clears the stack and returns exactly its results.

#include "render/mesh/D3DMesh.h"

#include "script/ScriptArguments.h"
#include "script/ScriptHandles.h"
#include "script/ScriptRegistration.h"

extern "C" {
#include "lua.h"
}

namespace {

ScriptFunctionGroup sMeshGroup;

// The loaded object of a script's resource argument; null when it names nothing that loads. The
// handle keeps the entry while it is used.
template <class T>
T* ResourceArgument(lua_State* L, int index, Handle<T>& handle)
{
    handle = ScriptManager::ToHandle<T>(L, index);
    if (handle.IsEmpty() || handle.GetObjectName().Empty())
        return nullptr;
    return handle.GetObject();
}

// A script number as an int, truncated; a number no int holds (NaN included) gives outside.
int IntArgument(lua_State* L, int index, int outside)
{
    // What is no number at all reads 0, as lua_tonumber has it.
    int32_t value = lua_isnumber(L, index) ? outside : 0;
    ScriptToInt(L, index, value);
    return value;
}

// MeshGetVertCount(mesh) → its vertex count; 0 when it does not load.
int luaMeshGetVertCount(lua_State* L)
{
    Handle<D3DMesh> handle;
    const D3DMesh* mesh = ResourceArgument(L, 1, handle);
    lua_settop(L, 0);
    lua_pushnumber(L, mesh != nullptr ? lua_Number(mesh->GetVertexCount()) : 0);
    return 1;
}

// MeshGetAlphaMode(mesh, triangle set index) → the set's alpha mode; nil when the mesh does not
// load or the index is out of range.
int luaMeshGetAlphaMode(lua_State* L)
{
    Handle<D3DMesh> handle;
    const D3DMesh* mesh = ResourceArgument(L, 1, handle);
    const int index = IntArgument(L, 2, -1);
    lua_settop(L, 0);
    // An index outside the sets has no mode.
    if (mesh == nullptr || index < 0 || index >= mesh->mTriangleSets.GetSize())
        lua_pushnil(L);
    else
        lua_pushnumber(L, lua_Number(mesh->mTriangleSets[index].mAlphaMode));
    return 1;
}

// MeshSetAlphaMode(mesh [, mode = 0]) → nothing; sets every triangle set's alpha mode.
int luaMeshSetAlphaMode(lua_State* L)
{
    const int mode = lua_gettop(L) == 2 ? IntArgument(L, 2, 0) : 0;
    Handle<D3DMesh> handle;
    D3DMesh* mesh = ResourceArgument(L, 1, handle);
    lua_settop(L, 0);
    if (mesh != nullptr)
        for (D3DMesh::TriangleSet& set : mesh->mTriangleSets)
            set.mAlphaMode = mode;
    return 0;
}

// MeshSetDiffuseTexture(mesh, texture) → nothing; every triangle set draws the texture.
int luaMeshSetDiffuseTexture(lua_State* L)
{
    Handle<D3DMesh> meshHandle;
    D3DMesh* mesh = ResourceArgument(L, 1, meshHandle);
    Handle<ZarnTexture> textureHandle;
    const ZarnTexture* texture = mesh != nullptr ? ResourceArgument(L, 2, textureHandle) : nullptr;
    lua_settop(L, 0);
    if (mesh != nullptr && texture != nullptr)
        for (D3DMesh::TriangleSet& set : mesh->mTriangleSets)
            set.mhDiffuseMap = textureHandle;
    return 0;
}

// MeshGetDiffuseTexture(mesh) → the first triangle set's diffuse texture; nil when there is none.
int luaMeshGetDiffuseTexture(lua_State* L)
{
    Handle<D3DMesh> handle;
    const D3DMesh* mesh = ResourceArgument(L, 1, handle);
    lua_settop(L, 0);
    if (mesh == nullptr || mesh->mTriangleSets.GetSize() == 0) {
        lua_pushnil(L);
        return 1;
    }
    Handle<ZarnTexture> texture = mesh->mTriangleSets[0].mhDiffuseMap;
    if (texture.IsEmpty() || texture.GetObjectName().Empty() || texture.GetObject() == nullptr) {
        lua_pushnil(L);
        return 1;
    }
    return ScriptManager::PushHandle(L, texture);
}

ScriptRegistration sMeshGetVertCount(sMeshGroup, luaMeshGetVertCount, "MeshGetVertCount");
ScriptRegistration sMeshGetAlphaMode(sMeshGroup, luaMeshGetAlphaMode, "MeshGetAlphaMode");
ScriptRegistration sMeshSetAlphaMode(sMeshGroup, luaMeshSetAlphaMode, "MeshSetAlphaMode");
ScriptRegistration sMeshSetDiffuseTexture(sMeshGroup, luaMeshSetDiffuseTexture, "MeshSetDiffuseTexture");
ScriptRegistration sMeshGetDiffuseTexture(sMeshGroup, luaMeshGetDiffuseTexture, "MeshGetDiffuseTexture");

} // namespace
