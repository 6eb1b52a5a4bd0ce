/*
 * Maps phoneme symbols to an animation or a chore, answers lookups on that map and describes the
 * table to the meta system so that it can be loaded and saved. A load enters through
 * PhonemeTable::MetaOperation_Serialize, whose default pass over the members reaches the map and
 * its own operation, EntryMapSerialize. Lookups use find and add no entry; the setters and the map
 * reader use operator[] and can add one. Playback asks GetPhonemeAnimation, which ties what it
 * returns to the controller passed in.
 */
#include "chore/PhonemeTable.h"

#include "animation/Animation.h"
#include "animation/PhonemeNameTable.h"
#include "animation/PlaybackController.h"
#include "chore/Chore.h"
#include "chore/ChoreAgent.h"
#include "chore/ChoreAgentInst.h"
#include "chore/ChoreInst.h"
#include "foundation/StreamNumbers.h"
#include "meta/MetaContainerTypes.h"
#include "meta/MetaDescriptionHooks.h"
#include "meta/MetaIntrinsicTypes.h"
#include "meta/MetaMember.h"
#include "meta/MetaOperations.h"
#include "meta/MetaStream.h"
#include "meta/MetaSymbolTypes.h"
#include "meta/MetaTypeRegistration.h"
#include "resources/HandleMeta.h"
#include "resources/HandleObjectInfo.h"
#include "scene/Agent.h"

namespace {

using EntryMap = PhonemeTable::EntryMap;

// No stored pair is smaller: an 8-byte key, two handle names of a 4-byte length each and the
// 4-byte priority.
constexpr int kMinPairBytes = 20;

// One line for a table that cannot be read; a stream that already said why stays at its line.
int FailRead(MetaStream& stream, const char* what)
{
    // One failure can come through here twice, first from the map reader and then from the table's
    // own operation, so the outer call must not replace the more exact message.
    if (!stream.IsFailed())
        stream.MarkUnusable(what);
    return eMetaOp_Fail;
}

// One operation both writes and reads, by the stream's mode. Reading merges: entries already in
// the map, such as the empty ones the constructor made, stay unless a stored pair has the same
// key.
int EntryMapSerialize(void* object, MetaClassDescription*, MetaMemberDescription*, void* userData)
{
    auto* map = static_cast<EntryMap*>(object);
    auto* stream = static_cast<MetaStream*>(userData);
    if (map == nullptr || stream == nullptr)
        return eMetaOp_Fail;
    MetaClassDescription* keyType = GetMetaClassDescription<Symbol>();
    MetaClassDescription* entryType = GetMetaClassDescription<PhonemeTable::PhonemeEntry>();
    if (stream->GetMode() != MetaStream::eMode_Read) {
        // The count goes first because the reader sizes its loop by it; without it no pair could
        // be read back, so a failure here ends the write.
        if (!WriteU32LE(*stream, uint32_t(map->size())))
            return eMetaOp_Fail;
        // A pair that fails does not end the loop: the rest are still tried, and the failure is
        // kept for the return value.
        int result = eMetaOp_Succeed;
        // Symbol orders by its unsigned value: the map's order is the stored order.
        for (auto& [key, entry] : *map) {
            if (Meta::ElementOperation(&key, keyType, eMetaOp_Serialize, stream) == eMetaOp_Fail ||
                Meta::ElementOperation(&entry, entryType, eMetaOp_Serialize, stream) == eMetaOp_Fail)
                result = eMetaOp_Fail;
        }
        return result;
    }
    // A stream that already failed said why; reading on would only say it again.
    if (stream->IsFailed())
        return eMetaOp_Fail;
    int32_t count = 0;
    if (!ReadI32LE(*stream, count) || stream->IsFailed())
        return FailRead(*stream, "a phoneme table is cut short before its count");
    // Zero or a negative count reads no pairs and succeeds, leaving the map as it was.
    if (count < 1)
        return eMetaOp_Succeed;
    // Dividing the bytes left, rather than multiplying the count, cannot overflow. With 100 bytes
    // left a count of 5 passes and 6 fails. Longer names need more than the minimum, so each pair
    // below is still checked as it is read.
    if (count > stream->GetRemainingBytes() / kMinPairBytes)
        return FailRead(*stream, "a phoneme table's count exceeds the data left");
    for (int32_t i = 0; i < count; ++i) {
        Symbol key;
        if (Meta::ElementOperation(&key, keyType, eMetaOp_Serialize, stream) == eMetaOp_Fail || stream->IsFailed())
            return FailRead(*stream, "a phoneme table's entry is cut short");
        // Read aside first: a damaged entry leaves the table's own as they were.
        PhonemeTable::PhonemeEntry entry;
        if (Meta::ElementOperation(&entry, entryType, eMetaOp_Serialize, stream) == eMetaOp_Fail || stream->IsFailed())
            return FailRead(*stream, "a phoneme table's entry is cut short");
        // Adds the entry when the key is new. If a key is stored twice, the later pair overwrites
        // the earlier one.
        PhonemeTable::PhonemeEntry& stored = (*map)[key];
        stored.mAnimation = entry.mAnimation;
        stored.mRelativePriority = entry.mRelativePriority;
    }
    return eMetaOp_Succeed;
}

int EntryMapObjectState(void* object, MetaClassDescription* description, MetaMemberDescription* member,
                        void* userData)
{
    return Meta::MapObjectState<Symbol, PhonemeTable::PhonemeEntry, std::less<Symbol>>(object, description, member,
                                                                                       userData);
}

void RegisterPhonemeTableTypes()
{
    GetMetaClassDescription<PhonemeTable::PhonemeEntry>();
    GetMetaClassDescription<EntryMap>();
    GetMetaClassDescription<PhonemeTable>();
    GetMetaClassDescription<Handle<PhonemeTable>>();
    GetMetaClassDescription<HandleLock<PhonemeTable>>();
}

// Constructed during static initialisation, which is how the function above gets registered
// without a call from elsewhere.
MetaTypeRegistration sPhonemeTableTypes(MetaTypeGroup::Resources, &RegisterPhonemeTableTypes);

} // namespace

