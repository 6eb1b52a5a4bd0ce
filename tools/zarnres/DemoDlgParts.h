#pragma once
// What the writers of the demo's dialog graphs share: a graph's lines in english and french, the
// links that put nodes into chains, and a wait that lasts until a choice is picked.

#include "dialog/graph/Dlg.h"
#include "dialog/graph/DlgChild.h"
#include "dialog/graph/DlgCondition.h"
#include "dialog/graph/DlgNode.h"
#include "dialog/graph/DlgNodeChoices.h"
#include "dialog/graph/DlgNodeWait.h"
#include "dialog/graph/DlgObjID.h"
#include "language/graph/LanguageDB.h"
#include "language/graph/LanguageDialogMeta.h"
#include "language/graph/LanguageResID.h"
#include "language/graph/LanguageResProxy.h"
#include "language/LanguageTable.h"
#include "language/LocalizeInfo.h"
#include "meta/MetaIntrinsicTypes.h"
#include "resources/PropertySet.h"
#include "sound/SoundMeta.h"

#include <cstdint>
#include <span>

namespace demodlg {

struct Line {
    uint32_t mNumber;
    const char* mpPrefix;  // null: no speaker
    const char* mpEnglish;
    const char* mpFrench;
    const char* mpVoice;  // null: not voiced
};

// "Is Voiced" among a line record's flags.
inline constexpr uint32_t kIsVoiced = 0x8;

inline LocalizeInfo LanguageInfo(const char* name)
{
    LocalizeInfo info;
    info.SetLanguage(uint8_t(LanguageIndexFromName(String(name))));
    return info;
}

// Fills the graph's own database (project 0) with the lines; voices need the object cache.
inline void FillLines(LanguageDB& database, uint32_t databaseID, std::span<const Line> lines)
{
    database.miUniqueID = int32_t(databaseID);
    database.mProjectID = 0;
    uint32_t last = 0;
    for (const Line& line : lines) {
        const uint32_t id = MakeLanguageResID(0, databaseID, line.mNumber);
        LanguageRes& record = database.mLanguageResources[ULong32(id)];
        record.SetID(id);
        for (const char* language : {"english", "french"}) {
            if (line.mpPrefix != nullptr)
                record.SetPrefix(String(line.mpPrefix), LanguageInfo(language));
            record.SetText(String(language[0] == 'e' ? line.mpEnglish : line.mpFrench), LanguageInfo(language));
        }
        if (line.mpVoice != nullptr) {
            record.SetVoiceData(Handle<SoundData>(String(line.mpVoice)));
            record.SetFlags(kIsVoiced);
        }
        last = line.mNumber > last ? line.mNumber : last;
    }
    database.miNextUniqueID = int32_t(last) + 1;
}

// The node heads the child's chain.
inline void Hang(DlgChild& child, DlgNode& first)
{
    child.mLink.SetID(first.mDlgObjID);
    first.mFlags.mFlags |= DlgNode::kChainHead;
    first.mPrev.SetID(child.mDlgObjID);
}

inline void Link(DlgNode& before, DlgNode& after)
{
    before.mNext.SetID(after.mDlgObjID);
    after.mPrev.SetID(before.mDlgObjID);
}

// A choice that waits for its pick (an input condition of the given id) and shows the display
// record; its chain starts at first. false when the choice cannot be made.
inline bool AddChoice(DlgNodeChoices& choices, const DlgObjID& id, const DlgObjID& pickedID, uint32_t displayRecord,
                      DlgNode& first)
{
    auto* choice = dynamic_cast<DlgChoice*>(choices.mChoices.CreateChild(id, false));
    DlgConditionInput* picked = choice != nullptr ? choice->AddInputCondition(false) : nullptr;
    PropertySet* user = choice != nullptr ? choice->mDlgObjectProps.GetProps(DlgObjectProps::eUserProps) : nullptr;
    PropertySet::KeyInfo* key = user != nullptr ? user->GetKeyInfo(Symbol(DlgChild::kDisplayTextKey), true, false) : nullptr;
    if (picked == nullptr || key == nullptr)
        return false;
    picked->mDlgObjID = pickedID;
    LanguageResProxy display;
    display.SetID(displayRecord);
    key->SetValue(&display, GetMetaClassDescription<LanguageResProxy>());
    Hang(*choice, first);
    return true;
}

// Makes the wait last until one of the choices before it is picked. False when the wait refuses
// the condition (which it then deletes).
inline bool WaitForPick(DlgNodeWait& wait, const DlgObjID& conditionID)
{
    auto* forever = new DlgConditionTime();
    forever->mDurationClass = DlgConditionTime::eIndefinitely;
    forever->mDlgObjID = conditionID;
    return wait.AddCondition(forever);
}

// Hands every node to the graph; those it does not take are deleted. false if any was refused.
template <size_t N>
bool AppendAll(Dlg& dlg, DlgNode* (&nodes)[N])
{
    bool appended = true;
    for (DlgNode* node : nodes) {
        if (appended)
            appended = dlg.AppendNode(node);
        if (!appended)
            delete node;
    }
    return appended;
}

} // namespace demodlg
