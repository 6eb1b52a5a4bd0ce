// The demo's dialog graph: its lines in english and french, and one folder whose chain is a
// start, a text, a choices node and an exit. The door's choice leads to an exchange of two lines,
// the window's to a text; each choice shows its line and waits for its pick. Ids are fixed, so
// every build writes the same bytes.

#include "ResourceWriter.h"

#include "dialog/graph/Dlg.h"
#include "dialog/graph/DlgNodeChoices.h"
#include "dialog/graph/DlgNodeExchange.h"
#include "dialog/graph/DlgSimpleNodes.h"
#include "language/LanguageResID.h"
#include "language/LanguageDialogMeta.h"
#include "language/LanguageResProxy.h"
#include "language/LanguageTable.h"
#include "meta/MetaIntrinsicTypes.h"
#include "resources/PropertySet.h"
#include "resources/ObjCacheMgr.h"
#include "sound/SoundMeta.h"

#include <memory>

namespace {

constexpr uint32_t kProject = 0;
constexpr uint32_t kDatabase = 1;

struct DemoLine {
    uint32_t mNumber;
    const char* mpEnglish;
    const char* mpFrench;
    const char* mpVoice;
};

constexpr DemoLine kLines[] = {
    {1, "Welcome.", "Bienvenue.", nullptr},
    {2, "You chose the door.", "Tu as choisi la porte.", "demo_line.vox"},
    {3, "It is open.", "Elle est ouverte.", nullptr},
    {4, "You chose the window.", "Tu as choisi la fenetre.", nullptr},
    {5, "The door", "La porte", nullptr},
    {6, "The window", "La fenetre", nullptr},
};

// "Is Voiced" among a line record's flags.
constexpr uint32_t kIsVoiced = 0x8;

LocalizeInfo LanguageInfo(const char* name)
{
    LocalizeInfo info;
    info.SetLanguage(uint8_t(LanguageIndexFromName(String(name))));
    return info;
}

uint32_t RecordID(uint32_t number)
{
    return MakeLanguageResID(kProject, kDatabase, number);
}

DlgObjID FixedID(const char* name)
{
    return DlgObjID(Symbol(String("demo dialog ") + name));
}

void FillLines(LanguageDB& database)
{
    database.miUniqueID = int32_t(kDatabase);
    database.mProjectID = kProject;
    for (const DemoLine& line : kLines) {
        LanguageRes& record = database.mLanguageResources[ULong32(RecordID(line.mNumber))];
        record.SetID(RecordID(line.mNumber));
        for (const char* language : {"english", "french"}) {
            record.SetPrefix(String("GUIDE"), LanguageInfo(language));
            record.SetText(String(language[0] == 'e' ? line.mpEnglish : line.mpFrench), LanguageInfo(language));
        }
        if (line.mpVoice != nullptr) {
            record.SetVoiceData(Handle<SoundData>(String(line.mpVoice)));
            record.SetFlags(kIsVoiced);
        }
    }
    database.miNextUniqueID = int32_t(std::size(kLines)) + 1;
}

// The node heads the child's chain.
void Hang(DlgChild& child, DlgNode& first)
{
    child.mLink.SetID(first.mDlgObjID);
    first.mFlags.mFlags |= DlgNode::kChainHead;
    first.mPrev.SetID(child.mDlgObjID);
}

void Link(DlgNode& before, DlgNode& after)
{
    before.mNext.SetID(after.mDlgObjID);
    after.mPrev.SetID(before.mDlgObjID);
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
    FillLines(dlg.mLangDB);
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
        auto* choice = dynamic_cast<DlgChoice*>(choices->mChoices.CreateChild(FixedID(way.name), false));
        DlgConditionInput* picked = choice != nullptr ? choice->AddInputCondition(false) : nullptr;
        PropertySet* user = choice != nullptr ? choice->mDlgObjectProps.GetProps(DlgObjectProps::eUserProps) : nullptr;
        PropertySet::KeyInfo* key = user != nullptr ? user->GetKeyInfo(Symbol(DlgChild::kDisplayTextKey), true, false) : nullptr;
        if (picked == nullptr || key == nullptr) {
            made = false;
            break;
        }
        picked->mDlgObjID = FixedID((String(way.name) + " picked").CStr());
        LanguageResProxy display;
        display.SetID(RecordID(way.line));
        key->SetValue(&display, GetMetaClassDescription<LanguageResProxy>());
        Hang(*choice, *way.first);
    }

    bool appended = true;
    for (DlgNode* node : nodes) {
        if (appended)
            appended = dlg.AppendNode(node);
        if (!appended)
            delete node;
    }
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
