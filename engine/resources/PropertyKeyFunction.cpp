/*
 * Calling this stores the value in the target set's own record, created if missing, never in a
 * parent's; two bindings match only when class, set and key agree.
 */
#include "resources/PropertyKeyFunction.h"

#include "resources/PropertySet.h"

#include <typeinfo>

bool PropertyKeyFunction::Call(void* value, MetaClassDescription* type)
{
    if (mpSet == nullptr || type == nullptr)
        return false;
    PropertySet::KeyInfo* info = mpSet->GetKeyInfo(mKey, true, false);
    return info != nullptr && info->SetValue(value, type);
}

bool PropertyKeyFunction::IsSameBinding(const FunctionBase& other) const
{
    if (typeid(other) != typeid(*this))
        return false;
    const auto& o = static_cast<const PropertyKeyFunction&>(other);
    return o.mpSet == mpSet && o.mKey == mKey;
}
