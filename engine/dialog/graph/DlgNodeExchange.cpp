/*
 * Keeps an exchange's lines and notes in two collections made on demand, with mEntries holding
 * their common order as pairs of id and type. Adding creates the object first and then appends its
 * entry; clearing or destroying a collection is followed by PurgeEntries, which drops entries that
 * no longer lead to an object. The kHasNotes and kHasLines bits tell serialization which
 * collections follow the members. The collections are plain pointers absent from the type's member
 * list, so copying, serializing, collecting and dumping handle them by hand.
 */
#include "dialog/graph/DlgNodeExchange.h"

#include "dialog/NoteCollectionMeta.h"
#include "dialog/graph/DlgGraphMeta.h"
#include "dialog/graph/DlgTextWriter.h"
#include "foundation/ConsoleLine.h"
#include "language/graph/LanguageDialogMeta.h"
#include "meta/MetaContainerTypes.h"
#include "meta/MetaEnum.h"
#include "meta/MetaOperations.h"
#include "meta/MetaStream.h"
#include "meta/MetaTypeRegistration.h"
#include "resources/HandleMeta.h"
#include "resources/PropertySet.h"

namespace {

void RegisterExchangeTypes()
{
    GetMetaClassDescription<DlgNodeExchange>();
}

MetaTypeRegistration sExchangeTypes(MetaTypeGroup::Dialog, &RegisterExchangeTypes);

// Answered with success by exchange nodes; nothing rests on it.
constexpr int32_t kOperation17 = 17;

// A collection after the members, through its type's operation 20 or the member-wise default.
int SerializeCollection(void* collection, MetaClassDescription* type, MetaStream& stream)
{
    return Meta::PerformOperation(collection, type, nullptr, eMetaOp_Serialize, &stream);
}

} // namespace

// Entries keep the source's ids here, whereas CopyLangResFrom gives out new ones. A collection the
// source lacks stays null through the member's initializer.
DlgNodeExchange::DlgNodeExchange(const DlgNodeExchange& source)
    : DlgNodeOf(source), mhChore(source.mhChore), mEntries(source.mEntries)
{
    // Each copy owns collections of its own: both delete theirs.
    if (source.mpNotes != nullptr)
        mpNotes = new NoteCollection(*source.mpNotes);
    if (source.mpLines != nullptr)
        mpLines = new DlgLineCollection(*source.mpLines);
}

DlgNodeExchange::~DlgNodeExchange()
{
    DestroyNotes();
    DestroyLines();
}

MetaClassDescription* DlgNodeExchange::GetMetaDescription()
{
    return GetMetaClassDescription<DlgNodeExchange>();
}

void DlgNodeExchange::DestroyNotes()
{
    delete mpNotes;
    // The pointer is nulled before the purge, which then counts every note entry as gone instead
    // of looking into a deleted collection.
    mpNotes = nullptr;
    mFlags.Clear(kHasNotes);
    PurgeEntries();
}

void DlgNodeExchange::DestroyLines()
{
    delete mpLines;
    mpLines = nullptr;
    mFlags.Clear(kHasLines);
    PurgeEntries();
}

void DlgNodeExchange::CopyFrom(DlgNode* source)
{
    DlgNode::CopyFrom(source);
    if (source == nullptr || source == this)
        return;
    mhChore = static_cast<DlgNodeExchange*>(source)->mhChore;
    CopyLangResFrom(source);
}

void DlgNodeExchange::CopyLangResFrom(DlgNode* source)
{
    auto* from = static_cast<DlgNodeExchange*>(source);
    // Copying from itself has to stop here, because the clearing below would empty the source
    // before it is read.
    if (from == nullptr || from == this)
        return;
    if (mpNotes != nullptr)
        mpNotes->Clear();
    if (mpLines != nullptr)
        mpLines->Clear();
    PurgeEntries();
    // A line or note entry whose object is missing in the source still asks for a fresh object
    // here, which is left as it was made, so the entries after it keep their position.
    for (const Entry& entry : from->mEntries) {
        if (entry.mType == Entry::eLine) {
            DlgLine* line = from->mpLines != nullptr ? from->mpLines->GetLine(entry.mID) : nullptr;
            Ptr<DlgLine> added = AddLine();
            if (line != nullptr && added != nullptr) {
                // The assignment overwrites miUniqueID too, yet AddLine has already stored the new
                // id in mEntries. If the source line is 7 and the new one 3, the 3 must be put
                // back or the entry and its line would disagree.
                const int32_t id = added->miUniqueID;
                *added = *line;
                added->miUniqueID = id;
            }
        } else if (entry.mType == Entry::eNote) {
            Ptr<Note> note = from->mpNotes != nullptr ? from->mpNotes->GetNote(entry.mID) : nullptr;
            Ptr<Note> added = AddNote();
            if (note != nullptr && added != nullptr) {
                const int32_t id = added->miUniqueID;
                *added = *note;
                added->miUniqueID = id;
            }
        }
    }
}

