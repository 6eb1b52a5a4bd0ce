// The demo's dialog graph: its lines in english and french, and one folder whose chain is a
// start, a text, a choices node and an exit. The door's choice leads to an exchange of two lines,
// the window's to a text; each choice shows its line and waits for its pick. Ids are fixed, so
// every build writes the same bytes.

#include "DemoDlgParts.h"
#include "ResourceWriter.h"

#include "dialog/graph/Dlg.h"
#include "dialog/graph/DlgNodeChoices.h"
#include "dialog/graph/DlgNodeExchange.h"
#include "dialog/graph/DlgSimpleNodes.h"
#include "language/graph/LanguageDialogMeta.h"
#include "resources/ObjCacheMgr.h"

#include <memory>

namespace {

using namespace demodlg;

constexpr uint32_t kDatabase = 1;

constexpr Line kLines[] = {
    {1, "GUIDE", "Welcome.", "Bienvenue.", nullptr},
    {2, "GUIDE", "You chose the door.", "Tu as choisi la porte.", "demo_line.vox"},
    {3, "GUIDE", "It is open.", "Elle est ouverte.", nullptr},
    {4, "GUIDE", "You chose the window.", "Tu as choisi la fenetre.", nullptr},
    {5, "GUIDE", "The door", "La porte", nullptr},
    {6, "GUIDE", "The window", "La fenetre", nullptr},
};

uint32_t RecordID(uint32_t number)
{
    return MakeLanguageResID(0, kDatabase, number);
}

DlgObjID FixedID(const char* name)
{
    return DlgObjID(Symbol(String("demo dialog ") + name));
}

bool WriteDemoDialog(ResourceWriterContext& context)
{
    // Voices are stored as their handles' names, and handles live in the object cache.
    std::unique_ptr<ObjCacheMgr> cache;
    if (ObjCacheMgr::Get() == nullptr)
        cache = std::make_unique<ObjCacheMgr>();

    Dlg dlg;
    dlg.mDlgObjID = FixedID("graph");
    dlg.mName = String("demo.dlog");
    FillLines(dlg.mLangDB, kDatabase, kLines);
    DlgFolder* folder = dlg.AddFolder(Symbol("Default"), FixedID("folder"));
    DlgChild* head = folder != nullptr ? folder->CreateChild(FixedID("chain"), false) : nullptr;
    if (head == nullptr)
        return false;

    auto* start = new DlgNodeStart();
    auto* text = new DlgNodeText();
    text->mLangResProxy.SetID(RecordID(1));
    auto* choices = new DlgNodeChoices();
    auto* exit = new DlgNodeExit();
    auto* exchange = new DlgNodeExchange();
    exchange->AddLine()->mLangResProxy.SetID(RecordID(2));
    exchange->AddLine()->mLangResProxy.SetID(RecordID(3));
    auto* windowText = new DlgNodeText();
    windowText->mLangResProxy.SetID(RecordID(4));
    DlgNode* nodes[] = {start, text, choices, exit, exchange, windowText};
    const char* names[] = {"start", "text", "choices", "exit", "exchange", "window text"};
    for (int i = 0; i < 6; ++i)
        nodes[i]->mDlgObjID = FixedID(names[i]);

    // The folder's chain.
    DlgNode* chain[] = {start, text, choices, exit};
    Hang(*head, *start);
    for (int i = 1; i < 4; ++i)
        Link(*chain[i - 1], *chain[i]);
    // One choice for each way on, each a chain of one node.
    const struct {
        const char* name;
        uint32_t line;
        DlgNode* first;
    } ways[] = {{"door", 5, exchange}, {"window", 6, windowText}};
    bool made = true;
    for (const auto& way : ways) {
        if (made)
            made = AddChoice(*choices, FixedID(way.name), FixedID((String(way.name) + " picked").CStr()),
                             RecordID(way.line), *way.first);
    }
    const bool appended = AppendAll(dlg, nodes);
    dlg.IndexFolderChildren(folder);
    return made && appended && context.Write("demo.dlog", dlg);
}

ResourceWriter sDemoDialog("demo-dialog", "the demo's dialog graph (dlog)", &WriteDemoDialog);

// The demo runs with the dialog-graph system on.
bool WriteDemoDialogPrefs(ResourceWriterContext& context)
{
    PropertySet set;
    set.SetKeyValue(Symbol("Enable Dialog System 2.0"), true);
    return context.Write("prefs_dlg.prop", set);
}

ResourceWriter sDemoDialogPrefs("demo-dialog-prefs", "the demo's dialog preferences", &WriteDemoDialogPrefs);

} // namespace
