#pragma once
// The engine's ordered map: the standard ordered map over the engine heap, behind the container
// interface, which addresses entries by their position in key order (linear in the position; it
// serves generic and script code, not the engine's own lookups). String keys order by unsigned
// bytes, Symbol keys by their unsigned 64-bit value.

#include "foundation/ConsoleReport.h"
#include "foundation/ContainerInterface.h"
#include "foundation/ContainerKeyName.h"
#include "foundation/HeapAllocator.h"
#include "foundation/MetaDescriptionHook.h"

#include <functional>
#include <iterator>
#include <map>
#include <utility>

// Alloc is the engine heap's unless a map's owner keeps its nodes elsewhere; it does not change how
// the map is named or stored.
template <class K, class V, class Less = std::less<K>, class Alloc = StdAllocator<std::pair<const K, V>>>
class Map : public ContainerInterface, public std::map<K, V, Less, Alloc> {
public:
    using Base = std::map<K, V, Less, Alloc>;
    using Base::Base;
    Map() = default;
    Map(const Map&) = default;
    Map(Map&&) = default;
    Map& operator=(const Map&) = default;
    Map& operator=(Map&&) = default;
    ~Map() = default;

    // The value stored under key, or null.
    V* FindValue(const K& key)
    {
        auto it = this->find(key);
        return it != this->end() ? &it->second : nullptr;
    }

    MetaClassDescription* GetContainerDataClassDescription() override { return MetaDescriptionHook<V>::Get(); }
    int GetNumElements() override { return int(this->size()); }
    // The key's text; a negative position names the first entry; empty at or past the end.
    String GetElementName(int i) override
    {
        auto it = At(i < 0 ? 0 : i);
        return it != this->end() ? ContainerKeyName<K>(it->first) : String();
    }
    void* GetElement(int i) override
    {
        auto it = At(i);
        if (it == this->end()) {
            ReportContainerIndex("Map::GetElement", i, GetNumElements());
            return nullptr;
        }
        return &it->second;
    }
    bool IsKeyed() override { return true; }
    void* GetKey(int i) override
    {
        auto it = At(i);
        if (it == this->end()) {
            ReportContainerIndex("Map::GetKey", i, GetNumElements());
            return nullptr;
        }
        return const_cast<K*>(&it->first);
    }
    MetaClassDescription* GetContainerKeyClassDescription() override { return MetaDescriptionHook<K>::Get(); }
    void RemoveElement(int i) override
    {
        auto it = At(i);
        if (it == this->end()) {
            ReportContainerIndex("Map::RemoveElement", i, GetNumElements());
            return;
        }
        this->erase(it);
    }
    void AddElement(int i, const void* key, const void* value, MetaClassDescription* valueDesc) override
    {
        SetElement(i, key, value, valueDesc);
    }
    // Stores the value (a default one for null) under *key, replacing what was there; the
    // position is not used.
    void SetElement(int /*i*/, const void* key, const void* value, MetaClassDescription* /*valueDesc*/) override
    {
        if (key == nullptr) {
            ConsoleReport(nullptr, "Map::SetElement: no key given; nothing stored");
            return;
        }
        V& slot = (*this)[*static_cast<const K*>(key)];
        if (value != nullptr)
            slot = *static_cast<const V*>(value);
        else
            slot = V();
    }

private:
    // The entry at position i in key order; end() for a negative i or one at or past the end.
    typename Base::iterator At(int i)
    {
        if (i < 0 || i >= int(this->size()))
            return this->end();
        return std::next(this->begin(), i);
    }
};