int DlgNodeExchange::CollectLanguageResources(Set<LanguageResProxy*, std::less<LanguageResProxy*>>& proxies)
{
    if (mpLines == nullptr)
        return 0;
    // The set receives addresses of proxies inside the lines, so they hold only while those lines
    // exist. The return value counts lines, not newly inserted proxies.
    for (auto& entry : mpLines->mLines)
        proxies.insert(&entry.second.mLangResProxy);
    return mpLines->GetNumLines();
}

NoteCollection& DlgNodeExchange::GetNoteCollection()
{
    if (mpNotes == nullptr)
        mpNotes = new NoteCollection();
    // The bit is set on every call, not only on creation, so it comes back even if it was cleared
    // while the collection stayed.
    mFlags.Set(kHasNotes);
    return *mpNotes;
}

DlgLineCollection& DlgNodeExchange::GetLineCollection()
{
    if (mpLines == nullptr)
        mpLines = new DlgLineCollection();
    mFlags.Set(kHasLines);
    return *mpLines;
}

Ptr<Note> DlgNodeExchange::AddNote()
{
    Ptr<Note> note;
    const int32_t id = GetNoteCollection().AddNote(&note);
    if (note != nullptr)
        mEntries.AppendElement(Entry{id, Entry::eNote});
    return note;
}

Ptr<DlgLine> DlgNodeExchange::AddLine()
{
    DlgLine& line = GetLineCollection().AddLine();
    mEntries.AppendElement(Entry{line.miUniqueID, Entry::eLine});
    return &line;
}

Ptr<Note> DlgNodeExchange::GetNote(int32_t id)
{
    // Even a lookup makes an empty collection and sets its bit; MetaOperation_Serialize discards
    // it again if it is still empty by then. Code that must not create one reads mpNotes directly.
    return GetNoteCollection().GetNote(id);
}

Ptr<DlgLine> DlgNodeExchange::GetLine(int32_t id)
{
    return GetLineCollection().GetLine(id);
}

// Removes the first entry that matches, along with its object. Without a matching entry the object
// stays; an entry whose collection does not exist is still removed.
void DlgNodeExchange::RemoveEntry(int32_t entryType, int32_t id)
{
    for (int i = 0; i < mEntries.GetSize(); ++i) {
        if (mEntries[i].mType != entryType || mEntries[i].mID != id)
            continue;
        if (entryType == Entry::eNote && mpNotes != nullptr)
            mpNotes->RemoveNote(id);
        else if (entryType == Entry::eLine && mpLines != nullptr)
            mpLines->RemoveLine(id);
        mEntries.RemoveElement(i);
        return;
    }
}

void DlgNodeExchange::PurgeEntries()
{
    for (int i = 0; i < mEntries.GetSize();) {
        const Entry& entry = mEntries[i];
        const bool gone = (entry.mType == Entry::eNote && (mpNotes == nullptr || mpNotes->GetNote(entry.mID) == nullptr)) ||
                          (entry.mType == Entry::eLine && (mpLines == nullptr || mpLines->GetLine(entry.mID) == nullptr));
        if (gone)
            mEntries.RemoveElement(i);
        else
            ++i;
    }
}

// With destroy the collection is deleted and its bit cleared; without it the emptied collection
// and its bit remain for reuse.
void DlgNodeExchange::ClearNotes(bool destroy)
{
    if (mpNotes == nullptr)
        return;
    if (destroy) {
        DestroyNotes();
        return;
    }
    mpNotes->Clear();
    PurgeEntries();
}

