// The chore's editing and query operations.
#include "chore/Chore.h"

#include "chore/ChoreAgent.h"
#include "chore/ChoreResource.h"

#include <algorithm>
#include <utility>

namespace {

// Takes the records out of the chore first, so that none is found in it while it is deleted.
template <class Record>
void DeleteRecords(DCArray<Ptr<Record>>& owned, int32_t& count)
{
    DCArray<Ptr<Record>> records(std::move(owned));
    count = 0;
    for (Ptr<Record>& slot : records) {
        Record* record = slot.Get();
        slot = nullptr;
        delete record;
    }
}

}  // namespace

Chore::Chore() = default;

Chore::~Chore()
{
    RemoveAll();
}

int Chore::FindAgent(const String& name) const
{
    for (int i = 0; i < mPtrAgents.GetSize(); ++i) {
        if (mPtrAgents[i] != nullptr && mPtrAgents[i]->mAgentName.EqualsNoCase(name.View()))
            return i;
    }
    return -1;
}

Ptr<ChoreAgent> Chore::GetAgent(int index) const
{
    return index >= 0 && index < mPtrAgents.GetSize() ? mPtrAgents[index] : Ptr<ChoreAgent>();
}

Ptr<ChoreResource> Chore::GetResource(int index) const
{
    return index >= 0 && index < mPtrResources.GetSize() ? mPtrResources[index] : Ptr<ChoreResource>();
}

void Chore::SetLength(float length)
{
    if (length > 0.0f) {
        mLength = length;
        return;
    }
    mLength = 0.0f;
    for (const Ptr<ChoreResource>& resource : mPtrResources) {
        if (resource != nullptr)
            mLength = std::max(mLength, resource->GetTimeLineEnd());
    }
}

ChoreResource* Chore::AddResource()
{
    auto* resource = new ChoreResource();
    resource->mpChore = this;
    mPtrResources.AppendElement(Ptr<ChoreResource>(resource));
    mNumResources = mPtrResources.GetSize();
    return resource;
}

ChoreAgent* Chore::AddAgent()
{
    auto* agent = new ChoreAgent();
    agent->mpChore = this;
    mPtrAgents.AppendElement(Ptr<ChoreAgent>(agent));
    mNumAgents = mPtrAgents.GetSize();
    return agent;
}

void Chore::RemoveAgent(int index)
{
    if (index < 0 || index >= mPtrAgents.GetSize())
        return;
    ChoreAgent* agent = mPtrAgents[index].Get();
    mPtrAgents.RemoveElement(index);
    mNumAgents = mPtrAgents.GetSize();
    delete agent;
}

void Chore::RemoveResource(int index)
{
    if (index < 0 || index >= mPtrResources.GetSize())
        return;
    ChoreResource* resource = mPtrResources[index].Get();
    mPtrResources.RemoveElement(index);
    mNumResources = mPtrResources.GetSize();
    delete resource;
    for (const Ptr<ChoreAgent>& agent : mPtrAgents) {
        if (agent == nullptr)
            continue;
        DCArray<int32_t>& list = agent->mResources;
        for (int i = list.GetSize() - 1; i >= 0; --i) {
            if (list[i] == index)
                list.RemoveElement(i);
            else if (list[i] > index)
                --list[i];
        }
    }
}

void Chore::RemoveAll()
{
    // Every record goes, so the agents' lists are emptied at once instead of renumbered after each
    // resource (which made a large chore's deletion quadratic). Records are deleted in array order,
    // resources before agents, each already out of the chore.
    for (const Ptr<ChoreAgent>& agent : mPtrAgents) {
        if (agent != nullptr)
            agent->mResources.ClearElements();
    }
    DeleteRecords(mPtrResources, mNumResources);
    DeleteRecords(mPtrAgents, mNumAgents);
}

void Chore::GetAgentNames(DCArray<String>& names) const
{
    for (const Ptr<ChoreAgent>& agent : mPtrAgents) {
        if (agent != nullptr)
            names.AppendElement(agent->mAgentName);
    }
}
