// The engine booted as the game boots it (EngineServices::Install, then start-up) leaves no seam
// of the catalog empty except those whose records say why their empty default is what the game
// wants; every table's slots are all in the catalog; the test a seam names exists; and every hook
// the sources hold is declared in the catalog where it is defined.
#include "app/EngineFixture.h"
#include "SeamScan.h"

#include "foundation/SeamCatalog.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

std::vector<const SeamRecord*> Catalog()
{
    std::vector<const SeamRecord*> records;
    for (const SeamRecord* record = SeamRecord::GetHead(); record != nullptr; record = record->mpNext)
        records.push_back(record);
    return records;
}

bool IsSeam(const SeamRecord& record)
{
    return record.mKind == SeamRecord::Kind::Filled || record.mKind == SeamRecord::Kind::Unfilled;
}

// "engine/chore/ChoreInst.cpp" from however the compiler spelt the path.
std::string SourcePath(const char* file)
{
    const std::string path(file);
    const size_t engine = path.rfind("/engine/");
    if (engine != std::string::npos)
        return path.substr(engine + 1);
    return path;
}

// The file pair a name is defined in: "engine/chore/ChoreInst".
std::string Stem(const std::string& path) { return path.substr(0, path.rfind('.')); }

std::string SourceRoot() { return std::string(ZARN_FIXTURES) + "/../.."; }

// One of the ctests that run the executable on the demo (tests/app/CMakeLists.txt makes one per
// part), or another ctest of tests/app (the app tests on a real X server).
bool IsExecutableRun(const std::string& test)
{
    const std::string prefix = "zarn_runs_";
    std::ifstream in(SourceRoot() + "/tests/app/CMakeLists.txt");
    std::string line;
    while (std::getline(in, line)) {
        if (line.starts_with("add_test(NAME " + test + " "))
            return true;
        std::replace(line.begin(), line.end(), ')', ' ');
        if (test.starts_with(prefix) && line.starts_with("foreach(part ") &&
            line.find(" " + test.substr(prefix.size()) + " ") != std::string::npos)
            return true;
    }
    return false;
}

// A test of another test program, "<program>:<Suite>.<Test>": its TEST line in tests/<program>/.
bool IsOtherProgramsTest(const std::string& test)
{
    const size_t colon = test.find(':');
    if (colon == std::string::npos)
        return false;
    const std::string folder = SourceRoot() + "/tests/" + test.substr(0, colon);
    std::string name = test.substr(colon + 1);
    // "Instance/Suite.Test/Parameter" is declared as (Suite, Test).
    if (const size_t slash = name.find('/'); slash != std::string::npos && slash < name.find('.'))
        name = name.substr(slash + 1);
    if (const size_t slash = name.find('/', name.find('.')); slash != std::string::npos)
        name = name.substr(0, slash);
    const size_t dot = name.find('.');
    if (dot == std::string::npos || !std::filesystem::is_directory(folder))
        return false;
    const std::string declared = name.substr(0, dot) + ", " + name.substr(dot + 1) + ")";
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        if (entry.path().extension() != ".cpp")
            continue;
        std::ifstream in(entry.path());
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (text.find(declared) != std::string::npos)
            return true;
    }
    return false;
}

class SeamWiringTest : public EngineFixture {};

TEST_F(SeamWiringTest, StartUpLeavesNoSeamEmpty)
{
    ASSERT_TRUE(GameEngine::Initialize(nullptr));
    std::vector<std::string> empty;
    for (const SeamRecord* record : Catalog()) {
        if (record->mKind == SeamRecord::Kind::Filled && !record->mpIsFilled())
            empty.push_back(record->mName);
    }
    EXPECT_TRUE(empty.empty()) << "left empty by the engine's install path: " << ::testing::PrintToString(empty);
}

// A seam declared empty on purpose that the engine fills after all no longer needs its reason.
TEST_F(SeamWiringTest, SeamsWithAReasonAreTheEmptyOnes)
{
    ASSERT_TRUE(GameEngine::Initialize(nullptr));
    for (const SeamRecord* record : Catalog()) {
        if (record->mKind == SeamRecord::Kind::Unfilled) {
            EXPECT_FALSE(record->mpIsFilled()) << record->mName << " is filled: declare it with ZARN_SEAM_SLOT or "
                                               << "ZARN_SEAM_HOOK and the test that fails when it is empty";
        }
    }
}

