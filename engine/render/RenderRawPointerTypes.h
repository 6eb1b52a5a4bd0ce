#pragma once
// Raw pointers to this room's types, as the elements of maps and sets hold them.

#include "meta/MetaRawPointerTypes.h"

class D3DShader;
class ZarnPixelShader;
class ZarnTexture;

ZARN_META_RAW_POINTER(D3DShader*, "class D3DShader *")
ZARN_META_RAW_POINTER(ZarnPixelShader*, "class ZarnPixelShader *")
ZARN_META_RAW_POINTER(ZarnTexture*, "class ZarnTexture *")
