// Copying whole graphs and importing nodes, children and folders between graphs whose ids
// overlap: copies compared with their sources by dump, export and check; imports as a table of
// selections read back as chain texts.
#include "DialogTest.h"
#include "DlgChainText.h"
#include "DlgGraphFixtures.h"

#include "dialog/graph/DlgManager.h"
#include "dialog/graph/DlgPreferences.h"
#include "language/graph/LanguageResProxy.h"

#include <algorithm>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace dlgtest;

// Every id a graph holds: its own, its folders', their children's, its nodes' and theirs.
std::set<uint64_t> AllIDs(Dlg& dlg)
{
    std::set<uint64_t> ids{dlg.mDlgObjID.mID.mCrc64};
    for (const Ptr<DlgFolder>& folder : dlg.mDlgFolders) {
        ids.insert(folder->mDlgObjID.mID.mCrc64);
        for (int i = 0; i < folder->GetNumChildren(); ++i)
            ids.insert(folder->GetChild(i)->mDlgObjID.mID.mCrc64);
    }
    for (const Ptr<DlgNode>& node : dlg.mDlgNodes) {
        DCArray<DlgObjID> own;
        node->CollectIDs(own, true);
        for (const DlgObjID& id : own)
            ids.insert(id.mID.mCrc64);
    }
    return ids;
}

// The text export of every folder.
std::string ExportText(Dlg& dlg)
{
    ExportPass pass;
    for (const Ptr<DlgFolder>& folder : dlg.mDlgFolders)
        pass.Run(dlg, folder->mDlgObjID);
    return pass.mWriter.Joined();
}

// The English and French texts of the lines each node of the graph names, from the graph's own
// database, in node order (a node's own lines sorted).
std::vector<std::string> LineTexts(Dlg& dlg)
{
    std::vector<std::string> texts;
    for (const Ptr<DlgNode>& node : dlg.mDlgNodes) {
        Set<LanguageResProxy*, std::less<LanguageResProxy*>> proxies;
        node->CollectLanguageResources(proxies);
        std::vector<std::string> own;
        for (LanguageResProxy* proxy : proxies) {
            const LanguageRes* record = dlg.mLangDB.GetRecord(proxy->GetID());
            own.push_back(record == nullptr ? "(none)"
                                            : std::string(record->GetText(LanguageInfo("english"), false).c_str()) +
                                                  " / " + record->GetText(LanguageInfo("french"), false).c_str());
        }
        std::sort(own.begin(), own.end());
        texts.insert(texts.end(), own.begin(), own.end());
    }
    return texts;
}

// The chains graph whose texts speak records 1 and 2 of its own database (English and French).
void BuildChoiceLines(Dlg& dlg)
{
    BuildChains(dlg);
    const std::pair<uint64_t, uint32_t> lines[] = {{0x130, 1}, {0x140, 2}, {0x151, 1}, {0x161, 2}};
    for (const auto& [node, record] : lines)
        static_cast<DlgNodeText*>(dlg.FindNode(ID(node)))->mLangResProxy.SetID(RecordID(record));
}

class DlgCopyTest : public DialogTest {
protected:
    DlgCopyTest()
    {
        RegisterAllDlgClasses();
        DlgPreferences::SetDebuggingMode(true);
    }
    ~DlgCopyTest() override { DlgPreferences::SetDebuggingMode(false); }

    // The lines a call printed.
    template <class Call>
    std::vector<std::string> Printed(Call call)
    {
        mCapture.Clear();
        call();
        return Lines();
    }

    // A graph of the cache, for the imports to read.
    Handle<Dlg> CachedGraph(const char* name, void (*build)(Dlg&))
    {
        auto* dlg = dlgtest::NewOf<Dlg>();
        build(*dlg);
        return Handle<Dlg>(mCache->AddCachedObject(String(name), dlg));
    }
};