// A test's double in a seam is seen as one, the engine's fill is not (the fixture's tear-down
// fails a test that leaves a double behind).
TEST_F(SeamWiringTest, ADoubleATestPutsInASeamIsToldFromTheEnginesFill)
{
    ASSERT_TRUE(GameEngine::Initialize(nullptr));
    const auto holding = [](const char* name) {
        const std::vector<const char*> held = SeamCatalog::GetSeamsHoldingATestsDouble();
        return std::any_of(held.begin(), held.end(), [&](const char* seam) { return std::string(seam) == name; });
    };
    EXPECT_TRUE(SeamCatalog::GetSeamsHoldingATestsDouble().empty());
    auto& slot = FrameSeams::Get().ManageMemory;
    const auto engines = slot;
    slot = [] {};
    EXPECT_TRUE(holding("FrameSeams.ManageMemory"));
    slot = engines;
    EXPECT_FALSE(holding("FrameSeams.ManageMemory"));
}

// A slot added to a table later changes the table's size; the catalog's slots then fall short.
TEST(SeamCatalog, EverySlotOfEveryTableIsDeclared)
{
    std::map<std::string, size_t> tables;
    std::map<std::string, size_t> declared;
    for (const SeamRecord* record : Catalog()) {
        if (record->mKind == SeamRecord::Kind::Table)
            tables[record->mTable] = record->mSize;
        else if (record->mTable != nullptr)
            declared[record->mTable] += record->mSize;
    }
    EXPECT_FALSE(tables.empty());
    for (const auto& [table, size] : tables)
        EXPECT_EQ(declared[table], size) << table << " has a slot the seam catalog does not hold: add "
                                         << "ZARN_SEAM_SLOT(" << table << ", <slot>, \"<test>\") beside its others";
    for (const auto& [table, size] : declared)
        EXPECT_EQ(tables.count(table), 1u) << table << " has slots but no ZARN_SEAM_TABLE";
}

TEST(SeamCatalog, EverySeamHasOneRecordAndItsTestOrReasonIsReal)
{
    std::set<std::string> tests;
    const ::testing::UnitTest& unit = *::testing::UnitTest::GetInstance();
    for (int s = 0; s < unit.total_test_suite_count(); ++s) {
        const ::testing::TestSuite& suite = *unit.GetTestSuite(s);
        for (int t = 0; t < suite.total_test_count(); ++t)
            tests.insert(std::string(suite.name()) + "." + suite.GetTestInfo(t)->name());
    }
    std::set<std::string> names;
    for (const SeamRecord* record : Catalog()) {
        EXPECT_TRUE(names.insert(record->mName).second) << record->mName << " is declared twice";
        if (record->mKind == SeamRecord::Kind::Filled) {
            if (record->mTest == nullptr)
                continue;  // none yet: tests/seams/SeamCatalogRun.txt marks it
            EXPECT_TRUE(tests.count(record->mTest) == 1 || IsExecutableRun(record->mTest) ||
                        IsOtherProgramsTest(record->mTest))
                << record->mName << " names " << record->mTest
                << ", which is no test of test_app, of another test program (\"<program>:<Suite.Test>\") nor a ctest of tests/app";
        } else if (record->mKind != SeamRecord::Kind::Table) {
            EXPECT_TRUE(record->mReason != nullptr && *record->mReason != '\0') << record->mName << " gives no reason";
        }
    }
}

