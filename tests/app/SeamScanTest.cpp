// The scan that keeps undeclared seams out finds each form a seam takes, and takes for none what
// only looks like one.
#include "SeamScan.h"

#include <gtest/gtest.h>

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
        // A local, a member of an object, setters of no function, and a commented-out hook.
        {"engine/a/A.cpp",
         "void F()\n{\n    std::function<void()> before = seams.Draw;\n    static int sCount = 0;\n}\n"
         "class Job {\n    Hook mpDone = nullptr;\n    std::function<void()> mOnEnd;\n};\n"
         "// float (*sOld)() = nullptr;\n",
         {}},
        {"engine/a/A.h",
         "class A {\n    static void InstallModuleSeams();\n    static void SetStartFolderHost(const std::string& "
         "folder);\n};\n",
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

}  // namespace
