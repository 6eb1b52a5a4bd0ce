// The dialog clipboard: inventories of selections as one table, the clipboard's identity as a
// resource, its use as an import source, its dump and its clearing.
#include "DialogTest.h"
#include "DlgChainText.h"
#include "DlgGraphFixtures.h"

#include "dialog/graph/DlgClipboard.h"
#include "dialog/graph/DlgManager.h"
#include "dialog/graph/DlgNodeChoices.h"
#include "dialog/graph/DlgPreferences.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

using namespace dlgtest;

// Copies selections from one fixture graph into the clipboard and checks what it recorded: groups,
// copied ids, the source's name and its own handle. Every test works on the same
// DlgClipboard::Get() object, so the fixture's destructor clears it. The source is put in the
// cache first, because Copy takes a handle. Later tests import from the clipboard, compare its
// dump line by line, and let the manager's shutdown clear it.
constexpr const char* kWarning = "Warning, unable to account for all dialog obj ids during clipboard inventory";

// Holds one cached graph from BuildChains as the source of the copies and turns the clipboard's
// groups into comparable text.
class DlgClipboardTest : public DialogTest {
protected:
    DlgClipboardTest()
    {
        RegisterAllDlgClasses();
        auto* dlg = dlgtest::NewOf<Dlg>();
        BuildChains(*dlg);
        // Differs from the resource name "intro.dlog", so the later check of mSourceName tells
        // which of the two is recorded.
        dlg->mName = String("Intro");
        mhSource = Handle<Dlg>(mCache->AddCachedObject(String("intro.dlog"), dlg));
    }
    ~DlgClipboardTest() override { ClearDlgClipboard(); }

    // Each group as "type primary owner {ids}", sorted.
    static std::vector<std::string> Groups(DlgClipboard& clipboard)
    {
        std::vector<std::string> groups;
        for (const auto& [type, list] : clipboard.mGroupsByType) {
            for (const DlgClipboard::ObjGroup& group : list) {
                std::string text = type->GetTypeName().c_str();
                // A group without an owner shows "-" in the owner's place, as in "DlgFolder 101 -
                // {}".
                text.append(" ").append(Label(group.mPrimaryID)).append(" ").append(Label(group.mOwnerID));
                text.append(" {");
                // The first id follows the brace directly and later ones get a space, which gives
                // "{110 120 130}".
                for (const DlgObjID& id : group.mIDs)
                    text.append(text.back() == '{' ? "" : " ").append(Label(id));
                groups.push_back(text.append("}"));
            }
        }
        // The groups are keyed by type description, and their order follows addresses, so sorting
        // keeps the comparison stable between runs.
        std::sort(groups.begin(), groups.end());
        return groups;
    }

    Handle<Dlg> mhSource;
};

