// Node-type names and the gathering of voiced exchange lines, each as a table of cases.
#include "DialogTest.h"
#include "DlgGraphFixtures.h"

#include "dialog/graph/DlgTextHelpers.h"
#include "language/graph/LanguageRes.h"

#include <string>
#include <utility>
#include <vector>

namespace {

using namespace dlgtest;

// Checks two graph helpers against tables: the lookup from a node-type name to its number, and the
// collector that pairs wanted lines with the voiced line before them. For the collector, each case
// builds a graph whose exchange lines point at records in the graph's own language database, then
// puts it in the cache under its own name. A source entry carries the graph's handle and the
// wanted line ids in, and the pairs out. The test therefore reads its results from the source
// array after the call.
TEST(DlgNodeTypeNamesTest, NamesGiveTheirNodeTypeAndAnythingElseSixteen)
{
    // Known names give 1 to 13, and 16 means that no type has the name. Letter case counts only
    // when exactCase is set: "Exchange" gives 4 without it and 16 with it. The whole name has to
    // match, so "tex", "texts" and "text " with its trailing blank give 16.
    const struct {
        const char* name;
        bool exactCase;
        int32_t type;
    } cases[] = {
        {"choices", true, 1},   {"conditional", true, 2}, {"chore", true, 3},    {"exchange", true, 4},
        {"exit", true, 5},      {"idle", true, 6},        {"jump", true, 7},     {"logic", true, 8},
        {"script", true, 9},    {"sequence", true, 10},   {"start", true, 11},   {"text", true, 12},
        {"wait", true, 13},     {"Exchange", false, 4},   {"Exchange", true, 16}, {"WAIT", false, 13},
        {"notes", false, 16},   {"", false, 16},          {"tex", false, 16},    {"texts", false, 16},
        {"text ", false, 16},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NodeTypeFromName(String(c.name), c.exactCase), c.type) << c.name << (c.exactCase ? " exact" : "");
}

// Record numbers of the lines: 11, 12 and 13 in the first exchange, 14 in the second.
constexpr uint32_t kL1 = 11;
constexpr uint32_t kL2 = 12;
constexpr uint32_t kL3 = 13;
constexpr uint32_t kL4 = 14;
constexpr uint32_t kVoiced = LanguageRes::eIsVoiced;
// A silent line carries the voiced bit too, so testing eIsVoiced alone would take it for a voiced
// line.
constexpr uint32_t kSilent = LanguageRes::eIsVoiced | LanguageRes::eIsSilent;

// A folder chain of two exchanges, [L1, note, L2, L3] then [L4], with the records' flags given,
// in a database of its own (records resolve through every live database).
void BuildVoicedExchanges(Dlg& dlg, const std::vector<uint32_t>& flags, uint32_t database)
{
    NameGraph(dlg, 0x200);
    dlg.mLangDB.mLanguageResources.clear();
    dlg.mLangDB.miUniqueID = int32_t(database);
    auto line = [database](uint32_t number) { return MakeLanguageResID(kProject, database, number); };
    for (uint32_t number = kL1; number <= kL4; ++number) {
        LanguageRes& record = dlg.mLangDB.mLanguageResources[ULong32(line(number))];
        record.SetID(line(number));
        record.SetPrefix(String("BOB"), LanguageInfo("english"));
        record.SetText(String("Line"), LanguageInfo("english"));
        // The flags need an entry for each of the four lines: number 11 reads entry 0 and number
        // 14 reads entry 3.
        record.SetFlags(flags[number - kL1]);
    }
    DlgFolder* folder = dlg.AddFolder(Symbol("Default"), FixtureID(0x201));
    DlgChild* head = folder->CreateChild(FixtureID(0x202), false);
    auto* first = new DlgNodeExchange();
    first->mDlgObjID = FixtureID(0x210);
    first->AddLine()->mLangResProxy.SetID(line(kL1));
    // The note stands between L1 and L2 to show that it does not break a pairing: with all lines
    // voiced, L2 still gets L1.
    first->AddNote();
    first->AddLine()->mLangResProxy.SetID(line(kL2));
    first->AddLine()->mLangResProxy.SetID(line(kL3));
    auto* second = new DlgNodeExchange();
    second->mDlgObjID = FixtureID(0x220);
    second->AddLine()->mLangResProxy.SetID(line(kL4));
    // Both exchanges hang in one chain, so L4 comes straight after L3 on the walk, yet it must
    // pair with 0 and not with L3.
    LinkChain(*head, {first, second});
    AppendAll(dlg, {first, second});
    dlg.IndexFolderChildren(folder);
}

class DlgVoicedLinesTest : public DialogTest {};

TEST_F(DlgVoicedLinesTest, WantedVoicedLinesPairWithTheVoicedLineBeforeThemInTheirExchange)
{
    using Pairs = std::vector<std::pair<uint32_t, uint32_t>>;
    // Each pair is the wanted line, then the voiced line before it, or 0 when its exchange has
    // none. A wanted line that is itself silent gives no pair: with L1 silent, wanting L1, L2 and
    // L3 gives only {L2, 0} and {L3, L2}.
    const struct {
        const char* what;
        std::vector<uint32_t> flags;  // L1 .. L4
        std::vector<uint32_t> wanted;
        bool requireActorKey;
        Pairs pairs;
    } cases[] = {
        {"all voiced", {kVoiced, kVoiced, kVoiced, kVoiced}, {kL2, kL3}, false, {{kL2, kL1}, {kL3, kL2}}},
        {"a silent line is passed over", {kVoiced, kSilent, kVoiced, kVoiced}, {kL2, kL3}, false, {{kL3, kL1}}},
        {"a silent first line", {kSilent, kVoiced, kVoiced, kVoiced}, {kL1, kL2, kL3}, false, {{kL2, 0}, {kL3, kL2}}},
        {"an unvoiced line is passed over", {kVoiced, 0, kVoiced, kVoiced}, {kL3}, false, {{kL3, kL1}}},
        {"each exchange starts again", {kVoiced, kVoiced, kVoiced, kVoiced}, {kL4}, false, {{kL4, 0}}},
        {"speakers must be actors of a map there is not", {kVoiced, kVoiced, kVoiced, kVoiced}, {kL2}, true, {}},
    };
    int graphs = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Graphs of earlier cases may still be live in the cache, so each case takes a fresh
        // database number, from 21 upward, and a fresh file name.
        const uint32_t database = 20 + uint32_t(++graphs);
        auto line = [database](uint32_t number) { return MakeLanguageResID(kProject, database, number); };
        auto* dlg = dlgtest::NewOf<Dlg>();
        BuildVoicedExchanges(*dlg, c.flags, database);
        const std::string name = "voiced" + std::to_string(graphs) + ".dlog";
        const Handle<Dlg> handle(mCache->AddCachedObject(String(name.c_str()), dlg));
        DCArray<DlgVoicedLineSource> sources;
        // The first source names a graph that was not put in the cache. It must end without pairs
        // and must not keep the second source from being handled.
        DlgVoicedLineSource missing;
        missing.mhDlg = Handle<Dlg>(String("missing.dlog"));
        missing.mWantedLines[line(kL2)] = 0;
        sources.AppendElement(missing);
        DlgVoicedLineSource entry;
        entry.mhDlg = handle;
        for (const uint32_t number : c.wanted)
            entry.mWantedLines[line(number)] = 0;
        sources.AppendElement(entry);
        LineExportOptions options;
        options.mbRequireActorKey = c.requireActorKey;
        CollectVoicedExchangeLines(sources, options);

        EXPECT_TRUE(sources[0].mPairs.IsEmpty());
        Pairs found;
        for (const DlgVoicedLinePair& pair : sources[1].mPairs)
            found.emplace_back(pair.mLineID, pair.mPreviousLineID);
        Pairs expected;
        // The table holds bare line numbers, so they are turned into full ids here. A previous of
        // 0 stays 0, since making an id from it would no longer mean "none".
        for (const auto& [number, previous] : c.pairs)
            expected.emplace_back(line(number), previous != 0 ? line(previous) : 0);
        EXPECT_EQ(found, expected);
    }
}

} // namespace
