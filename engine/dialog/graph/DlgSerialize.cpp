// The "dlog" layout of a graph: its members, a raw folder count and the folders, a raw node count
// and one class-tagged record per node; and the other operations of its description.
#include "dialog/graph/Dlg.h"

#include "dialog/graph/DlgGraphMeta.h"
#include "dialog/graph/DlgObjectPropsMap.h"
#include "foundation/ByteOrder.h"
#include "foundation/ConsoleLine.h"
#include "language/graph/LanguageDialogMeta.h"
#include "meta/MetaIntrinsicTypes.h"
#include "meta/MetaOperations.h"
#include "meta/MetaStream.h"
#include "meta/MetaSymbolTypes.h"
#include "meta/MetaTypeRegistration.h"
#include "resources/HandleMeta.h"

namespace {

// The least a stored folder takes: two bare Symbols and a child count. A node takes at least
// its class tag.
constexpr int kMinFolderBytes = 20;
constexpr int kMinNodeBytes = 8;

void RegisterDlgTypes()
{
    GetMetaClassDescription<Dlg>();
    GetMetaClassDescription<Handle<Dlg>>();
}

MetaTypeRegistration sDlgTypes(MetaTypeGroup::Dialog, &RegisterDlgTypes);

// Returns a reference to the temporary line it was handed, which lives only until the end of the
// full statement. Finish the message in the same statement and never store the result.
ConsoleLine& GraphPrefix(ConsoleLine&& line, const MetaStream& stream)
{
    return line << "Dialog graph \"" << stream.GetFileName() << "\": ";
}

// Four bytes, lowest first, whatever the host's byte order: a count of 3 is stored as 03 00 00 00.
// ReadCount is its counterpart.
bool WriteCount(MetaStream& stream, int count)
{
    uint8_t bytes[4];
    StoreU32LE(bytes, uint32_t(count));
    return stream.WriteData(bytes, 4) == 4;
}

// The count, or -1 (with a console line) when it is cut short or cannot fit in what remains.
int32_t ReadCount(MetaStream& stream, const char* what, int minBytes)
{
    uint8_t bytes[4];
    if (stream.ReadData(bytes, 4) != 4) {
        GraphPrefix(ConsoleLine(0, nullptr), stream) << "cut short before its " << what << " count";
        return -1;
    }
    const int32_t count = LoadI32LE(bytes);
    // Dividing what remains, rather than multiplying the count, cannot overflow. With 50 bytes
    // left and 20 per folder at most 2 folders pass, so a damaged count is refused before any room
    // is reserved for it. minBytes must not be zero.
    if (count < 0 || count > stream.GetRemainingBytes() / minBytes) {
        GraphPrefix(ConsoleLine(0, nullptr), stream) << what << " count " << int(count)
                                                     << " does not fit in what remains of the file";
        return -1;
    }
    return count;
}

// Used for both directions; the mode of the stream decides whether the object is read or written.
// Callers test for eMetaOp_Fail, so any other result counts as success.
int SerializeObject(void* object, MetaClassDescription* type, MetaStream& stream)
{
    return Meta::PerformOperation(object, type, nullptr, eMetaOp_Serialize, &stream);
}

// The class tag, then the object through its own description; works on any dialog object.
bool WriteDlgNode(DlgObjIDOwner& owner, MetaStream& stream)
{
    // The description and GetCompleteObject belong together: both speak of the whole object, while
    // owner is only its DlgObjIDOwner part and may not sit at its start.
    MetaClassDescription* type = owner.GetMetaDescription();
    if (type == nullptr)
        return false;
    // ReadDlgNode finds the class again by this symbol, so it has to come before the object. If
    // the tag fails, the object is not written.
    Symbol tag = type->GetNameSymbol();
    return SerializeObject(&tag, GetMetaClassDescription<Symbol>(), stream) != eMetaOp_Fail &&
           SerializeObject(owner.GetCompleteObject(), type, stream) != eMetaOp_Fail;
}

// A node of the class its tag names; null, with a line naming the graph, when the tag names no
// class, a class that is not a node, or the record does not read.
DlgNode* ReadDlgNode(MetaStream& stream)
{
    Symbol tag;
    if (SerializeObject(&tag, GetMetaClassDescription<Symbol>(), stream) == eMetaOp_Fail) {
        GraphPrefix(ConsoleLine(0, nullptr), stream) << "a node's class tag does not read";
        return nullptr;
    }
    MetaClassDescription* nodeType = GetMetaClassDescription<DlgNode>();
    MetaClassDescription* type = MetaClassDescription::FindByHash(tag);
    if (type == nullptr) {
        GraphPrefix(ConsoleLine(0, nullptr), stream) << "a node names a class that has no description";
        return nullptr;
    }
    // DlgNode itself is refused as well; only classes derived from it may appear in a record.
    if (type == nodeType || !type->IsDerivedFrom(nodeType)) {
        GraphPrefix(ConsoleLine(0, nullptr), stream) << "a node record holds a " << type->GetTypeName().c_str()
                                                     << ", which is not a dialog node";
        return nullptr;
    }
    // Two pointers to one object: object is its start, as New made it, and node is its DlgNode
    // part, which may lie at another address. Reading and deleting go through object and its own
    // type; only the caller gets node.
    void* object = type->New();
    auto* node = object != nullptr ? static_cast<DlgNode*>(type->CastToBase(object, nodeType)) : nullptr;
    if (node == nullptr) {
        if (object != nullptr)
            type->Delete(object);
        GraphPrefix(ConsoleLine(0, nullptr), stream) << "cannot make a " << type->GetTypeName().c_str();
        return nullptr;
    }
    // Nothing else refers to the object yet, so a failed read has to delete it here. On success
    // the caller takes it over.
    if (SerializeObject(object, type, stream) == eMetaOp_Fail) {
        type->Delete(object);
        GraphPrefix(ConsoleLine(0, nullptr), stream) << "a " << type->GetTypeName().c_str() << " does not read";
        return nullptr;
    }
    return node;
}

// On failure the folders already read stay in the array; MetaOperation_Serialize clears the graph
// then.
bool LoadFolders(Dlg& dlg, MetaStream& stream)
{
    const int32_t count = ReadCount(stream, "folder", kMinFolderBytes);
    if (count < 0)
        return false;
    // Room is made once for the whole count, which ReadCount has already checked against the bytes
    // left.
    if (count > 0 && !dlg.mDlgFolders.SetCapacity(dlg.mDlgFolders.mCapacity + count))
        return false;
    MetaClassDescription* folderType = GetMetaClassDescription<DlgFolder>();
    for (int32_t i = 0; i < count; ++i) {
        auto* folder = new DlgFolder();
        if (folder == nullptr)
            return false;
        if (SerializeObject(folder, folderType, stream) == eMetaOp_Fail) {
            // Not yet in the array, so no Ptr would free it.
            delete folder;
            GraphPrefix(ConsoleLine(0, nullptr), stream) << "folder " << int(i) << " does not read";
            return false;
        }
        dlg.mDlgFolders.AppendElement(folder);
    }
    return true;
}

// Like LoadFolders, leaves the nodes read so far to be cleared by the caller when a later one
// fails.
bool LoadNodes(Dlg& dlg, MetaStream& stream)
{
    const int32_t count = ReadCount(stream, "node", kMinNodeBytes);
    if (count < 0)
        return false;
    // A count can fit in the file and still exceed this limit. Writing refuses the same excess, so
    // a saved graph does not fail here.
    if (count > Dlg::kMaxNodes) {
        GraphPrefix(ConsoleLine(0, nullptr), stream) << "holds " << int(count) << " nodes, more than the "
                                                     << Dlg::kMaxNodes << " a graph may hold";
        return false;
    }
    if (count > 0 && !dlg.mDlgNodes.SetCapacity(dlg.mDlgNodes.mCapacity + count))
        return false;
    for (int32_t i = 0; i < count; ++i) {
        DlgNode* node = ReadDlgNode(stream);
        if (node == nullptr)
            return false;
        // The array holds the node through a Ptr before EnterNode makes it known to the graph.
        dlg.mDlgNodes.AppendElement(node);
        dlg.EnterNode(node);
    }
    return true;
}

} // namespace

