#pragma once
// The one view through which code that does not know a container's element type (type
// descriptions, conversions, script functions) counts, names, reads, inserts, replaces and
// removes elements. DCArray, Map and Set derive from it; positions are 0-based, in key order for
// Map and Set.
//
// The engine's own code keeps indices in range; generic and script callers may not, so every
// index that would reach outside the elements gives null or changes nothing, with a console line.

#include "foundation/String.h"

#include "foundation/FoundationJoints.h"

#include <cstdint>

class MetaClassDescription;

class ContainerInterface {
public:
    virtual MetaClassDescription* GetContainerDataClassDescription() = 0;
    virtual int GetNumElements() = 0;
    virtual String GetElementName(int i) = 0;
    virtual void* GetElement(int i) = 0;
    virtual bool IsKeyed() { return false; }
    virtual void* GetKey(int /*i*/) { return nullptr; }
    virtual MetaClassDescription* GetContainerKeyClassDescription() { return nullptr; }
    virtual void Resize(int /*n*/) {}
    virtual void ClearElements() {}
    virtual void RemoveElement(int i) = 0;
    // key and value point at objects of the key and element types (null value: a default one);
    // valueDesc is what the caller knows of the value's type, and is not needed by the containers
    // here.
    virtual void AddElement(int i, const void* key, const void* value, MetaClassDescription* valueDesc) = 0;
    virtual void SetElement(int i, const void* key, const void* value, MetaClassDescription* valueDesc) = 0;

    // How many script values refer to this very container; their records count themselves in
    // and out. Copies and moves start with none: the script values stay with the original.
    void ModifyScriptHolds(int32_t delta) { mScriptHolds += delta; }

protected:
    ContainerInterface() = default;
    ContainerInterface(const ContainerInterface&) {}
    ContainerInterface& operator=(const ContainerInterface&) { return *this; }
    // A container is destroyed through its own type, never through this interface.
    ~ContainerInterface()
    {
        // Script values that still refer to it are left with no container, not freed memory.
        if (mScriptHolds > 0)
            FoundationJoints::Get().ReleaseContainerScriptHolds(this);
    }

private:
    int32_t mScriptHolds = 0;
};

// One console line for an index that a generic caller passed outside a container.
void ReportContainerIndex(const char* operation, int index, int count);
