// The mesh render object's animation hooks: the animation manager hands texture and vertex
// values here. Mixing them into the drawn mesh is the renderer's; until it exists they bind nothing.
#include "scene/RenderObject_Mesh.h"

bool RenderObject_Mesh::AddAnimatedTextureValue(PlaybackController*, AnimationValueInterfaceBase*) { return false; }

bool RenderObject_Mesh::AddAnimatedVertexValue(PlaybackController*, AnimationValueInterfaceBase*) { return false; }

void RenderObject_Mesh::RemoveController(PlaybackController*) {}

void RenderObject_Mesh::UpdateAnimatedValues() {}
