// The demo's dialog graph: its lines in english and french, and one folder whose chain is a
// start, a text, an exchange of two lines and an exit. Ids are fixed, so every build writes the
// same bytes.

#include "ResourceWriter.h"

#include "dialog/graph/Dlg.h"
#include "dialog/graph/DlgNodeExchange.h"
#include "dialog/graph/DlgSimpleNodes.h"
#include "language/LanguageResID.h"
#include "language/LanguageTable.h"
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
    auto* exchange = new DlgNodeExchange();
    exchange->AddLine()->mLangResProxy.SetID(RecordID(2));
    exchange->AddLine()->mLangResProxy.SetID(RecordID(3));
    auto* exit = new DlgNodeExit();
    DlgNode* chain[] = {start, text, exchange, exit};
    const char* names[] = {"start", "text", "exchange", "exit"};
    for (int i = 0; i < 4; ++i)
        chain[i]->mDlgObjID = FixedID(names[i]);
    head->mLink.SetID(start->mDlgObjID);
    start->mFlags.mFlags |= DlgNode::kChainHead;
    start->mPrev.SetID(head->mDlgObjID);
    for (int i = 0; i < 4; ++i) {
        if (i > 0)
            chain[i]->mPrev.SetID(chain[i - 1]->mDlgObjID);
        if (i < 3)
            chain[i]->mNext.SetID(chain[i + 1]->mDlgObjID);
    }
    bool appended = true;
    for (DlgNode* node : chain) {
        if (appended)
            appended = dlg.AppendNode(node);
        if (!appended)
            delete node;
    }
    dlg.IndexFolderChildren(folder);
    return appended && context.Write("demo.dlog", dlg);
}

ResourceWriter sDemoDialog("demo-dialog", "the demo's dialog graph (dlog)", &WriteDemoDialog);

} // namespace
