// The demo's language databases of the older dialogs: one per language, with the same ids. The
// engine itself never adds records; only this writer fills a database.

#include "ResourceWriter.h"

#include "language/ActorAgentMapper.h"
#include "language/LanguageMeta.h"
#include "meta/MetaIntrinsicTypes.h"
#include "language/scripted/LanguageDatabase.h"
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
    bool mLipSync = false;  // "<id>.anm" moves the speaker's mouth; the other lines move none
};

constexpr DemoLine kLines[] = {
    {1, "GUIDE", nullptr, "[softly] Hello there.", "[doucement] Bonjour."},
    {2, "GUIDE", "demo_line.vox", "A voiced line.", "Une ligne parlee."},
    // Said in "demo_speech.chore".
    {3, "GUIDE", "demo_speech.vox", "The bell rings.", "La cloche sonne.", true},
    // The scripted dialog's lines (demo.dlg): the guide welcomes the player, answers two choices
    // and gives a hint; 108 is the dialog's title.
    {101, "GUIDE", "demo_welcome.vox", "Welcome to the tower.", "Bienvenue a la tour."},
    {102, "PLAYER", nullptr, "[curious] Tell me about the tower.", "[curieux] Parlez-moi de la tour."},
    {103, "PLAYER", nullptr, "Goodbye.", "Au revoir."},
    {104, "GUIDE", nullptr, "It was built long ago.", "Elle est tres ancienne."},
    {105, "GUIDE", nullptr, "Safe travels.", "Bon voyage."},
    {106, "GUIDE", nullptr, "From the top you can see the sea.", "Du sommet on voit la mer."},
    {107, "GUIDE", nullptr, "Try the tower.", "Essayez la tour."},
    {108, "", nullptr, "The Demo Dialog", "Le dialogue de demo"},
};

bool WriteDatabase(ResourceWriterContext& context, const char* fileName, bool french)
{
    LanguageDatabase database;
    for (const DemoLine& line : kLines) {
        LanguageResource& record = database.mLanguageResources[line.mId];
        record.SetId(line.mId);
        record.SetPrefix(String(line.mpPrefix));
        record.SetText(String(french ? line.mpFrench : line.mpEnglish));
        record.SetNoAnim(!line.mLipSync);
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

// Who speaks the lines: the guide is the agent "Guide"; the player has no agent in the demo's world,
// so the player's lines are spoken by nobody.
bool WriteDemoActors(ResourceWriterContext& context)
{
    ActorAgentMapper actors;
    actors.mActorAgentMap.SetKeyValue(Symbol("GUIDE"), String("Guide"));
    actors.mActorAgentMap.SetKeyValue(Symbol("PLAYER"), String());
    return context.Write("demo.aam", actors);
}

ResourceWriter sDemoActors("demo-actors", "the demo's actor-to-agent map (aam)", &WriteDemoActors);

} // namespace
