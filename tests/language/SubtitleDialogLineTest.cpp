// A subtitle of a dialog graph's line: its text comes from the record's best localization, it is
// never hidden, and it belongs to no older dialog instance.
#include "DialogLanguageEnv.h"

#include "language/Subtitle.h"

namespace {

using languagetest::DialogLanguageEnv;

class SubtitleDialogLine : public DialogLanguageEnv {
protected:
    std::string Eval(const std::string& expression)
    {
        const std::string error = Run("r = " + expression);
        return error.empty() ? Global("r") : "error: " + error;
    }
};

TEST_F(SubtitleDialogLine, TextFromTheGraphsDatabase)
{
    LanguageDB database;
    FillStandard(database);
    SetOpenLocalizations({"english"});
    Subtitle::SetNextID(1);
    Ptr<PlaybackController> controller = new PlaybackController();
    controller->SetLength(2.0f);
    struct Case {
        uint32_t number;
        bool hasText;
        const char* text;
    };
    const Case cases[] = {
        {1, true, "Hello."},
        {3, true, "..."},  // silent: a dialog graph's line is never hidden
        {9, false, ""},    // no such record: no text
    };
    for (const Case& c : cases) {
        Subtitle subtitle;
        subtitle.Display(controller, HandleLock<LanguageRes>(LanguageRes::NameForID(MakeLanguageResID(1, 3, c.number))));
        EXPECT_EQ(subtitle.HasDisplayText(), c.hasText) << c.number;
        EXPECT_FALSE(subtitle.IsHidden()) << c.number;
        EXPECT_EQ(Eval("SubtitleGetText(" + std::to_string(subtitle.mID) + ")"), c.text) << c.number;
        EXPECT_EQ(Eval("SubtitleGetDlgInstanceID(" + std::to_string(subtitle.mID) + ")"), "nil");
        EXPECT_EQ(subtitle.mhLanguageResource.GetHandleObjectInfo(), nullptr);
    }
    controller = nullptr;
}

}  // namespace
