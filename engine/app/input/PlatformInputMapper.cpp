#include "app/input/PlatformInputMapper.h"

#include "app/input/InputMapper.h"

namespace {

Ptr<PlatformInputMapper>& Installed()
{
    static Ptr<PlatformInputMapper> sMapper;
    return sMapper;
}

// Controller buttons 0-11 and the hat (4352-4367, the first two also clicking the mouse). The
// second controller layout (4608 up) is left out: nothing here produces it, and its buttons would
// only show in the names of the codes ("Mouse Left Button (Controller A)") as a console nobody has.
constexpr PlatformInputMapper::EventMapping kDefaultMappings[] = {
    {4352, 512}, {4352, 768}, {4353, 513}, {4353, 769}, {4354, 514}, {4355, 515}, {4356, 516}, {4357, 517},
    {4361, 518}, {4360, 519}, {4362, 520}, {4363, 521}, {4364, 527}, {4365, 526}, {4366, 524}, {4367, 525},
};

} // namespace

void PtrModifyRefCount(PlatformInputMapper* mapper, int delta)
{
    mapper->mRefCount += delta;
    if (mapper->mRefCount <= 0)
        delete mapper;
}

void PlatformInputMapper::AddMapping(int32_t platformCode, int32_t inputCode)
{
    const int32_t capacity = mMappings.mCapacity;
    if (mMappings.mSize == capacity && !mMappings.SetCapacity(capacity + (capacity > 4 ? capacity : 4)))
        return;
    mMappings.AppendElement(EventMapping{platformCode, inputCode});
}

void PlatformInputMapper::CreateDefault()
{
    auto* mapper = new PlatformInputMapper();
    for (const EventMapping& row : kDefaultMappings)
        mapper->AddMapping(row.mPlatformInputCode, row.mInputCode);
    Install(mapper);
}

void PlatformInputMapper::Install(PlatformInputMapper* mapper) { Installed() = mapper; }

void PlatformInputMapper::Release() { Installed() = nullptr; }

void PlatformInputMapper::QueuePlatformEvent(int32_t platformCode, int32_t type, float x, float y, Agent* agent,
                                             int32_t controller, InputMapper* target)
{
    // Held for the walk: nothing queued may drop the mapper under it.
    const Ptr<PlatformInputMapper> mapper = Installed();
    if (!mapper)
        return;
    for (const EventMapping& row : mapper->mMappings) {
        if (row.mPlatformInputCode == platformCode)
            InputMapper::QueueEvent(row.mInputCode, type, x, y, agent, controller, target);
    }
}

void PlatformInputMapper::GetPlatformCodes(int32_t inputCode, DArray<int32_t>& out)
{
    out.Clear();
    if (const Ptr<PlatformInputMapper>& mapper = Installed()) {
        for (const EventMapping& row : mapper->mMappings) {
            if (row.mInputCode == inputCode)
                out.Add(row.mPlatformInputCode);
        }
    }
}

Ptr<PlatformInputMapper> InputMapper::GetPlatformInputMapper() { return Installed(); }
