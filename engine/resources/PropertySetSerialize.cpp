// The stored form of a property set ("prop" files and sets inside other objects), its load
// operation and its type description.
//
// Stored form: the version (int32), the flags (int32), the parent names (a block: count, then
// each name), and a key block: a count of type groups, each the type (its name as text in
// version 0, else its name Symbol as 8 bytes), a key count and per key the key (text in version
// 0, else 8 bytes) followed by the value in its type's own stored form.
#include "foundation/ConsoleLine.h"
#include "foundation/StreamNumbers.h"
#include "meta/MetaFoundationTypes.h"
#include "meta/MetaIntrinsicTypes.h"
#include "meta/MetaOperations.h"
#include "meta/MetaContainerTypes.h"
#include "meta/MetaStream.h"
#include "meta/MetaTypeRegistration.h"
#include "resources/PropertySet.h"
#include "resources/PropertySetPostLoadQueue.h"

#include <cstdio>
#include <utility>
#include <vector>

namespace {

// A stored set may carry one more set to discard after its keys, which may carry another; damaged
// files must not nest them without end.
constexpr int kMaxDiscardedNesting = 8;

template <class C, class M>
int32_t OffsetOf(M C::*member)
{
    alignas(C) unsigned char storage[sizeof(C)];
    C* c = reinterpret_cast<C*>(storage);
    return int32_t(reinterpret_cast<unsigned char*>(&(c->*member)) - storage);
}

bool WriteSymbol(MetaStream& stream, Symbol symbol)
{
    return WriteU64LE(stream, symbol.mCrc64);
}

bool ReadSymbol(MetaStream& stream, Symbol& symbol)
{
    uint64_t crc = 0;
    if (!ReadU64LE(stream, crc))
        return false;
    symbol = Symbol::FromCrc64(crc);
    return true;
}

// A type name or key: text in the oldest form, else the 8-byte Symbol.
bool ReadName(MetaStream& stream, int32_t version, bool typeName, Symbol& symbol)
{
    if (version != 0)
        return ReadSymbol(stream, symbol);
    String text;
    if (!stream.SerializeString(text))
        return false;
    symbol = typeName ? Symbol(Meta::LegacyTypeNameToCurrent(text)) : Symbol(text);
    return true;
}

bool CanHoldValues(const MetaClassDescription* type)
{
    return type->mpVTable != nullptr && type->mpVTable->New != nullptr && type->mpVTable->Construct != nullptr &&
           type->mpVTable->CopyConstruct != nullptr && type->mClassSize > 0;
}

} // namespace


void MetaType<PropertySet>::InitMetaDescription(MetaClassDescription& d)
{
    d.mpExt = "prop";
    static MetaMemberDescription sMembers[4];
    const struct {
        const char* mpName;
        int32_t mOffset;
        uint32_t mFlags;
        MetaClassDescriptionGetter mpGetter;
    } members[4] = {
        {"mPropVersion", OffsetOf(&PropertySet::mPropVersion), 0, &GetMetaClassDescription<int>},
        {"mPropertyFlags", OffsetOf(&PropertySet::mPropertyFlags), 0, &GetMetaClassDescription<Flags>},
        {"mParentList", OffsetOf(&PropertySet::mParentList), 0, &GetMetaClassDescription<PropertySet::ParentList>},
        // Stored by the key block, never by the member-wise serializer.
        {"mKeyMap", OffsetOf(&PropertySet::mKeyMap), MemberFlag_NotSerialized,
         &GetMetaClassDescription<PropertySet::KeyMap>},
    };
    for (int i = 0; i < 4; ++i) {
        sMembers[i] = MetaMemberDescription();
        sMembers[i].mpName = members[i].mpName;
        sMembers[i].mOffset = members[i].mOffset;
        sMembers[i].mFlags = members[i].mFlags;
        sMembers[i].mpMemberDescGetter = members[i].mpGetter;
        d.AddMember(&sMembers[i]);
    }
    static MetaOperationDescription sOps[] = {
        {eMetaOp_Serialize, &PropertySet::MetaOperation_Serialize, nullptr},
        {eMetaOp_Load, &PropertySet::MetaOperation_Load, nullptr},
        {eMetaOp_SetHandleObjectInfo, &PropertySet::MetaOperation_Attach, nullptr},
        {4, &Meta::MetaOperation_Return1, nullptr},
        {16, &Meta::MetaOperation_Return1, nullptr},
        {17, &Meta::MetaOperation_Return1, nullptr},
        {eMetaOp_SetObjectName, &Meta::MetaOperation_Return1, nullptr},
    };
    for (MetaOperationDescription& op : sOps)
        d.InstallSpecializedMetaOperation(&op);
}

