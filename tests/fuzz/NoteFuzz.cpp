// Loads a "note" from arbitrary bytes through the object cache, then copies it, looks up each
// entry by its number and adds one.
#include "FuzzBytesDirectory.h"
#include "app/notes/Note.h"
#include "app/notes/NoteMeta.h"
#include "foundation/DebugOutput.h"
#include "meta/MetaIntrinsicTypes.h"
#include "meta/FileSysBase.h"
#include "resources/HandleBase.h"
#include "resources/ObjCacheMgr.h"

#include <cstddef>
#include <cstdint>

// Serves the input as the file behind a note's name and lets the object cache parse it. If a note
// loads, each entry's number must find an entry or the run traps; then a copy gains an entry while
// the original is emptied.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static FuzzBytesDirectory* sDirectory = [] {
        DebugOutputSetEcho(false);
        Meta::InitializeIntrinsicTypes();
        NoteMeta::RegisterTypes();
        // Both are static because the returned pointer and the file system's link to the directory
        // are used on every later run.
        static FileSysBase fs;
        static FuzzBytesDirectory directory(".note");
        fs.AddDirectory(&directory, false);
        return &directory;
    }();
    if (size > (1u << 20))
        return 0;
    sDirectory->mBytes.assign(data, data + size);
    {
        ObjCacheMgr cache;
        {
            Handle<Note> handle(String("fuzz.note"));
            if (Note* note = handle.GetObject()) {
                for (int i = 0; i < note->GetEntryCount(); ++i) {
                    // Only a miss traps: entries that share a number pass, whichever of them is
                    // found.
                    if (note->FindEntry(note->GetEntry(i)->miUniqueID) == nullptr)
                        __builtin_trap();
                }
                Note copy(*note);
                copy.AddEntry();
                // The copy is still alive here and is destroyed after this, so it must not depend
                // on the original's entries.
                note->ClearEntries();
            }
        }
        cache.PurgeAll();
    }
    HandleObjectInfo::FreeUnreferencedEntries();
    return 0;
}
