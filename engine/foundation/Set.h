#pragma once
// The engine's ordered set: the standard ordered set over the engine heap, behind the container
// interface, which addresses elements by their position in order (linear in the position).

#include "foundation/ContainerInterface.h"
#include "foundation/HeapAllocator.h"
#include "foundation/MetaDescriptionHook.h"

#include <functional>
#include <iterator>
#include <set>

template <class T, class Less = std::less<T>>
class Set : public ContainerInterface, public std::set<T, Less, StdAllocator<T>> {
public:
    using Base = std::set<T, Less, StdAllocator<T>>;
    using Base::Base;
    Set() = default;
    Set(const Set&) = default;
    Set(Set&&) = default;
    Set& operator=(const Set&) = default;
    Set& operator=(Set&&) = default;
    ~Set() = default;

    MetaClassDescription* GetContainerDataClassDescription() override { return MetaDescriptionHook<T>::Get(); }
    int GetNumElements() override { return int(this->size()); }
    String GetElementName(int i) override { return String::ConstructFromInt(i); }
    // Elements of a set are its keys: callers read them but must not change them.
    void* GetElement(int i) override
    {
        auto it = At(i);
        if (it == this->end()) {
            ReportContainerIndex("Set::GetElement", i, GetNumElements());
            return nullptr;
        }
        return const_cast<T*>(&*it);
    }
    void RemoveElement(int i) override
    {
        auto it = At(i);
        if (it == this->end()) {
            ReportContainerIndex("Set::RemoveElement", i, GetNumElements());
            return;
        }
        this->erase(it);
    }
    // Inserts the value (a default one for null) unless an equal element is present.
    void AddElement(int /*i*/, const void* /*key*/, const void* value, MetaClassDescription* /*valueDesc*/) override
    {
        if (value != nullptr)
            this->insert(*static_cast<const T*>(value));
        else
            this->insert(T());
    }
    // Elements cannot be replaced in place: that could break the order.
    void SetElement(int, const void*, const void*, MetaClassDescription*) override {}

private:
    typename Base::iterator At(int i)
    {
        if (i < 0 || i >= int(this->size()))
            return this->end();
        return std::next(this->begin(), i);
    }
};
