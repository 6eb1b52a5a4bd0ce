#pragma once
// What the shader script functions share: reading their arguments and finding an agent's mesh
// render object, its mesh and the texture instances that draw a texture.

#include "foundation/Color.h"
#include "foundation/Ptr.h"
#include "foundation/String.h"
#include "render/mesh/D3DMesh.h"
#include "render/textures/ZarnTexture.h"
#include "resources/HandleBase.h"
#include "scene/Agent.h"
#include "render/objects/RenderObject_Mesh.h"

struct lua_State;

namespace ShaderScript {

// The agent's mesh render object; null for no agent or one without.
RenderObject_Mesh* MeshObjectOf(const Ptr<Agent>& agent);
// The object's mesh, loaded when it is not; null when it does not load.
D3DMesh* MeshOf(RenderObject_Mesh* object);
// A string argument as text; anything else, numbers included, is the empty string.
String StringArgument(lua_State* L, int index);
// A colour argument: (0, 0, 0, 1) when missing or not a colour table.
Color ColorArgument(lua_State* L, int index);
// Whether an instance draws the resource the handle names (the same cache entry, or, for
// handles without one, the same name).
bool Uses(const RenderObject_Mesh::TextureInstance& instance, const Handle<ZarnTexture>& texture);
// The last index of the list holding name (any case, as resource names go); -1 for none.
int LastIndexOf(const DCArray<String>& names, const String& name);

}  // namespace ShaderScript
