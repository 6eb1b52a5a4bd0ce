// The scan that keeps undeclared seams out finds each form a seam takes, whatever it is named, and
// takes for none what only looks like one.
#include "SeamScan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

struct ScanCase {
    const char* mFile;
    const char* mText;
    std::vector<std::string> mFound;  // "<kind> <name>"
};

const char* const kKinds[] = {"hook", "table", "setter"};

TEST(SeamScan, FindsEachFormASeamTakesAndNothingElse)
{
    const std::vector<ScanCase> cases = {
        {"engine/a/A.cpp", "namespace {\nPainter::Hook sHook = nullptr;\n}\n", {"hook sHook"}},
        {"engine/a/A.cpp", "float (*sClock)() = &EngineClock;\n", {"hook sClock"}},
        {"engine/a/A.h", "class A {\n    static std::function<void()> gCall;\n};\n", {"hook gCall"}},
        {"engine/a/A.h", "struct PaintSeams {\n    void (*mpPaint)() = nullptr;\n    int mCount;\n};\n",
         {"table PaintSeams"}},
        {"engine/a/A.h",
         "class Outer {\npublic:\n    struct Inner {\n        std::function<void(int)> Draw;\n        "
         "std::function<void()> Clear;\n    };\n};\n",
         {"table Outer::Inner"}},
        {"engine/a/A.h", "class Painter {\n    static void InstallPainter(void (*paint)());\n    "
                         "static void SetDrawHost(const DrawHost* host);\n};\n",
         {"setter InstallPainter", "setter SetDrawHost"}},
        // Whatever their names: a global, a static member and a function's static that hold a
        // function; an array of hooks; a container of them; an auto-typed function or lambda.
        {"engine/a/A.cpp", "Painter::Hook onPaint = nullptr;\n", {"hook onPaint"}},
        {"engine/a/A.h", "class A {\n    static std::function<void()> Notify;\n};\n", {"hook Notify"}},
        {"engine/a/A.cpp", "Hook& Get()\n{\n    static Hook hook = nullptr;\n    return hook;\n}\n", {"hook hook"}},
        {"engine/a/A.cpp", "void (*handlers[4])(int) = {};\nstd::function<void()> steps[2];\n",
         {"hook handlers", "hook steps"}},
        {"engine/a/A.cpp", "std::vector<std::function<void()>> listeners;\n", {"hook listeners"}},
        {"engine/a/A.cpp", "auto clock = &EngineClock;\nstatic auto tick = [] { return 1; };\n",
         {"hook clock", "hook tick"}},
        // A struct or class with a function member is a table, whatever it and the member are called.
        {"engine/a/A.cpp", "struct RollState {\n    int mCount;\n    void (*mpForget)() = nullptr;\n};\n",
         {"table RollState"}},
        {"engine/a/A.h", "class Job {\n    Seam<void()> mOnEnd;\n};\n", {"table Job"}},
        // Setters by any name Set..., Install... or Connect..., taking a function written out.
        {"engine/a/A.h",
         "class E {\n    static void SetCommandLineQuery(std::function<bool()> query);\n"
         "    static void SetInputAgentReset(void (*forget)());\n    static void ConnectHost(Seam<void()> f);\n};\n",
         {"setter SetCommandLineQuery", "setter SetInputAgentReset", "setter ConnectHost"}},
        // Not hooks: a local, a constant, a table of constant rows, an alias, setters of no
        // function, a visitor, and a commented-out hook.
        {"engine/a/A.cpp",
         "void F()\n{\n    std::function<void()> before = seams.Draw;\n    static int sCount = 0;\n}\n"
         "const Hook kDefault = &Draw;\nconstexpr Row kRows[] = {{&Draw}};\nusing Fn = void (*)();\n"
         "// float (*sOld)() = nullptr;\n",
         {}},
        {"engine/a/A.h",
         "class A {\n    static void InstallModuleSeams();\n    static void SetStartFolderHost(const std::string& "
         "folder);\n    static void ForEach(const std::function<void(int)>& visit);\n};\n",
         {}},
    };
    SeamScan scan;
    scan.LearnAliases("using Hook = void (*)();\n");
    for (const ScanCase& c : cases) {
        std::vector<SeamSighting> sightings;
        scan.Scan(c.mFile, c.mText, sightings);
        std::vector<std::string> found;
        for (const SeamSighting& seen : sightings)
            found.push_back(std::string(kKinds[int(seen.mKind)]) + " " + seen.mName);
        EXPECT_EQ(found, c.mFound) << c.mText;
    }
}

// A mark says why something is no seam only with a reason; the platform layer and the tools, which
// cannot include the catalog, write it in a comment.
TEST(SeamScan, ReadsTheMarksOfWhatIsNoSeamWithTheirReasons)
{
    const std::string text = "#define ZARN_NOT_A_SEAM(identifier, reason) nothing\n"
                             "ZARN_NOT_A_SEAM(Painter, \"rows of a constant table\");\n"
                             "// ZARN_NOT_A_SEAM(gHook, \"a test's \"\n//     \"message box\")\n"
                             "ZARN_NOT_A_SEAM(sBare, );\n";
    const std::vector<std::pair<std::string, std::string>> marks = NotASeamMarks(text);
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"Painter", "rows of a constant table"}, {"gHook", "a test's "}, {"sBare", ""}};
    EXPECT_EQ(marks, expected);
}

// The scan reads the platform layer, the executable and the tools as well as the engine.
TEST(SeamScan, ReadsEveryFolderOfCode)
{
    const auto sources = ReadEngineSources(std::string(ZARN_FIXTURES) + "/../..");
    for (const char* folder : {"engine/", "platform/", "apps/", "tools/"}) {
        EXPECT_TRUE(std::any_of(sources.begin(), sources.end(),
                                [&](const auto& source) { return source.first.starts_with(folder); }))
            << folder;
    }
}

}  // namespace
