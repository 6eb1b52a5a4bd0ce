#pragma once
// One exchange of an item: lines and notes in play order, played as one chore, with scripts run
// when it starts and ends, an optional branch to jump to, and a display text and texture for the
// choice interface. It can build its chore from its lines: each line's record under the agent
// that speaks it, spaced by the pauses written in the line texts.

#include "dialog/NoteCollection.h"
#include "dialog/scripted/DialogBase.h"
#include "language/scripted/LanguageResourceProxy.h"
#include "render/textures/ZarnTexture.h"

class DialogLine;

class DialogExchange : public DialogBase {
public:
    enum ElemKind : int32_t { eElemLine = 1, eElemNote = 2 };
    struct ExchangeElem {
        int32_t mID = 0;
        int32_t mType = 0;
    };
    // One line taken into the chore; the pointers are not owned.
    struct LineInfo {
        String mAgentName;
        StyleGuideRef* mpStyleGuideRef = nullptr;
        LanguageResourceProxy* mpLangResProxy = nullptr;
    };

    ZARN_DIALOG_ELEMENT_ALLOCATION(DialogExchange)

    DialogExchange() { mDialogElemType = eExchange; }
    explicit DialogExchange(DialogResource* resource) : DialogBase(resource) { mDialogElemType = eExchange; }
    ~DialogExchange() override = default;
    void CopyFrom(const DialogExchange& other);

    Handle<PropertySet> GetDefaultProps() override;
    void ClearChildren() override;
    void CollectLangResIDs(DArray<int32_t>& ids, bool bSkipSelf, bool bRecurse) override;
    void CountLangResIDs(LangResIDCounts& counts, bool bSkipSelf, bool bRecurse) override;
    String GetDisplayName(bool bRefresh) override;
    void RefreshActorStyles(bool) override {}
    void ApplyActorStyleOverrides(const ActorStyleMap& inherited) override;
    bool IsAvailable() override;
    bool HasValidUIDs() override;
    int32_t GetID() override;
    void PropagateParentUIDs() override;
    MetaClassDescription* GetMetaDescription() override;

    int32_t GetNumLines() const;
    // The line of the index-th line element; null outside them or when the resource lacks it.
    Ptr<DialogLine> GetLine(int32_t index) const;
    bool HasLine(int32_t lineID) const;
    void CollectElemIDs(int32_t type, DArray<int32_t>& out) const;
    // A new line appended under a new key; the key, 0 without a resource.
    int32_t AddNewLine(Ptr<DialogLine>& out);
    void AddLineCopy(const DialogLine* source);
    // A new note, named after the resource in its second text field; its id.
    int32_t AddNewNote(Ptr<Note>& out);
    // Nothing changes outside the lines.
    void RemoveLineAt(int32_t index);
    bool RemoveLastLine();
    bool RemoveLastNote();
    // CacheID stays with the rest of this interface, though nothing in the engine calls it.
    int32_t CacheID();
    void TakeElemsFrom(DialogExchange& other);

    // Rebuilds the chore from the lines; null styleGuides uses the exchange's own map.
    void GenerateChoreContents(ActorStyleMap* styleGuides);
    void PrepChoreAgents(DCArray<LineInfo>& lines);
    void LayoutLineResources(DCArray<LineInfo>& lines);
    void AutoActChoreAgents(DCArray<LineInfo>& lines);

    static int MetaOperation_CollectTyped(void* object, MetaClassDescription* type, MetaMemberDescription* member,
                                          void* userData);

    String mBranchLink;
    String mEnterScript;
    String mExitScript;
    int32_t mExitTrigger = 0;
    Handle<Chore> mhChore;
    Handle<ZarnTexture> mhTexture;
    ActorStyleMap mActorStyleGuides;
    LanguageResourceProxy mDispTextProxy;
    NoteCollection mNotes;
    DArray<ExchangeElem> mElems;
    int32_t mCachedID = -1;

private:
    int32_t IndexOfLineElem(int32_t lineIndex) const;
    Chore* GetUsableChore() const;
};
