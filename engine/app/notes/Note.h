#pragma once
// Authors' notes kept with the game data: a "note" resource holds a name and a list of entries,
// each with an author, a time stamp, a category name and a text. The note numbers its entries
// through its own generator, so an entry keeps its number across saving and loading.

#include "app/notes/DateStamp.h"
#include "foundation/DCArray.h"
#include "foundation/Ptr.h"
#include "foundation/String.h"
#include "resources/UID.h"

struct MetaMemberDescription;

class Note : public UID::Generator, public UID::Owner {
public:
    class Entry : public UID::Owner {
    public:
        Entry() = default;
        MetaClassDescription* GetMetaClassDescription() const override;

        String mAuthor;
        DateStamp mStamp;
        String mCategory;  // a category name
        String mText;
    };

    Note() = default;
    // Copies the name and every entry; the working text and the numbering stay this note's own.
    Note(const Note& other);
    Note& operator=(const Note& other);
    ~Note() override;
    MetaClassDescription* GetMetaClassDescription() const override;

    void ClearEntries();
    // A new entry with the next number, written by the preferences' "Note User Name" when set.
    Entry* AddEntry();
    Entry* FindEntry(int32_t id) const;
    void RemoveEntry(int32_t id);
    int GetEntryCount() const { return mEntries.GetSize(); }
    Entry* GetEntry(int i) const { return mEntries[i].Get(); }

    // The type's operation 20: the stored members, then the entry count and the entries. A note
    // read from a ".note" file takes that file's base name as its name.
    static int MetaOperation_Serialize(void* object, MetaClassDescription* type, MetaMemberDescription* member,
                                       void* userData);

    DCArray<Ptr<Entry>> mEntries;  // owned
    String mName;
    // What an editor has typed and not yet made an entry; never stored or copied.
    String mWorkingText;

private:
    void AppendEntry(Entry* entry);
};

// The tool's note settings: "Preferences\tool_note.prop" in the tool folder with its four keys at
// their defaults. False when the file could not be written.
bool WriteDefaultNotePrefs();
