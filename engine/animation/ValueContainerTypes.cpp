// Registers the containers of the value types whose element types exist: handle arrays of
// property sets and scenes, the symbol-to-bool and rule maps, and the set of ints.
#include "animation/ValueContainerTypes.h"
#include "animation/AnimOrChore.h"

#include "meta/MetaContainerTypes.h"
#include "meta/MetaOperations.h"
#include "meta/MetaSymbolTypes.h"
#include "meta/MetaTypeRegistration.h"
#include "resources/HandleMeta.h"
#include "resources/PropertySet.h"
#include "scene/Scene.h"

namespace {

// A stored map of rules carries no bytes for a rule; reading leaves the entry's pointer null, so
// no pointer ever comes from a file.
int SerializeNoRule(void* object, MetaClassDescription*, MetaMemberDescription*, void* userData)
{
    auto& stream = *static_cast<MetaStream*>(userData);
    if (stream.GetMode() == MetaStream::eMode_Read)
        *static_cast<Rule**>(object) = nullptr;
    return eMetaOp_Succeed;
}

void RegisterValueArrays()
{
    GetMetaClassDescription<DCArray<Handle<AnimOrChore>>>();
    GetMetaClassDescription<DCArray<Handle<PropertySet>>>();
    GetMetaClassDescription<DCArray<Handle<Scene>>>();
}

void RegisterValueMaps()
{
    GetMetaClassDescription<Map<Symbol, bool, std::less<Symbol>>>();
    GetMetaClassDescription<Map<String, Rule*, std::less<String>>>();
    GetMetaClassDescription<Set<int, std::less<int>>>();
}

MetaTypeRegistration sValueArrays(MetaTypeGroup::Arrays, &RegisterValueArrays);
MetaTypeRegistration sValueMaps(MetaTypeGroup::Further, &RegisterValueMaps);

} // namespace

void MetaType<Rule*>::InitMetaDescription(MetaClassDescription& d)
{
    static MetaOperationDescription sSerialize = {eMetaOp_Serialize, &SerializeNoRule, nullptr};
    d.InstallSpecializedMetaOperation(&sSerialize);
}
