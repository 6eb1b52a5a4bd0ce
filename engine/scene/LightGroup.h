#pragma once
// A named set of a scene's lights, in the order they joined. The group never owns a light.

#include "foundation/ListNode.h"
#include "foundation/String.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class LightInstance;

class LightGroup : public ListNode<LightGroup, 0> {
public:
    LightGroup() = default;
    virtual ~LightGroup();
    LightGroup(const LightGroup&) = delete;
    LightGroup& operator=(const LightGroup&) = delete;
    static void* operator new(std::size_t size) noexcept;
    static void operator delete(void* block);

    void AddLight(LightInstance* light);
    // Every occurrence of the light; a light not in the group changes nothing.
    void RemoveLight(LightInstance* light);
    void RemoveAllLights();
    bool ContainsLight(const LightInstance* light) const;
    const std::vector<LightInstance*>& GetLights() const { return mLights; }

    String mName;
    std::vector<LightInstance*> mLights;
    int32_t mVersion = 0;
    bool mbChanged = false;
};
