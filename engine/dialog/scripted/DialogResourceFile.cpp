// The "dlg" file of a dialog resource: the counters, top-level lists and ids member by member,
// six group sizes, then per group the ascending keys followed by one record per key, each
// element through its own type's description. Also completes the resource's description, whose
// header part other subsystems see without the dialog code.
#include "dialog/scripted/DialogResource.h"

#include "dialog/scripted/DialogElementsMeta.h"
#include "dialog/scripted/DialogLine.h"
#include "dialog/scripted/DialogParentUIDs.h"
#include "dialog/scripted/DialogReferencedKeys.h"
#include "foundation/ByteOrder.h"
#include "foundation/ConsoleLine.h"
#include "meta/MetaContainerTypes.h"
#include "meta/MetaDArray.h"
#include "meta/MetaIntrinsicTypes.h"
#include "meta/MetaMember.h"
#include "meta/MetaOperations.h"
#include "meta/MetaStream.h"
#include "meta/MetaTypeRegistration.h"
#include "resources/HandleMeta.h"

#include <vector>

#define ZARN_DIALOG_ELEMENT_PTR(Type)                                                             \
    template <>                                                                                   \
    struct MetaType<Ptr<Type>> {                                                                  \
        static constexpr uint32_t kAssignedFlags = MetaFlag_NotSerialized;                        \
        static const char* TypeInfoName() { return "class Ptr<class " #Type ">"; }                 \
    };
// The resource owns its elements; the pointers in its maps are never stored as such.
ZARN_DIALOG_ELEMENT_PTR(DialogDialog)
ZARN_DIALOG_ELEMENT_PTR(DialogBranch)
ZARN_DIALOG_ELEMENT_PTR(DialogItem)
ZARN_DIALOG_ELEMENT_PTR(DialogExchange)
ZARN_DIALOG_ELEMENT_PTR(DialogLine)
ZARN_DIALOG_ELEMENT_PTR(DialogText)
#undef ZARN_DIALOG_ELEMENT_PTR

namespace {

// The least one key and its element record take in any stored form: the key, and the base
// part's kind, uid, taskID and flags, three empty strings and a bool.
constexpr int kMinEntryBytes = 4 + 4 * 4 + 3 * 4 + 1;

bool SerializeInt(MetaStream& stream, int32_t& value)
{
    uint8_t bytes[4];
    if (stream.GetMode() == MetaStream::eMode_Write) {
        StoreU32LE(bytes, uint32_t(value));
        return stream.WriteData(bytes, 4) == 4;
    }
    if (stream.ReadData(bytes, 4) != 4)
        return false;
    value = LoadI32LE(bytes);
    return true;
}

bool SerializeElement(void* object, MetaClassDescription* type, MetaStream& stream)
{
    return type != nullptr && Meta::PerformOperation(object, type, nullptr, eMetaOp_Serialize, &stream) != eMetaOp_Fail &&
           !stream.IsFailed();
}

bool SerializeElement(DialogBase& element, MetaStream& stream)
{
    return SerializeElement(element.GetMetaObject(), element.GetMetaDescription(), stream);
}

template <class T>
bool WriteGroup(DialogElementMap<T>& map, MetaStream& stream)
{
    bool ok = true;
    for (auto& [key, element] : map) {
        int32_t k = key;
        ok = SerializeInt(stream, k) && ok;
    }
    for (auto& [key, element] : map) {
        if constexpr (std::is_same_v<T, DialogLine>) {
            // Lines never carry a rule in a file.
            if ((element->mFlags.mFlags & DialogBase::kHasRule) != 0)
                element->ClearRule();
        }
        ok = SerializeElement(*element, stream) && ok;
    }
    return ok;
}

// A child key an element names, with that element's uid.
struct NamedChild {
    int32_t mKey;
    uint32_t mParentUID;
};

// What the elements read so far name, by the kind they name. Once every group is read this
// tells whether removing unreferenced elements has anything to do, and it gives each child its
// parent's uid while the child is read, without second walks over the elements (each is in the
// cache only while it is read).
struct NamedChildren {
    std::vector<NamedChild> mBranches;
    std::vector<NamedChild> mItems;
    std::vector<NamedChild> mExchanges;
    std::vector<NamedChild> mLines;

    static void Append(std::vector<NamedChild>& to, const DArray<int32_t>& keys, uint32_t parent)
    {
        for (int32_t key : keys)
            to.push_back({key, parent});
    }
    void Of(const DialogDialog& dialog) { Append(mBranches, dialog.mBranches, dialog.mUID); }
    void Of(const DialogBranch& branch)
    {
        Append(mItems, branch.mItems, branch.mUID);
        Append(mItems, branch.mEnterItems, branch.mUID);
        Append(mItems, branch.mExitItems, branch.mUID);
    }
    void Of(const DialogItem& item) { Append(mExchanges, item.mExchanges, item.mUID); }
    void Of(const DialogExchange& exchange)
    {
        for (const DialogExchange::ExchangeElem& elem : exchange.mElems) {
            if (elem.mType == DialogExchange::eElemLine)
                mLines.push_back({elem.mID, exchange.mUID});
        }
    }
    void Of(const DialogLine&) {}
    void Of(const DialogText&) {}

    // Who names a kind's children: dialogs and texts have no parent.
    const std::vector<NamedChild>* For(const DialogDialog*) const { return nullptr; }
    const std::vector<NamedChild>* For(const DialogBranch*) const { return &mBranches; }
    const std::vector<NamedChild>* For(const DialogItem*) const { return &mItems; }
    const std::vector<NamedChild>* For(const DialogExchange*) const { return &mExchanges; }
    const std::vector<NamedChild>* For(const DialogLine*) const { return &mLines; }
    const std::vector<NamedChild>* For(const DialogText*) const { return nullptr; }
};

void AddKeys(DialogReferencedKeys& to, const DArray<int32_t>& keys) { to.AddAll(keys); }
void AddKeys(DialogReferencedKeys& to, const std::vector<NamedChild>& named)
{
    for (const NamedChild& child : named)
        to.Add(child.mKey);
}

template <class T, class... Lists>
bool EveryKeyNamed(const DialogElementMap<T>& map, const Lists&... lists)
{
    DialogReferencedKeys named(map);
    (AddKeys(named, lists), ...);
    return named.Unreferenced(map).empty();
}

// Every element is named by an element of the file (or a top-level list): then each step of
// removing unreferenced elements would find nothing, whatever the steps before it removed.
bool EveryElementNamed(const DialogResource& resource, const NamedChildren& named)
{
    return EveryKeyNamed(resource.mResDialogs, resource.mDialogs) &&
           EveryKeyNamed(resource.mResBranches, named.mBranches) &&
           EveryKeyNamed(resource.mResItems, resource.mSoloItems, named.mItems) &&
           EveryKeyNamed(resource.mResExchanges, named.mExchanges) && EveryKeyNamed(resource.mResLines, named.mLines) &&
           EveryKeyNamed(resource.mResTexts, resource.mTexts);
}

// The uid of each key's parent, for the keys of one group, when every key is named at most once.
// With every element named as well, each child then has exactly the parent the walk from the
// dialogs and solo items would reach it from, so giving it that uid as it is read is the walk.
class ParentTable {
public:
    // False where the table cannot stand for the walk: a key named twice (the walk's order
    // decides), or keys too far apart for a table.
    bool Build(const std::vector<int32_t>& keys, const std::vector<NamedChild>& named)
    {
        if (keys.empty())
            return true;
        mSpan = DialogKeySpan(keys.front(), keys.back());
        if (!mSpan.IsShortFor(keys.size()))
            return false;
        mParents.assign(size_t(mSpan.Size()), Parent{});
        for (const NamedChild& child : named) {
            if (!mSpan.Holds(child.mKey))
                continue;
            Parent& parent = mParents[mSpan.Slot(child.mKey)];
            if (parent.mbNamed)
                return false;
            parent = {child.mParentUID, true};
        }
        return true;
    }
    // Gives element the uid of the one element naming key, if one does.
    void Give(int32_t key, DialogBase& element) const
    {
        const Parent& parent = mParents[mSpan.Slot(key)];
        if (parent.mbNamed)
            element.mParentUID = parent.mUID;
    }

private:
    struct Parent {
        uint32_t mUID = 0;
        bool mbNamed = false;
    };
    DialogKeySpan mSpan;
    std::vector<Parent> mParents;
};

// Reads the keys (ascending, positive) and then one element per key; the elements belong to
// the resource as soon as they are made, so a failure half-way leaves nothing to free here.
// Null, or what went wrong.
template <class T>
const char* ReadGroup(DialogResource& resource, DialogElementMap<T>& map, int32_t count, MetaStream& stream,
                      bool& anyRule, NamedChildren& named, bool& parentsGiven)
{
    // The keys in one read (the caller has checked that the file can hold count entries).
    std::vector<int32_t> keys(static_cast<size_t>(count));
    if (count > 0 && stream.ReadData(keys.data(), count * 4) != count * 4)
        return "cut short in a group's keys";
    int32_t previous = 0;
    for (int32_t& key : keys) {
        key = LoadI32LE(reinterpret_cast<const uint8_t*>(&key));
        if (key <= previous)
            return "a group's keys are not positive and ascending";
        previous = key;
    }
    ParentTable parents;
    const std::vector<NamedChild>* naming = named.For(static_cast<T*>(nullptr));
    if (naming != nullptr && parentsGiven)
        parentsGiven = parents.Build(keys, *naming);
    const bool giveParents = naming != nullptr && parentsGiven;
    for (int32_t key : keys) {
        auto* element = new T();
        element->mpResource = &resource;
        // Keys ascend and the map starts empty: each goes in at the end.
        map.emplace_hint(map.end(), key, element);
        // Made here as a T: its description and object without asking the element.
        if (!SerializeElement(static_cast<DialogBase*>(element), GetMetaClassDescription<T>(), stream))
            return "an element does not read";
        anyRule = anyRule || (element->mFlags.mFlags & DialogBase::kHasRule) != 0;
        named.Of(*element);
        if (giveParents)
            parents.Give(key, *element);
    }
    return nullptr;
}

// Copying a resource through its description gives an empty one.
void ConstructEmptyCopy(void* memory, const void*)
{
    ::new (memory) DialogResource();
}

int Always(void*, MetaClassDescription*, MetaMemberDescription*, void*)
{
    return eMetaOp_Succeed;
}

void CompleteDescription()
{
    MetaClassDescription& d = *GetMetaClassDescription<DialogResource>();
    static constexpr MetaClassOperations sOperations{&MetaDetail::NewObject<DialogResource>,
                                                     &MetaDetail::DeleteObject<DialogResource>,
                                                     &MetaDetail::ConstructObject<DialogResource>, &ConstructEmptyCopy,
                                                     &MetaDetail::DestroyObject<DialogResource>, nullptr};
    d.mpVTable = &sOperations;
    if (d.mpFirstMember != nullptr)
        return;
    using R = DialogResource;
    static MetaMemberDescription sMembers[19];
    struct Field {
        const char* name;
        size_t offset;
        uint32_t flags;
        MetaClassDescriptionGetter getter;
    };
    const Field fields[] = {
        {"miNextDialogID", Meta::OffsetInStorage(&R::miNextDialogID), 0, &GetMetaClassDescription<int>},
        {"miNextBranchID", Meta::OffsetInStorage(&R::miNextBranchID), 0, &GetMetaClassDescription<int>},
        {"miNextItemID", Meta::OffsetInStorage(&R::miNextItemID), 0, &GetMetaClassDescription<int>},
        {"miNextExchangeID", Meta::OffsetInStorage(&R::miNextExchangeID), 0, &GetMetaClassDescription<int>},
        {"miNextLineID", Meta::OffsetInStorage(&R::miNextLineID), 0, &GetMetaClassDescription<int>},
        {"miNextTextID", Meta::OffsetInStorage(&R::miNextTextID), 0, &GetMetaClassDescription<int>},
        {"miNextChoreID", Meta::OffsetInStorage(&R::miNextChoreID), 0, &GetMetaClassDescription<int>},
        {"mDialogs", Meta::OffsetInStorage(&R::mDialogs), 0, &GetMetaClassDescription<DArray<int32_t>>},
        {"mSoloItems", Meta::OffsetInStorage(&R::mSoloItems), 0, &GetMetaClassDescription<DArray<int32_t>>},
        {"mTexts", Meta::OffsetInStorage(&R::mTexts), 0, &GetMetaClassDescription<DArray<int32_t>>},
        {"mProjectID", Meta::OffsetInStorage(&R::mProjectID), 0, &GetMetaClassDescription<int>},
        {"mResourcePath", Meta::OffsetInStorage(&R::mResourcePath), 0, &GetMetaClassDescription<String>},
        {"mTaskID", Meta::OffsetInStorage(&R::mTaskID), 0, &GetMetaClassDescription<ULong32>},
        // The groups follow the member-wise pass through operation 20.
        {"mResDialogs", Meta::OffsetInStorage(&R::mResDialogs), MemberFlag_NotSerialized,
         &GetMetaClassDescription<DialogElementMap<DialogDialog>>},
        {"mResBranches", Meta::OffsetInStorage(&R::mResBranches), MemberFlag_NotSerialized,
         &GetMetaClassDescription<DialogElementMap<DialogBranch>>},
        {"mResItems", Meta::OffsetInStorage(&R::mResItems), MemberFlag_NotSerialized,
         &GetMetaClassDescription<DialogElementMap<DialogItem>>},
        {"mResExchanges", Meta::OffsetInStorage(&R::mResExchanges), MemberFlag_NotSerialized,
         &GetMetaClassDescription<DialogElementMap<DialogExchange>>},
        {"mResLines", Meta::OffsetInStorage(&R::mResLines), MemberFlag_NotSerialized,
         &GetMetaClassDescription<DialogElementMap<DialogLine>>},
        {"mResTexts", Meta::OffsetInStorage(&R::mResTexts), MemberFlag_NotSerialized,
         &GetMetaClassDescription<DialogElementMap<DialogText>>},
    };
    for (size_t i = 0; i < std::size(fields); ++i)
        Meta::InitMember(sMembers[i], fields[i].name, fields[i].offset, fields[i].flags, fields[i].getter);
    Meta::LinkMembers(d, sMembers);
    static MetaOperationDescription sOperationRecords[] = {
        {16, &Always, nullptr},
        {eMetaOp_Serialize, &DialogResource::MetaOperation_Serialize, nullptr},
        {eMetaOp_SetObjectName, &DialogResource::MetaOperation_SetObjectName, nullptr},
    };
    Meta::InstallOperations(d, sOperationRecords);
}

void RegisterDialogResourceFile()
{
    CompleteDescription();
    GetMetaClassDescription<Handle<DialogResource>>();
}

MetaTypeRegistration sDialogResourceFile(MetaTypeGroup::Dialog, &RegisterDialogResourceFile);

bool WriteResource(DialogResource& resource, MetaClassDescription* type, MetaMemberDescription* member,
                   MetaStream& stream)
{
    resource.RemoveUnreferenced();
    resource.mResourceName = stream.GetFileName().FileName();
    bool ok = Meta::MetaOperation_SerializeDefault(&resource, type, member, &stream) != eMetaOp_Fail;
    int32_t sizes[6] = {int32_t(resource.mResDialogs.size()),   int32_t(resource.mResBranches.size()),
                        int32_t(resource.mResItems.size()),     int32_t(resource.mResExchanges.size()),
                        int32_t(resource.mResLines.size()),     int32_t(resource.mResTexts.size())};
    for (int32_t& size : sizes)
        ok = SerializeInt(stream, size) && ok;
    ok = WriteGroup(resource.mResDialogs, stream) && ok;
    ok = WriteGroup(resource.mResBranches, stream) && ok;
    ok = WriteGroup(resource.mResItems, stream) && ok;
    ok = WriteGroup(resource.mResExchanges, stream) && ok;
    ok = WriteGroup(resource.mResLines, stream) && ok;
    ok = WriteGroup(resource.mResTexts, stream) && ok;
    if (!ok)
        ConsoleLine(0, "Dialog System") << "Dialog resource \"" << stream.GetFileName() << "\" not written: an element failed";
    return ok && !stream.IsFailed();
}

// Null, or what went wrong.
const char* ReadResource(DialogResource& resource, MetaClassDescription* type, MetaMemberDescription* member,
                         MetaStream& stream)
{
    resource.DeleteAllElements();
    resource.mResourceName = stream.GetFileName().FileName();
    // The elements' proxies take their records together once all are read.
    LanguageResourceProxy::InitializeBatch proxies(&stream);
    if (Meta::MetaOperation_SerializeDefault(&resource, type, member, &stream) == eMetaOp_Fail || stream.IsFailed())
        return "its counters and lists do not read";
    int32_t sizes[6] = {};
    int64_t least = 0;
    for (int32_t& size : sizes) {
        if (!SerializeInt(stream, size))
            return "cut short in its group sizes";
        if (size < 0)
            return "a group size is negative";
        least += int64_t(size) * kMinEntryBytes;
    }
    // Nothing is made for counts the rest of the file cannot hold.
    if (least > stream.GetRemainingBytes())
        return "its group sizes do not fit in what remains of the file";
    // Items, exchanges, lines and texts hold one proxy each.
    proxies.Reserve(size_t(sizes[2]) + size_t(sizes[3]) + size_t(sizes[4]) + size_t(sizes[5]));
    bool anyRule = false;
    NamedChildren named;
    bool parentsGiven = true;
    const char* fault = ReadGroup(resource, resource.mResDialogs, sizes[0], stream, anyRule, named, parentsGiven);
    fault = fault ? fault : ReadGroup(resource, resource.mResBranches, sizes[1], stream, anyRule, named, parentsGiven);
    fault = fault ? fault : ReadGroup(resource, resource.mResItems, sizes[2], stream, anyRule, named, parentsGiven);
    fault = fault ? fault : ReadGroup(resource, resource.mResExchanges, sizes[3], stream, anyRule, named, parentsGiven);
    fault = fault ? fault : ReadGroup(resource, resource.mResLines, sizes[4], stream, anyRule, named, parentsGiven);
    fault = fault ? fault : ReadGroup(resource, resource.mResTexts, sizes[5], stream, anyRule, named, parentsGiven);
    if (fault != nullptr)
        return fault;
    // Removing reports lines with their texts.
    proxies.Finish();
    const bool everyNamed = EveryElementNamed(resource, named);
    if (!everyNamed)
        resource.RemoveUnreferenced();
    // Otherwise the walk would give every child the uid it was given while read. After a removal
    // every child left is reached, so the walk also replaces whatever was given then.
    if (!everyNamed || !parentsGiven) {
        // One walk for the whole tree: its cursors go on where the last dialog left them.
        DialogParentUIDWalk parents(resource);
        for (int32_t key : resource.mDialogs) {
            if (Ptr<DialogDialog> dialog = resource.GetResDialog(key))
                parents.FromDialog(*dialog);
        }
        for (int32_t key : resource.mSoloItems) {
            if (Ptr<DialogItem> item = resource.GetResItem(key))
                parents.FromItem(*item);
        }
    }
    auto nameRules = [](auto& map) {
        for (auto& [key, element] : map) {
            if ((element->mFlags.mFlags & DialogBase::kHasRule) != 0)
                element->UpdateRuleName();
        }
    };
    // Rules are rare: the element maps are walked for them only when one was read.
    if (!anyRule)
        return nullptr;
    nameRules(resource.mResDialogs);
    nameRules(resource.mResBranches);
    nameRules(resource.mResItems);
    nameRules(resource.mResExchanges);
    nameRules(resource.mResLines);
    nameRules(resource.mResTexts);
    return nullptr;
}

}  // namespace

int DialogResource::MetaOperation_Serialize(void* object, MetaClassDescription* type, MetaMemberDescription* member,
                                            void* userData)
{
    auto* resource = static_cast<DialogResource*>(object);
    auto* stream = static_cast<MetaStream*>(userData);
    if (resource == nullptr || stream == nullptr)
        return eMetaOp_Fail;
    if (stream->GetMode() == MetaStream::eMode_Write)
        return WriteResource(*resource, type, member, *stream) ? eMetaOp_Succeed : eMetaOp_Fail;
    if (const char* fault = ReadResource(*resource, type, member, *stream)) {
        ConsoleLine(0, "Dialog System") << "Dialog resource \"" << stream->GetFileName() << "\" not loaded: " << fault;
        return eMetaOp_Fail;
    }
    return eMetaOp_Succeed;
}

int DialogResource::MetaOperation_SetObjectName(void* object, MetaClassDescription*, MetaMemberDescription*,
                                                void* userData)
{
    if (object != nullptr && userData != nullptr)
        static_cast<DialogResource*>(object)->mResourceName = *static_cast<const String*>(userData);
    return eMetaOp_Succeed;
}

bool DialogResource::SaveToFile(const String& name)
{
    MetaStream stream;
    if (!stream.Open(name, MetaStream::eMode_Write))
        return false;
    if (MetaOperation_Serialize(this, GetMetaClassDescription<DialogResource>(), nullptr, &stream) == eMetaOp_Fail) {
        stream.Discard();
        return false;
    }
    return stream.Close();
}
