#pragma once
// Raw pointers held as the elements of maps and sets. A description carries only the name and
// the size: no flags and no operations, so containers of raw pointers are never stored.

#include "meta/MetaType.h"

class ScriptObject;
class D3DShader;
class ZarnPixelShader;
class ZarnTexture;
class Agent;

#define ZARN_META_RAW_POINTER(Type, Name)                                                          \
    template <>                                                                                   \
    struct MetaType<Type> {                                                                       \
        static const char* TypeInfoName() { return Name; }                                        \
        static const MetaClassOperations* GetObjectOperations() { return nullptr; }               \
    };

ZARN_META_RAW_POINTER(void*, "void *")
ZARN_META_RAW_POINTER(ScriptObject*, "class ScriptObject *")
ZARN_META_RAW_POINTER(D3DShader*, "class D3DShader *")
ZARN_META_RAW_POINTER(ZarnPixelShader*, "class ZarnPixelShader *")
ZARN_META_RAW_POINTER(ZarnTexture*, "class ZarnTexture *")
ZARN_META_RAW_POINTER(Agent*, "class Agent *")

#undef ZARN_META_RAW_POINTER
