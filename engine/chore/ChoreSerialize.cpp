// Reading and writing a chore: its members, then each resource record, then each agent record,
// with no section around a record. A resource record may carry its object after its members.
// A chore loads whole or not at all: any fault clears what was read and fails the read.
#include "chore/Chore.h"
#include "chore/ChoreAgent.h"
#include "chore/ChoreResource.h"

#include "foundation/ConsoleLine.h"
#include "meta/MetaOperations.h"
#include "meta/MetaStream.h"
#include "meta/MetaSymbolTypes.h"
#include "resources/HandleObjectInfo.h"
#include "resources/ObjCacheMgr.h"

#include <cinttypes>
#include <cstdio>
#include <string_view>

namespace {

// Chores embedded in chores read inside their outer chore's read; a file could nest them until
// the stack runs out.
constexpr int kMaxNesting = 16;
thread_local int tReadNesting = 0;

struct NestingGuard {
    NestingGuard() { ++tReadNesting; }
    ~NestingGuard() { --tReadNesting; }
    NestingGuard(const NestingGuard&) = delete;
    NestingGuard& operator=(const NestingGuard&) = delete;
};

// Property sets read with the chore link to their parents once the whole chore is read.
struct PostLoadBatch {
    PostLoadBatch() { PropertySet::BeginPostLoadBatch(); }
    ~PostLoadBatch() { PropertySet::EndPostLoadBatch(); }
    PostLoadBatch(const PostLoadBatch&) = delete;
    PostLoadBatch& operator=(const PostLoadBatch&) = delete;
};

bool SerializeSymbol(Symbol& symbol, MetaStream& stream)
{
    return Meta::PerformOperation(&symbol, GetMetaClassDescription<Symbol>(), nullptr, eMetaOp_Serialize, &stream) !=
               eMetaOp_Fail &&
           !stream.IsFailed();
}

// The two type identifiers of an embedded object, as Symbols or, in version-0 records, as type
// names; text says what they were for messages.
bool ReadTypeIdentifier(MetaStream& stream, bool asSymbol, Symbol& symbol, String& text)
{
    if (asSymbol) {
        if (!SerializeSymbol(symbol, stream))
            return false;
        char hex[24];
        std::snprintf(hex, sizeof(hex), "0x%016" PRIX64, symbol.mCrc64);
        text = String(hex);
        return true;
    }
    if (!stream.SerializeString(text) || stream.IsFailed())
        return false;
    symbol = Symbol(text);
    return true;
}

bool WriteTypeIdentifier(MetaStream& stream, bool asSymbol, MetaClassDescription* type)
{
    if (asSymbol) {
        Symbol symbol = type->GetNameSymbol();
        return SerializeSymbol(symbol, stream);
    }
    String name = type->GetTypeName();
    return stream.SerializeString(name);
}

// The name an animation read without a stored name takes: the stream's file part.
Symbol StreamFilePartSymbol(const MetaStream& stream)
{
    const std::string_view path = stream.GetFileName().View();
    const size_t slash = path.find_last_of("\\/");
    return Symbol(String(slash == std::string_view::npos ? path : path.substr(slash + 1)));
}

// Who a resource record belongs to, for messages.
String OwnerName(const ChoreResource& resource, const MetaStream& stream)
{
    if (resource.mpChore != nullptr && !resource.mpChore->mName.Empty())
        return resource.mpChore->mName;
    return stream.GetFileName();
}

} // namespace

// ---- Chore ----

int Chore::MetaOperation_Serialize(void* object, MetaClassDescription*, MetaMemberDescription*, void* userData)
{
    auto* chore = static_cast<Chore*>(object);
    auto* stream = static_cast<MetaStream*>(userData);
    if (chore == nullptr || stream == nullptr)
        return eMetaOp_Fail;
    const bool done = stream->GetMode() == MetaStream::eMode_Read ? chore->Read(*stream) : chore->Write(*stream);
    return done ? eMetaOp_Succeed : eMetaOp_Fail;
}

