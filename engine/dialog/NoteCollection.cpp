/*
 * Holds notes in a map keyed by ID, numbers them through the inherited generator, and copies and
 * serializes the whole set. The map's Ptr slots do not free what they point to, so the collection
 * deletes a note itself wherever one is removed, replaced or cleared. In a stream the generator's
 * members come first, then a count, then the notes; the map keys are not stored but taken from
 * each note's own ID on reading.
 */
#include "dialog/NoteCollection.h"

#include "app/notes/NoteMeta.h"
#include "dialog/NoteCollectionMeta.h"
#include "meta/MetaContainerTypes.h"
#include "meta/MetaMember.h"
#include "meta/MetaOperations.h"
#include "meta/MetaStream.h"
#include "meta/MetaTypeRegistration.h"
#include "resources/UIDMeta.h"

namespace {

void RegisterNoteCollectionTypes()
{
    GetMetaClassDescription<NoteCollection>();
}

MetaTypeRegistration sNoteCollectionTypes(MetaTypeGroup::Dialog, &RegisterNoteCollectionTypes);

} // namespace

NoteCollection::NoteCollection(const NoteCollection& other) : UID::Generator()
{
    *this = other;
}

NoteCollection& NoteCollection::operator=(const NoteCollection& other)
{
    // Without this test, self-assignment would clear the very notes about to be copied.
    if (this == &other)
        return *this;
    Clear();
    for (const auto& [id, note] : other.mNotes) {
        if (note == nullptr)
            continue;
        Note* copy = new Note(*note);
        // Both counters are set explicitly, so the copy's ID agrees with its map key and its own
        // numbering continues where the source's stood, whatever Note's copy constructor does with
        // them.
        copy->miUniqueID = note->miUniqueID;
        copy->miNextUniqueID = note->miNextUniqueID;
        mNotes[id] = copy;
    }
    // Has to follow Clear, which resets the generator.
    miNextUniqueID = other.miNextUniqueID;
    return *this;
}

NoteCollection::~NoteCollection()
{
    Clear();
}

MetaClassDescription* NoteCollection::GetMetaClassDescription() const
{
    return ::GetMetaClassDescription<NoteCollection>();
}

Ptr<Note> NoteCollection::GetNote(int32_t id) const
{
    // An unknown ID gives an empty Ptr and inserts nothing. The note still belongs to the
    // collection, so the result must not be used after RemoveNote, Clear or an assignment has
    // deleted it.
    const auto found = mNotes.find(id);
    return found != mNotes.end() ? found->second : Ptr<Note>();
}

int32_t NoteCollection::AddNote(Ptr<Note>* out)
{
    // Once the generator has wrapped, its next ids may still be held: those are passed over, so
    // a stored note is never replaced by a new one.
    int32_t id = GetNextUniqueID(true);
    // With n notes held, n + 1 further distinct IDs must include a free one, which bounds the
    // search. If 5 and 6 are held and the generator gives 5, 6 and 7 in turn, the loop draws twice
    // and stops at 7.
    for (size_t tries = 0; mNotes.find(id) != mNotes.end() && tries <= mNotes.size(); ++tries)
        id = GetNextUniqueID(true);
    Note* note = new Note();
    note->miUniqueID = id;
    Ptr<Note>& slot = mNotes[id];
    // For a free ID the slot has just been created empty, and deleting null does nothing.
    delete slot.Get();
    slot = note;
    if (out != nullptr)
        *out = note;
    return id;
}

bool NoteCollection::RemoveNote(int32_t id)
{
    const auto found = mNotes.find(id);
    if (found == mNotes.end())
        return false;
    Note* note = found->second.Get();
    // The slot lets go while the note still exists; deleting first would leave the Ptr releasing a
    // destroyed object.
    found->second = nullptr;
    delete note;
    mNotes.erase(found);
    return true;
}

void NoteCollection::Clear()
{
    for (auto& entry : mNotes) {
        Note* note = entry.second.Get();
        entry.second = nullptr;
        delete note;
    }
    mNotes.clear();
    // Numbering restarts along with the emptied map, so IDs handed out earlier can come up again.
    Reset();
}

void NoteCollection::GetNoteIDs(Set<int32_t>& ids, bool clearFirst) const
{
    // With clearFirst false the IDs are merged into the set, which lets a caller gather those of
    // several collections.
    if (clearFirst)
        ids.clear();
    for (const auto& entry : mNotes)
        ids.insert(entry.first);
}