// Every hook, table and setter in the sources (engine, platform, apps, tools) is declared in the file
// pair that defines it, or that pair says why it is none, with a reason.
TEST(SeamCatalog, EveryHookInTheSourcesIsDeclaredWhereItIsDefined)
{
    const auto sources = ReadEngineSources(SourceRoot());
    ASSERT_GT(sources.size(), 100u) << SourceRoot();
    SeamScan scan;
    for (const auto& [file, text] : sources)
        scan.LearnAliases(text);
    std::vector<SeamSighting> sightings;
    std::multimap<std::string, std::pair<std::string, std::string>> marks;  // stem: (name, reason)
    for (const auto& [file, text] : sources) {
        scan.Scan(file, text, sightings);
        for (const auto& mark : NotASeamMarks(text))
            marks.emplace(Stem(file), mark);
    }

    std::multimap<std::string, const SeamRecord*> byStem;
    for (const SeamRecord* record : Catalog())
        byStem.emplace(Stem(SourcePath(record->mFile)), record);

    // A record names what the scan saw: "sHook", "Class::sHook", "State().mpHook".
    auto names = [](const std::string& declared, const std::string& seen) {
        if (declared == seen)
            return true;
        for (const char* joint : {"::", ".", "->"}) {
            if (declared.ends_with(joint + seen))
                return true;
        }
        return false;
    };
    std::set<std::pair<std::string, std::string>> marksUsed;
    for (const SeamSighting& seen : sightings) {
        bool declared = false;
        const auto [firstMark, lastMark] = marks.equal_range(Stem(seen.mFile));
        for (auto it = firstMark; it != lastMark && !declared; ++it) {
            if (it->second.first == seen.mName || seen.mName.ends_with("::" + it->second.first)) {
                EXPECT_FALSE(it->second.second.empty())
                    << seen.mFile << ":" << seen.mLine << ": ZARN_NOT_A_SEAM(" << seen.mName << ") gives no reason";
                declared = true;
                marksUsed.emplace(Stem(seen.mFile), it->second.first);
            }
        }
        // A setter is declared in its class's header and defined wherever its hook lives.
        auto [first, last] = byStem.equal_range(Stem(seen.mFile));
        if (seen.mKind == SeamSighting::Kind::Setter)
            first = byStem.begin(), last = byStem.end();
        for (auto it = first; it != last && !declared; ++it) {
            const SeamRecord& record = *it->second;
            const std::string name = record.mName;
            if (record.mKind == SeamRecord::Kind::NotASeam)
                continue;  // read from the text above, with its reason
            switch (seen.mKind) {
            case SeamSighting::Kind::Hook:
                declared = record.mTable == nullptr && names(record.mStorage, seen.mName);
                break;
            case SeamSighting::Kind::Table:
                declared = record.mKind == SeamRecord::Kind::Table && names(record.mTable, seen.mName);
                break;
            case SeamSighting::Kind::Setter:
                declared = name.find(seen.mName) != std::string::npos;
                for (const std::string& type : seen.mParameterTypes) {
                    declared = declared || (record.mKind == SeamRecord::Kind::Table && names(record.mTable, type));
                }
                break;
            }
        }
        const std::string cpp = Stem(seen.mFile) + ".cpp";
        switch (seen.mKind) {
        case SeamSighting::Kind::Hook:
            EXPECT_TRUE(declared) << seen.mFile << ":" << seen.mLine << ": the hook " << seen.mName
                                  << " is in no record of the seam catalog. Beside its definition, in " << cpp
                                  << ", add ZARN_SEAM_HOOK(\"<Class::Setter>\", " << seen.mName
                                  << ", <its empty value>, \"<Suite.Test that fails when it is empty>\"); or, "
                                  << "when empty is what the game wants, ZARN_SEAM_HOOK_UNFILLED(..., \"<why>\"); "
                                  << "or, when no room fills it for another, ZARN_NOT_A_SEAM(" << seen.mName
                                  << ", \"<why>\"). See foundation/SeamCatalog.h.";
            break;
        case SeamSighting::Kind::Table:
            EXPECT_TRUE(declared) << seen.mFile << ":" << seen.mLine << ": the seam table " << seen.mName
                                  << " is not in the seam catalog. In " << cpp << " add ZARN_SEAM_TABLE("
                                  << seen.mName << ", <the table the program uses>); and one ZARN_SEAM_SLOT("
                                  << seen.mName << ", <slot>, \"<Suite.Test that fails when it is empty>\"); "
                                  << "per slot; or ZARN_NOT_A_SEAM(" << seen.mName
                                  << ", \"<why>\"). See foundation/SeamCatalog.h.";
            break;
        case SeamSighting::Kind::Setter:
            EXPECT_TRUE(declared) << seen.mFile << ":" << seen.mLine << ": " << seen.mName
                                  << " fills a hook that no record of the seam catalog names. In " << cpp
                                  << ", beside the variable it sets, add ZARN_SEAM_HOOK(\"<Class>::" << seen.mName
                                  << "\", <variable>, <its empty value>, \"<Suite.Test that fails when it is "
                                  << "empty>\"); or ZARN_NOT_A_SEAM(" << seen.mName
                                  << ", \"<why>\"). See foundation/SeamCatalog.h.";
            break;
        }
    }
    // A mark that names nothing the scan sees would hide the next hook of that name.
    for (const auto& [stem, mark] : marks) {
        EXPECT_EQ(marksUsed.count({stem, mark.first}), 1u)
            << stem << ": ZARN_NOT_A_SEAM(" << mark.first << ") names nothing the seam scan finds there";
    }
}

// For tests/seams/empty_each_seam.sh: the names of the seams, one a line.
TEST(SeamCatalog, DISABLED_ListTheSeams)
{
    for (const SeamRecord* record : Catalog()) {
        if (IsSeam(*record))
            std::printf("seam\t%s\t%s\t%s\n", record->mName, record->mKind == SeamRecord::Kind::Filled ? "filled" : "unfilled",
                        record->mTest != nullptr ? record->mTest : "");
    }
}

}  // namespace
