// What start-up links into the language code from the chores, the dialogs and the text renderer:
// a new language database takes the project a script named, a silent line lasts as long as its
// acting command says, a line's markup sorts its commands by the channel they name, a voice played
// alone shows its subtitle, and a subtitle bound to an agent reveals the agent's text as its line
// plays.
#include "app/host/GameNames.h"
#include "CachedStage.h"
#include "SteppedFrames.h"

#include "platform/audio/ToneFiles.h"

#include "animation/PlaybackController.h"
#include "language/graph/LanguageDB.h"
#include "language/scripted/LanguageResource.h"
#include "language/LineText.h"
#include "language/Subtitle.h"
#include "render/text/RenderObject_Text.h"
#include "resources/ObjCacheMgr.h"
#include "resources/PropertySet.h"
#include "scene/Agent.h"
#include "scene/AgentModules.h"
#include "scene/Scene.h"
#include "sound/SoundMeta.h"

#include <string>
#include <string_view>

namespace {

class LanguageWiringTest : public SteppedScriptFixture {
protected:
    void TearDown() override
    {
        Scene::RemoveAll();
        SteppedScriptFixture::TearDown();
    }
    static int LiveSubtitles()
    {
        int count = 0;
        const Subtitle::List& list = Subtitle::GetList();
        for (const Subtitle* s = list.GetHead(); s != nullptr; s = Subtitle::List::Next(s))
            ++count;
        return count;
    }
};

// Language databases and dialogs belong to the project the game's scripts name.
TEST_F(LanguageWiringTest, ANewLanguageDatabaseBelongsToTheProjectAScriptNamed)
{
    LanguageDB older;
    Run("ProjectSetID(5)");
    LanguageDB made;
    EXPECT_EQ(made.mProjectID, 5u);
    EXPECT_TRUE(made.IsCurrentProject());
    EXPECT_FALSE(older.IsCurrentProject());
    EXPECT_TRUE(older.UpdateToCurrentProject());
    EXPECT_EQ(older.mProjectID, 5u);
    GameNames::SetProjectID(0);
}

// "{silent 3}" gives a line without a voice its length; the text alone would give one second.
TEST_F(LanguageWiringTest, ASilentLineLastsAsLongAsItsCommandSays)
{
    LanguageResource line;
    line.SetId(40);
    line.SetPrefix(String("GUIDE"));
    line.SetText(String("{silent 3}"));
    line.SetFlags(LanguageResource::eIsSilent);
    EXPECT_FLOAT_EQ(line.GetLength(), 3.0f);
}

TEST_F(LanguageWiringTest, ALinesMarkupSortsItsCommandsByTheirChannel)
{
    String text("Look. {look at cam} {act happy} [quietly]");
    bool options[eDissectOptionCount] = {};
    options[eDissectListActCommands] = true;
    options[eDissectListLookCommands] = true;
    options[eDissectListOtherCommands] = true;
    options[eDissectRemoveLookCommands] = true;
    String comments, look, act, other;
    DissectLineText(text, String("GUIDE"), options, comments, look, act, other);
    EXPECT_EQ(std::string(look.c_str()), "{look at cam}");
    EXPECT_EQ(std::string(act.c_str()), "{act happy}");
    EXPECT_EQ(std::string(other.c_str()), "");
    EXPECT_EQ(std::string(text.c_str()), "Look.  {act happy} [quietly]");
}

TEST_F(LanguageWiringTest, AVoicePlayedAloneShowsItsSubtitle)
{
    const tone::Bytes wav = tone::Wav(tone::Sine(220.0, 0.5, 1.0, 8000, 1), 1, 8000);
    game.Write("Pack/default/hello.wav", std::string_view(reinterpret_cast<const char*>(wav.data()), wav.size()));
    LanguageResource line;
    line.SetId(41);
    line.SetPrefix(String("GUIDE"));
    line.SetText(String("Hello."));
    line.SetVoiceData(Handle<SoundData>(String("hello.wav")));
    const int before = LiveSubtitles();
    Ptr<PlaybackController> voice = line.PlayVoice(1.0f);
    ASSERT_NE(voice, nullptr);
    EXPECT_EQ(LiveSubtitles(), before + 1);
}

// The agent's text shows as much of itself as its line has played.
TEST_F(LanguageWiringTest, ASubtitleBoundToAnAgentRevealsTheAgentsTextAsItPlays)
{
    ASSERT_TRUE(AgentModules::WriteAllModuleDefaults());
    AgentModules::InitModuleProps();
    Scene* scene = MakeActiveScene("Stage");
    Handle<PropertySet> props = MakeModuleClassSet("sign.prop", {AgentModules::eText});
    Ptr<Agent> sign = scene->CreateAgent(String("Sign"), props, Vector3(), Quaternion(), false);
    ASSERT_TRUE(sign);
    SteppedFrames::Run(2, 50);
    RenderObject_Text* text = RenderObject_Text::Find(sign.Get());
    ASSERT_NE(text, nullptr);

    Ptr<PlaybackController> line = new PlaybackController();
    line->SetLength(4.0f);
    line->Play();
    Subtitle* subtitle = Subtitle::CreateForLine(line.Get(), String("42.langres"), 0, String());
    ASSERT_NE(subtitle, nullptr);
    subtitle->BindDisplayAgent(sign.Get());
    SteppedFrames::Run(10, 100);
    EXPECT_GT(text->GetPlaybackProgress(), 0.0f);
    EXPECT_LT(text->GetPlaybackProgress(), 1.0f);
}

}  // namespace
