// The demo's language databases of the older dialogs: one per language, with the same ids. The
// engine itself never adds records; only this writer fills a database.

#include "ResourceWriter.h"

#include "language/LanguageDatabase.h"
#include "resources/ObjCacheMgr.h"
#include "sound/SoundMeta.h"

#include <memory>

namespace {

struct DemoLine {
    int32_t mId;
    const char* mpPrefix;
    const char* mpVoice;
    const char* mpEnglish;
    const char* mpFrench;
};

constexpr DemoLine kLines[] = {
    {1, "GUIDE", nullptr, "[softly] Hello there.", "[doucement] Bonjour."},
    {2, "GUIDE", "demo_line.vox", "A voiced line.", "Une ligne parlee."},
};

bool WriteDatabase(ResourceWriterContext& context, const char* fileName, bool french)
{
    LanguageDatabase database;
    for (const DemoLine& line : kLines) {
        LanguageResource& record = database.mLanguageResources[line.mId];
        record.SetId(line.mId);
        record.SetPrefix(String(line.mpPrefix));
        record.SetText(String(french ? line.mpFrench : line.mpEnglish));
        if (line.mpVoice != nullptr) {
            record.SetVoiceData(Handle<SoundData>(String(line.mpVoice)));
            record.SetFlags(LanguageResource::eIsVoiced);
        }
    }
    return context.Write(fileName, database);
}

bool WriteDemoLanguage(ResourceWriterContext& context)
{
    // A voice is stored as its handle's name, and handles live in the object cache.
    std::unique_ptr<ObjCacheMgr> cache;
    if (ObjCacheMgr::Get() == nullptr)
        cache = std::make_unique<ObjCacheMgr>();
    return WriteDatabase(context, "english.langdb", false) && WriteDatabase(context, "french.langdb", true);
}

ResourceWriter sDemoLanguage("demo-language", "the demo's language databases (langdb)", &WriteDemoLanguage);

} // namespace
