#pragma once
// The exchange node: one exchange of dialogue, its chore and its lines and notes in the order
// its entries give. The collections come into being on first use and are the node's own; a copy
// of the node gets collections of its own.

#include "chore/Chore.h"
#include "dialog/NoteCollection.h"
#include "dialog/graph/DlgLine.h"
#include "dialog/graph/DlgNodeOf.h"
#include "foundation/DCArray.h"
#include "resources/HandleMeta.h"

#include <cstdint>

class DlgNodeExchange
    : public DlgNodeOf<DlgNodeExchange, 4, DlgNode::kTypeAction | DlgNode::kTypeHoldsLines | DlgNode::kTypePlayable> {
public:
    static constexpr const char* kClassName = "Exchange";

    struct Entry {
        enum { eLine = 1, eNote = 2 };
        int32_t mID = 0;    // a line's or a note's id in its collection
        int32_t mType = 0;  // eLine or eNote
    };

    DlgNodeExchange() = default;
    DlgNodeExchange(const DlgNodeExchange& source);
    ~DlgNodeExchange() override;

    MetaClassDescription* GetMetaDescription() override;
    void CopyFrom(DlgNode* source) override;
    // Rebuilds this node's lines and notes from the source's, in the source's entry order, under
    // ids of this node's own collections.
    void CopyLangResFrom(DlgNode* source) override;
    int CollectLanguageResources(Set<LanguageResProxy*, std::less<LanguageResProxy*>>& proxies) override;
    void InheritFrom(DlgNode* first, DlgNode* second) override { InheritOwnersFrom(first, second); }

    NoteCollection& GetNoteCollection();
    DlgLineCollection& GetLineCollection();
    Ptr<Note> AddNote();
    Ptr<DlgLine> AddLine();
    Ptr<Note> GetNote(int32_t id);
    Ptr<DlgLine> GetLine(int32_t id);
    void RemoveEntry(int32_t entryType, int32_t id);
    // Drops every entry whose object does not exist; entries of other types stay.
    void PurgeEntries();
    void ClearNotes(bool destroy);
    void ClearLines(bool destroy);
    int GetEntryIDsOfType(int32_t entryType, DCArray<int32_t>& ids) const;
    // The text of the first line that exists; text is left alone when there is none.
    void GetFirstLineText(String& text);

    bool HasNoteCollection() const { return mpNotes != nullptr; }
    bool HasLineCollection() const { return mpLines != nullptr; }

    static int MetaOperation_Serialize(void* object, MetaClassDescription* type, MetaMemberDescription* member,
                                       void* userData);
    static int MetaOperation_CollectTyped(void* object, MetaClassDescription* type, MetaMemberDescription* member,
                                          void* userData);
    static int MetaOperation_Dump(void* object, MetaClassDescription* type, MetaMemberDescription* member,
                                  void* userData);

    Handle<Chore> mhChore;
    DCArray<Entry> mEntries;

private:
    void DestroyNotes();
    void DestroyLines();
    // Read failed: what was made stays, but empty.
    void EmptyAfterFailedRead();

    NoteCollection* mpNotes = nullptr;
    DlgLineCollection* mpLines = nullptr;
};

template <>
struct MetaType<DlgNodeExchange::Entry> {
    static const char* TypeInfoName() { return "class DlgNodeExchange::Entry"; }
    static void InitMetaDescription(MetaClassDescription& d);
};

template <>
struct MetaType<DlgNodeExchange> {
    static const char* TypeInfoName() { return "class DlgNodeExchange"; }
    static const MetaClassOperations* GetObjectOperations();
    static void InitMetaDescription(MetaClassDescription& d);
};
