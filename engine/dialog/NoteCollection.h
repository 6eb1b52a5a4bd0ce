#pragma once
// The notes of one exchange of dialogue, numbered by the collection's own generator and owned
// by it. A Ptr handed out stays valid until its note is removed, the collection cleared, assigned
// to or destroyed.

#include "app/notes/Note.h"
#include "foundation/Map.h"
#include "foundation/Ptr.h"
#include "foundation/Set.h"
#include "foundation/String.h"
#include "resources/UID.h"

#include <cstdint>

struct MetaMemberDescription;

class NoteCollection : public UID::Generator {
public:
    NoteCollection() = default;
    NoteCollection(const NoteCollection& other);
    NoteCollection& operator=(const NoteCollection& other);
    ~NoteCollection() override;
    MetaClassDescription* GetMetaClassDescription() const override;

    Ptr<Note> GetNote(int32_t id) const;
    // A new empty note under the next id (also written to out when given); the id.
    int32_t AddNote(Ptr<Note>* out);
    bool RemoveNote(int32_t id);
    // Deletes every note and numbers from 1 again.
    void Clear();
    void GetNoteIDs(Set<int32_t>& ids, bool clearFirst) const;
    bool HasCategory(const String& category) const;
    int GetNumNotes() const { return int(mNotes.size()); }

    // Operation 20: the generator, then the note count and each note. Reading adds to the notes
    // held; a count the stream cannot back reads nothing.
    static int MetaOperation_Serialize(void* object, MetaClassDescription* type, MetaMemberDescription* member,
                                       void* userData);

    Map<int32_t, Ptr<Note>> mNotes;  // owned
};