bool NoteCollection::HasCategory(const String& category) const
{
    for (const auto& entry : mNotes) {
        // The null test sits in the loop condition, so an empty slot is passed over like a note
        // without entries.
        for (int i = 0; entry.second != nullptr && i < entry.second->GetEntryCount(); ++i) {
            if (entry.second->GetEntry(i)->mCategory.EqualsNoCase(category))
                return true;
        }
    }
    return false;
}

namespace {

// Operation 20 of a collection is its generator member-wise, then this.
int AfterGenerator(void* object, MetaStream& stream, int membersResult)
{
    auto& collection = *static_cast<NoteCollection*>(object);
    const bool reading = stream.GetMode() == MetaStream::eMode_Read;
    // A failed member is remembered but does not stop the notes from being processed; only a
    // failed stream ends the work here.
    int result = membersResult == eMetaOp_Fail ? eMetaOp_Fail : eMetaOp_Succeed;
    if (stream.IsFailed())
        return eMetaOp_Fail;
    int32_t count = int32_t(collection.mNotes.size());
    // Writing sends the map's size; reading overwrites count with the stored number.
    if (reading ? !Meta::ReadContainerCount(stream, count, "NoteCollection") : !Meta::WriteContainerCount(stream, count))
        return eMetaOp_Fail;
    MetaClassDescription* noteType = ::GetMetaClassDescription<Note>();
    if (!reading) {
        for (const auto& entry : collection.mNotes) {
            if (Meta::PerformOperation(entry.second.Get(), noteType, nullptr, eMetaOp_Serialize, &stream) == eMetaOp_Fail)
                result = eMetaOp_Fail;
        }
        return result;
    }
    for (int32_t i = 0; i < count && !stream.IsFailed(); ++i) {
        Note* note = new Note();
        if (Meta::PerformOperation(note, noteType, nullptr, eMetaOp_Serialize, &stream) == eMetaOp_Fail)
            result = eMetaOp_Fail;
        if (stream.IsFailed()) {
            // The data ended inside this note: only whole notes stay.
            delete note;
            break;
        }
        // The key is the ID the note was read with. If two stored notes both carry ID 4, the first
        // is deleted and the second takes its place, so the map can end up smaller than the count.
        // Notes already in the collection under other IDs stay.
        Ptr<Note>& slot = collection.mNotes[note->miUniqueID];
        delete slot.Get();
        slot = note;
    }
    return stream.IsFailed() ? eMetaOp_Fail : result;
}

constexpr MetaMemberReadHooks kReadHooks{&NoteCollection::MetaOperation_Serialize, nullptr, &AfterGenerator};

} // namespace

int NoteCollection::MetaOperation_Serialize(void* object, MetaClassDescription* type, MetaMemberDescription* member,
                                            void* userData)
{
    // The default serializer runs while the arguments are evaluated, so the generator's members
    // pass through the stream before the count and the notes.
    return AfterGenerator(object, *static_cast<MetaStream*>(userData),
                          Meta::MetaOperation_SerializeDefault(object, type, member, userData));
}

void MetaType<NoteCollection>::InitMetaDescription(MetaClassDescription& d)
{
    static MetaMemberDescription sMembers[2];
    // No collection is constructed here; the raw storage only supplies an address for measuring
    // where the generator base lies. If the cast moves the pointer 8 bytes forward, the base
    // offset is 8.
    alignas(NoteCollection) unsigned char storage[sizeof(NoteCollection)];
    const auto* host = reinterpret_cast<const NoteCollection*>(storage);
    const size_t baseOffset =
        size_t(reinterpret_cast<const unsigned char*>(static_cast<const UID::Generator*>(host)) - storage);
    Meta::InitMember(sMembers[0], "Baseclass_UID::Generator", baseOffset, MemberFlag_BaseClass,
                     &GetMetaClassDescription<UID::Generator>);
    // The notes follow the generator through operation 20, never member-wise.
    Meta::InitMember(sMembers[1], "mNotes", Meta::OffsetInStorage(&NoteCollection::mNotes), MemberFlag_NotSerialized,
                     &GetMetaClassDescription<Map<int32_t, Ptr<Note>>>);
    Meta::LinkMembers(d, sMembers);
    static MetaOperationDescription sOperations[] = {
        {eMetaOp_Serialize, &NoteCollection::MetaOperation_Serialize, nullptr},
    };
    Meta::InstallOperations(d, sOperations);
    Meta::SetMemberReadHooks(d, &kReadHooks);
}
