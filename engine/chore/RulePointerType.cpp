// Registers the rule pointer and the map of rules by name that holds it.
#include "chore/RulePointerType.h"

#include "meta/MetaContainerTypes.h"
#include "meta/MetaOperations.h"
#include "meta/MetaStream.h"
#include "meta/MetaTypeRegistration.h"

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

void RegisterRuleMap()
{
    GetMetaClassDescription<Map<String, Rule*, std::less<String>>>();
}

MetaTypeRegistration sRuleMap(MetaTypeGroup::Further, &RegisterRuleMap);

} // namespace

void MetaType<Rule*>::InitMetaDescription(MetaClassDescription& d)
{
    static MetaOperationDescription sSerialize = {eMetaOp_Serialize, &SerializeNoRule, nullptr};
    d.InstallSpecializedMetaOperation(&sSerialize);
}
