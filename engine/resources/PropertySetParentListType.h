#pragma once
// Description of a property set's parent list: a count, then each parent's resource name; reading
// appends. It stands in for the generic list description until containers describe themselves;
// the stored form is the same, so this file goes away when they do.

#include "meta/MetaType.h"
#include "resources/HandleMeta.h"
#include "resources/PropertySet.h"

namespace PropertySetMeta {
void InitParentListDescription(MetaClassDescription& description);
} // namespace PropertySetMeta

template <>
struct MetaType<List<Handle<PropertySet>>> {
    static constexpr uint32_t kAssignedFlags = MetaFlag_Container;
    static const char* TypeInfoName()
    {
        return Meta::TemplateTypeName("class List", {MetaType<Handle<PropertySet>>::TypeInfoName()});
    }
    static void InitMetaDescription(MetaClassDescription& d) { PropertySetMeta::InitParentListDescription(d); }
};
