// The actor-to-agent map: its stored form, the game map named by the preferences, and the
// warnings of every look-up that cannot answer.
#include "LanguageTestEnv.h"

#include "language/ActorAgentMapper.h"

#include <fstream>
#include <iterator>

namespace {

using languagetest::LanguageEnv;

// The tests write a map as a resource file, name it in the preferences under "Actor to Agent Map",
// then ask through the static Game look-ups, which find the map by that preference on their own.
// WriteFixture and UseMap are separate steps, so a test can leave out either one and see which
// warning follows. Console output gathers in mCapture, so tests that compare or count warnings
// clear it just before the look-ups they measure. Two tests skip the files and work on a map
// object directly.
class ActorMap : public LanguageEnv {
protected:
    // Three actors in mixed case and one action actor, written by the engine's writer.
    void WriteFixture(const char* name)
    {
        ActorAgentMapper map;
        map.mActorAgentMap.SetKeyValue(Symbol("Maya"), String("maya_agent"));
        map.mActorAgentMap.SetKeyValue(Symbol("OLD CAPTAIN"), String("Captain Hull"));
        map.mActorAgentMap.SetKeyValue(Symbol("dockHand"), String("dock_worker_2"));
        // Narrator goes into the action actors only, so a look-up that mixed up the two
        // collections would show.
        map.mActionActors.insert(String("Narrator"));
        WriteResource(name, map);
    }
    void UseMap(const char* name) { Prefs().SetKeyValue(Symbol("Actor to Agent Map"), String(name)); }
};

}  // namespace

TEST_F(ActorMap, TheDescriptionStoresTheMapThenTheActionActors)
{
    MetaClassDescription* type = GetMetaClassDescription<ActorAgentMapper>();
    EXPECT_STREQ(type->mpExt, "aam");
    EXPECT_EQ(MetaClassDescription::FindByExtension("aam"), type);
    std::vector<std::string> members;
    for (MetaMemberDescription* m = type->mpFirstMember; m != nullptr; m = m->mpNextMember)
        members.emplace_back(m->mpName);
    // The order counts as well as the names: the vectors compare element by element.
    EXPECT_EQ(members, (std::vector<std::string>{"mActorAgentMap", "mActionActors"}));
    ActorAgentMapper map;
    // Both operations are called straight from the description with null as their last two
    // arguments, so neither may rely on them. The flag checked below has to be set once both have
    // run.
    for (int id : {4, int(eMetaOp_SetObjectName)}) {
        MetaOperation op = type->GetOperationSpecialization(id);
        ASSERT_NE(op, nullptr) << id;
        EXPECT_EQ(op(&map, type, nullptr, nullptr), 1);
    }
    EXPECT_TRUE(map.mActorAgentMap.mPropertyFlags.Test(ActorAgentMapper::kActorMapSet));
}

TEST_F(ActorMap, ACopyHoldsNoActorKeys)
{
    ActorAgentMapper map;
    map.mActorAgentMap.SetKeyValue(Symbol("Maya"), String("maya_agent"));
    map.mActionActors.insert(String("Narrator"));
    MetaClassDescription* type = GetMetaClassDescription<ActorAgentMapper>();
    // The description's CopyConstruct builds the copy in place, so it gets raw storage of the
    // right size and alignment. That storage is on the stack: the copy must end with Destroy,
    // never with delete.
    alignas(ActorAgentMapper) unsigned char storage[sizeof(ActorAgentMapper)];
    type->mpVTable->CopyConstruct(storage, &map);
    auto* copy = reinterpret_cast<ActorAgentMapper*>(storage);
    EXPECT_FALSE(copy->HasActorKey(String("Maya")));
    // The action actors do come across, and the name is found although its case differs from the
    // "Narrator" inserted above.
    EXPECT_TRUE(copy->IsActionActor(String("narrator")));
    type->mpVTable->Destroy(copy);
    type->mpVTable->CopyConstruct(nullptr, &map);  // no storage: nothing happens
}

TEST_F(ActorMap, LookUpsThroughTheGameMap)
{
    WriteFixture("actors.aam");
    UseMap("actors.aam");
    struct Case {
        const char* name;
        const char* agent;
        bool key;
        bool action;
    };
    // Names match in any case, while the agent comes back as it was stored: "old captain" finds
    // the key "OLD CAPTAIN" and gives "Captain Hull". An action actor is no key, so NARRATOR gives
    // an empty agent and false for the key.
    const Case cases[] = {
        {"Maya", "maya_agent", true, false},
        {"MAYA", "maya_agent", true, false},
        {"maya", "maya_agent", true, false},
        {"old captain", "Captain Hull", true, false},
        {"DOCKHAND", "dock_worker_2", true, false},
        {"NARRATOR", "", false, true},
        {"Nobody", "", false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ActorAgentMapper::GameActorToAgent(String(c.name)), c.agent) << c.name;
        EXPECT_EQ(ActorAgentMapper::GameHasActorKey(String(c.name)), c.key) << c.name;
        EXPECT_EQ(ActorAgentMapper::GameIsActorName(String(c.name)), c.action) << c.name;
    }
}