int PropertySet::SerializeBody(MetaStream& stream, int depth)
{
    const bool reading = stream.GetMode() == MetaStream::eMode_Read;
    if (!reading && mPropVersion == 0)
        mPropVersion = 1;
    if (reading)
        mPropVersion = 0;
    // The waiting bits belong to this run and are stored as 0.
    const uint32_t runtime = mPropertyFlags.Get() & (eWaitingForLink | eHoldsEntryLock);
    mPropertyFlags.Clear(runtime);
    int result = Meta::MetaOperation_SerializeDefault(this, GetMetaClassDescription<PropertySet>(), nullptr, &stream);
    const uint32_t stored = mPropertyFlags.Get();
    mPropertyFlags.mFlags = int32_t((stored & ~uint32_t(eWaitingForLink | eHoldsEntryLock)) | runtime);
    if (result == eMetaOp_Fail || stream.IsFailed() || !stream.BeginBlock())
        return eMetaOp_Fail;

    if (!reading) {
        // Groups by declared type, in the order their first key comes; keys ascending in each.
        std::vector<std::pair<MetaClassDescription*, std::vector<KeyInfo*>>> groups;
        for (const auto& entry : mKeyMap) {
            KeyInfo* info = entry.second;
            // A removed key is gone even before the set's changes are drained.
            if (info->mpDeclaredType == nullptr || info->GetValue() == nullptr || info->IsRemovalPending())
                continue;
            auto group = groups.begin();
            while (group != groups.end() && group->first != info->mpDeclaredType)
                ++group;
            if (group == groups.end())
                group = groups.insert(groups.end(), {info->mpDeclaredType, {}});
            group->second.push_back(info);
        }
        bool ok = WriteU32LE(stream, uint32_t(groups.size()));
        for (auto& group : groups) {
            ok = ok && WriteSymbol(stream, group.first->GetNameSymbol()) &&
                 WriteU32LE(stream, uint32_t(group.second.size()));
            for (KeyInfo* info : group.second) {
                ok = ok && WriteSymbol(stream, info->mKey) &&
                     Meta::PerformOperation(info->GetValue(), info->GetValueType(), nullptr, eMetaOp_Serialize,
                                            &stream) != eMetaOp_Fail;
            }
        }
        ok = stream.EndBlock() && ok;
        return ok ? eMetaOp_Succeed : eMetaOp_Fail;
    }

    uint32_t groupCount = 0;
    if (!ReadU32LE(stream, groupCount) || int32_t(groupCount) < 0)
        return eMetaOp_Fail;
    for (uint32_t g = 0; g < groupCount; ++g) {
        Symbol typeName;
        uint32_t keyCount = 0;
        if (!ReadName(stream, mPropVersion, true, typeName) || !ReadU32LE(stream, keyCount) || int32_t(keyCount) < 0)
            return eMetaOp_Fail;
        MetaClassDescription* type = MetaClassDescription::FindByHash(typeName);
        if (type == nullptr || !CanHoldValues(type)) {
            char what[96];
            std::snprintf(what, sizeof what, "the property type %llu %s", (unsigned long long)typeName.mCrc64,
                          type == nullptr ? "is not known" : "cannot be held by a key");
            stream.MarkUnusable(what);
            return eMetaOp_Fail;
        }
        for (uint32_t k = 0; k < keyCount; ++k) {
            Symbol key;
            if (!ReadName(stream, mPropVersion, false, key))
                return eMetaOp_Fail;
            KeyInfo* info = GetKeyInfo(key, true, false);
            int r = eMetaOp_Fail;
            if (info != nullptr && info->SetValue(nullptr, type)) {
                r = Meta::PerformOperation(info->GetValue(), info->GetValueType(), nullptr, eMetaOp_Serialize, &stream);
            } else if (void* dropped = type->New()) {
                // The key already holds another type: the stored value is read past and dropped.
                r = Meta::PerformOperation(dropped, type, nullptr, eMetaOp_Serialize, &stream);
                type->Delete(dropped);
            }
            if (r == eMetaOp_Fail || stream.IsFailed())
                return eMetaOp_Fail;
        }
    }
    if (mPropertyFlags.Test(eCarriesDiscardedSet)) {
        if (depth >= kMaxDiscardedNesting) {
            stream.MarkUnusable("property sets are nested too deeply");
            return eMetaOp_Fail;
        }
        PropertySet discarded;
        const int r = discarded.SerializeBody(stream, depth + 1);
        discarded.ClearAll();
        if (r == eMetaOp_Fail)
            return eMetaOp_Fail;
    }
    return stream.EndBlock() && !stream.IsFailed() ? eMetaOp_Succeed : eMetaOp_Fail;
}