TEST_F(DlgClipboardTest, InventoriesGroupEachRunWithWhatFollowsAndHangsBelowIt)
{
    // A gap splits a run: 110 and 130 without 120 make two groups. A choice selected without its
    // node leads its own group and names the node as owner, so 121 has owner 120. An id that fits
    // no group, such as 999, brings the warning but does not stop the others from being grouped.
    const struct {
        const char* what;
        std::vector<uint64_t> selected;
        std::vector<std::string> groups;
        bool warning;
    } cases[] = {
        {"a folder", {0x101}, {"DlgFolder 101 - {}"}, false},
        {"a chain of three", {0x110, 0x120, 0x130}, {"DlgNode 110 - {110 120 130}"}, false},
        {"its ends alone", {0x110, 0x130}, {"DlgNode 110 - {110}", "DlgNode 130 - {130}"}, false},
        {"a node, one choice and its chain", {0x120, 0x121, 0x140, 0x141}, {"DlgNode 120 - {120 121 140 141}"}, false},
        {"a choice and its chain without the node", {0x121, 0x140, 0x141}, {"DlgChoice 121 120 {121 140 141}"}, false},
        {"a folder and a chain from elsewhere",
         {0x101, 0x160, 0x161},
         {"DlgFolder 101 - {}", "DlgNode 160 - {160 161}"},
         false},
        {"nothing", {}, {}, false},
        {"an id of nothing", {0x999}, {}, true},
        {"a node and an id of nothing", {0x150, 0x999}, {"DlgNode 150 - {150}"}, true},
    };
    DlgClipboard& clipboard = DlgClipboard::Get();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Dlg::IDSelection selection;
        for (const uint64_t id : c.selected)
            selection.insert(ID(id));
        // Drops earlier lines, so the warning count is that of this copy alone.
        mCapture.Clear();
        clipboard.Copy(mhSource, selection);
        EXPECT_EQ(Groups(clipboard), c.groups);
        EXPECT_EQ(mCapture.Count(kWarning), c.warning ? 1u : 0u);
        // A null type counts the groups of all types together.
        EXPECT_EQ(clipboard.CountGroups(nullptr), int(c.groups.size()));
        DCArray<DlgObjID> copied;
        clipboard.GetCopiedIDs(copied);
        // The copied ids are the selection as given: {150, 999} yields two, although only 150
        // lands in a group.
        EXPECT_EQ(copied.GetSize(), int(c.selected.size()));
    }

    // Lists of groups grow by four at a time.
    clipboard.Copy(mhSource, {ID(0x110), ID(0x130), ID(0x140), ID(0x150), ID(0x160)});
    DlgClipboard::GroupList* nodes = clipboard.GetGroups(GetMetaClassDescription<DlgNode>());
    ASSERT_NE(nodes, nullptr);
    // No two of the five nodes are neighbours in a run, so each leads its own group, and the fifth
    // takes the list from 4 to 8.
    EXPECT_EQ(nodes->GetSize(), 5);
    EXPECT_EQ(nodes->mCapacity, 8);
    EXPECT_EQ(clipboard.CountGroups(GetMetaClassDescription<DlgNode>()), 5);
    EXPECT_EQ(clipboard.CountGroups(GetMetaClassDescription<DlgFolder>()), 0);
    // A type without groups gives a null list but a count of 0, so callers of GetGroups have to
    // test the pointer.
    EXPECT_EQ(clipboard.GetGroups(GetMetaClassDescription<DlgFolder>()), nullptr);
    EXPECT_TRUE((*nodes)[0].mhSource == mhSource);
}

TEST_F(DlgClipboardTest, TheClipboardIsAnUneditableCopyHandedOutUnderOneName)
{
    DlgClipboard& clipboard = DlgClipboard::Get();
    EXPECT_FALSE(Dlg::IsEditable(&clipboard));
    clipboard.Copy(mhSource, {ID(0x120), ID(0x121), ID(0x140), ID(0x141)});
    EXPECT_STREQ(clipboard.mSourceName.c_str(), "Intro");
    // The clipboard takes the whole graph: four ids were selected, yet its chains equal those of
    // the source. The selection itself is kept apart in mCopiedIDs.
    EXPECT_EQ(Chains(clipboard), Chains(*mhSource));
    EXPECT_FALSE(Dlg::IsEditable(&clipboard));

    const Handle<Dlg> first = clipboard.GetHandle();
    const Handle<Dlg> second = clipboard.GetHandle();
    ASSERT_NE(first.GetHandleObjectInfo(), nullptr);
    EXPECT_EQ(first.GetHandleObjectInfo(), second.GetHandleObjectInfo());
    EXPECT_STREQ(first.GetObjectName().c_str(), "_clipboard_dialog__.dlog");
    // The handle leads to the clipboard object itself, which the cache does not hold.
    EXPECT_EQ(first.GetObject(), &clipboard);
    EXPECT_FALSE(first.IsHeldByCache());

    // Pasting: the copied node, its selected choice and that choice's chain come under new ids.
    Dlg target;
    BuildChains(target);
    // The copied ids limit what is taken along below the node. The four stars expected next stand
    // for the copies of 120, 121, 140 and 141.
    DlgNode* pasted = target.ImportNode(first, ID(0x120), clipboard.mCopiedIDs, false, false);
    ASSERT_NE(pasted, nullptr);
    EXPECT_EQ(ChainText(target, pasted->mDlgObjID), "*{*: * *}");

    // Clearing keeps the handle; clearing the engine's clipboard lets it go.
    clipboard.Clear();
    EXPECT_TRUE(clipboard.mDlgNodes.IsEmpty());
    EXPECT_TRUE(clipboard.mCopiedIDs.empty());
    EXPECT_EQ(clipboard.CountGroups(nullptr), 0);
    EXPECT_TRUE(clipboard.mSourceName.Empty());
    EXPECT_EQ(clipboard.GetHandle().GetHandleObjectInfo(), first.GetHandleObjectInfo());
    ClearDlgClipboard();
    EXPECT_TRUE(clipboard.mhSelf.IsEmpty());

    // A source that does not load leaves the clipboard clear.
    clipboard.Copy(mhSource, {ID(0x110)});
    // The copy before this one filled the clipboard, so the failed copy has something to clear.
    clipboard.Copy(Handle<Dlg>(String("missing.dlog")), {ID(0x110)});
    EXPECT_TRUE(clipboard.mDlgNodes.IsEmpty());
    EXPECT_TRUE(clipboard.mDlgFolders.IsEmpty());
    EXPECT_EQ(clipboard.CountGroups(nullptr), 0);
    EXPECT_TRUE(clipboard.mSourceName.Empty());
}