TEST_F(DlgCopyTest, ACopyDumpsExportsAndChecksLikeItsSource)
{
    std::vector<GraphFixture> fixtures(std::begin(kGraphFixtures), std::end(kGraphFixtures));
    fixtures.push_back({"choice_lines", &BuildChoiceLines});
    const std::regex fixtureIDs("[0-9a-f]+");
    for (const GraphFixture& fixture : fixtures) {
        for (const bool regenerate : {false, true}) {
            for (const bool remap : {false, true}) {
                SCOPED_TRACE(std::string(fixture.mpName).append(regenerate ? " new ids" : "")
                                 .append(remap ? " new lines" : ""));
                Dlg source;
                fixture.mpBuild(source);
                Dlg copy;
                copy.mName = source.mName;
                copy.CopyFrom(&source, regenerate, remap);

                EXPECT_EQ(copy.mDlgNodes.GetSize(), source.mDlgNodes.GetSize());
                EXPECT_EQ(Printed([&] { copy.Dump(); }), Printed([&] { source.Dump(); }));
                // Renumbered lines share their database's id with the source's, whose database the
                // record look-up finds first: the export's texts are compared for kept lines only.
                if (!remap) {
                    EXPECT_EQ(ExportText(copy), ExportText(source));
                }
                EXPECT_EQ(LineTexts(copy), LineTexts(source));
                const std::string chains = Chains(copy);
                if (regenerate) {
                    // Not one id in common, and every link joins the same objects under new ids.
                    const std::set<uint64_t> before = AllIDs(source);
                    for (const uint64_t id : AllIDs(copy))
                        EXPECT_EQ(before.count(id), 0u);
                    EXPECT_EQ(chains, std::regex_replace(Chains(source), fixtureIDs, "*"));
                    EXPECT_FALSE(copy.mDlgObjID == source.mDlgObjID);
                } else {
                    EXPECT_EQ(chains, Chains(source));
                    EXPECT_EQ(AllIDs(copy).size(), AllIDs(source).size());
                    for (const Ptr<DlgNode>& node : source.mDlgNodes)
                        EXPECT_NE(copy.FindNode(node->mDlgObjID), nullptr);
                    EXPECT_EQ(copy.mDefFolderID, source.mDefFolderID);
                }
                if (remap) {
                    for (const auto& [id, record] : copy.mLangDB.mLanguageResources)
                        EXPECT_EQ(source.mLangDB.GetRecord(id), nullptr) << uint32_t(id);
                }
                EXPECT_EQ(copy.mLangDB.mLanguageResources.size(), source.mLangDB.mLanguageResources.size());
                // The copy checks as its source does (the damaged fixture is mended in both).
                const bool copySound = copy.Validate();
                EXPECT_EQ(copySound, source.Validate());
                EXPECT_TRUE(LinksSound(copy));
            }
        }
    }
}

TEST_F(DlgCopyTest, ACopyKeepsItsOwnIdentityAndTheSourceStaysAsItWas)
{
    Dlg source;
    BuildChoiceLines(source);
    const std::string sourceChains = Chains(source);
    Dlg copy(true);
    const DlgObjID ownID = copy.mDlgObjID;
    copy.mName = String("copy.dlog");
    copy.mVersion = 5;
    copy.mChronology = 9;
    copy.mProjectID = 3;
    copy.mResourcePath = String("Copies\\");
    copy.CopyFrom(&source, false, false);
    EXPECT_EQ(copy.mDlgObjID, ownID);
    EXPECT_STREQ(copy.mName.c_str(), "copy.dlog");
    EXPECT_EQ(copy.mVersion, 5);
    EXPECT_EQ(copy.mChronology, 9);
    EXPECT_EQ(copy.mProjectID, 3u);
    EXPECT_STREQ(copy.mResourcePath.c_str(), "Copies\\");
    // The copy's former "Default" folder went; the source's came in its place.
    EXPECT_EQ(copy.mDlgFolders.GetSize(), 1);
    EXPECT_EQ(copy.GetDefFolder()->mDlgObjID, ID(0x101));
    EXPECT_EQ(Chains(source), sourceChains);
    // Copying onto itself, or from nothing, changes nothing.
    copy.CopyFrom(&copy, true, true);
    copy.CopyFrom(nullptr, true, true);
    EXPECT_EQ(Chains(copy), sourceChains);
}

// A graph without an id (as a copy made for a tool is) gets fresh ids: its empty links stay empty.
TEST_F(DlgCopyTest, FreshIdsLeaveEmptyLinksEmpty)
{
    Dlg source;
    BuildChains(source);
    Dlg copy;
    ASSERT_TRUE(copy.mDlgObjID.IsNull());
    copy.CopyFrom(&source, true, false);
    EXPECT_FALSE(copy.mDlgObjID.IsNull());
    EXPECT_EQ(Chains(copy), "*/*: * *{*: * *, *: * *} *");
    EXPECT_TRUE(copy.FindNode(copy.FindNode(copy.GetDefFolder()->GetChild(0)->mLink.mDlgObjID)->mNext.mDlgObjID)
                    ->mPrev.mDlgObjID == copy.GetDefFolder()->GetChild(0)->mLink.mDlgObjID);
    for (const Ptr<DlgNode>& node : copy.mDlgNodes)
        EXPECT_FALSE(node->mNext.mDlgObjID == copy.mDlgObjID);
    EXPECT_TRUE(LinksSound(copy));
}

