/*
 * Keeps a note's list of entries and reads and writes it through the meta system. The array holds
 * the entries but the note deletes them itself, so adding, removing, copying and loading all have
 * to keep array and heap in step. New entries go through AppendEntry, and their numbers come from
 * the note's own generator, which copying and loading adjust afterwards so that later entries do
 * not clash.
 */
#include "app/notes/Note.h"

#include "app/preferences/EngineSettingNames.h"
#include "app/GameEngineState.h"
#include "app/notes/NoteMeta.h"
#include "foundation/ConsoleLine.h"
#include "meta/MetaContainerTypes.h"
#include "meta/MetaOperations.h"
#include "meta/MetaStream.h"

MetaClassDescription* Note::Entry::GetMetaClassDescription() const
{
    return ::GetMetaClassDescription<Note::Entry>();
}

MetaClassDescription* Note::GetMetaClassDescription() const
{
    return ::GetMetaClassDescription<Note>();
}

// The bases start fresh rather than copied, so the new note numbers for itself; assignment then
// does the rest.
Note::Note(const Note& other) : UID::Generator(), UID::Owner(), mEntries(), mName(), mWorkingText()
{
    *this = other;
}

Note& Note::operator=(const Note& other)
{
    // Without this, assigning a note to itself would delete the entries it is about to copy.
    if (this == &other)
        return *this;
    ClearEntries();
    mName = other.mName;
    for (const Ptr<Entry>& entry : other.mEntries) {
        if (entry)
            AppendEntry(new Entry(*entry));
    }
    // The numbering is not copied, but it must not hand out a number a copied entry holds.
    for (const Ptr<Entry>& entry : mEntries) {
        // The generator is only ever raised: with 3 next and copied entries 2 and 7, it ends at 8.
        // Numbers at or past the limit are passed over.
        if (entry->miUniqueID >= miNextUniqueID && entry->miUniqueID < UID::kUniqueIDLimit)
            miNextUniqueID = entry->miUniqueID + 1;
    }
    return *this;
}

Note::~Note()
{
    ClearEntries();
}

// Takes the entry over in either case: afterwards it is the last element or already deleted.
// Callers compare the size before and after, and must not touch the pointer if it did not grow.
void Note::AppendEntry(Entry* entry)
{
    mEntries.AppendElement(Ptr<Entry>(entry));
    // The array could not grow: the entry has no owner but us.
    if (mEntries.GetSize() == 0 || mEntries[mEntries.GetSize() - 1].Get() != entry)
        delete entry;
}

void Note::ClearEntries()
{
    while (mEntries.GetSize() > 0) {
        delete mEntries[0].Get();
        mEntries.RemoveElement(0);
    }
}

Note::Entry* Note::AddEntry()
{
    auto* entry = new Entry();
    entry->TakeUniqueID(*this);
    // Without preferences, or without the setting, the author stays empty.
    if (PreferenceSet* prefs = GameEngineState::GetPrefs()) {
        const std::string author = prefs->Get<std::string>(EngineSettingNames::kNoteUserName.CStr(), std::string());
        entry->mAuthor = String(std::string_view(author));
    }
    const int before = mEntries.GetSize();
    AppendEntry(entry);
    return mEntries.GetSize() > before ? entry : nullptr;
}

Note::Entry* Note::FindEntry(int32_t id) const
{
    for (const Ptr<Entry>& entry : mEntries) {
        if (entry && entry->miUniqueID == id)
            return entry.Get();
    }
    return nullptr;
}

// Removes the first entry with this number and stops there, so the shifted indices do not matter;
// an unknown number changes nothing.
void Note::RemoveEntry(int32_t id)
{
    for (int i = 0; i < mEntries.GetSize(); ++i) {
        if (mEntries[i] && mEntries[i]->miUniqueID == id) {
            delete mEntries[i].Get();
            mEntries.RemoveElement(i);
            return;
        }
    }
}

namespace {

// A note read from a ".note" file is named after that file; a note kept under another name by
// its maker is put right with a warning.
void TakeNameFromFile(Note& note, const MetaStream& stream)
{
    String baseName = stream.GetFileName();
    const String extension = baseName.Extension();
    if (!extension.EqualsNoCase(GetMetaClassDescription<Note>()->mpExt))
        return;
    baseName.RemoveExtension();
    // A name that differs from the file's only in case is kept.
    if (baseName.EqualsNoCase(note.mName))
        return;
    ConsoleLine(0, nullptr) << "Warning, serialized note \"" << stream.GetFileName()
                            << "\" has incorrect internal name.  Updating... ";
    note.mName = baseName;
}

} // namespace

// The order is the stored format: described members, count, entries. Writing returns early; only
// reading goes on to rebuild the numbering and check the name.
int Note::MetaOperation_Serialize(void* object, MetaClassDescription* type, MetaMemberDescription* member,
                                  void* userData)
{
    auto& note = *static_cast<Note*>(object);
    auto& stream = *static_cast<MetaStream*>(userData);
    const bool reading = stream.GetMode() == MetaStream::eMode_Read;
    if (Meta::MetaOperation_SerializeDefault(object, type, member, userData) == eMetaOp_Fail)
        return eMetaOp_Fail;

    int32_t count = note.mEntries.GetSize();
    if (reading ? !Meta::ReadContainerCount(stream, count, "Note") : !Meta::WriteContainerCount(stream, count))
        return eMetaOp_Fail;

    MetaClassDescription* entryType = ::GetMetaClassDescription<Entry>();
    int result = eMetaOp_Succeed;
    if (!reading) {
        for (const Ptr<Entry>& entry : note.mEntries) {
            // One failed entry does not stop the rest from being written, but the whole operation
            // still reports failure.
            if (Meta::PerformOperation(entry.Get(), entryType, nullptr, eMetaOp_Serialize, &stream) == eMetaOp_Fail)
                result = eMetaOp_Fail;
        }
        return result;
    }

    // Entries get numbers as they are made; the stored ones replace them, and the generator goes
    // back to the number the file holds.
    const int32_t storedNext = note.GetNextUniqueID(true);
    // The stream is checked on each pass, so a count larger than the data ends the loop where the
    // data ends.
    for (int32_t i = 0; i < count && !stream.IsFailed(); ++i) {
        auto* entry = new Entry();
        entry->TakeUniqueID(note);
        const int before = note.mEntries.GetSize();
        note.AppendEntry(entry);
        // AppendEntry has already deleted the entry here, so the loop is left without touching it.
        if (note.mEntries.GetSize() == before) {
            stream.MarkUnusable("no room for a note's entries");
            break;
        }
        if (Meta::PerformOperation(entry, entryType, nullptr, eMetaOp_Serialize, &stream) == eMetaOp_Fail)
            result = eMetaOp_Fail;
        if (stream.IsFailed()) {
            // The data ended inside this entry: only whole entries stay.
            delete entry;
            // The entry was appended last, so it is the last element that goes: if the data ends
            // inside the third of five, two remain.
            note.mEntries.RemoveElement(note.mEntries.GetSize() - 1);
        }
    }
    // Reached however the loop ended, so a partly read note also gets its stored numbering back.
    note.miNextUniqueID = storedNext;
    if (stream.IsFailed())
        result = eMetaOp_Fail;
    TakeNameFromFile(note, stream);
    return result;
}
