// A script's mistake is one console line: a function whose resource's file does not open leaves
// the telling to the load's own line, and a size that is no size is said once, not per setting.
#include "EngineScriptFixture.h"

#include "foundation/ConsoleCapture.h"

#include <string>
#include <vector>

namespace {

class OneLinePerMistakeTest : public EngineScriptFixture {};

TEST_F(OneLinePerMistakeTest, EachMistakeIsOneLineNamingWhatWentWrong)
{
    struct Case {
        const char* call;
        const char* said;
    } const cases[] = {
        {"DlgRun('absent.dlog')", "absent.dlog"},
        {"TextSetFont('Nobody', 'absent.font')", "absent.font"},
        {"RenderSetScreenSize(-1, 0)", "RenderSetScreenSize: -1x0 is not a usable size"},
    };
    // The first call's line comes from the load; a second one, which loads nothing, says it itself.
    for (int call = 0; call < 2; ++call) {
        for (const Case& c : cases) {
            ConsoleCapture capture;
            Run(c.call);
            // What a player or author is shown: the level-0 lines.
            std::vector<std::string> shown;
            for (const auto& line : capture.Lines())
                if (line.level == 0)
                    shown.push_back(line.text);
            ASSERT_EQ(shown.size(), 1u) << c.call;
            EXPECT_NE(shown[0].find(c.said), std::string::npos) << c.call << ": " << shown[0];
        }
    }
}

} // namespace