void DlgNodeExchange::ClearLines(bool destroy)
{
    if (mpLines == nullptr)
        return;
    if (destroy) {
        DestroyLines();
        return;
    }
    mpLines->Clear();
    PurgeEntries();
}

// Appends in entry order without emptying ids first; the count covers only what this call added.
int DlgNodeExchange::GetEntryIDsOfType(int32_t entryType, DCArray<int32_t>& ids) const
{
    int count = 0;
    for (const Entry& entry : mEntries) {
        if (entry.mType == entryType) {
            ids.AppendElement(entry.mID);
            ++count;
        }
    }
    return count;
}

void DlgNodeExchange::GetFirstLineText(String& text)
{
    DlgLineCollection& lines = GetLineCollection();
    for (const Entry& entry : mEntries) {
        if (entry.mType != Entry::eLine)
            continue;
        if (DlgLine* line = lines.GetLine(entry.mID)) {
            text = line->mLangResProxy.GetText();
            return;
        }
    }
}

void DlgNodeExchange::EmptyAfterFailedRead()
{
    if (mpNotes != nullptr)
        mpNotes->Clear();
    if (mpLines != nullptr)
        mpLines->Clear();
    // Entries already read may name objects that never arrived; with the collections empty they
    // are dropped too.
    PurgeEntries();
}

int DlgNodeExchange::MetaOperation_Serialize(void* object, MetaClassDescription* type, MetaMemberDescription* member,
                                             void* userData)
{
    auto& node = *static_cast<DlgNodeExchange*>(object);
    auto& stream = *static_cast<MetaStream*>(userData);
    // Empty collections are not stored at all.
    if (node.mpNotes != nullptr && node.mpNotes->GetNumNotes() == 0)
        node.DestroyNotes();
    if (node.mpLines != nullptr && node.mpLines->GetNumLines() == 0)
        node.DestroyLines();
    const bool reading = stream.GetMode() == MetaStream::eMode_Read;
    // A bit copied from another node without its collection has nothing to announce.
    if (!reading && node.mpNotes == nullptr)
        node.mFlags.Clear(kHasNotes);
    if (!reading && node.mpLines == nullptr)
        node.mFlags.Clear(kHasLines);
    // The bits are settled before the members go out and tested only after this step, so when
    // reading, whatever the member pass left in them decides whether a collection follows.
    bool ok = Meta::MetaOperation_SerializeDefault(object, type, member, userData) != eMetaOp_Fail;
    // When reading, GetNoteCollection makes the collection to be filled. Notes come before lines
    // in both directions; swapping the two steps would break the reading of data already stored.
    if (ok && node.mFlags.Test(kHasNotes))
        ok = SerializeCollection(&node.GetNoteCollection(), GetMetaClassDescription<NoteCollection>(), stream) !=
             eMetaOp_Fail;
    if (ok && node.mFlags.Test(kHasLines))
        ok = SerializeCollection(&node.GetLineCollection(), GetMetaClassDescription<DlgLineCollection>(), stream) !=
             eMetaOp_Fail;
    // Both the operations' results and the stream's own state must be good. A failed write leaves
    // the lines and notes alone; only a failed read empties them.
    if (ok && !stream.IsFailed())
        return eMetaOp_Succeed;
    if (reading) {
        node.EmptyAfterFailedRead();
        ConsoleLine(0, nullptr) << "(\"" << stream.GetFileName()
                                << "\") An exchange node's entries, notes or lines run past the data; its lines and "
                                   "notes were left empty";
    }
    return eMetaOp_Fail;
}

int DlgNodeExchange::MetaOperation_CollectTyped(void* object, MetaClassDescription* type, MetaMemberDescription* member,
                                                void* userData)
{
    auto& node = *static_cast<DlgNodeExchange*>(object);
    // The default works from the described members, which leave out both collections. One failure
    // does not stop the rest, but it makes the final result a failure.
    int result = Meta::CollectTypedDefault(object, type, member, userData);
    if (node.mpNotes != nullptr &&
        Meta::PerformOperation(node.mpNotes, GetMetaClassDescription<NoteCollection>(), nullptr, eMetaOp_CollectTyped,
                               userData) == eMetaOp_Fail)
        result = eMetaOp_Fail;
    if (node.mpLines != nullptr &&
        Meta::PerformOperation(node.mpLines, GetMetaClassDescription<DlgLineCollection>(), nullptr,
                               eMetaOp_CollectTyped, userData) == eMetaOp_Fail)
        result = eMetaOp_Fail;
    return result;
}

