/*
 * Builds the meta descriptions of folders and their children, and gives both their dump output,
 * creation and copying. A static registration hands the type system a function that asks for the
 * two descriptions, and each is filled in by its InitMetaDescription. The dump functions are
 * listed there as operation 32, with the text writer arriving as user data. Folders take their
 * memory from the engine heap in both new and delete.
 */
#include "dialog/graph/DlgFolder.h"

#include "dialog/graph/DlgGraphMeta.h"
#include "dialog/graph/DlgTextWriter.h"
#include "foundation/Heap.h"
#include "meta/MetaOperations.h"
#include "meta/MetaSymbolTypes.h"
#include "meta/MetaTypeRegistration.h"
#include "resources/PropertySet.h"

namespace {

void RegisterFolderTypes()
{
    GetMetaClassDescription<DlgFolderChild>();
    GetMetaClassDescription<DlgFolder>();
}

MetaTypeRegistration sFolderTypes(MetaTypeGroup::Dialog, &RegisterFolderTypes);

} // namespace

DlgChildClassInfo* DlgFolderChild::GetClassInfo()
{
    static DlgChildClassInfo sInfo;
    return &sInfo;
}

String DlgFolderChild::GetDumpLabel()
{
    return String("Chain:");
}

MetaClassDescription* DlgFolderChild::GetMetaDescription()
{
    return GetMetaClassDescription<DlgFolderChild>();
}

// Fails without a writer or an object. Only the label and id tag are written, followed by a blank
// line.
int DlgFolderChild::MetaOperation_Dump(void* object, MetaClassDescription*, MetaMemberDescription*, void* userData)
{
    auto* writer = static_cast<DlgTextWriter*>(userData);
    if (writer == nullptr || object == nullptr)
        return eMetaOp_Fail;
    static PropertySet sStyle;
    writer->Write(static_cast<DlgFolderChild*>(object)->GetDumpLabel(), sStyle);
    WriteAngleQuoted(writer, String("id:"));
    writer->Write(String("\n\n"), sStyle);
    return eMetaOp_Succeed;
}

// Being noexcept, this may return null, and a new expression then skips the constructor and yields
// null.
void* DlgFolder::operator new(std::size_t size) noexcept
{
    return GetHeap().Alloc(uint32_t(size));
}

void DlgFolder::operator delete(void* block)
{
    GetHeap().Free(block);
}

MetaClassDescription* DlgFolder::GetMetaDescription()
{
    return GetMetaClassDescription<DlgFolder>();
}

MetaClassDescription* DlgFolder::GetChildMetaDescription()
{
    return GetMetaClassDescription<DlgFolderChild>();
}

DlgChild* DlgFolder::CreateChild(const DlgObjID& id, bool callOnCreate)
{
    return AdoptNewChild(new DlgFolderChild(), id, callOnCreate);
}

// Replaces the children with copies, and takes over id and name only when the source is itself a
// folder; another kind of child set has neither to give. Copying onto itself is skipped before the
// base touches the children.
void DlgFolder::CopyFrom(DlgChildSet& source)
{
    if (&source == this)
        return;
    DlgChildSet::CopyFrom(source);
    if (auto* folder = dynamic_cast<DlgFolder*>(&source)) {
        mDlgObjID = folder->mDlgObjID;
        mName = folder->mName;
    }
}

int DlgFolder::MetaOperation_Dump(void*, MetaClassDescription*, MetaMemberDescription*, void* userData)
{
    auto* writer = static_cast<DlgTextWriter*>(userData);
    if (writer == nullptr)
        return eMetaOp_Fail;
    WriteDumpHeader(*writer, String("Folder:"), "\n\n");
    return eMetaOp_Succeed;
}

// These operations cast a child held as DlgFolderChild to its complete object and that object's
// own description.
const MetaClassOperations* MetaType<DlgFolderChild>::GetObjectOperations()
{
    return DlgMeta::PolymorphicOperations<DlgFolderChild>();
}

// Alone among the child classes, the folder's child carries no flag 8.
void MetaType<DlgFolderChild>::InitMetaDescription(MetaClassDescription& d)
{
    // Static, because the description is given the record's address and not a copy.
    static MetaMemberDescription sBase;
    DlgMeta::InitBase<DlgFolderChild, DlgChild>(sBase, "Baseclass_DlgChild", 0);
    d.AddMember(&sBase);
    static MetaOperationDescription sOperations[] = {
        {eMetaOp_Op32, &DlgFolderChild::MetaOperation_Dump, nullptr},
    };
    Meta::InstallOperations(d, sOperations);
}

void MetaType<DlgFolder>::InitMetaDescription(MetaClassDescription& d)
{
    using F = DlgFolder;
    d.mFlags |= DlgMeta::kDescriptionFlag8;
    static MetaMemberDescription sMembers[3];
    // Both bases are entered with their own offsets, since a folder's child set part does not
    // start where its id owner part does.
    DlgMeta::InitBase<F, DlgObjIDOwner>(sMembers[0], "Baseclass_DlgObjIDOwner", DlgMeta::kMemberFlag20);
    DlgMeta::InitBase<F, DlgChildSet>(sMembers[1], "Baseclass_DlgChildSet", DlgMeta::kMemberFlag20);
    Meta::InitMember(sMembers[2], "mName", Meta::OffsetInStorage(&F::mName), 0, &GetMetaClassDescription<Symbol>);
    Meta::LinkMembers(d, sMembers);
    static MetaOperationDescription sOperations[] = {
        {eMetaOp_Op32, &F::MetaOperation_Dump, nullptr},
    };
    Meta::InstallOperations(d, sOperations);
}
