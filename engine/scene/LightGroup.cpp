#include "scene/LightGroup.h"

#include "foundation/Heap.h"

#include <algorithm>

LightGroup::~LightGroup()
{
    RemoveAllLights();
}

void* LightGroup::operator new(std::size_t size) noexcept
{
    return GetHeap().Alloc(uint32_t(size));
}

void LightGroup::operator delete(void* block)
{
    GetHeap().Free(block);
}

void LightGroup::AddLight(LightInstance* light)
{
    mLights.push_back(light);
    mbChanged = true;
}

void LightGroup::RemoveLight(LightInstance* light)
{
    if (!ContainsLight(light))
        return;
    mLights.erase(std::remove(mLights.begin(), mLights.end(), light), mLights.end());
    mbChanged = true;
}

void LightGroup::RemoveAllLights()
{
    mLights.clear();
    mbChanged = true;
}

bool LightGroup::ContainsLight(const LightInstance* light) const
{
    return std::find(mLights.begin(), mLights.end(), light) != mLights.end();
}