int PropertySet::MetaOperation_Serialize(void* object, MetaClassDescription*, MetaMemberDescription*,
                                         void* userData)
{
    auto* set = static_cast<PropertySet*>(object);
    auto* stream = static_cast<MetaStream*>(userData);
    if (set == nullptr || stream == nullptr)
        return eMetaOp_Fail;
    if (set->mPropertyFlags.Test(eNotSerializable)) {
        const String name = set->mpOwnEntry != nullptr ? set->mpOwnEntry->GetName() : String();
        ConsoleLine(0, nullptr) << "Cannot serialize \"" << name << "\".";
        return eMetaOp_NothingDone;
    }
    const int result = set->SerializeBody(*stream, 0);
    // A set read badly is neither linked nor queued: its caller throws it away.
    if (stream->GetMode() == MetaStream::eMode_Read && result == eMetaOp_Fail)
        return result;
    PropertySetPostLoadQueue& queue = PropertySetPostLoadQueue::Get();
    if (queue.mBatchDepth == 0) {
        set->LinkToParents();
    } else if (!set->mPropertyFlags.Test(eWaitingForLink)) {
        set->mPropertyFlags.Set(eWaitingForLink);
        queue.mSets.push_back(set);
    }
    return result;
}

int PropertySet::MetaOperation_Load(void*, MetaClassDescription* description, MetaMemberDescription*, void* userData)
{
    auto* request = static_cast<ResourceLoadRequest*>(userData);
    if (request == nullptr || description == nullptr)
        return eMetaOp_Fail;
    request->mbLoaded = false;
    request->mpObject = nullptr;
    BeginPostLoadBatch();
    int result = eMetaOp_Fail;
    MetaStream stream;
    if (stream.Open(request->mFileName, MetaStream::eMode_Read)) {
        auto* set = static_cast<PropertySet*>(description->New());
        request->mpObject = set;
        if (set != nullptr) {
            const bool read = MetaOperation_Serialize(set, description, nullptr, &stream) != eMetaOp_Fail;
            const bool closed = stream.Close();
            if (read && closed) {
                request->mbLoaded = true;
                result = eMetaOp_Succeed;
            } else {
                if (set->mPropertyFlags.Test(eWaitingForLink))
                    PropertySetPostLoadQueue::Forget(set);
                // Damage the stream met it said already; this is for a set that is wrong silently.
                if (!stream.IsFailureSaid())
                    ConsoleLine(0, nullptr) << "The property set \"" << request->mFileName << "\" could not be read.";
            }
        }
    }
    EndPostLoadBatch();
    return result;
}

int PropertySet::MetaOperation_Attach(void* object, MetaClassDescription*, MetaMemberDescription*, void* userData)
{
    auto* set = static_cast<PropertySet*>(object);
    auto* entry = static_cast<HandleObjectInfo*>(userData);
    if (set == nullptr || entry == nullptr)
        return eMetaOp_Fail;
    set->SetHandleObjectInfo(entry);
    if (set->mPropertyFlags.Test(eWaitingForLink) && !set->mPropertyFlags.Test(eHoldsEntryLock) &&
        set->mpOwnEntry == entry) {
        // The cache must not purge the set before the batch that links it ends.
        set->mPropertyFlags.Set(eHoldsEntryLock);
        entry->ModifyLockCount(1);
    }
    return eMetaOp_Succeed;
}

namespace {
// "prop" files are found by their extension once the start-up pass has run.
void RegisterPropertySetTypes()
{
    GetMetaClassDescription<PropertySet>();
    GetMetaClassDescription<Handle<PropertySet>>();
}
MetaTypeRegistration sPropertySetTypes(MetaTypeGroup::Resources, &RegisterPropertySetTypes);
} // namespace
