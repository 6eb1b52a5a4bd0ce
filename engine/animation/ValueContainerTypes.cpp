// Registers the containers of the value types whose element types exist: handle arrays of
// property sets and scenes, the symbol-to-bool map and the set of ints (the map of rules goes with
// the rules).
#include "animation/AnimOrChore.h"

#include "meta/MetaContainerTypes.h"
#include "meta/MetaOperations.h"
#include "meta/MetaSymbolTypes.h"
#include "meta/MetaTypeRegistration.h"
#include "resources/HandleMeta.h"
#include "resources/PropertySet.h"
#include "scene/Scene.h"

namespace {

void RegisterValueArrays()
{
    GetMetaClassDescription<DCArray<Handle<AnimOrChore>>>();
    GetMetaClassDescription<DCArray<Handle<PropertySet>>>();
    GetMetaClassDescription<DCArray<Handle<Scene>>>();
}

void RegisterValueMaps()
{
    GetMetaClassDescription<Map<Symbol, bool, std::less<Symbol>>>();
    GetMetaClassDescription<Set<int, std::less<int>>>();
}

MetaTypeRegistration sValueArrays(MetaTypeGroup::Arrays, &RegisterValueArrays);
MetaTypeRegistration sValueMaps(MetaTypeGroup::Further, &RegisterValueMaps);

} // namespace