int DlgNodeExchange::MetaOperation_Dump(void* object, MetaClassDescription*, MetaMemberDescription*, void* userData)
{
    auto* writer = static_cast<DlgTextWriter*>(userData);
    if (writer == nullptr)
        return eMetaOp_Succeed;
    auto& node = *static_cast<DlgNodeExchange*>(object);
    WriteDumpHeader(*writer, String("Exchange:"), "\n");
    for (const Entry& entry : node.mEntries) {
        // An entry whose object is missing writes nothing.
        if (entry.mType == Entry::eLine) {
            // The pointers are read directly, so that a dump creates no collection.
            if (DlgLine* line = node.mpLines != nullptr ? node.mpLines->GetLine(entry.mID) : nullptr)
                Meta::PerformOperation(line, GetMetaClassDescription<DlgLine>(), nullptr, eMetaOp_Op32, writer);
        } else if (entry.mType == Entry::eNote) {
            if (Ptr<Note> note = node.mpNotes != nullptr ? node.mpNotes->GetNote(entry.mID) : nullptr)
                Meta::PerformOperation(note.Get(), GetMetaClassDescription<Note>(), nullptr, eMetaOp_Op32, writer);
        }
    }
    if (node.mEntries.GetSize() > 0) {
        PropertySet style;
        writer->Write(String("\n"), style);
    }
    return eMetaOp_Succeed;
}

void MetaType<DlgNodeExchange::Entry>::InitMetaDescription(MetaClassDescription& d)
{
    using E = DlgNodeExchange::Entry;
    static MetaMemberDescription sMembers[2];
    static MetaEnumDescription sTypeNames[2];
    // These values must match Entry::eLine and Entry::eNote, which are what mType holds.
    static constexpr MetaEnumValue kTypes[] = {{"eLine", 1}, {"eNote", 2}};
    Meta::InitMember(sMembers[0], "mID", Meta::OffsetIn(&E::mID), 0, &GetMetaClassDescription<int>);
    Meta::InitMember(sMembers[1], "mType", Meta::OffsetIn(&E::mType), 0, &GetMetaClassDescription<int>);
    Meta::LinkEnumValues(sMembers[1], sTypeNames, kTypes, 2);
    Meta::LinkMembers(d, sMembers);
}

const MetaClassOperations* MetaType<DlgNodeExchange>::GetObjectOperations()
{
    return DlgMeta::PolymorphicOperations<DlgNodeExchange>();
}

void MetaType<DlgNodeExchange>::InitMetaDescription(MetaClassDescription& d)
{
    using N = DlgNodeExchange;
    d.mFlags |= DlgMeta::kDescriptionFlag8;
    static MetaMemberDescription sMembers[3];
    DlgMeta::InitBase<N, DlgNode>(sMembers[0], "Baseclass_DlgNode", 0);
    Meta::InitMember(sMembers[1], "mhChore", Meta::OffsetInStorage(&N::mhChore), 0,
                     &GetMetaClassDescription<Handle<Chore>>);
    Meta::InitMember(sMembers[2], "mEntries", Meta::OffsetInStorage(&N::mEntries), DlgMeta::kMemberFlag20,
                     &GetMetaClassDescription<DCArray<N::Entry>>);
    Meta::LinkMembers(d, sMembers);
    // Serialize, CollectTyped and Dump are the node's own because mpNotes and mpLines are not
    // among the three members; a further collection would have to be added to each of them.
    static MetaOperationDescription sOperations[] = {
        {eMetaOp_Serialize, &N::MetaOperation_Serialize, nullptr},
        {kOperation17, &Meta::MetaOperation_Return1, nullptr},
        {eMetaOp_CollectTyped, &N::MetaOperation_CollectTyped, nullptr},
        {eMetaOp_Op32, &N::MetaOperation_Dump, nullptr},
    };
    Meta::InstallOperations(d, sOperations);
}