bool Chore::Read(MetaStream& stream)
{
    // A read replaces what the chore held.
    RemoveAll();
    NestingGuard nesting;
    if (tReadNesting > kMaxNesting) {
        ConsoleLine(0, nullptr) << "Chore: \"" << stream.GetFileName() << "\" nests chores too deeply; not read";
        stream.MarkUnusable("chores nested too deeply");
        return false;
    }
    PostLoadBatch batch;
    bool ok = Meta::MetaOperation_SerializeDefault(this, GetMetaClassDescription<Chore>(), nullptr, &stream) !=
                  eMetaOp_Fail &&
              !stream.IsFailed();
    const int32_t resourceCount = mNumResources;
    const int32_t agentCount = mNumAgents;
    mNumResources = 0;
    mNumAgents = 0;
    // Every record takes several bytes; a count the data cannot back is damage, not a reason to
    // allocate.
    if (ok && (resourceCount < 0 || agentCount < 0 || resourceCount > stream.GetRemainingBytes() ||
               agentCount > stream.GetRemainingBytes() - resourceCount)) {
        ConsoleLine(0, nullptr) << "Chore \"" << mName << "\": " << resourceCount << " resources and " << agentCount
                                << " agents cannot be in the data left";
        stream.MarkUnusable("a chore's record count cannot be right");
        ok = false;
    }
    MetaClassDescription* resourceType = GetMetaClassDescription<ChoreResource>();
    for (int32_t i = 0; ok && i < resourceCount; ++i) {
        ChoreResource* resource = AddResource();
        ok = resource != nullptr &&
             Meta::PerformOperation(resource, resourceType, nullptr, eMetaOp_Serialize, &stream) != eMetaOp_Fail &&
             !stream.IsFailed();
    }
    MetaClassDescription* agentType = GetMetaClassDescription<ChoreAgent>();
    for (int32_t i = 0; ok && i < agentCount; ++i) {
        ChoreAgent* agent = AddAgent();
        ok = agent != nullptr &&
             Meta::PerformOperation(agent, agentType, nullptr, eMetaOp_Serialize, &stream) != eMetaOp_Fail &&
             !stream.IsFailed();
    }
    if (!ok) {
        ConsoleLine(0, nullptr) << "Chore \"" << (mName.Empty() ? stream.GetFileName() : mName) << "\" in \""
                                << stream.GetFileName() << "\" is damaged; not loaded";
        RemoveAll();
        return false;
    }
    DropBadAgentResources();
    return true;
}

void Chore::DropBadAgentResources()
{
    for (const Ptr<ChoreAgent>& agent : mPtrAgents) {
        DCArray<int32_t>& list = agent->mResources;
        bool dropped = false;
        for (int i = list.GetSize() - 1; i >= 0; --i) {
            if (list[i] < 0 || list[i] >= mPtrResources.GetSize()) {
                list.RemoveElement(i);
                dropped = true;
            }
        }
        if (dropped)
            ConsoleLine(0, nullptr) << "Warning: chore \"" << mName << "\": the agent \"" << agent->mAgentName
                                    << "\" lists resources the chore does not have; they are dropped";
    }
}

bool Chore::Write(MetaStream& stream)
{
    mNumResources = mPtrResources.GetSize();
    mNumAgents = mPtrAgents.GetSize();
    if (Meta::MetaOperation_SerializeDefault(this, GetMetaClassDescription<Chore>(), nullptr, &stream) == eMetaOp_Fail)
        return false;
    bool ok = true;
    MetaClassDescription* resourceType = GetMetaClassDescription<ChoreResource>();
    for (const Ptr<ChoreResource>& resource : mPtrResources) {
        if (Meta::PerformOperation(resource.Get(), resourceType, nullptr, eMetaOp_Serialize, &stream) == eMetaOp_Fail)
            ok = false;
    }
    MetaClassDescription* agentType = GetMetaClassDescription<ChoreAgent>();
    for (const Ptr<ChoreAgent>& agent : mPtrAgents) {
        if (Meta::PerformOperation(agent.Get(), agentType, nullptr, eMetaOp_Serialize, &stream) == eMetaOp_Fail)
            ok = false;
    }
    return ok;
}