TEST_F(ActorMap, AMissingActorWarnsOnlyWhenAnAgentIsAskedFor)
{
    WriteFixture("actors.aam");
    UseMap("actors.aam");
    EXPECT_TRUE(ActorAgentMapper::GameHasActorKey(String("Maya")));  // loaded, with the cache's line
    mCapture.Clear();
    EXPECT_FALSE(ActorAgentMapper::GameHasActorKey(String("Nobody")));
    EXPECT_TRUE(mCapture.Lines().empty());
    EXPECT_EQ(ActorAgentMapper::GameActorToAgent(String("Nobody")), "");
    const std::vector<ConsoleCapture::Line> lines = mCapture.Lines();
    ASSERT_EQ(lines.size(), 1u);
    // The text begins with a space, unlike the warnings about the map itself, and the comparison
    // is exact.
    EXPECT_EQ(lines[0].text, " warning: unable to find agent for actor: Nobody");
    EXPECT_EQ(lines[0].level, 2);
    EXPECT_EQ(lines[0].channel, "");
}

TEST_F(ActorMap, WithoutThePreferenceEveryLookUpWarnsTwice)
{
    WriteFixture("actors.aam");
    // The map file exists here, so both warnings come from the missing preference alone. The
    // second one ends after its colon because there is no file name to add. Each look-up repeats
    // the pair, so a failed search for the map does not silence the next one.
    const std::vector<std::string> twice = {"warning: actor agent map not specified in prefs",
                                            "warning: unable to open actor agent map: "};
    mCapture.Clear();
    EXPECT_EQ(ActorAgentMapper::GameActorToAgent(String("Maya")), "");
    EXPECT_EQ(Lines(), twice);
    mCapture.Clear();
    EXPECT_FALSE(ActorAgentMapper::GameHasActorKey(String("Maya")));
    EXPECT_EQ(Lines(), twice);
    mCapture.Clear();
    EXPECT_FALSE(ActorAgentMapper::GameIsActorName(String("Narrator")));
    EXPECT_EQ(Lines(), twice);
}

TEST_F(ActorMap, WithoutPreferencesOnlyTheMapWarns)
{
    mPrefs.Reset();
    // The order matters: the test lets go of its own handle, then lifts the flags that would keep
    // entries in the cache, and only then purges. Otherwise the preferences could still be found
    // and the first warning would appear too.
    mCache->ClearNonPurgableFlags();
    mCache->PurgeAll();
    mCapture.Clear();
    EXPECT_FALSE(ActorAgentMapper::GameHasActorKey(String("Maya")));
    EXPECT_EQ(Lines(), std::vector<std::string>{"warning: unable to open actor agent map: "});
}

TEST_F(ActorMap, AMapThatCannotBeOpenedGivesEmptyAnswers)
{
    // Missing, damaged, and a name that holds a resource of another type.
    WriteFixture("actors.aam");
    std::ifstream in(mHost + "/actors.aam", std::ios::binary);
    const std::string whole((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Dropping the last 9 bytes leaves a file that starts properly but ends too early, so the
    // failure comes from reading it, not from finding it.
    WriteFile("cut.aam", whole.substr(0, whole.size() - 9));
    for (const char* name : {"missing.aam", "cut.aam", "prefs.prop"}) {
        UseMap(name);
        mCapture.Clear();
        EXPECT_EQ(ActorAgentMapper::GameActorToAgent(String("Maya")), "") << name;
        EXPECT_FALSE(ActorAgentMapper::GameHasActorKey(String("Maya"))) << name;
        EXPECT_FALSE(ActorAgentMapper::GameIsActorName(String("Narrator"))) << name;
        // Three look-ups give three warnings, one each: a map that failed to open is tried again
        // every time.
        EXPECT_EQ(mCapture.Count(std::string("warning: unable to open actor agent map: ") + name), 3u) << name;
    }
}

TEST_F(ActorMap, AKeyThatHoldsNoTextNamesNoAgent)
{
    ActorAgentMapper map;
    // The value is the integer 7, not a String. The key therefore exists, but the agent look-up
    // gives an empty name and the same warning as for an unknown actor.
    map.mActorAgentMap.SetKeyValue(Symbol("Maya"), 7);
    WriteResource("odd.aam", map);
    UseMap("odd.aam");
    EXPECT_TRUE(ActorAgentMapper::GameHasActorKey(String("Maya")));
    EXPECT_EQ(ActorAgentMapper::GameActorToAgent(String("Maya")), "");
    EXPECT_TRUE(mCapture.Contains("unable to find agent for actor: Maya"));
}
