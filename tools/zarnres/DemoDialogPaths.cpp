// The demo's second dialog graph, which a script runs to its end: the guide asks which way, offers
// two paths and waits until one is picked, then says where it leads. A second chain, started at
// "Greetings", greets the player with the next line of a looping sequence each time it runs. Its
// lines live in a database of its own (database 2). Ids are fixed, so every build writes the same
// bytes.

#include "DemoDlgParts.h"
#include "ResourceWriter.h"

#include "dialog/graph/DlgBranchNodes.h"
#include "dialog/graph/DlgNodeExchange.h"
#include "dialog/graph/DlgNodeWait.h"
#include "dialog/graph/DlgSimpleNodes.h"
#include "resources/ObjCacheMgr.h"

#include <memory>

namespace {

using namespace demodlg;

constexpr uint32_t kDatabase = 2;

constexpr Line kLines[] = {
    {1, "GUIDE", "Which way, traveller?", "Quel chemin, voyageur ?", nullptr},
    {2, nullptr, "The left path", "Le chemin de gauche", nullptr},
    {3, nullptr, "The right path", "Le chemin de droite", nullptr},
    {4, "GUIDE", "The left path winds down to the sea.", "Le chemin de gauche descend vers la mer.", nullptr},
    {5, "GUIDE", "The right path climbs to the tower.", "Le chemin de droite monte vers la tour.", nullptr},
    {6, nullptr, "Hello.", "Bonjour.", nullptr},
    {7, nullptr, "Hello again.", "Re-bonjour.", nullptr},
    {8, nullptr, "You again?", "Encore vous ?", nullptr},
};

uint32_t RecordID(uint32_t number)
{
    return MakeLanguageResID(0, kDatabase, number);
}

DlgObjID FixedID(const char* name)
{
    return DlgObjID(Symbol(String("demo paths ") + name));
}

DlgNodeExchange* NewExchange(const char* name, uint32_t line)
{
    auto* exchange = new DlgNodeExchange();
    exchange->mDlgObjID = FixedID(name);
    exchange->AddLine()->mLangResProxy.SetID(RecordID(line));
    return exchange;
}

template <class Node>
Node* NewNode(const char* name)
{
    auto* node = new Node();
    node->mDlgObjID = FixedID(name);
    return node;
}

bool WriteDemoDialogPaths(ResourceWriterContext& context)
{
    std::unique_ptr<ObjCacheMgr> cache;
    if (ObjCacheMgr::Get() == nullptr)
        cache = std::make_unique<ObjCacheMgr>();

    Dlg dlg;
    dlg.mDlgObjID = FixedID("graph");
    dlg.mName = String("demo_paths.dlog");
    FillLines(dlg.mLangDB, kDatabase, kLines);
    DlgFolder* folder = dlg.AddFolder(Symbol("Default"), FixedID("folder"));
    DlgChild* pathsHead = folder != nullptr ? folder->CreateChild(FixedID("paths chain"), false) : nullptr;
    DlgChild* greetingsHead = folder != nullptr ? folder->CreateChild(FixedID("greetings chain"), false) : nullptr;
    if (pathsHead == nullptr || greetingsHead == nullptr)
        return false;

    // Start, the question, the two paths, a wait that lasts until one is picked, the end.
    auto* start = NewNode<DlgNodeStart>("start");
    DlgNodeExchange* question = NewExchange("question", 1);
    auto* choices = NewNode<DlgNodeChoices>("choices");
    auto* wait = NewNode<DlgNodeWait>("wait");
    const bool waits = WaitForPick(*wait, FixedID("wait forever"));
    auto* exit = NewNode<DlgNodeExit>("exit");
    DlgNodeExchange* left = NewExchange("left answer", 4);
    DlgNodeExchange* right = NewExchange("right answer", 5);
    Hang(*pathsHead, *start);
    Link(*start, *question);
    Link(*question, *choices);
    Link(*choices, *wait);
    Link(*wait, *exit);
    bool made = waits && AddChoice(*choices, FixedID("left"), FixedID("left picked"), RecordID(2), *left) &&
                AddChoice(*choices, FixedID("right"), FixedID("right picked"), RecordID(3), *right);

    // "Greetings": a looping sequence of one greeting per run, in order.
    auto* greetings = NewNode<DlgNodeStart>("greetings");
    greetings->SetName(Symbol("Greetings"));
    auto* sequence = NewNode<DlgNodeSequence>("sequence");
    sequence->mPlaybackMode = DlgNodeSequence::eSequential;
    sequence->mLifetimeMode = DlgNodeSequence::eLooping;
    DlgNodeExchange* hello = NewExchange("hello", 6);
    DlgNodeExchange* again = NewExchange("hello again", 7);
    DlgNodeExchange* youAgain = NewExchange("you again", 8);
    Hang(*greetingsHead, *greetings);
    Link(*greetings, *sequence);
    const struct {
        const char* name;
        DlgNode* first;
    } elements[] = {{"first greeting", hello}, {"second greeting", again}, {"third greeting", youAgain}};
    for (const auto& element : elements) {
        DlgChild* child = made ? sequence->mElements.CreateChild(FixedID(element.name), false) : nullptr;
        made = child != nullptr;
        if (made)
            Hang(*child, *element.first);
    }

    DlgNode* nodes[] = {start, question, choices, wait, exit, left, right, greetings, sequence, hello, again, youAgain};
    const bool appended = AppendAll(dlg, nodes);
    dlg.IndexFolderChildren(folder);
    return made && appended && context.Write("demo_paths.dlog", dlg);
}

ResourceWriter sDemoDialogPaths("demo-dialog-paths", "the demo's dialog graph that a script runs (dlog)",
                                &WriteDemoDialogPaths);

} // namespace
