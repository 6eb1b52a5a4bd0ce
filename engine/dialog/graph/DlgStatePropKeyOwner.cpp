/*
 * Keeps a table from small indices to state keys and uses it to wipe an object's state from a
 * property set. Keys must be registered before they can be looked up or removed, and removal
 * leaves the table itself intact.
 */
#include "dialog/graph/DlgStatePropKeyOwner.h"

#include "dialog/graph/DlgObjID.h"
#include "foundation/Crc.h"
#include "foundation/String.h"
#include "meta/MetaContainerTypes.h"
#include "resources/PropertySet.h"

Symbol DlgStatePropKeyOwner::GetStateKey(int index) const
{
    const auto found = mStateKeys.find(index);
    return found != mStateKeys.end() ? found->second : Symbol();
}

void DlgStatePropKeyOwner::RegisterStateKey(const DlgObjID& id, int index, const String& name)
{
    if (mStateKeys.find(index) != mStateKeys.end())
        return;
    // Starting the checksum from the object's id gives different objects different keys for the
    // same name. Letter case in the name makes no difference.
    mStateKeys[index] = Symbol::FromCrc64(CRC64CaseInsensitive(id.mID.mCrc64, name.c_str()));
}

void DlgStatePropKeyOwner::RemoveStateKeys(PropertySet& state)
{
    for (const auto& entry : mStateKeys)
        state.RemoveKey(entry.second);
}

void DlgStatePropKeyOwner::ClearStateIn(PropertySet& state, const DlgObjID& id)
{
    using CountMap = Map<DlgObjID, int, DlgObjIDLess>;
    RemoveStateKeys(state);
    const Symbol mapKey("id_execution_count_map");
    if (!state.ExistKey(mapKey, false))
        state.SetKeyValue(mapKey, CountMap());
    // A key of another type (a damaged save) is left alone rather than misread.
    if (state.GetKeyType(mapKey) != GetMetaClassDescription<CountMap>())
        return;
    // Erasing an id that was never counted changes nothing.
    if (auto* counts = static_cast<CountMap*>(state.GetKeyValuePtr(mapKey, false)))
        counts->erase(id);
}