// ---- ChoreResource ----

int ChoreResource::MetaOperation_Serialize(void* object, MetaClassDescription*, MetaMemberDescription*, void* userData)
{
    auto* resource = static_cast<ChoreResource*>(object);
    auto* stream = static_cast<MetaStream*>(userData);
    if (resource == nullptr || stream == nullptr)
        return eMetaOp_Fail;
    MetaClassDescription* type = GetMetaClassDescription<ChoreResource>();

    // An animation stored without a name takes the stream's, reading and writing alike; the
    // control animation belongs to the chore and keeps none, so the chore is stored as it was read.
    Symbol& controlName = resource->mControlAnimation.mName;
    if (stream->GetMode() != MetaStream::eMode_Read) {
        resource->mVersion = sWriteVersion;
        // The flag goes before the members are written, so a file never promises an object it
        // does not hold.
        if (resource->mbEmbedded && resource->mhObject.GetHandleObjectPointer() == nullptr)
            resource->mbEmbedded = false;
        const Symbol keptName = controlName;
        const int written = Meta::MetaOperation_SerializeDefault(resource, type, nullptr, stream);
        controlName = keptName;
        if (written == eMetaOp_Fail)
            return eMetaOp_Fail;
        return !resource->mbEmbedded || resource->WriteEmbedded(*stream) ? eMetaOp_Succeed : eMetaOp_Fail;
    }

    if (Meta::MetaOperation_SerializeDefault(resource, type, nullptr, stream) == eMetaOp_Fail || stream->IsFailed())
        return eMetaOp_Fail;
    if (controlName == StreamFilePartSymbol(*stream))
        controlName = Symbol();
    if (resource->mbEmbedded) {
        if (!resource->ReadEmbedded(*stream))
            return eMetaOp_Fail;
    } else if (!resource->mbIsAgentResource) {
        HandleObjectInfo* entry = resource->mhObject.GetHandleObjectInfo();
        if (entry == nullptr || entry == HandleBase::sPlaceholder.GetHandleObjectInfo()) {
            if (ObjCacheMgr* cache = ObjCacheMgr::Get())
                resource->mhObject = cache->FindOrAddCachedObject(resource->mResName, nullptr);
        }
    }
    if (resource->mbIsAgentResource)
        resource->mhObject.Detach();
    return eMetaOp_Succeed;
}

bool ChoreResource::ReadEmbedded(MetaStream& stream)
{
    const bool asSymbol = mVersion != 0;
    Symbol concreteSymbol, declaredSymbol;
    String concreteText, declaredText;
    if (!ReadTypeIdentifier(stream, asSymbol, concreteSymbol, concreteText) ||
        !ReadTypeIdentifier(stream, asSymbol, declaredSymbol, declaredText))
        return false;
    MetaClassDescription* concrete = MetaClassDescription::FindByHash(concreteSymbol);
    MetaClassDescription* declared = MetaClassDescription::FindByHash(declaredSymbol);
    // Without a section around it, an object of an unknown type cannot be passed by.
    if (concrete == nullptr || declared == nullptr) {
        ConsoleLine(0, nullptr) << "Chore \"" << OwnerName(*this, stream) << "\": the resource \"" << mResName
                                << "\" embeds an object of the unknown type "
                                << (concrete == nullptr ? concreteText : declaredText);
        stream.MarkUnusable("an embedded object names no known type");
        return false;
    }
    void* object = concrete->New();
    if (object == nullptr) {
        ConsoleLine(0, nullptr) << "Chore \"" << OwnerName(*this, stream) << "\": the resource \"" << mResName
                                << "\" embeds a " << concrete->GetTypeName() << ", which cannot be made";
        stream.MarkUnusable("an embedded object that cannot be made");
        return false;
    }
    if (Meta::PerformOperation(object, concrete, nullptr, eMetaOp_Serialize, &stream) == eMetaOp_Fail ||
        stream.IsFailed()) {
        concrete->Delete(object);
        return false;
    }
    // An agent resource's object is never used: its handle is cleared right after.
    if (mbIsAgentResource) {
        concrete->Delete(object);
        return true;
    }
    return AdoptEmbedded(concrete->CastToBase(object, declared), declared, concrete, object);
}