// Imports into a graph that holds the same ids as the source: each case's selection, flags and the
// chain it brings, with the number of nodes and lines it adds.
TEST_F(DlgCopyTest, ImportsBringWhatTheSelectionAsksForUnderFreshIds)
{
    const Handle<Dlg> source = CachedGraph("source.dlog", &BuildChoiceLines);
    const struct {
        const char* what;
        uint64_t from;
        std::vector<uint64_t> selected;
        bool all;
        bool language;
        const char* chain;
        int lines;
    } cases[] = {
        {"everything", 0x110, {}, true, false, "* *{*: * *, *: * *} *", 0},
        {"everything with its lines", 0x110, {}, true, true, "* *{*: * *, *: * *} *", 3},
        {"a node with one of its choices", 0x120, {0x120, 0x121}, false, false, "*{*:}", 0},
        {"a node alone keeps both choices without their chains", 0x120, {0x120}, false, false, "*{*:, *:}", 0},
        {"a node and one choice's chain", 0x120, {0x120, 0x140, 0x141}, false, true, "*{*: * *, *:}", 1},
        {"a run, one choice and part of its chain", 0x110, {0x110, 0x120, 0x130, 0x122, 0x150}, false, true,
         "* *{*: *} *", 1},
        {"a free chain", 0x160, {}, true, true, "* *", 1},
        {"a node not selected", 0x110, {0x130}, false, false, "", 0},
        {"a node the source lacks", 0x999, {}, true, false, "", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Dlg target;
        BuildChains(target);
        const std::string before = Chains(target);
        const int nodes = target.mDlgNodes.GetSize();
        const size_t records = target.mLangDB.mLanguageResources.size();
        Dlg::IDSelection selection;
        for (const uint64_t id : c.selected)
            selection.insert(ID(id));
        DlgNode* first = target.ImportNode(source, ID(c.from), selection, c.all, c.language);
        const std::string chain = first != nullptr ? ChainText(target, first->mDlgObjID) : "";
        EXPECT_EQ(chain, c.chain);
        // What was there is untouched; the new chain is free and its links sound.
        EXPECT_EQ(Chains(target), before);
        EXPECT_TRUE(LinksSound(target));
        const std::set<uint64_t> sourceIDs = AllIDs(*source);
        std::set<uint64_t> made;
        for (int i = nodes; i < target.mDlgNodes.GetSize(); ++i) {
            DCArray<DlgObjID> ids;
            target.mDlgNodes[i]->CollectIDs(ids, true);
            for (const DlgObjID& id : ids) {
                EXPECT_EQ(sourceIDs.count(id.mID.mCrc64), 0u);
                EXPECT_TRUE(made.insert(id.mID.mCrc64).second);
            }
        }
        if (first != nullptr) {
            EXPECT_TRUE(first->mPrev.mDlgObjID.IsNull());
            EXPECT_EQ(first->mFlags.mFlags & DlgNode::kChainHead, 0);
        }
        EXPECT_EQ(target.mLangDB.mLanguageResources.size(), records + size_t(c.lines));
        // Imported lines are new records of the target with the source's texts.
        for (int i = nodes; i < target.mDlgNodes.GetSize(); ++i) {
            auto* text = dynamic_cast<DlgNodeText*>(target.mDlgNodes[i].Get());
            const uint32_t id = text != nullptr ? text->mLangResProxy.GetID() : 0;
            if (!c.language || id == 0)
                continue;
            EXPECT_NE(target.mLangDB.GetRecord(id), nullptr);
            EXPECT_EQ(source->mLangDB.GetRecord(id), nullptr);
        }
    }
    // The source is as it was.
    Dlg pristine;
    BuildChoiceLines(pristine);
    EXPECT_EQ(Chains(*source), Chains(pristine));
    EXPECT_EQ(LineTexts(*source), LineTexts(pristine));
}

TEST_F(DlgCopyTest, AnImportedChildJoinsItsNewNodeBesideTheOneWhoseIdItHad)
{
    const Handle<Dlg> source = CachedGraph("source.dlog", &BuildChoiceLines);
    Dlg target;
    BuildChains(target);
    Dlg::IDSelection selection{ID(0x140), ID(0x141)};
    DlgChild* child = target.ImportChild(source, ID(0x120), ID(0x120), ID(0x121), selection, true);
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(Label(child->mDlgObjID), "*");
    EXPECT_EQ(Chains(target), "101/102: 110 120{121: 140 141, 122: 150 151, *: * *} 130");
    EXPECT_EQ(target.GetOwnerNodeID(child->mDlgObjID), ID(0x120));
    // The child that already had the id is still found where it was.
    EXPECT_NE(target.FindChild(ID(0x121)), nullptr);
    EXPECT_EQ(target.GetOwnerNodeID(ID(0x121)), ID(0x120));
    DlgNode* head = target.FindNode(child->mLink.mDlgObjID);
    ASSERT_NE(head, nullptr);
    EXPECT_NE(head->mFlags.mFlags & DlgNode::kChainHead, 0);
    EXPECT_EQ(target.GetOwningChild(head->mDlgObjID), child);
    EXPECT_TRUE(LinksSound(target));
    EXPECT_EQ(target.mLangDB.mLanguageResources.size(), 3u);

    // Nothing to import from or into: no child, nothing added.
    const struct {
        const char* what;
        uint64_t sourceNode;
        uint64_t targetNode;
        uint64_t child;
    } missing[] = {
        {"source node", 0x999, 0x120, 0x121},
        {"child of the source node", 0x120, 0x120, 0x151},
        {"target node", 0x120, 0x999, 0x121},
        {"set of that name in the target", 0x120, 0x130, 0x121},
    };
    for (const auto& m : missing) {
        const int nodes = target.mDlgNodes.GetSize();
        EXPECT_EQ(target.ImportChild(source, ID(m.sourceNode), ID(m.targetNode), ID(m.child), selection, false),
                  nullptr)
            << m.what;
        EXPECT_EQ(target.mDlgNodes.GetSize(), nodes) << m.what;
    }
    EXPECT_EQ(target.ImportChild(Handle<Dlg>(), ID(0x120), ID(0x120), ID(0x121), selection, false), nullptr);
}

TEST_F(DlgCopyTest, AnImportedFolderHoldsAChainForEachOfItsChildren)
{
    const Handle<Dlg> source = CachedGraph("source.dlog", [](Dlg& dlg) {
        BuildChoiceLines(dlg);
        // The free chain becomes the folder's second chain.
        dlg.MoveChainToFolder(ID(0x160), ID(0x101));
    });
    Dlg target;
    BuildChains(target);
    EXPECT_TRUE(target.ImportFolder(source, ID(0x101), true));
    ASSERT_EQ(target.mDlgFolders.GetSize(), 2);
    DlgFolder* folder = target.GetFolder(1);
    EXPECT_EQ(folder->mName, Symbol("Default"));
    EXPECT_EQ(Label(folder->mDlgObjID), "*");
    EXPECT_EQ(Chains(target), "101/102: 110 120{121: 140 141, 122: 150 151} 130 | "
                              "*/*: * *{*: * *, *: * *} * | */*: * *");
    for (int i = 0; i < folder->GetNumChildren(); ++i) {
        DlgNode* head = target.FindNode(folder->GetChild(i)->mLink.mDlgObjID);
        ASSERT_NE(head, nullptr);
        EXPECT_NE(head->mFlags.mFlags & DlgNode::kChainHead, 0);
    }
    EXPECT_TRUE(LinksSound(target));
    EXPECT_EQ(target.mLangDB.mLanguageResources.size(), 2u + 4u);

    // A folder child that names no node brings nothing and makes the import incomplete; the
    // other chains still come.
    Dlg* damaged = source.GetObject();
    damaged->GetFolder(0)->CreateChild(ID(0x170), false);
    Dlg other;
    BuildChains(other);
    EXPECT_FALSE(other.ImportFolder(source, ID(0x101), false));
    EXPECT_EQ(other.GetFolder(1)->GetNumChildren(), 2);
    EXPECT_FALSE(other.ImportFolder(source, ID(0x999), false));
    EXPECT_FALSE(other.ImportFolder(Handle<Dlg>(), ID(0x101), false));
    EXPECT_EQ(other.mDlgFolders.GetSize(), 2);
}

// A chain that leads back to itself imports once round, with one line; a very long chain imports
// whole without a deep stack.
TEST_F(DlgCopyTest, ImportsEndAtLinksBackAndCrossLongChains)
{
    const Handle<Dlg> cyclic = CachedGraph("cyclic.dlog", &BuildCyclic);
    Dlg target;
    DlgNode* first = nullptr;
    const std::vector<std::string> lines =
        Printed([&] { first = target.ImportNode(cyclic, ID(0x110), Dlg::IDSelection(), true, false); });
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(ChainText(target, first->mDlgObjID), "* *{*: * *, *: * *} *");
    EXPECT_EQ(lines.size(), 1u);
    EXPECT_EQ(target.mDlgNodes.GetSize(), 7);

    constexpr int kCount = 100000;
    const Handle<Dlg> chain = CachedGraph("long.dlog", [](Dlg& dlg) { BuildLongChain(dlg, kCount); });
    Dlg big;
    first = big.ImportNode(chain, ID(0x1000), Dlg::IDSelection(), true, false);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(big.mDlgNodes.GetSize(), kCount);
    int length = 0;
    EXPECT_TRUE(big.VisitReachable(first->mDlgObjID, [&](DlgNode&) { ++length; }));
    EXPECT_EQ(length, kCount);
    EXPECT_TRUE(LinksSound(big));

    Dlg copy;
    copy.CopyFrom(chain.GetObject(), false, false);
    EXPECT_EQ(copy.mDlgNodes.GetSize(), kCount);
    EXPECT_TRUE(copy.Validate());
}

} // namespace