// Writing and reading must keep the same order: the described members, the folder count and
// folders, the node count and nodes. The counts and records have no names in the stream, so a
// change on one side alone makes the other misread everything after it.
int Dlg::MetaOperation_Serialize(void* object, MetaClassDescription* description, MetaMemberDescription* member,
                                 void* userData)
{
    auto* dlg = static_cast<Dlg*>(object);
    auto* stream = static_cast<MetaStream*>(userData);
    if (dlg == nullptr || stream == nullptr)
        return eMetaOp_Fail;
    if (stream->GetMode() == MetaStream::eMode_Write) {
        // A file that would not load is not written.
        if (dlg->mDlgNodes.GetSize() > kMaxNodes) {
            GraphPrefix(ConsoleLine(0, nullptr), *stream) << "holds " << dlg->mDlgNodes.GetSize()
                                                          << " nodes, more than the " << kMaxNodes
                                                          << " a graph may hold; not written";
            return eMetaOp_Fail;
        }
        // From here each step is called before ok is tested, so later parts are still written
        // after a failure, while a single failure is enough to make the whole save fail.
        bool ok = Meta::MetaOperation_SerializeDefault(object, description, member, userData) != eMetaOp_Fail;
        // A record that fails makes the save fail: a file without it would not read back.
        MetaClassDescription* folderType = GetMetaClassDescription<DlgFolder>();
        ok = WriteCount(*stream, dlg->mDlgFolders.GetSize()) && ok;
        for (const Ptr<DlgFolder>& folder : dlg->mDlgFolders)
            ok = SerializeObject(folder.Get(), folderType, *stream) != eMetaOp_Fail && ok;
        ok = WriteCount(*stream, dlg->mDlgNodes.GetSize()) && ok;
        // Every slot must hold a node, since it is dereferenced at once.
        for (const Ptr<DlgNode>& node : dlg->mDlgNodes)
            ok = WriteDlgNode(*node, *stream) && ok;
        return ok ? eMetaOp_Succeed : eMetaOp_Fail;
    }

    // Reading replaces the graph; without this the loaded folders and nodes would be added to the
    // old ones.
    dlg->Clear();
    // Needs its name: an unnamed temporary would end with this statement, while the shared
    // settings handle has to last through the members, folders and nodes read below.
    const DlgSystemSettingsReadScope settings;
    // Unlike writing, reading stops at the first failure, because the stream then no longer stands
    // at the start of the next part.
    bool ok = Meta::MetaOperation_SerializeDefault(object, description, member, userData) != eMetaOp_Fail;
    // Counts and records that do not read leave the graph empty rather than half-built.
    ok = ok && LoadFolders(*dlg, *stream) && LoadNodes(*dlg, *stream);
    if (!ok) {
        GraphPrefix(ConsoleLine(0, nullptr), *stream) << "not loaded";
        dlg->Clear();
        return eMetaOp_Fail;
    }
    // Children belong to folders as well as nodes, so this waits until both are loaded.
    dlg->RebuildChildIndex();
    dlg->mLangDB.MarkClean();
    // Taken last, from the finished graph, so that later states are compared with what was loaded.
    dlg->mCleanStateCRC = dlg->ComputeStateCRC();
    return eMetaOp_Succeed;
}

