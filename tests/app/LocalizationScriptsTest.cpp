// The localization script functions in a running engine: the open set lives in the engine's
// preferences, opening a localization makes its folder's files appear at once, and what the object
// cache read from a language folder gives way to the file found once the open set changes.
#include "EngineFixture.h"

#include "platform/audio/ToneFiles.h"

#include "language/LineRecord.h"
#include "resources/ObjCacheMgr.h"
#include "script/ScriptManager.h"
#include "sound/SoundData.h"

#include <string>
#include <string_view>
#include <vector>

namespace {

class LocalizationScriptsTest : public EngineFixture {
protected:
    void SetUp() override
    {
        EngineFixture::SetUp();
        if (IsSkipped())
            return;
        game.Write("Pack/default/Localized/uncut/uncut-only.txt", "uncut");
        // A line's voice in each language folder and in the data folder, each of its own length,
        // and one only french has.
        WriteWav("Pack/default/49154.wav", 1.0);
        WriteWav("Pack/default/Localized/english/49154.wav", 0.7);
        WriteWav("Pack/default/Localized/french/49154.wav", 0.4);
        WriteWav("Pack/default/Localized/french/49155.wav", 0.3);
        ASSERT_TRUE(GameEngine::Initialize(nullptr));
        ASSERT_TRUE(ScriptManager::CreateState());
    }
    void WriteWav(const std::string& path, double seconds)
    {
        const tone::Bytes wav = tone::Wav(tone::Sine(440.0, 0.5, seconds, 8000, 1), 1, 8000);
        game.Write(path, std::string_view(reinterpret_cast<const char*>(wav.data()), wav.size()));
    }
    // Exactly the named localizations open, as a script opens them.
    static void OpenOnly(const std::vector<std::string>& names)
    {
        Run("LocalizationClearAll()");
        for (const std::string& name : names)
            Run(("LocalizationSetEnabled('" + name + "', true)").c_str());
    }
    // The length of a line's voice as the line finds it (0 without one).
    static float VoiceLength(const char* record)
    {
        Handle<SoundData> voice = LineRecord::FindVoice(Handle<SoundData>(), String(record));
        SoundData* data = voice.GetObject();
        return data != nullptr ? data->GetLength() : 0.0f;
    }
    static std::string Run(const char* command)
    {
        const DCArray<String> results = ScriptManager::ExecuteCommand(String(command));
        return results.IsEmpty() ? std::string() : std::string(results[0].c_str());
    }
};

}  // namespace

TEST_F(LocalizationScriptsTest, OpeningALocalizationShowsItsFolderAtOnce)
{
    EXPECT_EQ(Run("LocalizationGetEnabled('uncut')"), "false");
    EXPECT_EQ(ReadThroughChain("uncut-only.txt"), "<missing>");
    Run("LocalizationSetEnabled('UnCut', true)");
    EXPECT_EQ(Run("LocalizationGetEnabled('uncut')"), "true");
    EXPECT_EQ(ReadThroughChain("uncut-only.txt"), "uncut");
    EXPECT_TRUE(console.Contains("Enabled localization: \"uncut\""));
    const PrefStringSet open = GameEngine::GetPrefs()->Get<PrefStringSet>("Open Localizations", {});
    EXPECT_EQ(open.count("uncut"), 1u);
    EXPECT_EQ(Run("table.concat(LocalizationGetAll(), ',')"), "uncut");

    Run("LocalizationClearAll()");
    EXPECT_EQ(Run("LocalizationGetEnabled('uncut')"), "false");
    EXPECT_EQ(ReadThroughChain("uncut-only.txt"), "<missing>");
    EXPECT_TRUE(GameEngine::GetPrefs()->Get<PrefStringSet>("Open Localizations", {"x"}).empty());
}

// A line's voice is its open language's own recording whichever languages were open before, and a
// voice held across the change (a script's handle, a sound still playing) keeps its recording.
TEST_F(LocalizationScriptsTest, ALinesVoiceIsTheOneTheOpenLocalizationsGiveAfterEachChange)
{
    const struct {
        std::vector<std::string> open;
        float voice;      // 49154.wav
        float frenchOnly;  // 49155.wav: french alone has it
    } steps[] = {
        {{"english"}, 0.7f, 0.0f},
        {{"french"}, 0.4f, 0.3f},
        {{"english"}, 0.7f, 0.0f},
        {{"english", "french"}, 0.7f, 0.3f},
        {{"french"}, 0.4f, 0.3f},
        {{}, 1.0f, 0.0f},
        {{"french"}, 0.4f, 0.3f},
    };
    Handle<SoundData> held;
    float heldLength = 0.0f;
    for (const auto& step : steps) {
        std::string label;
        for (const std::string& name : step.open)
            label += name + " ";
        OpenOnly(step.open);
        EXPECT_NEAR(VoiceLength("49154"), step.voice, 0.01f) << label;
        EXPECT_NEAR(VoiceLength("49155"), step.frenchOnly, 0.01f) << label;
        // The voice the last step held is still its own, through the frame's sweep too.
        ObjCacheMgr::Get()->ManageMemoryAndSweep();
        if (heldLength > 0.0f) {
            ASSERT_NE(held.GetObject(), nullptr) << label;
            EXPECT_NEAR(held.GetObject()->GetLength(), heldLength, 0.01f) << label;
        }
        held = LineRecord::FindVoice(Handle<SoundData>(), String("49154"));
        ASSERT_NE(held.GetObject(), nullptr) << label;
        heldLength = held.GetObject()->GetLength();
    }
}