// The loop's bound is what leaves "Neutral" out: only indexes below kNeutral get an entry. Moving
// a name across that index in the name table changes which entries a new table starts with.
PhonemeTable::PhonemeTable()
{
    for (int index = 0; index < PhonemeNameTable::kNeutral; ++index)
        mAnimations[Symbol(PhonemeNameTable::GetName(index))] = PhonemeEntry();
}

String PhonemeTable::GetAnimationName(Symbol phoneme) const
{
    // operator[] would insert an empty entry for an unknown phoneme, which a query must not do.
    auto it = mAnimations.find(phoneme);
    return it != mAnimations.end() ? it->second.mAnimation.GetName() : String();
}

float PhonemeTable::GetPhonemeLength(Symbol phoneme) const
{
    auto it = mAnimations.find(phoneme);
    return it != mAnimations.end() ? it->second.mAnimation.GetLength() : 0.0f;
}

// An entry alone is not enough: the empty ones of a new table are skipped. The chore is asked only
// when the animation gives nothing, and phonemes already in the caller's set stay there.
void PhonemeTable::CollectPhonemes(Set<Symbol>& phonemes) const
{
    for (const auto& [phoneme, entry] : mAnimations) {
        if (entry.mAnimation.mhAnim.GetHandleObjectPointer() != nullptr ||
            entry.mAnimation.mhChore.GetHandleObjectPointer() != nullptr)
            phonemes.insert(phoneme);
    }
}

// An animation wins over a chore when the entry can give both. The chore path builds a chore
// instance for this one agent and takes the animation that instance made for it.
Animation* PhonemeTable::GetPhonemeAnimation(Symbol phoneme, Agent& agent, PlaybackController& controller) const
{
    auto it = mAnimations.find(phoneme);
    if (it == mAnimations.end())
        return nullptr;
    const AnimOrChore& what = it->second.mAnimation;
    if (Animation* animation = what.mhAnim.GetObject()) {
        // The caller gets a bare pointer, so this lock is what holds the animation for as long as
        // the controller needs it.
        controller.LockObject(what.mhAnim.GetHandleObjectInfo());
        return animation;
    }
    Chore* chore = what.mhChore.GetObject();
    if (chore == nullptr)
        return nullptr;
    // The instance lives in the controller's owner, so it goes when the controller goes.
    ChoreInst* inst = ChoreInst::Create();
    if (inst == nullptr)
        return nullptr;
    // Ownership passes before anything else is done with the instance, so the later paths that end
    // with null have nothing to delete.
    controller.AddObject<ChoreInst>(inst, Symbol());
    inst->SetChore(what.mhChore);
    inst->SetController(&controller);
    // Agents are matched by name. A negative index means the chore has no such agent; then no
    // agent instance is added, the animation stays null and the caller gets null.
    const int index = chore->FindAgent(agent.mName);
    Ptr<ChoreAgent> choreAgent = index >= 0 ? chore->GetAgent(index) : nullptr;
    Animation* animation = nullptr;
    if (choreAgent) {
        // The lookup on the next line finds the agent instance added here, so the order matters.
        inst->AddAgentInst(choreAgent, Ptr<Agent>(&agent));
        animation = inst->FindAgentInstanceOfAgent(Ptr<Agent>(&agent)).Get();
    }
    // The instance holds its controller, which owns the instance: a controller that will never
    // play would keep itself alive through it.
    if (animation == nullptr)
        inst->SetController(nullptr);
    return animation;
}

void PhonemeTable::SetAnimation(Symbol phoneme, const Handle<Animation>& animation)
{
    mAnimations[phoneme].mAnimation.SetAnimation(animation.GetHandleObjectInfo());
}

