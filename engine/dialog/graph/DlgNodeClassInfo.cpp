/*
 * Keeps the node class records in one array in order of registration, with a map by type id in
 * front of it. Look-ups by id try the map first and fall back to a scan; look-ups by name always
 * scan. Clearing has to empty both stores together.
 */
#include "dialog/graph/DlgNodeClassInfo.h"

#include "dialog/graph/DlgNodeCriteria.h"

#include "foundation/DCArray.h"
#include "foundation/Map.h"

#include <functional>

namespace {

// The array is built on the first call, so it is ready however early a caller registers.
DCArray<Ptr<DlgNodeClassInfo>>& Registry()
{
    static DCArray<Ptr<DlgNodeClassInfo>> sRegistry;
    return sRegistry;
}

Map<int, Ptr<DlgNodeClassInfo>, std::less<int>>& Cache()
{
    static Map<int, Ptr<DlgNodeClassInfo>, std::less<int>> sCache;
    return sCache;
}

} // namespace

void RegisterNodeClass(DlgNodeClassInfo* info)
{
    if (info != nullptr)
        Registry().AppendElement(info);
}

Ptr<DlgNodeClassInfo> GetNodeClassInfo(int typeID)
{
    auto& cache = Cache();
    const auto cached = cache.find(typeID);
    if (cached != cache.end())
        return cached->second;
    // The first record with the id wins, as registration does not reject duplicates. Misses are
    // not cached, so a class registered later is still found.
    for (const Ptr<DlgNodeClassInfo>& info : Registry()) {
        if (info != nullptr && info->mTypeID == typeID) {
            cache[typeID] = info;
            return info;
        }
    }
    return nullptr;
}

Ptr<DlgNodeClassInfo> FindNodeClassInfo(Symbol name)
{
    for (const Ptr<DlgNodeClassInfo>& info : Registry()) {
        if (info != nullptr && info->mName == name)
            return info;
    }
    return nullptr;
}

void ClearNodeClassRegistry()
{
    auto& registry = Registry();
    for (Ptr<DlgNodeClassInfo>& info : registry)
        info = nullptr;
    registry.Resize(0);
    // The cache goes too, or a cleared registry would still answer from it.
    Cache().clear();
}

int GetNodeClassCount()
{
    return Registry().GetSize();
}

int GetNodeClassCapacity()
{
    return Registry().mCapacity;
}

void ReleaseNodeClassRegistryForTests()
{
    ClearNodeClassRegistry();
    Registry().SetCapacity(0);
}

void DlgNodeCriteria::CollectMatchingClassIDs(Set<int, std::less<int>>& ids) const
{
    ids.clear();
    for (const Ptr<DlgNodeClassInfo>& info : Registry()) {
        // The criteria are tested against each class's prototype, standing for all nodes of that
        // class.
        if (info != nullptr && Test(info->mpPrototype.Get()))
            ids.insert(info->mTypeID);
    }
}

Ptr<DlgNodeClassInfo> GetNodeClassInfoAt(int index)
{
    auto& registry = Registry();
    return index >= 0 && index < registry.GetSize() ? registry[index] : Ptr<DlgNodeClassInfo>();
}