// Folders and nodes are not in the member table, so the default operation does not reach them and
// they are added here with the same userData. A failure does not stop the walk. A folder passes
// unless it reports eMetaOp_Fail; a node has to report eMetaOp_Succeed.
int Dlg::MetaOperation_ObjectState(void* object, MetaClassDescription* description, MetaMemberDescription* member,
                                   void* userData)
{
    auto* dlg = static_cast<Dlg*>(object);
    bool ok = Meta::MetaOperation_ObjectStateDefault(object, description, member, userData) == eMetaOp_Succeed;
    MetaClassDescription* folderType = GetMetaClassDescription<DlgFolder>();
    for (const Ptr<DlgFolder>& folder : dlg->mDlgFolders)
        ok = Meta::PerformOperation(folder.Get(), folderType, nullptr, eMetaOp_ObjectState, userData) != eMetaOp_Fail &&
             ok;
    // Member-wise over each node's own class; a class's own operation 15 is not used here.
    for (const Ptr<DlgNode>& node : dlg->mDlgNodes)
        ok = Meta::MetaOperation_ObjectStateDefault(node->GetCompleteObject(), node->GetMetaDescription(), nullptr,
                                                    userData) == eMetaOp_Succeed &&
             ok;
    return ok ? eMetaOp_Succeed : eMetaOp_Fail;
}

// Installed for operation 16: reports success without touching the object.
int Dlg::MetaOperation_Always(void*, MetaClassDescription*, MetaMemberDescription*, void*)
{
    return eMetaOp_Succeed;
}

// userData must point to a String, which is copied into mName. With either pointer null the name
// stays as it was and the result is still success.
int Dlg::MetaOperation_SetObjectName(void* object, MetaClassDescription*, MetaMemberDescription*, void* userData)
{
    if (object != nullptr && userData != nullptr)
        static_cast<Dlg*>(object)->mName = *static_cast<const String*>(userData);
    return eMetaOp_Succeed;
}