void PhonemeTable::SetChore(Symbol phoneme, const Handle<Chore>& chore)
{
    mAnimations[phoneme].mAnimation.SetChore(chore.GetHandleObjectInfo());
}

// The user data must point to a String. It replaces whatever name the table had, including one
// just read from its file.
int PhonemeTable::MetaOperation_SetObjectName(void* object, MetaClassDescription*, MetaMemberDescription*,
                                              void* userData)
{
    if (object == nullptr || userData == nullptr)
        return eMetaOp_Fail;
    static_cast<PhonemeTable*>(object)->mName = *static_cast<const String*>(userData);
    return eMetaOp_Succeed;
}

int PhonemeTable::MetaOperation_Serialize(void* object, MetaClassDescription* description,
                                          MetaMemberDescription* member, void* userData)
{
    auto* stream = static_cast<MetaStream*>(userData);
    if (object == nullptr || stream == nullptr)
        return eMetaOp_Fail;
    // Works through the described members in their linked order, the name and then the map.
    const int result = Meta::MetaOperation_SerializeDefault(object, description, member, userData);
    // A failed write is only reported through the result; the stream is marked unusable for failed
    // reads alone.
    if (stream->GetMode() != MetaStream::eMode_Read)
        return result == eMetaOp_Fail ? eMetaOp_Fail : eMetaOp_Succeed;
    // A table read in part is no table: the load fails rather than keep half of it.
    if (result == eMetaOp_Fail || stream->IsFailed())
        return FailRead(*stream, "a phoneme table cannot be read");
    return eMetaOp_Succeed;
}

void MetaType<PhonemeTable::PhonemeEntry>::InitMetaDescription(MetaClassDescription& d)
{
    // Static because the description keeps links to these after the call returns. Their order is
    // the stored order, the animation and then the priority, and kMinPairBytes counts on exactly
    // these two members.
    static MetaMemberDescription sMembers[2];
    Meta::InitMember(sMembers[0], "mAnimation", Meta::OffsetIn(&PhonemeTable::PhonemeEntry::mAnimation), 0,
                     &GetMetaClassDescription<AnimOrChore>);
    Meta::InitMember(sMembers[1], "mRelativePriority", Meta::OffsetIn(&PhonemeTable::PhonemeEntry::mRelativePriority),
                     0, &GetMetaClassDescription<int>);
    Meta::LinkMembers(d, sMembers);
}

const char* MetaType<EntryMap>::TypeInfoName()
{
    // Put together from the names of the key, value and ordering types, so it follows when one of
    // theirs changes.
    return Meta::TemplateTypeName("class Map", {MetaType<Symbol>::TypeInfoName(),
                                                MetaType<PhonemeTable::PhonemeEntry>::TypeInfoName(),
                                                Meta::LessTypeName<std::less<Symbol>>::Get()});
}

void MetaType<EntryMap>::InitMetaDescription(MetaClassDescription& d)
{
    HookMetaDescription<PhonemeTable::PhonemeEntry>();
    static MetaMemberDescription sBase;
    Meta::AddContainerBase<EntryMap>(d, sBase);
    // These replace the default handling of the map. They are installed by address and so must
    // outlive this call.
    static MetaOperationDescription sNodes[] = {
        {eMetaOp_Serialize, &EntryMapSerialize, nullptr},
        {eMetaOp_ObjectState, &EntryMapObjectState, nullptr},
    };
    for (MetaOperationDescription& node : sNodes)
        d.InstallSpecializedMetaOperation(&node);
}

void MetaType<PhonemeTable>::InitMetaDescription(MetaClassDescription& d)
{
    d.mpExt = "ptable";
    static MetaMemberDescription sMembers[2];
    // Flag 0x20 is only carried: the name is still stored.
    Meta::InitMember(sMembers[0], "mName", Meta::OffsetIn(&PhonemeTable::mName), 0x20,
                     &GetMetaClassDescription<String>);
    Meta::InitMember(sMembers[1], "mAnimations", Meta::OffsetIn(&PhonemeTable::mAnimations), 0,
                     &GetMetaClassDescription<EntryMap>);
    Meta::LinkMembers(d, sMembers);
    // The installed serializer wraps the default one: it calls it for the members and then judges
    // whether the whole table was read.
    static MetaOperationDescription sNodes[] = {
        {eMetaOp_Serialize, &PhonemeTable::MetaOperation_Serialize, nullptr},
        {eMetaOp_SetObjectName, &PhonemeTable::MetaOperation_SetObjectName, nullptr},
    };
    for (MetaOperationDescription& node : sNodes)
        d.InstallSpecializedMetaOperation(&node);
    // A table is known by the name it was loaded under, whatever name its file holds.
    HandleObjectInfo::NameAfterEveryLoad(&d);
}
