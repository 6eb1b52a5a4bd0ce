// Loads a "langdb" from arbitrary bytes as the game's language database (through the object
// cache) and asks it for records by id and by file name.
#include "FuzzBytesDirectory.h"
#include "foundation/DebugOutput.h"
#include "language/scripted/LanguageDatabase.h"
#include "language/scripted/LegacyLanguageMeta.h"
#include "meta/MetaTypeRegistration.h"
#include "resources/ObjCacheMgr.h"
#include "../joints/ScopedJoints.h"
#include "language/LanguageJoints.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static FuzzBytesDirectory* sDirectory = [] {
        DebugOutputSetEcho(false);
        Meta::InitializeTypes();
        // The open localizations are the engine's preference; no engine runs here.
        static ScopedJoints<LanguageJoints> sJoints;
        sJoints->SetLocalizationOpen = [](const String&, bool) {};
        return &FuzzBytesDirectory::Mount(".langdb");
    }();
    if (size > (1u << 20))
        return 0;
    sDirectory->mBytes.assign(data, data + size);
    {
        ObjCacheMgr cache;
        LanguageDatabase::SetGameLangDB(String("fuzz.langdb"));
        if (LanguageDatabase* database = LanguageDatabase::GetUsable(LanguageDatabase::GetGameLangDB())) {
            for (int32_t id : {0, 1, 17, 42, -1})
                database->FindResource(id);
            for (const char* name : {"1.wav", "17.anm", "demo_line.vox", "0.wav", ""})
                database->FindResourceByFileName(String(name));
            database->CountCharacters();
        }
        LanguageDatabase::ReleaseGameLangDB();
        cache.PurgeAll();
    }
    HandleObjectInfo::FreeUnreferencedEntries();
    return 0;
}
