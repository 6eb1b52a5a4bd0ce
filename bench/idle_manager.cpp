// The idle manager's frame: IdleManager::PeriodicCall over 1,000 groups of which 10 have no live
// slot (made afresh each frame, and retired by it), against the same walk and deletions over a
// std::map of counted groups. Both make their 10 new groups inside the measured frame.
#include "chore/ChoreJoints.h"
#include "chore/IdleManager.h"

#include "../tests/joints/ScopedJoints.h"

#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kGroups = 1000;
constexpr int kEmptyPerFrame = 10;

class LiveGroup : public IdleGroup {
public:
    int CountLiveSlots() const override { return mLive; }
    int mLive = 1;
};

IdleGroup* MakeLiveGroup()
{
    return new LiveGroup();
}

IdleGroup* MakeEmptyGroup()
{
    auto* group = new LiveGroup();
    group->mLive = 0;
    return group;
}

std::vector<Symbol> Names(const char* prefix, int count)
{
    std::vector<Symbol> names;
    for (int i = 0; i < count; ++i)
        names.emplace_back(Symbol((std::string(prefix) + std::to_string(i)).c_str()));
    return names;
}

void BM_IdleManagerFrame(benchmark::State& state)
{
    IdleManager& manager = IdleManager::Get();
    manager.RemoveAllGroups();
    // The groups measured are of the bench's own kind, made through the manager's own joint.
    ScopedJoints<ChoreJoints> joints;
    joints->MakeIdleGroup = &MakeLiveGroup;
    for (const Symbol& name : Names("live", kGroups - kEmptyPerFrame))
        manager.CreateGroup(name);
    joints->MakeIdleGroup = &MakeEmptyGroup;
    const std::vector<Symbol> fresh = Names("fresh", kEmptyPerFrame);
    for (auto _ : state) {
        for (const Symbol& name : fresh)
            manager.CreateGroup(name);
        manager.PeriodicCall();
    }
    benchmark::DoNotOptimize(manager.GetGroupCount());
    manager.RemoveAllGroups();
}
BENCHMARK(BM_IdleManagerFrame);

void BM_StdMapReference(benchmark::State& state)
{
    std::map<uint64_t, std::shared_ptr<LiveGroup>> groups;
    for (const Symbol& name : Names("live", kGroups - kEmptyPerFrame))
        groups[name.mCrc64] = std::make_shared<LiveGroup>();
    const std::vector<Symbol> fresh = Names("fresh", kEmptyPerFrame);
    std::vector<uint64_t> retiring;
    for (auto _ : state) {
        for (const Symbol& name : fresh) {
            auto group = std::make_shared<LiveGroup>();
            group->mLive = 0;
            groups.emplace(name.mCrc64, std::move(group));
        }
        retiring.clear();
        for (const auto& [name, group] : groups) {
            if (group->CountLiveSlots() == 0)
                retiring.push_back(name);
        }
        for (uint64_t name : retiring)
            groups.erase(name);
    }
    benchmark::DoNotOptimize(groups.size());
}
BENCHMARK(BM_StdMapReference);

} // namespace