bool ChoreResource::AdoptEmbedded(void* object, MetaClassDescription* type, MetaClassDescription* concreteType,
                                  void* concreteObject)
{
    const char* refusal = nullptr;
    ObjCacheMgr* cache = ObjCacheMgr::Get();
    if (cache == nullptr) {
        refusal = "there is no object cache to keep it";
    } else if (mResName.Empty()) {
        refusal = "it has no name";
    } else if (object == nullptr) {
        refusal = "its object is not of the type its handle declares";
    } else if (type != concreteType) {
        // The entry deletes the object through the declared type; that must lead back to the whole object.
        void* whole = object;
        MetaClassDescription* wholeType = type;
        type->CastToConcreteObject(&whole, &wholeType);
        if (whole != concreteObject || wholeType != concreteType)
            refusal = "its declared type does not lead back to the object";
    }
    Ptr<HandleObjectInfo> entry;
    if (refusal == nullptr && cache->IsCached(mResName)) {
        entry = cache->FindCachedObject(mResName);
        if (entry->GetClassDescription() != type)
            refusal = "its name is taken by a resource of another type";
        else if (entry->HasFlag(HandleObjectInfo::eLoading))
            refusal = "its name is the resource being loaded";
    }
    if (refusal != nullptr) {
        ConsoleLine(0, nullptr) << "Chore \"" << (mpChore != nullptr ? mpChore->mName : String()) << "\": the embedded "
                                << concreteType->GetTypeName() << " \"" << mResName << "\" cannot be kept: " << refusal;
        concreteType->Delete(concreteObject);
        return false;
    }
    if (entry == nullptr) {
        entry = cache->AddNewCachedObject(mResName, object, type);
        if (entry == nullptr) {
            concreteType->Delete(concreteObject);
            return false;
        }
    }
    if (entry->GetObject() == nullptr) {
        entry->ClearFlag(HandleObjectInfo::eNeedsLoad | HandleObjectInfo::eLoadFailed | HandleObjectInfo::eUnloadedByCache);
        entry->SetFlag(HandleObjectInfo::eLoaded);
        entry->SetObject(object);
    } else if (entry->GetObject() != object) {
        // The name is loaded already (another chore embeds it too): this one shares it.
        concreteType->Delete(concreteObject);
    }
    entry->SetNonPurgable(true);
    mhObject = entry;
    return true;
}

bool ChoreResource::WriteEmbedded(MetaStream& stream)
{
    HandleObjectInfo* entry = mhObject.GetHandleObjectInfo();
    void* object = entry != nullptr ? entry->GetObject() : nullptr;
    MetaClassDescription* type = entry != nullptr ? entry->GetClassDescription() : nullptr;
    if (object == nullptr || type == nullptr)
        return false;
    void* concreteObject = object;
    MetaClassDescription* concreteType = type;
    type->CastToConcreteObject(&concreteObject, &concreteType);
    const bool asSymbol = mVersion != 0;
    if (!WriteTypeIdentifier(stream, asSymbol, concreteType) || !WriteTypeIdentifier(stream, asSymbol, type))
        return false;
    return Meta::PerformOperation(concreteObject, concreteType, nullptr, eMetaOp_Serialize, &stream) != eMetaOp_Fail;
}
