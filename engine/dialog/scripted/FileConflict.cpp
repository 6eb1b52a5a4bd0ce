/*
 * Tells whether a file name is already taken and, unless one answer was given for all conflicts,
 * clears the stored answer in the global property set.
 */
#include "dialog/scripted/FileConflict.h"

#include "meta/FileSysBase.h"
#include "resources/PropertySet.h"
#include "meta/MetaIntrinsicTypes.h"
#include "scene/RenderObjectInterface.h"

#include <cstdint>

namespace {

const Symbol& ApplyToAllKey()
{
    static const Symbol sKey("apply conflict to all");
    return sKey;
}

const Symbol& ConflictActionKey()
{
    static const Symbol sKey("conflict action");
    return sKey;
}

} // namespace

bool TestFileConflict(const String& fileName)
{
    const Handle<PropertySet> props = RenderObjectInterface::GetGlobalProps();
    PropertySet* set = props.GetObject();
    bool applyToAll = false;
    if (set != nullptr)
        set->GetKeyValue(ApplyToAllKey(), applyToAll);
    FileSysBase* files = FileSysBase::Get();
    const bool exists = files != nullptr && files->ExistFile(fileName);
    // A true "apply conflict to all" leaves the stored action alone, so it still holds for the
    // next file. Without a property set, only the existence answer is given.
    if (exists && !applyToAll && set != nullptr) {
        set->SetKeyValue(ApplyToAllKey(), false);
        set->SetKeyValue(ConflictActionKey(), int32_t(-1));
    }
    return exists;
}

bool CheckFileConflict(const String& fileName)
{
    return TestFileConflict(fileName);
}
