// The restored save's agent records that wait for their agents. A record is put back, by the
// scenes' set-up pass that knows the agents, in the first pass in which an agent of its name
// exists. A game rebuilds its world after a restore one agent at a time, each with its own pass,
// so a pass is handed only the records of the names agents took since the pass before
// (NoteAgentName), found by name; only the first pass after the records were taken to be changed,
// or one after more names than records waited, is handed every record.
#include "resources/SaveGame.h"

#include "foundation/AsciiCase.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

std::string LowerName(std::string_view name)
{
    std::string lower(name);
    for (char& c : lower)
        c = char(LowerAsciiByte(uint8_t(c)));
    return lower;
}

SaveGame& RestoredGame()
{
    static SaveGame sRestored;
    return sRestored;
}

struct WaitingRecords {
    // Set by whoever takes the restored game to change it (a restore, a test that fills records).
    bool mbScanAll = true;
    int mWaiting = 0;  // records not applied after the last pass
    // The records not applied at the last look at every record, by lower-case name (as agents
    // are found), then by index; a record applied since stays, and is passed over.
    std::vector<std::pair<std::string, int>> mByName;
    // Lower-case names agents took since the last pass.
    std::vector<std::string> mNamed;
    // The pass under way: whether it looks at every record, and the records it was handed.
    bool mbPassScansAll = false;
    std::vector<int> mPass;
};

WaitingRecords& Waiting()
{
    static WaitingRecords sWaiting;
    return sWaiting;
}

void IndexWaitingRecords(WaitingRecords& waiting, const DCArray<SaveGame::AgentInfo>& records)
{
    waiting.mByName.clear();
    for (int i = 0; i < records.GetSize(); ++i) {
        if (records[i].mApplied == 0)
            waiting.mByName.emplace_back(LowerName(records[i].mAgentName.View()), i);
    }
    std::sort(waiting.mByName.begin(), waiting.mByName.end());
    waiting.mWaiting = int(waiting.mByName.size());
}

} // namespace

SaveGame& SaveGame::GetRestoredGame()
{
    Waiting().mbScanAll = true;
    return RestoredGame();
}

void SaveGame::NoteAgentName(const String& name)
{
    WaitingRecords& waiting = Waiting();
    if (waiting.mbScanAll || waiting.mWaiting == 0)
        return;
    // More names than waiting records: the next pass looks at every record instead, which costs
    // no more than the names would, and the list stays bounded.
    if (int(waiting.mNamed.size()) >= waiting.mWaiting) {
        waiting.mNamed.clear();
        waiting.mbScanAll = true;
        return;
    }
    waiting.mNamed.push_back(LowerName(name.View()));
}

std::vector<SaveGame::AgentInfo*> SaveGame::BeginAgentPass()
{
    DCArray<AgentInfo>& records = RestoredGame().mAgentInfo;
    WaitingRecords& waiting = Waiting();
    waiting.mPass.clear();
    waiting.mbPassScansAll = waiting.mbScanAll;

    if (waiting.mbScanAll) {
        waiting.mNamed.clear();
        for (int i = 0; i < records.GetSize(); ++i) {
            if (records[i].mApplied == 0)
                waiting.mPass.push_back(i);
        }
    } else if (!waiting.mNamed.empty()) {
        // The records of the names taken, in record order as a look at every record would take them.
        for (const std::string& name : waiting.mNamed) {
            auto it = std::lower_bound(waiting.mByName.begin(), waiting.mByName.end(), name,
                                       [](const auto& entry, const std::string& key) { return entry.first < key; });
            for (; it != waiting.mByName.end() && it->first == name; ++it)
                waiting.mPass.push_back(it->second);
        }
        waiting.mNamed.clear();
        std::sort(waiting.mPass.begin(), waiting.mPass.end());
        waiting.mPass.erase(std::unique(waiting.mPass.begin(), waiting.mPass.end()), waiting.mPass.end());
        waiting.mPass.erase(std::remove_if(waiting.mPass.begin(), waiting.mPass.end(),
                                           [&](int index) { return records[index].mApplied != 0; }),
                            waiting.mPass.end());
    }
    std::vector<AgentInfo*> pass;
    pass.reserve(waiting.mPass.size());
    for (int index : waiting.mPass)
        pass.push_back(&records[index]);
    return pass;
}

void SaveGame::EndAgentPass()
{
    DCArray<AgentInfo>& records = RestoredGame().mAgentInfo;
    WaitingRecords& waiting = Waiting();
    if (waiting.mbPassScansAll) {
        IndexWaitingRecords(waiting, records);
        waiting.mbScanAll = false;
    } else {
        for (int index : waiting.mPass) {
            if (index < records.GetSize() && records[index].mApplied != 0)
                --waiting.mWaiting;
        }
    }
    waiting.mPass.clear();
    waiting.mbPassScansAll = false;
}