TEST_F(DlgClipboardTest, TheDumpListsFoldersThenGroupsByType)
{
    DlgClipboard& clipboard = DlgClipboard::Get();
    clipboard.Copy(mhSource, {ID(0x101), ID(0x110), ID(0x120), ID(0x121)});
    // Lines logged by the copy would otherwise stand before the dump's own.
    mCapture.Clear();
    clipboard.Dump();
    std::vector<std::string> expected = {
        "Folder \"\"\tnum children: 1",
        "",
        "Dialog Clipboard Contents",
        std::string(41, '-'),
    };
    // Types in the order of their descriptions' addresses.
    std::vector<std::pair<MetaClassDescription*, std::vector<std::string>>> types = {
        {GetMetaClassDescription<DlgFolder>(), {"group [primary id: ]", std::string(10, '-'), ""}},
        {GetMetaClassDescription<DlgNode>(),
         {"group [primary id: ]", std::string(10, '-'), "ID: ", "ID: ", "ID: ", ""}},
    };
    // The pairs sort by description pointer first, the same order the clipboard's groups are
    // walked in. The folder's group has no "ID: " line, while the node's has three, for 110, 120
    // and 121.
    std::sort(types.begin(), types.end());
    for (const auto& [type, lines] : types) {
        expected.push_back("Object groups beginning with type \"" + std::string(type->GetTypeName().c_str()) + "\"");
        expected.push_back(std::string(24, '-'));
        expected.insert(expected.end(), lines.begin(), lines.end());
        expected.push_back("");
    }
    EXPECT_EQ(Lines(), expected);
}

TEST_F(DlgClipboardTest, TheDialogSystemsShutdownClearsTheClipboard)
{
    Handle<PropertySet> prefs = CachedSet("prefs.prop");
    DlgManager::SetPrefsForTest(prefs.GetObject());
    prefs->SetKeyValue(Symbol(DlgPreferences::kEnableSystemKey), true);
    // The fixture has already registered the classes and Initialize fills the registries itself,
    // so both are emptied first.
    ClearNodeClassRegistry();
    ClearChildClassRegistry();
    DlgManager& manager = *DlgManager::Get();
    manager.Initialize();
    // Without an enabled system the shutdown checks below would prove nothing.
    ASSERT_TRUE(manager.mbEnabled);
    DlgClipboard& clipboard = DlgClipboard::Get();
    clipboard.Copy(mhSource, {ID(0x110)});
    ASSERT_FALSE(clipboard.mDlgNodes.IsEmpty());
    // Asking for the handle also sets mhSelf, so finding it empty after the shutdown means that it
    // was released.
    ASSERT_FALSE(clipboard.GetHandle().IsEmpty());
    manager.Shutdown();
    EXPECT_TRUE(clipboard.mDlgNodes.IsEmpty());
    EXPECT_TRUE(clipboard.mCopiedIDs.empty());
    EXPECT_TRUE(clipboard.mhSelf.IsEmpty());
    // Done by hand, since this fixture's destructor clears just the clipboard.
    DlgChainContextRegistry::Clear();
}

} // namespace
