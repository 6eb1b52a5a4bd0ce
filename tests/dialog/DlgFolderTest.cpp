// Folders: their children head top-level chains; copies own their children; dumps.
#include "DialogTest.h"

#include "dialog/graph/DlgFolder.h"

namespace dlgtest {
namespace {

// Checks that a folder owns its children: a copy, a copy made through the type description and a
// stored folder read back must each hold the source's ids. Fill prepares the folder for the copy,
// dump and storage tests, while the test of a fresh child builds its own. Ids, names and links are
// compared for equality, and child pointers for inequality, which tells a deep copy from a shared
// one.
class DlgFolderTest : public DialogTest {};

// Child 0 gets a link and no name, child 1 a name and no link. No graph is behind these tests, so
// 0x100 is just an id to carry along.
void Fill(DlgFolder& folder)
{
    folder.mDlgObjID = ID(0xA);
    folder.mName = Symbol("n");
    folder.CreateChild(ID(0xC1), false)->mLink.SetID(ID(0x100));
    folder.CreateChild(ID(0xC2), false)->mName = Symbol("second");
}

TEST_F(DlgFolderTest, CopyFromGivesNewChildrenWithTheSourceIdsAndName)
{
    DlgFolder a;
    Fill(a);
    DlgFolder b;
    // The target starts with a child of its own. The id list below holds 0xC1 and 0xC2 without
    // 0xEE, so CopyFrom replaces children instead of appending.
    b.CreateChild(ID(0xEE), false);
    b.CopyFrom(a);
    EXPECT_EQ(b.mDlgObjID, ID(0xA));
    EXPECT_EQ(b.mName, Symbol("n"));
    EXPECT_EQ(IDs(b), (std::vector<DlgObjID>{ID(0xC1), ID(0xC2)}));
    EXPECT_NE(b.GetChild(0), a.GetChild(0));
    EXPECT_EQ(b.GetChild(0)->mLink.mDlgObjID, ID(0x100));
    EXPECT_EQ(b.GetChild(1)->GetTypeID(), DlgFolderChild::kTypeID);
}

TEST_F(DlgFolderTest, CopyConstructionOwnsItsChildren)
{
    // On the heap, so the source can be deleted while the copy is still in use.
    auto* source = new DlgFolder();
    Fill(*source);
    DlgFolder copy(*source);
    DlgChild* original = source->GetChild(0);
    EXPECT_NE(copy.GetChild(0), original);
    delete source;  // the copy's children outlive the source's
    EXPECT_EQ(IDs(copy), (std::vector<DlgObjID>{ID(0xC1), ID(0xC2)}));
    EXPECT_EQ(copy.mName, Symbol("n"));
    // The description's copy makes the same independent copy.
    MetaClassDescription* type = GetMetaClassDescription<DlgFolder>();
    // CopyConstruct builds the object in place, so the bytes need the class's size and alignment.
    // Nothing runs a destructor for a plain array, hence the explicit Destroy below.
    alignas(DlgFolder) unsigned char storage[sizeof(DlgFolder)];
    ASSERT_TRUE(type->CopyConstruct(storage, &copy));
    auto* second = reinterpret_cast<DlgFolder*>(storage);
    EXPECT_NE(second->GetChild(1), copy.GetChild(1));
    type->Destroy(second);
}

TEST_F(DlgFolderTest, NewChildHasAFreshIdAndAnEmptyUnspecifiedLink)
{
    DlgFolder folder;
    // Here the null id goes with true and a fresh id is expected, whereas Fill passes fixed ids
    // with false.
    DlgChild* child = folder.CreateChild(DlgObjID::GetNull(), true);
    ASSERT_NE(child, nullptr);
    EXPECT_FALSE(child->mDlgObjID.IsNull());
    EXPECT_TRUE(child->mLink.mDlgObjID.IsNull());
    EXPECT_EQ(child->mLink.mRequiredCCType, 1);
    EXPECT_EQ(child->CreateInstance(nullptr, nullptr), nullptr);
    EXPECT_EQ(child->GetDumpLabel(), String("Chain:"));
    EXPECT_EQ(folder.GetChildMetaDescription(), GetMetaClassDescription<DlgFolderChild>());
    // The class has an empty record of its own and is not in the registry.
    DlgChildClassInfo* info = child->GetClassInfo();
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->mChildTypeID, 0);
    EXPECT_EQ(info->mpPrototype, nullptr);
    EXPECT_EQ(FindChildClassInfo(DlgFolderChild::kTypeID), nullptr);
}

TEST_F(DlgFolderTest, DumpsOfAFolderAndItsChild)
{
    DlgFolder folder;
    Fill(folder);
    PieceWriter folderText;
    Meta::PerformOperation(&folder, GetMetaClassDescription<DlgFolder>(), nullptr, eMetaOp_Op32, &folderText);
    EXPECT_EQ(folderText.mPieces, (std::vector<std::string>{"Folder:", "<<", "id:", ">>", " ", "", "\n\n"}));
    PieceWriter childText;
    DlgChild* child = folder.GetChild(1);
    // The pointer's static type is the base DlgChild, so the child itself supplies its complete
    // object and description.
    Meta::PerformOperation(child->GetCompleteObject(), child->GetMetaDescription(), nullptr, eMetaOp_Op32, &childText);
    EXPECT_EQ(childText.mPieces, (std::vector<std::string>{"Chain:", "<<", "id:", ">>", "\n\n"}));
}

TEST_F(DlgFolderTest, StoresIdChildrenAndNameAndReadsThemBack)
{
    DlgFolder folder;
    Fill(folder);
    const Bytes bytes = Write(folder);
    ASSERT_FALSE(bytes.empty());
    DlgFolder read;
    ASSERT_TRUE(Read(bytes, read));
    EXPECT_EQ(read.mDlgObjID, ID(0xA));
    EXPECT_EQ(read.mName, Symbol("n"));
    EXPECT_EQ(IDs(read), (std::vector<DlgObjID>{ID(0xC1), ID(0xC2)}));
    EXPECT_EQ(read.GetChild(0)->GetMetaDescription(), GetMetaClassDescription<DlgFolderChild>());
    // Writing the result again must repeat the bytes, which would also reveal a stored field that
    // the checks above do not compare.
    EXPECT_EQ(Write(read), bytes);
}

} // namespace
} // namespace dlgtest