// Passes the same userData on to the nodes and folders, which the default operation cannot find
// through the member table. Individual results are ignored, so it reports success in every case.
int Dlg::MetaOperation_CollectTyped(void* object, MetaClassDescription* description, MetaMemberDescription* member,
                                    void* userData)
{
    auto* dlg = static_cast<Dlg*>(object);
    Meta::CollectTypedDefault(object, description, member, userData);
    for (const Ptr<DlgNode>& node : dlg->mDlgNodes)
        Meta::PerformOperation(node->GetCompleteObject(), node->GetMetaDescription(), nullptr, eMetaOp_CollectTyped,
                               userData);
    MetaClassDescription* folderType = GetMetaClassDescription<DlgFolder>();
    for (const Ptr<DlgFolder>& folder : dlg->mDlgFolders)
        Meta::PerformOperation(folder.Get(), folderType, nullptr, eMetaOp_CollectTyped, userData);
    return eMetaOp_Succeed;
}

// The table is static, so the returned pointer stays valid for the whole run.
const MetaClassOperations* MetaType<Dlg>::GetObjectOperations()
{
    // Graphs are copied with their own operation, never member-wise.
    static constexpr MetaClassOperations sOperations{&MetaDetail::NewObject<Dlg>, &MetaDetail::DeleteObject<Dlg>,
                                                     &MetaDetail::ConstructObject<Dlg>, nullptr,
                                                     &MetaDetail::DestroyObject<Dlg>, nullptr};
    return &sOperations;
}

// Describes the eight stored members, base class included. mDlgFolders and mDlgNodes are left out
// on purpose of the layout: the operations installed below walk them by hand, so a member-wise
// default alone covers only part of a graph.
void MetaType<Dlg>::InitMetaDescription(MetaClassDescription& d)
{
    constexpr uint32_t k20 = DlgMeta::kMemberFlag20;
    d.mpExt = "dlog";
    d.mFlags |= DlgMeta::kDescriptionFlag8;
    // Static because the description goes on using the entries after this function returns. The
    // size must match the entries filled in below, as the whole array is linked.
    static MetaMemberDescription sMembers[8];
    DlgMeta::InitBase<Dlg, DlgObjIDOwner>(sMembers[0], "Baseclass_DlgObjIDOwner", k20);
    Meta::InitMember(sMembers[1], "mName", Meta::OffsetInStorage(&Dlg::mName), k20, &GetMetaClassDescription<String>);
    Meta::InitMember(sMembers[2], "mVersion", Meta::OffsetInStorage(&Dlg::mVersion), k20,
                     &GetMetaClassDescription<int>);
    Meta::InitMember(sMembers[3], "mDefFolderID", Meta::OffsetInStorage(&Dlg::mDefFolderID), k20,
                     &GetMetaClassDescription<DlgObjID>);
    Meta::InitMember(sMembers[4], "mLangDB", Meta::OffsetInStorage(&Dlg::mLangDB), k20,
                     &GetMetaClassDescription<LanguageDB>);
    Meta::InitMember(sMembers[5], "mProjectID", Meta::OffsetInStorage(&Dlg::mProjectID), k20,
                     &GetMetaClassDescription<ULong32>);
    Meta::InitMember(sMembers[6], "mResourcePath", Meta::OffsetInStorage(&Dlg::mResourcePath), k20,
                     &GetMetaClassDescription<String>);
    // The one entry without k20; the seven before it carry that flag.
    Meta::InitMember(sMembers[7], "mChronology", Meta::OffsetInStorage(&Dlg::mChronology), 0,
                     &GetMetaClassDescription<int>);
    Meta::LinkMembers(d, sMembers);
    // Adding another array of objects to the graph means extending the serialize, object-state and
    // collect functions named here, not only the member table.
    static MetaOperationDescription sOperations[] = {
        {eMetaOp_ObjectState, &Dlg::MetaOperation_ObjectState, nullptr},
        {16, &Dlg::MetaOperation_Always, nullptr},
        {eMetaOp_Serialize, &Dlg::MetaOperation_Serialize, nullptr},
        {eMetaOp_SetObjectName, &Dlg::MetaOperation_SetObjectName, nullptr},
        {eMetaOp_CollectTyped, &Dlg::MetaOperation_CollectTyped, nullptr},
    };
    Meta::InstallOperations(d, sOperations);
}
