#pragma once
// Handle<D3DMesh> and Handle<ZarnTexture> as animated values (mesh and texture tracks of
// animations), made once in RenderHandleValues.cpp.

#include "animation/HandleValues.h"

class D3DMesh;
class ZarnTexture;

extern template class AnimatedValueInterface<Handle<D3DMesh>>;
extern template class AnimatedValueInterface<Handle<ZarnTexture>>;
extern template class KeyframedValue<Handle<D3DMesh>>;
extern template class KeyframedValue<Handle<ZarnTexture>>;
extern template class CompressedKeys<Handle<D3DMesh>>;
extern template class CompressedKeys<Handle<ZarnTexture>>;
extern template class SingleValue<Handle<D3DMesh>>;
extern template class SingleValue<Handle<ZarnTexture>>;
extern template class AnimationMixer<Handle<D3DMesh>, 0>;
extern template class AnimationMixer<Handle<ZarnTexture>, 0>;
