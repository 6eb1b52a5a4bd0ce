#pragma once
// Node fixtures made with the engine's own classes: one node of each simple class with fields
// away from their defaults, exchanges of lines and notes, a language database whose records the
// lines name, and a text writer that keeps the pieces it is given. Header-only, so that the
// harness's seed writer can use it too.

#include "DialogTestTypes.h"
#include "../meta/MetaStreamTestUtil.h"

#include "dialog/graph/DlgNodeExchange.h"
#include "dialog/graph/DlgSimpleNodes.h"
#include "dialog/graph/DlgTextWriter.h"
#include "language/graph/LanguageDB.h"
#include "language/graph/LanguageResID.h"
#include "language/LanguageTable.h"

#include <memory>
#include <string>
#include <vector>

namespace dlgtest {

// The file bytes of an object written through its type's serializer (plain body); empty when it
// fails.
inline streamtest::Bytes WriteBytes(void* object, MetaClassDescription* type)
{
    MetaStream out;
    if (!out.Open(String("c:\\save\\dialog.bin"), MetaStream::eMode_Write))
        return {};
    out.SetPlainBody();
    if (Meta::PerformOperation(object, type, nullptr, eMetaOp_Serialize, &out) != eMetaOp_Succeed)
        return {};
    return streamtest::CloseIntoBytes(out);
}

class PieceWriter : public DlgTextWriter {
public:
    void Write(const String& text, PropertySet&) override { mPieces.emplace_back(text.c_str()); }
    std::string Joined() const
    {
        std::string all;
        for (const std::string& piece : mPieces)
            all += piece;
        return all;
    }
    std::vector<std::string> mPieces;
};

inline LocalizeInfo LanguageInfo(const char* name)
{
    LocalizeInfo info;
    info.SetLanguage(uint8_t(LanguageIndexFromName(String(name))));
    return info;
}

// Project 1, database 7: records 1 ("BOB": Hello / Bonjour) and 2 ("ANN": {bad1} Hi {ok} {bad2} / Salut).
constexpr uint32_t kProject = 1;
constexpr int32_t kDatabase = 7;
inline uint32_t RecordID(uint32_t number)
{
    return MakeLanguageResID(kProject, uint32_t(kDatabase), number);
}

inline void FillLines(LanguageDB& database)
{
    database.miUniqueID = kDatabase;
    database.mProjectID = kProject;
    struct Line {
        uint32_t number;
        const char* prefix;
        const char* english;
        const char* french;
    };
    const Line lines[] = {{1, "BOB", "Hello", "Bonjour"}, {2, "ANN", "{bad1} Hi {ok} there {bad2}", "Salut"}};
    for (const Line& line : lines) {
        const uint32_t id = RecordID(line.number);
        LanguageRes& record = database.mLanguageResources[ULong32(id)];
        record.SetID(id);
        record.SetPrefix(String(line.prefix), LanguageInfo("english"));
        record.SetText(String(line.english), LanguageInfo("english"));
        record.SetPrefix(String(line.prefix), LanguageInfo("french"));
        record.SetText(String(line.french), LanguageInfo("french"));
    }
    database.miNextUniqueID = 3;
}

// The base fields every fixture node carries away from their defaults.
inline void SetBaseFields(DlgNode& node, uint64_t id)
{
    node.mDlgObjID = DlgObjID(Symbol::FromCrc64(id));
    node.mNext.mDlgObjID = DlgObjID(Symbol::FromCrc64(id + 1));
    node.mName = Symbol::FromCrc64(id + 2);
}

// [line (record 1), note, line (record 2)].
inline void FillExchange(DlgNodeExchange& node)
{
    SetBaseFields(node, 0x4000);
    node.mhChore = Handle<Chore>(String("talk.chore"));
    node.AddLine()->mLangResProxy.SetID(RecordID(1));
    Ptr<Note> note = node.AddNote();
    note->mName = String("staging");
    note->AddEntry()->mText = String("Bob faces the door");
    node.AddLine()->mLangResProxy.SetID(RecordID(2));
}

// One node of each simple class (the logic node's rule is the test rule), fields not at defaults.
inline std::vector<std::unique_ptr<DlgNode>> MakeSimpleNodes()
{
    std::vector<std::unique_ptr<DlgNode>> nodes;
    auto chore = std::make_unique<DlgNodeChore>();
    chore->mChore = Handle<Chore>(String("wave.chore"));
    chore->mPriority = 7;
    chore->mLooping = true;
    nodes.push_back(std::move(chore));
    nodes.push_back(std::make_unique<DlgNodeExit>());
    auto idle = std::make_unique<DlgNodeIdle>();
    idle->mhIdle = Handle<Chore>(String("fidget.chore"));
    idle->mTransitionTimeOverride = 1.5f;
    idle->mTransitionStyleOverride = 2;
    idle->mIdleSlot = 3;
    idle->mOverrideOptionTime = DlgNodeIdle::eOverride;
    idle->mOverrideOptionStyle = DlgNodeIdle::eOverride;
    nodes.push_back(std::move(idle));
    auto jump = std::make_unique<DlgNodeJump>();
    jump->mJumpToLink.mDlgObjID = DlgObjID(Symbol::FromCrc64(0x99));
    jump->mJumpToLink.mRequiredCCType = eDlgChainContext_Action;
    jump->mJumpToName = Symbol("door");
    nodes.push_back(std::move(jump));
    auto logic = std::make_unique<DlgNodeLogic>();
    logic->mRule.mName = String("door open");
    SetRuleItems(logic->mRule, 2);
    nodes.push_back(std::move(logic));
    auto notes = std::make_unique<DlgNodeNotes>();
    notes->mNoteText = String("Remember the key");
    nodes.push_back(std::move(notes));
    auto script = std::make_unique<DlgNodeScript>();
    script->mScriptText = String("OpenDoor()");
    nodes.push_back(std::move(script));
    nodes.push_back(std::make_unique<DlgNodeStart>());
    auto text = std::make_unique<DlgNodeText>();
    text->mLangResProxy.SetID(RecordID(1));
    nodes.push_back(std::move(text));
    uint64_t id = 0x100;
    for (auto& node : nodes) {
        SetBaseFields(*node, id);
        id += 0x10;
    }
    return nodes;
}

// A fresh node of the same class, through the class's factory.
inline std::unique_ptr<DlgNode> MakeSameClass(DlgNode& node)
{
    return std::unique_ptr<DlgNode>(node.GetClassInfo()->mpFactory->CreateNode());
}

} // namespace dlgtest
