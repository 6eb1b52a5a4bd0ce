#pragma once
// Dialog graphs made with the engine's own classes, for the graph tests and the harnesses' seed
// writer: an empty graph, a folder whose chain is a start and a text, an exchange of [line, note,
// line], one node of each class without child sets, the branching and waiting nodes, nested and
// free chains, the same with a link back, and a long chain. Ids are fixed, so bytes repeat.
// Header-only.

#include "DlgNodeFixtures.h"

#include "dialog/graph/Dlg.h"
#include "dialog/graph/DlgBranchNodes.h"
#include "dialog/graph/DlgNodeChoices.h"
#include "dialog/graph/DlgNodeWait.h"
#include "dialog/graph/DlgObjectPropsMap.h"

#include <memory>
#include <type_traits>
#include <vector>

namespace dlgtest {

inline DlgObjID FixtureID(uint64_t value)
{
    return DlgObjID(Symbol::FromCrc64(value));
}

// Links the nodes into one chain below the child: the first is the chain's head.
inline void LinkChain(DlgChild& head, const std::vector<DlgNode*>& nodes)
{
    if (nodes.empty())
        return;
    head.mLink.SetID(nodes.front()->mDlgObjID);
    nodes.front()->mFlags.mFlags |= DlgNode::kChainHead;
    nodes.front()->mPrev.SetID(head.mDlgObjID);
    for (size_t i = 0; i < nodes.size(); ++i) {
        if (i > 0)
            nodes[i]->mPrev.SetID(nodes[i - 1]->mDlgObjID);
        nodes[i]->mNext.SetID(i + 1 < nodes.size() ? nodes[i + 1]->mDlgObjID : DlgObjID::GetNull());
    }
}

// The graph takes the nodes; false when one could not be appended.
inline bool AppendAll(Dlg& dlg, const std::vector<DlgNode*>& nodes)
{
    bool ok = true;
    for (DlgNode* node : nodes) {
        if (!ok || !dlg.AppendNode(node)) {
            delete node;
            ok = false;
        }
    }
    return ok;
}

inline void NameGraph(Dlg& dlg, uint64_t id)
{
    dlg.mDlgObjID = FixtureID(id);
    dlg.mName = String("fixture.dlog");
    dlg.mResourcePath = String("Dialogs\\");
    dlg.mChronology = 3;
    FillLines(dlg.mLangDB);
}

// Graph id 0x10, no folder, no node.
inline void BuildEmpty(Dlg& dlg)
{
    dlg.mDlgObjID = FixtureID(0x10);
    dlg.mName = String("empty.dlog");
}

// Folder "Default" (0x21) with chain 0x22: Start (0x30), then Text (0x40, record 1).
inline void BuildStartText(Dlg& dlg)
{
    NameGraph(dlg, 0x20);
    DlgFolder* folder = dlg.AddFolder(Symbol("Default"), FixtureID(0x21));
    DlgChild* head = folder->CreateChild(FixtureID(0x22), false);
    auto* start = new DlgNodeStart();
    start->mDlgObjID = FixtureID(0x30);
    start->mName = Symbol("greeting");
    auto* text = new DlgNodeText();
    text->mDlgObjID = FixtureID(0x40);
    text->mLangResProxy.SetID(RecordID(1));
    LinkChain(*head, {start, text});
    AppendAll(dlg, {start, text});
    dlg.IndexFolderChildren(folder);
}

// The start-text graph with an exchange of [line, note, line] after the text.
inline void BuildExchange(Dlg& dlg)
{
    BuildStartText(dlg);
    auto* exchange = new DlgNodeExchange();
    FillExchange(*exchange);
    DlgNode* text = dlg.FindNode(FixtureID(0x40));
    text->mNext.SetID(exchange->mDlgObjID);
    exchange->mPrev.SetID(text->mDlgObjID);
    exchange->mNext.SetID(DlgObjID::GetNull());
    AppendAll(dlg, {exchange});
}

// One node of each class without child sets, in two folders ("A" default, "B" empty).
inline void BuildEveryClass(Dlg& dlg)
{
    NameGraph(dlg, 0x50);
    DlgFolder* folder = dlg.AddFolder(Symbol("A"), FixtureID(0x51));
    dlg.AddFolder(Symbol("B"), FixtureID(0x52));
    DlgChild* head = folder->CreateChild(FixtureID(0x53), false);
    std::vector<DlgNode*> nodes;
    for (std::unique_ptr<DlgNode>& node : MakeSimpleNodes())
        nodes.push_back(node.release());
    auto* exchange = new DlgNodeExchange();
    FillExchange(*exchange);
    nodes.push_back(exchange);
    LinkChain(*head, nodes);
    AppendAll(dlg, nodes);
    dlg.IndexFolderChildren(folder);
}

// A condition with a fixed id; the rule condition's rule holds items.
template <class Condition>
inline Condition* FixedCondition(uint64_t id)
{
    auto* condition = new Condition();
    condition->mDlgObjID = FixtureID(id);
    if constexpr (std::is_same_v<Condition, DlgConditionRule>)
        SetRuleItems(condition->mRule, int(id & 0xF));
    return condition;
}

// Chain 0x62 of folder "Default" (0x61): a choices node (0x70) with two choices, each with a rule
// and an input condition, and a pre- and a post-choice; a conditional (0x80) with two cases; a
// sequence (0x90) with three elements and criteria {4} with flags 0x10; a wait (0xA0) on 2.5 s.
inline void BuildBranching(Dlg& dlg)
{
    NameGraph(dlg, 0x60);
    DlgFolder* folder = dlg.AddFolder(Symbol("Default"), FixtureID(0x61));
    DlgChild* head = folder->CreateChild(FixtureID(0x62), false);

    auto* choices = new DlgNodeChoices();
    choices->mDlgObjID = FixtureID(0x70);
    for (uint64_t i = 0; i < 2; ++i) {
        auto* choice = dynamic_cast<DlgChoice*>(choices->mChoices.CreateChild(FixtureID(0x71 + i), false));
        if (choice == nullptr)
            continue;
        choice->AddCondition(FixedCondition<DlgConditionRule>(0x73 + 2 * i));
        choice->AddCondition(FixedCondition<DlgConditionInput>(0x74 + 2 * i));
    }
    choices->mPreChoice.CreateChild(FixtureID(0x77), false);
    choices->mPostChoice.CreateChild(FixtureID(0x78), false);

    auto* conditional = new DlgNodeConditional();
    conditional->mDlgObjID = FixtureID(0x80);
    conditional->mCases.CreateChild(FixtureID(0x81), false);
    conditional->mCases.CreateChild(FixtureID(0x82), false);

    auto* sequence = new DlgNodeSequence();
    sequence->mDlgObjID = FixtureID(0x90);
    for (uint64_t i = 0; i < 3; ++i) {
        auto* element =
            static_cast<DlgNodeSequence::Element*>(sequence->mElements.CreateChild(FixtureID(0x91 + i), false));
        if (element != nullptr && i == 2)
            element->mPlayPosition = DlgNodeSequence::Element::eLast;
    }
    sequence->mPlaybackMode = DlgNodeSequence::eShuffle;
    sequence->mElemUseCriteria.AddClassID(4);
    sequence->mElemUseCriteria.mClassFlags = Flags(0x10);
    sequence->mElemUseCriteria.mCriteriaThreshold.mVal = DlgNodeCriteria::eAll;

    auto* wait = new DlgNodeWait();
    wait->mDlgObjID = FixtureID(0xA0);
    auto* time = FixedCondition<DlgConditionTime>(0xA1);
    time->mSeconds = 2.5f;
    wait->AddCondition(time);

    LinkChain(*head, {choices, conditional, sequence, wait});
    AppendAll(dlg, {choices, conditional, sequence, wait});
    dlg.IndexFolderChildren(folder);
}

// Folder "Default" (0x101) with chain 0x102: Start (0x110), Choices (0x120), Text (0x130). The
// choices (0x121, 0x122) head chains of two nodes: Text (0x140), Chore (0x141); Exit (0x150),
// Text (0x151). A free chain: Notes (0x160), Text (0x161).
inline void BuildChains(Dlg& dlg)
{
    NameGraph(dlg, 0x100);
    DlgFolder* folder = dlg.AddFolder(Symbol("Default"), FixtureID(0x101));
    DlgChild* head = folder->CreateChild(FixtureID(0x102), false);
    auto node = [](DlgNode* n, uint64_t id) {
        n->mDlgObjID = FixtureID(id);
        return n;
    };
    DlgNode* start = node(new DlgNodeStart(), 0x110);
    auto* choices = static_cast<DlgNodeChoices*>(node(new DlgNodeChoices(), 0x120));
    DlgNode* text = node(new DlgNodeText(), 0x130);
    DlgChild* door = choices->mChoices.CreateChild(FixtureID(0x121), false);
    DlgChild* window = choices->mChoices.CreateChild(FixtureID(0x122), false);
    DlgNode* doorText = node(new DlgNodeText(), 0x140);
    DlgNode* doorChore = node(new DlgNodeChore(), 0x141);
    DlgNode* windowExit = node(new DlgNodeExit(), 0x150);
    DlgNode* windowText = node(new DlgNodeText(), 0x151);
    DlgNode* notes = node(new DlgNodeNotes(), 0x160);
    DlgNode* freeText = node(new DlgNodeText(), 0x161);
    LinkChain(*head, {start, choices, text});
    LinkChain(*door, {doorText, doorChore});
    LinkChain(*window, {windowExit, windowText});
    notes->mNext.SetID(freeText->mDlgObjID);
    freeText->mPrev.SetID(notes->mDlgObjID);
    AppendAll(dlg, {start, choices, text, doorText, doorChore, windowExit, windowText, notes, freeText});
    dlg.IndexFolderChildren(folder);
}

// The chains graph, damaged: the folder chain's last node (0x130) names its first (0x110) as next.
inline void BuildCyclic(Dlg& dlg)
{
    BuildChains(dlg);
    if (DlgNode* last = dlg.FindNode(FixtureID(0x130)))
        last->mNext.SetID(FixtureID(0x110));
}

// Folder "Default" (0x1) with chain 0x2 of count text nodes, ids 0x1000 on.
inline void BuildLongChain(Dlg& dlg, int count)
{
    NameGraph(dlg, 0x0F);
    DlgFolder* folder = dlg.AddFolder(Symbol("Default"), FixtureID(0x1));
    DlgChild* head = folder->CreateChild(FixtureID(0x2), false);
    std::vector<DlgNode*> nodes;
    nodes.reserve(size_t(count));
    for (int i = 0; i < count; ++i) {
        nodes.push_back(new DlgNodeText());
        nodes.back()->mDlgObjID = FixtureID(0x1000 + uint64_t(i));
    }
    LinkChain(*head, nodes);
    AppendAll(dlg, nodes);
    dlg.IndexFolderChildren(folder);
}

using GraphBuilder = void (*)(Dlg&);
struct GraphFixture {
    const char* mpName;
    GraphBuilder mpBuild;
};
inline const GraphFixture kGraphFixtures[] = {
    {"empty", &BuildEmpty},
    {"start_text", &BuildStartText},
    {"exchange", &BuildExchange},
    {"every_class", &BuildEveryClass},
    {"branching", &BuildBranching},
    {"chains", &BuildChains},
    {"cyclic", &BuildCyclic},
};

// Settings with a version-1 group of category 2 (user) and a version-2 group of category 1002
// (production).
inline void BuildSettings(DlgSystemSettings& settings)
{
    settings.mPropsMapUser.Clear();
    settings.mPropsMapProduction.Clear();
    DlgObjectPropsMap::GroupDefinition* old = settings.mPropsMapUser.AddGroup();
    old->mVer = 1;
    old->mGroupCat = 2;
    old->mhProps = Handle<PropertySet>(String("node_defaults.prop"));
    DlgObjectPropsMap::GroupDefinition* current = settings.mPropsMapProduction.AddGroup();
    current->mGroupCat = DlgObjectPropsMap::GroupDefinition::kAllChildren;
    current->mhProps = Handle<PropertySet>(String("child_defaults.prop"));
}

} // namespace dlgtest
